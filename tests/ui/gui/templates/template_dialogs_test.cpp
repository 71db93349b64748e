/*
 * Runs the template chooser and the template properties dialog on a catalogue in an isolated user
 * folder and checks what ends up on disk. The catalogue is a run of encoded records, and a
 * separate text file lists the page names, one per line; a record's PageIndex is a position in
 * that list. The dialogs are modal, so a test queues its clicks with WhenModal before the call
 * that opens one, and queues again from inside when a click opens a second. Message texts and
 * default-template notifications are gathered in the fixture.
 */
#include "ui/gui/templates/template_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"
#include "foundation/files/atomic_file_testing.h"

namespace orvik::test {
namespace {

// Sets just the four fields these tests vary; the others keep the defaults of TTemplateRecord. The
// page number counts from zero.
TTemplateRecord Rec(std::string title, std::string description, std::string file, int page) {
    TTemplateRecord r;
    r.Title = std::move(title);
    r.Description = std::move(description);
    r.FileName = std::move(file);
    r.PageIndex = page;
    return r;
}

class TemplateDialogsTest : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Short;
    std::vector<std::string> Messages;
    std::vector<TTemplateRecord> Defaults;
    std::string Folder;

    void SetUp() override {
        InitTemplatePaths("");
        Folder = GetUserTemplateFolder();
        // The mrOk answer also confirms the delete questions, so triggering a delete action
        // carries it out without another queued callback.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
        TemplateDialogHooks().DefaultTemplateChanged = [this](const TTemplateRecord& r) { Defaults.push_back(r); };
    }
    // Two of these hooks hold lambdas that capture this, so they must be gone before the fixture
    // is. The file hooks are reset too, since a test may have replaced CanRead.
    void TearDown() override {
        DialogHooks().MessageDlg = nullptr;
        TemplateDialogHooks() = TTemplateDialogHooks();
        GetAtomicFileHooks() = AtomicFileHooks();
    }
    // Records are joined without a separator, so a record's number is its place in the vector. The
    // pages text is written unchanged, which lets a test include blank lines.
    void WriteCatalogue(const std::vector<TTemplateRecord>& records, const std::string& pages) {
        std::string bytes;
        for (const auto& r : records) bytes += EncodeTemplateRecord(r);
        TIsolatedUser::WriteFile(TempCtFileName(), bytes);
        TIsolatedUser::WriteFile(TempPagesFileName(), pages);
    }
    // Reads the catalogue from disk rather than from a dialog, so it shows what was really saved.
    std::vector<std::string> Titles() {
        std::vector<TTemplateRecord> records;
        LoadTemplateRecords(records);
        std::vector<std::string> t;
        for (const auto& r : records) t.push_back(r.Title);
        return t;
    }
    // Returns the rows in display order, which are the templates of the current page and not the
    // whole catalogue.
    static std::vector<std::string> ListTitles(TfrmChooseTemp* d) {
        std::vector<std::string> t;
        for (int i = 0; i < d->lv->topLevelItemCount(); ++i) t.push_back(d->lv->topLevelItem(i)->text(0).toStdString());
        return t;
    }
    // The row counts within the current page and is not a record number. It must exist, because
    // topLevelItem returns null for a row out of range. Current item and selection are separate
    // states in Qt, so both are set.
    static void Select(TfrmChooseTemp* d, int row) {
        d->lv->clearSelection();
        d->lv->setCurrentItem(d->lv->topLevelItem(row));
        d->lv->topLevelItem(row)->setSelected(true);
    }
};

TEST_F(TemplateDialogsTest, ChooserPagesTemplatesDefaultAndChoice) {
    for (const char* f : {"a.html", "b.js", "c.txt"}) TIsolatedUser::WriteFile(Folder + f, std::string("text of ") + f);
    // Record numbers run across pages: Alpha 0, Beta 1, Gamma 2, Delta 3. The checks of TempIdx
    // below depend on this order.
    WriteCatalogue({Rec("Alpha", "internal|Shown text", "a.html", 0), Rec("Beta", "plain", "b.js", 0),
                    Rec("Gamma", "", "c.txt", 1), Rec("Delta", "", "c.txt", 1)},
                   "General\nScripts\n");
    // Starts with no default template, so a later value can only come from the click on
    // btnDefault.
    IniWriteInteger(GetUserIniFileName(), "Common", "TempIdx", -1);

    std::string file;
    // Starts as true so that the false expected after the call proves that ChooseTemplate wrote
    // it.
    bool attach = true;
    bool checked = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmChooseTemp*>(w);
        ASSERT_TRUE(d);
        checked = true;
        EXPECT_EQ(d->windowTitle().toStdString(), "Templates");
        EXPECT_EQ(d->PageNames(), (std::vector<std::string>{"General", "Scripts"}));
        EXPECT_EQ(d->CurrentPage, 0);
        EXPECT_EQ(ListTitles(d), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(d->SelectedRecord(), 0) << "the first template is selected";
        EXPECT_EQ(d->EditDesc->text().toStdString(), "Shown text") << "only what follows the first \"|\"";
        EXPECT_TRUE(d->btnOK->isEnabled());
        EXPECT_FALSE(d->actDelete->isEnabled()) << "a page holding templates cannot be deleted";
        EXPECT_FALSE(d->rbtnCopy->isVisible());
        EXPECT_FALSE(d->rbtnInherit->isVisible());

        // Beta is deleted after a confirmation.
        Select(d, 1);
        // A description without "|" is shown whole.
        EXPECT_EQ(d->EditDesc->text().toStdString(), "plain");
        d->actDelTemp->trigger();
        ASSERT_FALSE(Messages.empty());
        EXPECT_EQ(Messages.back(), "Delete \"Beta\"?");
        EXPECT_EQ(ListTitles(d), (std::vector<std::string>{"Alpha"}));

        // Delta on the second page becomes the default.
        d->SelectPage(1);
        EXPECT_EQ(ListTitles(d), (std::vector<std::string>{"Gamma", "Delta"}));
        Select(d, 1);
        QTest::mouseClick(d->btnDefault, Qt::LeftButton);
        // Delta is row 1 of its page, but the stored index is its record number, 3. Beta is
        // already deleted from the list, yet the numbers do not close up until the dialog does.
        EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "TempIdx", -1), 3);
        ASSERT_EQ(Defaults.size(), 1u);
        EXPECT_EQ(Defaults[0].FileName, Folder + "c.txt") << "made absolute";
        EXPECT_EQ(IniReadString(GetUserIniFileName(), "Common", "TempSitePath", ""), Folder);

