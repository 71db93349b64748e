// The program's main window running files without debugging through the run-only back-end, with
// Redirect Output on: node and python3 run commands from the user's file types, their output in
// the Output window in order, and the states of the session.
#include <gtest/gtest.h>

#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/gui/dbg_module.h"
#include "debug/gui/output/output_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/run/run_target.h"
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

// The function-local static keeps the first lookup for the whole process, so every later call
// returns the same path whatever PATH has become meanwhile. An empty string means node was not
// found, which SetUp turns into a failure.
const std::string& NodeProgram() {
    static const std::string path = ResolveProgramPath("node");
    return path;
}
// The fixed path /usr/bin/python3 wins when it is executable, and PATH is searched only when it is
// not. The result is kept like that of NodeProgram.
const std::string& Python3Program() {
    static const std::string path = ::access("/usr/bin/python3", X_OK) == 0 ? std::string("/usr/bin/python3")
                                                                            : ResolveProgramPath("python3");
    return path;
}
// Initializing this constant runs both lookups before any fixture exists, while PATH is still that
// of the process. If node is missing, && skips the python3 lookup, but SetUp then stops at its
// node check anyway.
const bool ProgramsLookedUp = !NodeProgram().empty() && !Python3Program().empty();

class ScriptWindowRunOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(NodeProgram().empty()) << "node is needed for this test (Debian nodejs)";
        ASSERT_FALSE(Python3Program().empty()) << "python3 is needed for this test (Debian python3)";
        // The commands below name their programs as bare "node" and "python3", so both have to be
        // found through the test user's own bin folder.
        std::filesystem::create_symlink(NodeProgram(), User.Bin + "/node");
        std::filesystem::create_symlink(Python3Program(), User.Bin + "/python3");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // The debugger manager is global and outlives a test. It is cleared before the run-only
        // back-end is registered, so the order of these two calls matters.
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        // Both hooks collect the text of messages in Errors, so a test can check that none came
        // up. The message dialog is answered with No at once, because nobody is there to close it.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        // The file has to be in place before ReloadFileTypes reads it. The Python command passes
        // "%url% two", so a script run through it sees ['two'] as sys.argv[1:]; the Node command
        // adds no parameters.
        TIsolatedUser::WriteFile(GetFileTypesXmlPath(),
                                 "<Config>\n"
                                 " <type name=\"js\">\n"
                                 "  <command id=\"2001\" caption=\"Node\" shortCaption=\"Node\" exe=\"node\" console=\"1\"/>\n"
                                 " </type>\n"
                                 " <type name=\"python\">\n"
                                 "  <command id=\"2002\" caption=\"Python\" shortCaption=\"Py\" exe=\"python3\""
                                 " params=\"%url% two\" console=\"1\"/>\n"
                                 " </type>\n"
                                 "</Config>\n");
        ReloadFileTypes();
        // The frame class and the window hooks are set before the window is created, since it is
        // built with them in place.
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output);
        // Registered under this, which lets TearDown remove the handler by its object. Each state
        // change is appended to States in the order it arrives.
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
    }
    void TearDown() override {
        // A run that timed out or an assertion that failed halfway can leave the session open. It
        // is stopped here while the window is still there.
        if (TCommonDebugger* c = CommonDebugger())
            if (c->Running || c->Redirect) c->Stop(0);
        // The handler captures this fixture, so it is removed before the window goes and before
        // the fixture itself is destroyed.
        UnregisterAppEventObject(this);
        Window.reset();
        // Calls that were queued for the main thread are served now, so that they do not run
        // inside the next test.
        while (CheckSynchronize()) {}
        RemoveUICfgWindowHooks();
        // The dialog and error hooks hold lambdas that capture this fixture, and they would dangle
        // if they stayed set after it.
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
    // Gives null when no frame was opened or when the frame is not a text frame, so callers assert
    // the result.
    TfmeChild* Open(const std::string& path) {
        return dynamic_cast<TfmeChild*>(Window->OpenFile(path, true, false, true, "", true, true));
    }
    TdmDbg& Dbg() const { return *Window->dmDbg(); }
    // Runs the active document without debugging and serves the queue and the poll ticks until
    // the session is over. Pred (when given) is checked while it runs.
    bool RunToEnd(const std::function<void()>& whileRunning = nullptr) {
        // Lines and states of an earlier run are dropped first, so what a test reads afterwards
        // belongs to this run alone. The result is false when the session is not over within 30
        // seconds.
        States.clear();
        Output->Clear();
        // The flag is on only around the trigger and off again before the waiting starts, so the
        // start of the run has to pick it up during the trigger.
        RedirOutput = true;
        Window->UpdateActions();  // as the idle moment before a key press does
        Dbg().actDebugRun1->trigger();
        RedirOutput = false;
        TCommonDebugger* c = CommonDebugger();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Both the launcher and the redirect must be gone. The process ending is not enough,
        // because its last output may still be on the way.
        while (c->Launcher || c->Redirect) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            if (whileRunning) whileRunning();
            // The tick is given by hand, and only once the process has ended; this is what lets
            // the back-end notice the end. The callback runs before it, so it still sees the
            // launcher.
            if (c->Launcher && !c->Launcher->IsRunning()) c->PollTimerTick(nullptr);
        }
        // Work queued by the last tick is served too, so the Output window is complete when the
        // caller reads it.
        while (CheckSynchronize()) {}
        return true;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> r;
        for (int i = 0; i < Output->LineCount(); ++i) r.push_back(Output->LineText(i));
        return r;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TfrmOutput* Output = nullptr;
    std::vector<std::string> Errors;
    // Filled by the handler from SetUp and cleared at the start of RunToEnd, so back() is the
    // final state of the latest run.
    std::vector<TDebuggerState> States;
};

