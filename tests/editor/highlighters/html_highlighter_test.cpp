/*
 * Checks how HTML text is split into tokens and how elements, comments and server blocks fold.
 * Most tests build an Html from a short text and compare its token strings, node types, fold ends
 * and end levels with fixed values. A token string lists kind, colon and text for each token on a
 * line. The tag and entity tables are compared entry by entry with list files among the fixtures.
 * Several tests also pass their text to CheckConsistency, with MakeHtml as the factory.
 */
#include "editor/highlighters/html_highlighter.h"

#include "editor/highlighters/highlighter_services.h"
#include "platform/synedit/fold_view.h"
#include "scanned_highlighter.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace orvik;
using Html = hltest::Scanned<TSynHTMLSyn>;

namespace {

std::unique_ptr<TSynCommonFoldHighlighter> MakeHtml() { return CreateHighlighter<TSynHTMLSyn>(); }

// The macro must expand to a string literal, since the two are joined at compile time. The closing
// slash is needed because file names are appended directly.
const std::string kFixtures = ORVIK_SOURCE_DIR "/tests/fixtures/highlighters/html/";

}  // namespace

// Folding -----------------------------------------------------------------------------------------

TEST(HtmlHighlighter, ElementsFoldFromStartToEndTag) {
    Html s("<p>one</p>\n<div class=\"a\">\n  <span>x</span>\n</div>\n");
    EXPECT_EQ(s.NodeTypes(0), "open:0(1) close:0");
    EXPECT_EQ(s.FoldCount(0), 0);  // a single-line pair does not fold
    EXPECT_EQ(s.FoldEnd(1), 3);
    EXPECT_EQ(s.EndLevel(3), 0);
}

TEST(HtmlHighlighter, VoidAndSelfClosedElementsCloseAtTheirGreaterSign) {
    for (const char* text : {"<br>", "<br/>", "<br />", "<BR>", "<img src=\"a.png\">", "<hr\n>", "<div/>"}) {
        Html s(std::string(text) + "\nx\n");
        EXPECT_EQ(s.EndLevel(s.Lines.Count() - 1), 0) << text;
        EXPECT_EQ(hltest::CheckConsistency(MakeHtml, text), "") << text;
    }
    Html s("<br>\n");
    EXPECT_EQ(s.NodeTypes(0), "open:0(1) close:0");
    // The void mark lasts to the next '<' only.
    Html t("<p><br>\n</p>\n");
    EXPECT_EQ(t.FoldEnd(0), 1);
}

TEST(HtmlHighlighter, EndTagClosesTheInnermostBlockWhateverItsName) {
    Html s("<div>\n<span>\n</div>\n</span>\n");
    EXPECT_EQ(s.FoldEnd(1), 2);
    EXPECT_EQ(s.FoldEnd(0), 3);
    // An end tag of a void element closes one block only.
    Html v("<div>\n</br>\n</div>\n");
    EXPECT_EQ(v.EndLevel(1), 0);
}

TEST(HtmlHighlighter, CommentOverLinesFoldsAndFoldAllCommentsFoldsIt) {
    Html s("<div>\n<!-- a\n b -->\n</div>\n");
    auto nodes = s.Hl->FoldNodeInfo(1);
    ASSERT_EQ(nodes->Count(), 1);
    EXPECT_EQ(nodes->Item(0).FoldType, ftBlockComment);
    EXPECT_EQ(s.FoldEnd(1), 2);
    EXPECT_EQ(s.Tokens(1), "0:<!-- 0: a");
    EXPECT_EQ(s.Tokens(2), "0: b -->");
    TSynMemoryFoldView view(s.Hl.get(), s.Lines.Count());
    FoldCommentBlocks(view, 0, 1, s.Lines.Count() - 1);
    ASSERT_EQ(view.Collapsed().size(), 1u);
    // The key is the line and the index of the fold on that line.
    EXPECT_EQ(view.Collapsed().begin()->first, std::make_pair(1, 0));
    EXPECT_FALSE(view.Collapsed().begin()->second);  // folded, not hidden
    UnfoldCommentBlocks(view, 0, s.Lines.Count() - 1);
    EXPECT_TRUE(view.Collapsed().empty());
}

