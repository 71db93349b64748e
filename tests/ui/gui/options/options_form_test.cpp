/*
 * Runs the options dialog modally and checks page order, Escape handling, the data folder choice,
 * failed saves, bad settings and the global hot key. A test queues a callback with WhenModalOf and
 * then calls exec(), which blocks; the callback acts on the widgets from inside the dialog's event
 * loop and must close it. Results are copied into locals there and mostly checked after exec()
 * returns. Two counting pages and a fake key grabber stand in for real ones. The grabber, the
 * registered key and the ini cache are shared by the whole process, so tests reset them around
 * their work.
 */
#include "ui/gui/options/options_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QAbstractItemView>

#include <memory>

#include "foundation/core/app_events.h"
#include "foundation/settings/options_stamp.h"
#include "support/modal_helpers.h"
#include "ui/gui/options/app_hot_key.h"
#include "ui/gui/options/options_test_util.h"
#include "widgets/actions/action_list.h"
#include "widgets/controls/shortcut_edit.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// A page that stores nothing: it counts the calls it gets, and a test sets SaveResult and EscapeOk
// to choose how it answers the dialog.
class TTestPage : public TCustomOptionsFrame {
public:
    explicit TTestPage(QWidget* parent) : TCustomOptionsFrame(parent) {}
    void LoadOptions(IFPThreadIniFileUTF8* config) override { ++Loads; }
    bool SaveOptions(IFPThreadIniFileUTF8* config) override {
        ++Saves;
        return SaveResult;
    }
    bool CanCloseOnEscape() override { return EscapeOk; }
    int Loads = 0, Saves = 0;
    bool SaveResult = true, EscapeOk = true;
};

class TTestOptions : public TCustomOptionsForm {
public:
    // Both pages are added while the form is being constructed, which puts them straight after
    // "General", at tab indexes 1 and 2. The tests below rely on these numbers.
    explicit TTestOptions(QWidget* parent) : TCustomOptionsForm(parent) {
        Alpha = AddOptionsFrame([](QWidget* p) -> TCustomOptionsFrame* {
            auto* f = new TTestPage(p);
            f->SetCaption("Alpha");
            return f;
        });
        Beta = AddOptionsFrame([](QWidget* p) -> TCustomOptionsFrame* {
            auto* f = new TTestPage(p);
            f->SetCaption("Beta");
            return f;
        });
    }
    // Records the answer to the copy question in place of moving any files, one entry for each
    // call.
    void DataFolderChanged(bool copyFiles) override { Copies.push_back(copyFiles); }
    // The unchecked cast holds only for Alpha and Beta, which the constructor builds as TTestPage;
    // the dialog's own pages must not be passed here.
    TTestPage* Page(TCustomOptionsFrame* f) { return static_cast<TTestPage*>(f); }
    TCustomOptionsFrame* Alpha;
    TCustomOptionsFrame* Beta;
    std::vector<bool> Copies;
};

// A hot-key grabber that refuses the keys another program "holds".
class TRefusingHotKeys : public IGlobalHotKeys {
public:
    // Refuses exactly the key in Held and logs each one it grants. With Held left at 0, every real
    // key is granted.
    bool Register(int id, int shortCut, std::string& error) override {
        if (shortCut == Held) {
            error = "The key combination is in use by another program.";
            return false;
        }
        Grabbed.push_back(shortCut);
        return true;
    }
    // Grabbed keeps its entries, so it is a log of grants and not the set of keys held now.
    bool Unregister(int) override { return true; }
    int Held = 0;
    std::vector<int> Grabbed;
};

std::unique_ptr<TTestOptions> NewDialog() {
    return std::unique_ptr<TTestOptions>(TCustomOptionsForm::Create<TTestOptions>(nullptr));
}

using OptionsFormTest = OptionsFixture;

