/*
 * Opens the confirmation, check list, input query and wait dialogs as real modal windows and
 * checks their results, contents and saved placement. The dialog calls block, so a test first
 * queues a callback with WhenModal; it runs on the open window, reads or changes its controls and
 * normally ends it with a button or key. What the callback saw is kept in locals and checked after
 * the call returns. Ini files carry placement and history from one dialog to the next within a
 * test.
 */
#include "widgets/dialogs/confirm_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <thread>

#include "foundation/core/base.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/runner.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "widgets/dialogs/input_query_form.h"
#include "widgets/dialogs/wait_form.h"
#include "support/modal_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

struct Dialogs : ::testing::Test {
    TIsolatedUser User;
    // Declared after User, so it is set up second and torn down first.
    TScopedTestUser Scoped;
    // Finds a button by its kind, not its caption. The result is null when the window is not a
    // confirm form or has no such button.
    static QPushButton* Button(QWidget* w, TMsgDlgBtn kind) {
        auto* form = qobject_cast<TCustomConfirmForm*>(w);
        return form ? form->ButtonsPanel->FindButton(kind) : nullptr;
    }
    // The rectangle expected of a form with no saved placement: the given size, centred in the
    // part of the primary screen that is free for windows.
    static QRect CentredRect(int width, int height) {
        QRect r(0, 0, width, height);
        r.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        return r;
    }
};

