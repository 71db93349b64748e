/*
 * Drives the key-map options page and checks that what is assigned there reaches the actions, the
 * menu texts, the ini files and real key presses. The fixture builds a window with a small action
 * list and registers it with the global key-map state; each dialog run goes through OnPage, whose
 * callback works the page and closes the dialog. Key presses then go to a line edit in the window,
 * and the actions that run leave their names in Ran. As schemes, chords and registrations outlive
 * a single test, they are reset on both sides of it.
 */
#include "ui/gui/keymaps/key_map_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

#include "foundation/core/app_events.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "ui/gui/options/options_form.h"
#include "ui/gui/options/options_test_util.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/actions/menu_shortcut_text.h"
#include "widgets/controls/shortcut_edit.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// A window with a menu "Tools" of four actions, registered for key maps.
class KeyMapTest : public OptionsFixture {
protected:
    // The order matters: the actions and menus exist before the list and the menu source are
    // registered, and the key-map events come after both. The window is shown and activated last,
    // so that simulated keys have a focused target.
    void SetUp() override {
        OptionsFixture::SetUp();
        ResetKeyMaps();
        Window = std::make_unique<QMainWindow>();
        List = new TActionList(Window.get());
        auto make = [&](const char* name, const char* caption, int sc) {
            // The handler keeps the name pointer by value; it stays valid because the callers pass
            // string literals.
            TAction* a = CreateAction(name, [this, name](TAction*) { Ran.push_back(name); }, List, 0, sc, caption);
            a->setShortcutContext(Qt::ApplicationShortcut);
            Window->addAction(a);
            return a;
        };
        Group = CreateAction("actTools", nullptr, List, 0, 0, "&Tools");
        Group->IsGroup = true;
        A = make("actAlpha", "&Alpha", ShortCut('1', scCtrl));
        // Function key codes are consecutive, so vkF1 + 4 is F5.
        B = make("actBeta", "&Beta", ShortCut(vkF1 + 4, 0));
        C = make("actGamma", "&Gamma", 0);
        Full = make("actViewFullScreen", "Full Screen", ShortCut(vkF11, 0));
        // Disabled on purpose: the page must still list the action and let its F11 be given away.
        Full->setEnabled(false);
        auto* bar = Window->menuBar();
        TqxMenuItem* tools = CreateActionMenuItem(bar, Group);
        for (TAction* a : {A, B, C, Full}) CreateActionMenuItem(tools->SubMenu(), a);
        Edit = new QLineEdit(Window.get());
        Window->setCentralWidget(Edit);
        AddKeyMapActionList(List);
        // The source reads Window when it is called, so it must be withdrawn before Window is
        // reset.
        SetKeyMapMenuSource([this] { return Window->menuBar(); });
        RegisterKeyMapEvents();
        Window->show();
        QApplication::setActiveWindow(Window.get());
        Edit->setFocus();
    }
    // Undoes SetUp while the objects are still alive. Window owns List and its actions, so the
    // registrations that refer to them go before Window.reset().
    void TearDown() override {
        UnregisterKeyMapEvents();
        SetKeyMapMenuSource(nullptr);
        RemoveKeyMapActionList(List);
        Window.reset();
        ResetKeyMaps();
        OptionsFixture::TearDown();
    }
    // Empties the process-wide key-map state. BackupTaken goes back to false together with the
    // emptied Backup, so that a later test does not take the empty backup for a finished one.
    static void ResetKeyMaps() {
        DefaultKeyMap().clear();
        CurrentKeyMapScheme.clear();
        KeyMapsHook().Chords.clear();
        KeyMapsHook().Backup.clear();
        KeyMapsHook().BackupTaken = false;
        KeyMapsHook().SetActive(false);
    }
    // Runs the dialog on the key-map page; Act drives it and closes it.
    void OnPage(std::function<void(TCustomOptionsForm*, TfmeKeyMap*)> act) {
        std::unique_ptr<TCustomOptionsForm> dlg(TCustomOptionsForm::Create<TCustomOptionsForm>(nullptr));
        ASSERT_TRUE(dlg->SelectPage("key mappings"));
        TCustomOptionsFrame* f = nullptr;
        // The key-map page is expected to be the last tab; the static_cast below relies on that,
        // as the cast itself checks nothing.
        ASSERT_TRUE(dlg->GetPageFrame(dlg->PageCount() - 1, f));
        auto* page = static_cast<TfmeKeyMap*>(f);
        // The callback is queued before exec() and must close the dialog, otherwise exec() does
        // not return. It holds copies of act and page, and page belongs to dlg, which lives until
        // the end of this method.
        WhenModalOf<TCustomOptionsForm>([act, page](TCustomOptionsForm* w) { act(w, page); });
        dlg->exec();
    }
    static void Focus(TfmeKeyMap* page, const std::string& action) {
        TPropTreeNode* n = page->FindNode(action);
        // The assertion leaves only this helper. The calling test goes on with the focus
        // unchanged, and the failure is still recorded.
        ASSERT_NE(n, nullptr) << action;
        page->tv1->SetFocusedNode(n);
    }
    // What the menu shows as the item's shortcut: the text after a tab, else its own shortcut.
    std::string MenuShortcut(TAction* a) {
        for (QAction* qa : Window->menuBar()->actions())
            if (QMenu* m = qa->menu())
                for (QAction* x : m->actions())
                    if (auto* item = qobject_cast<TqxMenuItem*>(x); item && item->Action() == a) {
                        const QString t = x->text();
                        // An item text such as "Gamma", a tab and "Ctrl+K, B" gives "Ctrl+K, B".
                        // The part after the tab wins over the item's own shortcut.
                        if (t.contains('\t')) return t.mid(t.indexOf('\t') + 1).toStdString();
                        return x->shortcut().toString(QKeySequence::PortableText).toStdString();
                    }
        return "<none>";
    }
    // Sends the sequence as separate key clicks, so "Ctrl+K, B" becomes Ctrl+K and then B. The
    // window is activated and focused again first, because a dialog may have taken the focus, and
    // pending events are handled before and after the keys.
    void Keys(QKeySequence seq) {
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        Edit->setFocus();
        QApplication::processEvents();
        for (int i = 0; i < seq.count(); ++i)
            QTest::keyClick(Edit, seq[i].key(), seq[i].keyboardModifiers());
        QApplication::processEvents();
    }
    std::string KeyMapsIni() const { return KeyMapsIniFileName(); }

