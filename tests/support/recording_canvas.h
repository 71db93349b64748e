// A completion canvas that records what is drawn: each text with its point, colour and style.
// A character is 10 pixels wide, so positions are easy to read.
#pragma once

#include "editor/completion/completion_canvas.h"

#include <string>
#include <vector>

namespace orvik::test {

struct TDrawnText {
    int X = 0;
    int Y = 0;
    std::string Text;
    TColor Color = 0;
    TFontStyles Style = 0;
};

class TRecordingCanvas : public ICompletionCanvas {
public:
    std::vector<TDrawnText> Drawn;
    TColor Color = 0x123456;
    TFontStyles Style = fsItalic;

    void TextOut(int x, int y, std::string_view text) override {
        Drawn.push_back({x, y, std::string(text), Color, Style});
    }
    // The width of a character (bold ones one pixel wider when BoldExtra is set).
    int CharWidth = 10;
    int BoldExtra = 0;
    int TextWidth(std::string_view text) override {
        return int(text.size()) * (CharWidth + ((Style & fsBold) ? BoldExtra : 0));
    }
    TColor FontColor() const override { return Color; }
    void SetFontColor(TColor color) override { Color = color; }
    TFontStyles FontStyle() const override { return Style; }
    void SetFontStyle(TFontStyles style) override { Style = style; }

    std::string Texts() const {
        std::string s;
        for (const auto& d : Drawn) s += (s.empty() ? "" : "|") + d.Text;
        return s;
    }
};

}  // namespace orvik::test