TEST_F(OptionsFormTest, PagesInOrderAndTheOpeningPage) {
    struct Case {
        std::string select;
        bool found;
        std::string shown;
    };
    // The stored index is 1 in both turns. "bETA" matches without regard to case and overrides it,
    // giving "Beta"; an unknown name leaves it in force, giving "Alpha", the tab at index 1.
    for (const Case& c : std::vector<Case>{{"bETA", true, "Beta"}, {"No Such Page", false, "Alpha"}}) {
        TIsolatedUser::WriteFile(UserIni(), "[Common]\nOptTabIdx=1\n");
        // The file was written directly on disk, so the cached copy has to go or the dialog could
        // read the values of the previous turn.
        ClearIniCache();
        auto dlg = NewDialog();
        EXPECT_EQ(dlg->SelectPage(c.select), c.found) << c.select;
        std::string shown;
        std::vector<std::string> tabs;
        // Must be queued before exec(), which does not return until the callback clicks Cancel.
        WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
            shown = w->pc1->tabText(w->pc1->currentIndex()).toStdString();
            for (int i = 0; i < w->pc1->count(); ++i) tabs.push_back(w->pc1->tabText(i).toStdString());
            w->btnCancel->click();
        });
        EXPECT_EQ(dlg->exec(), mrCancel);
        EXPECT_EQ(shown, c.shown) << c.select;
        // An assertion and not an expectation, because the next lines index the first three
        // entries.
        ASSERT_GE(tabs.size(), 3u);
        EXPECT_EQ(tabs[0], "General");
        EXPECT_EQ(tabs[1], "Alpha");
        EXPECT_EQ(tabs[2], "Beta");
        EXPECT_EQ(tabs.back(), "Key Mappings") << "constructor pages come first";
        EXPECT_EQ(static_cast<TTestPage*>(dlg->Alpha)->Loads, 1);
        TCustomOptionsFrame* f = nullptr;
        // Index 0 is "General", which is part of the form itself and has no frame to hand out;
        // index 2 is Beta.
        EXPECT_FALSE(dlg->GetPageFrame(0, f));
        EXPECT_TRUE(dlg->GetPageFrame(2, f));
        EXPECT_EQ(f, dlg->Beta);
    }
    // The page shown last is stored.
    EXPECT_EQ(Read(UserIni(), "Common", "OptTabIdx"), "1");
}

TEST_F(OptionsFormTest, EscapeRules) {
    auto dlg = NewDialog();
    bool listClosedDialogStayed = false, pageKept = false, hookKept = false;
    WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
        auto* d = static_cast<TTestOptions*>(w);
        // A combo's open list takes the Escape.
        w->pc1->setCurrentIndex(0);
        w->cmbAppData->setFocus();
        w->cmbAppData->showPopup();
        // The key goes to whichever widget has the focus once the list is open, as a real key
        // press would, and not to the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        listClosedDialogStayed = !w->cmbAppData->view()->isVisible() && w->isVisible();
        // A page that keeps Escape for its control.
        w->pc1->setCurrentIndex(1);
        d->Page(d->Alpha)->EscapeOk = false;
        QTest::keyClick(w, Qt::Key_Escape);
        pageKept = w->isVisible();
        // Set back so that in the next step only the hook can be what keeps the dialog open.
        d->Page(d->Alpha)->EscapeOk = true;
        // A control that took Escape through the hook.
        ASSERT_TRUE(OptionsEscapeHook);
        // False marks Escape as taken, so the next press leaves the dialog open. Passing true
        // lifts that, and the press after it closes the dialog with mrCancel.
        OptionsEscapeHook(false);
        QTest::keyClick(w, Qt::Key_Escape);
        hookKept = w->isVisible();
        OptionsEscapeHook(true);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg->exec(), mrCancel);
    EXPECT_TRUE(listClosedDialogStayed);
    EXPECT_TRUE(pageKept);
    EXPECT_TRUE(hookKept);
    EXPECT_FALSE(OptionsEscapeHook) << "emptied when the dialog closes";
}

