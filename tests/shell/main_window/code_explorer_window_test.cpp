// The code explorer in the real main window over files parsed by the real code model: the tree
// and its expanded state per file, order and filters with their settings, jumps, captions and
// hints, the clipboard and editor commands, and the style-sheet rule commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <functional>
#include <sstream>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/declaration_lookup.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/items/code_items.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/frames/child_frame.h"
#include "documents/frames/frame_classes.h"
#include "documents/gui/css/css_child_frame.h"
#include "documents/gui/css/css_design_frame.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/hooks/code_explorer.h"
#include "documents/services/services_state.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/code_explorer_binding.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// The expected trees and jump targets below are spelled from this text. zeta stands before beta so
// that source order shows, Alpha carries the value 1 for the static text, and inner stays out of
// the tree while owned items are off.
const char* kScript =
    "function zeta(a, b) {\n  return a + b;\n}\n"
    "var Alpha = 1;\n"
    "function beta() {\n  function inner() {}\n  return inner;\n}\n";

// Much of what SetUp touches is process-wide (registries, hooks, the files list), so a new step
// there needs its counterpart in TearDown, or the next test in this process starts from changed
// state.
class CodeExplorerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        ShowOwnedItems = false;
        CodeModelStartUp();
        CreateLangsFilesList();
        // Nothing is started here: this records whether the resolver was still down at this point,
        // and TearDown then shuts down only one that came up during the test.
        FResolverStarted = !IsResolverStarted();
        if (!LangsScanInitialized()) {
            InitLangsScan();
            FScanStarted = true;
        }
        if (!EditorServicesUnitStarted()) {
            InitEditorServicesUnit();
            FServicesStarted = true;
        }
        // The program itself parses the scripts, as in the running editor.
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        RegisterJsTreeReader();
        RegisterMarkupModels();
        InstallCodeExplorerBinding();
        // Open casts its result to TfmeChild and the designer test casts to TfmeCssChild, so both
        // frame classes have to be in place before a document is opened.
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        RegisterChildFrameClass(TfmeCssChild::CssFrameClass());
        // Questions asked through this hook are answered with No at once; a real modal dialog
        // would hold up an unattended run.
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        MakeWindow();
    }
    // The order counts: the background definitions check ends first, then the window goes with its
    // documents, and only then the parser tools, the files list and the file types they were
    // working with. The units SetUp may have started follow, each only if its flag says so.
    void TearDown() override {
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        Window.reset();
        SetCodeExplorer(nullptr);
        UnregisterJsTreeReader();
        ReleaseParserTools();
        IpcToolHooks().Program.clear();
        FreeLangsFilesList();
        FreeFileTypes();
        FreeDmHtml();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        if (FServicesStarted) DoneEditorServicesUnit();
        if (FScanStarted) DoneLangsScan();
        if (FResolverStarted) ResolverShutDown();
        SetActiveProject(nullptr);
        ClearIniCache();
        ShowOwnedItems = false;
        // Runs what worker threads still have queued for the main thread until nothing is left, so
        // that no late call lands in the next test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Also called in the middle of a test to play a restart, so it sets Explorer anew. A failed
    // ASSERT leaves only this function; the test body is skipped on such a failure only when the
    // call came from SetUp.
    void MakeWindow() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(1000, 750);
        Window->show();
        QApplication::processEvents();
        Explorer = Window->CodeExplorer();
        ASSERT_TRUE(Explorer);
        ASSERT_TRUE(Explorer->isVisible()) << "a tool window of the main window";
    }
    // The returned full path is what identifies the document: opening the same path again, even in
    // a second window, has to find the state kept for it.
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    TfmeChild* Open(const std::string& path) {
        auto* f = dynamic_cast<TfmeChild*>(Window->OpenFile(path, true, false, true, "", true, true));
        EXPECT_TRUE(f) << path;
        // The check the activation started ends first: the first one starts the parser tool, which
        // on a slow build takes longer than the editor's parse waits for the checker.
        EXPECT_TRUE(WaitForDefinitionsCheck(60000));
        Parse(f);
        return f;
    }
    // The document's parse, then the rebuild the frames ask for after it.
    void Parse(TfmeChild* f) {
        IPtr<ILangsFile> model;
        f->GetCodeModel(model);
        ASSERT_TRUE(model);
        // The parse is finished when the call returns, so the rebuild works on the current items.
        // If the parse fails, the ASSERT returns before the rebuild and the tree keeps its former
        // content.
        ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
        Explorer->Rebuild();
    }
    // Two queues need serving: Qt's own events and the calls worker threads hand to the main
    // thread through CheckSynchronize. Without the second, results of background work would never
    // arrive.
    static void Pump(int ms) {
        QApplication::processEvents(QEventLoop::AllEvents, ms);
        CheckSynchronize(1);
    }
    static bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
        // Rounds bound the wait, not a clock: 15000 gives 1500 rounds of Pump(10). processEvents
        // returns early when nothing is pending, so the real time can be much shorter than the
        // number suggests. Idle handlers are run by hand in each round.
        for (int i = 0; i < ms / 10 && !done(); ++i) {
            Pump(10);
            RunIdleHandlers();
        }
        // Asked once more after the loop, so a condition that the last round fulfilled still
        // counts.
        return done();
    }
    TqxVirtualStringTree* Tree() const { return Explorer->Tree(); }
    // "caption" lines, indented two blanks a level, "+" before an open node.
    std::string Dump() const {
        std::ostringstream out;
        // A std::function because the lambda calls itself. It also descends into closed nodes, so
        // a collapsed tree still lists all its captions, only without the "+"; tests can therefore
        // look for a caption whatever is open.
        std::function<void(TPropTreeNode*, int)> walk = [&](TPropTreeNode* n, int depth) {
            for (auto& c : n->Children) {
                out << std::string(size_t(depth) * 2, ' ') << (Tree()->IsExpanded(c.get()) ? "+" : "")
                    << Explorer->NodeCaption(c.get()) << Explorer->NodeStaticText(c.get()) << "\n";
                walk(c.get(), depth + 1);
            }
        };
        walk(Tree()->Root(), 0);
        return out.str();
    }
    // Matches by prefix and returns the first hit in tree order, or null: "beta" finds "beta
    // (p)". A short name can hit an unrelated caption, and a node found before a parse should be
    // looked up again after it, as the tests do.
    TPropTreeNode* Node(const std::string& caption) const {
        TPropTreeNode* found = nullptr;
        Tree()->ForEach([&](TPropTreeNode* n) {
            if (!found && n != Tree()->Root() && Explorer->NodeCaption(n).rfind(caption, 0) == 0) found = n;
        });
        return found;
    }
    // Item captions in tree order.
    std::vector<std::string> ItemOrder() const {
        // Headings such as "Function" have no item behind them and are left out, so the list shows
        // only how the items themselves are ordered.
        std::vector<std::string> out;
        Tree()->ForEach([&](TPropTreeNode* n) {
            if (Explorer->GetNodeItem(n)) out.push_back(GetStrBefore(Explorer->NodeCaption(n)));
        });
        return out;
    }
    // "zeta  (a, b)" gives "zeta". Without a blank, find returns npos and substr then takes the
    // whole string, as for "EcmaScript.js".
    static std::string GetStrBefore(const std::string& s) { return s.substr(0, s.find(' ')); }
    std::vector<TPropTreeNode*> Expanded() const {
        std::vector<TPropTreeNode*> out;
        // The root is skipped, so an empty result means that all groups are closed.
        Tree()->ForEach([&](TPropTreeNode* n) {
            if (n != Tree()->Root() && Tree()->IsExpanded(n)) out.push_back(n);
        });
        return out;
    }

    // Declared ahead of Window and so destroyed after it: the temporary folder with the documents
    // and settings outlives the window even if TearDown did not get to reset it.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    // Borrowed from Window: dangling once Window is reset, until MakeWindow fetches the new one.
    TfrmCodeExplore* Explorer = nullptr;
    bool FScanStarted = false, FServicesStarted = false, FResolverStarted = false;
};

