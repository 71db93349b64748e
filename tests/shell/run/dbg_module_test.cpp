// The debugger data module on its own: the actions' enabled states, RunOrDebug with a recording
// back-end, the history boxes with their project keys, the server-URL mode and the manager's
// output handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <map>

#include <memory>
#include <stdexcept>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "codemodel/registries/project_hooks.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/gui/dbg_module.h"
#include "debug/gui/output/output_form.h"
#include "debug/model/html_pages.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controls/history_combo.h"

namespace orvik::test {
namespace {

// Records what the module asks of the back-end; a session is played by the test.
class TRecordingDebugger : public TCustomDebugger {
public:
    TRecordingDebugger() { Name = "recording"; }
    // Entries keep call order, so tests compare the whole vector to check both which calls arrived
    // and in what sequence. Tests clear it between steps to look at one step alone.
    std::vector<std::string> Log;
    // Reloads is handed back by CanReload(), and Throws makes Run() fail. Both are set by a test
    // before it triggers the action.
    bool Reloads = false;
    bool Throws = false;

    // Flattens the arguments into one line, with each bool printed as 0 or 1 by std::to_string.
    // Tests match this text literally, some by whole line and some by a fragment such as "step=1
    // redirect=0", so a change to the field order or spacing must be repeated in them.
    bool Run(const std::string& fileName, bool stepFirst, bool redirect, const std::string& args, int32_t cmdId,
             bool noDebug, const std::string& msg, bool runInJob, bool interactive,
             const std::string& workDir) override {
        // Throws before the log entry is made, so a failed start leaves Log untouched.
        if (Throws) throw std::runtime_error("cannot start");
        Log.push_back("run " + fileName + " step=" + std::to_string(stepFirst) + " redirect=" +
                      std::to_string(redirect) + " args=" + args + " cmd=" + std::to_string(cmdId) +
                      " noDebug=" + std::to_string(noDebug) + " msg=" + msg + " job=" + std::to_string(runInJob) +
                      " interactive=" + std::to_string(interactive) + " dir=" + workDir);
        return true;
    }
    // The step, pause and resume overrides only log. They leave Running and Paused alone, so any
    // change a test sees in those flags comes from the code around them.
    void DoStepInto() override { Log.push_back("into"); }
    void DoStepOver() override { Log.push_back("over"); }
    void DoStepOut() override { Log.push_back("out"); }
    void DoPause() override { Log.push_back("pause"); }
    void DoResume(bool) override { Log.push_back("resume"); }
    bool CanReload() override { return Reloads; }
    bool Pausable = true;
    bool CanPause() override { return Pausable; }
    bool Disconnect() override {
        Log.push_back("disconnect");
        return true;
    }
    // Puts the back-end into a chosen state without starting a program. It can be called
    // repeatedly in one test: an existing session of this debugger is kept and only the three
    // flags change.
    void Play(bool running, bool paused, bool redirect) {
        // the run's session, as a started run has it (the actions read it)
        const TDebugSession* s = DebuggerManager().Session();
        // A session is needed only when the manager has none or it belongs to another debugger.
        // Reporting the Starting state is what makes the manager set one up, and the flags are
        // stored after that so they have the last word.
        if (!s || s->Debugger() != this) DebuggerManager().NoteDebuggerState(*this, TDebuggerState::Starting);
        Running.store(running);
        Paused.store(paused);
        Redirect = redirect;
    }
};

// A project that only remembers whether it was marked as modified, so a test can see that a
// command touched it.
class TTestProject : public TProjectBase {
public:
    bool Modified = false;
    void SetModified(bool value) override { Modified = value; }
};

// Builds a fresh module over one recording back-end for each test. The manager, the hooks, the
// active project, RedirOutput and AppState are global, so whatever a test changes there has to be
// put back in TearDown() or it would leak into the next test.
class DbgModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        // Drops whatever debuggers are registered before adding the recording one, so that one is
        // the back-end the tests talk to.
        DebuggerManager().Clear();
        // Ownership moves to the manager with the unique_ptr. D is a borrowed pointer that stays
        // usable until DebuggerManager().Clear() in TearDown().
        D = static_cast<TRecordingDebugger*>(
            DebuggerManager().RegisterDebugger(std::make_unique<TRecordingDebugger>()));
        DebuggerManager().SetActiveDebugger(D);
        // The recording back-end runs and debugs scripts: a run finds its command.
        TCommandInfo script;
        // The type is looked up from a .js name, the same extension as the main file "/p/a.js"
        // used by the run tests, so the command matches that file.
        script.FileType = GetFileTypeByName("/p/a.js", false);
        script.Owner = D;
        // The same command is registered under both flags, so runs with and without debugging both
        // find D as the owner.
        DebuggerManager().SetCommands(false, {script});
        DebuggerManager().SetCommands(true, {script});
        // The project events carry a void pointer. This hook treats it as a TJSONConfig, so tests
        // can pass the address of a local config to FireAppEvent(). The pointer must be exactly of
        // that type, since the static_cast checks nothing.
        DebugHooks().ProjectConfigOf = [](void* data) { return static_cast<TJSONConfig*>(data); };
        RedirOutput = false;
        M = std::make_unique<TdmDbg>();
        // Reads Active at call time, so a test can change the active document after the module is
        // built.
        M->Hooks.ActiveFileName = [this] { return Active; };
        // Each change of run target is recorded as a name, with " pinned" added when the flag is
        // set. For example, a pinned a.html is stored as "a.html pinned".
        M->Hooks.SetActiveRunFile = [this](const std::string& name, bool pinned) {
            Targets.push_back(name + (pinned ? " pinned" : ""));
            // The module must hold this flag while it calls out, so that its own change of target
            // can be told from one made elsewhere.
            EXPECT_TRUE(M->InServerUrlChange);
        };
    }
    // The order matters. The session is ended first, because freeing the module during a run
    // disconnects it. D is used before Clear() destroys it, and the hooks are reset only after the
    // module is gone.
    void TearDown() override {
        D->Play(false, false, false);
        M.reset();
        // Runs the calls still queued for the main thread until none is left, so work deferred by
        // one test cannot run inside the next.
        while (CheckSynchronize()) {}
        SetActiveProject(nullptr);
        DebugHooks() = TDebugHooks();
        DebuggerManager().Clear();
        RedirOutput = false;
        AppState.store(0);
    }
    // The enabled state is computed by Update(), so it is refreshed first. Reading isEnabled()
    // alone could return the answer for an earlier state.
    bool Enabled(TAction* a) {
        a->Update();
        return a->isEnabled();
    }

