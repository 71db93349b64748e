// The New Project dialog driven through its controls: the name and the location, the types, its
// settings, and what NewProjectDialog writes, refuses and cleans up.
#include "projects/gui/new_project_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "projects/files/project_files.h"
#include "projects/model/orvik_project.h"
#include "support/modal_helpers.h"
#include "tests/projects/support/project_fixture.h"
#include "widgets/controls/choose_file_button.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {
namespace {

// A wizard whose answer the test sets; it records that it ran.
struct TTestWizard : TCustomProjectWizard {
    using TCustomProjectWizard::TCustomProjectWizard;
    // Static, because the dialog makes the wizard itself through the registered factory and a test
    // never holds the object. The values live on between tests, so SetUp resets them.
    static inline bool Answer = true;
    static inline std::vector<std::string> Runs;
    // jsonText is still an open object here, as in {"type":"Demo", so the added member starts with
    // a comma and the closing brace comes later: {"type":"Demo","demo":true}. Refusing leaves the
    // text as it was.
    bool Execute(std::string& jsonText) override {
        Runs.push_back(FileName);
        if (Answer) jsonText += ",\"demo\":true";
        return Answer;
    }
};

// Runs the dialog for a temporary user whose saved parent folder is Parent. Message boxes are
// answered with MessageAnswer and their texts collected, so a question never blocks a test and can
// be checked afterwards.
class NewProjectDialogTest : public ProjectFixture {
protected:
    std::string Parent;
    std::vector<std::string> Messages;
    int MessageAnswer = mrOk;

    void SetUp() override {
        ProjectFixture::SetUp();
        SetOrvikProjectClass();
        TTestWizard::Answer = true;
        TTestWizard::Runs.clear();
        RegisterProjectWizard("Demo", &MakeProjectWizard<TTestWizard>);
        Parent = User.Tmp.Path() + "/projects";
        ForceDirs(Parent);
        Ini()->WriteString(TNewProjectForm::SectionName, "Dir", Parent);
        // The hook outlives the test and captures this, so TearDown has to remove it before the
        // fixture dies; a call after that would use a dead object.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return MessageAnswer;
        };
    }
    void TearDown() override {
        DialogHooks().MessageDlg = nullptr;
        DialogHooks().SelectDirectory = nullptr;
        SetProjectClass(nullptr);
        ProjectFixture::TearDown();
    }
    static IPtr<IFPThreadIniFileUTF8> Ini() { return GetCachedIniFile(GetUserIniFileName(), 300); }
    static std::string Text(TNewProjectForm& f) { return f.Location(); }
    static QPushButton* Ok(QWidget* w) {
        return Child<QDialogButtonBox>(w, "ButtonPanel1")->button(QDialogButtonBox::Ok);
    }
    // Uses real key events so the handlers for typing run after each one. Backspace on the
    // selection empties the box first, so the dialog passes through the state without a name, and
    // an empty text stops there.
    static void Type(QLineEdit* e, const std::string& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, ToQString(text));
    }
    // Runs NewProjectDialog with Fill acting on the shown dialog, then OK (unless Fill closed it).
    bool Run(std::string& fileName, std::string& json, std::string& workingDir,
             std::function<void(TNewProjectForm&)> fill, bool ok = true) {
        // Set up first, because NewProjectDialog does not return until the dialog closes. The
        // lambda then acts on the open window; if fill has already closed it, there is nothing
        // left to press and it returns.
        WhenModal([fill, ok](QWidget* w) {
            auto* f = dynamic_cast<TNewProjectForm*>(w);
            ASSERT_NE(f, nullptr);
            if (fill) fill(*f);
            if (!f->isVisible()) return;
            if (ok) Ok(f)->click();
            else f->reject();
        });
        return NewProjectDialog(fileName, json, workingDir);
    }
};