TEST_F(CodeExplorerWindowTest, OpenNodesAreKeptPerFileAndAcrossARestart) {
    const std::string a = Write("a.js", kScript);
    TfmeChild* fa = Open(a);
    ASSERT_TRUE(fa);
    // "Links" lists EcmaScript.js although the script names no file, and inner is missing because
    // owned items are switched off in SetUp.
    EXPECT_EQ(Dump(), "+Links\n  EcmaScript.js\n+Variable\n  Alpha: 1\n+Function\n  zeta  (a, b)\n  beta  ()\n")
        << "shown the first time: every top-level node open";
    Explorer->CollapseAll();
    EXPECT_TRUE(Expanded().empty());
    // b.js has no state yet, so it opens with its groups expanded although a.js was just
    // collapsed: the state belongs to the file, not to the tree.
    TfmeChild* fb = Open(Write("b.js", "var other = 2;\n"));
    ASSERT_TRUE(fb);
    EXPECT_EQ(Dump(), "+Links\n  EcmaScript.js\n+Variable\n  other: 2\n");
    Window->SetActiveChild(fa);
    EXPECT_NE(Dump().find("zeta"), std::string::npos);
    // An empty list of open nodes has to be told apart from no saved state at all, which would
    // open all three groups again.
    EXPECT_TRUE(Expanded().empty()) << "all collapsed stays collapsed:\n" << Dump();

    // One group open and an item selected, then back and forth.
    Tree()->SetExpanded(Node("Function"), true);
    Tree()->SetFocusedNode(Node("beta"));
    Window->SetActiveChild(fb);
    Window->SetActiveChild(fa);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(Expanded().size(), 1u) << Dump();
    EXPECT_EQ(Explorer->NodeCaption(Expanded()[0]), "Function");
    ASSERT_TRUE(Tree()->FocusedNode());
    EXPECT_EQ(Explorer->NodeCaption(Tree()->FocusedNode()), "beta  ()");

    // A function typed into the file shows after the next definitions check; open nodes and the
    // selection stay.
    fa->Editor()->InsertTextAt(int(fa->Editor()->GetText().size()), "function gamma(c) {}\n");
    // Only asks for a parse, unlike the Parse helper: here the program's own path through the
    // background check has to bring gamma into the tree, so the test must wait for it.
    fa->RequestParse();
    ASSERT_TRUE(WaitFor([&] { return Node("gamma") != nullptr; })) << Dump();
    ASSERT_EQ(Expanded().size(), 1u) << Dump();
    EXPECT_EQ(Explorer->NodeCaption(Expanded()[0]), "Function");
    ASSERT_TRUE(Tree()->FocusedNode());
    EXPECT_EQ(Explorer->NodeCaption(Tree()->FocusedNode()), "beta  ()");
    ASSERT_TRUE(WaitForDefinitionsCheck(20000));

    // A restart: the state comes back from the parsed-file cache's "FilesInfo.ini".
    Window->CloseAllChildren(true);
    // The files list is dropped together with the window, so nothing held in memory can supply the
    // state; what the new window shows has to have been written to disk.
    Window.reset();
    FreeLangsFilesList();
    CreateLangsFilesList();
    MakeWindow();
    fa = Open(a);
    ASSERT_TRUE(fa);
    // One open group proves the restore: a file without saved state would show three, "Links",
    // "Variable" and "Function".
    ASSERT_EQ(Expanded().size(), 1u) << Dump();
    EXPECT_EQ(Explorer->NodeCaption(Expanded()[0]), "Function");
}

