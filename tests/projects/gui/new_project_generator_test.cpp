// New Project with a generator type through the real dialog: the dialog makes the empty project
// folder and the type's generator (a small shell script standing in for the npm tool) runs there
// without a question, its lines in the Output window.
#include "projects/gui/new_project_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/files/project_files.h"
#include "projects/model/orvik_project.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/react/create_react_app.h"
#include "support/modal_helpers.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"

namespace orvik {
namespace {

class NewProjectGeneratorTest : public PluginFixture {
protected:
    std::string Parent;
    std::string Log;

    void SetUp() override {
        PluginFixture::SetUp();
        SetOrvikProjectClass();
        RegisterCreateReactApp();
        // The node the program configures at start, found on PATH.
        SetNodeExe(std::string());
        Parent = User.Tmp.Path() + "/projects";
        ForceDirs(Parent);
        GetCachedIniFile(GetUserIniFileName(), 300)->WriteString(TNewProjectForm::SectionName, "Dir", Parent);
        // The generator: where it ran and with what, then a file in the folder it was named.
        Log = User.Tmp.Path() + "/generator.log";
        TIsolatedUser::WriteFile(User.Bin + "/create-react-app",
                                 "#!/bin/sh\necho \"$(pwd) $*\" >> '" + Log +
                                     "'\necho generating \"$1\"\nprintf '{}' > \"$1/package.json\"\n",
                                 0755);
    }
    void TearDown() override {
        DialogHooks().SelectDirectory = nullptr;
        SetProjectClass(nullptr);
        PluginFixture::TearDown();
    }
};

TEST_F(NewProjectGeneratorTest, TheGeneratorRunsInTheNewEmptyFolderWithoutAQuestion) {
    std::string shownType;
    WhenModal([&](QWidget* w) {
        auto* f = dynamic_cast<TNewProjectForm*>(w);
        ASSERT_NE(f, nullptr);
        const int index = f->cmbType->findText(QStringLiteral("CreateReactApp"));
        ASSERT_GT(index, 0);
        f->cmbType->setCurrentIndex(index);
        f->edName->setText(QStringLiteral("webapp"));
        EXPECT_TRUE(f->chkCreateDir->isChecked());
        shownType = ToStdString(f->cmbType->currentText());
        f->ButtonPanel1->button(QDialogButtonBox::Ok)->click();
    });
    std::string fileName, json, workingDir;
    ASSERT_TRUE(NewProjectDialog(fileName, json, workingDir)) << OutputText();
    EXPECT_EQ(shownType, "CreateReactApp");
    EXPECT_TRUE(Questions.empty()) << Questions.front();
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(fileName, Parent + "/webapp/webapp.orvpr");
    EXPECT_EQ(workingDir, "");
    // Run in the parent with the folder's name, as the npm generators make their folder there.
    EXPECT_EQ(TIsolatedUser::ReadFile(Log), Parent + " webapp\n");
    EXPECT_EQ(TIsolatedUser::ReadFile(Parent + "/webapp/package.json"), "{}");
    EXPECT_TRUE(OutputHas("Creating project (need internet connection) ...")) << OutputText();
    EXPECT_TRUE(OutputHas("generating webapp")) << OutputText();
    EXPECT_TRUE(OutputHas("Creating project (need internet connection): OK")) << OutputText();
    EXPECT_NE(json.find("\"type\":\"CreateReactApp\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"WebServer\""), std::string::npos) << json;

    // A generator that fails: the folder the dialog made goes again, and no file is named.
    TIsolatedUser::WriteFile(User.Bin + "/create-react-app", "#!/bin/sh\necho cannot\nexit 3\n", 0755);
    WhenModal([&](QWidget* w) {
        auto* f = dynamic_cast<TNewProjectForm*>(w);
        ASSERT_NE(f, nullptr);
        f->cmbType->setCurrentIndex(f->cmbType->findText(QStringLiteral("CreateReactApp")));
        f->edName->setText(QStringLiteral("broken"));
        f->ButtonPanel1->button(QDialogButtonBox::Ok)->click();
    });
    fileName.clear();
    EXPECT_FALSE(NewProjectDialog(fileName, json, workingDir));
    EXPECT_EQ(fileName, "");
    EXPECT_FALSE(CheckDirExists(Parent + "/broken"));
    EXPECT_TRUE(OutputHas("Creating project (need internet connection): ERROR")) << OutputText();
    EXPECT_TRUE(Questions.empty());
}

// Where a new project is saved to is the dialog's own choice: the folder picked with its button
// (with or without "Create Folder") or "Temporary"; the generator runs there and nowhere else.
TEST_F(NewProjectGeneratorTest, TheProjectIsSavedWhereTheDialogChose) {
    const std::string elsewhere = User.Tmp.Path() + "/elsewhere";
    ForceDirs(elsewhere + "/mine");
    DialogHooks().SelectDirectory = [&](std::string& folder) {
        folder = elsewhere + "/mine/";
        return true;
    };
    struct Case {
        const char* what;
        std::function<void(TNewProjectForm&)> choose;
        std::string fileName, workingDir, ranIn, folder;
    };
    const std::vector<Case> cases{
        {"the folder button without Create Folder",
         [](TNewProjectForm& f) {
             f.chkCreateDir->click();
             f.btnDir->click();
         },
         elsewhere + "/mine/mine.orvpr", "", elsewhere + " mine", elsewhere + "/mine"},
        {"the folder button with Create Folder",
         [](TNewProjectForm& f) {
             f.edName->setText(QStringLiteral("webapp"));
             f.btnDir->click();
         },
         elsewhere + "/mine/webapp/webapp.orvpr", "", elsewhere + "/mine webapp", elsewhere + "/mine/webapp"},
        {"a typed location",
         [&](TNewProjectForm& f) {
             f.edName->setText(QStringLiteral("typed"));
             f.cmbDir->SetText(elsewhere + "/typed");
         },
         elsewhere + "/typed/typed.orvpr", "", elsewhere + " typed", elsewhere + "/typed"},
        {"Temporary",
         [](TNewProjectForm& f) {
             f.edName->setText(QStringLiteral("tmpapp"));
             f.chkTemp->click();
         },
         "", Parent + "/tmpapp", Parent + " tmpapp", Parent + "/tmpapp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIsolatedUser::WriteFile(Log, "");
        GetCachedIniFile(GetUserIniFileName(), 300)->WriteString(TNewProjectForm::SectionName, "Dir", Parent);
        bool createDir = true;
        WhenModal([&](QWidget* w) {
            auto* f = dynamic_cast<TNewProjectForm*>(w);
            ASSERT_NE(f, nullptr);
            f->cmbType->setCurrentIndex(f->cmbType->findText(QStringLiteral("CreateReactApp")));
            if (!f->chkCreateDir->isChecked()) f->chkCreateDir->click();
            c.choose(*f);
            createDir = f->chkCreateDir->isChecked();
            f->ButtonPanel1->button(QDialogButtonBox::Ok)->click();
        });
        std::string fileName, json, workingDir;
        ASSERT_TRUE(NewProjectDialog(fileName, json, workingDir)) << OutputText();
        if (c.fileName.empty()) {
            EXPECT_TRUE(IsFolderProjectFile(fileName)) << fileName;
        } else {
            EXPECT_EQ(fileName, c.fileName);
        }
        EXPECT_EQ(workingDir, c.workingDir);
        EXPECT_EQ(TIsolatedUser::ReadFile(Log), c.ranIn + "\n");
        EXPECT_EQ(TIsolatedUser::ReadFile(c.folder + "/package.json"), "{}");
        EXPECT_TRUE(Questions.empty()) << Questions.front();
        EXPECT_TRUE(Errors.empty()) << Errors.front();
        // The choice comes back next time.
        EXPECT_EQ(GetCachedIniFile(GetUserIniFileName(), 300)->ReadBool(TNewProjectForm::SectionName, "CreateDir", true),
                  createDir);
    }
}

}  // namespace
}  // namespace orvik
