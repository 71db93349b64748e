/*
 * Checks the Lua highlighter's tokens, word kinds and folds. Table cases run a text through
 * helpers that write tokens or folds as one compact string, which is compared with the expected
 * one. Word lookups need only a fresh highlighter, while token and fold questions need one that
 * has scanned a line list. That list is declared before its highlighter in each test, so it is
 * destroyed after it.
 */
#include "editor/highlighters/lua_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "support/highlighter_token_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace orvik;
using namespace orvik::hltest;

namespace {

auto MakeLua = [] { return CreateHighlighter<TSynLuaSyn>(); };

// Tokens holds "kind:text" entries joined by "|", with blanks left out. A bar can also be token
// text: in "20:|||1:d" the first two are the operator "||" and the third is the separator.
struct TTokenCase {
    const char* Text;
    const char* Tokens;
};
// GoogleTest finds this overload by the argument's namespace and shows the text instead of the
// struct's raw bytes when a case fails.
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.Text; }

class LuaTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(LuaTokens, FirstLine) { EXPECT_EQ(FirstLineTokens<TSynLuaSyn>(GetParam().Text), GetParam().Tokens); }

// Context decides some of these: "print" is kind 7 on its own but an identifier (1) after a dot.
// In "1..2" the number stops before the first dot, and the second dot, having a digit after it,
// starts the number ".2".
INSTANTIATE_TEST_SUITE_P(
    Cases, LuaTokens,
    testing::Values(
        TTokenCase{"print strlen local null x", "7:print|7:strlen|6:local|6:null|1:x"},
        TTokenCase{"x.print", "1:x|20:.|1:print"},
        TTokenCase{"3.14 .5 0x1F 1e5", "12:3.14|12:.5|12:0x1F|12:1e5"},
        TTokenCase{"0xab", "12:0x|1:ab"},
        TTokenCase{"1..2", "12:1|20:.|12:.2"},
        TTokenCase{"a .. b ... c", "1:a|20:.|20:.|1:b|20:...|1:c"},
        TTokenCase{"[[x]]", "20:[|20:[|1:x|20:]|20:]"},
        TTokenCase{"a == b <= c >>= d << e >= f", "1:a|20:==|1:b|20:<=|1:c|20:>>=|1:d|20:<<|1:e|20:>=|1:f"},
        TTokenCase{"a :: b && c || d ++ e += f", "1:a|20:::|1:b|20:&&|1:c|20:|||1:d|20:++|1:e|20:+=|1:f"},
        TTokenCase{"a -= b -> c - d ! e != f", "1:a|20:-=|1:b|20:->|1:c|20:-|1:d|20:!|1:e|20:!=|1:f"},
        TTokenCase{"a ~= b, c; #d", "1:a|20:~|20:=|1:b|20:,|1:c|20:;|20:#|1:d"},
        TTokenCase{"s = 'a\\'b' .. \"c\"", "1:s|20:=|17:'a\\'b'|20:.|20:.|17:\"c\""},
        TTokenCase{"x -- note", "1:x|0:-- note"},
        TTokenCase{"--[[ a ]] x", "0:--[[ a ]]|1:x"},
        TTokenCase{"@ \xC3\xA9", "49:@|49:\xC3\xA9"},
        TTokenCase{"function end do then else elseif repeat until", "6:function|6:end|6:do|6:then|6:else|6:elseif|6:repeat|6:until"}));

TEST(LuaHighlighter, WordKindsAndAttributes) {
    auto hl = MakeLua();
    EXPECT_TRUE(hl->IsKeyword("local"));
    EXPECT_TRUE(hl->IsKeyword("print"));
    EXPECT_TRUE(hl->IsKeyword("end"));
    EXPECT_TRUE(hl->IsKeyword("function"));
    EXPECT_FALSE(hl->IsKeyword("x"));
    EXPECT_FALSE(hl->IsKeyword("Print"));
    EXPECT_EQ(hl->AttributeByStoredName("Function"), hl->FunctionAttri);
    EXPECT_EQ(hl->AttributeByStoredName("Non-reserved keyword"), nullptr);
    EXPECT_EQ(hl->FunctionAttri->Caption(), "Function");
    EXPECT_EQ(hl->CommentAttri->Foreground(), clGreen);
    EXPECT_EQ(hl->IdentifierAttri->Foreground(), clWindowText);
    EXPECT_EQ(hl->GetLanguageName(), "Lua");
    EXPECT_FALSE(hl->IsFilterStored());
    TSynEditStringList lines;
    auto scanned = ScannedHighlighter<TSynLuaSyn>(lines, "print(x)");
    // This stops at the first token, "print", so its attribute and sub-kind can be read without a
    // call to Next.
    scanned->StartAtLineIndex(0);
    EXPECT_EQ(scanned->GetTokenAttribute(), scanned->FunctionAttri);
    EXPECT_EQ(scanned->TokenSubKind, 7);
}