TEST_F(Dialogs, ButtonsRunLeftToRightAndEscapeAnswersCancel) {
    std::vector<std::string> order;
    QRect first;
    WhenModal([&](QWidget* w) {
        std::vector<QPushButton*> buttons = {Button(w, mbYes), Button(w, mbNo), Button(w, mbCancel)};
        for (auto* b : buttons) ASSERT_TRUE(b);
        // Sorting by x makes the order on screen the thing under test, not the order in which the
        // buttons were asked for above.
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        for (auto* b : buttons) order.push_back(b->text().toStdString());
        first = w->geometry();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    TCheckListItems items = {{"one"}};
    EXPECT_EQ(CheckListDialog(items, mbYesNoCancel, false, false, "Question"), mrCancel);
    EXPECT_EQ(order, (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
    EXPECT_EQ(first, CentredRect(500, 255)) << "a first show is 500 x 255 at the screen centre";
}

TEST_F(Dialogs, PlacementIsKeptPerClassAndSuffix) {
    // Differs from the default in position and size, so a placement that was not restored cannot
    // pass by chance.
    const QRect moved(40, 50, 620, 300);
    WhenModal([&](QWidget* w) {
        w->setGeometry(moved);
        Button(w, mbCancel)->click();
    });
    TCheckListItems items = {{"one"}};
    CheckListDialog(items, mbOKCancel, false, false, "A", "FilesCheckList");
    QRect again, other;
    WhenModal([&](QWidget* w) {
        again = w->geometry();
        Button(w, mbCancel)->click();
    });
    CheckListDialog(items, mbOKCancel, false, false, "A", "FilesCheckList");
    WhenModal([&](QWidget* w) {
        other = w->geometry();
        Button(w, mbCancel)->click();
    });
    // Without a suffix the form uses another section, so it opens at the default place although
    // the same class was just moved.
    CheckListDialog(items, mbOKCancel, false, false, "A");
    EXPECT_EQ(again, moved);
    EXPECT_EQ(other, CentredRect(500, 255)) << "another suffix keeps its own placement";
    ClearIniCache();  // written to the real file
    IPtr<IFPIniFileUTF8> ini = NewIniFile(GetVendorCommonIniFileName());
    // The section name is the form's name, an underscore and the suffix; without a suffix it is
    // the bare name checked below.
    EXPECT_EQ(ini->ReadInteger("CheckListForm_FilesCheckList", "Width", 0), 620);
    EXPECT_TRUE(ini->SectionExists("CheckListForm"));
}

TEST_F(Dialogs, CheckListResults) {
    struct Case {
        const char* Name;
        TMsgDlgBtn Press;
        bool CheckFirst;
        int Result;
        std::vector<std::string> Items;
    };
    // OK with nothing checked answers mrNo, not mrOk. In this overload the list is replaced by the
    // checked lines, so it comes back empty on cancel too, even with a line checked.
    const Case cases[] = {
        {"cancel", mbCancel, true, mrCancel, {}},
        {"ok with nothing checked", mbOK, false, mrNo, {}},
        {"ok with one checked", mbOK, true, mrOk, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int objectA = 0;
        TCheckListItems items = {{"a", &objectA}, {"b"}};
        WhenModal([&](QWidget* w) {
            auto* list = w->findChild<QListWidget*>("List");
            if (c.CheckFirst) list->item(0)->setCheckState(Qt::Checked);
            Button(w, c.Press)->click();
        });
        EXPECT_EQ(CheckListDialog(items, mbOKCancel, false, false, "C"), c.Result);
        std::vector<std::string> texts;
        for (auto& i : items) texts.push_back(i.Text);
        EXPECT_EQ(texts, c.Items);
        if (!items.empty()) {
            // Reached in the last case alone, where line "a" is returned.
            EXPECT_EQ(items[0].Data, &objectA) << "the object travels with its line";
        }
    }
}

TEST_F(Dialogs, CheckAllBoxFollowsTheLines) {
    std::vector<Qt::CheckState> states;
    WhenModal([&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>("List");
        auto* box = w->findChild<QCheckBox*>("CheckAllBox");
        ASSERT_TRUE(box && box->isVisible());
        states.push_back(box->checkState());
        for (int i = 0; i < list->count(); ++i) states.push_back(list->item(i)->checkState());
        list->item(1)->setCheckState(Qt::Unchecked);
        states.push_back(box->checkState());
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(2)->setCheckState(Qt::Unchecked);
        states.push_back(box->checkState());
        // Clicking the cleared box checks every line again, which is why all three items are
        // returned.
        box->click();
        states.push_back(list->item(1)->checkState());
        Button(w, mbOK)->click();
    });
    TCheckListItems items = {{"a"}, {"b"}, {"c"}};
    EXPECT_EQ(CheckListDialog(items, mbOKCancel, true, true, "All"), mrOk);
    EXPECT_EQ(states, (std::vector<Qt::CheckState>{Qt::Checked, Qt::Checked, Qt::Checked, Qt::Checked,
                                                   Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked}));
    EXPECT_EQ(items.size(), 3u);
}

TEST_F(Dialogs, DoubleClickWithoutCheckAllLeavesOneLine) {
    WhenModal([&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>("List");
        list->item(0)->setCheckState(Qt::Checked);
        // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not
        // to the list itself.
        const QRect r = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        Button(w, mbOK)->click();
    });
    TCheckListItems items = {{"a"}, {"b"}, {"c"}};
    EXPECT_EQ(CheckListDialog(items, mbOKCancel, false, false, "One"), mrOk);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text, "c");
}

TEST_F(Dialogs, InitProcButtonReadsTheUncheckedLines) {
    std::vector<std::string> unchecked;
    WhenModal([&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>("List");
        // Leaves "b" as the one unchecked line, which the extra button must then report.
        list->item(1)->setCheckState(Qt::Unchecked);
        auto* extra = w->findChild<QPushButton*>("ExtraButton");
        ASSERT_TRUE(extra);
        EXPECT_EQ(extra->text().toStdString(), "Ignore UnChecked");
        extra->click();
        Button(w, mbYes)->click();
    });
    TCheckListItems items = {{"a"}, {"b"}};
    // Runs with the form before the user sees it and gets the caller's data pointer unchanged. It
    // adds two buttons, and the one found as ExtraButton carries the caption of the second.
    auto init = [&](TCheckListForm* form, void* data) {
        EXPECT_EQ(data, &unchecked);
        form->AddButton("First", nullptr);
        // The form pointer is captured by value, since the parameter is gone by the time the
        // button is clicked.
        form->AddButton("Ignore UnChecked", [form, &unchecked] { form->GetItemsByState(unchecked, false); });
    };
    EXPECT_EQ(CheckListDialog(items, mbYesNo, true, true, "Files", "FilesCheckList", init, &unchecked), mrYes);
    EXPECT_EQ(unchecked, std::vector<std::string>{"b"});
}

TEST_F(Dialogs, TheRequestFormKeepsItsItemsOnCancel) {
    TCheckListRequest request;
    // The third value starts a line checked: after the callback clears "x", "y" is not reported as
    // unchecked.
    request.Items = {{"x", nullptr, true}, {"y", nullptr, true}};
    request.Buttons = mbYesNoCancel;
    std::vector<std::string> unchecked;
    TCheckListExtraButton extra{"Ignore UnChecked", [&](const std::vector<std::string>& u) { unchecked = u; }};
    // The request holds a pointer, so the button description has to live until the dialog has
    // returned.
    request.ExtraButton = &extra;
    WhenModal([&](QWidget* w) {
        w->findChild<QListWidget*>("List")->item(0)->setCheckState(Qt::Unchecked);
        w->findChild<QPushButton*>("ExtraButton")->click();
        Button(w, mbCancel)->click();
    });
    EXPECT_EQ(CheckListDialog(request), mrCancel);
    // Unlike the overload that takes a plain list, the request form leaves its items alone on
    // cancel.
    EXPECT_EQ(request.Items.size(), 2u);
    EXPECT_EQ(unchecked, std::vector<std::string>{"x"});
}

TEST_F(Dialogs, InputQuery) {
    // Cancel leaves the value.
    std::string value = "start";
    QRect shown;
    WhenModal([&](QWidget* w) {
        shown = w->geometry();
        w->findChild<TqxComboBox*>("cmb1")->SetText("typed");
        Button(w, mbCancel)->click();
    });
    EXPECT_FALSE(InputQueryDialog("Q", "Prompt", "h1\nh2", value));
    EXPECT_EQ(value, "start");
    EXPECT_EQ(shown, CentredRect(500, 120));

    // A free-text query saves its history and shows the caller's value over the stored text.
    WhenModal([&](QWidget* w) {
        auto* combo = w->findChild<TqxComboBox*>("cmb1");
        combo->SetText("answer");
        // Ctrl+Enter adds the typed text to the combo's list, so "answer" is saved after h1 and
        // h2. OK then returns the text itself as the value.
        QTest::keyClick(combo, Qt::Key_Return, Qt::ControlModifier);
        Button(w, mbOK)->click();
    });
    EXPECT_TRUE(InputQueryDialog("Q", "Prompt", "h1\nh2", value, false, "Hist"));
    EXPECT_EQ(value, "answer");
    std::vector<std::string> loaded;
    std::string shownText;
    WhenModal([&](QWidget* w) {
        auto* combo = w->findChild<TqxComboBox*>("cmb1");
        loaded = combo->HistoryItems();
        shownText = combo->Text();
        Button(w, mbCancel)->click();
    });
    std::string caller = "caller's";
    // The history argument is empty here, so h1, h2 and "answer" can come only from what the
    // "Hist" suffix saved. The stored text was "answer", yet the caller's value is shown.
    InputQueryDialog("Q", "Prompt", "", caller, false, "Hist");
    EXPECT_EQ(loaded, (std::vector<std::string>{"h1", "h2", "answer"}));
    EXPECT_EQ(shownText, "caller's");

    // A drop-down list neither loads nor saves the history.
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetVendorCommonIniFileName());
    // Planted before the call: if the drop-down list did load its history, "stored" would turn up
    // among the items. Reading the value back below gives it without the quotes.
    ini->WriteString("InputQueryForm_List", "cmb1Items", "\"stored\"");
    WhenModal([&](QWidget* w) {
        auto* combo = w->findChild<TqxComboBox*>("cmb1");
        loaded = combo->HistoryItems();
        combo->setCurrentIndex(1);
        Button(w, mbOK)->click();
    });
    std::string pick = "p1";
    EXPECT_TRUE(InputQueryDialog("Q", "Pick", "p1\np2", pick, true, "List"));
    EXPECT_EQ(pick, "p2");
    EXPECT_EQ(loaded, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(ini->ReadString("InputQueryForm_List", "cmb1Items", ""), "stored");
    // The cmb1Text key was never written by the test, so finding it would mean that the dialog had
    // saved.
    EXPECT_FALSE(ini->ValueExists("InputQueryForm_List", "cmb1Text"));
}

TEST_F(Dialogs, WaitRoutine) {
    // Installed before the first ConfirmAction call and removed at the end, so that later tests
    // run without it.
    InstallWaitFormHook();
    // Atomic because the setter thread writes it while the waiting dialog reads it.
    std::atomic<int32_t> value{1};
    std::string caption;
    // Already equal: closes at once.
    EXPECT_TRUE(ConfirmAction("Starting", &value, 1));
    // Set by another thread later.
    value = 0;
    std::thread setter([&] {
        // The delay gives the dialog time to open before the value arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        value = 5;
    });
    // This callback presses nothing, so the dialog has to close by itself once the value is 5.
    WhenModal([&](QWidget* w) {
        caption = w->windowTitle().toStdString();
        EXPECT_EQ(w->findChild<QLabel*>("MessageLabel")->text().toStdString(), "Extracting");
    });
    EXPECT_TRUE(ConfirmAction("Extracting", &value, 5));
    // The thread refers to locals of the test, so it must end before they do.
    setter.join();
    EXPECT_EQ(caption, "Waiting...");
    // Cancel.
    WhenModal([&](QWidget* w) { Button(w, mbCancel)->click(); });
    // The value is still 5 and nothing will set it to 99, so the queued Cancel is what ends the
    // wait.
    EXPECT_FALSE(ConfirmAction("Never", &value, 99));
    // No watched value.
    EXPECT_FALSE(ConfirmAction("None", nullptr, 0));
    // Off the main thread.
    std::string error;
    std::thread other([&] {
        // An exception that left the thread function would end the program, so it is caught here
        // and its text kept.
        try {
            // The value already equals 5, so the error shows that the thread is checked before the
            // value. The message is read after join, when the other thread can no longer write it.
            WaitForValueDialog("x", &value, 5);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    other.join();
    EXPECT_EQ(error, "IsMainThread(): False");
    RemoveWaitFormHook();
}

}  // namespace
}  // namespace orvik::test
