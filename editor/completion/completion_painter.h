// Paints one completion item text on a canvas: codes switch colour and style, column marks move
// to the next column position, the description is skipped.
#pragma once

#include <string_view>
#include <vector>

namespace orvik {

class ICompletionCanvas;

// Draws Text from (X + 2, Y); the canvas font's colour and style are restored afterwards. Nothing
// past the end of Text is read: a code cut short by the end ends the painting there.
void PaintCompletionItem(ICompletionCanvas& canvas, int x, int y, const std::vector<int>& columns, bool selected,
                         std::string_view text);

// Column positions that fit Texts in the canvas font: the first position moves right until the
// widest text in front of a first column mark ends one space before it (painted from the left
// margin); every later position moves by as much.
std::vector<int> FitCompletionColumns(ICompletionCanvas& canvas, const std::vector<int>& columns,
                                      const std::vector<std::string_view>& texts);

}  // namespace orvik
