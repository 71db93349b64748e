// The generator wizards with a scripted generator, and global npm tools installed into the user's
// own prefix, never npm's own (also when that one is writable, as for root); a wizard's tool
// install runs behind the waiting dialog with its output as it comes, and Cancel ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "foundation/system/environment.h"
#include "projects/plugins/plugin_fixture.h"
#include "foundation/system/runner.h"
#include "projects/plugins/package_managers.h"
#include "support/modal_helpers.h"
#include "widgets/dialogs/wait_form.h"

namespace orvik {

namespace {

// Only the command choice is scripted here; the folder check, the run and the status lines are the
// base class's own. An empty Exe makes GetCommand return false.
class TScriptedWizard : public TShellCommandProjectWizard {
public:
    using TShellCommandProjectWizard::TShellCommandProjectWizard;
    // dir is left as the caller passed it, so the folder the generator runs in is not chosen here.
    bool GetCommand(std::string& exe, std::string& params, std::string& dir) override {
        exe = Exe;
        params = "made.txt";
        return !Exe.empty();
    }
    std::string Exe;
};

}  // namespace

class WizardTest : public PluginFixture {
protected:
    // Returns the path of a shell script that prints a line, creates the file named by its first
    // argument in the current folder and ends with exitCode. The file is made before the exit, so
    // a failing run leaves it too.
    std::string Generator(int exitCode) {
        const std::string path = User.Bin + "/gen" + std::to_string(exitCode);
        TIsolatedUser::WriteFile(path, "#!/bin/sh\necho \"generating $1\"\n: > \"$1\"\nexit " + std::to_string(exitCode) + "\n",
                                 0755);
        return path;
    }
};

TEST_F(WizardTest, GeneratorRunsInAnEmptyFolderBetweenTheStatusLines) {
    struct Case {
        int Exit;
        bool Result;
        const char* Status;
    };
    // Each exit code has its own folder, "empty0" and "empty3": a run leaves made.txt behind, and
    // a shared folder would no longer be empty for the second case.
    for (const Case& c : {Case{0, true, "OK"}, Case{3, false, "ERROR"}}) {
        SCOPED_TRACE(c.Exit);
        const std::string folder = Dir + "/empty" + std::to_string(c.Exit);
        ForceDirs(folder);
        TScriptedWizard wizard("Test", folder + "/p.prj", folder);
        wizard.Exe = Generator(c.Exit);
        Output.clear();
        std::string json;
        EXPECT_EQ(wizard.Execute(json), c.Result);
        // Runs the calls queued for the main thread, so that lines still waiting there are in
        // Output before it is counted.
        CheckSynchronize();
        // An ASSERT, since front() and back() need a filled list. Three is the opening status, the
        // generator's line and the closing status.
        ASSERT_GE(Output.size(), 3u) << OutputText();
        EXPECT_EQ(Output.front(), "Creating project (need internet connection) ...");
        EXPECT_TRUE(OutputHas("generating made.txt")) << OutputText();
        EXPECT_EQ(Output.back(), std::string("Creating project (need internet connection): ") + c.Status);
        // The script gets the bare name "made.txt", so the file is here only if this was its
        // current folder.
        EXPECT_TRUE(CheckFileExists(folder + "/made.txt")) << "run in the folder";
    }
}

TEST_F(WizardTest, NonEmptyFolderRunsNothing) {
    const std::string folder = Dir + "/full";
    Write("full/keep.txt");
    {
        TScriptedWizard given("Test", folder + "/p.prj", folder);
        given.Exe = Generator(0);
        std::string json;
        // True does not mean that the generator ran: the check at the end of the test finds no
        // made.txt. Here the wizard goes on without asking.
        EXPECT_TRUE(given.Execute(json)) << "a folder given explicitly";
        EXPECT_TRUE(Questions.empty());
    }
    for (bool answer : {true, false}) {
        // The folder argument is empty and WorkingDir is set afterwards, so the folder does not
        // count as given explicitly and the question is asked.
        TScriptedWizard asked("Test", folder + "/p.prj", std::string());
        asked.WorkingDir = folder;
        asked.Exe = Generator(0);
        Answer = answer;
        Questions.clear();
        std::string json;
        // The reply becomes the result: yes gives true and no gives false, and in neither case is
        // the generator started.
        EXPECT_EQ(asked.Execute(json), answer);
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0], "Directory \"" + folder + "\" is not empty.\nContinue?");
    }
    EXPECT_FALSE(CheckFileExists(folder + "/made.txt"));
}

