/*
 * Checks ShowChoicePopup, which turns a comma-separated text into a menu and returns the index of
 * the chosen item or -1. Two tests replace the showing of the menu with a hook that records what
 * it is given and picks an action; the other two leave the hook empty and press keys in the real
 * menu.
 */
#include "widgets/dialogs/choice_popup.h"

#include "widgets/dialogs/dialog_hooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>

namespace orvik {
namespace {

class ChoicePopupTest : public ::testing::Test {
protected:
    // The hook is shared by all tests and its lambdas hold references to locals of the test, so it
    // must not outlive the test. The real-menu tests also rely on it being empty.
    void TearDown() override { DialogHooks().Popup = nullptr; }
};

TEST_F(ChoicePopupTest, ItemsSplitAtCommasOnlyAndTheCheckedIndexIsChecked) {
    QStringList texts;
    int checked = -1;
    QPoint shownAt;
    DialogHooks().Popup = [&](QMenu& menu, const QPoint& pos) -> QAction* {
        const auto actions = menu.actions();
        for (int i = 0; i < actions.size(); ++i) {
            texts << actions[i]->text();
            if (actions[i]->isChecked()) checked = i;
        }
        shownAt = pos;
        // Choosing the third action must come back as index 2. The quoted "b, c" counts as one
        // item.
        return actions.value(2);
    };
    EXPECT_EQ(ShowChoicePopup("a,\"b, c\",d", 1, 10, 20), 2);
    EXPECT_EQ(texts, (QStringList{"a", "b, c", "d"}));
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(shownAt, QPoint(10, 20));
}

TEST_F(ChoicePopupTest, MinusOneOpensAtTheCursorAndNoChoiceIsMinusOne) {
    QCursor::setPos(QPoint(33, 44));
    QPoint shownAt;
    DialogHooks().Popup = [&](QMenu&, const QPoint& pos) -> QAction* {
        shownAt = pos;
        return nullptr;
    };
    // An x of -1 alone selects the cursor position; the y of 5 is ignored.
    EXPECT_EQ(ShowChoicePopup("x,y", -1, -1, 5), -1);
    EXPECT_EQ(shownAt, QCursor::pos());
}

// The real menu, closed by keys from a timer.
TEST_F(ChoicePopupTest, EscapeClosesTheRealMenuWithoutAChoice) {
    QTimer::singleShot(50, [] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowChoicePopup("one,two,three", 0, 100, 100), -1);
}

TEST_F(ChoicePopupTest, EnterOnTheRealMenuChoosesTheActiveItem) {
    // Queued first, because the popup call blocks in the menu's own event loop, where the timer
    // then fires.
    QTimer::singleShot(50, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->setActiveAction(menu->actions().value(2));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(ShowChoicePopup("one,two,R&D", 0, 100, 100), 2);
}

}  // namespace
}  // namespace orvik