TEST_F(OptionsFormTest, DataFolderChoicesApplied) {
    const std::string roaming = GetRoamingIniFileName();
    const std::string cfg = GetPortableCfgFileName();
    // Starts empty, so a "Portable=1" found in it later was written by Apply.
    TIsolatedUser::WriteFile(cfg, "");
    int applied = 0;
    const char owner = 0;
    // The handler captures a local by reference, so it has to be unregistered before the test
    // returns. The address of owner is the key that finds it again.
    RegisterAppEvent(AppEventOptionsApplied, AppEventProc(&owner, "t", [&](void*, bool&, int&) { ++applied; }));
    const uint64_t stamp = OptionsTimeStamp();

    auto dlg = NewDialog();
    std::vector<std::string> questions;
    std::string firstEntry, customShown, portableIdx, portablePath, portableCfg, userIdx, userCfg, newRoot;
    bool badApplied = true;
    std::string roamingBeforeBad;
    WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
        firstEntry = w->cmbAppData->itemText(0).toStdString();
        // In Qt setCurrentIndex() does not emit activated(), which is sent for a user's choice
        // only, so the helper emits it itself.
        auto choose = [w](int i) {
            w->cmbAppData->setCurrentIndex(i);
            emit w->cmbAppData->activated(i);
        };
        // Portable.
        choose(2);
        // Queued before the click, because the click does not return until the question has been
        // answered.
        AnswerNextBox(QMessageBox::No, &questions);
        w->btnApply->click();
        portableIdx = Read(roaming, "Common", "AppDataIdx");
        portablePath = Read(roaming, "Common", "AppDataPath");
        portableCfg = TIsolatedUser::ReadFile(cfg);
        // The user's folder.
        choose(0);
        AnswerNextBox(QMessageBox::No, &questions);
        w->btnApply->click();
        userIdx = Read(roaming, "Common", "AppDataIdx");
        userCfg = TIsolatedUser::ReadFile(cfg);
        // A custom folder, typed, kept while another entry is shown.
        choose(1);
        w->edAppData->setText("custom data");
        choose(0);
        choose(1);
        customShown = w->edAppData->text().toStdString();
        AnswerNextBox(QMessageBox::Yes, &questions);
        w->btnApply->click();
        // Read while the dialog is still open, to show that the new root does not wait for it to
        // close.
        newRoot = GetVendorDataFolder();
        // Applying again without a change asks nothing.
        w->btnApply->click();
        // An unwritable target stores nothing.
        roamingBeforeBad = TIsolatedUser::ReadFile(roaming);
        // A plain file stands where the parent folder would have to be, so "plainfile/sub" cannot
        // be created.
        TIsolatedUser::WriteFile(User.Tmp.Path() + "/plainfile", "x");
        w->edAppData->setText(QString::fromStdString(User.Tmp.Path() + "/plainfile/sub"));
        badApplied = w->ApplyOptions();
        w->btnCancel->click();
    });
    dlg->exec();
    UnregisterAppEventObject(&owner);

    EXPECT_EQ(firstEntry, "Current User's Folder");
    EXPECT_EQ(portableIdx, "<none>");
    EXPECT_NE(portablePath, "<none>");
    EXPECT_NE(portableCfg.find("Portable=1"), std::string::npos) << portableCfg;
    EXPECT_EQ(userIdx, "0");
    EXPECT_EQ(userCfg.find("Portable=1"), std::string::npos) << userCfg;
    EXPECT_EQ(customShown, "custom data");
    ASSERT_EQ(questions.size(), 3u) << "the second apply of one choice asks nothing";
    EXPECT_EQ(questions[0], TCustomOptionsForm::CopyQuestion);
    // One entry for each answered question: No, No, Yes. The repeated apply and the failed one add
    // nothing.
    EXPECT_EQ(dlg->Copies, (std::vector<bool>{false, false, true}));
    // A relative name is taken from the program folder, and the root ends in a slash.
    EXPECT_EQ(newRoot, Program + "custom data/") << "Yes makes the new root current at once";
    EXPECT_FALSE(badApplied);
    EXPECT_FALSE(Errors.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(roaming), roamingBeforeBad);
    // Portable, user's folder, custom folder and the repeated apply make four. The event is sent
    // even when nothing changed, but not for the apply that failed.
    EXPECT_EQ(applied, 4);
    EXPECT_NE(OptionsTimeStamp(), stamp);
}

