// Colour values as HTML and CSS texts: "#RRGGBB", "rgb(r,g,b)" and the colour names.
#pragma once

#include "platform/synedit/highlighter_attributes.h"

#include <string>

namespace orvik {

// The two special values of a colour besides system colours (high byte set).
inline constexpr TColor clNoColor = 0x1FFFFFFF;
inline constexpr TColor clDefaultColor = 0x20000000;

// Mode 0: the colour's name ("Red", "None", "Default") when it has one, else "$RRGGBB";
// mode 1: "#RRGGBB"; mode 2: "rgb(r,g,b)". A special or system colour reads as white.
std::string ColorToHtmlText(TColor color, int mode);
// Exactly six hexadecimal digits, with or without "#"; else False and clNoColor.
bool HtmlColorToColor(const std::string& text, TColor& color);
// "rgb(255, 0, 255)" or a bare "255,0,255".
bool CssColorToColor(const std::string& text, TColor& color);
// "rgb(r,g,b)" (or "r,g,b") as "#RRGGBB"; empty when an item is not a number from 0 to 255.
std::string RgbTextToHexColor(const std::string& text);
// "#0A0B0C" (or "$...") as "rgb(10,11,12)"; an odd last digit is ignored; empty when a pair is
// not hexadecimal.
std::string HexColorToRgbText(const std::string& hex);
// The colour's name when it is one of the sixteen basic colours, None or Default; else empty.
std::string ColorName(TColor color);

}  // namespace orvik
