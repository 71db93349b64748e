#include "foundation/text/url_text.h"

#include <gtest/gtest.h>

using namespace orvik;

TEST(UrlText, FileNameToURL) {
    struct Case {
        const char* name;
        bool slashes, third;
        const char* expect;
    } cases[] = {
        {"/a b/x.js", true, true, "file:///a%20b/x.js"},
        {"\\a b\\x.js", true, true, "file:///a%20b/x.js"},
        {"/tmp/100%#1?.js", true, true, "file:///tmp/100%25%231%3F.js"},
        {"/d/\xC3\xA9.js", true, true, "file:///d/%C3%A9.js"},
        {"/a(1)+b,c;d=e@f~g!'*$&.js", true, true, "file:///a(1)+b,c;d=e@f~g!'*$&.js"},
        {"rel/x", true, true, "file:///rel/x"},
        {"rel/x", true, false, "file://rel/x"},
        {"a\\b", false, false, "file://a%5Cb"},
        {"FILE:///x/a b", true, true, "file:///x/a b"},  // already a URL: only the scheme's case changes
        {"File://x", true, true, "file:///x"},
        {"http://host/a b", true, true, "http://host/a b"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expect, FileNameToURL(c.name, c.slashes, c.third)) << c.name;
}

TEST(UrlText, RemoveUrlScheme) {
    struct {
        const char* s;
        const char* expect;
    } cases[] = {
        {"file:///home/x", "/home/x"}, {"file://host/x", "host/x"}, {"http://h/p", "h/p"},
        {"C:\\x", "C:\\x"},             {"a:/x", "a:/x"},            {"/plain/path", "/plain/path"},
        {"ab:/x", "x"},                 {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(c.expect, RemoveUrlScheme(c.s)) << c.s;
}

TEST(UrlText, Percent20) {
    EXPECT_EQ("a%20b%20", SpacesToPercent20("a b "));
    EXPECT_EQ("a b %2", Percent20ToSpaces("a%20b%20%2"));
}

TEST(UrlText, UrlEncodeTable) {
    struct {
        std::string s, expect;
    } cases[] = {
        {"a b", "a%20b"},
        {"a%20b c", "a%20b%20c"},               // an existing escape is kept
        {"%u00e9 x", "%u00e9%20x"},
        {"100%", "100%25"},                     // a "%" that starts no escape is escaped
        {"%zz", "%25zz"},
        {"caf\xC3\xA9 x", "caf\xC3\xA9 x"},     // UTF-8 text is returned unchanged
        {"a\"<>^`{|}\x7F\t", "a%22%3c%3e%5e%60%7b%7c%7d%7f%09"},
        {"!#$&'()*+,-./:;=?@[\\]_~Az09", "!#$&'()*+,-./:;=?@[\\]_~Az09"},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(c.expect, UrlEncode(c.s)) << c.s;
}

TEST(UrlText, UrlDecodeTable) {
    struct {
        std::string s, expect;
    } cases[] = {
        {"%41%u00e9", "A\xC3\xA9"},
        {"%00", " "},
        {"%u0000", " "},
        {"50%", "50%"},
        {"5%4", "5%4"},
        {"a+b", "a+b"},
        {"%U20AC", "\xE2\x82\xAC"},
        {"%uD83D%uDE00", "\xF0\x9F\x98\x80"},   // a surrogate pair is one character
        {"%uD83Dx", "\xEF\xBF\xBD" "x"},        // a lone surrogate becomes U+FFFD
        {"%uDE00", "\xEF\xBF\xBD"},
        {"%u12", "%u12"},                        // cut short at the end: copied, nothing read past it
        {"x%u123", "x%u123"},
        {"%u", "%u"},
        {"%e9", "\xE9"},
        {"%20%2", " %2"},
    };
    for (auto& c : cases) EXPECT_EQ(c.expect, UrlDecode(c.s)) << c.s;
}

// A text that ends in a cut-short escape must not be read past its end.
TEST(UrlText, UrlDecodeStaysInsideItsText) {
    std::string big = "%u0041%u12";
    std::string_view view(big.data(), 8);  // "%u0041%u" followed by bytes outside the view
    EXPECT_EQ("A%u", UrlDecode(view));
    std::string_view view2(big.data(), 9);
    EXPECT_EQ("A%u1", UrlDecode(view2));
}

TEST(UrlText, RoundTrip) {
    for (std::string s : {"a b", "x<y>&z", "100% sure", "tab\there"}) EXPECT_EQ(s, UrlDecode(UrlEncode(s))) << s;
}
