/*
 * Checks the conversions between TColor values and their text forms, in both directions. Two of
 * the tests run over tables whose rows hold an input and the exact result, so a further format or
 * bad input is one more row. The texts put red first while TColor keeps red in its lowest byte, so
 * the byte order turns round on the way.
 */
#include "widgets/colors/color_texts.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// 0x123456 shows the byte order: red is 0x56 = 86, green 0x34 = 52 and blue 0x12 = 18, hence
// #563412. Mode 0 gives a name where there is one and a $ text otherwise.
TEST(ColorTextsTest, ColorToHtmlText) {
    struct Case {
        TColor Color;
        int Mode;
        const char* Text;
    };
    const Case cases[] = {
        {0x0000FF, 1, "#FF0000"},  {0x0000FF, 2, "rgb(255,0,0)"}, {0x0000FF, 0, "Red"},
        {0x123456, 0, "$563412"},  {0x123456, 1, "#563412"},      {0x123456, 2, "rgb(86,52,18)"},
        {clNoColor, 1, "#FFFFFF"}, {clNoColor, 0, "None"},        {clDefaultColor, 0, "Default"},
        {clDefaultColor, 1, "#FFFFFF"}, {TColor(0x8000000F), 1, "#FFFFFF"}, {0xFFFF00, 0, "Aqua"},
        {0x808080, 0, "Gray"},     {0x000000, 1, "#000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToHtmlText(c.Color, c.Mode), c.Text) << c.Color << " " << c.Mode;
}

TEST(ColorTextsTest, HtmlAndCssTextsToColors) {
    struct Case {
        const char* Text;
        bool Css;
        bool Ok;
        TColor Color;
    };
    const Case cases[] = {
        {"#FF0000", false, true, 0x0000FF},
        {"FF0000", false, true, 0x0000FF},
        {"#0a0b0c", false, true, 0x0C0B0A},
        {"#F00", false, false, clNoColor},
        // Exactly six hexadecimal digits: a bad digit is no colour at all.
        {"#GG0000", false, false, clNoColor},
        {"#FF00G0", false, false, clNoColor},
        {"", false, false, clNoColor},
        {"rgb(255, 0, 255)", true, true, 0xFF00FF},
        {"255,0,255", true, true, 0xFF00FF},
        {"rgb(1,2,3)", true, true, 0x030201},
        // An item outside 0-255 is no colour (its low byte would be a wrong one).
        {"rgb(256,0,0)", true, false, clNoColor},
        {"rgb(a,0,0)", true, false, clNoColor},
        {"rgb(-1,0,0)", true, false, clNoColor},
        {"rgb(1,2)", true, false, clNoColor},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, so a failed conversion must itself store clNoColor to
        // pass.
        TColor color = 42;
        const bool ok = c.Css ? CssColorToColor(c.Text, color) : HtmlColorToColor(c.Text, color);
        EXPECT_EQ(ok, c.Ok) << c.Text;
        EXPECT_EQ(color, c.Color) << c.Text;
    }
}

TEST(ColorTextsTest, RgbAndHexTexts) {
    EXPECT_EQ(HexColorToRgbText("#0A0B0C"), "rgb(10,11,12)");
    // Five digits make two whole pairs, 0A and 0B; the odd last digit is dropped.
    EXPECT_EQ(HexColorToRgbText("$0A0B0"), "rgb(10,11)");
    EXPECT_EQ(HexColorToRgbText("#ZZ0000"), "");
    EXPECT_EQ(HexColorToRgbText(""), "");
    EXPECT_EQ(RgbTextToHexColor("rgb( 10 , 11 ,12 )"), "#0A0B0C");
    // Quotes are dropped, and two items give just four digits.
    EXPECT_EQ(RgbTextToHexColor("\"10\",11"), "#0A0B");
    EXPECT_EQ(RgbTextToHexColor("rgb(256,0,0)"), "");
    EXPECT_EQ(RgbTextToHexColor("rgb(x)"), "");
    EXPECT_EQ(RgbTextToHexColor("rgb()"), "");
}

}  // namespace
}  // namespace orvik
