// The painter of the completion item text.
#include "editor/completion/completion_painter.h"

#include "editor/completion/completion_canvas.h"
#include "editor/completion/completion_item_text.h"

#include <algorithm>
#include <set>

namespace orvik {

namespace {

// An upper-case letter switches a style on and the lower-case one switches it off; an unknown
// letter leaves the canvas untouched.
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

// The width of Text's codes-free characters, styles applied as the painter applies them.
int MeasureWithCodes(ICompletionCanvas& canvas, std::string_view text) {
    int width = 0;
    size_t runStart = 0, i = 0;
    auto flush = [&](size_t end) {
        if (end > runStart) width += canvas.TextWidth(text.substr(runStart, end - runStart));
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c < kCompletionColorCode || c > kCompletionDescriptionCode) {
            ++i;
            continue;
        }
        // The run before a code is measured first, because a style code would change the font it
        // has to be measured in.
        flush(i);
        // Skips the code and its three colour bytes together, so a colour byte in the range 1 to 5
        // is not taken for a code. Colour has no effect on width.
        if (c == kCompletionColorCode || c == kCompletionColorCode2) i += 4;
        else if (c == kCompletionStyleCode) {
            if (i + 1 < text.size()) ApplyStyleLetter(canvas, text[i + 1]);
            i += 2;
        } else if (c == kCompletionMarkCode) i += 2;
        else break;  // a description is not painted
        runStart = i;
    }
    // After the break at a description i is still inside the text and the run before it has
    // already been counted. A code cut off at the end puts runStart beyond the text, so flush adds
    // nothing.
    if (i >= text.size()) flush(text.size());
    return width;
}

}  // namespace

std::vector<int> FitCompletionColumns(ICompletionCanvas& canvas, const std::vector<int>& columns,
                                      const std::vector<std::string_view>& texts) {
    if (columns.empty()) return columns;
    // Many items share a kind text, so each distinct one is measured once. The views point into
    // the caller's texts, which must outlive this call.
    std::set<std::string_view> kinds;
    for (std::string_view text : texts) {
        const size_t mark = text.find(CompletionColumnMark);
        if (mark != std::string_view::npos && mark > 0) kinds.insert(text.substr(0, mark));
    }
    if (kinds.empty()) return columns;
    const TFontStyles savedStyle = canvas.FontStyle();
    int widest = 0;
    for (std::string_view kind : kinds) {
        // Reset for each kind, as style codes in the previous one may have left the font bold or
        // italic.
        canvas.SetFontStyle(0);
        widest = std::max(widest, MeasureWithCodes(canvas, kind));
    }
    canvas.SetFontStyle(0);
    // The 2 matches the left inset PaintCompletionItem adds to x, and the space keeps the kind
    // text apart from the name.
    const int needed = 2 + widest + canvas.TextWidth(" ");
    canvas.SetFontStyle(savedStyle);
    std::vector<int> fitted = columns;
    if (needed > columns[0]) {
        const int shift = needed - columns[0];
        // All columns move by the same amount, which keeps their distances. With columns {55,
        // 150}, a widest kind of 70 and a space of 4, needed is 76, the shift is 21 and the result
        // {76, 171}. Columns are never narrowed.
        for (int& c : fitted) c += shift;
    }
    return fitted;
}

// Walks the text once, drawing each run of plain characters when a code or the end is reached, in
// the colour and style then set. The caller's colour and style are put back at the end, so one
// item's codes do not affect the next.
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
            // Drawing also advances x, so the next run continues where this one ended.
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
                    // The break leaves just the switch; the flag is what ends the loop. The text
                    // before the incomplete code has been drawn by then, and the incomplete code
                    // itself is not shown.
                    cutShort = true;
                    break;
                }
                // The first byte goes into the lowest 8 bits: the bytes 255, 128, 0 give 0x0080FF.
                // The unsigned cast keeps bytes from 0x80 up from spreading their sign into the
                // other parts.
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
                    // A column mark moves x to the right, never back over drawn text. The column
                    // is used up even when x is already past it, so the next mark aims at the
                    // following one. Columns are in the same coordinates as x, and marks beyond
                    // the last are ignored.
                    if (x < columns[column]) x = columns[column];
                    ++column;
                }
                i += 2;
                break;
            default: {  // the description, up to the next separator
                const size_t next = text.find(kCompletionDescriptionCode, i + 1);
                // Text behind a second separator is painted on in the current style, which matches
                // the tail SplitCompletionItemDescription leaves in the item.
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