TEST_F(ScriptWindowRunOnlyTest, NodeAndPythonRunWithTheirOutputInOrder) {
    // The middle line goes to stderr and the others to stdout, so the expected order holds only if
    // both streams are merged as they were written.
    TfmeChild* js = Open(Write("hello.js", "console.log('out one');\nconsole.error('err two');\nconsole.log('out three');\n"));
    ASSERT_TRUE(js);
    // The second round shows that a finished session leaves the back-end ready to start again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(RunToEnd());
        // the command line first: the program found on PATH, then the file
        const std::vector<std::string> want = {"", "out one", "err two", "out three", "   --- script completed ---"};
        std::vector<std::string> got = Lines();
        ASSERT_EQ(got.size(), want.size()) << Output->Text();
        // Everything up to the first space is the program and is skipped, because its path differs
        // between machines; the rest must be the quoted file name. The empty first entry of want
        // only keeps the indexes aligned.
        EXPECT_EQ(got[0].substr(got[0].find(' ') + 1), QuoteCommandLineArg(js->GetFileName()));
        for (size_t i = 1; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);
        ASSERT_FALSE(States.empty());
        EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    }

    // a line printed before a pause shows while the program still runs
    TfmeChild* py = Open(Write("slow.py",
                               "import sys, time\n"
                               "print('before', sys.argv[1:])\n"
                               "time.sleep(1.5)\n"
                               "print('after')\n"));
    ASSERT_TRUE(py);
    bool seenWhileRunning = false;
    ASSERT_TRUE(RunToEnd([&] {
        TCommonDebugger* c = CommonDebugger();
        // The text counts only while the process is still alive. The script sleeps 1.5 seconds
        // after its first print, which leaves the loop many passes to see the line; output
        // delivered only at the end would leave the flag false.
        if (c->Launcher && c->Launcher->IsRunning() && Output->Text().find("before ['two']") != std::string::npos)
            seenWhileRunning = true;
    }));
    EXPECT_TRUE(seenWhileRunning);
    std::vector<std::string> got = Lines();
    // The four lines are the command line, the two prints and the end line.
    ASSERT_EQ(got.size(), 4u) << Output->Text();
    EXPECT_EQ(got[1], "before ['two']");
    EXPECT_EQ(got[2], "after");
    EXPECT_EQ(got[3], "   --- script completed ---");
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ScriptWindowRunOnlyTest, ADoubleClickOnAStackLineOpensItsPlace) {
    const std::string hello = Write("hello.js",
                                    "function f() {\n"
                                    "  console.log(new Error('here').stack.split('\\n')[1].trim());\n"
                                    "}\n"
                                    "f();\n");
    TfmeChild* js = Open(hello);
    ASSERT_TRUE(js);
    ASSERT_TRUE(RunToEnd());
    const std::vector<std::string> got = Lines();
    ASSERT_EQ(got.size(), 3u) << Output->Text();
    EXPECT_NE(got[0].find(QuoteCommandLineArg(hello)), std::string::npos) << "the command line first";
    // Searching backwards from position 0 makes this a prefix test. The column after ":2:" is left
    // open.
    EXPECT_EQ(got[1].rfind("at f (" + hello + ":2:", 0), 0u) << got[1];
    // Another document is active, so the jump has to bring hello.js back at line 2.
    TfmeChild* other = Open(Write("other.js", "var x = 1;\n"));
    ASSERT_TRUE(other);
    ASSERT_EQ(Window->ActiveChild(), other);
    // Index 2 is the end line. It is tried first, while other.js is active, to show that a refused
    // line leaves the active document alone.
    EXPECT_FALSE(Output->LineDoubleClicked(2)) << "the end line names no place";
    EXPECT_EQ(Window->ActiveChild(), other);
    EXPECT_TRUE(Output->LineDoubleClicked(1));
    auto* active = dynamic_cast<TfmeChild*>(Window->ActiveChild());
    ASSERT_TRUE(active);
    EXPECT_EQ(active->GetFileName(), hello);
    EXPECT_EQ(active->Editor()->Sci(2166 /* SCI_LINEFROMPOSITION */, active->Editor()->Sci(2008 /* SCI_GETCURRENTPOS */)),
              1) << "line 2";
}

}  // namespace
}  // namespace orvik::test
