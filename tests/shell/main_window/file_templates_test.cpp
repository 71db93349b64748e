// File templates in the real main window: the chooser behind "New From Template", "Set default"
// and the default template read at start, and "Save As Template" through the properties dialog.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "main_window_test_util.h"
#include "shell/startup/default_files.h"
#include "support/modal_helpers.h"
#include "ui/gui/templates/template_dialogs.h"
#include "widgets/actions/action_list.h"

namespace orvik::test {
namespace {

// Runs the template dialogs modally from a real main window and checks what they leave in the
// window, the ini file and the template folder. Each test hands WhenModal a lambda before making
// the call that opens the dialog; the lambda casts the widget to the expected dialog, works its
// controls and closes it, and the checks after the call look at the outcome. SetUp seeds the
// default files before a test starts, and Folder is the user folder where the tests look for the
// results.
class FileTemplatesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SeedDefaultFiles();
        Folder = GetUserTemplateFolder();
    }
    // The hooks are shared state that outlives the fixture, so they are cleared here before the
    // base class tears down.
    void TearDown() override {
        TemplateDialogHooks().Choose = nullptr;
        TemplateDialogHooks().Properties = nullptr;
        MainWindowTest::TearDown();
    }
    static std::vector<std::string> Titles(TfrmChooseTemp* d) {
        std::vector<std::string> t;
        for (int i = 0; i < d->lv->topLevelItemCount(); ++i) t.push_back(d->lv->topLevelItem(i)->text(0).toStdString());
        return t;
    }
    // Sets both the current item and the selected flag after clearing the old selection, so
    // exactly the wanted row is chosen. A title that matches no row leaves the selection as it
    // was.
    static void Select(TfrmChooseTemp* d, const std::string& title) {
        for (int i = 0; i < d->lv->topLevelItemCount(); ++i)
            if (d->lv->topLevelItem(i)->text(0).toStdString() == title) {
                d->lv->clearSelection();
                d->lv->setCurrentItem(d->lv->topLevelItem(i));
                d->lv->topLevelItem(i)->setSelected(true);
            }
    }
    std::string Folder;
};

TEST_F(FileTemplatesTest, TheChooserListsTheShippedTemplatesAndMakesDocumentsAndTheDefault) {
    std::vector<std::string> titles;
    std::string hint;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmChooseTemp*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->PageNames(), (std::vector<std::string>{"General"}));
        titles = Titles(d);
        // "Set default" on the JavaScript template: its description becomes the hint of "New".
        Select(d, "JavaScript");
        QTest::mouseClick(d->btnDefault, Qt::LeftButton);
        // Read while the chooser is still open, so the hint must change on "Set default" itself
        // and not wait for OK.
        hint = Window->Action("actFileNew")->Hint();
        Select(d, "HTML5 Page");
        // OK is pressed on another template than the default, so the new document and the default
        // can be told apart below.
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    TTestFrame* page = static_cast<TTestFrame*>(Window->NewDocumentFromTemplate());
    EXPECT_EQ(titles, (std::vector<std::string>{"HTML5 Page", "JavaScript", "Python Script", "Style Sheet"}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), "Untitle1.html");
    EXPECT_NE(page->Text.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_EQ(hint, "An empty JavaScript file");
    // 1 is the zero-based place of "JavaScript" in the list above; -1 would mean that the key was
    // not written.
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "TempIdx", -1), 1);
    EXPECT_EQ(Window->FDefaultNewFileTemplate, Folder + "JavaScript.js");
    EXPECT_EQ(Window->NewDocument()->Caption(), "Untitle1.js") << "New uses the default template";

    // At the next start the default template comes from "TempIdx".
    Window.reset();
    Window.reset(CreateMainWindow());
    {
        IPtr<IFPThreadIniFileUTF8> file = GetCachedIniFile(TCustomMainForm::MainIniFileName());
        IPtr<IFPIniFileUTF8> ini = file->LockIni();
        Window->LoadDesktop(ini.get());
        // The ini reference is dropped before the unlock, so this block no longer uses the file
        // once the lock is gone.
        ini = nullptr;
        file->UnlockIni();
    }
    EXPECT_EQ(Window->FDefaultNewFileTemplate, Folder + "JavaScript.js");
    EXPECT_EQ(Window->Action("actFileNew")->Hint(), "An empty JavaScript file");
    EXPECT_EQ(Window->FDefaultTemplate.Title, "JavaScript");
}

TEST_F(FileTemplatesTest, SaveAsTemplateAddsARecordThroughThePropertiesDialog) {
    // Without the catalogue file, the one record counted at the end must come from this save.
    std::filesystem::remove(Folder + "Temp.ct");
    TTestFrame* doc = Open(Write("page.js", "let page = 1;"));
    ASSERT_TRUE(doc);
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmEditTempProp*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle().toStdString(), "Add template");
        d->cmbPage->setEditText("");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        EXPECT_TRUE(d->isVisible()) << "an empty page is refused";
        d->cmbPage->setEditText("Mine");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(Window->SaveChildAsTemplate(Folder, ""));
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.front(), "Page caption is empty.");
    EXPECT_EQ(TIsolatedUser::ReadFile(Folder + "page.js"), "let page = 1;");
    // "Mine" is the second line, which is why the record's zero-based PageIndex is 1.
    EXPECT_EQ(TIsolatedUser::ReadFile(Folder + "TempPages.d"), "General\nMine\n");
    InitTemplatePaths("");
    std::vector<TTemplateRecord> records;
    LoadTemplateRecords(records);
    ASSERT_EQ(records.size(), 1u) << "the catalogue is created";
    EXPECT_EQ(records[0].FileName, "page.js");
    EXPECT_EQ(records[0].PageIndex, 1);
}

}  // namespace
}  // namespace orvik::test