        // A new page: empty, so it can be deleted again; the only-page rule is not reached.
        WhenModal([](QWidget* p) {
            p->findChild<QLineEdit*>("Edit")->setText("Styles");
            QTest::mouseClick(p->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        });
        // Opens the page dialog, and the callback queued just above fills it in and closes it. By
        // the time trigger returns, the new page has been added at the end and is current.
        d->actAdd->trigger();
        EXPECT_EQ(d->PageNames(), (std::vector<std::string>{"General", "Scripts", "Styles"}));
        EXPECT_EQ(d->CurrentPage, 2);
        EXPECT_TRUE(d->actDelete->isEnabled());
        EXPECT_FALSE(d->btnOK->isEnabled()) << "nothing selected";
        d->actDelete->trigger();
        // An empty page is also deleted only after a question, which the message hook confirms.
        EXPECT_EQ(Messages.back(), "Delete \"Styles\"?");
        EXPECT_EQ(d->PageNames(), (std::vector<std::string>{"General", "Scripts"}));

        // Gamma is chosen.
        d->SelectPage(1);
        Select(d, 0);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    // A result of 1 means a template was chosen; the cancelled run in the next test must give
    // something else.
    EXPECT_EQ(ChooseTemplate(file, attach, ""), 1);
    ASSERT_TRUE(checked);
    EXPECT_EQ(file, Folder + "c.txt");
    EXPECT_FALSE(attach);

    // Closing wrote the catalogue without Beta; the later record numbers dropped by one, and the
    // default followed its record.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));
    // The default was stored as 3. With Beta gone the order is Alpha 0, Gamma 1, Delta 2, so the
    // index must become 2 to keep pointing at Delta.
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "TempIdx", -1), 2);
    EXPECT_EQ(TIsolatedUser::ReadFile(TempPagesFileName()), "General\nScripts\n");
    // The chooser closed on "Scripts", and its zero-based position is kept in the ini file.
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "frmChooseTemp", "CurrPage", -1), 1);
    EXPECT_TRUE(IniReadBool(GetUserIniFileName(), "frmChooseTemp", "copy", false));
}

