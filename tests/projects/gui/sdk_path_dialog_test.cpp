// The kit location dialog as a real modal window: the caption, the search that fills an empty box,
// a folder without the program refused, a kit stored, Cancel, and the hidden "Save To" index.
#include "projects/gui/sdk_path_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/app_environment.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// These tests run the kit checks for Java and the Android SDK and drive the modal dialog that the
// checks open. WhenModal is given its callback before the check is called, because the check does
// not return until the window closes. The callback reads or fills the form and ends it with a
// button or reject(), and the check's result tells whether a kit was accepted. The fixture limits
// the search to a folder under the temporary one, collects error boxes in Errors, and reads stored
// values back from the user's ini file.
class SdkPathDialogTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::vector<std::string> Errors;

    void SetUp() override {
        // The box starts with the variable's value, so a kit set up on the machine running the
        // tests would show up in it.
        for (const char* v : {"JAVA_HOME", "ANDROID_HOME", "ANDROID_SDK_HOME"}) User.Env.Unset(v);
        InstallSdkPathDialog();
        // With this one folder to search, a kit that is found can only be one that Kit() made
        // below "opt".
        SdkInstallFoldersHook() = [this] { return TSdkInstallFolders{{User.Tmp.Path() + "/opt"}, ""}; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    void TearDown() override {
        SdkPathDialogHook() = nullptr;
        // This hook and the error box hook hold lambdas that capture the fixture, so they must be
        // gone before it is destroyed.
        SdkInstallFoldersHook() = nullptr;
        SetErrorBoxHook(nullptr);
        RestoreProcessEnvironment();
    }
    // Makes a folder pass as a kit by writing the one program the check looks for, with execute
    // permission. The returned path has no slash at its end, which is the form the tests expect to
    // find stored.
    std::string Kit(const std::string& rel, const std::string& program) {
        const std::string dir = User.Tmp.Path() + "/" + rel;
        TIsolatedUser::WriteFile(dir + "/" + program, "#!/bin/sh\n", 0755);
        return dir;
    }
    static TGetLibPathForm* Form(QWidget* w) { return dynamic_cast<TGetLibPathForm*>(w); }
    static void Press(TGetLibPathForm* f, TMsgDlgBtn b) { f->ButtonsPanel->FindButton(b)->click(); }
    std::string Stored(const std::string& name) {
        return GetCachedIniFile(GetUserIniFileName())->ReadString("Environment", name, "<none>");
    }
};

TEST_F(SdkPathDialogTest, TheSearchFillsAnEmptyBoxAndTheCaptionNamesThePurpose) {
    const std::string jdk = Kit("opt/java/jdk-21", "bin/java");
    std::string title, prompt, found, url;
    bool timerOn = false;
    WhenModal([&](QWidget* w) {
        TGetLibPathForm* f = Form(w);
        ASSERT_NE(f, nullptr);
        title = ToStdString(f->windowTitle());
        prompt = ToStdString(f->lblPrompt->text());
        found = f->cmbDir->Text();
        url = ToStdString(f->lblUrl->text());
        // The form is read while it is still open; the captured copies are compared after the
        // check returns.
        timerOn = f->Timer1->isActive() && f->Timer1->interval() == 5000;
        EXPECT_FALSE(f->cmbSaveTo->isVisible());
        Press(f, mbCancel);
    });
    EXPECT_FALSE(CheckJava("Android SDK", "JDK"));
    EXPECT_EQ(title, "Android SDK System Requirements");
    EXPECT_EQ(prompt, "Java JDK Path");
    EXPECT_EQ(found, jdk);
    EXPECT_NE(url.find(JavaDownloadUrl), std::string::npos);
    EXPECT_TRUE(timerOn) << "the search goes on while the box is empty";
    EXPECT_EQ(Stored("JAVA_HOME"), "<none>") << "Cancel stores nothing";
}

TEST_F(SdkPathDialogTest, OkRefusesAFolderWithoutTheProgramAndStoresAKit) {
    const std::string empty = User.Tmp.Path() + "/nothing";
    const std::string sdk = Kit("sdk", "platform-tools/adb");
    ::setenv("ANDROID_HOME", empty.c_str(), 1);
    bool stayed = false;
    std::string initial;
    WhenModal([&](QWidget* w) {
        TGetLibPathForm* f = Form(w);
        ASSERT_NE(f, nullptr);
        initial = f->cmbDir->Text();
        Press(f, mbOK);
        stayed = f->isVisible();
        // The slash at the end is deliberate: the stored value is expected without it.
        f->cmbDir->SetText(sdk + "/");
        Press(f, mbOK);
    });
    EXPECT_TRUE(CheckAndroidSdk("", ""));
    EXPECT_EQ(initial, empty) << "the box starts with the variable's value";
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "File \"platform-tools/adb\" not found");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Stored("ANDROID_HOME"), sdk);
    // The entries refer to the variable and not to the folder itself, so they stay right when the
    // kit moves. Both are written although this kit has no tools folder.
    EXPECT_EQ(Stored("PATH"), "%ANDROID_HOME%/platform-tools:%ANDROID_HOME%/tools");

    // A second run through the dialog adds nothing.
    ::setenv("ANDROID_HOME", empty.c_str(), 1);
    // The variable points at the folder without adb again, so the kit has to be chosen once more.
    WhenModal([&](QWidget* w) {
        Form(w)->cmbDir->SetText(sdk);
        Press(Form(w), mbOK);
    });
    EXPECT_TRUE(CheckAndroidSdk("", ""));
    EXPECT_EQ(Stored("PATH"), "%ANDROID_HOME%/platform-tools:%ANDROID_HOME%/tools");
}

TEST_F(SdkPathDialogTest, TheHiddenSaveToIndexComesBack) {
    // The form is left by reject(), so the index has to be remembered even when no kit is
    // accepted.
    WhenModal([](QWidget* w) {
        Form(w)->cmbSaveTo->setCurrentIndex(1);
        Form(w)->reject();
    });
    EXPECT_FALSE(CheckAndroidSdk("", ""));
    // Stays -1 if the second dialog never opens, which fails the comparison below.
    int index = -1;
    WhenModal([&](QWidget* w) {
        index = Form(w)->cmbSaveTo->currentIndex();
        Form(w)->reject();
    });
    EXPECT_FALSE(CheckAndroidSdk("", ""));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Stored("ANDROID_HOME"), "<none>");
}

// "Save To" is hidden and changes nothing: whichever it shows, the kit goes to the program's own
// environment settings.
TEST_F(SdkPathDialogTest, EitherSaveToChoiceStoresTheKitInTheProgramsSettings) {
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        // Each pass has its own folder, jdk0 and then jdk1, so a value left by the first pass
        // cannot satisfy the second.
        const std::string jdk = Kit("jdk" + std::to_string(index), "bin/java");
        User.Env.Unset("JAVA_HOME");
        WhenModal([&](QWidget* w) {
            Form(w)->cmbSaveTo->setCurrentIndex(index);
            Form(w)->cmbDir->SetText(jdk);
            Press(Form(w), mbOK);
        });
        EXPECT_TRUE(CheckJava("Android SDK", "JDK"));
        EXPECT_EQ(Stored("JAVA_HOME"), jdk);
        EXPECT_EQ(Stored("PATH"), "<none>") << "the JDK's folder does not go on the PATH";
    }
}

}  // namespace
}  // namespace orvik
