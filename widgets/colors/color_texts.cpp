/*
 * Turns colour values into texts and back. A TColor holds red in its lowest byte and blue in its
 * third, while the texts run red, green, blue, so both directions swap the byte order. CSS texts
 * go by way of hexadecimal: CssColorToColor has RgbTextToHexColor write the digits and
 * HtmlColorToColor check and read them. Failure shows as an empty text, or as False with
 * clNoColor.
 */
#include "widgets/colors/color_texts.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace orvik {

namespace {

struct TColorName {
    TColor Color;
    const char* Name;
};

// ColorName searches this from the top and takes the first match. Aqua shows the byte order: blue
// and green full, red zero.
const TColorName kColorNames[] = {
    {clBlack, "Black"},   {clMaroon, "Maroon"}, {clGreen, "Green"},     {clOlive, "Olive"},
    {clNavy, "Navy"},     {clPurple, "Purple"}, {clTeal, "Teal"},       {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"},       {clLime, "Lime"},       {clYellow, "Yellow"},
    {clBlue, "Blue"},     {clFuchsia, "Fuchsia"}, {0xFFFF00, "Aqua"},     {clWhite, "White"},
    {clNoColor, "None"},  {clDefaultColor, "Default"},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips blanks and tabs at both ends; a text of nothing else gives an empty string, as b then
// meets e.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Comma-separated items; a double-quoted item may hold commas ("" is a quote inside it).
std::vector<std::string> SplitCommaItems(const std::string& s) {
    std::vector<std::string> items;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            items.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last item has no comma after it. An empty text thus still gives one empty item, which
    // RgbTextToHexColor skips.
    items.push_back(Trim(cur));
    return items;
}

}  // namespace

std::string ColorName(TColor color) {
    for (const TColorName& n : kColorNames)
        if (n.Color == color) return n.Name;
    return std::string();
}

std::string ColorToHtmlText(TColor color, int mode) {
    if (mode == 0) {
        std::string name = ColorName(color);
        if (!name.empty()) return name;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%.6X", unsigned(color));
    std::string text = buf;
    // Red, 0x0000FF, prints as "#0000FF" and becomes "#FF0000". Values above 0xFFFFFF print more
    // than six digits and fall to white.
    if (text.size() == 7) text = std::string("#") + text.substr(5, 2) + text.substr(3, 2) + text.substr(1, 2);
    else text = "#FFFFFF";
    if (mode == 0) text[0] = '$';
    else if (mode == 2) text = HexColorToRgbText(text);
    return text;
}

bool HtmlColorToColor(const std::string& text, TColor& color) {
    // Set first, so that each early return leaves clNoColor.
    color = clNoColor;
    std::string s = text;
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6) return false;
    unsigned value = 0;
    // RRGGBB read as BBGGRR.
    for (int pair : {2, 1, 0}) {
        // For "FF8000" the pairs come as 00, 80, FF and build 0x0080FF.
        const int hi = HexDigit(s[std::size_t(pair * 2)]);
        const int lo = HexDigit(s[std::size_t(pair * 2 + 1)]);
        if (hi < 0 || lo < 0) return false;
        value = (value << 8) | unsigned(hi * 16 + lo);
    }
    color = TColor(value);
    return true;
}

bool CssColorToColor(const std::string& text, TColor& color) {
    // RgbTextToHexColor does not count the items: "1,2" becomes "#0102", which HtmlColorToColor
    // then refuses for not having six digits.
    return HtmlColorToColor(RgbTextToHexColor(text), color);
}

std::string RgbTextToHexColor(const std::string& text) {
    std::string s = text;
    const std::size_t open = s.find('(');
    if (open != std::string::npos) s.erase(0, open + 1);
    const std::size_t close = s.find(')');
    if (close != std::string::npos) s.erase(close, 1);
    s = Trim(s);
    std::string hex;
    for (const std::string& item : SplitCommaItems(s)) {
        if (item.empty()) continue;
        std::size_t i = 0;
        if (item[0] == '+' || item[0] == '-') i = 1;
        if (i == item.size()) return std::string();
        for (std::size_t k = i; k < item.size(); ++k)
            if (item[k] < '0' || item[k] > '9') return std::string();
        // At most three digits reach atoi, so it cannot overflow; a minus is refused even before
        // 0.
        if (item[0] == '-' || item.size() - i > 3) return std::string();
        const int v = std::atoi(item.c_str() + i);
        if (v > 255) return std::string();
        char buf[4];
        std::snprintf(buf, sizeof buf, "%.2X", unsigned(v));
        hex += buf;
    }
    return hex.empty() ? hex : "#" + hex;
}

std::string HexColorToRgbText(const std::string& hex) {
    std::string s = hex;
    if (!s.empty() && (s[0] == '#' || s[0] == '$')) s.erase(0, 1);
    if (s.size() < 2) return std::string();
    std::string list;
    // Pairs are read while both digits exist, which drops an odd last one: "0A0B0" gives
    // "rgb(10,11)".
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        const int hi = HexDigit(s[i]);
        const int lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::string();
        if (!list.empty()) list += ',';
        list += std::to_string(hi * 16 + lo);
    }
    return "rgb(" + list + ")";
}

}  // namespace orvik
