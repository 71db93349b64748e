// The self-test runner in the program: "-testAll -close" of the real program over the fixture test
// folder in a fresh HOME, and "Run Self-Test" in the real main window for a test file, for a source
// file whose checks pass, and without a test folder.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/frames/frame_classes.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "libmodels/markup/dm_html.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/startup/graphical_start.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/selftest/self_test_run.h"
#include "ui/selftest/self_test.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty list, so a log that was not written shows up as a failed
// comparison. A final line break adds no empty line.
std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Used for the failure message, where the log is easier to read as lines than as a printed vector.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// What the fixture's test file finds wrong, under its project's and its section's headers.
std::vector<std::string> FixtureLog(const std::string& dir, bool withProject) {
    std::vector<std::string> log = {"    ---  Test Start  ---"};
    // A run over all tests names the project above its sections; running a single test file leaves
    // that line out.
    if (withProject) log.push_back(dir + "test.orvpr");
    log.push_back("  [src/app.js]");
    log.push_back("      not same return type label[String] : Boolean");
    log.push_back("    ---  Test End  ---");
    return log;
}

TEST(SelfTestProgramTest, TestAllRunsTheFixtureFolderAndEndsByItself) {
    TIsolatedUser user;
    const std::string dir = user.Tmp.Path() + "/selftest/";
    // Works on a copy, because the run writes its result file into the tested folder.
    fs::copy(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/selftest", dir, fs::copy_options::recursive);
    const std::string runtime = user.Tmp.Path() + "/run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // "test.ini" in the user's program folder names the folder (the all-users one is not writable).
    TIsolatedUser::WriteFile(user.ConfigHome + "/PelmoraSoft/orvik/test.ini", "[Common]\nPath=" + dir + "\n");
    TSpawnOptions o;
    o.Program = ORVIK_PROGRAM;
    o.Args = {"-testAll", "-close"};
    // All the user and data folders are the test's own, so settings of the machine's real user do
    // not leak into the run.
    o.Env = {"HOME=" + user.Home,        "XDG_CONFIG_HOME=" + user.ConfigHome, "XDG_DATA_HOME=" + user.DataHome,
             "XDG_DATA_DIRS=" + user.SysData, "XDG_RUNTIME_DIR=" + runtime, "TMPDIR=" + runtime,
             "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    ASSERT_TRUE(p) << error;
    // Three minutes at most. A program that hangs is killed and waited for, so that it does not
    // outlive the test, and FAIL then leaves the test.
    if (!p->Wait(180000)) {
        ::kill(p->Pid(), SIGKILL);
        p->Wait(10000);
        FAIL() << "the program did not end by itself";
    }
    // The code is 0 although the fixture holds a failing check; that failure is reported in the
    // log.
    EXPECT_EQ(p->ExitCode(), 0);
    const std::vector<std::string> log = Lines(dir + "TestResult.txt");
    EXPECT_EQ(log, FixtureLog(dir, true)) << Joined(log);
}

// Starts the services that the checks need inside the test process and stops only those it started
// itself, so that it can share the process with other tests.
class SelfTestWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // Remembers that the resolver was not running at this point. If the test's work starts it,
        // TearDown shuts it down; one that was already running is left alone.
        FResolverStarted = !IsResolverStarted();
        // Started only when needed, with a flag for TearDown. The editor services below follow the
        // same rule.
        if (!LangsScanInitialized()) {
            InitLangsScan();
            FScanStarted = true;
        }
        if (!EditorServicesUnitStarted()) {
            InitEditorServicesUnit();
            FServicesStarted = true;
        }
        // This process is the test binary, so the parser tools have to be told which program to
        // run as their helper.
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        RegisterJsTreeReader();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrNo; };
        ResetTestDir();
        SelfTestHooks() = TSelfTestHooks();
        InstallSelfTestRunner();
        // Ends with a slash, because the tests append file names to it directly.
        Dir = User.Tmp.Path() + "/selftest/";
        fs::copy(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/selftest", Dir, fs::copy_options::recursive);
    }
    void TearDown() override {
        // A definitions check may still be running, so it gets up to 20 seconds to end before the
        // window and the code model go away.
        EXPECT_TRUE(WaitForDefinitionsCheck(20000));
        Window.reset();
        RemoveSelfTestHost();
        SelfTestHooks() = TSelfTestHooks();
        ResetTestDir();
        UnregisterJsTreeReader();
        ReleaseParserTools();
        IpcToolHooks().Program.clear();
        FreeLangsFilesList();
        FreeFileTypes();
        FreeDmHtml();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        // Stops the services in the reverse of their starting order, after the window and the
        // parser tools are gone.
        if (FServicesStarted) DoneEditorServicesUnit();
        if (FScanStarted) DoneLangsScan();
        if (FResolverStarted) ResolverShutDown();
        SetActiveProject(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    void MakeWindow() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->show();
        QApplication::processEvents();
    }
    // The ini cache is cleared after writing, or a copy read earlier could hide the new path.
    // Callers also reset the test folder before they look at the command again.
    void WriteTestIni() {
        TIsolatedUser::WriteFile(TestIniWriteFile(), "[Common]\nPath=" + Dir + "\n");
        ClearIniCache();
    }
    // Finds the command and refreshes its enabled state; it does not run the test, which is left
    // to trigger().
    TAction* RunSelfTest() {
        TAction* a = Window->Action("actRunSelfTest");
        EXPECT_TRUE(a) << "Run Self-Test in Tools";
        if (a && a->OnUpdate) a->OnUpdate(a);
        return a;
    }
    // Empty when no document is active, so a comparison fails instead of reading through a null
    // pointer.
    std::string ActiveFile() {
        return Window->ActiveChild() ? Window->ActiveChild()->GetFileName() : std::string();
    }

    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::string Dir;
    std::unique_ptr<TfrmMain> Window;
    bool FResolverStarted = false, FScanStarted = false, FServicesStarted = false;
};

// Moves one command through its states: no document, no test folder, a failing test file and a
// passing source file. The outcomes collect in one vector across both runs.
TEST_F(SelfTestWindowTest, RunSelfTestOnTheActiveFile) {
    MakeWindow();
    // Without a test folder the command is there but disabled.
    TAction* a = RunSelfTest();
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isEnabled()) << "no document";
    ASSERT_TRUE(Window->OpenFile(Dir + "src/app.js", true, false, true, "", true, true));
    a->OnUpdate(a);
    EXPECT_FALSE(a->isEnabled()) << "no test folder";

    WriteTestIni();
    // The folder was already looked for while there was no test.ini, so that result has to be
    // dropped before the next update.
    ResetTestDir();
    a->OnUpdate(a);
    EXPECT_TRUE(a->isEnabled());

    // The test file runs only its project's checks: one failure, and the log opens at line 1.
    const std::string testFile = Dir + "tests/app.orvtest";
    ASSERT_TRUE(Window->OpenFile(testFile, true, false, true, "", true, true));
    std::vector<bool> outcomes;
    SelfTestHooks().Outcome = [&](bool failed) { outcomes.push_back(failed); };
    // The log is read straight after this line, so the run has to be complete when trigger()
    // returns.
    a->trigger();
    const std::vector<std::string> log = Lines(Dir + "TestResult.txt");
    // The expected log has no project header, since one test file is run and not the whole folder.
    EXPECT_EQ(log, FixtureLog(Dir, false)) << Joined(log);
    EXPECT_EQ(outcomes, std::vector<bool>{true});
    EXPECT_EQ(ActiveFile(), Dir + "TestResult.txt");

    // A source file whose sections all pass: "No Errors".
    TIsolatedUser::WriteFile(Dir + "tests/app.orvtest", "[Main]\nProject=../test\n\n[src/app.js]\ncounter=var;Number\n");
    // The rewritten test file has a section named after this source file, which is how the run
    // finds the checks for it.
    ASSERT_TRUE(Window->OpenFile(Dir + "src/app.js", true, false, true, "", true, true));
    a->OnUpdate(a);
    a->trigger();
    const std::vector<std::string> passed = Lines(Dir + "TestResult.txt");
    // A section that passes leaves no header behind, so just the start and end lines remain.
    EXPECT_EQ(passed, (std::vector<std::string>{"    ---  Test Start  ---", "    ---  Test End  ---"}));
    // The first entry is from the failing run above; the second run adds false.
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    EXPECT_EQ(ActiveFile(), Dir + "src/app.js") << "the active document stays";
}

}  // namespace
}  // namespace orvik::test
