// The body range of HTML text and the start tags' order, without a page.
#include "documents/html/body_range.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Each row cuts the text with the range's start and length pairs instead of checking raw offsets.
// The rows cover upper-case tags, a blank or newline inside the closing tag, body tags inside a
// comment or a script string, a ">" inside a quoted attribute, and a tag name that merely begins
// with "body". A body that is never closed counts as not found.
TEST(BodyRangeTest, FindBodyRangeAsATable) {
    struct TCase {
        const char* Text;
        bool Found;
        const char* Content;  // the content as the range cuts it
        const char* Body;     // the whole body element
    };
    const TCase cases[] = {
        {"<html><body><p>x</p></body></html>", true, "<p>x</p>", "<body><p>x</p></body>"},
        {"<html><BODY class=\"a\">\n<p>x</p>\n</BODY >\n</html>", true, "\n<p>x</p>\n",
         "<BODY class=\"a\">\n<p>x</p>\n</BODY >"},
        {"<html><body>y</body\n>", true, "y", "<body>y</body\n>"},
        {"<html><head></head></html>", false, "", ""},
        {"<html><body><p>open only", false, "", ""},
        {"<!-- <body> --><html><body>z</body></html>", true, "z", "<body>z</body>"},
        {"<html><head><script>var s = '<body>x</body>';</script></head><body>w</body></html>", true, "w",
         "<body>w</body>"},
        {"<html><body title=\"a>b\">q</body></html>", true, "q", "<body title=\"a>b\">q</body>"},
        {"<html><bodyx>no</bodyx></html>", false, "", ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.Text;
        const TBodyRange r = FindBodyRange(text);
        EXPECT_EQ(r.Found, c.Found) << c.Text;
        // The table gives no expected offsets for a missing body, so there is nothing to cut.
        if (!r.Found) continue;
        EXPECT_EQ(text.substr(r.ContentStart, r.ContentLength), c.Content) << c.Text;
        EXPECT_EQ(text.substr(r.BodyStart, r.BodyLength), c.Body) << c.Text;
        EXPECT_TRUE(BodyRangeFits(text, r)) << c.Text;
        // An edit before the body makes the old range stale.
        EXPECT_FALSE(BodyRangeFits("xx" + text, r)) << c.Text;
    }
}

// Blanks around the attribute text are trimmed, here two after "<body" and one before ">", while
// the quotes and the blank between the attributes stay. A body tag without attributes gives an
// empty text.
TEST(BodyRangeTest, AttributesText) {
    const std::string text = "<html><body  class=\"k\" onload=\"f()\" >x</body></html>";
    EXPECT_EQ(BodyAttributesText(text, FindBodyRange(text)), "class=\"k\" onload=\"f()\"");
    const std::string bare = "<body>x</body>";
    EXPECT_EQ(BodyAttributesText(bare, FindBodyRange(bare)), "");
}

// Start tags are counted from the body, which is 0: P 1, TABLE 2, the implied TBODY 3, TR 4, TD 5,
// DIV 6, SPAN 7. Without the TBODY every index after the table would be one too low against the
// page, and the P inside the comment must not count either.
TEST(BodyRangeTest, SelectionIndexesFollowThePagesElementOrder) {
    // The page adds a TBODY to a table whose rows stand directly in it.
    const std::string text =
        "<html><head><title>t</title></head><body><p>one</p><table><tr><td>c</td></tr></table>"
        "<!-- <p>not a tag</p> --><div><span>s</span></div></body></html>";
    struct TCase {
        const char* At;
        int Index;
    };
    // A caret exactly on the "<" of a tag already belongs to that element, so "<td>" and the text
    // behind it both give 5. The title stands before the body and gives -1.
    const TCase cases[] = {{"one", 1}, {"<td>", 5}, {"c</td>", 5}, {"<span>", 7}, {"<title>", -1}, {"<body>", 0}};
    for (const auto& c : cases) {
        const size_t caret = text.find(c.At);
        EXPECT_EQ(SelectionIndexAtCaret(text, caret), c.Index) << c.At;
        if (c.Index >= 0) {
            const size_t tag = TagPositionForSelection(text, c.Index);
            ASSERT_NE(tag, std::string::npos) << c.At;
            // The way back is coarser than the way there: it leads to the start of the tag, which
            // lies at or before the caret the index came from.
            EXPECT_LE(tag, caret);
            EXPECT_EQ(text[tag], '<');
        }
    }
    EXPECT_EQ(text.substr(TagPositionForSelection(text, 5), 4), "<td>");
    // The text has eight counted elements, so index 50 has no tag. A text without a body has no
    // indexes at all.
    EXPECT_EQ(TagPositionForSelection(text, 50), std::string::npos);
    EXPECT_EQ(SelectionIndexAtCaret("<p>no body</p>", 3), -1);
}

}  // namespace