TEST(HtmlHighlighter, ServerBlockFoldsAsType5) {
    Html s("<p>\n<% if x then\n  y %>\n</p>\n");
    EXPECT_EQ(s.Tokens(1), "52:<% 52: if x then");
    EXPECT_EQ(s.Tokens(2), "52:  y %>");
    auto nodes = s.Hl->FoldNodeInfo(1);
    ASSERT_EQ(nodes->Count(), 1);
    EXPECT_EQ(nodes->Item(0).FoldType, TSynHTMLSyn::ftServerBlock);
    EXPECT_EQ(s.FoldEnd(1), 2);
    EXPECT_EQ(s.FoldEnd(0), 3);
}

// Tokens ----------------------------------------------------------------------------------------

TEST(HtmlHighlighter, TokenKinds) {
    // Some rows mark limits. A name with a hyphen is known in lower case (kind 6), but "My-Widget"
    // is not (kind 2). An unlisted "&foo;" stays part of the text. The entry "&divide" has no
    // semicolon, so in "x&divide;y" the ";" begins the next text token. A '>' inside a quoted
    // value doesn't end the tag.
    struct Case {
        const char* Text;
        const char* Tokens;
    } cases[] = {
        {"<p class=\"x\">Hi</p>", "20:< 6:p 16:  1:class 20:= 55:\"x\" 20:> 53:Hi 20:< 6:/p 20:>"},
        {"<DIV Id=a>", "20:< 6:DIV 16:  1:Id 20:= 55:a 20:>"},
        {"<!DOCTYPE html>", "20:< 6:!DOCTYPE 16:  1:html 20:>"},
        {"<my-widget>", "20:< 6:my-widget 20:>"},
        {"<My-Widget>", "20:< 2:My-Widget 20:>"},
        {"<widget2>", "20:< 2:widget2 20:>"},
        {"<?xml v?>", "20:< 2:?xml 16:  1:v? 20:>"},
        {"a &amp; b &foo; c", "53:a  51:&amp; 53: b &foo; c"},
        {"&lt;&gt;", "51:&lt; 51:&gt;"},
        {"x&divide;y", "53:x 51:&divide 53:;y"},
        {"<a href=x.html title=y>t", "20:< 6:a 16:  1:href 20:= 55:x.html 16:  1:title 20:= 55:y 20:> 53:t"},
        {"<a title=\"a>b\">t", "20:< 6:a 16:  1:title 20:= 55:\"a>b\" 20:> 53:t"},
        {"<a \"q\">", "20:< 6:a 16:  17:\"q\" 20:>"},
        {"<% x %>y", "52:<% 52: x %> 53:y"},
        {"<!-- c -->t", "0:<!-- 0: c --> 53:t"},
        {"  <b>", "53:   20:< 6:b 20:>"},
        {"t\tu", "53:t 16:\t 53:u"},
    };
    for (const auto& c : cases) {
        Html s(c.Text);
        EXPECT_EQ(s.Tokens(0), c.Tokens) << c.Text;
        EXPECT_EQ(hltest::CheckConsistency(MakeHtml, c.Text), "") << c.Text;
    }
}

TEST(HtmlHighlighter, EntityFoundAheadBelongsToItsLine) {
    Html s("x &amp;\n<a &amp;>\n");
    s.Hl->StartAtLineIndex(0);  // the first token only: the entity is found ahead, not scanned
    EXPECT_EQ(s.Hl->GetToken(), "x ");
    EXPECT_EQ(s.Tokens(1), "20:< 6:a 16:  1:&amp; 20:>");
}

