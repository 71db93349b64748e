// The kit checks over kit folders made here: the variable, the PATH (through links into the kit),
// the dialog when neither settles it; the dialog's search and what a confirmed kit stores.
#include "projects/sdk/sdk_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/app_environment.h"
#include "foundation/system/environment.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

// Tests the search for a JDK or Android SDK, and the storing of one, on kit folders created under
// a temporary user. The fixture replaces the dialog with a recorder that gives a preset answer,
// and moves the install folders below the temporary folder, so kits installed on the machine do
// not count there. A test arranges variables, links and stored settings, calls a check, search or
// store function, and compares the result with the process environment or the user's ini file. The
// environment belongs to the whole process, so SetUp clears the kit variables and TearDown
// restores it.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

class SdkPathsTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::vector<TSdkPathRequest> Asked;
    std::string Answer;  // the dialog's folder; empty: Cancel

    void SetUp() override {
        // A variable inherited from the machine could name a real kit and settle a check that is
        // meant to fail.
        for (const char* v : {"JAVA_HOME", "ANDROID_HOME", "ANDROID_SDK_HOME"}) User.Env.Unset(v);
        SdkPathDialogHook() = [this](const TSdkPathRequest& r, std::string& kitDir) {
            Asked.push_back(r);
            kitDir = Answer;
            return !Answer.empty();
        };
        SdkInstallFoldersHook() = [this] {
            // The first part lists the program folders and the second is the JVM folder. Neither
            // holds a kit until a test puts one there.
            return TSdkInstallFolders{{User.Tmp.Path() + "/opt"}, User.Tmp.Path() + "/jvm"};
        };
    }
    void TearDown() override {
        // Both hooks capture this fixture, so they must be gone before it is destroyed.
        SdkPathDialogHook() = nullptr;
        SdkInstallFoldersHook() = nullptr;
        RestoreProcessEnvironment();
    }
    // A kit folder holding an executable RelProgram.
    std::string Kit(const std::string& rel, const std::string& program) {
        // The folder is returned without a trailing slash, the form in which the tests expect kits
        // back: Kit("sdk", "platform-tools/adb") writes sdk/platform-tools/adb and returns the
        // path of sdk.
        const std::string dir = User.Tmp.Path() + "/" + rel;
        TIsolatedUser::WriteFile(dir + "/" + program, "#!/bin/sh\n", 0755);
        return dir;
    }
    void LinkOnPath(const std::string& target) {
        // The link takes the file name of its target. create_symlink throws if that name exists,
        // so a test can link each program only once.
        std::filesystem::create_symlink(target, User.Bin + "/" + std::filesystem::path(target).filename().string());
    }
    std::string Stored(const std::string& name) {
        // The text comes back as stored, with references such as %ANDROID_HOME% unexpanded; the
        // default tells a missing entry from an empty one.
        return GetCachedIniFile(GetUserIniFileName())->ReadString("Environment", name, "<none>");
    }
};

