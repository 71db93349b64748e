// The parser's tool process started by the first parse that needs it: completion in a script whose
// tool process does not run yet waits for the start, with the frame's status bar saying so while
// it waits, and then lists the script's members; once the tool runs, no such note shows. The
// definition files' models loaded by the first parse that needs them: the background fill of a
// blank script loads none, and completion in it waits for them with the status bar saying so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "documents/support/text_frame_fixture.h"
#include "editor/completion/completion_item_text.h"
#include "editor/gui/completion/code_completion.h"
#include "editor/highlighters/css_highlighter.h"
#include "editor/highlighters/html_highlighter.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "editor/highlighters/xml_highlighter.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "parsers/support/tool_process_fixture.h"

namespace orvik::test {
namespace {

std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    return FormatCompletionItemEx(kind, name, type, description);
}
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}

// The parsing panel's text at each paint of a status bar.
class TPaintedTexts : public QObject {
public:
    explicit TPaintedTexts(TStatusPanels* bar) : FBar(bar) { bar->installEventFilter(this); }
    ~TPaintedTexts() override {
        if (FBar) FBar->removeEventFilter(this);
    }
    std::vector<std::string> Texts;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The type first: while the bar is destroyed it is no TStatusPanels any more, and reading
        // the pointer would cast it.
        if (e->type() == QEvent::Paint && watched == FBar) Texts.push_back(FBar->PanelText(spParsing));
        return false;
    }

private:
    QPointer<TStatusPanels> FBar;  // goes with its frame
};

class ParserToolStartTest : public TextFrameTest {
protected:
    void SetUp() override {
        TextFrameTest::SetUp();
        ResolverShutDown();
        ResolverStartUp({&ItemTextEx, &ItemText});
        InitLangsScan();
        InstallEditorServicesHooks();
        Services = std::make_unique<TfrmCommonChild>();
        Services->Popup().AutoSelIfOneMatch = false;
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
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
        // An earlier test in the same process may have left the parser tool running.
        ResetIpcTool(IpcToolKindParser);
    }
    void TearDown() override {
        if (Services) Services->Popup().CloseList();
        Services.reset();
        GetLangsFilesList()->SetTextProvider(nullptr);
        UnregisterJsTreeReader();
        ReleaseParserTools();
        ResetIpcTool(IpcToolKindParser);
        IpcToolHooks().Program.clear();
        RemoveEditorServicesHooks();
        DoneLangsScan();
        FreeDmHtml();
        SetProgramFolder("");
        TextFrameTest::TearDown();
    }
    // The names the completion lists at the end of F's text, after parsing what the editor holds.
    std::vector<std::string> CompleteAtEnd(TfmeChild* f) {
        f->Editor()->SetCaretPos(int(f->Editor()->GetText().size()));
        f->SetNeedParse(true);
        Services->Popup().ExecuteAtCaret(f->Editor());
        std::vector<std::string> names;
        for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
        Services->Popup().CloseList();
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::binary_search(v.begin(), v.end(), s);
    }
    std::unique_ptr<TfrmCommonChild> Services;
};

