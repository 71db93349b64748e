// The bounded bracket search over a line source: adjacent and enclosing pairs, mismatches,
// brackets in strings on normal and on long lines, and the line limit of the enclosing search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "documents/text/bracket_search.h"

using namespace orvik;

namespace {

// Lines whose symbols are every bracket outside double-quoted strings.
struct Source {
    std::vector<std::string> Lines;
    TBracketLines Get() const {
        TBracketLines l;
        l.Count = [this] { return int(Lines.size()); };
        l.Line = [this](int y) { return std::string_view(Lines[size_t(y - 1)]); };
        l.IsSymbol = [this](int x, int y) {
            const std::string& s = Lines[size_t(y - 1)];
            bool inString = false;
            for (int i = 0; i < x - 1; ++i)
                if (s[size_t(i)] == '"') inString = !inString;
            return !inString;
        };
        return l;
    }
};

}  // namespace

TEST(BracketSearch, PairsAtTheCaret) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int x, y;
        TBracketPos adjOpen, adjClose, encOpen, encClose;
        bool adjMismatch, encMismatch;
    } cases[] = {
        // Caret after the last parenthesis: the parentheses are the adjacent pair, the enclosing
        // search starts at the opening one (and finds the braces around it).
        {"f(a[1])", {"{ f(a[1]) }"}, 10, 1, {4, 1, 1}, {9, 1, 1}, {1, 1, 0}, {11, 1, 0}, false, false},
        // "(" then "]": an adjacent mismatch, no enclosing pair.
        {"(]", {"x = (a];"}, 8, 1, {5, 1, 1}, {7, 1, 2}, {}, {}, true, false},
        // Caret at an opening bracket: its closing partner, found forwards.
        {"at open", {"g(b, [c]);"}, 2, 1, {2, 1, 1}, {9, 1, 1}, {}, {}, false, true},
        // A bracket inside a string does not count on a normal line.
        {"string", {"h(\")\", k)"}, 9, 1, {}, {}, {2, 1, 1}, {9, 1, 1}, false, false},
        // Across lines.
        {"lines", {"if (a) {", "  b();", "}"}, 3, 2, {}, {}, {8, 1, 0}, {1, 3, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source s{c.lines};
        const TBracketPairs p = FindBracketPairs(s.Get(), c.x, c.y);
        EXPECT_EQ(p.AdjacentOpen, c.adjOpen);
        EXPECT_EQ(p.AdjacentClose, c.adjClose);
        EXPECT_EQ(p.EnclosingOpen, c.encOpen);
        EXPECT_EQ(p.EnclosingClose, c.encClose);
        EXPECT_EQ(p.AdjacentMismatch, c.adjMismatch);
        EXPECT_EQ(p.EnclosingMismatch, c.encMismatch);
    }
}

TEST(BracketSearch, LongLinesCountEveryBracketAndStopAfterThemselves) {
    // On a line over 1000 bytes the bracket in the string counts.
    std::string longLine = "a(\")\"";
    longLine += std::string(1200, ' ');
    longLine += "x";
    ASSERT_GT(longLine.size(), 1000u);
    Source s{{longLine}};
    TBracketPos found;
    EXPECT_EQ(FindBracketForward(s.Get(), 3, 1, 0, found), TBracketFind::Found);
    EXPECT_EQ(found.X, 4);
    // More than 1000 bytes between the start and the bracket: the search gives up.
    std::string far = "(" + std::string(1500, ' ');
    Source t{{far}};
    EXPECT_EQ(FindBracketBackward(t.Get(), int(far.size()) + 1, 1, 0, found), TBracketFind::GaveUp);
}

TEST(BracketSearch, TheEnclosingSearchLooksAtMost1000LinesUp) {
    std::vector<std::string> lines = {"f(a,"};
    for (int i = 0; i < 1100; ++i) lines.push_back("  b,");
    lines.push_back("  c);");
    Source s{lines};
    // The caret far below the opening bracket: nothing.
    TBracketPairs p = FindBracketPairs(s.Get(), 3, 1102);
    EXPECT_TRUE(p.EnclosingOpen.Empty());
    EXPECT_TRUE(p.EnclosingClose.Empty());
    // Near the opening bracket: its closing partner more than 1000 lines below is beyond the
    // window, so neither is marked (and no mismatch is claimed).
    p = FindBracketPairs(s.Get(), 3, 2);
    EXPECT_TRUE(p.EnclosingOpen.Empty());
    EXPECT_TRUE(p.EnclosingClose.Empty());
    EXPECT_FALSE(p.EnclosingMismatch);
    // Within the window the partner below is found.
    lines.resize(900);
    lines.push_back("  c);");
    Source near{lines};
    p = FindBracketPairs(near.Get(), 3, 2);
    EXPECT_EQ(p.EnclosingOpen, (TBracketPos{2, 1, 1}));
    EXPECT_EQ(p.EnclosingClose, (TBracketPos{4, 901, 1}));
    EXPECT_FALSE(p.EnclosingMismatch);
}

TEST(BracketSearch, ThePairsAtTheCaretLookOnlyAroundIt) {
    // A text of 10,000 lines inside one pair of braces, as a script wrapped in one function: the
    // search at the caret asks for lines only within 1000 of it, whichever bracket it stands by.
    std::vector<std::string> lines = {"(function () {"};
    for (int i = 0; i < 10000; ++i) lines.push_back(i % 2 ? "  f(a[i]);" : "  if (x) { y(); }");
    lines.push_back("})();");
    Source s{lines};
    int lowest = 1 << 30, highest = 0;
    TBracketLines counted = s.Get();
    const auto line = counted.Line;
    counted.Line = [&](int y) {
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
        return line(y);
    };
    struct {
        int X, Y;
    } const carets[] = {{3, 2}, {13, 2}, {3, 5000}, {11, 5001}, {3, 9999}};
    for (const auto& c : carets) {
        lowest = 1 << 30;
        highest = 0;
        const TBracketPairs p = FindBracketPairs(counted, c.X, c.Y);
        EXPECT_GE(lowest, c.Y - 1001) << c.Y;
        EXPECT_LE(highest, c.Y + 1001) << c.Y;
        EXPECT_FALSE(p.EnclosingMismatch) << c.Y;
        EXPECT_FALSE(p.AdjacentMismatch) << c.Y;
    }
    // A partner beyond the window from an adjacent bracket: nothing marked.
    const TBracketPairs open = FindBracketPairs(s.Get(), 14, 1);
    EXPECT_TRUE(open.AdjacentOpen.Empty());
    EXPECT_TRUE(open.AdjacentClose.Empty());
    EXPECT_FALSE(open.AdjacentMismatch);
    // Within it: the pair on one line.
    const TBracketPairs call = FindBracketPairs(s.Get(), 4, 3);
    EXPECT_EQ(call.AdjacentOpen, (TBracketPos{4, 3, 1}));
    EXPECT_EQ(call.AdjacentClose, (TBracketPos{9, 3, 1}));
}
