// The program's main window with its run target: a JavaScript file run by the real node through
// a back-end that the test registers, its output in the output window, the main file set and
// cleared through the window, the Run and Debug toolbars, menus and captions, and the debugger's
// events and states reaching the documents and the layouts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/filetypes/run_commands.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/dbg_module.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/run/run_target.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "debug/gui/output/output_form.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {
namespace {

// The real node, found before a test points PATH into its own user's folder.
const std::string& RealNode() {
    static const std::string path = ResolveProgramPath("node");
    return path;
}
// Initializing this constant forces the lookup before any test user exists; SetUp then gets the
// path already kept by RealNode.
const bool NodeLookedUp = !RealNode().empty();

// A back-end that runs a file with the real node and writes its output into Sink; a debug
// session is only played (state, paused place) by the test.
class TNodeRunner : public TCustomDebugger {
public:
    // The name has to equal the DebuggerName that SetUp gives the debug command, since that string
    // is what ties the command to this back-end.
    TNodeRunner() { Name = "nodejs_8"; }
    // May be empty, in which case the program's output is dropped. SetUp connects it to the output
    // window once that exists.
    std::function<void(const std::string&)> Sink;
    std::vector<std::string> Log;

    // Runs the program to its end before returning, so a test can check the log and the output
    // right after triggering an action. With noDebug false nothing is started: the call is logged
    // and reported as a success.
    bool Run(const std::string& fileName, bool, bool, const std::string&, int32_t cmdId, bool noDebug,
             const std::string&, bool, bool interactive, const std::string&) override {
        if (!noDebug) {
            Log.push_back("debug " + fileName + " " + std::to_string(cmdId));
            return true;
        }
        Log.push_back("run " + fileName + " " + std::to_string(cmdId));
        Interactive = interactive;
        // the run's session, as a started run has it (the windows read it)
        BeginSession();
        // Both flags are set before the first event goes out, so whoever handles it already sees a
        // running session that captures its output.
        Redirect = true;
        Running.store(true);
        // A handler can veto the start with a non-zero result. The flags are then taken back and
        // the run returns false, leaving a "run" entry in the log without an "exit" one.
        if (NotifyDebugEvent(deBeforeStart) != 0) {
            Running.store(false);
            Redirect = false;
            return false;
        }
        NotifyDebugEvent(deStarted);
        std::vector<std::string> lines;
        // The program is looked up again here, at run time, so the PATH of the test user decides
        // and the link made in SetUp is what gets started.
        const int code = RunProgramCaptureOutput(ResolveProgramPath("node"), fileName, &lines, 60, GetFileDir(fileName),
                                                 true);
        // The lines are passed on only after the program has ended, in the order they were
        // captured.
        for (const std::string& line : lines)
            if (Sink) Sink(line);
        Log.push_back("exit " + std::to_string(code));
        // The flags drop before deStopped is sent, so its handlers find the back-end idle. The
        // Stopped state is noted after them, as the last step.
        Running.store(false);
        Redirect = false;
        NotifyDebugEvent(deStopped);
        DebuggerManager().NoteDebuggerState(*this, TDebuggerState::Stopped);
        return code == 0;
    }
    void DoStepOver() override { Log.push_back("step over"); }
    // Plays a stop at a place: the session is begun if needed, then the file and line are stored
    // where the handlers of a pause look them up. No event is sent, so the test has to fire
    // dePaused itself.
    void SetPausedAt(const std::string& file, int line) {
        BeginSession();
        Location->FileName = file;
        Location->Line = line;
    }
    // Changes the running flag without announcing a state, unlike SetSession, so nothing reacts to
    // it by itself.
    void SetRunningOnly(bool running) {
        BeginSession();
        Running.store(running);
    }
    // The run the test plays: the back-end's session begins as a started run's would.
    void BeginSession() {
        // Starting is noted only when there is no session or it belongs to another debugger.
        // Calling SetPausedAt and then SetRunningOnly therefore keeps one session instead of
        // beginning a second.
        const TDebugSession* s = DebuggerManager().Session();
        if (!s || s->Debugger() != this) DebuggerManager().NoteDebuggerState(*this, TDebuggerState::Starting);
    }
    void SetSession(TDebuggerState state, bool running) {
        // The flag is set before the state, so code that reacts to the state change reads the
        // matching value.
        Running.store(running);
        SetState(state);
    }
};

class ScriptWindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The user's PATH holds the real node.
        ASSERT_FALSE(RealNode().empty()) << "node is needed for this test (Debian nodejs)";
        std::filesystem::create_symlink(RealNode(), User.Bin + "/node");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        // The manager takes ownership and Node remains a plain pointer into it. It must not be
        // used once the manager has been cleared in TearDown.
        Node = static_cast<TNodeRunner*>(DebuggerManager().RegisterDebugger(std::make_unique<TNodeRunner>()));
        // The commands in the XML below name no debugger of their own. With Node as the default
        // owner they end up in TNodeRunner::Run, as the log entries with 2001 and 2002 show.
        DefaultCommandOwner = Node;
        // Messages are collected instead of shown, and a question is answered with No, so that no
        // dialog can hold up the test.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        // Two commands for the same type give the drop-down a choice. The first, 2001, is the
        // default, and the short captions are what the Run button displays. The file must exist
        // before ReloadFileTypes.
        TIsolatedUser::WriteFile(GetFileTypesXmlPath(),
                                 "<Config>\n"
                                 " <type name=\"js\">\n"
                                 "  <command id=\"2001\" caption=\"Node\" shortCaption=\"Node\" exe=\"node\"/>\n"
                                 "  <command id=\"2002\" caption=\"Node (strict)\" shortCaption=\"Strict\" exe=\"node\"/>\n"
                                 " </type>\n"
                                 "</Config>\n");
        ReloadFileTypes();
        TCommandInfoArray debug;
        // Gives JavaScript a debug command beside its run commands, so that a .js document counts
        // as debuggable as well as runnable. The false passed to SetCommands selects the debug
        // list; the run list is asked for with true.
        TCommandInfo* c = AddCommandInfo(debug, GetFileTypeByName("a.js", false), "Node debug", 1001, "");
        c->DebuggerName = "nodejs_8";
        DebuggerManager().SetCommands(false, debug);
        // The run target reads its time from Ticks, so a test decides how far apart two clicks are
        // and does not depend on the speed of the machine.
        TRunTarget::TickSource() = [this] { return Ticks; };
        // Set before the window is created, like the hooks after it, because files opened in the
        // window need the text frame class.
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Run = Window->RunTarget();
        ASSERT_TRUE(Run);
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output) << "the window's output window";
        // Connected last, as the output window belongs to the main window and is known only now.
        Node->Sink = [this](const std::string& line) { Output->AddLine(line); };
    }
    void TearDown() override {
        // The window goes first, while the debugger, the hooks and the settings it uses are still
        // in place. Work still queued for it is served right after.
        Window.reset();
        while (CheckSynchronize()) {}
        // The test's own source captures this and reads Ticks, so the real clock has to be put
        // back before the fixture ends.
        TRunTarget::TickSource() = [] { return GetTickCount64Safe(); };
        RemoveUICfgWindowHooks();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        NavigationSite() = TNavigationSite();
        ClearNavigationHistory();
        // Cleared before the manager is, because it points to the back-end the manager owns.
        DefaultCommandOwner = nullptr;
        DoneUICfg();
        DebuggerManager().Clear();
        FreeLangsFilesList();
        FreeFileTypes();
        TextFrameHooks() = TTextFrameHooks();
        GetLayoutManager().Reset();
        ClearIniCache();
        AppState.store(0);
    }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    // Null when no text frame came of the file, so tests assert the result before using it.
    TfmeChild* Open(const std::string& path) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(path, true, false, true, "", true, true));
    }
    TdmDbg& Dbg() const { return *Window->dmDbg(); }
    // Goes from the frame to its tab and then to the tab's image; -1 stands for a tab without an
    // image.
    int TabImage(TCustomChildFrame* f) const { return Run->TabImage(Window->GetFrameTabIndex(f)); }
    // Object names are used rather than captions, so the order of the menus can be checked
    // whatever text they show.
    std::vector<std::string> MenuNames() const {
        std::vector<std::string> r;
        for (QAction* a : Window->menuBar()->actions()) r.push_back(a->objectName().toStdString());
        return r;
    }
    // Sends a press and a release to the centre of the tab with Ctrl held. The events are
    // delivered directly, so the click has been handled when this returns. The release carries no
    // pressed buttons, since the left one is up by then.
    void CtrlClickTab(int index) {
        QTabBar* bar = Window->pc1->tabBar();
        const QPoint at = bar->tabRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::ControlModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::ControlModifier);
        QApplication::sendEvent(bar, &release);
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TRunTarget* Run = nullptr;
    TfrmOutput* Output = nullptr;
    TNodeRunner* Node = nullptr;
    std::vector<std::string> Errors;
    // Advanced by hand in the test of the double click; it stands still otherwise.
    uint64_t Ticks = 10000;
};

