/*
 * Runs the HTML and CSS completion insertions on a real editor and compares the resulting text and
 * caret. Most cases go through Insert, which turns marks in the text into a caret or selection,
 * performs one insertion and returns the text with the new caret marked. What an insertion does
 * also depends on state outside the editor: the document type and edited tag name in the shared
 * dmHtml() object, and the global HtmlTagCase. These carry over from one insertion to the next
 * inside a test, so they are set before the call that needs them; SetUp and TearDown start them
 * afresh between tests.
 */
#include "libmodels/gui/html_completion_insert.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "codemodel/valueeditors/value_dialogs.h"
#include "editor/completion/completion_settings.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/markup/dm_html.h"
#include "support/test_util.h"

namespace orvik {
namespace {

class HtmlInsertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables are read from the build's data folder through a link, so nothing is copied.
        // The program folder has to be set before dmHtml() is called, and an object left from
        // another test is freed first, so that it cannot keep tables from a different folder.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        FreeDmHtml();
        dmHtml();
        // Counts the requests to reopen the popup instead of opening one. The hook holds a pointer
        // to this fixture, so TearDown must clear it before the fixture is destroyed.
        SetReattachCompletionHook([this](TSourceEditor&) { ++Reattached; });
    }
    void TearDown() override {
        SetReattachCompletionHook(nullptr);
        FreeDmHtml();
        SetProgramFolder("");
        HtmlTagCase = false;
    }
    // Text with "|" at the caret (or "[" ... "]" selected); the result with "|" at the caret.
    std::string Insert(const std::string& marked, const std::string& chosen, bool css = false) {
        // The text needs either "|" or a "[" and "]" pair: with neither, the caret would become -1
        // and erase would throw.
        std::string text = marked;
        int anchor = -1, caret;
        if (text.find('[') != std::string::npos) {
            // "[" is erased before "]" is looked up, so both offsets fit the stripped text:
            // "<[hello]" gives anchor 1 and caret 6 in "<hello".
            anchor = int(text.find('['));
            text.erase(size_t(anchor), 1);
            caret = int(text.find(']'));
            text.erase(size_t(caret), 1);
        } else {
            caret = int(text.find('|'));
            text.erase(size_t(caret), 1);
        }
        Editor.SetText(text);
        // Offsets are bytes of the UTF-8 text, the unit Scintilla positions use. Without a
        // selection the anchor equals the caret; with one, the caret is at its end.
        Editor.SendScintilla(QsciScintilla::SCI_SETSEL, anchor < 0 ? caret : anchor, caret);
        if (css) {
            std::string c = chosen;
            CssResult = InsertCssCompletion(c, Editor, false, List);
        } else {
            InsertHtmlCompletion(Editor, chosen, false);
        }
        std::string out = Editor.GetText();
        // Marks the caret alone; a selection left by the insertion would not show in the result.
        out.insert(size_t(Editor.CaretPos()), "|");
        return out;
    }
    TempDir Dir;
    TSourceEditor Editor;
    TStringListUTF8 List;
    int Reattached = 0;
    // Result of the latest CSS insertion. HTML insertions leave it as it was.
    bool CssResult = true;
};