TEST_F(OptionsFormTest, PageThatFailsToSaveKeepsTheDialogOpen) {
    auto dlg = NewDialog();
    bool open = false;
    int shown = -1;
    WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
        auto* d = static_cast<TTestOptions*>(w);
        // Alpha is saved before Beta, so its failure has to stop the loop before Beta is reached.
        d->Page(d->Alpha)->SaveResult = false;
        w->btnOK->click();
        open = w->isVisible();
        // The failing page is the one in front afterwards: index 1 is Alpha.
        shown = w->pc1->currentIndex();
        // Checked before the second OK, which does save Beta.
        EXPECT_EQ(d->Page(d->Beta)->Saves, 0) << "later pages are not saved";
        d->Page(d->Alpha)->SaveResult = true;
        w->btnOK->click();
    });
    EXPECT_EQ(dlg->exec(), mrOk);
    EXPECT_TRUE(open);
    EXPECT_EQ(shown, 1);
}

TEST_F(OptionsFormTest, UnreadableSettingsFileIsReportedAndNotSaved) {
    std::filesystem::create_directories(UserIni());  // a folder where the file should be
    ClearIniCache();
    auto dlg = NewDialog();
    std::vector<std::string> boxes;
    bool okClosed = true;
    // Two watchers wait at the same time. This one answers the box about loading; the one for the
    // form keeps retrying while a message box is the active modal widget, so it acts only after
    // that box is gone.
    AnswerNextBox(QMessageBox::Ok, &boxes);
    WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
        // Saving reports the file a second time. ApplyOptions blocks on that box, so its answer
        // must be queued first.
        AnswerNextBox(QMessageBox::Ok, &boxes);
        okClosed = w->ApplyOptions();
        w->btnCancel->click();
    });
    dlg->exec();
    EXPECT_FALSE(okClosed);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(UserIni()), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find(UserIni()), std::string::npos) << boxes[1];
    // The folder is still there, so saving did not replace it with a file.
    EXPECT_TRUE(std::filesystem::is_directory(UserIni()));
}

TEST_F(OptionsFormTest, MalformedValuesAreReportedAndKept) {
    SetGlobalHotKeys(std::make_unique<TRefusingHotKeys>());
    // Neither value is a number. Both are to be named in a single box, and OK must leave their
    // text as it was.
    TIsolatedUser::WriteFile(UserIni(), "[Common]\nOptTabIdx=two\nAppHotKey=Ctrl+Q!\n");
    ClearIniCache();
    auto dlg = NewDialog();
    std::vector<std::string> boxes;
    AnswerNextBox(QMessageBox::Ok, &boxes);
    WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) { w->btnOK->click(); });
    EXPECT_EQ(dlg->exec(), mrOk);
    // The dialog is destroyed before the file is read, so anything written on its way out would be
    // seen as well.
    dlg.reset();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("OptTabIdx=two"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("AppHotKey=Ctrl+Q!"), std::string::npos) << boxes[0];
    EXPECT_EQ(Read(UserIni(), "Common", "OptTabIdx"), "two");
    EXPECT_EQ(Read(UserIni(), "Common", "AppHotKey"), "Ctrl+Q!");
    SetGlobalHotKeys(nullptr);
}