    // Declared first, so it is constructed before the module and destroyed after it.
    TIsolatedUser User;
    TRecordingDebugger* D = nullptr;
    std::unique_ptr<TdmDbg> M;
    std::string Active;
    std::vector<std::string> Targets;
};

TEST_F(DbgModuleTest, ActionsFollowTheSessionTheAnswersAndThePlugin) {
    struct Case {
        const char* name;
        // These are the inputs of a row, and the next group holds the expected enabled states. In
        // the rows below, Debug is on when nothing runs or the run is paused, Break Execution is
        // on for a running or redirected program, and Pause needs a program that runs and is not
        // paused.
        bool running, paused, redirect, canRun, canDebug, plugin, reloads;
        // Debug (also Debug..., Step Over, Step Into), Run, Run..., Refresh, Step Out, Break, Toggle, Pause
        bool debug, run, runAlt, refresh, stepOut, breakExec, toggle, pause;
    };
    // In "idle, cannot run" both answers are false, yet Debug stays enabled. The refusal takes
    // effect when the action is executed, which RunOrDebugStartsOrGoesOn checks. Only "Run Without
    // Debugging..." goes grey on the answer of OnCanRun.
    const Case cases[] = {
        {"idle", false, false, false, true, true, false, false, true, true, true, false, false, false, false, false},
        {"idle, cannot run", false, false, false, false, false, false, false, true, true, false, false, false, false,
         false, false},
        {"running", true, false, false, true, true, false, true, false, false, true, true, false, true, false, true},
        {"paused", true, true, false, true, true, true, true, true, true, true, true, true, true, true, false},
        {"redirected run", false, false, true, true, false, false, false, false, false, true, false, false, true,
         false, false},
        {"running, cannot run", true, false, false, false, true, false, false, false, false, false, false, false, true,
         false, true},
    };
    // The table needs only null against non-null here. The address does not belong to a real
    // plugin, so nothing may be called through it, and it is set back to null at the end of the
    // test.
    TDebugSupportPlugin* somePlugin = reinterpret_cast<TDebugSupportPlugin*>(this);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D->Play(c.running, c.paused, c.redirect);
        D->Reloads = c.reloads;
        M->OnCanRun = [&] { return c.canRun; };
        M->OnCanDebug = [&] { return c.canDebug; };
        M->DebugPlugin = c.plugin ? somePlugin : nullptr;
        for (TAction* a : {M->actDebugRun, M->actDebugRunAlt, M->actDebugStepOver, M->actDebugStepInto})
            EXPECT_EQ(Enabled(a), c.debug) << a->Name();
        EXPECT_EQ(Enabled(M->actDebugRun1), c.debug);
        EXPECT_EQ(Enabled(M->actDebugRun1Alt), c.runAlt) << "follows OnCanRun, also during a session";
        EXPECT_EQ(Enabled(M->actDebugRefresh), c.refresh);
        EXPECT_EQ(Enabled(M->actDebugStepOut), c.stepOut);
        EXPECT_EQ(Enabled(M->actDebugBreakExec), c.breakExec);
        EXPECT_EQ(Enabled(M->actToggleBreakpoint), c.toggle);
        EXPECT_EQ(Enabled(M->actClearAllBreakpoints), c.toggle);
        EXPECT_EQ(Enabled(M->actDebugPause), c.pause);
        for (TAction* a : {M->actDebug, M->actDebugShowApps, M->actDebugLocals, M->actDebugWatch,
                           M->actDebugRedirOutput, M->actDebugOutput})
            EXPECT_TRUE(Enabled(a)) << a->Name();
        // Run To Cursor is expected off and hidden in each row, whatever the session state.
        EXPECT_FALSE(Enabled(M->actDebugGotoCursor));
        EXPECT_FALSE(M->actDebugGotoCursor->isVisible());
    }
    // A back-end that cannot pause a running program (pdb) keeps Pause off.
    D->Play(true, false, false);
    // The state is the same as in the "running" row, where Pause is on, so CanPause() is the only
    // thing that can turn it off.
    D->Pausable = false;
    EXPECT_FALSE(Enabled(M->actDebugPause));
    M->DebugPlugin = nullptr;
}

