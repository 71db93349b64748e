#include "libmodels/gui/html_editor_routines.h"

#include <gtest/gtest.h>

#include "editor/gui/source_editor/source_editor.h"
#include "libmodels/markup/dm_html.h"

namespace orvik {
namespace {

TEST(HtmlEditorRoutines, UseTheSelectionStart) {
    TSourceEditor editor;
    const std::string text = "h1 { margin: 0 }\n.box { color: red }";
    editor.SetText(text);
    const int red = int(text.find("red"));
    editor.SendScintilla(QsciScintilla::SCI_SETSEL, red, red + 2);
    int pos = 0;
    std::string selector, body;
    ASSERT_TRUE(GetCssSelectorAtPos(pos, selector, editor));
    EXPECT_EQ(selector, ".box");
    EXPECT_EQ(pos, int(text.find(".box")));
    pos = 3;
    ASSERT_TRUE(GetCssRuleBodyAtPos(pos, body, editor));
    EXPECT_EQ(body, " margin: 0 ");
    int end = 0;
    EXPECT_TRUE(FindCssBlockEnd(0, end, editor));
    EXPECT_EQ(end, int(text.find('}')) + 2);
}

// A selector list over two lines in the editor: the caret at 12 gives the list and its first character.
TEST(HtmlEditorRoutines, ASelectorListOverTwoLines) {
    TSourceEditor editor;
    editor.SetText("h1,\nh2 { color: red }");
    int pos = 12;
    std::string selector;
    ASSERT_TRUE(GetCssSelectorAtPos(pos, selector, editor));
    EXPECT_EQ(selector, "h1, h2");
    EXPECT_EQ(pos, 0);
}

TEST(HtmlEditorRoutines, FontNamesFromQt) {
    InstallHtmlDataGuiHooks();
    // Offscreen Qt may know no fonts; the hook must answer without failing either way.
    const auto names = GetScreenFontNames();
    for (const std::string& n : names) EXPECT_FALSE(n.empty());
    SetScreenFontNamesHook(nullptr);
}

}  // namespace
}  // namespace orvik