TEST_F(NewProjectDialogTest, NameAndLocationFollowTheKeysAndClicks) {
    TNewProjectForm f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "New Project");
    EXPECT_EQ(f.Name(), "Project1");
    EXPECT_EQ(Text(f), Parent + "/Project1") << "Create Folder is checked by default";
    Type(f.edName, "Site");
    EXPECT_EQ(Text(f), Parent + "/Site");
    EXPECT_TRUE(Ok(&f)->isEnabled());
    Type(f.edName, "");
    EXPECT_EQ(Text(f), Parent) << "clearing the name restores the parent";
    EXPECT_FALSE(Ok(&f)->isEnabled()) << "OK needs a name";
    QTest::keyClicks(f.edName, "site");
    EXPECT_EQ(Text(f), Parent + "/site");

    // Unchecking removes the ending; checking adds it once, also when it is there already.
    f.chkCreateDir->click();
    EXPECT_EQ(Text(f), Parent);
    f.chkCreateDir->click();
    EXPECT_EQ(Text(f), Parent + "/site");
    // setChecked sends no clicked signal, so the box goes off while the location can keep "/site".
    // The click then checks the box with the ending already there, and must not make "/site/site".
    f.chkCreateDir->setChecked(false);
    f.chkCreateDir->click();
    EXPECT_EQ(Text(f), Parent + "/site");

    // Names differing in case are different folders: "Site" is no ending of ".../site".
    f.cmbDir->SetText(Parent + "/Site");
    f.chkCreateDir->click();
    EXPECT_EQ(Text(f), Parent + "/Site");
    f.chkCreateDir->click();
    EXPECT_EQ(Text(f), Parent + "/Site/site");

    // The folder button: with Create Folder the name is appended to the chosen folder.
    const std::string chosen = User.Tmp.Path() + "/chosen";
    ForceDirs(chosen);
    DialogHooks().SelectDirectory = [&](std::string& folder) {
        // A picked folder may end with a slash; the location must still have just one before the
        // name, and none at its end when no name is added.
        folder = chosen + "/";
        return true;
    };
    f.btnDir->click();
    EXPECT_EQ(Text(f), chosen + "/site");
    // Without it the chosen folder names the project.
    f.chkCreateDir->click();
    f.btnDir->click();
    EXPECT_EQ(Text(f), chosen);
    EXPECT_EQ(f.Name(), "chosen");

    // Temporary disables the location, its button and the name.
    f.chkTemp->click();
    EXPECT_FALSE(f.cmbDir->isEnabled());
    EXPECT_FALSE(f.btnDir->isEnabled());
    EXPECT_FALSE(f.edName->isEnabled());
    f.chkTemp->click();
    EXPECT_TRUE(f.cmbDir->isEnabled() && f.btnDir->isEnabled() && f.edName->isEnabled());
}

TEST_F(NewProjectDialogTest, TheTypeOffersAFreeDefaultName) {
    // Each type counts up from 1 until nothing in the parent has that name: Project1 is taken, so
    // Project2; Demo1 is a folder and Demo2 a file, so Demo3.
    ForceDirs(Parent + "/Project1");
    ForceDirs(Parent + "/Demo1");
    TIsolatedUser::WriteFile(Parent + "/Demo2", "a file takes the name too");
    TNewProjectForm f;
    ASSERT_EQ(f.cmbType->count(), 2);
    EXPECT_EQ(f.cmbType->itemText(0), "Empty");
    EXPECT_EQ(f.cmbType->itemText(1), "Demo");
    EXPECT_EQ(f.Name(), "Project2");
    EXPECT_EQ(Text(f), Parent + "/Project2");
    f.cmbType->setCurrentIndex(1);
    EXPECT_EQ(f.Name(), "Demo3");
    EXPECT_EQ(Text(f), Parent + "/Demo3");
    f.cmbType->setCurrentIndex(0);
    EXPECT_EQ(f.Name(), "Project2");
    // From here the name is no longer the offered default, so changing the type must leave it and
    // the location alone.
    Type(f.edName, "Mine");
    f.cmbType->setCurrentIndex(1);
    EXPECT_EQ(f.Name(), "Mine") << "a typed name stays";
    EXPECT_EQ(Text(f), Parent + "/Mine");
}

TEST_F(NewProjectDialogTest, SettingsAndHistoryAreKept) {
    const std::string section = TNewProjectForm::SectionName;
    // One item is quoted and one is not, so both forms are read. Reading deletes the key; the
    // items live on in the list of project folders once the dialog closes.
    Ini()->WriteString(section, "Dirs", "\"/old/one\",/old/two");
    {
        TNewProjectForm f;
        EXPECT_EQ(f.cmbDir->HistoryItems(), (std::vector<std::string>{"/old/one", "/old/two"}));
        EXPECT_FALSE(Ini()->ValueExists(section, "Dirs")) << "read once";
        f.cmbType->setCurrentIndex(1);
        f.chkCreateDir->click();
        f.setGeometry(40, 50, 460, 230);
        f.show();
        // Set once more because showing a window can move or resize it; the width of 460 must be
        // the one that is saved.
        f.setGeometry(40, 50, 460, 230);
        Ok(&f)->click();
    }
    EXPECT_EQ(Ini()->ReadInteger(section, "TypeIdx", -1), 1);
    EXPECT_FALSE(Ini()->ReadBool(section, "CreateDir", true));
    // Without Create Folder the location is the project's folder itself; its parent is kept.
    EXPECT_EQ(Ini()->ReadString(section, "Dir", ""), User.Tmp.Path());
    std::vector<std::string> dirs;
    ReadProjectsDirs(dirs);
    // The location was .../projects with no folder added, so its parent, the temporary root, goes
    // behind the two old items.
    EXPECT_EQ(dirs, (std::vector<std::string>{"/old/one", "/old/two", User.Tmp.Path()}));

    {
        TNewProjectForm f;
        EXPECT_EQ(f.cmbType->currentIndex(), 1);
        EXPECT_FALSE(f.chkCreateDir->isChecked());
        EXPECT_EQ(f.Name(), "Demo1");
        EXPECT_EQ(f.Location(), User.Tmp.Path());
        EXPECT_EQ(f.width(), 460) << "the placement comes back";
        // Cancel: the history still reaches the project folders.
        f.cmbDir->AddHistoryItem("/added/on/cancel", false);
        f.reject();
    }
    ReadProjectsDirs(dirs);
    EXPECT_EQ(dirs.back(), "/added/on/cancel");
    EXPECT_EQ(Ini()->ReadInteger(section, "TypeIdx", -1), 1) << "Cancel writes no choices";

    {
        TNewProjectForm f;
        // Create Folder is still off from the first dialog, so the parent of this location is
        // DefaultDir itself. Accepting therefore has to remove the key that the first dialog
        // wrote.
        f.cmbDir->SetText(TNewProjectForm::DefaultDir() + "/x");
        f.accept();
    }
    EXPECT_FALSE(Ini()->ValueExists(section, "Dir")) << "the default parent is not stored";
}