TEST(HtmlHighlighter, EveryListedTagIsKnown) {
    const auto tags = hltest::ReadFixtureLines(kFixtures + "tags.list");
    // Row i is compared with TagName(i), so the list file must have the same length and order as
    // the highlighter's table.
    ASSERT_EQ(int(tags.size()), TSynHTMLSyn::TagCount());
    for (int i = 0; i < int(tags.size()); ++i) {
        std::istringstream words(tags[std::size_t(i)]);
        std::string name, mark;
        // A row with a single word leaves mark empty, which means the element is not void.
        words >> name >> mark;
        bool isVoid = false;
        EXPECT_EQ(TSynHTMLSyn::TagName(i, &isVoid), name);
        EXPECT_EQ(isVoid, mark == "void") << name;
        Html s("<" + name + ">\nx\n");
        EXPECT_EQ(s.Tokens(0), "20:< 6:" + name + " 20:>");
        // Void elements and declarations leave nothing open.
        const bool closes = mark == "void" || name[0] == '!';
        EXPECT_EQ(s.EndLevel(0), closes ? 0 : 1) << name;
    }
}

TEST(HtmlHighlighter, EveryListedEntityIsOneToken) {
    const auto entities = hltest::ReadFixtureLines(kFixtures + "entities.list");
    ASSERT_EQ(int(entities.size()), TSynHTMLSyn::EntityCount());
    for (int i = 0; i < int(entities.size()); ++i) {
        const std::string& e = entities[std::size_t(i)];
        EXPECT_STREQ(TSynHTMLSyn::Entity(i), e.c_str());
        // Must return the entry's own index. A repeated entry would fail here, as the earlier
        // index would come back.
        EXPECT_EQ(TSynHTMLSyn::MatchEntity(e.c_str(), int(e.size())), i) << e;  // first match wins
        // The letters on both sides show that the entity ends exactly where its entry does and
        // takes in no text around it.
        Html s("x" + e + "y");
        EXPECT_EQ(s.Tokens(0), "53:x 51:" + e + " 53:y");
    }
}

TEST(HtmlHighlighter, AttributesAndClass) {
    auto hl = CreateHighlighter<TSynHTMLSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynHTMLSyn");
    EXPECT_EQ(hl->GetLanguageName(), "HTML document");
    EXPECT_EQ(hl->DefaultFilter, "HTML Document (*.htm,*.html)|*.htm;*.html");
    EXPECT_FALSE(hl->GetCaseSensitive());
    EXPECT_EQ(hl->AttrCount(), 10);
    EXPECT_EQ(hl->AttributeByStoredName("Unknown word"), hl->UndefKeyAttri);
    EXPECT_EQ(hl->AttributeByStoredName("Value"), hl->ValueAttri);
    EXPECT_EQ(hl->AttributeByStoredName("Text"), hl->TextAttri);
    // A name this highlighter doesn't offer gives null, so callers have to check the result.
    EXPECT_EQ(hl->AttributeByStoredName("Non-reserved keyword"), nullptr);
    EXPECT_EQ(hl->UndefKeyAttri->Foreground(), hl->KeyAttri->Foreground());
    EXPECT_EQ(hl->KeyAttri->Foreground(), TColor(0xFF0080));
    EXPECT_EQ(hl->ValueAttri->Foreground(), TColor(0xFF8000));
    EXPECT_EQ(hl->ASPAttri->Background(), clYellow);
    EXPECT_EQ(hl->AndAttri->Foreground(), clLime);
    EXPECT_EQ(hl->AndAttri->Caption(), "Escape ampersand");
    // Registration has to come before the lookup by name. The lookup must return the address of
    // the class object itself, not a copy.
    RegisterHTMLHighlighter();
    EXPECT_EQ(FindHighlighterClass("TSynHTMLSyn"), &TSynHTMLSyn::StaticClass());
    Html sample(hl->GetSampleSource());
    // The sample text must be balanced, so that no block is open after its last line.
    EXPECT_EQ(sample.EndLevel(sample.Lines.Count() - 1), 0);
}


TEST(HtmlHighlighter, BadInput) {
    // The characters passed are those with a meaning in HTML, a few letters, and two bytes that
    // are not valid UTF-8 in this order.
    for (const auto& text : hltest::BadInputs("<>/!-%=&;amp\"' \n\tbrdiv\x80\xC3")) {
        EXPECT_EQ(hltest::CheckConsistency(MakeHtml, text), "") << hltest::Escaped(text.substr(0, 60));
        EXPECT_EQ(hltest::CheckConsistency(MakeHtml, text, TSynLineBreakStyle::CRLF), "");
    }
}