TEST_F(WizardTest, NpmWizardRunsItsToolInTheParentWithTheFolderName) {
    const std::string log = User.Tmp.Path() + "/gen.log";
    // The log is appended to, so a second run would show as a second line, which the last check
    // relies on. mkdir -p also succeeds for a folder that is already there.
    TIsolatedUser::WriteFile(User.Bin + "/orvik-gen", "#!/bin/sh\necho \"$(pwd) $*\" >> '" + log + "'\nmkdir -p \"$1\"\n",
                             0755);
    const std::string folder = Dir + "/myapp";
    ForceDirs(folder);
    TNpmProjectWizard wizard("Test", folder + "/myapp.prj", folder);
    wizard.ToolName = "orvik-gen";
    std::string json;
    EXPECT_TRUE(wizard.Execute(json));
    // The line is the current folder and then the arguments: the tool ran in Dir, not in
    // Dir/myapp, and was given the bare folder name.
    EXPECT_EQ(TIsolatedUser::ReadFile(log), Dir + " myapp\n");

    const std::string upper = Dir + "/MyApp";
    ForceDirs(upper);
    TNpmProjectWizard mixed("Test", upper + "/MyApp.prj", upper);
    mixed.ToolName = "orvik-gen";
    EXPECT_FALSE(mixed.Execute(json));
    // Exactly one error also shows that the lower-case run before it reported none.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "The project folder name \"MyApp\" must be lower case");
    EXPECT_EQ(TIsolatedUser::ReadFile(log), Dir + " myapp\n") << "nothing more ran";
}

class GlobalToolsTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        // npm's own prefix as a system folder: not the user's to write (the tests run as root).
        User.Env.Unset("npm_config_prefix");
        // npm reads its settings from the environment in either letter case, so the lower-case
        // variable is removed first and this one alone decides.
        User.Env.Set("NPM_CONFIG_PREFIX", User.Tmp.Path() + "/system-prefix");
        ForceDirs(User.Tmp.Path() + "/system-prefix/bin");
        // rfind with position 0 matches only at the start: "<tmp>/system-prefix/lib" gives 0 and
        // counts as not writable, a folder elsewhere gives npos and counts as writable.
        NpmPrefixWritableHook() = [this](const std::string& folder) {
            return folder.rfind(User.Tmp.Path() + "/system-prefix", 0) != 0;
        };
    }
    void TearDown() override {
        // The hook captures this fixture and reads User, so it must be gone before the fixture is.
        NpmPrefixWritableHook() = nullptr;
        PluginFixture::TearDown();
    }
};

TEST_F(GlobalToolsTest, MissingToolInstallsIntoTheUsersPrefixAndRunsFromScripts) {
    // A local package in place of the registry: npm installs it offline.
    Write("../hello/package.json", R"({"name":"orvik-hello","version":"1.0.0","bin":{"orvik-hello":"hello.js"}})");
    Write("../hello/hello.js", "#!/usr/bin/env node\nconsole.log('hello from the tool');\n");
    // The mode is replaced, not added to: the script ends up as 0700, executable for its owner.
    std::filesystem::permissions(User.Tmp.Path() + "/hello/hello.js", std::filesystem::perms::owner_all);
    std::string prefix;
    ASSERT_TRUE(GetNpmPrefix(prefix));
    EXPECT_EQ(prefix, GetUserAppFolder() + "npm-global/");

    TNpmCommandPlugin plugin("Hello", nullptr, false, true);
    plugin.ToolName = "orvik-hello";
    // ToolName is the command that is looked for, ToolPackage what npm is told to install; here
    // that is a folder.
    plugin.ToolPackage = User.Tmp.Path() + "/hello";
    ASSERT_TRUE(plugin.CheckTool(true)) << OutputText();
    EXPECT_EQ(plugin.ToolPath, prefix + "bin/orvik-hello");
    EXPECT_TRUE(OutputHas(": OK")) << OutputText();
    EXPECT_FALSE(CheckFileExists(User.Tmp.Path() + "/system-prefix/bin/orvik-hello"));

    // The next command script finds it by name on the program's PATH.
    Output.clear();
    // The bare name is enough only when the bin folder of the user's prefix is on the PATH the
    // script gets.
    DebuggerManager().RunBatch({"orvik-hello"}, true, Dir, true, true);
    CheckSynchronize(100);
    EXPECT_TRUE(OutputHas("hello from the tool")) << OutputText();
}

