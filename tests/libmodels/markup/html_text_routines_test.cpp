/*
 * Exercises the text routines that cut tags and style sheets into parts, and the sample HTML that
 * TdmHtml builds for a tag. Most tests work on literal strings; only the tag samples need the
 * tables under the program folder. Positions are byte offsets. The two rule lookups take the caret
 * in a position argument that GetCssSelectorAtPos also uses to return the selector's start, so
 * tests set it again before the next lookup.
 */
#include "libmodels/markup/html_text_routines.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "support/test_util.h"

namespace orvik {
namespace {

TEST(HtmlTextRoutines, SplitTagAttributes) {
    const std::string tag = "a href=\"x.html\" target=_blank>";
    TStringListUTF8 names;
    TTVPropDataRecArray props;
    // The last argument is added to the positions returned, as if the tag stood at 100 in a
    // document. "href" is at 2 in the tag, which gives 102.
    SplitTagAttributes(tag, names, props, 100);
    ASSERT_EQ(props.size(), 3u);  // the leading tag name is a row without value
    EXPECT_EQ(props[0].Name, "a");
    EXPECT_EQ(props[0].Value, "");
    EXPECT_EQ(props[1].Name, "href");
    EXPECT_EQ(props[1].Value, "x.html");
    EXPECT_EQ(props[1].DeclStart, 102);
    // ValueStart is the opening quote, 7 in the tag and so 107, although Value comes without
    // quotes. DeclEnd is 115, just past the closing quote.
    EXPECT_EQ(props[1].ValueStart, 100 + int64_t(tag.find('"')));
    EXPECT_EQ(props[1].DeclEnd, 100 + int64_t(tag.find(" target")));
    EXPECT_EQ(props[2].Name, "target");
    EXPECT_EQ(props[2].Value, "_blank");
    EXPECT_EQ(names.Count(), 3);
}

TEST(HtmlTextRoutines, SplitCssDeclarations) {
    TStringListUTF8 names;
    TTVPropDataRecArray props;
    // The selector and braces yield no rows, and the colon inside "url(...)" does not split the
    // value again.
    SplitCssDeclarations("p { color: red; background: url(http://x/y.png) }", names, props, 0);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].Name, "color");
    EXPECT_EQ(props[0].Value, "red");
    EXPECT_EQ(props[1].Name, "background");
    EXPECT_EQ(props[1].Value, "url(http://x/y.png)");
    // A bare declaration needs neither braces nor a semicolon. The size of 1 also shows that rows
    // from the previous call are replaced.
    SplitCssDeclarations("margin: 0", names, props, 0);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props[0].Value, "0");
}

