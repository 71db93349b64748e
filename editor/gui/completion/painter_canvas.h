// The completion canvas over a QPainter: text width is the font's horizontal advance.
#pragma once

#include "editor/completion/completion_canvas.h"

#include <QFont>

class QPainter;

namespace orvik {

class TPainterCompletionCanvas : public ICompletionCanvas {
public:
    // Rows are RowHeight high; text sits on the row's base line.
    TPainterCompletionCanvas(QPainter& painter, int rowHeight);
    void TextOut(int x, int y, std::string_view text) override;
    int TextWidth(std::string_view text) override;
    TColor FontColor() const override { return FColor; }
    void SetFontColor(TColor color) override;
    TFontStyles FontStyle() const override { return FStyle; }
    void SetFontStyle(TFontStyles style) override;

private:
    QPainter& FPainter;
    int FRowHeight;
    TColor FColor = clBlack;
    TFontStyles FStyle = 0;
};

}  // namespace orvik