TEST_F(DbgModuleTest, ActionsHaveTheirCaptionsKeysTagsAndImages) {
    struct Case {
        TAction* action;
        const char* caption;
        const char* keys;
        int tag, image;
    };
    // An empty key text stands for an action without a shortcut, and QKeySequence turns it into an
    // empty sequence that compares equal. "Ctrl+W, O" is a chord of two key presses in a row.
    const Case cases[] = {
        {M->actDebug, "Run", "", 0, -1},
        {M->actDebugRun, "Debug", "F9", 1, imgDebug},
        {M->actDebugRunAlt, "Debug...", "Alt+F9", 0, -1},
        {M->actDebugRun1, "Run Without Debugging", "Ctrl+F9", 6, imgRun},
        {M->actDebugRun1Alt, "Run Without Debugging...", "Ctrl+Alt+F9", 0, -1},
        {M->actDebugRefresh, "Refresh", "Shift+F9", 0, -1},
        {M->actDebugStepOver, "Step Over", "F8", 2, imgStepOver},
        {M->actDebugStepInto, "Step Into", "F7", 3, imgStepInto},
        {M->actDebugStepOut, "Step Out", "Shift+F8", 4, imgStepOut},
        {M->actDebugGotoCursor, "Run To Cursor", "Shift+F7", 5, imgGotoCursor},
        {M->actDebugBreakExec, "Break Execution", "Ctrl+F2", 7, imgBreakExec},
        {M->actToggleBreakpoint, "Toggle Breakpoint", "", 8, imgToggleBreakpoint},
        {M->actClearAllBreakpoints, "Clear All Breakpoints In File", "", 9, imgClearBreakpoints},
        {M->actDebugShowApps, "Running Documents", "", 10, -1},
        {M->actDebugLocals, "Local Variables", "Ctrl+Alt+L", 11, -1},
        {M->actDebugWatch, "Watches", "Ctrl+Alt+W", 12, -1},
        {M->actDebugRedirOutput, "Redirect Output", "", 14, imgRedirOutput},
        {M->actDebugOutput, "Output", "Ctrl+W, O", 15, -1},
        {M->actDebugPause, "Pause", "", 16, imgPause},
    };
    // Ties the table to the action list: adding an action without giving it a row here fails the
    // test.
    EXPECT_EQ(M->ActionList()->Count(), int(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.action->Caption(), c.caption);
        EXPECT_EQ(c.action->shortcut(), QKeySequence(QString::fromLatin1(c.keys)));
        EXPECT_EQ(c.action->Tag, c.tag);
        EXPECT_EQ(c.action->ImageIndex, c.image);
        EXPECT_EQ(c.action->Category, "Debug");
    }
    // shortcut() in the loop returns only the first key of an action, so the second key has to be
    // checked through the full list.
    EXPECT_EQ(M->actDebugRun->shortcuts(), (QList<QKeySequence>{QKeySequence("F9"), QKeySequence("F5")}))
        << "F5 acts as F9";
    EXPECT_EQ(M->actDebugWatch->Hint(), "Watch List");
    EXPECT_EQ(M->actDebugStepOut->Hint(), "Step out of the current procedure");
}