TEST_F(ParserToolStartTest, CompletionWaitsForTheToolToStartAndTheStatusBarSaysSo) {
    TfmeChild* held = nullptr;
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    const auto toolRuns = [] { return IpcServerRunning(IpcToolServerId(IpcToolKindParser)); };
    // An earlier run kept the definition files' trees; its tool process is gone.
    {
        TfmeChild* earlier = Form->Open(Write("earlier.js", "var n = 1;\nn."));
        ASSERT_TRUE(earlier);
        held = earlier;
        Services->AttachEditor(earlier->Editor());
        CompleteAtEnd(earlier);
        Services->DetachEditor(earlier->Editor());
        held = nullptr;
        Form->CloseAll();
        ResetIpcTool(IpcToolKindParser);
    }
    ASSERT_FALSE(toolRuns());
    TfmeChild* f = Form->Open(Write("point.js", "var point = {east: 1, north: 2};\npoint."));
    ASSERT_TRUE(f);
    held = f;
    Services->AttachEditor(f->Editor());
    EXPECT_FALSE(toolRuns()) << "opening a script starts nothing by itself";

    // The window is laid out and painted once, as on the screen.
    QApplication::processEvents();
    TPaintedTexts painted(f->StatusBar());
    const std::vector<std::string> names = CompleteAtEnd(f);
    EXPECT_TRUE(Has(names, "east") && Has(names, "north")) << names.size() << " names";
    EXPECT_TRUE(toolRuns());
    EXPECT_NE(std::find(painted.Texts.begin(), painted.Texts.end(), rs_doc_parser_starting), painted.Texts.end())
        << "the note was painted while the completion waited";
    EXPECT_EQ(Panel(f, spParsing), "") << "the note goes with the start";
    EXPECT_FALSE(ParserStartingShown());

    // The tool runs now: the next parse waits for nothing and shows no note.
    painted.Texts.clear();
    f->Editor()->SetCaretPos(int(f->Editor()->GetText().size()));
    Type(f, "east;\nvar far = point;\nfar.");
    EXPECT_TRUE(Has(CompleteAtEnd(f), "north")) << "the typed text was parsed";
    EXPECT_EQ(std::count(painted.Texts.begin(), painted.Texts.end(), rs_doc_parser_starting), 0);
    held = nullptr;
    Form->CloseAll();
}

TEST_F(ParserToolStartTest, CompletionRightAfterTheStartWaitsForTheDefinitionModelsAndTheStatusBarSaysSo) {
    TfmeChild* held = nullptr;
    GetLangsFilesList()->SetTextProvider([&](const IPtr<ILangsFile>&, TThread*, std::string& t) {
        if (held) held->GetEditorText(t);
        return held != nullptr;
    });
    const auto toolRuns = [] { return IpcServerRunning(IpcToolServerId(IpcToolKindParser)); };
    TfmeChild* f = Form->Open(Write("start.js", "\n"));
    ASSERT_TRUE(f);
    held = f;
    Services->AttachEditor(f->Editor());
    IPtr<ILangsFile> model;
    f->GetCodeModel(model);
    ASSERT_TRUE(model);
    // The definitions check fills the start's document on its own thread once the window is idle.
    std::atomic<bool> done{false}, filled{false};
    RunAnonymousThread(
        [&](TAnonymousThread* thread, void*) {
            SetCheckDefsThread(thread);
            filled = ParseFileItems(model, 0, thread, nullptr);
            SetCheckDefsThread(nullptr);
            done = true;
        },
        nullptr, true, false);
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 60000));
    EXPECT_TRUE(filled);
    f->SetNeedParse(false);
    EXPECT_TRUE(model->HasFlag(lfDefinitionsDeferred));
    EXPECT_FALSE(toolRuns()) << "the blank script's fill loaded no definition file";
    EXPECT_FALSE(DefinitionsLoadingShown());

    QApplication::processEvents();
    TPaintedTexts painted(f->StatusBar());
    f->Editor()->SetCaretPos(int(f->Editor()->GetText().size()));
    Services->Popup().ExecuteAtCaret(f->Editor());
    std::vector<std::string> names;
    for (const auto& e : Services->Popup().ShownItems()) names.push_back(Trim(GetCompletionItemName(e.Text)));
    Services->Popup().CloseList();
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(Has(names, "parseInt") && Has(names, "Object")) << names.size() << " names";
    EXPECT_NE(std::find(painted.Texts.begin(), painted.Texts.end(), rs_doc_definitions_loading), painted.Texts.end())
        << "the note was painted while the completion waited";
    EXPECT_FALSE(DefinitionsLoadingShown());
    EXPECT_EQ(Panel(f, spParsing), "") << "the note goes with the fill";
    EXPECT_FALSE(model->HasFlag(lfDefinitionsDeferred));

    // The models are there now: the next completion waits for nothing and shows no note.
    painted.Texts.clear();
    Services->Popup().ExecuteAtCaret(f->Editor());
    EXPECT_FALSE(Services->Popup().ShownItems().empty());
    Services->Popup().CloseList();
    EXPECT_EQ(std::count(painted.Texts.begin(), painted.Texts.end(), rs_doc_definitions_loading), 0);
    held = nullptr;
    Form->CloseAll();
}

}  // namespace
}  // namespace orvik::test
