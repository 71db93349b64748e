/*
 * Exercises the completion lists that TdmHtml builds for HTML and CSS text. A test passes a string
 * with "|" at the caret to Fill or FillCss, which turns it into plain text plus a byte offset and
 * calls the completion code. The answer arrives as a return code, as lines in List, and as the
 * strings Value, Extra and StyleRef; for HTML the enclosing tag is also left in ParentTagName.
 * These outputs are shared fixture members, so a test has to read them before its next call.
 * Document names and CSS selector names come from hooks, which makes the expected entries
 * predictable.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_settings.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Reduces each line to its item name, because a line may hold more than the name. Lists made of
// plain lines are compared through ToArray instead.
std::vector<std::string> Names(const TStringListUTF8& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(GetCompletionItemName(list[i]));
    return names;
}

// Compares whole entries, so looking for "top" does not match "#top".
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

class HtmlCompletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder plays the program folder, with the built tables reachable as "data"
        // below it. Both are in place before TdmHtml is created.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        Dm = std::make_unique<TdmHtml>();
        // The two kinds give different names, so an expected "#top" proves that the "name" kind
        // was asked.
        SetHtmlDocumentNamesHook([](const std::string& kind) {
            return kind == "name" ? std::vector<std::string>{"top"} : std::vector<std::string>{"main"};
        });
        // Again two distinct answers: "box" can only come from a request with '.', "main" from one
        // with another prefix.
        SetCssSelectorNamesHook([](char prefix) {
            return prefix == '.' ? std::vector<std::string>{"box"} : std::vector<std::string>{"main"};
        });
    }
    // The program folder, the hooks and HtmlTagCase outlive the fixture object, so they are put
    // back here; otherwise the TagCase test would leave upper-case tags to later tests. Dm goes
    // first, while the folder is still set.
    void TearDown() override {
        Dm.reset();
        SetProgramFolder("");
        SetHtmlDocumentNamesHook(nullptr);
        SetCssSelectorNamesHook(nullptr);
        HtmlTagCase = false;
    }
    // Text with "|" at the caret.
    int Fill(const std::string& marked, THtmlCompletionDoc doc = {}) {
        // For "<ul><|" the marker is at 5, so the text becomes "<ul><" with the caret at 5, its
        // end. The marker is required: without it find gives npos and erase throws.
        std::string text = marked;
        const size_t caret = text.find('|');
        text.erase(caret, 1);
        // Style references contain the file name, so a fixed one is filled in unless the caller
        // brought its own.
        if (doc.FileName.empty()) doc.FileName = "/p/page.html";
        return Dm->FillHtmlCompletionText(text, caret, doc, List, Value, Extra, StyleRef);
    }
    int FillCss(const std::string& marked) {
        std::string text = marked;
        const size_t caret = text.find('|');
        text.erase(caret, 1);
        // Here List is the last argument, while the HTML call takes it before the strings.
        return Dm->FillCssCompletionText(text, caret, Value, Extra, StyleRef, List);
    }
    TempDir Dir;
    std::unique_ptr<TdmHtml> Dm;
    TStringListUTF8 List;
    std::string Value, Extra, StyleRef;
};

TEST_F(HtmlCompletionTest, HtmlLists) {
    EXPECT_EQ(Fill("<ul><|"), 0);
    auto names = Names(List);
    EXPECT_TRUE(Has(names, "li"));
    EXPECT_TRUE(Has(names, "!--"));
    EXPECT_FALSE(Has(names, "div"));
    EXPECT_EQ(Dm->ParentTagName, "ul");

    // With a "<% %>" block ahead of the caret the parent is reported as "EMPTY", not "body", and
    // the list offers "html".
    Fill("<body><% x %><|");
    EXPECT_EQ(Dm->ParentTagName, "EMPTY");
    EXPECT_TRUE(Has(Names(List), "html"));

    EXPECT_EQ(Fill("<div></|"), 0);
    EXPECT_EQ(List.Count(), 0);

    // An unknown tag name still gets the general attributes.
    Fill("<my-el |");
    names = Names(List);
    EXPECT_TRUE(Has(names, "id"));
    EXPECT_TRUE(Has(names, "onclick"));

    EXPECT_EQ(Fill("<script data-main=\"|\">"), 2);

    // A href value starting with "#" is answered from the document's names and returns 0; any
    // other text, as in the next call, returns 2.
    EXPECT_EQ(Fill("<a href=\"#|\">"), 0);
    EXPECT_TRUE(Has(Names(List), "#top"));
    EXPECT_EQ(Fill("<a href=\"x|\">"), 2);
    EXPECT_EQ(Value, "\"x");

    EXPECT_EQ(Fill("<p id=\"k\" style=\"color: red|\">"), 9);
    EXPECT_EQ(Value, "p");
    // rfind with start 0 can only match at the beginning, so this is a prefix test; the offsets
    // after "sels=" are checked in the table test.
    EXPECT_EQ(StyleRef.rfind("file=/p/page.html,sels=", 0), 0u) << StyleRef;
    EXPECT_NE(StyleRef.find(",id=k"), std::string::npos) << StyleRef;

    THtmlCompletionDoc doc;
    // The caret is at 12, between 4 and 20, so it counts as inside the front matter and the "<"
    // before it opens no list.
    doc.FrontMatterStart = 4;
    doc.FrontMatterEnd = 20;
    EXPECT_EQ(Fill("---\ntitle: <|\n---\n", doc), 0);
    EXPECT_EQ(List.Count(), 0);

    Fill("<!DOCTYPE |");
    EXPECT_TRUE(Has(List.ToArray(), "html")) << List.GetText();

    Fill("<input type=\"|\">");
    EXPECT_TRUE(Has(List.ToArray(), "checkbox"));
}

// Fixture documents with the caret marked: what each request lists and returns.
TEST_F(HtmlCompletionTest, HtmlListsAsATable) {
    struct Case {
        const char* Text;
        int Kind;
        // An empty list is a check of its own: the loop then expects List to have no lines.
        std::vector<std::string> Listed;     // names or lines that must be listed
        std::vector<std::string> NotListed;  // and must not
        const char* Parent = nullptr;        // ParentTagName, when checked
        const char* Value = nullptr;
        // In the first style row the opening quote is at 16 and the closing one at 27, so sels=16
        // and sele=28, one past the quote. The id is found before or after the style attribute,
        // and the ",id=" part is absent when the tag has none.
        const char* StyleRef = nullptr;
        // Zero means no block. With 17 the block ends where "<" stands, so the caret at 18 is
        // outside it and the usual body tags are listed.
        size_t FrontMatterEnd = 0;           // a front-matter block from 4 to there
    };
    const Case cases[] = {
        {"<ul><|", 0, {"li", "!--"}, {"div"}, "ul"},
        {"<ul><l|", 0, {"li"}, {"!--", "div"}, "ul"},
        {"<body><% x %><|", 0, {"html", "!DOCTYPE"}, {"div"}, "EMPTY"},
        {"<body><% x <| %>", 0, {"html"}, {"div"}, "EMPTY"},
        {"<div></|", 0, {}, {"div", "!--"}},
        {"<div></d|", 0, {}, {"div"}},
        {"<my-el |", 0, {"id", "onclick"}, {"href"}},
        {"<script data-main=\"|\">", 2, {}, {}},
        {"<a href=\"#|\">", 0, {"#top"}, {}},
        {"<a href=\"x|\">", 2, {}, {}, nullptr, "\"x"},
        {"<p id=\"k\" style=\"color: red|\">", 9, {}, {}, nullptr, "p", "file=/p/page.html,sels=16,sele=28,id=k"},
        {"<p style=\"col|or: red\" id=\"k\">", 9, {}, {}, nullptr, "p", "file=/p/page.html,sels=9,sele=21,id=k"},
        {"<p style=\"|\">", 9, {}, {}, nullptr, "p", "file=/p/page.html,sels=9,sele=11"},
        {"---\ntitle: <|\n---\n", 0, {}, {"html", "!--"}, nullptr, nullptr, nullptr, 20},
        {"---\ntitle: x\n---\n<|", 0, {"div", "!--"}, {}, "body", nullptr, nullptr, 17},
        {"<input type=\"|\">", 0, {"checkbox", "text"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        THtmlCompletionDoc doc;
        if (c.FrontMatterEnd) {
            doc.FrontMatterStart = 4;
            doc.FrontMatterEnd = c.FrontMatterEnd;
        }
        EXPECT_EQ(Fill(c.Text, doc), c.Kind);
        const auto names = Names(List);
        const auto lines = List.ToArray();
        // An entry counts as listed if it matches an item name or a complete line, since the rows
        // produce both sorts of list.
        for (const std::string& n : c.Listed) EXPECT_TRUE(Has(names, n) || Has(lines, n)) << n;
        for (const std::string& n : c.NotListed) EXPECT_FALSE(Has(names, n) || Has(lines, n)) << n;
        if (c.Listed.empty()) EXPECT_EQ(List.Count(), 0) << List.GetText();
        if (c.Parent) EXPECT_EQ(Dm->ParentTagName, c.Parent);
        if (c.Value) EXPECT_EQ(Value, c.Value);
        if (c.StyleRef) EXPECT_EQ(StyleRef, c.StyleRef);
    }
    // "<!DOCTYPE" takes the lines of its value list as they stand, not as completion items.
    Fill("<!DOCTYPE |");
    // Fatal, because the next check reads the first line.
    ASSERT_GT(List.Count(), 0);
    EXPECT_EQ(List[0], "html");
    for (int i = 0; i < List.Count(); ++i) EXPECT_EQ(GetCompletionItemName(List[i]), List[i]) << List[i];
    EXPECT_TRUE(Has(List.ToArray(),
                    "HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\""));
}

TEST_F(HtmlCompletionTest, TagCase) {
    std::string name;
    Dm->ApplyTagCase("Div", name);
    EXPECT_EQ(name, "div");
    HtmlTagCase = true;
    Dm->ApplyTagCase("div", name);
    EXPECT_EQ(name, "DIV");
    // "!--" has no letters, so upper-casing leaves it alone.
    Dm->ApplyTagCase("!--", name);
    EXPECT_EQ(name, "!--");
    // HtmlTagCase is still true here, yet under this document type the name keeps the case it was
    // given.
    Dm->SetDocType(14);
    Dm->ApplyTagCase("myTag", name);
    EXPECT_EQ(name, "myTag");
}

TEST_F(HtmlCompletionTest, CssLists) {
    // After "." or "#" the names come without the prefix, as it is already typed; in an empty
    // sheet the class is offered as ".box" beside the tags.
    FillCss("a.|");
    EXPECT_EQ(List.ToArray(), std::vector<std::string>{"box"});
    FillCss("a#|");
    EXPECT_EQ(List.ToArray(), std::vector<std::string>{"main"});
    FillCss("a:|");
    EXPECT_EQ(List.Count(), 10);
    EXPECT_TRUE(Has(List.ToArray(), "hover"));
    FillCss("|");
    EXPECT_TRUE(Has(Names(List), "div"));
    EXPECT_TRUE(Has(List.ToArray(), ".box"));
    FillCss("p { col|");
    EXPECT_TRUE(Has(List.ToArray(), "color"));
    EXPECT_EQ(FillCss("p { display: |"), 0);
    EXPECT_TRUE(Has(List.ToArray(), "flex"));
    // A number under way returns 4: StyleRef carries the property with the typed text, and Extra
    // the units to choose from.
    EXPECT_EQ(FillCss("p { width: 1|"), 4);
    EXPECT_EQ(StyleRef, "width=1");
    EXPECT_NE(Extra.find("px"), std::string::npos);
    EXPECT_EQ(FillCss("p { nosuch: |"), 0);
}

TEST_F(HtmlCompletionTest, BadInput) {
    // An attribute value of 1 MiB that never closes must still return, with result 0.
    const std::string big = "<p title=\"" + std::string(1 << 20, 'x');
    THtmlCompletionDoc doc;
    EXPECT_EQ(Dm->FillHtmlCompletionText(big, big.size(), doc, List, Value, Extra, StyleRef), 0);
    const std::string longName = "<" + std::string(10000, 'a') + " ";
    Dm->FillHtmlCompletionText(longName, longName.size(), doc, List, Value, Extra, StyleRef);
    // Start, middle and far past the end of the 10-byte texts. No results are compared: the calls
    // only have to come back.
    for (size_t caret : {size_t(0), size_t(5), std::string::npos}) {
        Dm->FillHtmlCompletionText("<a href=\"x", caret, doc, List, Value, Extra, StyleRef);
        Dm->FillCssCompletionText("a { b: \"c", caret, Value, Extra, StyleRef, List);
    }
}

}  // namespace
}  // namespace orvik