TEST_F(ScriptWindowRunTest, TheWindowBuildsTheRunToolbarsMenusAndOutputWindow) {
    // Run and Debug toolbars on the control bar, with drop-down buttons.
    for (QToolBar* bar : {Dbg().ToolBarRun, Dbg().ToolBarDebug}) {
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->parentWidget(), Window->ControlBar1);
    }
    EXPECT_EQ(Dbg().RunButton->popupMode(), QToolButton::MenuButtonPopup);
    // The data module's Run menu follows Project, which ends with the main-file actions.
    std::vector<std::string> names = MenuNames();
    // A name that is missing gives names.size(), which is why the Project menu is checked against
    // the size before its position is used.
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(size_t(at("mnuProject")), names.size());
    EXPECT_EQ(at("mnuRun"), at("mnuProject") + 1);
    EXPECT_EQ(Window->MenuItem("mnuRun"), Dbg().mnuRun);
    QMenu* project = Window->MenuItem("mnuProject")->SubMenu();
    ASSERT_TRUE(project);
    const QList<QAction*> items = project->actions();
    ASSERT_GE(items.size(), 3);
    // Counted from the end, because the entries before these three are not this test's concern: a
    // separator, then the two main-file actions.
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2]->text(), "Main File Is Active Document");
    EXPECT_EQ(items[items.size() - 1]->text(), "Set Active Document As Main File");
    EXPECT_EQ(DbgModule(), &Dbg());
    // The output window's action shows it; clearing the debugger's output empties it.
    EXPECT_EQ(Dbg().actDebugOutput->shortcut(), QKeySequence(QStringLiteral("Ctrl+W, O")));
    // Hidden first, so that finding it shown afterwards is the work of the action.
    DockManager().ShowDockable(Output, false, false);
    Dbg().actDebugOutput->trigger();
    EXPECT_TRUE(DockManager().IsShown(Output));
    Output->AddLine("old");
    DebuggerManager().DoClearOutput();
    EXPECT_EQ(Output->Text(), "");
}