TEST_F(CodeExplorerWindowTest, OrderFiltersAndTheirSettings) {
    TfmeChild* f = Open(Write("order.js", "function zeta() {}\nfunction Yak() {}\nfunction beta(p) {\n"
                                          "  function inner() {}\n  var local = 1;\n}\n"));
    ASSERT_TRUE(f);
    // EcmaScript.js stays first in each of the lists below, because sorting works within a group
    // and "Links" comes before "Function".
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"EcmaScript.js", "zeta", "Yak", "beta"})) << "source order";
    Explorer->SetSortByName(true);
    // A plain byte comparison would put "Yak" first, since capitals sort before small letters; the
    // expected order needs a comparison that ignores case.
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"EcmaScript.js", "beta", "Yak", "zeta"})) << "by name, any case";
    Explorer->SetSortByName(false);
    EXPECT_EQ(ItemOrder(), (std::vector<std::string>{"EcmaScript.js", "zeta", "Yak", "beta"}));

    // Parameters, "this" and locals never show; "Show All" adds the nested function and asks for a parse.
    f->SetNeedParse(false);
    Explorer->SetShowAll(true);
    // The flag was cleared just before, so it can only have been set by the switch. A parse is
    // needed because owned items come from the code model, not from a filter on the tree.
    EXPECT_TRUE(f->NeedParse());
    EXPECT_TRUE(ShowOwnedItems) << "the code model's own switch";
    Parse(f);
    ASSERT_NE(Node("inner"), nullptr) << Dump();
    EXPECT_EQ(Explorer->NodeCaption(Node("inner")->Parent), "beta  (p)") << "under its function";
    EXPECT_NE(Node("local"), nullptr) << Dump();
    // Node matches prefixes, so this asks for more than it seems to: no caption at all may begin
    // with "p" or with "this".
    for (const char* hidden : {"p", "this"}) EXPECT_EQ(Node(hidden), nullptr) << hidden << "\n" << Dump();
    Explorer->SetShowAll(false);
    EXPECT_FALSE(ShowOwnedItems);
    Parse(f);
    EXPECT_EQ(Node("inner"), nullptr) << Dump();
    EXPECT_EQ(Node("local"), nullptr) << Dump();

    // The four settings: written when they differ from their defaults, removed when equal again.
    const std::string iniName = User.Tmp.Path() + "/settings.ini";
    IPtr<IFPIniFileUTF8> ini = NewIniFile(iniName);
    Explorer->SetGotoOnSel(true);
    // The field is assigned without its setter, which is enough here: saving reads the value, and
    // the order of the tree is not looked at in this part.
    Explorer->SortByName = true;
    Explorer->SetShowAll(true);
    Explorer->SetShowPredef(true);
    FireAppEvent(AppEventSettingsSaved, ini.get());
    // The fallback is false, so a key that was not written fails the check as well.
    for (const char* key : {"GotoOnSel", "ShowAll", "ShowPredef", "SortByName"})
        EXPECT_TRUE(ini->ReadBool("frmCodeExplore", key, false)) << key;
    // All four go back to false, so that the values seen after the load must have come from the
    // settings file.
    Explorer->SetGotoOnSel(false);
    Explorer->SortByName = false;
    Explorer->SetShowAll(false);
    Explorer->SetShowPredef(false);
    // Read back by the next start.
    ini->WriteBool("frmCodeExplore", "SortByName", true);
    FireAppEvent(AppEventSettingsLoaded, ini.get());
    EXPECT_TRUE(Explorer->SortByName);
    EXPECT_TRUE(Explorer->ShowAll);
    EXPECT_EQ(Explorer->Filter, 7);
    Explorer->SetGotoOnSel(false);
    Explorer->SortByName = false;
    Explorer->SetShowAll(false);
    Explorer->SetShowPredef(false);
    FireAppEvent(AppEventSettingsSaved, ini.get());
    // ValueExists instead of ReadBool: with a fallback of false, ReadBool could not tell a removed
    // key from a stored false.
    for (const char* key : {"GotoOnSel", "ShowAll", "ShowPredef", "SortByName"})
        EXPECT_FALSE(ini->ValueExists("frmCodeExplore", key)) << key;
}

