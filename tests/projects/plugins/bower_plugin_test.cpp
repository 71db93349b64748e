// The bower plug-in after a real offline "bower install" of a local component: the components
// folder from ".bowerrc", module names and resolution from it with the Node.js model silent, the
// fall-back of a broken ".bowerrc", and "Bower_Update" in the terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codemodel/completion/completion_request.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/plugins/bower_plugin.h"

namespace orvik {

namespace {
// Runs the bower plug-in against the real bower tool from the build tree and a component folder
// made on the spot, so no network is needed. The fixture creates the plug-in before a project is
// open; a test then writes ".bowerrc" and "bower.json", opens the project and reads what the
// plug-in did with them. The results are seen through the components folder, the answers to the
// module events, the recorded menu and the text that commands print. Closing the project
// deactivates the plug-in, so TearDown does that before destroying it.
std::string NpmToolsBin() { return std::string(ORVIK_BINARY_DIR) + "/npm-tools/node_modules/.bin/"; }
}  // namespace

class BowerPluginTest : public PluginFixture {
protected:
    std::unique_ptr<TBowerPlugin> Bower;
    void SetUp() override {
        PluginFixture::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs; resetting the empty
        // Bower pointer is then harmless.
        ASSERT_TRUE(CheckFileExists(NpmToolsBin() + "bower"))
            << "build/npm-tools is missing: run scripts/install-deps (it installs the plug-in tests' npm tools)";
        // The test user's own folder comes first, so scripts that a test writes there win over
        // system programs of the same name.
        User.Env.Set("PATH", User.Bin + ":" + NpmToolsBin() + ":/usr/bin:/bin");
        Bower = std::make_unique<TBowerPlugin>("Bower", nullptr, false, true);
    }
    void TearDown() override {
        FreeActiveProject();
        Bower.reset();
        PluginFixture::TearDown();
    }
    // A local component installed for real, offline, into the components folder that ".bowerrc" names.
    void InstallComponent() {
        // "../comp" seen from the project and "/comp" under the temporary folder are the same
        // place; the dependency below names it by its absolute path.
        Write("../comp/bower.json", R"({"name":"mylib","main":"mylib.js"})");
        Write("../comp/mylib.js", "module.exports = { answer: 42 };\n");
        Write("bower.json", R"({"name":"proj","dependencies":{"mylib":")" + User.Tmp.Path() + R"(/comp"}})");
        std::string out;
        const int code = RunProgramGetOutput(NpmToolsBin() + "bower", "install,--offline,--allow-root,--config.interactive=false",
                                             out, 120, Dir, true);
        ASSERT_EQ(code, 0) << out;
    }
};

TEST_F(BowerPluginTest, BowerrcDirectoryIsTheComponentsFolderForCompletionAndResolution) {
    Write(".bowerrc", R"({"directory": "web/libs"})");
    InstallComponent();
    ASSERT_TRUE(CheckFileExists(Dir + "/web/libs/mylib/mylib.js"));
    // Compared relative to this value, so a count that is already above zero does not matter.
    const int suspendedBefore = NodeJsModelSuspendCount();
    OpenProject();
    ASSERT_TRUE(Bower->Active);
    EXPECT_EQ(Bower->GetComponentsDir(), Dir + "/web/libs");
    EXPECT_EQ(NodeJsModelSuspendCount(), suspendedBefore + 1) << "the Node.js model is silent";

    TCodeCompletionRec request;
    request.FileName = Dir + "/app.js";
    // An entry left over from before: the count of 1 below shows that the handler replaces the
    // list and does not add to it.
    request.List().Add("stale");
    bool stop = false;
    int result = 0;
    result = FireAppEvent(LangsModuleNamesEvent(), &request);
    ASSERT_EQ(request.List().Count(), 1);
    // The component's folder joined with the "main" of its bower.json.
    EXPECT_EQ(request.List()[0], "mylib/mylib.js");
    EXPECT_EQ(result, 1);
    (void)stop;

    // The bare name resolves through "main" to the component's file; the second request gives a
    // path inside the components folder and ends at the same file.
    TGetFileFromModuleSender sender{"mylib", Dir, ""};
    EXPECT_EQ(FireAppEvent(LangsFileFromModuleEvent(), &sender), 1);
    EXPECT_EQ(sender.FileName, Dir + "/web/libs/mylib/mylib.js");
    TGetFileFromModuleSender byPath{"mylib/mylib.js", Dir, ""};
    EXPECT_EQ(FireAppEvent(LangsFileFromModuleEvent(), &byPath), 1);
    EXPECT_EQ(byPath.FileName, Dir + "/web/libs/mylib/mylib.js");

    FreeActiveProject();
    EXPECT_FALSE(Bower->Active);
    EXPECT_EQ(NodeJsModelSuspendCount(), suspendedBefore) << "deactivation lowers the count again";
}

TEST_F(BowerPluginTest, BrokenOrAbsoluteBowerrc) {
    Write("bower.json", "{}");
    struct Case {
        std::string Text;
        std::string Expected;
    };
    const std::string abs = User.Tmp.Path() + "/elsewhere/libs";
    // Text that does not parse falls back to bower_components in the project, an absolute path is
    // taken as it stands, and a relative one is joined to the project folder without its trailing
    // slash: "a/b/" becomes Dir + "/a/b".
    for (const Case& c : std::vector<Case>{{"{broken", Dir + "/bower_components"},
                                           {R"({"directory":")" + abs + R"("})", abs},
                                           {R"({"directory":"a/b/"})", Dir + "/a/b"}}) {
        SCOPED_TRACE(c.Text);
        Write(".bowerrc", c.Text);
        OpenProject();
        EXPECT_EQ(Bower->GetComponentsDir(), c.Expected);
        FreeActiveProject();
    }
    // A change of ".bowerrc" is read at the next tick.
    std::filesystem::remove(Dir + "/.bowerrc");
    OpenProject();
    EXPECT_EQ(Bower->GetComponentsDir(), Dir + "/bower_components");
    const std::string rc = Write(".bowerrc", R"({"directory":"lib"})");
    // Dates count in days, so 2.0 / 86400 is two seconds. The step makes the new time differ
    // however coarse the file times are.
    SetFileDateTime(rc, GetFileDateTime(rc) + 2.0 / 86400);
    Tick();
    EXPECT_EQ(Bower->GetComponentsDir(), Dir + "/lib");
}

TEST_F(BowerPluginTest, BowerUpdateSitsAfterUpdateAndRunsInTheTerminal) {
    Write("bower.json", "{}");
    const std::string log = User.Tmp.Path() + "/terminal.log";
    TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                             "#!/bin/sh\n[ \"$1\" = -e ] && shift\necho \"cwd=$(pwd)\" >> '" + log + "'\n\"$@\" < /dev/null >> '" + log +
                                 "' 2>&1\n",
                             0755);
    // Echoes its arguments, which lets the log prove that "-i" was passed.
    TIsolatedUser::WriteFile(User.Bin + "/bower-update", "#!/bin/sh\necho \"bower-update $*\"\n", 0755);
    OpenProject();
    TRecordedMenuItem* root = Host.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Caption(), "Bower");
    const std::vector<std::string> captions = root->Captions();
    // Guards the two fixed positions read next.
    ASSERT_GE(captions.size(), 8u);
    EXPECT_EQ(captions[5], "Update");
    EXPECT_EQ(captions[6], "Bower_Update");
    TRecordedMenuItem* update = root->ByCaption("Bower_Update");
    EXPECT_EQ(update->Tag(), DynamicMenuTag);
    EXPECT_EQ(update->Hint(), rsBowerUpdateHint);
    // A command run in the terminal must leave the Output window at this size.
    const int builds = int(Output.size());
    update->Click();
    // The terminal is a process of its own, so the log is polled for up to 100 times 50 ms, about
    // five seconds.
    for (int i = 0; i < 100 && TIsolatedUser::ReadFile(log).find("bower-update") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string shown = TIsolatedUser::ReadFile(log);
    EXPECT_NE(shown.find("bower-update -i"), std::string::npos) << shown;
    EXPECT_NE(shown.find("cwd=" + Active()->RealWorkingDir), std::string::npos) << shown;
    EXPECT_FALSE(Bower->CommandRunning) << "no command script";
    EXPECT_EQ(int(Output.size()), builds);
}