    std::unique_ptr<QMainWindow> Window;
    // Raw pointers into the window's object tree; they dangle once Window is reset.
    TActionList* List = nullptr;
    TAction *Group = nullptr, *A = nullptr, *B = nullptr, *C = nullptr, *Full = nullptr;
    QLineEdit* Edit = nullptr;
    // Names of the actions run, in order, with repeats. A test that sends keys in several phases
    // clears it in between.
    std::vector<std::string> Ran;
};

// Follows one chord from typing it on the page to the display text, both ini files, the action,
// the menu and finally the key presses.
TEST_F(KeyMapTest, ChordAssignedOnThePageRunsFromTheMenuAndKeys) {
    bool escapeKept = false;
    std::string display;
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        EXPECT_EQ(w->pc1->tabText(w->pc1->count() - 1), "Key Mappings");
        Focus(page, "actGamma");
        page->editShortKeys->setFocus();
        QTest::keyClick(page->editShortKeys, Qt::Key_Escape);
        // If the dialog had taken Escape it would be closed by now. Visibility is recorded here
        // and checked after the run.
        escapeKept = w->isVisible();
        QTest::keyClick(page->editShortKeys, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(page->editShortKeys, Qt::Key_B);
        EXPECT_EQ(page->editShortKeys->text().toStdString(), "Ctrl+K, B");
        page->btnAssign->click();
        display = page->DisplayText(page->FindNode("actGamma"));
        w->btnOK->click();
    });
    EXPECT_TRUE(escapeKept) << "Escape belongs to the shortcut box";
    EXPECT_EQ(display, "Gamma [Ctrl+K, B]");
    EXPECT_EQ(Read(KeyMapsIni(), "Default", "actGamma"), "Ctrl+K, B");
    EXPECT_EQ(Read(UserIni(), "Common", "KeyMaps"), "Default");
    EXPECT_EQ(GetActionShortCutsText(C), "Ctrl+K, B");
    EXPECT_EQ(MenuShortcut(C), "Ctrl+K, B");

    Keys(QKeySequence("Ctrl+K, B"));
    EXPECT_EQ(Ran, (std::vector<std::string>{"actGamma"}));
    Ran.clear();
    // The first half of the chord on its own runs nothing. The next key ends the attempt: the
    // first X neither runs an action nor reaches the edit, the second X is typed as usual.
    Keys(QKeySequence("Ctrl+K"));
    EXPECT_TRUE(Ran.empty());
    EXPECT_EQ(Edit->text().toStdString(), "");
    QTest::keyClick(Edit, Qt::Key_X);
    EXPECT_TRUE(Ran.empty());
    EXPECT_EQ(Edit->text().toStdString(), "") << "the key after an unfinished chord is swallowed";
    QTest::keyClick(Edit, Qt::Key_X);
    EXPECT_EQ(Edit->text().toStdString(), "x");
}

