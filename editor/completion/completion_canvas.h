// What the completion item painter needs of a canvas: text at a point, its width, the font's
// colour and style. The list window hands a painter-backed canvas; tests record what is drawn.
#pragma once

#include "platform/synedit/highlighter_attributes.h"

#include <string_view>

namespace orvik {

class ICompletionCanvas {
public:
    virtual ~ICompletionCanvas() = default;
    // Draws Text (UTF-8, no codes) with its left edge at X on the row whose top is Y.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // The horizontal advance of Text in the current font.
    virtual int TextWidth(std::string_view text) = 0;
    virtual TColor FontColor() const = 0;
    virtual void SetFontColor(TColor color) = 0;
    virtual TFontStyles FontStyle() const = 0;
    virtual void SetFontStyle(TFontStyles style) = 0;
};

}  // namespace orvik