// Root may write npm's own global folder: the tool still goes to the user's folder.
TEST_F(GlobalToolsTest, ToolsInstallIntoTheUsersFolderAlsoWhenNpmsOwnIsWritable) {
    // Replaces the hook from SetUp: every folder now counts as writable, so writability can no
    // longer be what steers the install away from the system prefix.
    NpmPrefixWritableHook() = [](const std::string&) { return true; };
    Write("../hello/package.json", R"({"name":"orvik-hello","version":"1.0.0","bin":{"orvik-hello":"hello.js"}})");
    Write("../hello/hello.js", "#!/usr/bin/env node\nconsole.log('hello');\n");
    std::filesystem::permissions(User.Tmp.Path() + "/hello/hello.js", std::filesystem::perms::owner_all);
    std::string tool;
    ASSERT_TRUE(FindOrInstallNpmTool("orvik-hello", tool, true, User.Tmp.Path() + "/hello")) << OutputText();
    EXPECT_EQ(tool, GetUserAppFolder() + "npm-global/bin/orvik-hello");
    EXPECT_TRUE(CheckFileExists(tool));
    EXPECT_FALSE(CheckFileExists(User.Tmp.Path() + "/system-prefix/bin/orvik-hello"));
    EXPECT_FALSE(CheckDirExists(User.Tmp.Path() + "/system-prefix/lib/node_modules/orvik-hello"));
}

// A wizard whose generator is missing installs it with npm (here a stand-in npm that waits for a
// file before it "installs"): the waiting dialog is up while it runs, the window's loop goes on,
// its output reaches the Output window before the end; Cancel ends npm and installs nothing.
class BackgroundInstallTest : public GlobalToolsTest {
protected:
    // Guards Output, which the reader thread fills while the test reads it. It is not recursive,
    // so Has and Text must not be called with it held.
    std::mutex Lock;
    std::string Go, PidFile;

    void SetUp() override {
        GlobalToolsTest::SetUp();
        NpmPrefixWritableHook() = [](const std::string&) { return true; };
        // Lines come from the install's reader thread.
        NodeEnvironmentHooks().AddOutputLine = [this](const std::string& line) {
            std::lock_guard g(Lock);
            Output.push_back(line);
        };
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            std::lock_guard g(Lock);
            Output.push_back(line);
            return 0;
        });
        Go = User.Tmp.Path() + "/go";
        // npm writes its process id here before its first output line, so once "fetching" has been
        // seen the id can be read.
        PidFile = User.Tmp.Path() + "/npm.pid";
        TIsolatedUser::WriteFile(User.Bin + "/node", "#!/bin/sh\nexit 0\n", 0755);
        // npm -g install --prefix <prefix> <package>
        TIsolatedUser::WriteFile(User.Bin + "/npm",
                                 "#!/bin/sh\n"
                                 "if [ \"$1\" = get ]; then echo \"$NPM_CONFIG_PREFIX\"; exit 0; fi\n"
                                 "echo $$ > '" + PidFile + "'\n"
                                 "echo \"fetching $5\"\n"
                                 "n=0; while [ ! -f '" + Go + "' ]; do sleep 0.05; n=$((n+1)); [ $n -gt 600 ] && exit 1; done\n"
                                 "mkdir -p \"$4/bin\"\n"
                                 "printf '#!/bin/sh\\nmkdir -p \"$1\"\\n' > \"$4/bin/orvik-gen\"\n"
                                 "chmod 755 \"$4/bin/orvik-gen\"\n"
                                 "echo 'added 1 package'\n",
                                 0755);
        SetNodeExe(User.Bin + "/node");
        InstallWaitFormHook();
        // As in the program: calls queued for the main thread run on the Qt loop, the dialog's too.
        SetWakeMainThreadHook([] {
            // The queued call runs on the application object's thread, not on the one that woke
            // it, and any event loop running there delivers it, a modal dialog's included.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { CheckSynchronize(0); }, Qt::QueuedConnection);
        });
    }
    void TearDown() override {
        SetWakeMainThreadHook(nullptr);
        RemoveWaitFormHook();
        GlobalToolsTest::TearDown();
    }
    bool Has(const std::string& text) {
        std::lock_guard g(Lock);
        return OutputHas(text);
    }
    std::string Text() {
        std::lock_guard g(Lock);
        return OutputText();
    }
    // Gone, or ended and not yet reaped.
    static bool Ended(pid_t pid) {
        // The line reads like "812 (npm) S 1": the state letter stands two places after the
        // closing bracket, here at 10 with the bracket at 8. Z is a process that has ended but was
        // not waited for.
        const std::string stat = TIsolatedUser::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The last bracket is taken because the program name may itself contain one.
        const size_t close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
    }
    // Keeps the event loop and the queued calls going until done() holds. Only the sleeps count
    // towards ms, so 20000 means 2000 turns and may take longer; done() is asked once more at the
    // end.
    static bool Pump(const std::function<bool()>& done, int ms = 20000) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            QApplication::processEvents();
            CheckSynchronize(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(BackgroundInstallTest, TheWizardsToolInstallsBehindTheWaitingDialogAndCanBeCancelled) {
    // The cancelled round comes first: it must leave no tool behind, or the second round would
    // find one and have nothing to install.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "finished");
        ::unlink(Go.c_str());
        ::unlink(PidFile.c_str());
        {
            std::lock_guard g(Lock);
            Output.clear();
        }
        const std::string folder = Dir + (cancel ? "/first" : "/second");
        ForceDirs(folder);
        // The window's own timers go on while npm runs.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(10);
        bool waited = false, outputWhileRunning = false;
        int ticksWhileRunning = 0;
        // The dialog comes after npm's own prefix is asked for, which runs the event loop too: it is
        // looked for until it shows.
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* form = dynamic_cast<TWaitForm*>(QApplication::activeModalWidget());
            if (!form || waited) return;
            // Set before Pump, which runs the event loop again: this timer must not enter its
            // handler a second time from there.
            waited = true;
            watch.stop();
            EXPECT_NE(form->MessageLabel->text().toStdString().find("Installing orvik-gen"), std::string::npos);
            // npm is still waiting for the Go file at this point, so a line seen now came while it
            // was running.
            outputWhileRunning = Pump([&] { return Has("fetching orvik-gen"); });
            const int before = ticks;
            // With ticks at 12 this waits for 16, a difference of 4, which satisfies the check for
            // more than 3 below.
            Pump([&] { return ticks > before + 3; });
            ticksWhileRunning = ticks - before;
            if (cancel) {
                // Button texts may carry "&" as a shortcut mark; it is removed from a copy. The
                // return leaves the handler right after the click, so the failure below is reached
                // only when no button matched.
                for (QPushButton* b : form->findChildren<QPushButton*>())
                    if (b->text().remove('&') == "Cancel") return b->click();
                ADD_FAILURE() << "no Cancel button";
            } else {
                TIsolatedUser::WriteFile(Go, "");
            }
        });
        // Must be started before Execute, which does not return until the install has finished or
        // was cancelled.
        watch.start();
        TNpmProjectWizard wizard("Test", folder + "/p.prj", folder);
        wizard.ToolName = "orvik-gen";
        std::string json;
        EXPECT_EQ(wizard.Execute(json), !cancel) << Text();
        EXPECT_TRUE(waited);
        EXPECT_TRUE(outputWhileRunning) << Text();
        EXPECT_GT(ticksWhileRunning, 3);
        const std::string tool = GetUserAppFolder() + "npm-global/bin/orvik-gen";
        if (cancel) {
            EXPECT_TRUE(Has("Installing orvik-gen (need internet connection): Cancelled")) << Text();
            EXPECT_FALSE(CheckFileExists(tool));
            const pid_t pid = pid_t(std::atoi(TIsolatedUser::ReadFile(PidFile).c_str()));
            // A missing or empty file gives 0, which is no process to look for.
            ASSERT_GT(pid, 0);
            // The wizard may return a little before the process is gone, so its end is waited for.
            EXPECT_TRUE(Pump([pid] { return Ended(pid); })) << "npm was ended";
        } else {
            EXPECT_TRUE(Has("added 1 package")) << Text();
            EXPECT_TRUE(Has("Installing orvik-gen (need internet connection): OK")) << Text();
            EXPECT_TRUE(CheckFileExists(tool)) << "the user's folder, not npm's own";
            EXPECT_FALSE(CheckFileExists(User.Tmp.Path() + "/system-prefix/bin/orvik-gen"));
        }
    }
}

