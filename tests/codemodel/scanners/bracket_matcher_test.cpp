#include "codemodel/scanners/bracket_matcher.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvik;

namespace {

struct BracketCase {
    const char* text;
    int32_t from;
    bool inside;
    char open;
    int32_t result;  // offset after the closing character; -1: no match
};

TEST(BracketMatcherTest, Table) {
    const BracketCase cases[] = {
        // A ')' in quotes, in a regular expression after ',' and in a line comment is passed over.
        {"(a, \")\", ')', /)/, b // )\n)x", 0, false, '(', 27},
        {"(a)(b)", 0, false, '(', 3},        // stops at the first group's end
        {"((a))b", 0, false, '(', 5},
        {"x(a) + (b)", 0, false, '(', 4},     // the group may open later
        {"(/* ) */)", 0, false, '(', 9},
        {"(a / 2)", 0, false, '(', 7},        // a '/' after a name divides
        {"(\"a\\\")\")", 0, false, '(', 8},  // an escaped quote does not end the string
        {"(\"a\n)", 0, false, '(', 5},        // a line end ends an unterminated string
        {"a, b) c", 0, true, '(', 5},
        {"[a[1]]x", 0, false, '[', 6},
        {"{a: {b}}x", 0, false, '{', 8},
        {"(a, (b)", 0, false, '(', -1},       // never closes
        {")(", 0, false, '(', -1},            // closes before it opens
        {"<a>", 0, false, '<', -1},           // no closing character for '<'
        {"(a)", 0, false, 'x', -1},
        {"(a)", 1, true, '(', 3},
    };
    for (const BracketCase& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t pos = c.from;
        bool found = FindClosingBracketIn(pos, c.text, c.open, c.inside);
        EXPECT_EQ(found, c.result >= 0);
        EXPECT_EQ(pos, c.result >= 0 ? c.result : c.from);
    }
}

TEST(BracketMatcherTest, LengthBoundsTheScan) {
    std::string s = "(a)(b)";
    int32_t pos = 0;
    EXPECT_FALSE(FindClosingBracket(pos, s.data(), 2, false, '('));
    EXPECT_TRUE(FindClosingBracket(pos, s.data(), 3, false, '('));
    EXPECT_EQ(pos, 3);
}

TEST(BracketMatcherTest, DeepNestingWithoutClosers) {
    std::string s;
    for (int i = 0; i < 10000; ++i) s += "([{";
    int32_t pos = 0;
    EXPECT_FALSE(FindClosingBracketIn(pos, s, '(', false));
    std::string closed = s;
    for (int i = 0; i < 10000; ++i) closed += "}])";
    pos = 0;
    EXPECT_TRUE(FindClosingBracketIn(pos, closed, '(', false));
    EXPECT_EQ(pos, int32_t(closed.size()));
}

}  // namespace

namespace {

TEST(FindMatchingBrace, CountsNestedBraces) {
    struct Case {
        std::string Text;
        size_t Open;
        size_t Close;
    };
    const Case cases[] = {
        {"a { color: red }", 2, 15},
        {"@media x { a { b: c } }", 9, 22},
        {"a { color: red", 2, std::string::npos},
        {"a { color: red }", 0, std::string::npos},  // no "{" there
        {"a { color: red }", 99, std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(orvik::FindMatchingBrace(c.Text, c.Open), c.Close) << c.Text;
}

}  // namespace
