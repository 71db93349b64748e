/*
 * Checks how key presses reach the main window's actions. A shortcut can come from a worker
 * thread, from the main thread through the installed hook, or from a focused editor, and each time
 * it should run its action just once. The last test covers the double Shift, which calls the
 * go-to-anything callback. Counters in the fixture record what ran.
 */
#include "shell/gui/keys/window_keys.h"

#include "editor/gui/source_editor/app_shortcuts.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/threads/thread.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <thread>

namespace orvik {
namespace {

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        QMenu* edit = window.menuBar()->addMenu("&Edit");
        upper = edit->addAction("Make &Uppercase");
        upper->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
        QObject::connect(upper, &QAction::triggered, [this] { ++runs; });
        field = new QLineEdit(&window);
        window.setCentralWidget(field);
        keys = new TMainWindowKeys(window, window.menuBar(), [this] { return std::vector<QAction*>{upper}; },
                                   [this] { ++gotoAny; });
        window.show();
        window.activateWindow();
        // Focus and key events depend on an active window, so the tests start only once it is one.
        QTest::qWaitForWindowActive(&window);
    }
    // InstallEditorHook sets a global hook that leads to this fixture's window, so it is cleared
    // before the window is destroyed.
    void TearDown() override { SetMainFormIsShortcut(nullptr); }
    QMainWindow window;
    QAction* upper = nullptr;
    QLineEdit* field = nullptr;
    TMainWindowKeys* keys = nullptr;
    int runs = 0;
    int gotoAny = 0;
};

TEST_F(WindowKeysTest, AShortcutFromAWorkerRunsOnTheMainThreadAtTheNextQueueRun) {
    bool found = false;
    std::thread worker([&] { found = keys->IsShortcut(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier); });
    // The worker ends while the main thread is blocked here, so IsShortcut cannot be waiting for
    // the action: it answers at once and leaves the run to the queue, which CheckSynchronize
    // empties.
    worker.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(runs, 0);
    CheckSynchronize(0);
    EXPECT_EQ(runs, 1);
    std::thread other([&] { found = keys->IsShortcut(Qt::Key_Q, Qt::ControlModifier); });
    other.join();
    EXPECT_FALSE(found);
}

TEST_F(WindowKeysTest, OnTheMainThreadAnEnabledActionRuns) {
    keys->InstallEditorHook();
    QKeyEvent e(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(MainFormIsShortcut(e));
    EXPECT_EQ(runs, 1);
    upper->setEnabled(false);
    // With its action disabled the key counts as not handled, though the menu search below still
    // finds the action.
    EXPECT_FALSE(MainFormIsShortcut(e));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(FindMenuShortcut(window.menuBar(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)), upper);
}

TEST_F(WindowKeysTest, WithTheEditorFocusedAMainWindowShortcutReachesItsActionFirst) {
    keys->InstallEditorHook();
    auto* editor = new TqxSynEdit(&window);
    editor->HandleAppShortcuts = true;
    // This replaces the line edit, so field must not be used from here on.
    window.setCentralWidget(editor);
    editor->setText("abc");
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(runs, 1);
    // The unchanged text shows that the editor did nothing of its own with the key.
    EXPECT_EQ(editor->text(), "abc");
}

TEST_F(WindowKeysTest, ShiftShiftOpensGoToAnything) {
    // QTest presses the keys of the modifiers it is given first: Shift itself goes without them.
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyPress(field, k, m); };
    auto release = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyRelease(field, k, m); };
    field->setFocus();
    press(Qt::Key_Shift);
    release(Qt::Key_Shift);
    press(Qt::Key_Shift);
    // The second press already opens it, without waiting for the release.
    EXPECT_EQ(gotoAny, 1);
    release(Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_B);  // each case starts afresh
    // Held (repeated presses), released, pressed again: no.
    press(Qt::Key_Shift);
    press(Qt::Key_Shift);
    press(Qt::Key_Shift);
    release(Qt::Key_Shift);
    press(Qt::Key_Shift);
    EXPECT_EQ(gotoAny, 1);
    release(Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_B);
    // Shift, A, Shift: no.
    press(Qt::Key_Shift);
    release(Qt::Key_Shift);
    QTest::keyClick(field, Qt::Key_A);
    press(Qt::Key_Shift);
    // The counter is never reset, so 1 still means only the first case opened anything.
    EXPECT_EQ(gotoAny, 1);
    release(Qt::Key_Shift);
    // Ctrl+Shift does not count.
    QTest::keyClick(field, Qt::Key_B);
    // Given the modifier, QTest presses Control first, so Shift never goes down alone.
    press(Qt::Key_Shift, Qt::ControlModifier);
    release(Qt::Key_Shift, Qt::ControlModifier);
    press(Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(gotoAny, 1);
}

}  // namespace
}  // namespace orvik