TEST_F(GlobalToolsTest, FailedInstallNamesItsCause) {
    std::string tool;
    EXPECT_FALSE(FindOrInstallNpmTool("orvik-no-such-package-xyz", tool, true));
    CheckSynchronize();
    ASSERT_GE(Output.size(), 3u) << OutputText();
    // The status is the last line but one and the cause follows it; npm's own lines may stand
    // before them.
    EXPECT_EQ(Output[Output.size() - 2], "Installing orvik-no-such-package-xyz (need internet connection): ERROR");
    EXPECT_EQ(Output.back(), "The package registry was not reached (need internet connection)") << OutputText();
}

TEST(NodeEnvironmentPath, UsersToolFolderLeadsThePath) {
    TIsolatedUser user;
    TScopedTestUser scoped;
    user.Env.Set("PATH", "/usr/bin:/bin");
    RegisterNodeEnvironment();
    std::string path;
    GetEnvVar("PATH", path);
    // Found at position 0 means the path starts with it, and the colon shows that it is a whole
    // entry with the earlier path behind it.
    EXPECT_EQ(path.rfind(GetUserAppFolder() + "npm-global/bin:", 0), 0u) << path;
    ResetNodeEnvironment();
    GetEnvVar("PATH", path);
    EXPECT_EQ(path.find("npm-global"), std::string::npos) << path;
}

}  // namespace orvik
