/*
 * Checks how CSS text is split into words, numbers, units and signs, how rules and comments fold,
 * and whether the keyword list matches the fixture lists. Scanned holds the scanned text and gives
 * tokens and fold nodes as compact strings, in which open:5 is an opened fold of type 5. Many
 * texts also go to CheckConsistency, which takes MakeCss as its source of highlighters, compares
 * several ways of scanning and returns an empty text when they agree.
 */
#include "editor/highlighters/css_highlighter.h"

#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/keyword_list.h"
#include "platform/synedit/fold_view.h"
#include "scanned_highlighter.h"

#include <gtest/gtest.h>


using namespace orvik;
using Css = hltest::Scanned<TSynCssSyn>;

namespace {

std::unique_ptr<TSynCommonFoldHighlighter> MakeCss() { return CreateHighlighter<TSynCssSyn>(); }

// The macro must expand to a string literal, since it is joined with the path at compile time. The
// closing slash lets file names be appended directly.
const std::string kFixtures = ORVIK_SOURCE_DIR "/tests/fixtures/highlighters/css/";

}  // namespace

TEST(CssHighlighter, TokenKinds) {
    // The kind of a minus depends on its neighbours. After a blank and before 5 or .5 it is number
    // text, kind 12; after a bracket or at the line start it is kind 1; before a blank it is a
    // symbol, kind 20.
    struct Case {
        const char* Text;
        // An e continues a number when a digit follows, so 3e2 is one token while 10em splits into
        // 10 and the unit em. After #, hex digits join the number token, but in #main the m is no
        // hex digit and the # stands alone.
        const char* Tokens;
    } cases[] = {
        {"color: red;", "6:color 20:: 16:  1:red 20:;"},
        {"COLOR: Red", "1:COLOR 20:: 16:  1:Red"},  // the list is case-sensitive
        {"margin: -5px -.5em", "6:margin 20:: 16:  12:- 12:5 7:px 16:  12:-. 12:5 7:em"},
        {"width: calc(-5px)", "6:width 20:: 16:  1:calc 20:( 1:- 12:5 7:px 20:)"},
        {"-webkit-box", "1:- 1:webkit-box"},  // no character before the '-' at the line start
        {"a - b", "1:a 16:  20:- 16:  1:b"},
        {"a -. b", "1:a 16:  20:- 20:. 16:  1:b"},
        {"10em 2ex 3e2 1.5E3 4Hz", "12:10 7:em 16:  12:2 7:ex 16:  12:3e2 16:  12:1.5E3 16:  12:4 7:Hz"},
        {"1..2", "12:1 20:.. 12:2"},
        {"#a1b2c3 #fff; $0F", "12:#a1b2c3 16:  12:#fff 20:; 16:  12:$0F"},
        {"#main", "12:# 1:main"},
        {"a { b: 'x' \"y\" }", "1:a 16:  20:{ 16:  1:b 20:: 16:  17:'x' 16:  17:\"y\" 16:  20:}"},
        {"p/*c*/q / r", "1:p 0:/*c*/ 1:q 16:  20:/ 16:  1:r"},
        {"@media", "49:@ 1:media"},
    };
    for (const auto& c : cases) {
        Css s(c.Text);
        EXPECT_EQ(s.Tokens(0), c.Tokens) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency(MakeCss, c.Text), "") << c.Text;
    }
}

TEST(CssHighlighter, RuleBlockFoldsFromBraceToBrace) {
    Css s("body {\n  margin: 0;\n}\np { color: red }\n");
    EXPECT_EQ(s.FoldEnd(0), 2);
    EXPECT_EQ(s.NodeTypes(3), "open:0(1) close:0");
    EXPECT_EQ(s.FoldCount(3), 0);
}

TEST(CssHighlighter, CommentsFoldByWhereTheyStart) {
    Css s("/* one\n   two */\na { /* three\n  four */ }\n");
    auto first = s.Hl->FoldNodeInfo(0);
    ASSERT_EQ(first->Count(), 1);
    EXPECT_EQ(first->Item(0).FoldType, ftCommentRun);
    EXPECT_TRUE(first->Item(0).FoldAction & sfaFoldHide);  // can be hidden
    EXPECT_EQ(s.FoldEnd(0), 1);
    EXPECT_EQ(s.Tokens(1), "0:   two */");
    EXPECT_EQ(s.NodeTypes(2), "open:0 open:5");
    EXPECT_EQ(s.FoldEnd(2, 1), 3);
    EXPECT_EQ(s.FoldEnd(2, 0), 3);
    TSynMemoryFoldView view(s.Hl.get(), s.Lines.Count());
    FoldCommentBlocks(view, 0, 2, s.Lines.Count() - 1);  // hide every comment that can be hidden
    ASSERT_EQ(view.Collapsed().size(), 1u);
    EXPECT_EQ(view.Collapsed().begin()->first, std::make_pair(0, 0));
    EXPECT_TRUE(view.Collapsed().begin()->second);
}