TEST_F(HtmlInsertTest, HtmlEntries) {
    // The "<" already typed becomes part of the new tag, and the caret lands between the two tags,
    // ready for content.
    EXPECT_EQ(Insert("<p><|</p>", "div"), "<p><div>|</div></p>");
    EXPECT_EQ(Reattached, 0);
    // One undo step takes it all back.
    Editor.SendScintilla(QsciScintilla::SCI_UNDO);
    EXPECT_EQ(Editor.GetText(), "<p><</p>");
    // A tag that comes with an attribute asks for the popup once, which raises the counter from 0
    // to 1.
    EXPECT_EQ(Insert("<|", "img"), "<img src=\"\"|>");
    EXPECT_EQ(Reattached, 1);
    // Upper case needs the flag at the time of the call, so it is set and put back around this one
    // case.
    dmHtml().SetDocType(0);
    HtmlTagCase = true;
    EXPECT_EQ(Insert("<|", "div"), "<DIV>|</DIV>");
    HtmlTagCase = false;
    dmHtml().SetDocType(14);
    // Under document type 14 an unknown name keeps its mixed case and is written as an empty
    // element, with the caret right after the name.
    EXPECT_EQ(Insert("<|", "myTag"), "<myTag| />");
    dmHtml().SetDocType(10);
    EXPECT_EQ(Insert("<[hello]", "b"), "<b>hello|</b>");

    // Renaming a start tag renames its closing tag; the same name changes nothing.
    dmHtml().EditedTagName = "div";
    // The whole name is replaced, not just the part before the caret: "di" and "v" both go, and
    // the caret ends after "span".
    EXPECT_EQ(Insert("<di|v>x</div>", "span"), "<span|>x</span>");
    dmHtml().EditedTagName = "div";
    // Here the caret stays between "di" and "v" instead of moving to the end of the name.
    EXPECT_EQ(Insert("<di|v>x</div>", "div"), "<di|v>x</div>");
    // The name stays in the shared object until it is cleared, and the attribute cases below are
    // not renames.
    dmHtml().EditedTagName.clear();

    // What is added depends on the place: href takes a value and gets quotes with the caret
    // inside, disabled takes none, and a doctype is closed with ">". In a class list just the word
    // at the caret is replaced, so "a bc" becomes "a big". An unquoted value gains its quotes.
    EXPECT_EQ(Insert("<a hr|>", "href"), "<a href=\"|\">");
    EXPECT_EQ(Insert("<input dis|>", "disabled"), "<input disabled|>");
    EXPECT_EQ(Insert("<!DOCTYPE |", "html"), "<!DOCTYPE html>|");
    EXPECT_EQ(Insert("<p class=\"a b|c\">", "big"), "<p class=\"a big|\">");
    EXPECT_EQ(Insert("<a target=_|>", "_blank"), "<a target=\"_blank\"|>");
}

TEST_F(HtmlInsertTest, CommentToggle) {
    // Checks just that a marker appears; its exact place and the removal are covered by
    // CommentToggleOnAndOff.
    Insert("<p>|x</p>", "!--");
    EXPECT_NE(Editor.GetText().find("<!--"), std::string::npos);
}

TEST_F(HtmlInsertTest, CssEntries) {
    // The place decides the form: a property gets ": ;" with the caret before the semicolon, a
    // value gets its semicolon with the caret behind it, and a selector outside a rule gets an
    // empty block. A font name with spaces is quoted.
    EXPECT_EQ(Insert("p { col| }", "color", true), "p { color: |; }");
    EXPECT_EQ(Insert("p { color: r| }", "red", true), "p { color: red;| }");
    EXPECT_EQ(Insert("h|", "h1", true), "h1 { | }");
    EXPECT_EQ(Insert("p { font-family: |", "Times New Roman", true), "p { font-family: \"Times New Roman\";|");
    EXPECT_TRUE(CssResult);
    // A colour type opens the colour editor; cancelled, nothing changes.
    int asked = 0;
    // The hook is global and captures a local by reference, so it has to be reset before this test
    // returns. Returning false stands for a cancelled dialog.
    ValueDialogHooks().ExecColorDialog = [&asked](int32_t&) {
        ++asked;
        return false;
    };
    EXPECT_EQ(Insert("p { color: |", "<color>", true), "p { color: |");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(CssResult);
    ValueDialogHooks().ExecColorDialog = nullptr;
    // With no hook installed the outcome is the same as a cancelled dialog: unchanged text and a
    // true result.
    EXPECT_EQ(Insert("p { color: |", "<color>", true), "p { color: |");
    EXPECT_TRUE(CssResult);
    ValueDialogHooks().ExecColorDialog = [](int32_t& color) {
        color = 0x0000FF;
        return true;
    };
    const std::string chosen = Insert("p { color: |", "<color>", true);
    ValueDialogHooks().ExecColorDialog = nullptr;
    // The notation of the colour is left open: any text passes that keeps "color: " and differs
    // from the input.
    EXPECT_NE(chosen.find("color: "), std::string::npos);
    EXPECT_NE(chosen, "p { color: |");
    // A type without an editor shows its own list instead.
    Insert("p { line-height: |", "<number>", true);
    EXPECT_FALSE(CssResult);
}

