/*
 * Checks the path from the error, confirm and info boxes to the message dialog. The fixture
 * installs the box hooks and replaces the dialog at their end with a recorder, so a test sees each
 * request and chooses the reply without a window. Calls from a worker thread must end in the log
 * instead. The MessageDlgTest cases open the real QMessageBox and click it from timers that fire
 * inside its modal loop.
 */
#include "widgets/dialogs/message_dialogs.h"

#include "foundation/core/helpers.h"
#include "widgets/dialogs/dialog_hooks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <optional>
#include <thread>
#include <vector>

namespace orvik {
namespace {

class MessageHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallMessageBoxHooks();
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Requests.push_back(r);
            // Read at the time of the call, so a test can change the reply after SetUp.
            return Answer;
        };
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture, so it must not outlast it.
        DialogHooks().MessageDlg = nullptr;
        SetErrorBoxHook(nullptr);
        SetInfoBoxHook(nullptr);
        SetConfirmBoxHook(nullptr);
        SetErrorLogHook(nullptr);
    }
    std::vector<TMsgDlgRequest> Requests;
    int Answer = mrOk;
};

TEST_F(MessageHooksTest, ErrorWithoutCaptionIsTitledErrorWithOneOkButton) {
    ShowErrorBox("Disk full");
    // Stops the test before an empty list is indexed below.
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Text, "Disk full");
    EXPECT_EQ(Requests[0].Caption, "Error");
    EXPECT_EQ(Requests[0].DlgType, mtError);
    EXPECT_EQ(Requests[0].Buttons, MsgDlgBtn(mbOK));
    ShowErrorBox("Again", "Saving");
    EXPECT_EQ(Requests[1].Caption, "Saving");
}

TEST_F(MessageHooksTest, ConfirmationIsTrueForYesOrOk) {
    struct Case {
        bool YesNo;
        int Answer;
        bool Expected;
    };
    for (const Case& c : {Case{true, mrYes, true}, Case{true, mrNo, false}, Case{false, mrOk, true},
                          Case{false, mrCancel, false}}) {
        // Requests gathers over the whole test, so it is emptied to make entry 0 belong to this
        // case.
        Requests.clear();
        Answer = c.Answer;
        EXPECT_EQ(ShowConfirmBox("Go on?", c.YesNo), c.Expected);
        ASSERT_EQ(Requests.size(), 1u);
        // The flag picks the pair of buttons, and the accepting reply goes with it: mrYes for
        // Yes/No, mrOk for OK/Cancel.
        EXPECT_EQ(Requests[0].Buttons, c.YesNo ? mbYesNo : mbOKCancel);
        EXPECT_EQ(Requests[0].DlgType, mtConfirmation);
    }
}

TEST_F(MessageHooksTest, FromAWorkerNothingShowsAndTheTextGoesToTheLog) {
    std::vector<std::string> logged;
    SetErrorLogHook([&](const std::string& t) { logged.push_back(t); });
    // Both this reply and the starting value of confirmed are positive, so a false afterwards can
    // only come from the worker's call being refused.
    Answer = mrYes;
    bool confirmed = true;
    std::thread worker([&] {
        ShowErrorBox("from a worker");
        confirmed = ShowConfirmBox("sure?", true);
        if (auto info = GetInfoBoxHook()) info("note");
    });
    // Joining first lets the lists be read without a lock.
    worker.join();
    EXPECT_TRUE(Requests.empty());
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(logged, (std::vector<std::string>{"from a worker", "sure?", "note"}));
}

// The real dialog, answered by clicking its buttons from a timer.
TEST(MessageDlgTest, YesGivesSixTheHelpButtonAsksTheHookAndTheCursorComesBack) {
    std::vector<int> helped;
    SetMessageDlgHelpHook([&](int ctx) { helped.push_back(ctx); });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<Qt::CursorShape> shapeWhileShown;
    bool stayedUp = false;
    // Queued before the dialog opens and run by its event loop, when the box is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shapeWhileShown = QApplication::overrideCursor()->shape();
        box->button(QMessageBox::Help)->click();
        // Waits one more turn of the event loop, so that a box closed by Help would have gone by
        // then. The pointer is captured by value because the outer callback's local ends first.
        QTimer::singleShot(0, [box, &stayedUp] {
            stayedUp = box->isVisible();
            box->button(QMessageBox::Yes)->click();
        });
    });
    // 4711 is the help context, which must reach the help hook unchanged.
    const int result = ShowMessageDlg("Save it?", mtConfirmation, mbYesNo | MsgDlgBtn(mbHelp), 4711);
    EXPECT_EQ(result, mrYes);
    EXPECT_EQ(helped, std::vector<int>{4711});
    EXPECT_TRUE(stayedUp);
    EXPECT_EQ(shapeWhileShown, Qt::ArrowCursor);
    // The dialog must take back only its own arrow cursor. The wait cursor set above is still in
    // place, and the test removes it itself.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QApplication::restoreOverrideCursor();
    SetMessageDlgHelpHook(nullptr);
}

TEST(MessageDlgTest, ButtonsKeepTheirModalResults) {
    struct Case {
        TMsgDlgBtn Btn;
        QMessageBox::StandardButton Std;
        int Result;
    };
    for (const Case& c : {Case{mbNo, QMessageBox::No, 7}, Case{mbCancel, QMessageBox::Cancel, 2},
                          Case{mbAbort, QMessageBox::Abort, 3}, Case{mbRetry, QMessageBox::Retry, 4},
                          Case{mbIgnore, QMessageBox::Ignore, 5}, Case{mbNoToAll, QMessageBox::NoToAll, 9},
                          Case{mbYesToAll, QMessageBox::YesToAll, 10}}) {
        // Capturing the case by reference works because the dialog call below runs the timer
        // before this pass of the loop ends.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(c.Std)->click();
        });
        // OK is present in each box, so the result has to follow the clicked button and not a lone
        // one.
        EXPECT_EQ(ShowMessageDlg("?", mtWarning, MsgDlgBtn(mbOK) | MsgDlgBtn(c.Btn)), c.Result);
    }
}

}  // namespace
}  // namespace orvik