// F5 starts out as actBeta's built-in shortcut. Assigning it to actAlpha adds it after Ctrl+1 and
// takes it from actBeta, which is left with none.
TEST_F(KeyMapTest, ShortcutTakenFromAnotherAction) {
    std::string used;
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        Focus(page, "actAlpha");
        page->editShortKeys->setFocus();
        QTest::keyClick(page->editShortKeys, Qt::Key_F5);
        // Read before the assignment, while F5 still belongs to Beta.
        used = page->cmbShortcutUsed->currentText().toStdString();
        page->btnAssign->click();
        w->btnOK->click();
    });
    EXPECT_NE(used.find("Beta [F5]"), std::string::npos) << used;
    EXPECT_EQ(GetActionShortCutsText(A), "Ctrl+1; F5");
    EXPECT_EQ(GetActionShortCutsText(B), "");
    Keys(QKeySequence("F5"));
    EXPECT_EQ(Ran, (std::vector<std::string>{"actAlpha"}));
}

TEST_F(KeyMapTest, SchemesSwitchRemoveAndDelete) {
    // [Default] has no entries but still counts as a scheme, which gives the two in the box. The
    // fixture creates no action actGone, so its line can only survive if the page keeps unknown
    // entries.
    TIsolatedUser::WriteFile(KeyMapsIni(), "[Default]\n[Mine]\nactAlpha=0\nactBeta=Ctrl+F5\nactGone=Ctrl+G\n");
    // A scheme: "0" removes the shortcuts; a line for an action not loaded is kept.
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        EXPECT_EQ(page->cmbScheme->count(), 2);
        page->cmbScheme->setCurrentIndex(page->cmbScheme->findText("Mine"));
        w->btnOK->click();
    });
    EXPECT_EQ(GetActionShortCutsText(A), "");
    EXPECT_EQ(GetActionShortCutsText(B), "Ctrl+F5");
    EXPECT_EQ(CurrentKeyMapScheme, "Mine");
    EXPECT_EQ(Read(KeyMapsIni(), "Mine", "actGone"), "Ctrl+G");
    // Back to a scheme without entries: the built-in shortcuts.
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        EXPECT_EQ(page->cmbScheme->currentText().toStdString(), "Mine");
        EXPECT_EQ(page->DisplayText(page->FindNode("actBeta")), "Beta [Ctrl+F5]");
        page->cmbScheme->setCurrentIndex(page->cmbScheme->findText("Default"));
        w->btnOK->click();
    });
    EXPECT_EQ(GetActionShortCutsText(A), "Ctrl+1");
    EXPECT_EQ(GetActionShortCutsText(B), "F5");
    // Deleting the only other scheme leaves one, and Delete is disabled.
    bool delEnabledBefore = false, delEnabledAfter = true;
    int left = 0;
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        page->cmbScheme->setCurrentIndex(page->cmbScheme->findText("Mine"));
        delEnabledBefore = page->btnDelScheme->isEnabled();
        // The answer is arranged before the click, since the confirmation box is modal and the
        // click would wait for it.
        AnswerNextBox(QMessageBox::Ok, nullptr);
        page->btnDelScheme->click();
        left = page->cmbScheme->count();
        delEnabledAfter = page->btnDelScheme->isEnabled();
        w->btnOK->click();
    });
    EXPECT_TRUE(delEnabledBefore);
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(delEnabledAfter);
    EXPECT_EQ(Read(KeyMapsIni(), "Mine", "actBeta"), "<none>");
    EXPECT_EQ(GetActionShortCutsText(B), "F5");
}

// Apply leaves the dialog open, so it can be pressed twice in one run; only the first press has a
// change to write.
TEST_F(KeyMapTest, SecondApplyWithoutChangesWritesNothing) {
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        Focus(page, "actGamma");
        page->editShortKeys->setFocus();
        QTest::keyClick(page->editShortKeys, Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
        page->btnAssign->click();
        w->btnApply->click();
        const auto first = std::filesystem::last_write_time(KeyMapsIni());
        const std::string text = TIsolatedUser::ReadFile(KeyMapsIni());
        // The file is dated back ten seconds, so a rewrite shows even where file times are coarse.
        // The time is then read back instead of computed, in case the file system rounds it.
        std::filesystem::last_write_time(KeyMapsIni(), first - std::chrono::seconds(10));
        const auto marked = std::filesystem::last_write_time(KeyMapsIni());
        w->btnApply->click();
        EXPECT_EQ(std::filesystem::last_write_time(KeyMapsIni()), marked);
        EXPECT_EQ(TIsolatedUser::ReadFile(KeyMapsIni()), text);
        w->btnCancel->click();
    });
    // Cancel does not take back what Apply has already put into effect.
    EXPECT_EQ(GetActionShortCutsText(C), "Ctrl+Alt+G");
}