TEST_F(ScriptWindowRunTest, AJavaScriptFileRunsWithNodeAndItsOutputArrives) {
    TfmeChild* a = Open(Write("hello.js", "console.log('hello from node');\nconsole.log(6 * 7);\n"));
    ASSERT_TRUE(a);
    // No main file has been set, so the target follows the active document and IsMain stays false.
    EXPECT_EQ(Window->GetMainFileName(), a->GetFileName()) << "the active document is the run target";
    EXPECT_EQ(Window->GetMainFileChild(), a);
    EXPECT_FALSE(Run->Info().IsMain);
    EXPECT_EQ(TabImage(a), imgDebug) << "a runnable, debuggable document";
    Dbg().UpdateActions();
    EXPECT_TRUE(Dbg().actDebugRun1->isEnabled());
    EXPECT_EQ(Dbg().RunButton->text().trimmed(), "Node") << "the default command's caption";
    // The window is hidden before the run, which makes the later check prove that the run itself
    // brought it up.
    DockManager().ShowDockable(Output, false, false);
    GetLayoutManager().SetLayout("");

    Dbg().actDebugRun1->trigger();
    // The back-end runs the program inside the trigger, so both entries are already there and no
    // waiting is needed.
    ASSERT_EQ(Node->Log.size(), 2u);
    EXPECT_EQ(Node->Log[0], "run " + a->GetFileName() + " 2001");
    EXPECT_EQ(Node->Log[1], "exit 0");
    EXPECT_EQ(Output->Text(), "hello from node\n42");
    EXPECT_TRUE(DockManager().IsShown(Output)) << "a run that captures output shows the output window";
    EXPECT_TRUE(Errors.empty());

    // The other command, chosen from the drop-down, runs through the window too.
    Dbg().RunDropDownMenu->popup(QPoint(0, 0));
    // Looked up by caption after the menu was popped up. The action is triggered only after the
    // menu is hidden, so it has to outlive the hiding.
    QAction* strict = nullptr;
    for (QAction* i : Dbg().RunDropDownMenu->actions())
        if (i->text() == "Node (strict)") strict = i;
    ASSERT_TRUE(strict);
    Dbg().RunDropDownMenu->hide();
    // The output is emptied so that the same text can only come from the second run. The log is
    // not, so the new entries are at index 2 and 3.
    DebuggerManager().DoClearOutput();
    strict->trigger();
    ASSERT_EQ(Node->Log.size(), 4u);
    EXPECT_EQ(Node->Log[2], "run " + a->GetFileName() + " 2002");
    EXPECT_EQ(Output->Text(), "hello from node\n42");
}