TEST_F(TemplateDialogsTest, PagesBeyondTheListAreNewAndCancelKeepsNothingBack) {
    // The blank line is skipped, so "One" and "Two" are pages 0 and 1. B refers to page 3, so
    // pages 2 and 3 have to be made up, and both are called "New".
    WriteCatalogue({Rec("A", "", "a", 0), Rec("B", "", "b", 3)}, "One\n\nTwo\n");
    std::vector<std::string> pages;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmChooseTemp*>(w);
        pages = d->PageNames();
        d->SelectPage(3);
        EXPECT_EQ(ListTitles(d), (std::vector<std::string>{"B"}));
        QTest::mouseClick(d->btnCancel, Qt::LeftButton);
    });
    std::string file;
    bool attach = false;
    EXPECT_NE(ChooseTemplate(file, attach, ""), 1);
    EXPECT_EQ(pages, (std::vector<std::string>{"One", "Two", "New", "New"}));
    EXPECT_TRUE(file.empty());
}

TEST_F(TemplateDialogsTest, DamagedAndUnreadableCataloguesAreLeftAsTheyWere) {
    WriteCatalogue({Rec("A", "", "a", 0)}, "General\n");
    // The three extra bytes are too few to form a record, so the catalogue no longer ends on a
    // record boundary.
    const std::string damaged = TIsolatedUser::ReadFile(TempCtFileName()) + "xyz";
    TIsolatedUser::WriteFile(TempCtFileName(), damaged);
    // Tries to force a change: it deletes a template if one is listed, then clicks OK.
    auto runAndDeleteFirst = [&] {
        WhenModal([](QWidget* w) {
            auto* d = qobject_cast<TfrmChooseTemp*>(w);
            if (d->lv->topLevelItemCount() > 0) d->actDelTemp->trigger();
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            // OK is disabled while nothing is selected, so the click may leave the dialog open.
            // Rejecting it then lets ChooseTemplate return; otherwise the test would hang.
            if (d->isVisible()) d->reject();
        });
        std::string file;
        bool attach = false;
        ChooseTemplate(file, attach, "");
    };
    runAndDeleteFirst();
    EXPECT_EQ(TIsolatedUser::ReadFile(TempCtFileName()), damaged);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.front().find("damaged"), std::string::npos);

    // Unreadable: reported, and the same bytes afterwards.
    WriteCatalogue({Rec("A", "", "a", 0), Rec("B", "", "b", 0)}, "General\n");
    const std::string whole = TIsolatedUser::ReadFile(TempCtFileName());
    // Makes just the catalogue unreadable; the page list can still be read.
    GetAtomicFileHooks().CanRead = [](const std::string& f) { return GetFileName(f) != "Temp.ct"; };
    // Emptied so that front() below is the first message of the second run and not the "damaged"
    // one.
    Messages.clear();
    runAndDeleteFirst();
    GetAtomicFileHooks() = AtomicFileHooks();
    EXPECT_EQ(TIsolatedUser::ReadFile(TempCtFileName()), whole);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.front().find("cannot be read"), std::string::npos);
}