TEST_F(CodeExplorerWindowTest, JumpsSelectTheItem) {
    TfmeChild* f = Open(Write("jump.js", kScript));
    ASSERT_TRUE(f);
    TSourceEditor* ed = f->Editor();
    // Start and end are ordered whichever end holds the caret, so this text says nothing about the
    // caret; tests that care check CaretPos separately.
    auto selection = [ed] {
        const int a = int(ed->Sci(2143 /* SCI_GETSELECTIONSTART */)), b = int(ed->Sci(2145 /* SCI_GETSELECTIONEND */));
        return ed->GetTextRange(a, b);
    };
    // A double click (the tree's handler) and Enter: the caret at the item, its range selected.
    Tree()->SetFocusedNode(Node("beta"));
    ed->SetCaretPos(0);
    ASSERT_TRUE(Tree()->OnDblClick);
    Tree()->OnDblClick(Tree()->FocusedNode());
    EXPECT_EQ(selection(), "beta");
    // "beta" begins at offset 64 of the script, so the caret has to be at 68: a jump leaves it at
    // the end of the selected range.
    EXPECT_EQ(ed->CaretPos(), int(std::string(kScript).find("beta") + 4));
    // Moving the caret to 0 also drops the selection, so the Enter key has to produce it again.
    ed->SetCaretPos(0);
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(selection(), "beta");

    // Start and end equal: the name, at most to the line's end.
    TLangsVarInfRec* zeta = Explorer->GetNodeItem(Node("zeta"));
    ASSERT_TRUE(zeta);
    // GetNodeItem hands out the live record, so the change is seen by the next jump. With an empty
    // range the length comes from the name: 9 to 13 for "zeta".
    zeta->EndPos = zeta->StartPos;
    Tree()->SetFocusedNode(Node("zeta"));
    Explorer->GotoFocusedItem();
    EXPECT_EQ(selection(), "zeta");
    // The name now has 34 characters, but from offset 9 only 12 remain on the first line, so the
    // selection ends at 21.
    zeta->Name = "zeta(a, b) {and more than the line";
    Explorer->GotoFocusedItem();
    EXPECT_EQ(selection(), "zeta(a, b) {") << "cut at the line's end";
    zeta->Name = "zeta";

    // Past the end of the text: the caret stays.
    TLangsVarInfRec* alpha = Explorer->GetNodeItem(Node("Alpha"));
    ASSERT_TRUE(alpha);
    // Such positions arise when text is deleted after the last parse. The jump must notice that
    // the start lies behind the text and do nothing, not move to the end.
    alpha->StartPos = int32_t(ed->GetText().size()) + 10;
    alpha->EndPos = alpha->StartPos + 5;
    ed->SetCaretPos(3);
    Tree()->SetFocusedNode(Node("Alpha"));
    Explorer->GotoFocusedItem();
    EXPECT_EQ(ed->CaretPos(), 3);
    EXPECT_EQ(selection(), "");

    // "Goto on selection": a selection jumps, unless the focus hook vetoes it.
    Explorer->SetGotoOnSel(true);
    ed->SetCaretPos(0);
    Tree()->SetFocusedNode(Node("beta"));
    EXPECT_EQ(selection(), "beta");
    bool veto = true;
    // The hook decides through its second parameter; setting it to false keeps the jump from
    // happening although the option is on.
    Explorer->FocusHook = [&veto](TPropTreeNode*, bool& allow) { allow = !veto; };
    ed->SetCaretPos(0);
    Tree()->SetFocusedNode(Node("zeta"));
    EXPECT_EQ(ed->CaretPos(), 0) << "vetoed";
    Explorer->SetGotoOnSel(false);
    // The hook refers to the local variable veto, so it must be gone before the test returns; the
    // explorer lives on until TearDown.
    Explorer->FocusHook = nullptr;
    ed->SetCaretPos(0);
    Tree()->SetFocusedNode(Node("beta"));
    EXPECT_EQ(ed->CaretPos(), 0) << "without the option a selection stays in the tree";
}