TEST_F(SdkPathsTest, KitsFoundThroughTheVariableAndThePath) {
    struct Case {
        const char* what;
        bool java;            // CheckJava, else CheckAndroidSdk
        bool varToKit;        // the kit's variable names the kit
        bool sdkHomeOnly;     // only ANDROID_SDK_HOME names it
        bool linkOnPath;      // the program on the PATH is a link into the kit
        bool varElsewhere;    // the variable names another kit
        bool dialog;          // the dialog is asked
    };
    // Row five builds two kits: case5/sdk is linked on the PATH while ANDROID_HOME names
    // case5/other. As they differ, neither wins and the dialog is asked. Row two has the same link
    // but no variable, and there the link is enough.
    const Case cases[] = {
        {"JAVA_HOME to a kit", true, true, false, false, false, false},
        {"adb linked on the PATH, no ANDROID_HOME", false, false, false, true, false, false},
        {"ANDROID_HOME to a kit", false, true, false, false, false, false},
        {"only ANDROID_SDK_HOME", false, false, true, false, false, false},
        {"ANDROID_HOME and the PATH disagree", false, false, false, true, true, true},
        {"no JDK anywhere", true, false, false, false, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pathAtStart = Env("PATH");
        Asked.clear();
        // Each row gets its own folder, so a kit made for an earlier row cannot be mistaken for
        // this one's.
        const std::string sub = "case" + std::to_string(++n);
        const std::string var = c.java ? "JAVA_HOME" : "ANDROID_HOME";
        const std::string kit = c.java ? Kit(sub + "/jdk", "bin/java") : Kit(sub + "/sdk", "platform-tools/adb");
        const std::string program = kit + (c.java ? "/bin/java" : "/platform-tools/adb");
        if (c.linkOnPath)
            std::filesystem::create_symlink(program, User.Bin + "/" + (c.java ? "java" : "adb"));
        if (c.varToKit) ::setenv(var.c_str(), kit.c_str(), 1);
        if (c.sdkHomeOnly) ::setenv("ANDROID_SDK_HOME", kit.c_str(), 1);
        if (c.varElsewhere) ::setenv(var.c_str(), Kit(sub + "/other", "platform-tools/adb").c_str(), 1);
        // Taken after the row is set up and right before the check, so a difference can only come
        // from the check.
        const std::string pathBefore = Env("PATH");

        const bool ok = c.java ? CheckJava("Android SDK", "JDK") : CheckAndroidSdk("", "");
        // Answer stays empty in this test, so a dialog counts as cancelled and the check must fail
        // exactly in the rows that ask.
        EXPECT_EQ(ok, !c.dialog);
        EXPECT_EQ(Asked.size(), c.dialog ? 1u : 0u);
        if (!c.dialog && c.java) {
            EXPECT_EQ(Env("PATH"), pathBefore) << "a JDK stays off the PATH";
        }
        if (!c.dialog) {
            // This also holds for the rows that began without the variable: the check sets it to
            // the kit it found through the link or ANDROID_SDK_HOME.
            EXPECT_EQ(Env(var.c_str()), kit);
        }
        if (c.sdkHomeOnly) {
            std::string stored;
            EXPECT_TRUE(GetRegistryEnvVar("ANDROID_HOME", stored, false, 1));
            EXPECT_EQ(stored, kit) << "copied into the user's stored environment";
        }
        if (c.varToKit && !c.java) {
            EXPECT_NE(Env("PATH").find(kit + "/platform-tools"), std::string::npos);
        }
        if (c.dialog) {
            // The second argument goes before the bar and the first after it: CheckJava("Android
            // SDK", "JDK") asks with "Java JDK|Android SDK".
            EXPECT_EQ(Asked[0].Caption, c.java ? "Java JDK|Android SDK" : "Android SDK |");
            EXPECT_EQ(Asked[0].RelProgram, c.java ? "bin/java" : "platform-tools/adb");
            // The dialog opens at the folder the variable names, even though the PATH led
            // elsewhere; with no variable there is no starting folder.
            EXPECT_EQ(Asked[0].InitialDir, c.varElsewhere ? Env("ANDROID_HOME") : "");
        }
        ::unsetenv("JAVA_HOME");
        ::unsetenv("ANDROID_HOME");
        ::unsetenv("ANDROID_SDK_HOME");
        // The ANDROID_SDK_HOME row leaves a stored copy behind, which must not reach the next row.
        DeleteRegistryEnvVar("ANDROID_HOME", false, false);
        // Removing a file that does not exist is no error here, so rows without a link need no
        // test of their own.
        std::filesystem::remove(User.Bin + "/adb");
        std::filesystem::remove(User.Bin + "/java");
        ::setenv("PATH", pathAtStart.c_str(), 1);
    }
}

TEST_F(SdkPathsTest, TheDialogsAnswerIsTheResult) {
    Answer = Kit("sdk", "platform-tools/adb");
    EXPECT_TRUE(CheckAndroidSdk("Cordova", ""));
    // The hook only hands a folder back and stores nothing, so the second call finds no kit either
    // and depends on the dialog again.
    Answer.clear();
    EXPECT_FALSE(CheckAndroidSdk("Cordova", ""));
    SdkPathDialogHook() = nullptr;
    EXPECT_FALSE(CheckAndroidSdk("Cordova", "")) << "no dialog installed: not found";
}

// Kits are added from the last place searched to the first and none is removed, so each new one
// must win over all those before it. Adding them in the opposite order would prove nothing about
// precedence.
TEST_F(SdkPathsTest, TheSearchTriesTheStoredPathThenTheProcessPathThenInstallFolders) {
    std::string kit;
    EXPECT_FALSE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, "");

    // The install folders: "java/jdk*" and "jdk*" in the program folders, anything in the JVM folder.
    const std::string jvm = Kit("jvm/openjdk-17", "bin/java");
    // The name openjdk-17 does not fit jdk*; it is found because the JVM folder is searched
    // without the mask.
    ASSERT_TRUE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, jvm);
    const std::string bare = Kit("opt/jdk-21", "bin/java");
    // Here only the last part of the mask applies: opt/jdk-21 fits jdk* and goes before the JVM
    // folder.
    ASSERT_TRUE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, bare);
    const std::string nested = Kit("opt/java/jdk1.8", "bin/java");
    // The full mask java/jdk* is tried before its last part, so opt/java/jdk1.8 beats opt/jdk-21.
    ASSERT_TRUE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, nested);
    EXPECT_FALSE(FindSdkKit("platform-tools/adb", "", kit)) << "no mask: no install folders";

    // The process PATH through a link into a kit, before the install folders.
    const std::string sdk = Kit("sdk", "platform-tools/adb");
    // The search has to follow the link: the PATH folder holds only adb, and the kit is what
    // remains of the link's target once platform-tools/adb is taken off.
    LinkOnPath(sdk + "/platform-tools/adb");
    ASSERT_TRUE(FindSdkKit("platform-tools/adb", "", kit));
    EXPECT_EQ(kit, sdk);
    const std::string onPath = Kit("pathjdk", "bin/java");
    LinkOnPath(onPath + "/bin/java");
    ASSERT_TRUE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, onPath);

    // The user's stored PATH comes first.
    const std::string stored = Kit("storedjdk", "bin/java");
    // The link to pathjdk is still on the process PATH, so finding storedjdk shows which of the
    // two is read first.
    ASSERT_TRUE(SetRegistryEnvVar("PATH", stored + "/bin", false, false));
    ASSERT_TRUE(FindSdkKit("bin/java", "java/jdk*", kit));
    EXPECT_EQ(kit, stored);
}

