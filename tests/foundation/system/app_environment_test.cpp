/*
 * Checks how variables stored for all projects, for a project type and for one project are layered
 * over the process environment, and how the start-up values return once those layers are gone.
 * SetAppEnvVar and AddAppEnvPath store a value and take effect at once, whereas a new project list
 * is followed by ApplyAppEnvironment. Project settings travel through numbered application events
 * that carry a TJSONConfig.
 */
#include "foundation/system/app_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string, and copies the value
// because a later change to the environment may invalidate getenv's pointer.
std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

struct AppEnv : ::testing::Test {
    TIsolatedUser User;
    TScopedTestUser Scoped;
    // Covers the three starting states, a value, an empty value and no variable, before any test
    // applies settings, so these are what a restore must bring back.
    void SetUp() override {
        User.Env.Set("ORVIK_KEEP", "start");
        User.Env.Set("ORVIK_EMPTY", "");
        User.Env.Unset("ORVIK_NEW");
        User.Env.Set("PATH", "/usr/bin:/bin");
        RegisterAppEnvironmentEvents();
    }
    void TearDown() override { UnregisterAppEnvironmentEvents(); }
    // Edits the user's ini file directly, so callers run ApplyAppEnvironment afterwards. An empty
    // value deletes the key instead of storing an empty string.
    void Section(const std::string& section, const std::string& name, const std::string& value) {
        IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
        if (value.empty()) ini->DeleteKey(section, name);
        else ini->WriteString(section, name, value);
    }
};

TEST_F(AppEnv, ScopesWinInOrderAndRestoreExactly) {
    SetAppEnvVar("ORVIK_KEEP", "all", 0, "");
    // Scope 2 with "Node" is kept in the section Environment_Node, scope 0 in Environment. It has
    // no effect until a project of that type is announced.
    SetAppEnvVar("ORVIK_KEEP", "typed", 2, "Node");
    SetAppEnvVar("ORVIK_NEW", "all", 0, "");
    SetAppEnvVar("ORVIK_EMPTY", "filled", 0, "");
    EXPECT_EQ(Env("ORVIK_KEEP"), "all") << "no project type yet";

    TJSONConfig project;
    project.WriteString("/type", "Node");
    // Event 19 hands over the project's settings, and its /type makes the Node values count.
    FireAppEvent(19, &project);
    EXPECT_EQ(Env("ORVIK_KEEP"), "typed") << "the type's value over all projects'";
    SetProjectEnvironment({"ORVIK_KEEP=own"});
    ApplyAppEnvironment();
    EXPECT_EQ(Env("ORVIK_KEEP"), "own") << "the project's over both";
    EXPECT_EQ(Env("ORVIK_EMPTY"), "filled");

    // The project's list goes into its file's "Environment" array when it is saved.
    TJSONConfig saving;
    // Event 16 works the other way: the handler fills the passed config with the current project
    // list.
    FireAppEvent(16, &saving);
    std::vector<std::string> stored;
    ASSERT_TRUE(saving.OpenArray("/Environment", false));
    saving.ReadArrayStrings(stored);
    EXPECT_EQ(stored, std::vector<std::string>{"ORVIK_KEEP=own"});

    // Removed everywhere: the start-up values come back, a new variable goes, an empty one stays.
    Section("Environment", "ORVIK_KEEP", "");
    Section("Environment", "ORVIK_NEW", "");
    Section("Environment", "ORVIK_EMPTY", "");
    Section("Environment_Node", "ORVIK_KEEP", "");
    // The ini keys are gone by now, so clearing the project list removes the last layer above the
    // start-up values.
    SetProjectEnvironment({});
    ApplyAppEnvironment();
    EXPECT_EQ(Env("ORVIK_KEEP"), "start");
    EXPECT_EQ(Env("ORVIK_NEW"), std::nullopt);
    EXPECT_EQ(Env("ORVIK_EMPTY"), "") << "a variable that existed empty is restored, not removed";
}

TEST_F(AppEnv, PathsJoinOnce) {
    const std::string folder = User.Tmp.Path() + "/tools";
    AddAppEnvPath(folder, 0, "");
    AddAppEnvPath(folder, 0, "");
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    // The second call finds the folder already stored, so the ini holds only the added folder, not
    // the whole PATH.
    EXPECT_EQ(ini->ReadString("Environment", "PATH", ""), folder);
    EXPECT_EQ(Env("PATH"), "/usr/bin:/bin:" + folder);
    ApplyAppEnvironment();
    // Applying again must not append to the PATH that was already extended, or the folder would
    // appear twice.
    EXPECT_EQ(Env("PATH"), "/usr/bin:/bin:" + folder) << "the process PATH holds the folder once";
    AddAppEnvPath(folder + "2", 1, "");
    EXPECT_EQ(ini->ReadString("Environment", "PATH", ""), folder) << "kind 1 does nothing";
}

TEST_F(AppEnv, AChildProcessSeesTheValues) {
    SetAppEnvVar("ORVIK_NEW", "for the child", 0, "");
    std::string output;
    // The argument string is split at the comma, and the quotes keep the echo command together as
    // one argument. The shell expands the variable itself, so the text can only come from the
    // environment it inherited. The newline that echo adds is not part of the output.
    ASSERT_EQ(RunProgramGetOutput("/bin/sh", "-c,\"echo $ORVIK_NEW\"", output, 30, "", true), 0);
    EXPECT_EQ(output, "for the child");
}

}  // namespace
}  // namespace orvik::test