TEST_F(CodeExplorerWindowTest, CaptionsHintsAndTheClipboardAndEditorCommands) {
    TfmeChild* f = Open(Write("look.js", kScript));
    ASSERT_TRUE(f);
    EXPECT_EQ(Explorer->NodeCaption(Node("zeta")), "zeta  (a, b)") << "name and parameters";
    // The value is a separate static text beside the caption; Dump prints the two joined, as
    // "Alpha: 1".
    EXPECT_EQ(Explorer->NodeStaticText(Node("Alpha")), ": 1");
    EXPECT_TRUE(Explorer->NodeBold(Node("Function"))) << "headings bold";
    EXPECT_FALSE(Explorer->NodeBold(Node("zeta")));
    // A scope instance reads "Locals".
    ICodeExplorer* hook = CodeExplorerBinding();
    ASSERT_TRUE(hook);
    IPtr<ILangsFileItems> items;
    hook->ShownModel()->GetItems(items);
    int32_t scope = -1;
    // The last scope instance among the items wins; -1 remains when there is none, and the ASSERT
    // below stops the test before it is used as an index.
    for (int32_t i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->Kind == ikInstance) scope = i;
    ASSERT_GE(scope, 0);
    TExplorerNode* extra = hook->AddRootNode();
    // A node is tied to its item only by this index into the shown model's items, which is why a
    // node added by hand gets a real caption.
    hook->NodeData(extra)->ItemIndex = scope;
    EXPECT_EQ(Explorer->NodeCaption(reinterpret_cast<TPropTreeNode*>(extra)), "Locals");
    EXPECT_TRUE(Explorer->NodeBold(reinterpret_cast<TPropTreeNode*>(extra)));
    // Removed again so that the lookups and popups below work on the tree the rebuild made.
    hook->DeleteNode(extra);

    // A hint only for captions wider than the tree, at 6 pixels a character.
    Tree()->setFixedWidth(400);
    QApplication::processEvents();
    EXPECT_EQ(Explorer->NodeHint(Node("zeta")), "");
    Tree()->setFixedWidth(60);
    QApplication::processEvents();
    // The caption has 12 characters, so it is reckoned at 72 pixels: too wide for 60, but not for
    // the 400 set before.
    EXPECT_EQ(Explorer->NodeHint(Node("zeta")), "zeta  (a, b)");
    // setFixedWidth pins both the minimum and the maximum, so both have to be released.
    Tree()->setMinimumWidth(0);
    Tree()->setMaximumWidth(QWIDGETSIZE_MAX);

    // "Copy": the text up to its first blank; "Insert": the same at the caret.
    Tree()->SetFocusedNode(Node("zeta"));
    Explorer->CopyClick();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "zeta");
    const std::string before = f->Editor()->GetText();
    f->Editor()->SetCaretPos(int(before.size()));
    Explorer->InsertClick();
    EXPECT_EQ(f->Editor()->GetText(), before + "zeta");

    // A link item offers "Open Linked File"; others do not.
    auto hasOpen = [this] {
        for (QAction* a : Explorer->ExplorerMenu->actions())
            if (a->text() == "Open Linked File") return true;
        return false;
    };
    Tree()->SetFocusedNode(Node("EcmaScript.js"));
    // Builds the menu's variable part for the focused node without showing the menu, so it has to
    // be called again after each change of focus.
    Explorer->PreparePopup();
    EXPECT_TRUE(hasOpen());
    Tree()->SetFocusedNode(Node("zeta"));
    Explorer->PreparePopup();
    EXPECT_FALSE(hasOpen()) << "the previous popup's item went";
    EXPECT_FALSE(Explorer->mnuNew->isVisible()) << "rule commands only for style sheets";
}