#include "documents/html/page_items.h"

namespace {

TEST(PageItemsTest, ItemsAsATable) {
    // An element holds its tag, its depth below the root, its source index and its attributes. The
    // depth decides the parent: the LI at depth 4 hangs under the UL at depth 3, and the A back at
    // depth 1 hangs under the root again.
    const std::vector<TPageElement> elements = {
        {"UL", 1, 5, {}},
        {"LI", 2, 6, {{"class", "c"}}},
        {"UL", 3, 7, {{"id", "inner"}, {"class", "x"}}},
        {"LI", 4, 8, {}},
        {"A", 1, 9, {{"name", "top"}, {"href", "#t"}, {"id", "ignored"}}},
        {"SPAN", 1, 10, {{"id", "span93657z"}, {"_name", "main"}}},
        {"/P", 1, 11, {}},
        {"B", 2, 12, {}},
        {"META", 1, 13, {{"http-equiv", "refresh"}}},
        {"OPTION", 1, 14, {{"value", "v"}}},
        {"SCRIPT", 1, 15, {{"src", "a.js"}, {"id", "s"}}},
    };
    const std::vector<TPageItem> items = BuildPageItems(4, elements);
    struct TWant {
        const char* Name;
        const char* Type;
        int Parent;
        int SourceIndex;
    };
    // The eleven elements give nine items after the root, since "/P" and the B below it yield
    // none. The rows also fix which attribute wins as the type text: id before class on the inner
    // UL, href before id on A, src before id on SCRIPT.
    const TWant want[] = {
        {"BODY", "", -1, 4},   {"UL", "", 0, 5},          {"LI", "c", 1, 6},        {"UL", "inner", 2, 7},
        {"LI", "", 3, 8},      {"A #top", "#t", 0, 9},    {"main Editable Regions", "span93657z", 0, 10},
        {"META", "refresh", 0, 13}, {"OPTION", "v", 0, 14}, {"SCRIPT", "a.js", 0, 15},
    };
    ASSERT_EQ(items.size(), std::size(want));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Name, want[i].Name) << i;
        EXPECT_EQ(items[i].TypeText, want[i].Type) << i;
        EXPECT_EQ(items[i].Parent, want[i].Parent) << i;
        EXPECT_EQ(items[i].SourceIndex, want[i].SourceIndex) << i;
    }
}

TEST(PageItemsTest, TheStopCheckEndsTheWalk) {
    const std::vector<TPageElement> elements = {{"P", 1, 1, {}}, {"P", 1, 2, {}}, {"P", 1, 3, {}}};
    int asked = 0;
    // The check answers true the third time it is asked, so the third P is not added. What was
    // gathered before the stop is returned, not thrown away.
    const auto items = BuildPageItems(0, elements, [&] { return ++asked > 2; });
    EXPECT_EQ(items.size(), 3u);  // the root and two elements
}

}  // namespace

// The rebuilt text decides the markup and the source decides the blanks between it. In the first
// row the page ends with three newlines before "</body>" and the source with one, so one comes
// out, while the new italic tags are kept.
TEST(BodyRangeTest, RebuiltBodyKeepsTheSourcesWhitespace) {
    struct Case {
        const char* Source;
        const char* Rebuilt;
        const char* Want;
    };
    const Case cases[] = {
        // The page moved the blanks after "</body>" into the body; one word became italic.
        {"<body>\n<p>one word</p>\n<script src=\"a.js\"></script>\n</body>",
         "<body>\n<p>one <i>word</i></p>\n<script src=\"a.js\"></script>\n\n\n</body>",
         "<body>\n<p>one <i>word</i></p>\n<script src=\"a.js\"></script>\n</body>"},
        // Indentation the page serialises differently stays the source's.
        {"<body>\n\t<div>\n\t\ta\n\t</div>\n  <p>b</p>\r\n</body>",
         "<body>\n    <div>\n        a\n    </div>\n  <p><b>b</b></p>\n</body>",
         "<body>\n\t<div>\n\t\ta\n\t</div>\n  <p><b>b</b></p>\r\n</body>"},
        // Nothing changed but the blanks: the source as it was.
        {"<body>\n<p>x</p>\n</body>", "<body>\n<p>x</p>\n\n\n</body>", "<body>\n<p>x</p>\n</body>"},
        // A new element at the end.
        {"<body><p>x</p></body>", "<body><p>x</p><hr></body>", "<body><p>x</p><hr></body>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        EXPECT_EQ(KeepSourceWhitespace(c.Source, c.Rebuilt), c.Want);
    }
}
