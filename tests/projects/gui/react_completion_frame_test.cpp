// JSX completion in a real text frame with the React hook installed: after "<Comp " in a JSX
// document, parsed by the program's own parser tool, the completion lists the component's props,
// those it inherits included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "editor/gui/text/editor_text_routines.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/xml_highlighter.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/completion/code_completion.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "projects/gui/react_completion.h"
#include "widgets/dialogs/dialog_hooks.h"

namespace orvik::test {
namespace {

// Opens a JSX file in a text frame, has it parsed and reads the names the completion popup shows
// at two caret positions. SetUp puts the whole chain in place: the resolver with the two text
// formatters below, the editor services, the highlighters, the parser tool with its tree reader,
// and the React hook last. The test's text provider hands out the frame's current text, and the
// code model is parsed from the file before the popup is asked for its list.
std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    return FormatCompletionItemEx(kind, name, type, description);
}
// The pointer is there only to fit the callback's signature; the formatter gets an empty third
// argument.
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}

class ReactCompletionFrameTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        // The resolver may already be up, so it is shut down before it starts with this file's
        // formatters.
        ResolverShutDown();
        ResolverStartUp({&ItemTextEx, &ItemText});
        InitLangsScan();
        InstallEditorServicesHooks();
        Services = std::make_unique<TfrmCommonChild>();
        // A single match would otherwise be taken at once, with no list left to read.
        Services->Popup().AutoSelIfOneMatch = false;
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // The program folder is a temporary one in which data is a link to the build's data, so
        // that data is found without copying it.
        std::filesystem::create_directory_symlink(ORVIK_BINARY_DIR "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        FreeDmHtml();
        RegisterMarkupModels();
        RegisterJScriptHighlighters();
        RegisterCssHighlighter();
        RegisterXMLHighlighter();
        RegisterHTMLHighlighter();
        RegisterConfiguredMultiHighlighters();
        InstallLanguageSectionsHook();
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        RegisterJsTreeReader();
        InstallReactCompletion();
    }
    void TearDown() override {
        RemoveReactCompletion();
        EditorTextHooks().JsxCommentKindAtCaret = nullptr;
        // TearDown runs even when SetUp ended early, and Services is still null then.
        if (Services) Services->Popup().CloseList();
        Services.reset();
        // The provider holds a local variable of the test by reference, so it must not stay set
        // after the test.
        GetLangsFilesList()->SetTextProvider(nullptr);
        UnregisterJsTreeReader();
        ReleaseParserTools();
        IpcToolHooks().Program.clear();
        RemoveEditorServicesHooks();
        // The scanners' languages go with this test's code model: a later start-up adds them anew.
        DoneLangsScan();
        FreeDmHtml();
        SetProgramFolder("");
        TextFrameTest::TearDown();
    }
    std::unique_ptr<TfrmCommonChild> Services;
};

TEST_F(ReactCompletionFrameTest, ATagOfAComponentListsItsProps) {
    TfmeChild* held = nullptr;
    // Declines by returning false until held is set, which happens only once the frame is open.
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    // Comp has color and size of its own and gets title only through Base, so finding title proves
    // that inherited props are followed.
    const std::string text =
        "class Base extends React.Component {\n  title = \"x\";\n}\n"
        "class Comp extends Base {\n  color = \"red\";\n  size = 3;\n}\n"
        "function view() { return (<Comp  />); }\n";
    TfmeChild* f = Form->Open(Write("view.jsx", text));
    ASSERT_TRUE(f);
    held = f;
    Services->AttachEditor(f->Editor());
    // "<Comp " is six characters long, so the caret lands between the two spaces, where a prop
    // name would be typed.
    f->Editor()->SetCaretPos(int(text.find("<Comp ") + 6));
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
    f->ParseIdle();
    Services->Popup().ExecuteAtCaret(f->Editor());
    std::vector<std::string> names;
    // The shown text is a formatted row; the name is cut out of it and trimmed so it can be
    // compared exactly.
    for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
    // Checks only that these names are present; the list may hold others.
    for (const char* prop : {"color", "size", "title"})
        EXPECT_NE(std::find(names.begin(), names.end(), prop), names.end()) << prop << " of " << names.size();
    Services->Popup().CloseList();

    // Right after the '<' the script's components are offered beside the HTML tags: Base derives
    // from React.Component; Comp, through Base, is no component class of its own.
    f->Editor()->SetCaretPos(int(text.find("<Comp ") + 1));
    Services->Popup().ExecuteAtCaret(f->Editor());
    // Without this the names of the first list would stay and mix with the second.
    names.clear();
    for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
    for (const char* tag : {"Base", "div"})
        EXPECT_NE(std::find(names.begin(), names.end(), tag), names.end()) << tag << " of " << names.size();
    Services->Popup().CloseList();
    // The provider must decline again before CloseAll takes away the frame that held points to.
    held = nullptr;
    Form->CloseAll();
}

}  // namespace
}  // namespace orvik::test