TEST(HtmlTextRoutines, SelectorsAndCssText) {
    TStringListUTF8 list;
    list.Add("a.x:hover, .y");
    list.Add(".y > p");
    // The list is both input and output. The pseudo-class is cut off, and "y", which occurs in
    // both lines, is returned once.
    ExtractSelectorNames(list, '.', false);
    EXPECT_EQ(list.ToArray(), (std::vector<std::string>{"x", "y"}));
    list.Clear();
    list.Add("#main, div#nav");
    // With true the prefix stays on the name, while the tag in front of it is dropped.
    ExtractSelectorNames(list, '#', true);
    EXPECT_EQ(list.ToArray(), (std::vector<std::string>{"#main", "#nav"}));

    struct Case {
        const char* text;
        int kind;
    };
    // Kind 1 is an import in either case, 2 a single class with or without a tag, 3 a single id.
    // The remaining samples give 4: lists, descendants, another at-rule, a plain tag and empty
    // text.
    for (const Case& c : {Case{"@import url(x)", 1}, Case{"@IMPORT \"x\"", 1}, Case{"@media print", 4},
                          Case{".a", 2}, Case{"p.a", 2}, Case{"#b", 3}, Case{"a #b", 4}, Case{"a, b", 4},
                          Case{"", 4}, Case{"p", 4}})
        EXPECT_EQ(GetCssSelectorKind(c.text), c.kind) << c.text;

    std::string out;
    // Runs of blanks and line breaks shrink to one space and the ends are trimmed; with true, as
    // in the next call, a line break follows the semicolon.
    NormalizeCssText("  a {\r\n  color:  red;\n  x: y; }  ", false, out);
    EXPECT_EQ(out, "a { color: red; x: y; }");
    NormalizeCssText("a;b", true, out);
    EXPECT_EQ(out, "a;\r\nb");

    size_t end = 0;
    const std::string sheet = "a { x: 1 }\nb { y: 2 }";
    EXPECT_TRUE(FindCssBlockEnd(sheet, 0, end));
    // The brace is at 9 and the result is 11: the line feed after it is passed too, so the end is
    // where the next rule starts.
    EXPECT_EQ(end, sheet.find('}') + 2);
    // The inner block closes but the outer one does not, so there is no end. Text without a block,
    // by contrast, succeeds with end 0.
    EXPECT_FALSE(FindCssBlockEnd("a { { }", 0, end));
    EXPECT_TRUE(FindCssBlockEnd("plain", 0, end));
    EXPECT_EQ(end, 0u);

    std::string name;
    GetDesignCommandName(2290, name);
    EXPECT_EQ(name, "createLink");
    GetDesignCommandName(52, name);
    EXPECT_EQ(name, "bold");
    // An unknown number clears the name instead of leaving "bold" from the call before.
    GetDesignCommandName(1, name);
    EXPECT_EQ(name, "");
}

TEST(HtmlTextRoutines, RuleLookups) {
    const std::string sheet = "h1 { margin: 0 }\n.box, p { color: red; width: 1px }";
    size_t pos = sheet.find("red");
    std::string selector;
    ASSERT_TRUE(GetCssSelectorAtPos(sheet, pos, selector));
    EXPECT_EQ(selector, ".box, p");
    // The caret variable now holds the selector's start, 17, which is why it is set to "red" again
    // before the body lookup.
    EXPECT_EQ(pos, sheet.find(".box"));
    pos = sheet.find("red");
    std::string body;
    ASSERT_TRUE(GetCssRuleBodyAtPos(sheet, pos, body));
    // The body is the raw text between the braces, with its outer spaces kept.
    EXPECT_EQ(body, " color: red; width: 1px ");
    pos = 1;  // in the first selector: forward to its body
    ASSERT_TRUE(GetCssRuleBodyAtPos(sheet, pos, body));
    EXPECT_EQ(body, " margin: 0 ");
    // A caret past the end is refused by both lookups.
    pos = sheet.size() + 5;
    EXPECT_FALSE(GetCssSelectorAtPos(sheet, pos, selector));
    EXPECT_FALSE(GetCssRuleBodyAtPos(sheet, pos, body));
}