// Caret moves count characters: names and values with multi-byte characters around them.
TEST_F(HtmlInsertTest, MultiByteTextAroundTheInsertion) {
    struct Case {
        int DocType;
        const char* Edited;  // the tag name the list was made for
        const char* Before;
        const char* Chosen;
        const char* After;
    };
    // In the first row the caret is at byte 8 but character 6, since each "ä" takes two bytes. A
    // caret move that mixed the two units would end in the wrong place.
    const Case cases[] = {
        {10, "", "<p>\u00e4\u00e4<|</p>", "div", "<p>\u00e4\u00e4<div>|</div></p>"},
        {10, "", "<p class=\"\u00e4 b|c\">", "big", "<p class=\"\u00e4 big|\">"},
        {10, "", "<p title=\"\u00fc\" cl|>", "class", "<p title=\"\u00fc\" class=\"|\">"},
        {10, "div", "<di|v>\u00fc</div>", "span", "<span|>\u00fc</span>"},
        {14, "", "\u00e9<|", "\u00f1ame", "\u00e9<\u00f1ame| />"},
        {14, "\u00f1", "<\u00f1|>x</\u00f1>", "\u00f1ame", "<\u00f1ame|>x</\u00f1ame>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        dmHtml().SetDocType(c.DocType);
        // Set for each row, also when empty, so that a rename row does not turn the next one into
        // a rename.
        dmHtml().EditedTagName = c.Edited;
        EXPECT_EQ(Insert(c.Before, c.Chosen), c.After);
    }
    dmHtml().EditedTagName.clear();
    // Attribute names with a value list reopen the popup between the quotes.
    dmHtml().SetDocType(10);
    // The rows above may have raised the counter, so it restarts at 0 for the exact check below.
    Reattached = 0;
    EXPECT_EQ(Insert("<a \u00e9 hr|>", "href"), "<a \u00e9 href=\"|\">");
    EXPECT_EQ(Reattached, 1);
}

// "!--" comments the selection or the caret line, and takes the markers off a commented one.
TEST_F(HtmlInsertTest, CommentToggleOnAndOff) {
    // A selection is wrapped exactly as it stands. Without one the caret line is taken from its
    // first non-blank character to its end, so the indentation and the line break stay outside the
    // markers.
    const struct {
        const char* Before;
        const char* After;
    } cases[] = {
        {"<p>[x]</p>", "<p><!--x|--></p>"},
        {"  <p>x|</p>\nnext", "  <!--<p>x</p>|-->\nnext"},
        {"  <p>x<|</p>\nnext", "  <!--<p>x</p>|-->\nnext"},  // the typed "<" is the comment's
        {"<ul>\n  <|\n</ul>", "<ul>\n  <!--|-->\n</ul>"},
        {"  <!--<p>x|</p>-->\nnext", "  <p>x</p>|\nnext"},
        {"  <!--<p>x<|</p>-->\nnext", "  <p>x</p>|\nnext"},
        {"<p>[<!--\u00e9-->]</p>", "<p>\u00e9|</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        EXPECT_EQ(Insert(c.Before, "!--"), c.After);
        // One undo step takes it all back.
        Editor.SendScintilla(QsciScintilla::SCI_UNDO);
        std::string before = c.Before;
        for (char mark : {'|', '[', ']'})
            if (const size_t at = before.find(mark); at != std::string::npos) before.erase(at, 1);
        EXPECT_EQ(Editor.GetText(), before);
    }
}

TEST_F(HtmlInsertTest, BadInputChangesNothing) {
    // Without a "<" before the caret there is no token to complete.
    EXPECT_EQ(Insert("|", "div"), "|");
    EXPECT_EQ(Insert("text|", "div"), "text|");
    const std::string big(1 << 20, 'x');
    Editor.SetText("<p title=\"" + big);
    // The prefix before the run of "x" is 10 bytes long, so the caret is 10 bytes before the end,
    // still inside the open value. The call just has to return.
    Editor.SetCaretPos(int(big.size()));
    InsertHtmlCompletion(Editor, "x", false);
}

// Large or broken text: only the token at the caret changes, at the start and past the end nothing.
TEST_F(HtmlInsertTest, BadInputTouchesOnlyTheTokenAtTheCaret) {
    const std::string big(1 << 20, 'x');
    const std::string longName(10000, 'q');
    struct Case {
        std::string Text;
        int Caret;  // -1: the end
        const char* Chosen;
        std::string After;   // "" : unchanged
        std::string Edited;  // the tag name the list was made for
    };
    // Quoted values that were left open get their closing quote, except in the class row. There
    // caret 100 lies beyond the 11 bytes of text and acts as the end.
    const std::vector<Case> cases = {
        {"<p title=\"" + big, -1, "new", "<p title=\"new\"", ""},
        {"<p>" + big + "<a href=\"x", -1, "y.html", "<p>" + big + "<a href=\"y.html\"", ""},
        {"<" + longName, -1, "div", "<div></div>", longName},
        {"<" + longName + " ti", -1, "title", "<" + longName + " title=\"\"", ""},
        {"<a href=\"x", 0, "div", "", ""},
        {"<a href=\"x", 0, "!DOCTYPE", "", ""},
        {"<p class=\"a", 100, "big", "<p class=\"big", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 40) + " / " + c.Chosen);
        dmHtml().EditedTagName = c.Edited;
        Editor.SetText(c.Text);
        Editor.SetCaretPos(c.Caret < 0 ? int(c.Text.size()) : c.Caret);
        InsertHtmlCompletion(Editor, c.Chosen, false);
        const std::string after = Editor.GetText();
        // Sizes and a plain comparison are checked instead of the strings themselves, so a failure
        // does not print a megabyte of text twice.
        EXPECT_EQ(after.size(), (c.After.empty() ? c.Text : c.After).size());
        EXPECT_TRUE(after == (c.After.empty() ? c.Text : c.After)) << after.substr(0, 80);
    }
}

// A tag name typed and chosen gets its closing tag when none follows; a renamed start tag renames
// the closing tag found, a void element has none.
TEST_F(HtmlInsertTest, TypedTagNamesAndTheirClosingTags) {
    // A missing closing tag is put directly behind the start tag, before any text: "<div>x"
    // becomes "<span></span>x". Changing to a void element removes the old closing tag, as in the
    // img row.
    const struct {
        int DocType;
        const char* Edited;
        const char* Before;
        const char* Chosen;
        const char* After;
    } cases[] = {
        {10, "di", "<p><di|</p>", "div", "<p><div|></div></p>"},
        {10, "di", "<p><di|", "div", "<p><div|></div>"},
        {10, "b", "<b|r", "br", "<br|>"},
        {10, "div", "<di|v>x", "span", "<span|></span>x"},
        {10, "div", "<di|v class=\"a\">x</div>", "span", "<span|>x</span>"},
        {10, "div", "<di|v>x</div>", "img", "<img src=\"|\">x"},
        {14, "it", "<it|", "item", "<item|></item>"},  // a name the tables do not know counts as closed
        {14, "item", "<it|em>x</item>", "entry", "<entry|>x</entry>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        dmHtml().SetDocType(c.DocType);
        dmHtml().EditedTagName = c.Edited;
        EXPECT_EQ(Insert(c.Before, c.Chosen), c.After);
    }
    dmHtml().EditedTagName.clear();
}

}  // namespace
}  // namespace orvik