TEST_F(DbgModuleTest, RunOrDebugStartsOrGoesOn) {
    std::vector<std::string> asked;
    bool cancel = false;
    M->OnCanDebug = [] { return true; };
    M->OnCanRun = [] { return true; };
    // The callback supplies the main file at the last moment and can stop the run through its
    // second parameter. LastNoDebug must already be set when it is called, as the recorded "debug"
    // shows.
    M->OnBeforeRun = [&](QObject* sender, bool& c) {
        EXPECT_EQ(sender, M.get());
        asked.push_back(M->LastNoDebug ? "run" : "debug");
        M->MainFile = "/p/a.js";
        c = cancel;
    };
    RedirOutput = true;
    M->SetRunArgs(std::string("--one two"));
    M->ServerPathCombo->SetText("http://h:1/=web");
    M->actDebugRun->Execute();
    ASSERT_EQ(D->Log.size(), 1u);
    EXPECT_EQ(D->Log[0],
              "run /p/a.js step=0 redirect=1 args=--one two cmd=0 noDebug=0 msg= job=1 interactive=1 dir=");
    EXPECT_EQ(asked, std::vector<std::string>{"debug"});
    EXPECT_GE(M->RunArgsCombo->IndexOfItem("--one two"), 0) << "the arguments join their history";
    EXPECT_GE(M->ServerPathCombo->IndexOfItem("http://h:1/=web/"), 0) << "so does the mapping, in normal form";
    // The override cursor is global to the application, so one left behind would stay on screen
    // after the start.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // F8 and F7 without a session start with StepFirst; Ctrl+F9 runs without debugging.
    RedirOutput = false;
    D->Log.clear();
    // With no session played, the step keys have nothing to step through. They start a new debug
    // run that stops at once, hence step=1 in the first two entries.
    M->actDebugStepOver->Execute();
    M->actDebugStepInto->Execute();
    M->actDebugRun1->Execute();
    ASSERT_EQ(D->Log.size(), 3u);
    EXPECT_NE(D->Log[0].find("step=1 redirect=0"), std::string::npos) << D->Log[0];
    EXPECT_NE(D->Log[1].find("step=1"), std::string::npos);
    EXPECT_NE(D->Log[2].find("step=0 redirect=0 args=--one two cmd=0 noDebug=1"), std::string::npos) << D->Log[2];
    EXPECT_TRUE(M->LastNoDebug);

    // Cancel, or no main file, starts nothing.
    D->Log.clear();
    cancel = true;
    M->actDebugRun->Execute();
    cancel = false;
    // Unlike the first callback, this one does not fill in MainFile, so the name cleared below
    // stays empty and there is nothing to run.
    M->OnBeforeRun = [](QObject*, bool&) {};
    M->MainFile.clear();
    M->actDebugRun->Execute();
    EXPECT_TRUE(D->Log.empty());

    // Answers that refuse leave the keys dead.
    M->OnCanDebug = [] { return false; };
    // The file name is put back so that the refusal is the only reason left for not starting. An
    // unset OnCanDebug is then expected to count as a refusal too.
    M->MainFile = "/p/a.js";
    M->actDebugRun->Execute();
    EXPECT_TRUE(D->Log.empty());
    M->OnCanDebug = nullptr;
    M->actDebugRun->Execute();
    EXPECT_TRUE(D->Log.empty());

    // A failing start gives the cursor back.
    D->Throws = true;
    // Called directly, because with OnCanDebug unset the action would stop before it reached the
    // back-end. The exception must pass through to the caller, and the cursor must still be
    // restored on that path.
    EXPECT_THROW(M->RunOrDebug(false, false), std::runtime_error);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DbgModuleTest, KeysDuringASession) {
    M->OnCanDebug = [] { return true; };
    M->OnCanRun = [] { return true; };
    bool before = false;
    M->OnBeforeRun = [&](QObject*, bool&) { before = true; };
    // Paused: F9 continues, the step keys step.
    D->Play(true, true, false);
    M->actDebugRun->Execute();
    EXPECT_EQ(D->Log, std::vector<std::string>{"resume"});
    for (TAction* a : {M->actDebugStepOver, M->actDebugStepInto, M->actDebugStepOut}) {
        // Set again before each key, so that each step begins from a paused session whatever the
        // one before left behind.
        D->Paused.store(true);
        a->Execute();
    }
    EXPECT_EQ(D->Log, (std::vector<std::string>{"resume", "over", "into", "out"}));
    EXPECT_FALSE(before) << "a session goes on without the before-run question";

    // Pause and Break Execution.
    D->Log.clear();
    D->Play(true, false, false);
    M->actDebugPause->Execute();
    EXPECT_EQ(D->Log, std::vector<std::string>{"pause"});

    // Ctrl+F9 while paused: breakpoints gone, the program continues, the session ends on our side.
    D->Log.clear();
    D->Play(true, true, false);
    M->actDebugRun1->Execute();
    // The order is part of the contract: the program is let go before the connection is dropped,
    // otherwise it would be left standing at its stop.
    EXPECT_EQ(D->Log, (std::vector<std::string>{"resume", "disconnect"}));
    // The recording Disconnect() does not touch Running, so the cleared flag shows that the
    // session was closed by the calling side.
    EXPECT_FALSE(D->Running.load());
    EXPECT_TRUE(M->LastNoDebug);
    EXPECT_FALSE(before);
}