TEST(HtmlTextRoutines, SelectorStartsWhereItsTextStarts) {
    struct Case {
        const char* Sheet;
        const char* Caret;     // the caret stands before this text
        // In the third sheet "p {}" and its line feed fill 0 to 4, and the blanks and the comment
        // reach to 14, so the selector starts at 15. In the fourth, blank lines and indentation
        // are passed up to 7.
        size_t Start;          // the selector's first byte
    };
    const Case cases[] = {
        {"a { color: black; }", "ack", 0},
        {"h1,\nh2 {\n  color: red }", "red", 0},
        {"p {}\n  /* c */ div.x span { top: 0 }", "0 }", 15},
        {"x{}\n\n  .a:hover { left: 1px }", "1px", 7},
        {"a { color: black; }", "a {", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        const std::string sheet = c.Sheet;
        size_t pos = sheet.find(c.Caret);
        std::string selector;
        ASSERT_TRUE(GetCssSelectorAtPos(sheet, pos, selector));
        EXPECT_EQ(pos, c.Start);
        EXPECT_FALSE(selector.empty());
        // Compares one byte of the sheet at the returned position with the selector's first byte,
        // so position and text are shown to belong together.
        EXPECT_EQ(sheet.compare(pos, 1, selector, 0, 1), 0) << selector;
    }
}

// A selector list over two lines: the caret at 12 (in "color") gives the list, normalised, and the
// position of its first character, taken from the scanner, never from a search of the normalised text.
TEST(HtmlTextRoutines, ASelectorListOverTwoLinesStartsAtItsFirstCharacter) {
    struct Case {
        const char* Sheet;
        // A byte offset: with "\r\n" the same place in "color" moves from 12 to 13, while the
        // selector is "h1, h2" for both kinds of line break.
        size_t Caret;
        const char* Selector;
        size_t Start;
    } cases[] = {
        {"h1,\nh2 { color: red }", 12, "h1, h2", 0},
        {"h1,\r\nh2 { color: red }", 13, "h1, h2", 0},
        {"p{}\nh1,\nh2\n{ color: red }", 15, "h1, h2", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        size_t pos = c.Caret;
        std::string selector;
        ASSERT_TRUE(GetCssSelectorAtPos(c.Sheet, pos, selector));
        EXPECT_EQ(selector, c.Selector);
        EXPECT_EQ(pos, c.Start);
    }
}

TEST(HtmlTextRoutines, TagSamples) {
    TempDir dir;
    std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", dir.Path() + "/data");
    SetProgramFolder(dir.Path() + "/");
    {
        // Lives in its own block so that it is destroyed before the program folder is reset.
        TdmHtml dm;
        std::string html;
        // A cell makes no sense alone, so the sample is a whole table with default cell texts.
        dm.GetTagSampleHtml("td", "", "", html);
        EXPECT_EQ(html,
                  "<table><tr><th>Cell 1.1</th><th>Cell 1.2</th></tr><tr><td>Cell 2.1</td><td>Cell 2.2</td></tr></table>");
        // Attributes and content go to the first matching cell only; the other cells keep their
        // defaults.
        dm.GetTagSampleHtml("th", "style=\"x\"", "Head", html);
        EXPECT_EQ(html, "<table><tr><th style=\"x\">Head</th><th>Cell 1.2</th></tr><tr><td>Cell 2.1</td><td>Cell "
                        "2.2</td></tr></table>");
        // The markup uses the lower-case tag, the default text the upper-case name.
        dm.GetTagSampleHtml("SPAN", "class=\"c\"", "", html);
        EXPECT_EQ(html, "<span class=\"c\">Element SPAN</span>");
        // An unknown tag falls back to the text for BODY, without markup around it.
        dm.GetTagSampleHtml("no-such-tag", "", "", html);
        EXPECT_EQ(html, "Element BODY");
        dm.GetTagSampleHtml("a", "", "", html);
        EXPECT_EQ(html, "<a href=\"https://example.com/\">Element A</a>");
        // "br" cannot enclose content, so the text follows the tag.
        dm.GetTagSampleHtml("br", "", "", html);
        EXPECT_EQ(html, "<br>Element BR");
        // The image path depends on the temporary folder, so only its fixed parts are compared.
        dm.GetTagSampleHtml("img", "", "", html);
        EXPECT_NE(html.find("file://"), std::string::npos);
        EXPECT_NE(html.find("Image/rozoru.gif"), std::string::npos);
        int kind = 0;
        dm.BuildTagSampleHtml("li", "", "", kind, html);
        EXPECT_EQ(html, "<ol><li>Item 1</li><li>Item 2</li></ol>");
        EXPECT_EQ(kind, 4);
        // The existing sample is an ordered list; asking for "ul" keeps its item and exchanges the
        // outer tag.
        dm.BuildTagSampleHtml("ul", "", "<ol><li>Item 1</li></ol>", kind, html);
        EXPECT_EQ(html, "<ul><li>Item 1</li></ul>");
    }
    SetProgramFolder("");
}

}  // namespace
}  // namespace orvik