TEST(LuaHighlighter, EveryWordOfTheLists) {
    std::ifstream in(ORVIK_SOURCE_DIR "/tests/fixtures/highlighters/lua/words.list");
    ASSERT_TRUE(in) << "fixture missing";
    auto hl = MakeLua();
    std::map<int, int> counts;
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream ls(line);
        int kind = 0;
        std::string word;
        // A line is a kind followed by its words: "6 end do" would check two words against kind 6.
        // If no number leads the line, the stream fails and the inner loop reads nothing.
        ls >> kind;
        while (ls >> word) {
            int len = 0;
            EXPECT_EQ(hl->KeywordKind(word.c_str(), len), kind) << word;
            // The reported length must cover the whole word, so a match on a mere prefix fails
            // here.
            EXPECT_EQ(len, int(word.size())) << word;
            ++counts[kind];
            ++total;
        }
    }
    EXPECT_EQ(counts[6], 13);
    EXPECT_EQ(counts[7], 103);
    EXPECT_EQ(counts[1001] + counts[1002] + counts[1003] + counts[1004] + counts[1005], 8);
    // The loop shows that each listed word is known; equal totals show the reverse, that the
    // highlighter has no words beyond the list, as long as the list repeats none.
    EXPECT_EQ(hl->Keywords().Count(), total);
}

struct TFoldCase {
    const char* Name;
    const char* Text;
    const char* Folds;
};
void PrintTo(const TFoldCase& c, std::ostream* os) { *os << c.Name; }

class LuaFolds : public testing::TestWithParam<TFoldCase> {};

TEST_P(LuaFolds, WholeText) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynLuaSyn>(lines, GetParam().Text);
    EXPECT_EQ(AllFolds(*hl), GetParam().Folds);
    EXPECT_EQ(CheckConsistency(MakeLua, GetParam().Text), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LuaFolds,
    testing::Values(
        TFoldCase{"function with branches",
                  "function f(x)\n  if x then\n    a()\n  elseif y then\n    b()\n  else\n    c()\n  end\nend\nz()\n",
                  "0-0:8;1-0:2;3-0:4;5-0:7;"},
        TFoldCase{"long comment", "--[[ a\nb\nc\n]] x = 1\n", "0-2:3;"},
        TFoldCase{"comment run", "-- a\n-- b\nx = 1\n", "0-1:1;"},
        TFoldCase{"call over three lines", "print(a,\n  b,\n  c)\n", "0-0:2;"},
        TFoldCase{"loops", "while x do\n  y()\nend\nrepeat\n  z()\nuntil w\n", "0-0:2;3-0:5;"},
        TFoldCase{"table", "t = {\n  a = 1,\n}\n", "0-0:2;"},
        TFoldCase{"one-line if-else in a function", "function f(x)\n  if x then a() else b() end\n  c()\nend\n",
                  "0-0:3;"},
        TFoldCase{"one-line elseif in a function",
                  "function f(x)\n  if x then a() elseif y then b() end\n  c()\nend\n", "0-0:3;"},
        TFoldCase{"comment before else", "if x then\n  a()\n  -- note\nelse\n  b()\nend\n",
                  "0-0:2;2-1:2;3-0:5;"},
        TFoldCase{"anonymous function argument", "f(function(a)\n  g()\nend)\n", "0-0:2 0:2;"},
        TFoldCase{"continued string", "s = \"a\\\nb\"\nx\n", "0-4:1;"}));

TEST(LuaFolding, LongCommentIsKind0OnEachLine) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynLuaSyn>(lines, "--[[ a\n\nb\n]] x\n");
    EXPECT_EQ(TokenText(*hl, 0), "0:--[[ a");
    EXPECT_EQ(TokenText(*hl, 1), "");
    EXPECT_EQ(TokenText(*hl, 2), "0:b");
    EXPECT_EQ(TokenText(*hl, 3), "0:]]|1:x");
    EXPECT_EQ(FoldsAt(*hl, 0), "2:3");
}

TEST(LuaFolding, LongCommentOnOneLineIsAOneLinePair) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynLuaSyn>(lines, "--[[ a ]] x = 1\ny\n");
    auto nodes = hl->FoldNodeInfo(0);
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_EQ(nodes->Item(0).FoldType, 2);
    EXPECT_TRUE(nodes->Item(0).FoldAction & sfaOneLineOpen);
    EXPECT_TRUE(nodes->Item(1).FoldAction & sfaOneLineClose);
    EXPECT_EQ(hl->FoldBlockEndLevel(0), 0);
}

TEST(LuaFolding, BranchAtLineStartEndsTheBranchAbove) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynLuaSyn>(lines, "if x then\n  a()\nelse\n  b()\nend\n");
    EXPECT_EQ(hl->PendingCloseCount(2), -1);
    EXPECT_EQ(hl->FoldBlockEndLevel(1), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 1);
}

TEST(LuaHighlighter, SampleIsConsistent) {
    auto hl = MakeLua();
    EXPECT_EQ(CheckConsistency(MakeLua, hl->GetSampleSource()), "");
    TSynEditStringList lines;
    auto scanned = ScannedHighlighter<TSynLuaSyn>(lines, hl->GetSampleSource());
    // Level 0 after the last line means that each block the sample opens is closed again. The line
    // count is valid here because the helper has filled the list.
    EXPECT_EQ(scanned->FoldBlockEndLevel(lines.Count() - 1), 0);
}

}  // namespace