TEST_F(SdkPathsTest, AStoredKitGoesIntoTheProgramsEnvironmentOnce) {
    const std::string kit = Kit("sdk", "platform-tools/adb");
    // The temporary folder has no platform-tools/adb directly in it, so it is refused and nothing
    // is written.
    EXPECT_FALSE(StoreSdkPath(User.Tmp.Path(), "platform-tools/adb", "ANDROID_HOME", "tools", false));
    EXPECT_EQ(Stored("ANDROID_HOME"), "<none>");
    // The second pass must not add the PATH entries again, and the trailing slash must not reach
    // the stored value.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(StoreSdkPath(kit + "/", "platform-tools/adb", "ANDROID_HOME", "tools", false));
    EXPECT_EQ(Stored("ANDROID_HOME"), kit);
    // One entry is the folder part of the program's path and the other the extra folder "tools".
    // Both refer to the variable, so they follow it if the kit changes.
    EXPECT_EQ(Stored("PATH"), "%ANDROID_HOME%/platform-tools:%ANDROID_HOME%/tools");
    EXPECT_EQ(Env("ANDROID_HOME"), kit) << "in effect at once";
    // The process PATH, unlike the stored one, holds the expanded folder.
    EXPECT_NE(Env("PATH").find(kit + "/platform-tools"), std::string::npos);

    const std::string jdk = Kit("jdk", "bin/java");
    ASSERT_TRUE(StoreSdkPath(jdk, "bin/java", "JAVA_HOME", "", true));
    EXPECT_EQ(Stored("JAVA_HOME"), jdk);
    EXPECT_EQ(Stored("PATH"), "%ANDROID_HOME%/platform-tools:%ANDROID_HOME%/tools") << "a JDK adds no PATH entry";
}

TEST_F(SdkPathsTest, TheAddonSdkLocationIsReadWithTheSettings) {
    RegisterSdkSettingsEvents();
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    ini->WriteString("Paths", "MozAddonSDK", "/opt/addon-sdk");
    // The handler receives the locked ini itself, so the lock is held until the event has
    // returned.
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(ini->LockIni().get()));
    ini->UnlockIni();
    EXPECT_EQ(TMozillaStatic::AddonSdkPath(), "/opt/addon-sdk/");
    ini->DeleteKey("Paths", "MozAddonSDK");
    // With the key deleted and no ini passed, the path must become empty instead of keeping its
    // last value. This also clears the static for later tests.
    FireAppEvent(AppEventSettingsLoaded, nullptr);
    EXPECT_EQ(TMozillaStatic::AddonSdkPath(), "");
    UnregisterSdkSettingsEvents();
}

}  // namespace
}  // namespace orvik
