// The program's main window debugging a Python file with the real python3 and a new user's files:
// Debug drives pdb at the script's console ("debug.xml"'s "python" engine, the first), or debugpy
// once the user chose it; the script stops at its breakpoint, and its output and the session's end
// reach the Output window.
#include <gtest/gtest.h>

#include <QApplication>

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
#include "debug/python/python_debuggers.h"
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
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// Settled on the first call and kept for the process: /usr/bin/python3 if it can be executed,
// otherwise what the search for "python3" finds. SetUp asks for it before creating the link of the
// same name, so the link cannot become its own target.
const std::string& DebianPython3() {
    static const std::string path = ::access("/usr/bin/python3", X_OK) == 0 ? std::string("/usr/bin/python3")
                                                                            : ResolveProgramPath("python3");
    return path;
}

const char* const Script =
    "import sys\n"
    "def f(a, b):\n"
    "    c = a + b\n"
    "    return c * 2\n"
    "\n"
    "print('result', f(10, 2), sys.argv[1:])\n";

// Runs the same debug session through two Python back-ends. SetUp registers them, OpenWindow fills
// the user's folder and shows the window, and DebugToTheEnd goes from the Debug action through the
// breakpoint to the last output. A test differs only in which back-end is the default before the
// file is opened, and passes that back-end's name to be checked.
class ScriptWindowDebugPythonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(DebianPython3().empty()) << "python3 is needed for this test (Debian python3)";
        // The back-ends find this interpreter under its plain name in the user's Bin folder.
        std::filesystem::create_symlink(DebianPython3(), User.Bin + "/python3");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // Starts from an empty manager, so which back-end handles a Python file depends only on
        // the registrations below and the definitions.
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        RegisterPythonDebuggers();
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // A question gets No as its answer and counts as an error, since neither test expects one.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
    }
    // A user's folder seeded as a new user's is: with the default "debug.xml".
    void OpenWindow() {
        const std::string defaults = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/orvik/";
        // Takes the plain files of the defaults folder, "debug.xml" among them, and skips
        // subfolders.
        for (const auto& e : std::filesystem::directory_iterator(defaults))
            if (e.is_regular_file())
                TIsolatedUser::WriteFile(GetUserAppFolder(true) + e.path().filename().string(),
                                         TIsolatedUser::ReadFile(e.path().string()));
        // Has to follow the copy: the file types loaded in SetUp do not yet know the files just
        // written.
        ReloadFileTypes();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        // Shown before the session, as the program does: its first showing opens the default
        // project, which may not switch during a session.
        Window->show();
        QApplication::processEvents();
        // The window hands out its output form under a more general type. The cast gives null for
        // another form, which the next check catches.
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output);
        // Records each state change in order, so a test can look at the last one. The owner given
        // here lets TearDown remove the handler in one call.
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
    }
    void TearDown() override {
        // A test that stopped at a failed check can leave python running, so open sessions are
        // ended while the window and back-ends still exist.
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
        // Set back along with the manager, so that the next test does not start with a default
        // owner that is no longer registered.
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
            // The time limit is looked at only after the condition has failed, so a condition that
            // holds at the last moment still counts as success.
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            TCustomDebugger* d = GetActiveDebugger();
            // Ticks are spaced by at least 50 ms and are not nested: InTick is set while a poll is
            // still at work, and that poll may itself serve the queue.
            if (d && d->Launcher && !d->InTick && std::chrono::steady_clock::now() - tick > std::chrono::milliseconds(50)) {
                tick = std::chrono::steady_clock::now();
                d->PollTimerTick(nullptr);
            }
        }
        return true;
    }
    // Debugs the open file to its breakpoint on line 3, then to its end.
    void DebugToTheEnd(const std::string& file, const std::string& backEnd) {
        // Clears what opening the window left behind, so the output and states checked at the end
        // belong to this session.
        Output->Clear();
        States.clear();
        // Set around the trigger alone, because the start is what needs it and the flag is shared
        // by the whole process.
        RedirOutput = true;
        Window->UpdateActions();  // as the idle moment before a key press does
        Dbg().actDebugRun->trigger();
        RedirOutput = false;
        // Asked for after the start, so the name check covers the back-end that really took the
        // session.
        TCustomDebugger* d = GetActiveDebugger();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Name, backEnd);
        ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 3; }))
            << Output->Text() << " " << (Errors.empty() ? "" : Errors.front());
        EXPECT_EQ(d->Location->FileName, file);
        // The breakpoint is passed once, because f is called a single time, so one Continue takes
        // the script to its end.
        d->Continue(false);
        // Waits for the process and its redirected output as well as for Running, so "result 24
        // []" has been read before the text is checked.
        ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher && !d->Redirect; })) << Output->Text();
        while (CheckSynchronize()) {}
        const std::string text = Output->Text();
        EXPECT_NE(text.find("result 24 []"), std::string::npos) << text;
        EXPECT_NE(text.find("--- script completed ---"), std::string::npos) << text;
        // back() needs at least one entry, so an empty list ends the check here.
        ASSERT_FALSE(States.empty());
        EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TfrmOutput* Output = nullptr;
    std::vector<std::string> Errors;
    std::vector<TDebuggerState> States;
};

TEST_F(ScriptWindowDebugPythonTest, DebugRunsTheScriptUnderDebugpy) {
    // Checked first, so a missing debugpy module is reported as such and not as a breakpoint that
    // is never reached.
    ASSERT_TRUE(PythonHasDebugAdapter(DebianPython3())) << "python3 cannot import debugpy (Debian python3-debugpy)";
    OpenWindow();
    // the user picks "debugpy" from the Debug button's list
    TCustomDebugger* dap = nullptr;
    // Finds the back-end by name and stores it in dap. The casts below rely on "ptvsd" being
    // registered as a TPtvsdPythonDebugger.
    ASSERT_TRUE(DebuggerManager().FindDebugger("ptvsd", dap));
    // a machine busy with other tests starts the adapter and the script slower than a user's does
    static_cast<TPtvsdPythonDebugger*>(dap)->InitializeTimeoutMs = 30000;
    // Both waits become 30 seconds, the same as Serve's default limit.
    static_cast<TPtvsdPythonDebugger*>(dap)->InitializedWaitMs = 30000;
    // The default can only be set usefully if the definitions offer this command, so that is made
    // sure of before the choice.
    ASSERT_TRUE(DebuggerManager().IsCommandAvailable(false, PythonFileType, dap, PtvsdCommandId));
    // The choice comes before the file is opened and the breakpoint set, so the active debugger is
    // asked for when debugpy is already the default.
    DebuggerManager().SetDefaultCommand(false, PythonFileType, PtvsdCommandId, dap);
    const std::string file = Write("two.py", Script);
    ASSERT_TRUE(Open(file));
    GetActiveDebugger()->ToggleBreakpoint(file, 3, 0);
    DebugToTheEnd(file, "ptvsd");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

TEST_F(ScriptWindowDebugPythonTest, WithTheDefaultDebugXmlDebugDrivesPdb) {
    // No default is chosen here, so the definitions copied by OpenWindow decide, and "python" is
    // expected to win over "ptvsd".
    OpenWindow();
    const std::string file = Write("two.py", Script);
    ASSERT_TRUE(Open(file));
    GetActiveDebugger()->ToggleBreakpoint(file, 3, 0);
    DebugToTheEnd(file, "python");
    EXPECT_TRUE(Errors.empty()) << Errors.front();
}

}  // namespace
}  // namespace orvik::test