// The package commands as the menu builds them, run for real: as root bower needs "--allow-root",
// and the Output window says that it was given.
TEST_F(BowerPluginTest, CommandsRunAsRootAreAllowedAndSaySo) {
    // The commands built by the menu carry no option against prompts, unlike InstallComponent, so
    // the environment turns them off.
    User.Env.Set("bower_interactive", "false");
    Write("../comp/bower.json", R"({"name":"mylib","main":"mylib.js"})");
    Write("../comp/mylib.js", "module.exports = 1;\n");
    Write("bower.json", R"({"name":"proj","dependencies":{"mylib":")" + User.Tmp.Path() + R"(/comp"}})");
    OpenProject();
    ASSERT_TRUE(Bower->Active);
    ASSERT_TRUE(Bower->CheckTool(false));
    // The expected lines depend on who runs the tests: root gets a notice line and the extra
    // option, another user the plain command.
    const bool root = ::geteuid() == 0;
    const std::string tool = ShellQuote(Bower->ToolPath);
    std::vector<std::string> lines;
    bool redirect = true;
    ASSERT_TRUE(Bower->BuildCommands("install", pmInstallAll, lines, redirect));
    if (root)
        EXPECT_EQ(lines, (std::vector<std::string>{"echo 'Running as root: bower is given --allow-root'",
                                                   tool + " 'install' --allow-root"}));
    else
        EXPECT_EQ(lines, std::vector<std::string>{tool + " 'install'"});
    Output.clear();
    DebuggerManager().RunBatch(lines, true, Dir, true, true);
    // Runs work still queued for this thread before the output is examined.
    CheckSynchronize();
    EXPECT_EQ(OutputHas(rsBowerAllowRoot), root) << OutputText();
    // ESUDO is the error bower gives when root runs it without the option.
    EXPECT_FALSE(OutputHas("ESUDO")) << OutputText();
    EXPECT_TRUE(CheckFileExists(Dir + "/bower_components/mylib/mylib.js")) << OutputText();
}

}  // namespace orvik