TEST_F(DbgModuleTest, FreeingTheModuleStopsTheSession) {
    D->Play(true, false, false);
    // Only the module goes away here. The manager still owns D, so its flags and log can be read
    // afterwards, and the second reset in TearDown() does nothing.
    M.reset();
    EXPECT_FALSE(D->Running.load());
    EXPECT_EQ(D->Log, std::vector<std::string>{"disconnect"});
}

TEST_F(DbgModuleTest, TheDropDownsAndTheirKeysAskForTheRunMenu) {
    std::vector<std::string> calls;
    // The third value tells the two ways in apart: 0 when the menu is already opening and needs
    // only its items, 1 when a key was pressed and the menu has yet to be popped up.
    M->OnRunMenu = [&](QMenu* menu, bool noDebug, bool popup) {
        calls.push_back(menu->objectName().toStdString() + " " + std::to_string(noDebug) + " " +
                        std::to_string(popup));
    };
    M->OnCanRun = [] { return true; };
    // Emitting the signal by hand plays the opening of the menu without showing a window or
    // entering its event loop.
    emit M->DebugDropDownMenu->aboutToShow();
    emit M->RunDropDownMenu->aboutToShow();
    M->actDebugRunAlt->Execute();
    M->actDebugRun1Alt->Execute();
    EXPECT_EQ(calls, (std::vector<std::string>{"DebugDropDownMenu 0 0", "RunDropDownMenu 1 0", "DebugDropDownMenu 0 1",
                                               "RunDropDownMenu 1 1"}));
}

TEST_F(DbgModuleTest, RedirectOutputMarksTheProjectModified) {
    M->actDebugRedirOutput->Execute();
    EXPECT_TRUE(RedirOutput) << "without a project only the flag flips";
    // The check mark follows the global flag only after an update.
    M->actDebugRedirOutput->Update();
    EXPECT_TRUE(M->actDebugRedirOutput->isChecked());
    auto project = std::make_shared<TTestProject>();
    SetActiveProject(project);
    // The flag is true from the first call, so this one turns it off, and now there is a project
    // to mark.
    M->actDebugRedirOutput->Execute();
    EXPECT_FALSE(RedirOutput);
    EXPECT_TRUE(project->Modified);
}