TEST_F(KeyMapTest, StoredSchemeAppliedAtTheFirstIdleMoment) {
    TIsolatedUser::WriteFile(KeyMapsIni(), "[Mine]\nactGamma=Ctrl+W, G; F9\n");
    TIsolatedUser::WriteFile(UserIni(), "[Common]\nKeyMaps=Mine\n");
    // The files were written behind the ini cache's back; without this the event could work from
    // older cached contents.
    ClearIniCache();
    FireAppEvent(AppEventFirstIdle, nullptr);
    EXPECT_EQ(CurrentKeyMapScheme, "Mine");
    // Plain shortcuts are listed before chords, so "Ctrl+W, G; F9" comes back as "F9; Ctrl+W, G".
    EXPECT_EQ(GetActionShortCutsText(C), "F9; Ctrl+W, G");
    EXPECT_EQ(MenuShortcut(C), "F9; Ctrl+W, G");
    Keys(QKeySequence("Ctrl+W, G"));
    Keys(QKeySequence("F9"));
    EXPECT_EQ(Ran, (std::vector<std::string>{"actGamma", "actGamma"}));
}

TEST_F(KeyMapTest, FilterAndFullScreen) {
    std::vector<std::string> shownForAl;
    bool groupExpanded = false;
    OnPage([&](TCustomOptionsForm* w, TfmeKeyMap* page) {
        // Mixed case on purpose: "aL" has to match "Alpha" regardless of case, and no other
        // caption contains those letters in a row.
        page->editFilter->setText("aL");
        page->tv1->ForEach([&](TPropTreeNode* n) {
            // Keeps visible leaves only. The root and the groups are skipped, as a group stays
            // visible for the sake of its matching child.
            if (n != page->tv1->Root() && n->Visible && n->Children.empty())
                shownForAl.push_back(TfmeKeyMap::Data(n).Action->Name());
        });
        groupExpanded = page->tv1->IsExpanded(page->FindNode("actTools"));
        // The filter hides the rows needed next, so it is cleared before they are looked up and
        // focused.
        page->editFilter->clear();
        // Full Screen is listed, and its F11 can go to another action.
        ASSERT_NE(page->FindNode("actViewFullScreen"), nullptr);
        Focus(page, "actGamma");
        page->editShortKeys->setFocus();
        QTest::keyClick(page->editShortKeys, Qt::Key_F11);
        page->btnAssign->click();
        w->btnOK->click();
    });
    EXPECT_EQ(shownForAl, (std::vector<std::string>{"actAlpha"}));
    EXPECT_TRUE(groupExpanded);
    EXPECT_EQ(GetActionShortCutsText(Full), "");
    Keys(QKeySequence("F11"));
    EXPECT_EQ(Ran, (std::vector<std::string>{"actGamma"}));
}

// Sets each text on one action and reads it back. Plain shortcuts come before chords ("Ctrl+K, B;
// F3" gives "F3; Ctrl+K, B"), "0" and an empty text leave no shortcut, and an unknown key is
// dropped while the rest is kept ("Ctrl+Bogus; F4" gives "F4").
TEST(KeyMapTexts, ActionListTextRoundTrip) {
    TActionList list;
    TAction* a = CreateAction("actX", nullptr, &list, 0, 0, "X");
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{{"Ctrl+S", "Ctrl+S"},
                                           {"Ctrl+S; F2; Alt+X", "Ctrl+S; F2; Alt+X"},
                                           {"Ctrl+K, B", "Ctrl+K, B"},
                                           {"Ctrl+K, B; F3", "F3; Ctrl+K, B"},
                                           {"0", ""},
                                           {"Ctrl+Bogus; F4", "F4"},
                                           {"", ""}}) {
        SetActionShortCutsText(c.in, a);
        EXPECT_EQ(GetActionShortCutsText(a), c.out) << c.in;
    }
    // The hook is global while the list and its action are local to this test, so the chords are
    // dropped before the action goes.
    KeyMapsHook().RemoveChords(a);
    // A chord is packed into one number: the first shortcut in the low 16 bits, the second key
    // above them. With the upper half zero there is no second key, and the text is empty.
    EXPECT_EQ(ChordText(unsigned(ShortCut('K', scCtrl)) | (unsigned('B') << 16)), "Ctrl+K, B");
    EXPECT_EQ(ChordText(unsigned(ShortCut('K', scCtrl))), "");
    EXPECT_FALSE(KeyMapsHook().AddChordText("Ctrl+K, Bogus", a));
}

}  // namespace
}  // namespace orvik::test
