/*
 * Scans short Tcl/Tk texts and compares what the highlighter reports with strings written out in
 * tables. Token cases look at the first line, shown as kind:text pairs joined by "|" with the
 * spaces left out; fold cases scan a whole text, list its folds and run the consistency check on
 * it. The other tests cover strings left open at a line end, the attribute behind a token, and a
 * word list read from a fixture, whose totals must match the highlighter's own keyword count.
 */
#include "editor/highlighters/tcl_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "support/highlighter_token_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace orvik;
using namespace orvik::hltest;

namespace {

// CheckConsistency is handed this maker rather than a finished highlighter.
auto MakeTcl = [] { return CreateHighlighter<TSynTclTkSyn>(); };

struct TTokenCase {
    const char* Text;
    const char* Tokens;
};
// GoogleTest finds this by argument-dependent lookup, so a failing case shows its text instead of
// the bytes of the struct.
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.Text; }

class TclTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(TclTokens, FirstLine) { EXPECT_EQ(FirstLineTokens<TSynTclTkSyn>(GetParam().Text), GetParam().Tokens); }

// A dash run is kind 51 when a space or the line end follows and 49 otherwise: "-- x" gives 51:--,
// "--x" gives 49:--x, and a tab does not count as the space. A digit ends the run, so "-x5" splits
// into 49:-x and 12:5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TclTokens,
    testing::Values(
        TTokenCase{"button .b -text Hello -command exit", "7:button|53:.b|51:-text|1:Hello|51:-command|6:exit"},
        TTokenCase{"$argv0 $x_1", "52:$argv0|52:$x_1"},
        TTokenCase{"$::x", "52:$|20:::|1:x"},
        TTokenCase{"-5", "20:-|12:5"},
        TTokenCase{"-text}", "49:-text|20:}"},
        TTokenCase{"-- x", "51:--|1:x"},
        TTokenCase{"--", "51:--"},
        TTokenCase{"--x", "49:--x"},
        TTokenCase{"-x5", "49:-x|12:5"},
        TTokenCase{"-\tx", "49:-|1:x"},
        TTokenCase{"Button button tixgrid", "9:Button|7:button|8:tixgrid"},
        TTokenCase{"a / b", "1:a|0:/ b"},
        TTokenCase{"set x 1 # c", "6:set|1:x|12:1|0:# c"},
        TTokenCase{"puts \"a\\\"b\" c", "6:puts|17:\"a\\\"b\"|1:c"},
        TTokenCase{"\"\"\"x\" y", "17:\"\"\"x\"|1:y"},
        TTokenCase{"\"\" y", "17:\"\"|1:y"},
        TTokenCase{"1.5e3 1..2", "12:1.5e3|12:1|20:.|20:.|12:2"},
        TTokenCase{".5 .b2c", "20:.|12:5|53:.b2c"},
        TTokenCase{"[list a]", "20:[|6:list|1:a|20:]"},
        TTokenCase{"@ \xC3\xA9", "49:@|49:\xC3\xA9"},
        // Mended: a dash run stops before a brace, so the brace pair still folds.
        TTokenCase{"expr {-$x}", "6:expr|20:{|49:-$x|20:}"}));

TEST(TclHighlighter, UnclosedStringEndsWithItsLine) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynTclTkSyn>(lines, "puts \"abc\nset x\n");
    EXPECT_EQ(TokenText(*hl, 0), "6:puts|17:\"abc");
    EXPECT_EQ(TokenText(*hl, 1), "6:set|1:x");
}

TEST(TclHighlighter, AttributesOfKinds) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynTclTkSyn>(lines, "set button tix Tree -a $v .p - 1");
    hl->StartAtLineIndex(0);
    std::vector<TSynHighlighterAttributes*> seen;
    // Spaces are skipped so that the nine words of the line give nine attributes. The lone dash
    // before a space counts as a symbol, unlike "-a".
    for (; !hl->GetEol(); hl->Next())
        if (hl->GetTokenKind() != tkSpace) seen.push_back(hl->GetTokenAttribute());
    const std::vector<TSynHighlighterAttributes*> expected = {
        hl->KeyAttri,     hl->SecondKeyAttri, hl->TixKeyAttri, hl->WidgetKeyAttri, hl->OptionsAttri,
        hl->VariableAttri, hl->PathAttri,     hl->SymbolAttri, hl->NumberAttri};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hl->AttributeByStoredName("Second reserved word"), hl->SecondKeyAttri);
    EXPECT_EQ(hl->AttributeByStoredName("PathName"), hl->PathAttri);
    EXPECT_EQ(hl->TixKeyAttri->Style(), fsBold | fsItalic);
    EXPECT_EQ(hl->GetLanguageName(), "Tcl/Tk");
    EXPECT_TRUE(hl->IsKeyword("Tree"));
    EXPECT_TRUE(hl->IsKeyword("tixwish"));
    // Keywords are case-sensitive: "Tree" is listed, "tree" is not.
    EXPECT_FALSE(hl->IsKeyword("tree"));
}

TEST(TclHighlighter, EveryWordOfTheLists) {
    std::ifstream in(ORVIK_SOURCE_DIR "/tests/fixtures/highlighters/tcl/words.list");
    ASSERT_TRUE(in) << "fixture missing";
    auto hl = MakeTcl();
    std::map<int, int> counts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream ls(line);
        int kind = 0;
        std::string word;
        // A fixture line starts with the token kind, and the words after it must scan as that
        // kind.
        ls >> kind;
        while (ls >> word) {
            EXPECT_EQ(FirstLineTokens<TSynTclTkSyn>(word), std::to_string(kind) + ":" + word);
            ++counts[kind];
        }
    }
    EXPECT_EQ(counts[6], 129);
    EXPECT_EQ(counts[7], 92);
    EXPECT_EQ(counts[8], 44);
    EXPECT_EQ(counts[9], 33);
    // The sum is 298. A word added to the highlighter but not to the fixture shows up here,
    // because the loop above tests just the fixture's words.
    EXPECT_EQ(hl->Keywords().Count(), 129 + 92 + 44 + 33);
}

struct TFoldCase {
    const char* Name;
    const char* Text;
    const char* Folds;
};
void PrintTo(const TFoldCase& c, std::ostream* os) { *os << c.Name; }

class TclFolds : public testing::TestWithParam<TFoldCase> {};

TEST_P(TclFolds, WholeText) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynTclTkSyn>(lines, GetParam().Text);
    EXPECT_EQ(AllFolds(*hl), GetParam().Folds);
    EXPECT_EQ(CheckConsistency(MakeTcl, GetParam().Text), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TclFolds,
    testing::Values(TFoldCase{"braces over lines", "proc p {} {\n  a\n  b\n}\nx\n", "0-0:3;"},
                    TFoldCase{"comment run", "# a\n# b\nset x 1\n", "0-1:1;"},
                    TFoldCase{"slash comment run", "/ a\n  # b\nset x 1\n", "0-1:1;"},
                    TFoldCase{"dash before a closing brace", "if {$a} {\n  expr {-$x}\n  set y -$z}\nz\n",
                              "0-0:2;"}));

TEST(TclHighlighter, SampleIsConsistent) {
    auto hl = MakeTcl();
    EXPECT_EQ(CheckConsistency(MakeTcl, hl->GetSampleSource()), "");
}

}  // namespace