TEST_F(DbgModuleTest, ProjectSettingsComeAndGoWithTheProjectEvents) {
    // Defaults: nothing written but the arguments' history.
    M->RunArgsCombo->AddHistoryItem("--a", false);
    M->RunArgsCombo->AddHistoryItem("x y", false);
    TJSONConfig saved;
    saved.WriteString("mainFile", "a.js");
    FireAppEvent(AppEventProjectSaving, &saved);
    EXPECT_EQ(saved.ReadString("Args", ""), "--a,\"x y\"");
    EXPECT_FALSE(saved.TryOpenKey("WebServer", false)) << "default items without the ignore flag";

    // An empty history deletes "Args"; the ignore flag is written only as True.
    M->RunArgsCombo->SetHistoryItems({});
    M->IgnoreServerPath = true;
    FireAppEvent(AppEventProjectSaving, &saved);
    EXPECT_EQ(saved.ReadString("Args", "none"), "none");
    EXPECT_TRUE(saved.ReadBoolean("WebServer/IgnoreServerPath", false));
    EXPECT_EQ(saved.ReadString("WebServer/ServerPath", "none"), "none");
    EXPECT_EQ(saved.ReadString("mainFile", ""), "a.js");

    // A bare URL: "Value" saved, "mainFile" deleted.
    M->IgnoreServerPath = false;
    M->ServerPathCombo->SetText("http://h:8080/");
    M->ServerComboChange();
    EXPECT_TRUE(M->ServerUrlMode);
    M->CommitServerText();
    TJSONConfig bare;
    // Written beforehand so that its removal can be seen. Outside the bare-URL mode the same key
    // survived the save above.
    bare.WriteString("mainFile", "a.js");
    FireAppEvent(AppEventProjectSaving, &bare);
    EXPECT_EQ(bare.ReadString("WebServer/Value", ""), "http://h:8080/");
    EXPECT_EQ(bare.ReadString("mainFile", "none"), "none");
    EXPECT_NE(bare.ReadString("WebServer/ServerPath", "").find("http://h:8080/"), std::string::npos);

    // Event 18 ends the bare-URL mode; loading the saved project brings it back after the event.
    FireAppEvent(AppEventProjectOpening, nullptr);
    EXPECT_FALSE(M->ServerUrlMode);
    // Targets and the text are emptied, so what is found afterwards can come only from loading the
    // project.
    Targets.clear();
    M->ServerPathCombo->SetText(std::string());
    FireAppEvent(AppEventProjectSettingsLoaded, &bare);
    EXPECT_EQ(M->GetServerText(), "") << "applied after the event";
    // The server text is applied by a call queued to the main thread. Before the queue is run the
    // text is still empty, and after it the URL, the mode and the pinned target are all in place.
    while (CheckSynchronize()) {}
    EXPECT_EQ(M->GetServerText(), "http://h:8080/");
    EXPECT_TRUE(M->ServerUrlMode);
    EXPECT_EQ(Targets, std::vector<std::string>{GetEmptyHtmlFile() + " pinned"});
    EXPECT_EQ(M->ServerPathCombo->HistoryItems(),
              (std::vector<std::string>{"http://h:8080/", "http://localhost:3000/=source/path/"}));

    // A project without the keys: the defaults.
    M->RunArgsCombo->AddHistoryItem("--left", false);
    TJSONConfig empty;
    FireAppEvent(AppEventProjectOpening, nullptr);
    FireAppEvent(AppEventProjectSettingsLoaded, &empty);
    while (CheckSynchronize()) {}
    EXPECT_TRUE(M->RunArgsCombo->HistoryItems().empty());
    EXPECT_EQ(M->ServerPathCombo->HistoryItems(), std::vector<std::string>{"http://localhost:3000/=source/path/"});
    EXPECT_EQ(M->GetServerText(), "");
    EXPECT_FALSE(M->IgnoreServerPath);

    // Args and mappings (normalized on load) come back.
    TJSONConfig full;
    full.WriteString("Args", "--x,\"a b\"");
    // An item with blanks is quoted in comma text.
    full.WriteString("WebServer/ServerPath", "\"http:\\\\h:3000\\app = web\\site\"");
    full.WriteBoolean("WebServer/IgnoreServerPath", true);
    FireAppEvent(AppEventProjectSettingsLoaded, &full);
    // No queued calls are run first: the two histories and the ignore flag are expected to be set
    // within the event itself.
    EXPECT_EQ(M->RunArgsCombo->HistoryItems(), (std::vector<std::string>{"--x", "a b"}));
    EXPECT_EQ(M->ServerPathCombo->HistoryItems(), std::vector<std::string>{"http://h:3000/app/=web/site/"});
    EXPECT_TRUE(M->IgnoreServerPath);
}

TEST_F(DbgModuleTest, TypingTheServerTextSwitchesTheRunTarget) {
    Active = "/p/index.html";
    M->ServerPathCombo->show();
    QLineEdit* edit = M->ServerPathCombo->lineEdit();
    ASSERT_TRUE(edit);
    // Each key changes the text, so the module sees every partial URL on the way. That is why only
    // the last recorded target is compared.
    QTest::keyClicks(edit, "http://h:9000/");
    EXPECT_TRUE(M->ServerUrlMode);
    EXPECT_FALSE(M->IgnoreServerPath);
    ASSERT_FALSE(Targets.empty());
    EXPECT_EQ(Targets.back(), GetEmptyHtmlFile() + " pinned") << "a bare URL pins the empty page";
    // While the mode is on, a new run target selects nothing.
    M->SelectServerPath("/p/source/path/a.html");
    EXPECT_EQ(M->GetServerText(), "http://h:9000/");
    QTest::keyClicks(edit, "=www");
    EXPECT_FALSE(M->ServerUrlMode);
    EXPECT_EQ(Targets.back(), "/p/index.html") << "a mapping makes the active document the target";
    EXPECT_FALSE(M->InServerUrlChange);
    edit->selectAll();
    // Emptying the text by hand sets the ignore flag, and the later SelectServerPath() must
    // respect it and not fill the text again.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_TRUE(M->IgnoreServerPath) << "an emptied text means no mapping";
    M->SelectServerPath("/p/source/path/a.html");
    EXPECT_EQ(M->GetServerText(), "");
    M->ServerPathCombo->hide();
}

