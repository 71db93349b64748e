// The generator wizards with a scripted generator, and global npm tools installed into the user's
// own prefix when npm's is not writable.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/system/environment.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/plugins/package_managers.h"

namespace orvik {

namespace {

class TScriptedWizard : public TShellCommandProjectWizard {
public:
    using TShellCommandProjectWizard::TShellCommandProjectWizard;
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
    for (const Case& c : {Case{0, true, "OK"}, Case{3, false, "ERROR"}}) {
        SCOPED_TRACE(c.Exit);
        const std::string folder = Dir + "/empty" + std::to_string(c.Exit);
        ForceDirs(folder);
        TScriptedWizard wizard("Test", folder + "/p.prj", folder);
        wizard.Exe = Generator(c.Exit);
        Output.clear();
        std::string json;
        EXPECT_EQ(wizard.Execute(json), c.Result);
        CheckSynchronize();
        ASSERT_GE(Output.size(), 3u) << OutputText();
        EXPECT_EQ(Output.front(), "Creating project (need internet connection) ...");
        EXPECT_TRUE(OutputHas("generating made.txt")) << OutputText();
        EXPECT_EQ(Output.back(), std::string("Creating project (need internet connection): ") + c.Status);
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
        EXPECT_TRUE(given.Execute(json)) << "a folder given explicitly";
        EXPECT_TRUE(Questions.empty());
    }
    for (bool answer : {true, false}) {
        TScriptedWizard asked("Test", folder + "/p.prj", std::string());
        asked.WorkingDir = folder;
        asked.Exe = Generator(0);
        Answer = answer;
        Questions.clear();
        std::string json;
        EXPECT_EQ(asked.Execute(json), answer);
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_EQ(Questions[0], "Directory \"" + folder + "\" is not empty.\nContinue?");
    }
    EXPECT_FALSE(CheckFileExists(folder + "/made.txt"));
}

TEST_F(WizardTest, NpmWizardRunsItsToolInTheParentWithTheFolderName) {
    const std::string log = User.Tmp.Path() + "/gen.log";
    TIsolatedUser::WriteFile(User.Bin + "/orvik-gen", "#!/bin/sh\necho \"$(pwd) $*\" >> '" + log + "'\nmkdir -p \"$1\"\n",
                             0755);
    const std::string folder = Dir + "/myapp";
    ForceDirs(folder);
    TNpmProjectWizard wizard("Test", folder + "/myapp.prj", folder);
    wizard.ToolName = "orvik-gen";
    std::string json;
    EXPECT_TRUE(wizard.Execute(json));
    EXPECT_EQ(TIsolatedUser::ReadFile(log), Dir + " myapp\n");

    const std::string upper = Dir + "/MyApp";
    ForceDirs(upper);
    TNpmProjectWizard mixed("Test", upper + "/MyApp.prj", upper);
    mixed.ToolName = "orvik-gen";
    EXPECT_FALSE(mixed.Execute(json));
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
        User.Env.Set("NPM_CONFIG_PREFIX", User.Tmp.Path() + "/system-prefix");
        ForceDirs(User.Tmp.Path() + "/system-prefix/bin");
        NpmPrefixWritableHook() = [this](const std::string& folder) {
            return folder.rfind(User.Tmp.Path() + "/system-prefix", 0) != 0;
        };
    }
    void TearDown() override {
        NpmPrefixWritableHook() = nullptr;
        PluginFixture::TearDown();
    }
};

TEST_F(GlobalToolsTest, MissingToolInstallsIntoTheUsersPrefixAndRunsFromScripts) {
    // A local package in place of the registry: npm installs it offline.
    Write("../hello/package.json", R"({"name":"orvik-hello","version":"1.0.0","bin":{"orvik-hello":"hello.js"}})");
    Write("../hello/hello.js", "#!/usr/bin/env node\nconsole.log('hello from the tool');\n");
    std::filesystem::permissions(User.Tmp.Path() + "/hello/hello.js", std::filesystem::perms::owner_all);
    std::string prefix;
    ASSERT_TRUE(GetNpmPrefix(prefix));
    EXPECT_EQ(prefix, GetUserAppFolder() + "npm-global/");

    TNpmCommandPlugin plugin("Hello", nullptr, false, true);
    plugin.ToolName = "orvik-hello";
    plugin.ToolPackage = User.Tmp.Path() + "/hello";
    ASSERT_TRUE(plugin.CheckTool(true)) << OutputText();
    EXPECT_EQ(plugin.ToolPath, prefix + "bin/orvik-hello");
    EXPECT_TRUE(OutputHas(": OK")) << OutputText();
    EXPECT_FALSE(CheckFileExists(User.Tmp.Path() + "/system-prefix/bin/orvik-hello"));

    // The next command script finds it by name on the program's PATH.
    Output.clear();
    DebuggerManager().RunBatch({"orvik-hello"}, true, Dir, true, true);
    CheckSynchronize(100);
    EXPECT_TRUE(OutputHas("hello from the tool")) << OutputText();
}

TEST_F(GlobalToolsTest, FailedInstallNamesItsCause) {
    std::string tool;
    EXPECT_FALSE(FindOrInstallNpmTool("orvik-no-such-package-xyz", tool, true));
    CheckSynchronize();
    ASSERT_GE(Output.size(), 3u) << OutputText();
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
    EXPECT_EQ(path.rfind(GetUserAppFolder() + "npm-global/bin:", 0), 0u) << path;
    ResetNodeEnvironment();
    GetEnvVar("PATH", path);
    EXPECT_EQ(path.find("npm-global"), std::string::npos) << path;
}

}  // namespace orvik