TEST_F(ScriptWindowRunTest, TheMainFileIsSetThroughTheWindowAndOutlivesTabChanges) {
    TfmeChild* a = Open(Write("a.js", "var a = 1;\n"));
    TfmeChild* b = Open(Write("b.js", "var b = 2;\n"));
    ASSERT_TRUE(a && b);
    // The file opened last is active and is therefore the target until a main file is set.
    EXPECT_EQ(Window->GetMainFileChild(), b);
    Window->SetMainFileName(a->GetFileName());
    EXPECT_TRUE(Run->Info().IsMain);
    EXPECT_EQ(Window->GetMainFileChild(), a);
    EXPECT_EQ(TabImage(a), imgDebugMain);
    // Only the target's tab has an image, so b loses its own when a becomes the main file.
    EXPECT_EQ(TabImage(b), -1);
    Window->SetActiveChild(a);
    Window->SetActiveChild(b);
    EXPECT_EQ(Window->GetMainFileName(), a->GetFileName()) << "an explicit main file stays";
    // The check mark is worked out in Update, which is called here because no idle pass does it.
    // It is off since b is active while a is the main file.
    Run->actActiveDocIsMain->Update();
    EXPECT_FALSE(Run->actActiveDocIsMain->isChecked());

    // Closing its frame keeps the main file; opening it again finds its frame.
    const std::string aName = a->GetFileName();
    // The name was copied beforehand, as the frame must not be used once it is closed.
    ASSERT_TRUE(Window->CloseChild(Window->SheetOf(a), false));
    EXPECT_EQ(Window->GetMainFileName(), aName);
    EXPECT_EQ(Window->GetMainFileChild(), nullptr);
    // With the frame closed there is no tab to mark, yet the Debug and Run actions still carry the
    // main-file images. The pairs compare both at once.
    EXPECT_EQ(std::make_pair(Dbg().actDebugRun->ImageIndex, Dbg().actDebugRun1->ImageIndex),
              std::make_pair(imgDebugMain, imgRunMain));
    TfmeChild* again = Open(aName);
    ASSERT_TRUE(again);
    EXPECT_EQ(Window->GetMainFileChild(), again);

    // "Main File Is Active Document" clears it: the target follows the active tab again.
    Window->SetActiveChild(b);
    Run->actActiveDocIsMain->trigger();
    EXPECT_FALSE(Run->Info().IsMain);
    EXPECT_EQ(Window->GetMainFileChild(), b);
    // Switching tabs moves the target now, which shows that the mark was really cleared and not
    // just moved to b.
    Window->SetActiveChild(again);
    EXPECT_EQ(Window->GetMainFileChild(), again);

    // Ctrl + double click on the active tab marks it; the project's closing clears the mark.
    CtrlClickTab(Window->GetFrameTabIndex(again));
    // The two clicks come at 10000 and 10200 on the test's clock, close enough to be taken as a
    // double click.
    Ticks += 200;
    CtrlClickTab(Window->GetFrameTabIndex(again));
    EXPECT_TRUE(Run->Info().IsMain);
    EXPECT_EQ(Window->GetMainFileChild(), again);
    FireAppEvent(AppEventProjectClosing, nullptr);
    EXPECT_FALSE(Run->Info().IsMain);
    // The name is empty rather than that of the active document: closing the project drops the
    // target as a whole.
    EXPECT_TRUE(Window->GetMainFileName().empty());
}