TEST_F(DbgModuleTest, SelectAndAddServerPaths) {
    auto project = std::make_shared<TTestProject>();
    // The root makes "/p/source/path/a.html" relative as "source/path/a.html", which lies under
    // the "source/path/" of the default mapping.
    project->SetRootDir("/p/");
    SetActiveProject(project);
    M->SelectServerPath("/p/source/path/a.html");
    EXPECT_EQ(M->GetServerText(), "http://localhost:3000/=source/path/");
    // A path without a match clears the text; the mapping selected just before must not stay.
    M->SelectServerPath("/p/Source/path/a.html");
    EXPECT_EQ(M->GetServerText(), "") << "a case difference does not match";
    M->SelectServerPath("/p/other/a.html");
    EXPECT_EQ(M->GetServerText(), "");

    // A new mapping is added and selected for the active document; an old one is replaced in place.
    Active = "/p/site/index.html";
    // The second argument names the mapping to replace. No such item is in the history, so the new
    // one is simply added. It is also selected, because the active document lies under "site/".
    M->AddServerPath("http://localhost:8000=site", "http://localhost:3000/=elsewhere/");
    EXPECT_EQ(M->GetServerText(), "http://localhost:8000/=site/");
    // Here the old mapping does exist. The history keeps two items and the new one takes the old
    // one's place after the default.
    M->AddServerPath("http://localhost:8001=site", "http://localhost:8000/=site/");
    EXPECT_EQ(M->ServerPathCombo->HistoryItems(),
              (std::vector<std::string>{"http://localhost:3000/=source/path/", "http://localhost:8001/=site/"}));
    EXPECT_EQ(M->GetServerText(), "http://localhost:8001/=site/") << "the selected item's text follows";
    // This text belongs to no item, so replacing a mapping that is not selected must leave it as
    // the user typed it.
    M->ServerPathCombo->SetText("typed");
    M->AddServerPath("http://localhost:3001=source/path", "http://localhost:3000/=source/path/");
    EXPECT_EQ(M->GetServerText(), "typed") << "another item keeps the current text";
    EXPECT_GE(M->ServerPathCombo->IndexOfItem("http://localhost:3001/=source/path/"), 0);

    // The ignore flag leaves the text empty.
    M->IgnoreServerPath = true;
    M->SelectServerPath("/p/source/path/a.html");
    EXPECT_EQ(M->GetServerText(), "");
}

TEST_F(DbgModuleTest, OutputHandlersReachTheOutputWindow) {
    TfrmOutput output;
    frmOutput = &output;
    std::vector<std::string> shown;
    M->Hooks.ShowWindow = [&](QWidget* w, bool activate) {
        shown.push_back(w == &output && activate ? "output activated" : "other");
    };
    TDebuggerManager& m = DebuggerManager();
    // The result is the index of the line written. With the last argument true the text is joined
    // to the line before, so the second call returns 0 again and the window holds the single line
    // "one more".
    EXPECT_EQ(m.AddLine("one", D, false), 0);
    EXPECT_EQ(m.AddLine(" more", D, true), 0);
    EXPECT_EQ(output.Text(), "one more");
    // The debugger's address is kept as the tag of the line, which ties each line to the back-end
    // that wrote it.
    EXPECT_EQ(output.LineTag(0), reinterpret_cast<intptr_t>(D));
    m.DoConsoleShow();
    EXPECT_EQ(shown, std::vector<std::string>{"output activated"});
    m.DoClearOutput();
    EXPECT_EQ(output.Text(), "");
    // During shutdown nothing is added and Continue comes back unchanged.
    AppState.store(asTerminating);
    // Calls the handler directly. With AppState at asTerminating it hands back its last argument
    // as a number, so true gives 1 and false gives 0, and the window stays empty.
    EXPECT_EQ(M->DoAddLine("late", D, true), 1);
    EXPECT_EQ(M->DoAddLine("late", D, false), 0);
    EXPECT_EQ(output.LineCount(), 0);
    AppState.store(0);
    // The window is a local variable, so the global pointer has to be cleared before it goes out
    // of scope.
    frmOutput = nullptr;
}

