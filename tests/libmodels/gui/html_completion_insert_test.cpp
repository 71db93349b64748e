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
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", Dir.Path() + "/data");
        SetProgramFolder(Dir.Path() + "/");
        FreeDmHtml();
        dmHtml();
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
        std::string text = marked;
        int anchor = -1, caret;
        if (text.find('[') != std::string::npos) {
            anchor = int(text.find('['));
            text.erase(size_t(anchor), 1);
            caret = int(text.find(']'));
            text.erase(size_t(caret), 1);
        } else {
            caret = int(text.find('|'));
            text.erase(size_t(caret), 1);
        }
        Editor.SetText(text);
        Editor.SendScintilla(QsciScintilla::SCI_SETSEL, anchor < 0 ? caret : anchor, caret);
        if (css) {
            std::string c = chosen;
            CssResult = InsertCssCompletion(c, Editor, false, List);
        } else {
            InsertHtmlCompletion(Editor, chosen, false);
        }
        std::string out = Editor.GetText();
        out.insert(size_t(Editor.CaretPos()), "|");
        return out;
    }
    TempDir Dir;
    TSourceEditor Editor;
    TStringListUTF8 List;
    int Reattached = 0;
    bool CssResult = true;
};

TEST_F(HtmlInsertTest, HtmlEntries) {
    EXPECT_EQ(Insert("<p><|</p>", "div"), "<p><div>|</div></p>");
    EXPECT_EQ(Reattached, 0);
    // One undo step takes it all back.
    Editor.SendScintilla(QsciScintilla::SCI_UNDO);
    EXPECT_EQ(Editor.GetText(), "<p><</p>");
    EXPECT_EQ(Insert("<|", "img"), "<img src=\"\"|>");
    EXPECT_EQ(Reattached, 1);
    dmHtml().SetDocType(0);
    HtmlTagCase = true;
    EXPECT_EQ(Insert("<|", "div"), "<DIV>|</DIV>");
    HtmlTagCase = false;
    dmHtml().SetDocType(14);
    EXPECT_EQ(Insert("<|", "myTag"), "<myTag| />");
    dmHtml().SetDocType(10);
    EXPECT_EQ(Insert("<[hello]", "b"), "<b>hello|</b>");

    // Renaming a start tag renames its closing tag; the same name changes nothing.
    dmHtml().EditedTagName = "div";
    EXPECT_EQ(Insert("<di|v>x</div>", "span"), "<span|>x</span>");
    dmHtml().EditedTagName = "div";
    EXPECT_EQ(Insert("<di|v>x</div>", "div"), "<di|v>x</div>");
    dmHtml().EditedTagName.clear();

    EXPECT_EQ(Insert("<a hr|>", "href"), "<a href=\"|\">");
    EXPECT_EQ(Insert("<input dis|>", "disabled"), "<input disabled|>");
    EXPECT_EQ(Insert("<!DOCTYPE |", "html"), "<!DOCTYPE html>|");
    EXPECT_EQ(Insert("<p class=\"a b|c\">", "big"), "<p class=\"a big|\">");
    EXPECT_EQ(Insert("<a target=_|>", "_blank"), "<a target=\"_blank\"|>");
}

TEST_F(HtmlInsertTest, CommentToggle) {
    Insert("<p>|x</p>", "!--");
    EXPECT_NE(Editor.GetText().find("<!--"), std::string::npos);
}

TEST_F(HtmlInsertTest, CssEntries) {
    EXPECT_EQ(Insert("p { col| }", "color", true), "p { color: |; }");
    EXPECT_EQ(Insert("p { color: r| }", "red", true), "p { color: red;| }");
    EXPECT_EQ(Insert("h|", "h1", true), "h1 { | }");
    EXPECT_EQ(Insert("p { font-family: |", "Times New Roman", true), "p { font-family: \"Times New Roman\";|");
    EXPECT_TRUE(CssResult);
    // A colour type opens the colour editor; cancelled, nothing changes.
    EXPECT_EQ(Insert("p { color: |", "<color>", true), "p { color: |");
    EXPECT_TRUE(CssResult);
    ValueDialogHooks().ExecColorDialog = [](int32_t& color) {
        color = 0x0000FF;
        return true;
    };
    const std::string chosen = Insert("p { color: |", "<color>", true);
    ValueDialogHooks().ExecColorDialog = nullptr;
    EXPECT_NE(chosen.find("color: "), std::string::npos);
    EXPECT_NE(chosen, "p { color: |");
    // A type without an editor shows its own list instead.
    Insert("p { line-height: |", "<number>", true);
    EXPECT_FALSE(CssResult);
}

TEST_F(HtmlInsertTest, BadInputChangesNothing) {
    EXPECT_EQ(Insert("|", "div"), "|");
    EXPECT_EQ(Insert("text|", "div"), "text|");
    const std::string big(1 << 20, 'x');
    Editor.SetText("<p title=\"" + big);
    Editor.SetCaretPos(int(big.size()));
    InsertHtmlCompletion(Editor, "x", false);
}

}  // namespace
}  // namespace orvik
