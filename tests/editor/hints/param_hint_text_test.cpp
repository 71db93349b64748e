#include <gtest/gtest.h>

#include "editor/hints/param_hint_text.h"

using namespace orvik;

namespace {

struct TMarkCase {
    const char* Line;
    int Index;
    const char* Expected;
};

const TMarkCase kMarkCases[] = {
    // the second of three, with the blank after its comma
    {"(a, b, c)", 1, "(a,\\b b\\*, c)"},
    {"(a, b, c)", 0, "(\\ba\\*, b, c)"},
    {"(a, b, c)", 2, "(a, b,\\b c\\*)"},
    {"(a)", 0, "(\\ba\\*)"},
    {"(a, b)", 2, "(a, b)"},
    {"(a, b)", -1, "(a, b)"},
    // no closing ")": the last argument is still marked
    {"(a, b", 1, "(a,\\b b\\*"},
    {"()", 0, "(\\b\\*)"},
    // inner brackets nest: only the signature's own commas count
    {"(a, f(b), c)", 2, "(a, f(b),\\b c\\*)"},
    {"(a, f(b), c)", 1, "(a,\\b f(b)\\*, c)"},
    {"(cb: (err, data) => void, options)", 1, "(cb: (err, data) => void,\\b options\\*)"},
    {"(cb: (err, data) => void, options)", 0, "(\\bcb: (err, data) => void\\*, options)"},
    {"(o: {x, y}, arr: [1, 2])", 1, "(o: {x, y},\\b arr: [1, 2]\\*)"},
    // an argument left open at the end is ended by the appended comma
    {"(a, f(b", 1, "(a,\\b f(b\\*"},
    {"(x: number): string", 0, "(\\bx: number\\*): string"},
};

TEST(ParamHintText, MarkArgumentInLine) {
    for (const TMarkCase& c : kMarkCases)
        EXPECT_EQ(MarkArgumentInLine(c.Line, c.Index), c.Expected) << c.Line << " / " << c.Index;
}

TEST(ParamHintText, StripMarksKeepsDoubledBackslash) {
    EXPECT_EQ(StripMarks("(a,\\b b\\*, c)"), "(a, b, c)");
    EXPECT_EQ(StripMarks("(p = \"\\\\n\")"), "(p = \"\\\\n\")");
    EXPECT_EQ(StripMarks("x\\q y\\"), "x y\\");
    EXPECT_EQ(StripMarks("\\\xC3\xA9z"), "z");  // a code letter of two bytes goes as a whole
}

TEST(ParamHintText, MarkArgumentReplacesTheDescription) {
    std::vector<std::string> lines = {"(a, b)", "(a, b, c)"};
    const std::vector<std::string> descriptions = {"first", "second\r\nmore"};
    MarkArgumentLines(lines, 0, descriptions);
    EXPECT_EQ(lines, (std::vector<std::string>{"(\\ba\\*, b)", "(\\ba\\*, b, c)", "first"}));
    MarkArgumentLines(lines, 1, descriptions);
    EXPECT_EQ(lines, (std::vector<std::string>{"(a,\\b b\\*)", "(a,\\b b\\*, c)", "second", "more"}));
    // an index past the descriptions drops the old one and adds none
    MarkArgumentLines(lines, 2, descriptions);
    EXPECT_EQ(lines, (std::vector<std::string>{"(a, b)", "(a, b,\\b c\\*)"}));
}

TEST(ParamHintText, SplitSegmentsByCodes) {
    const auto segs = SplitHintSegments("(a,\\b b\\*, c\\x) \\\\ d");
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0].Text, "(a,");
    EXPECT_FALSE(segs[0].Bold);
    EXPECT_EQ(segs[1].Text, " b");
    EXPECT_TRUE(segs[1].Bold);
    EXPECT_EQ(segs[2].Text, ", c");
    EXPECT_FALSE(segs[2].Bold);
    EXPECT_EQ(segs[3].Text, ") \\ d");  // another code switches nothing
    EXPECT_FALSE(segs[3].Bold);
}

}  // namespace