TEST_F(DbgModuleTest, TheToolbarsAndTheRunMenu) {
    QWidget parent;
    auto bars = M->CreateToolbars(&parent, &parent);
    ASSERT_EQ(bars[0], M->ToolBarDebug);
    ASSERT_EQ(bars[1], M->ToolBarRun);
    EXPECT_EQ(M->ToolBarDebug->objectName(), "ToolBarDebug");
    EXPECT_EQ(M->ToolBarDebug->windowTitle(), "Debug");
    EXPECT_EQ(M->ToolBarRun->objectName(), "ToolBarRun");
    EXPECT_EQ(M->ToolBarRun->windowTitle(), "Run");
    // A null entry marks the place of a separator. The comparison goes by position, so the order
    // of the buttons is checked as well.
    std::vector<QAction*> expect = {M->actDebugRun, M->actDebugRun1, M->actDebugPause, M->actDebugBreakExec, nullptr,
                                    M->actDebugStepOver, M->actDebugStepInto, M->actDebugStepOut,
                                    M->actToggleBreakpoint, M->actClearAllBreakpoints};
    const QList<QAction*> got = M->ToolBarDebug->actions();
    ASSERT_EQ(size_t(got.size()), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        if (!expect[i]) EXPECT_TRUE(got[qsizetype(i)]->isSeparator());
        else EXPECT_EQ(got[qsizetype(i)], expect[i]) << i;
    }
    EXPECT_EQ(M->DebugButton->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(M->DebugButton->menu(), M->DebugDropDownMenu);
    EXPECT_EQ(M->RunButton->menu(), M->RunDropDownMenu);
    EXPECT_EQ(M->RunButton->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << "caption shown";
    EXPECT_EQ(M->RunButton->toolTip(), "Run Without Debugging");
    EXPECT_EQ(M->ToolBarRun->actions().first(), M->actDebugRedirOutput);
    EXPECT_EQ(M->RunArgsCombo->parentWidget(), M->ToolBarRun);
    EXPECT_EQ(M->ServerPathCombo->parentWidget(), M->ToolBarRun);
    EXPECT_EQ(M->RunArgsCombo->width(), 220);
    EXPECT_EQ(M->ServerPathCombo->width(), 350);
    EXPECT_EQ(M->RunArgsCombo->toolTip(), "Command-Line Arguments or URL Params(?name=value)");
    EXPECT_TRUE(M->RunArgsCombo->Sorted());

    QMenu bar, view;
    bar.addAction("File");
    bar.addAction("Help");
    M->actDebugShowApps->setVisible(false);
    // Index 1 puts the new menu between the two existing ones, giving File, Run, Help. The window
    // actions go into the separate view menu and are absent from the Run menu.
    TqxMenuItem* run = M->BuildRunMenu(&bar, 1, &view);
    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_EQ(bar.actions()[1], run);
    // Reduces a menu to plain strings. The "&" that marks a mnemonic letter is removed, because it
    // is not part of the caption being compared.
    auto texts = [](QMenu* m) {
        std::vector<std::string> r;
        for (QAction* a : m->actions()) r.push_back(a->isSeparator() ? "-" : a->text().remove('&').toStdString());
        return r;
    };
    EXPECT_EQ(texts(&view), (std::vector<std::string>{"-", "Watches", "Local Variables", "Output"}));
    EXPECT_EQ(texts(run->SubMenu()),
              (std::vector<std::string>{"Debug", "Debug...", "Run Without Debugging", "Run Without Debugging...",
                                        "Refresh", "Pause", "Break Execution", "-", "Step Over", "Step Into",
                                        "Step Out", "-", "Toggle Breakpoint", "Clear All Breakpoints In File", "-",
                                        "Redirect Output"}));
}

TEST_F(DbgModuleTest, TheDebugWindowsToggleThroughTheDockHooks) {
    QWidget locals, watch, output;
    std::map<QWidget*, bool> visible;
    std::vector<std::string> made;
    M->Hooks.CreateWindow = [&](const std::string& name) -> QWidget* {
        made.push_back(name);
        if (name == "frmLocals") return &locals;
        if (name == "frmWatch") return &watch;
        if (name == "frmOutput") {
            frmOutput = nullptr;
            return &output;
        }
        // An unknown name, such as "frmDbgApps" at the end of this test, yields no window. The
        // module must accept that and leave its pointer null.
        return nullptr;
    };
    // The map adds a missing window as false, so the first toggle shows it and the next one hides
    // it.
    M->Hooks.ToggleWindow = [&](QWidget* w) { visible[w] = !visible[w]; };
    M->Hooks.IsWindowShown = [&](QWidget* w) { return visible[w]; };
    M->actDebugLocals->Execute();
    M->actDebugWatch->Execute();
    M->actDebugLocals->Update();
    EXPECT_TRUE(M->actDebugLocals->isChecked());
    // No Update() is called on this action here, so its check mark must be right after Execute()
    // alone.
    EXPECT_TRUE(M->actDebugWatch->isChecked());
    EXPECT_FALSE(M->actDebugOutput->isChecked()) << "unchecked while there is no Output window";
    M->actDebugLocals->Execute();
    EXPECT_FALSE(M->actDebugLocals->isChecked());
    // Locals has been executed twice by now but appears once: the second call toggles the window
    // it already has.
    EXPECT_EQ(made, (std::vector<std::string>{"frmLocals", "frmWatch"})) << "made once";
    M->actDebugShowApps->Execute();
    EXPECT_EQ(made.back(), "frmDbgApps");
    EXPECT_FALSE(M->frmDbgApps);
}

}  // namespace
}  // namespace orvik::test
