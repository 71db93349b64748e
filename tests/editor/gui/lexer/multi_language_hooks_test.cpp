// The answers about the language at the caret in mixed files, as the completion popup uses them:
// it launches inside an HTML attribute value of a page, and not inside a string of the page's
// script or of a JavaScript file.
#include "editor/gui/completion/completion_fixture.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/multi/configured_multi.h"

namespace orvik {
namespace {

using MultiLanguageCompletion = test::TCompletionFixture;

TEST_F(MultiLanguageCompletion, LaunchesInHtmlValuesNotInScriptStrings) {
    InstallMultiLanguageHooks();
    auto page = CreateHighlighter<TqxSynHtmlMultiSyn>(true);
    auto jsx = CreateHighlighter<TqxSynJsxSyn>(true);
    SetFill({"left", "right"});
    Popup->EndOfTokenChr += "\"' ";
    const struct {
        TSynCustomHighlighter* Highlighter;
        const char* Text;
        bool Html;
        bool Opens;
    } cases[] = {
        {page.get(), "<div align=\"le|\"></div>", true, true},
        {page.get(), "<p>x</p>\n<script>\nvar s = \"le|\";\n</script>", false, false},
        {page.get(), "<script>\nvar s = 1; le|\n</script>", false, true},
        {jsx.get(), "var s = 'le|';", false, false},
        {jsx.get(), "var s = 1; le|", false, true},
        {jsx.get(), "x = <b title=\"le|\"/>;", true, true},
    };
    for (const auto& c : cases) {
        SetEditorHighlighter(*Ed, c.Highlighter);
        SetText(c.Text);
        EXPECT_EQ(IsHtmlHighlighterActive(*Ed), c.Html) << c.Text;
        Popup->AttachEditor(Ed);
        Popup->LaunchTimer();
        EXPECT_EQ(Open(), c.Opens) << c.Text;
        if (Open()) EXPECT_EQ(ShownNames(), (std::vector<std::string>{"left"})) << c.Text;
        Popup->CloseList();
    }
    SetEditorHighlighter(*Ed, nullptr);
    CompletionEditorHooks() = TCompletionEditorHooks{};
    EditorTextHooks().JsxCommentKindAtCaret = nullptr;
}

}  // namespace
}  // namespace orvik