TEST_F(OptionsFormTest, HotKeyBoxAndRegistration) {
    auto keys = std::make_unique<TRefusingHotKeys>();
    // Ownership moves to the global grabber below. This plain pointer is for adjusting Held and
    // may be used only while that grabber is installed.
    TRefusingHotKeys* k = keys.get();
    const int held = ShortCut('Q', scCtrl | scAlt);
    k->Held = held;
    SetGlobalHotKeys(std::move(keys));
    // The registered key is a global, so one left by an earlier test is given up first.
    UnregisterAppHotKey();
    // A stored key another program holds at this start: shown, kept unchanged.
    TIsolatedUser::WriteFile(UserIni(), "[Common]\nAppHotKey=" + std::to_string(held) + "\n");
    ClearIniCache();
    {
        auto dlg = NewDialog();
        std::string shown, label;
        WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
            shown = w->edAppShortCut->text().toStdString();
            label = w->lblAppHotKey->text().toStdString();
            w->btnOK->click();
        });
        EXPECT_EQ(dlg->exec(), mrOk);
        EXPECT_EQ(shown, "Ctrl+Alt+Q");
        // The label is what tells the user that the key shown could not be grabbed; the stored
        // number stays the same after OK.
        EXPECT_NE(label.find("not active"), std::string::npos);
        EXPECT_EQ(Read(UserIni(), "Common", "AppHotKey"), std::to_string(held));
    }
    // Typing a held key: the message, then an empty box; another key is registered on OK.
    {
        auto dlg = NewDialog();
        std::vector<std::string> boxes;
        std::string afterHeld;
        WhenModalOf<TCustomOptionsForm>([&](TCustomOptionsForm* w) {
            w->edAppShortCut->setFocus();
            QTest::keyClick(w->edAppShortCut, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
            // Read between the two key presses, while the box still shows the result of the
            // refused one.
            afterHeld = w->edAppShortCut->text().toStdString();
            QTest::keyClick(w->edAppShortCut, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
            w->btnOK->click();
        });
        EXPECT_EQ(dlg->exec(), mrOk);
        EXPECT_EQ(afterHeld, "");
        ASSERT_FALSE(Errors.empty());
        EXPECT_NE(Errors.back().find("in use by another program"), std::string::npos);
        EXPECT_EQ(RegisteredAppHotKey, ShortCut('E', scCtrl | scAlt));
        EXPECT_EQ(Read(UserIni(), "Common", "AppHotKey"), std::to_string(ShortCut('E', scCtrl | scAlt)));
    }
    // No key (0) and a refused key fail the test, while the key the program itself has registered
    // passes. Registering that same key again is nevertheless refused.
    EXPECT_FALSE(TestHotKey(0, false));
    EXPECT_FALSE(TestHotKey(held, false));
    EXPECT_TRUE(TestHotKey(RegisteredAppHotKey, false));
    EXPECT_FALSE(RegisterAppHotKey(RegisteredAppHotKey)) << "already registered";
    EXPECT_TRUE(UnregisterAppHotKey());
    EXPECT_EQ(RegisteredAppHotKey, 0);
    SetGlobalHotKeys(nullptr);
    // The stand-in of a session without X11 grabs answers True.
    EXPECT_TRUE(TestHotKey(ShortCut(vkF11, scShift), true));
}

TEST_F(OptionsFormTest, StoredHotKeyIsRegisteredWhenTheSettingsLoad) {
    auto keys = std::make_unique<TRefusingHotKeys>();
    TRefusingHotKeys* k = keys.get();
    SetGlobalHotKeys(std::move(keys));
    UnregisterAppHotKey();
    RegisterAppHotKeyEvents();
    // A separate ini file without an AppHotKey entry: the event carries the file to read, so the
    // user's own settings play no part.
    TIniFileUTF8 ini(User.Tmp.Path() + "/s.ini");
    DefaultAppHotKey = ShortCut(vkF11, scShift);
    // The event passes its sender as an untyped pointer, so the cast to the interface has to
    // happen here; a handler casting back needs exactly that address.
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(RegisteredAppHotKey, ShortCut(vkF11, scShift)) << "the default";
    // A stored key wins over the default and replaces the key registered by the first event.
    ini.WriteInteger("Common", "AppHotKey", ShortCut('E', scCtrl | scAlt));
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(RegisteredAppHotKey, ShortCut('E', scCtrl | scAlt));
    // An unusable default is dropped without a message.
    k->Held = ShortCut(vkF11, scShift);
    ini.DeleteKey("Common", "AppHotKey");
    // The key from the previous step is released, so a nonzero result below could only come from
    // this load.
    UnregisterAppHotKey();
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(&ini));
    // The refused default is cleared itself and not just skipped, so a later load will not try it
    // again.
    EXPECT_EQ(DefaultAppHotKey, 0);
    EXPECT_EQ(RegisteredAppHotKey, 0);
    UnregisterAppHotKeyEvents();
    SetGlobalHotKeys(nullptr);
}

}  // namespace
}  // namespace orvik::test
