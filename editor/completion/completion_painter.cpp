// The painter of the completion item text.
#include "editor/completion/completion_painter.h"

#include "editor/completion/completion_canvas.h"
#include "editor/completion/completion_item_text.h"

namespace orvik {

namespace {

void ApplyStyleLetter(ICompletionCanvas& canvas, char letter) {
    TFontStyles style = canvas.FontStyle();
    switch (letter) {
        case 'B': style |= fsBold; break;
        case 'b': style &= ~fsBold; break;
        case 'I': style |= fsItalic; break;
        case 'i': style &= ~fsItalic; break;
        case 'U': style |= fsUnderline; break;
        case 'u': style &= ~fsUnderline; break;
        default: return;
    }
    canvas.SetFontStyle(style);
}

}  // namespace

void PaintCompletionItem(ICompletionCanvas& canvas, int x, int y, const std::vector<int>& columns, bool selected,
                         std::string_view text) {
    const TColor savedColor = canvas.FontColor();
    const TFontStyles savedStyle = canvas.FontStyle();
    canvas.SetFontStyle(0);
    x += 2;
    canvas.SetFontColor(selected ? clWhite : clBlack);

    const size_t n = text.size();
    size_t runStart = 0;
    size_t column = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) {
            const std::string_view run = text.substr(runStart, end - runStart);
            canvas.TextOut(x, y, run);
            x += canvas.TextWidth(run);
        }
    };
    size_t i = 0;
    bool cutShort = false;
    while (i < n) {
        const char c = text[i];
        if (c < kCompletionColorCode || c > kCompletionDescriptionCode) {
            ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case kCompletionColorCode:
            case kCompletionColorCode2:
                if (i + 4 > n) {
                    cutShort = true;
                    break;
                }
                canvas.SetFontColor(TColor((unsigned char)text[i + 1]) | (TColor((unsigned char)text[i + 2]) << 8) |
                                    (TColor((unsigned char)text[i + 3]) << 16));
                i += 4;
                break;
            case kCompletionStyleCode:
                if (i + 2 > n) {
                    cutShort = true;
                    break;
                }
                ApplyStyleLetter(canvas, text[i + 1]);
                i += 2;
                break;
            case kCompletionMarkCode:
                if (i + 2 > n) {
                    cutShort = true;
                    break;
                }
                if (text[i + 1] == 'C' && column < columns.size()) {
                    if (x < columns[column]) x = columns[column];
                    ++column;
                }
                i += 2;
                break;
            default: {  // the description, up to the next separator
                const size_t next = text.find(kCompletionDescriptionCode, i + 1);
                i = next == std::string_view::npos ? n : next + 1;
                break;
            }
        }
        if (cutShort) break;
        runStart = i;
    }
    if (!cutShort) flush(n);
    canvas.SetFontColor(savedColor);
    canvas.SetFontStyle(savedStyle);
}

}  // namespace orvik