TEST_F(CodeExplorerWindowTest, StyleSheetRulesAreAddedAndDeleted) {
    TfmeChild* f = Open(Write("s.css", "p { color: red; }\n.a { margin: 0; }\n#b { padding: 0; }\n"));
    ASSERT_TRUE(f);
    // No popup was prepared here: opening a style sheet alone makes the rule commands visible.
    ASSERT_TRUE(Explorer->mnuNew->isVisible()) << Dump();
    EXPECT_TRUE(Explorer->mnuDelete->isVisible());
    TPropTreeNode* classes = Node("Class selectors");
    ASSERT_TRUE(classes) << Dump();
    Tree()->SetFocusedNode(classes);
    Explorer->NewClick();
    const std::string text = f->Editor()->GetText();
    // The new rule "\n.---- {}" has 9 characters and stands at the very end. Its leading dot
    // follows from the focused group; the ID group below gives "#" instead.
    EXPECT_EQ(text.substr(text.size() - 9), "\n.---- {}") << text;
    // The insertion changed the text behind the tree, so a parse comes before the next lookup; the
    // deletion further down likewise needs current positions.
    Parse(f);
    TPropTreeNode* ids = Node("ID selectors");
    ASSERT_TRUE(ids) << Dump();
    Tree()->SetFocusedNode(ids);
    Explorer->NewClick();
    EXPECT_EQ(f->Editor()->GetText(), text + "\n#---- {}");
    Parse(f);

    // "Delete" removes the focused rule's block.
    TPropTreeNode* a = Node(".a");
    ASSERT_TRUE(a) << Dump();
    Tree()->SetFocusedNode(a);
    Explorer->DeleteClick();
    EXPECT_EQ(f->Editor()->GetText().find(".a {"), std::string::npos) << f->Editor()->GetText();
    // The rules on both sides of the deleted one must survive, which shows that the removed range
    // ends at the block's own limits.
    EXPECT_NE(f->Editor()->GetText().find("#b { padding: 0; }"), std::string::npos);
    EXPECT_NE(f->Editor()->GetText().find("p { color: red; }"), std::string::npos);
}