TEST_F(NewProjectDialogTest, ProjectFilesOfEachKind) {
    std::string name, json, wd;
    // Empty: <location>/Name/Name.orvpr with "{}", which the window then writes and opens.
    ASSERT_TRUE(Run(name, json, wd, [](TNewProjectForm& f) { Type(f.edName, "Site"); }));
    EXPECT_EQ(name, Parent + "/Site/Site.orvpr");
    EXPECT_EQ(json, "{}");
    EXPECT_EQ(wd, "");
    EXPECT_TRUE(CheckDirExists(Parent + "/Site"));
    // The dialog only makes the folder and returns the name and text; writing the file is the
    // caller's step, done here by the test.
    ASSERT_TRUE(CreateProjectFileByClass(name, json, false));
    EXPECT_EQ(Read(name), "{}");
    ASSERT_TRUE(OpenProjectFile(name));
    ASSERT_TRUE(Active());
    EXPECT_EQ(Active()->FileName, name);

    // A registered type: its wizard runs and the text holds the type.
    name.clear();
    // The name is also an input: an existing folder passed in fixes the dialog to it, so it is
    // emptied between runs.
    ASSERT_TRUE(Run(name, json, wd, [](TNewProjectForm& f) { f.cmbType->setCurrentIndex(1); }));
    EXPECT_EQ(name, Parent + "/Demo1/Demo1.orvpr");
    EXPECT_EQ(json, "{\"type\":\"Demo\",\"demo\":true}");
    EXPECT_EQ(TTestWizard::Runs, std::vector<std::string>{name});

    // Temporary: the file goes to the folder projects, listed with the folder.
    name.clear();
    ASSERT_TRUE(Run(name, json, wd, [](TNewProjectForm& f) {
        f.cmbType->setCurrentIndex(1);
        Type(f.edName, "Tmp");
        // Clicked last, since Temporary disables the name box and keys would no longer reach it.
        f.chkTemp->click();
    }));
    // The working folder is returned for a temporary project because its file lies away from the
    // folder it belongs to; the kinds above leave it empty.
    EXPECT_EQ(wd, Parent + "/Tmp");
    EXPECT_TRUE(IsFolderProjectFile(name)) << name;
    EXPECT_EQ(Canon(json), Canon("{\"type\":\"Demo\",\"name\":\"Tmp\",\"workingDir\":\"" + Parent + "/Tmp\",\"demo\":true}"));
    EXPECT_NE(Read(GetFolderProjectsListName()).find(Parent + "/Tmp="), std::string::npos);
    ASSERT_TRUE(CreateProjectFileByClass(name, json, false));
    EXPECT_TRUE(IsDirEmpty(Parent + "/Tmp")) << "the folder gets no project file";
    std::string found;
    EXPECT_TRUE(FindFolderProject(Parent + "/Tmp", found));
    EXPECT_EQ(found, name);
}

