// The program's main window debugging a JavaScript file with the real node and a new user's files:
// Debug with the default "debug.xml" drives node over the DevTools protocol; the script stops at its
// breakpoint, and its output and the session's end reach the Output window.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/common/common_debugger.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/gui/dbg_module.h"
#include "debug/gui/output/output_form.h"
#include "debug/chrome/chrome_debugger.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "tests/debug/framework/protocol_answers.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// The path is settled once, on the first call, and kept for the whole process. An executable
// /usr/bin/node wins over whatever the search for "node" finds. SetUp calls this before it makes
// its own link, so the search cannot find that link and make it point to itself.
const std::string& DebianNode() {
    static const std::string path =
        ::access("/usr/bin/node", X_OK) == 0 ? std::string("/usr/bin/node") : ResolveProgramPath("node");
    return path;
}

// The tests rely on these line numbers: 2 computes c, 3 returns and 5 makes the call. f(10, 2)
// gives c = 12 and returns 24, and without arguments slice(2).length is 0, so the output is
// "result 24 0".
const char* const Script =
    "function f(a, b) {\n"
    "  const c = a + b;\n"
    "  return c * 2;\n"
    "}\n"
    "console.log('result', f(10, 2), process.argv.slice(2).length);\n";

// A fixture that runs a whole debug session from the test's own thread. Preparation has two steps:
// SetUp registers the back-ends, and OpenWindow fills the user's folder and creates the window, so
// a test can write its own definitions in between. A test then triggers the window's actions and
// waits with Serve, while States collects each reported debugger state and Errors each message
// shown.
class ScriptWindowDebugNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DebianNode().empty()) << "node is needed for this test (Debian nodejs)";
        // The link puts this node into the user's Bin folder, where the plain name "node" is
        // looked up.
        std::filesystem::create_symlink(DebianNode(), User.Bin + "/node");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        // Only these two back-ends are registered, so no other one can take the JavaScript file.
        RegisterCommonDebugger();
        RegisterChromeDebugger();
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // Questions are answered with No and recorded as errors, so an unexpected question shows
        // up when the test checks Errors at its end.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
    }
    // A user's folder seeded as a new user's is: with the default "debug.xml".
    void OpenWindow() {
        const std::string defaults = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/orvik/";
        // Copies the files directly in this folder. Subfolders are neither entered nor copied.
        for (const auto& e : std::filesystem::directory_iterator(defaults))
            if (e.is_regular_file())
                TIsolatedUser::WriteFile(GetUserAppFolder(true) + e.path().filename().string(),
                                         TIsolatedUser::ReadFile(e.path().string()));
        // The file types were set up before the copy, so they have to be read again to take in the
        // files now in the user's folder.
        ReloadFileTypes();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        // Shown before the session, as the program does: its first showing opens the default
        // project, which may not switch during a session.
        Window->show();
        QApplication::processEvents();
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output);
        // Registered with this as the owner, which is what TearDown uses to remove it. The handler
        // writes to States, so it must not outlive the fixture.
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
    }
    void TearDown() override {
        // Ends sessions that a failed test left open, before the window is destroyed. Redirect is
        // checked too, because output can still be open after the script itself has stopped
        // running.
        for (TCustomDebugger* d : DebuggerManager().Debuggers())
            if (d->Running || d->Redirect) d->Stop(0);
        UnregisterAppEventObject(this);
        Window.reset();
        while (CheckSynchronize()) {}
        RemoveUICfgWindowHooks();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        NavigationSite() = TNavigationSite();
        ClearNavigationHistory();
        DoneUICfg();
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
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
    TfmeChild* Open(const std::string& path) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(path, true, false, true, "", true, true));
    }
    TdmDbg& Dbg() const { return *Window->dmDbg(); }
    // Serves the queue and the poll ticks of the active debugger until Pred holds.
    bool Serve(const std::function<bool()>& pred, int seconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto tick = std::chrono::steady_clock::now();
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            TCustomDebugger* d = GetActiveDebugger();
            // The active debugger is fetched anew in each round, since starting or ending a
            // session can change it. A tick needs a launched process, must not start inside
            // another tick, and comes at most once in 50 ms.
            if (d && d->Launcher && !d->InTick && std::chrono::steady_clock::now() - tick > std::chrono::milliseconds(50)) {
                tick = std::chrono::steady_clock::now();
                // This loop does not run Qt's event processing itself, so the poll is made by
                // hand.
                d->PollTimerTick(nullptr);
            }
        }
        return true;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TfrmOutput* Output = nullptr;
    std::vector<std::string> Errors;
    std::vector<TDebuggerState> States;
};