TEST_F(TemplateDialogsTest, AddTemplateThroughThePropertiesDialog) {
    // The first add has to create the catalogue. Calling remove on a file that does not exist is
    // not an error.
    std::filesystem::remove(TempCtFileName());
    TIsolatedUser::WriteFile(TempPagesFileName(), "General\n");
    // Two dots in the name tell the rules apart: the title stops at the first one and becomes
    // "page", while the stored file name keeps "page.min.js" without the folder.
    const std::string file = Folder + "page.min.js";
    TIsolatedUser::WriteFile(file, "x");
    std::string caption, title;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmEditTempProp*>(w);
        ASSERT_TRUE(d);
        caption = d->windowTitle().toStdString();
        title = d->EditTitle->text().toStdString();
        EXPECT_EQ(d->cmbPage->currentText().toStdString(), "General");
        EXPECT_EQ(d->EditPath->text().toStdString(), "page.min.js");
        // An empty page is refused.
        d->cmbPage->setEditText("");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        // The refused dialog stays open, so the same callback can correct the page and click OK
        // again.
        EXPECT_TRUE(d->isVisible());
        // "Scripts" is not in the page list yet. Accepting it appends it after "General", which
        // gives the new record page index 1.
        d->cmbPage->setEditText("Scripts");
        d->EditDesc->setText("A script");
        d->EditAuthor->setText("Me");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(AddTemplateFromFile(file, ""));
    EXPECT_EQ(caption, "Add template");
    EXPECT_EQ(title, "page") << "the title up to its first \".\"";
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.front(), "Page caption is empty.");
    EXPECT_EQ(TIsolatedUser::ReadFile(TempPagesFileName()), "General\nScripts\n");
    std::vector<TTemplateRecord> records;
    LoadTemplateRecords(records);
    ASSERT_EQ(records.size(), 1u) << "created when missing";
    EXPECT_EQ(records[0].Title, "page");
    EXPECT_EQ(records[0].FileName, "page.min.js");
    EXPECT_EQ(records[0].Description, "A script");
    EXPECT_EQ(records[0].Author, "Me");
    EXPECT_EQ(records[0].PageIndex, 1);

    // Appended at the end; Cancel adds nothing.
    WhenModal([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btnOK"), Qt::LeftButton); });
    // The test never writes two.css, and the record is added all the same.
    EXPECT_TRUE(AddTemplateFromFile(Folder + "two.css", ""));
    WhenModal([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton); });
    EXPECT_FALSE(AddTemplateFromFile(Folder + "three.css", ""));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"page", "two"}));
}


// An older catalogue in the legacy code page: closing the chooser keeps every record as it was, and
// an edit whose text would not fit is refused with a word before anything is cut.
TEST_F(TemplateDialogsTest, LegacyCataloguesLoseNothingWhenTheChooserCloses) {
    std::string raw = EncodeTemplateRecord(Rec("x", "Old", "old.html", 0));
    // Turns the one-letter title into 128 bytes of 0xE9 while the record keeps its size. Such a
    // run is not valid UTF-8, and a non-ASCII character takes at least two bytes there, so a
    // converted title would need 256 bytes or more and be cut.
    raw[0] = char(128);
    raw.replace(1, 128, std::string(128, '\xE9'));
    const std::string second = EncodeTemplateRecord(Rec("B", "", "b.html", 0));
    TIsolatedUser::WriteFile(TempCtFileName(), raw + second);
    TIsolatedUser::WriteFile(TempPagesFileName(), "General\n");
    // The second round opens what the first close left behind, so damage that shows only on
    // reading the file again is caught too.
    for (int round = 0; round < 2; ++round) {
        WhenModal([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("btnCancel"), Qt::LeftButton); });
        std::string file;
        bool attach = false;
        ChooseTemplate(file, attach, "");
        EXPECT_EQ(TIsolatedUser::ReadFile(TempCtFileName()), raw + second) << "after close " << round + 1;
    }

    // an edit of the second record with a title too long for its field is refused, then cancelled
    TTemplateRecord record;
    // Record number 1 is B, the one with an ordinary title.
    ASSERT_TRUE(ReadTemplateRecord(record, 1, ""));
    bool refused = false;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmEditTempProp*>(w);
        ASSERT_TRUE(d);
        // U+0101 takes two bytes in UTF-8, so 200 of them make 400 bytes, far more than the 128
        // placed in the title above.
        d->EditTitle->setText(QString(200, QChar(0x0101)));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
        // Still being visible after OK means the edit was refused. The reject that follows ends
        // the modal call.
        refused = d->isVisible();
        d->reject();
    });
    std::string newPage;
    EXPECT_NE(EditTemplateProps(false, record, newPage), 1);
    EXPECT_TRUE(refused);
    ASSERT_FALSE(Messages.empty());
    EXPECT_NE(Messages.back().find("Title is too long"), std::string::npos) << Messages.back();
    // The refused title must not have reached the caller's record.
    EXPECT_EQ(record.Title, "B");
}

}  // namespace
}  // namespace orvik::test