TEST_F(ScriptWindowRunTest, SavingUnderANewNameMovesTheTarget) {
    TfmeChild* a = Open(Write("a.js", "var a = 1;\n"));
    ASSERT_TRUE(a);
    const std::string renamed = User.Tmp.Path() + "/docs/renamed.js";
    // Answers the file dialog with the new name; returning true accepts it.
    DialogHooks().SaveFile = [&](TFileDialogParams& p) {
        p.FileName = renamed;
        return true;
    };
    TCustomChildFrame* frame = a;
    ASSERT_TRUE(Window->SaveChild(frame));
    // No main file was set, so the target is the active document and has to take on its new name
    // with it.
    EXPECT_EQ(Window->GetMainFileName(), renamed);
}

TEST_F(ScriptWindowRunTest, CaptionsRequestedFromAWorkerFollowOnTheMainThread) {
    TfmeChild* a = Open(Write("a.js", "var a = 1;\n"));
    ASSERT_TRUE(a);
    EXPECT_EQ(Dbg().RunButton->text().trimmed(), "Node");
    TCommandInfoArray commands;
    // True asks for the run commands, which are the two from the XML; the debug command is not
    // among them.
    ASSERT_TRUE(DebuggerManager().GetCommandsForFileType(Run->Info().FileType, true, commands));
    ASSERT_EQ(commands.size(), 2u);
    // The new document's own queued work settles first.
    while (CheckSynchronize()) {}
    // The default becomes the second command, "Node (strict)". The button still reads "Node"
    // afterwards, because its caption changes only when an update is asked for.
    DebuggerManager().SetDefaultCommand(true, Run->Info().FileType, commands[1].Id, Node);
    EXPECT_EQ(Dbg().RunButton->text().trimmed(), "Node");
    std::thread worker([this] { Window->RequestRunCaptionsUpdate(); });
    // Joining first makes the next check certain: the request has been made, but the main thread
    // has not served its queue, so the old caption must still be there.
    worker.join();
    EXPECT_EQ(Dbg().RunButton->text().trimmed(), "Node") << "queued to the main thread";
    while (CheckSynchronize()) {}
    // The button shows the short caption of the command, not its full "Node (strict)".
    EXPECT_EQ(Dbg().RunButton->text().trimmed(), "Strict");
}

TEST_F(ScriptWindowRunTest, TheNodeEnvironmentsReportsReachTheOutputWindow) {
    DockManager().ShowDockable(Output, false, false);
    // The main window installs both hooks, and they are empty without it, as the end of this test
    // shows.
    ASSERT_TRUE(NodeEnvironmentHooks().ShowOutput && NodeEnvironmentHooks().AddOutputLine);
    while (CheckSynchronize()) {}
    // An install in the background reports from its own thread: queued to the main thread, in order.
    std::thread worker([] {
        NodeEnvironmentHooks().ShowOutput();
        NodeEnvironmentHooks().AddOutputLine("Installing eslint (need internet connection) ...");
        NodeEnvironmentHooks().AddOutputLine("added 1 package");
        NodeEnvironmentHooks().AddOutputLine("Installing eslint (need internet connection): OK");
    });
    // All four calls are in the queue before the main thread serves any, so the text below also
    // checks that they keep their order.
    worker.join();
    while (CheckSynchronize()) {}
    EXPECT_TRUE(DockManager().IsShown(Output));
    EXPECT_EQ(Output->Text(), "Installing eslint (need internet connection) ...\nadded 1 package\n"
                              "Installing eslint (need internet connection): OK");
    // Lines queued for a window that is gone meanwhile are dropped; the hooks go with the window.
    std::thread late([] { NodeEnvironmentHooks().AddOutputLine("late"); });
    // The join makes sure the line is queued before the window is destroyed, and the drain after
    // that must cope with its target being gone.
    late.join();
    Window.reset();
    while (CheckSynchronize()) {}
    EXPECT_FALSE(NodeEnvironmentHooks().ShowOutput);
    EXPECT_FALSE(NodeEnvironmentHooks().AddOutputLine);
}