TEST_F(ScriptWindowDebugNodeTest, WithTheDefaultDebugXmlDebugDrivesNode) {
    OpenWindow();
    const std::string file = Write("two.js", Script);
    ASSERT_TRUE(Open(file));
    GetActiveDebugger()->ToggleBreakpoint(file, 3, 0);
    // Output and states from opening the window are dropped, so the checks below see this session
    // alone.
    Output->Clear();
    States.clear();
    // The flag is global and has to be set before the start. It is taken back right after the
    // trigger, so later starts do not inherit it.
    RedirOutput = true;
    Window->UpdateActions();  // as the idle moment before a key press does
    Dbg().actDebugRun->trigger();
    RedirOutput = false;
    TCustomDebugger* d = GetActiveDebugger();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Name, "chrome");
    // Location is tested before it is read, because there may be none while the script is not
    // stopped.
    ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 3; }))
        << Output->Text() << " " << (Errors.empty() ? "" : Errors.front());
    EXPECT_EQ(d->Location->FileName, file);
    // c is 10 + 2 = 12 here; the doubling to 24 belongs to the return statement that has not run
    // yet.
    EXPECT_EQ(EvaluatedText(*d, "c"), "12");
    d->Continue(false);
    // The session is over only when all three are gone. Waiting for Running alone could end before
    // the last output has been read.
    ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher && !d->Redirect; })) << Output->Text();
    // Lines already queued for the Output window are delivered before its text is read.
    while (CheckSynchronize()) {}
    const std::string text = Output->Text();
    EXPECT_NE(text.find("result 24 0"), std::string::npos) << text;
    EXPECT_NE(text.find("--- script completed ---"), std::string::npos) << text;
    ASSERT_FALSE(States.empty());
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// F8 and Shift+F8 step through node, Ctrl+F9 while paused lets the script finish on its own, and
// Ctrl+F2 ends a script that would never end.
TEST_F(ScriptWindowDebugNodeTest, StepsDetachAndBreakOff) {
    // A run command for scripts, so that Ctrl+F9 is offered.
    TIsolatedUser::WriteFile(GetFileTypesXmlPath(), "<Config><type name=\"js\"><command id=\"2001\" caption=\"Node\""
                                                    " shortCaption=\"Node\" exe=\"node\" console=\"1\"/></type></Config>\n");
    OpenWindow();
    const std::string file = Write("steps.js", Script);
    ASSERT_TRUE(Open(file));
    GetActiveDebugger()->ToggleBreakpoint(file, 2, 0);
    Output->Clear();
    RedirOutput = true;
    // Brings the actions up to date with the debugger's present state before each press, because a
    // command such as Step Over is offered or not depending on that state.
    auto press = [&](TAction* action) {
        Window->UpdateActions();
        ASSERT_TRUE(action->isEnabled()) << action->text().toStdString();
        action->trigger();
    };
    press(Dbg().actDebugRun);
    TCustomDebugger* d = GetActiveDebugger();
    ASSERT_TRUE(d);
    // Compares the line as well as Paused: just after a step is asked for, the debugger may still
    // show the stop it is leaving.
    auto stoppedAt = [&](int line) {
        return Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == line; });
    };
    ASSERT_TRUE(stoppedAt(2)) << Output->Text();
    press(Dbg().actDebugStepOver);
    ASSERT_TRUE(stoppedAt(3)) << "F8 moves to the next line";
    press(Dbg().actDebugStepOut);
    ASSERT_TRUE(stoppedAt(5)) << "Shift+F8 leaves the function";
    EXPECT_EQ(d->Location->FileName, file);
    // While paused, this command does not start a second run: the script goes on without the
    // debugger, and the session's objects are released when it ends.
    press(Dbg().actDebugRun1);
    ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher && !d->Redirect; }))
        << Output->Text() << " running " << d->Running.load() << " launcher " << bool(d->Launcher) << " redirect "
        << d->Redirect;
    while (CheckSynchronize()) {}
    EXPECT_NE(Output->Text().find("result 24 0"), std::string::npos) << "its output still arrives: " << Output->Text();
    // Passes if the file has no record, if the record has no lines, or if none of its lines is
    // active.
    TDebugFileRec rec;
    EXPECT_TRUE(!d->GetDebugFileRecByName(file, rec, false) || rec.Lines.empty() ||
                std::none_of(rec.Lines.begin(), rec.Lines.end(), [](const auto& e) { return e.Active; }))
        << "the breakpoints were taken out before it ran on";

    // The interval keeps node alive without end, so this script stops only if the break command
    // works.
    const std::string loop = Write("loop.js", "let n = 0;\nsetInterval(() => { n++; }, 10);\n");
    ASSERT_TRUE(Open(loop));
    Output->Clear();
    press(Dbg().actDebugRun);
    d = GetActiveDebugger();
    // There is no breakpoint in this file, so the wait is for a running process and not for a
    // pause.
    ASSERT_TRUE(Serve([&] { return d->Running.load() && d->Launcher; })) << Output->Text();
    // The condition never holds, so Serve uses up the two seconds while it keeps the session
    // going. Its false result is expected and ignored.
    Serve([] { return false; }, 2);  // connected and looping
    press(Dbg().actDebugBreakExec);
    ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher; }, 20)) << "Ctrl+F2 ends the script";
    // Kept on during both sessions of this test and cleared here, since it is shared with other
    // tests.
    RedirOutput = false;
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace orvik::test