TEST(CssHighlighter, EmptyLineInsideACommentKeepsCommentAndRuleFolds) {
    const std::string text =
        "a {\n"
        "  /* one\n"
        "\n"
        "     two */\n"
        "  color: red;\n"
        "}\n"
        "b {\n"
        "  x: 1; /* three\n"
        "\n"
        "  */\n"
        "}\n";
    Css s(text);
    EXPECT_EQ(s.NodeTypes(1), "open:1");
    EXPECT_EQ(s.FoldEnd(1), 3);
    EXPECT_EQ(s.FoldEnd(0), 5);
    EXPECT_EQ(s.EndLevel(5), 0);
    EXPECT_EQ(s.FoldEnd(7), 9);
    EXPECT_EQ(s.FoldEnd(6), 10);
    EXPECT_EQ(s.Tokens(2), "");
    EXPECT_EQ(s.RangeKind(2), TSynCssSyn::rkComment);
    // The same from a whole scan, line by line, and after deleting and re-inserting a line.
    EXPECT_EQ(hltest::CheckConsistency(MakeCss, text), "");
}

TEST(CssHighlighter, EveryPropertyAndUnitIsKnown) {
    const auto properties = hltest::ReadFixtureLines(kFixtures + "properties.list");
    // The sizes are asserted first, so a missing or shortened fixture stops the test instead of
    // letting the loops pass over too few words.
    ASSERT_EQ(properties.size(), 258u);
    std::string text;
    for (const auto& p : properties) text += p + ": 1\n";
    const auto units = hltest::ReadFixtureLines(kFixtures + "units.list");
    ASSERT_EQ(units.size(), 14u);
    for (const auto& u : units) text += "1" + u + "\n";
    Css s(text);
    for (int i = 0; i < int(properties.size()); ++i)
        EXPECT_EQ(s.Tokens(i), "6:" + properties[std::size_t(i)] + " 20:: 16:  12:1");
    for (int i = 0; i < int(units.size()); ++i)
        EXPECT_EQ(s.Tokens(int(properties.size()) + i), "12:1 7:" + units[std::size_t(i)]);
    // Exactly these words: the list holds nothing else.
    EXPECT_EQ(s.Hl->Keywords().Count(), int(properties.size() + units.size()));
}

TEST(CssHighlighter, AttributesAndClass) {
    auto hl = CreateHighlighter<TSynCssSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynCssSyn");
    EXPECT_EQ(hl->GetLanguageName(), "Cascading style sheets");
    EXPECT_EQ(hl->DefaultFilter, "Cascading Stylesheets (*.css)|*.css");
    EXPECT_EQ(hl->AttrCount(), 8);
    EXPECT_TRUE(hl->GetCaseSensitive());
    // The class has to be registered before it can be found by name; the result is compared by
    // address with the static class object.
    RegisterCssHighlighter();
    EXPECT_EQ(FindHighlighterClass("TSynCssSyn"), &TSynCssSyn::StaticClass());
    Css sample(hl->GetSampleSource());
    EXPECT_EQ(sample.EndLevel(sample.Lines.Count() - 1), 0);
    // The hyphenated property is looked up as one word and gets kind 6, while the hyphenated value
    // sans-serif is not in the list and stays kind 1.
    EXPECT_EQ(sample.Tokens(2), "16:   6:font-family 20:: 16:  1:Arial 20:, 16:  1:sans-serif 20:;");
}


TEST(CssHighlighter, BadInput) {
    // The characters given here open and close blocks, comments, strings and numbers, and the last
    // two bytes are not valid UTF-8. No particular tokens are expected, just equal results from
    // each way of scanning, with both line break styles.
    for (const auto& text : hltest::BadInputs("{}/*-#.e0x1 \n\t'\"ab\x80\xC3")) {
        EXPECT_EQ(hltest::CheckConsistency(MakeCss, text), "") << hltest::Escaped(text.substr(0, 60));
        EXPECT_EQ(hltest::CheckConsistency(MakeCss, text, TSynLineBreakStyle::CRLF), "");
    }
}
