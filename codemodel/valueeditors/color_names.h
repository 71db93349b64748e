// Colour texts the colour choosers start from: CSS colours (names, "#rgb", "#rrggbb", "rgb()")
// and the component library's sixteen basic colour names ("clBlack" .. "clWhite").
#pragma once

#include <cstdint>
#include <string>

namespace orvik {

// Colours are 0x00BBGGRR.
bool CssTextToColor(const std::string& text, int32_t& color);
bool ColorIdentToColor(const std::string& ident, int32_t& color);
// "#rrggbb".
std::string ColorToHtml(int32_t color);

}  // namespace orvik