// The CSS designer's rule list is the real explorer: the design page selects the rule at the
// caret in it, a rule focused there is the designer's, a group or nothing disables the property
// tree, and the code page puts the caret on the focused rule.
TEST_F(CodeExplorerWindowTest, TheCssDesignerWorksThroughTheRealExplorer) {
    const std::string sheet = "p { color: red; }\n#main { margin: 0; }\ndiv.note p { color: blue; }\n";
    auto* f = dynamic_cast<TfmeCssChild*>(Open(Write("d.css", sheet)));
    ASSERT_TRUE(f);
    const size_t margin = sheet.find("margin");
    // The caret is put inside the block, at offset 26, not on the selector: the designer has to
    // find the rule that encloses it.
    f->Editor()->SetCaretPos(int(margin));
    // This message switches between the code and the design page; the same call at the end of the
    // test leads back.
    f->FrameMessage(1002, 0);
    ASSERT_TRUE(f->InDesignView());
    auto focused = [&] {
        TPropTreeNode* n = Tree()->FocusedNode();
        return n ? Explorer->NodeCaption(n) : std::string();
    };
    // At most 2000 rounds of 10 ms, about 20 seconds. Focus alone is not enough: CssChanged must
    // have dropped too, so that no pending change reaches the designer while the test moves the
    // focus.
    for (int i = 0; i < 2000 && (focused() != "#main" || f->CssChanged); ++i) {
        QApplication::processEvents();
        RunIdleHandlers();
        CheckSynchronize(0);
        QTest::qWait(10);
    }
    ASSERT_EQ(focused(), "#main") << Dump();
    EXPECT_EQ(f->Designer()->Selector, "#main");
    EXPECT_TRUE(f->PropTree()->isEnabled());

    TPropTreeNode* note = Node("div.note p");
    ASSERT_TRUE(note) << Dump();
    Tree()->SetFocusedNode(note);
    EXPECT_EQ(f->Designer()->Selector, "div.note p");
    EXPECT_TRUE(f->PropTree()->isEnabled());
    TPropTreeNode* group = note->Parent;
    ASSERT_TRUE(group && group != Tree()->Root()) << Dump();
    Tree()->SetFocusedNode(group);
    EXPECT_FALSE(f->PropTree()->isEnabled()) << "a group node";
    // The group had the focus; without a focused rule the code page would have nothing to select.
    Tree()->SetFocusedNode(note);

    // Back on the code page the focused rule's selector is selected, as the explorer's jump does.
    f->FrameMessage(1002, 0);
    EXPECT_FALSE(f->InDesignView());
    EXPECT_EQ(f->Editor()->Sci(2143 /* SCI_GETSELECTIONSTART */, 0), long(sheet.find("div.note")));
    // The selection starts at offset 39, and a caret beyond it shows that the jump left it at the
    // selection's end.
    EXPECT_GT(f->Editor()->CaretPos(), int(sheet.find("div.note")));
}

}  // namespace
}  // namespace orvik::test