TEST_F(NewProjectDialogTest, AnExistingFileIsOverwrittenOnlyWhenConfirmed) {
    const std::string file = Parent + "/Site/Site.orvpr";
    TIsolatedUser::WriteFile(file, "{\"old\":1}");
    std::string name, json, wd;
    // Declining leaves the outputs empty and the old file as it was, so the same variables can
    // serve for the second, confirmed run.
    MessageAnswer = mrCancel;
    EXPECT_FALSE(Run(name, json, wd, [](TNewProjectForm& f) { Type(f.edName, "Site"); }));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "File or folder \"" + file + "\" is already exists.\nOverwrite?");
    EXPECT_EQ(name, "");
    EXPECT_EQ(json, "");
    EXPECT_EQ(Read(file), "{\"old\":1}");
    EXPECT_TRUE(TTestWizard::Runs.empty());
    MessageAnswer = mrOk;
    EXPECT_TRUE(Run(name, json, wd, [](TNewProjectForm& f) { Type(f.edName, "Site"); }));
    EXPECT_EQ(name, file);
}

TEST_F(NewProjectDialogTest, AFolderThatCannotBeMadeFails) {
    // A folder without write access (root writes anywhere) and a file standing in the way.
    const std::string locked = User.Tmp.Path() + "/locked";
    ForceDirs(locked);
    ::chmod(locked.c_str(), 0555);
    const std::string plain = User.Tmp.Path() + "/plain";
    TIsolatedUser::WriteFile(plain, "x");
    // A folder cannot be made below a plain file by any user, so that place is tried even as root;
    // the locked one would not fail then.
    std::vector<std::string> places{plain};
    if (::geteuid() != 0) places.push_back(locked);
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        Errors.clear();
        std::string name, json, wd;
        EXPECT_FALSE(Run(name, json, wd, [&](TNewProjectForm& f) {
            // The place is set before the name is typed, so Create Folder adds the name to it and
            // the dialog tries place/Site.
            f.cmbDir->SetText(place);
            Type(f.edName, "Site");
        }));
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_EQ(Errors[0].rfind("Cannot create directory \"" + place + "/Site\"", 0), 0u) << Errors[0];
        EXPECT_EQ(name, "");
        EXPECT_TRUE(TTestWizard::Runs.empty());
    }
    ::chmod(locked.c_str(), 0755);
}

TEST_F(NewProjectDialogTest, ACancelledWizardRemovesOnlyTheFolderItMade) {
    TTestWizard::Answer = false;
    std::string name, json, wd;
    EXPECT_FALSE(Run(name, json, wd, [](TNewProjectForm& f) {
        f.cmbType->setCurrentIndex(1);
        Type(f.edName, "Fresh");
    }));
    EXPECT_EQ(name, "");
    EXPECT_EQ(json, "");
    EXPECT_EQ(TTestWizard::Runs.size(), 1u);
    EXPECT_FALSE(CheckDirExists(Parent + "/Fresh")) << "the folder the dialog made is gone";

    TIsolatedUser::WriteFile(Parent + "/Full/keep.js", "x");
    EXPECT_FALSE(Run(name, json, wd, [](TNewProjectForm& f) {
        f.cmbType->setCurrentIndex(1);
        Type(f.edName, "Full");
    }));
    EXPECT_TRUE(CheckFileExists(Parent + "/Full/keep.js")) << "a folder that held files stays";

    // Cancel in the dialog itself: nothing happens at all.
    name = "untouched";
    EXPECT_FALSE(Run(name, json, wd, nullptr, false));
    // One run for each of the two cancelled wizards above; rejecting the dialog adds none.
    EXPECT_EQ(TTestWizard::Runs.size(), 2u);
}

TEST_F(NewProjectDialogTest, AnExistingFolderGivenOnEntryIsFixed) {
    const std::string folder = User.Tmp.Path() + "/site";
    TIsolatedUser::WriteFile(folder + "/index.js", "x");
    std::string name = folder, json, wd;
    // The folder's last part becomes the name and the folder itself the location, so nothing may
    // be edited or appended: Create Folder is off and the project file lands directly in it.
    ASSERT_TRUE(Run(name, json, wd, [&](TNewProjectForm& f) {
        EXPECT_EQ(f.Name(), "site");
        EXPECT_EQ(f.Location(), folder);
        EXPECT_FALSE(f.edName->isEnabled());
        EXPECT_FALSE(f.cmbDir->isEnabled());
        EXPECT_FALSE(f.btnDir->isEnabled());
        EXPECT_FALSE(f.chkCreateDir->isChecked());
        EXPECT_FALSE(f.chkCreateDir->isEnabled());
        EXPECT_FALSE(f.chkTemp->isChecked());
        f.chkTemp->click();  // its handler is gone
        EXPECT_FALSE(f.cmbDir->isEnabled());
        f.chkTemp->setChecked(false);
        f.cmbType->setCurrentIndex(1);
        EXPECT_EQ(f.Name(), "site") << "the type does not rename it";
    }));
    EXPECT_EQ(name, folder + "/site.orvpr");
    EXPECT_EQ(wd, "");
    EXPECT_TRUE(CheckFileExists(folder + "/index.js"));
}

}  // namespace
}  // namespace orvik