TEST_F(ScriptWindowRunTest, DebuggerEventsAndStatesReachTheDocumentsAndLayouts) {
    TfmeChild* a = Open(Write("a.js", "var a = 1;\nvar b = 2;\nvar c = 3;\n"));
    ASSERT_TRUE(a && a->DebugPlugin());
    // The events sent below through NotifyDebugEvent carry no debugger, so the active one tells
    // the handlers whose place to read.
    DebuggerManager().SetActiveDebugger(Node);
    // A pause marks the line of the call stack's top in its document.
    Node->SetPausedAt(a->GetFileName(), 2);
    // A paused program is still running as far as the back-end is concerned, so the flag is on
    // before dePaused goes out.
    Node->SetRunningOnly(true);
    NotifyDebugEvent(dePaused);
    ASSERT_TRUE(a->DebugPlugin()->ExecutionMark());
    EXPECT_EQ(a->DebugPlugin()->ExecutionMark()->Line, 2);
    NotifyDebugEvent(deResumed);
    // Resuming has to remove the mark, since the program no longer stands on that line.
    EXPECT_EQ(a->DebugPlugin()->ExecutionMark(), nullptr);
    Node->SetRunningOnly(false);
    // Connected switches to the "debug" layout, stopped back to the default one.
    Node->SetSession(TDebuggerState::Connected, true);
    EXPECT_EQ(GetLayoutManager().LayoutName(), "debug");
    // This uses SetState, unlike the steps above, because the layouts follow the session's states
    // and not the pause and resume events.
    Node->SetSession(TDebuggerState::Stopped, false);
    EXPECT_EQ(GetLayoutManager().LayoutName(), "default");
}

TEST_F(ScriptWindowRunTest, AnOpenedProjectBringsBackTheRunTargetImages) {
    TfmeChild* a = Open(Write("a.js", "var a = 1;\n"));
    TfmeChild* b = Open(Write("b.js", "var b = 2;\n"));
    ASSERT_TRUE(a && b);
    Window->SetMainFileName(a->GetFileName());
    // Wipes the images while the main file stays set, so an image seen later can only come from
    // handling the opened project.
    Run->ResetTabImages();
    ASSERT_EQ(TabImage(a), -1);
    // Adds the started bit without touching the others, as the images are expected back in a
    // program that has finished starting. TearDown sets the state to 0 again.
    AppState.fetch_or(asStarted);
    FireAppEvent(AppEventProjectOpened, nullptr);
    EXPECT_EQ(TabImage(a), imgDebugMain);
    EXPECT_EQ(TabImage(b), -1);
    EXPECT_EQ(Window->GetMainFileChild(), a);
}

TEST_F(ScriptWindowRunTest, UiXmlMenusJoinTheWindowsOwnMenusWhenTheDesktopIsLoaded) {
    // Written after SetUp has created the window, so these menus can only appear through the event
    // fired next. One entry names a menu the window already has, the other a new one.
    TIsolatedUser::WriteFile(UICfgFileName(), "<Config><MainMenu>"
                                              "<menu name=\"mnuTools\"><menuItem caption=\"Mine\" exe=\"true\"/></menu>"
                                              "<menu name=\"Extras\"><menuItem caption=\"First\"/></menu>"
                                              "</MainMenu></Config>");
    FireAppEvent(10, nullptr);
    std::vector<std::string> tools;
    for (QAction* a : Window->MenuItem("mnuTools")->SubMenu()->actions()) tools.push_back(a->text().toStdString());
    ASSERT_GE(tools.size(), 2u);
    // The window's own entry has to survive the merge, with the user's item added after it as the
    // last one.
    EXPECT_NE(std::find(tools.begin(), tools.end(), "Customize Menu"), tools.end());
    EXPECT_EQ(tools.back(), "Mine");
    bool extras = false;
    // Extras matches no menu of the window, so it has to show up as a menu of its own on the menu
    // bar.
    for (QAction* a : Window->menuBar()->actions()) extras = extras || a->text() == "Extras";
    EXPECT_TRUE(extras);
    EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace orvik::test
