// The idle pass's action updates while the user types: keys that type text less than a short pause
// apart leave the updates out, the pass after the pause runs them once, and a key that may be a
// shortcut brings the actions up to date before it is matched.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include "editor/gui/idle/idle_handlers.h"
#include "main_window_test_util.h"
#include "widgets/actions/action_list.h"

namespace orvik::test {
namespace {

class IdleActionUpdatesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Counted = new TAction(Window.get());
        Counted->SetName("actCountedForTest");
        Counted->OnUpdate = [this](TAction*) { ++Updates; };
        Window->actl1->Add(Counted);
    }
    void Key(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent over(QEvent::ShortcutOverride, key, modifiers, text);
        QApplication::sendEvent(Window.get(), &over);
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(Window.get(), &press);
    }
    // Runs the event loop for Ms milliseconds.
    static void Spin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    TAction* Counted = nullptr;
    int Updates = 0;
};

TEST_F(IdleActionUpdatesTest, TypingDefersTheUpdatesToItsPause) {
    RunIdleHandlers();
    EXPECT_EQ(Updates, 1) << "no typing: every idle pass updates";

    const int before = Updates;
    for (const char c : std::string("abc")) {
        Key(Qt::Key_A + (c - 'a'), QString(QChar(c)));
        RunIdleHandlers();
    }
    Key(Qt::Key_Backspace, QString(QChar(8)));
    RunIdleHandlers();
    Key(Qt::Key_Return, "\r");
    RunIdleHandlers();
    EXPECT_EQ(Updates, before) << "not while typing goes on";

    // The pause wakes the loop, and its pass updates once.
    Spin(TCustomMainForm::TypingPauseMs + 100);
    RunIdleHandlers();
    EXPECT_GE(Updates, before + 1);
}

TEST_F(IdleActionUpdatesTest, AShortcutKeyWhileTypingSeesUpToDateActions) {
    Key(Qt::Key_X, "x");
    RunIdleHandlers();
    const int typed = Updates;
    // Ctrl+Z right after a key: the actions are updated before the shortcut is matched.
    Key(Qt::Key_Z, QString(), Qt::ControlModifier);
    EXPECT_EQ(Updates, typed + 1);
    // F-keys and Escape may be shortcuts too.
    Key(Qt::Key_X, "x");
    RunIdleHandlers();
    Key(Qt::Key_F5, QString());
    EXPECT_EQ(Updates, typed + 2);
    // Up to date: a second shortcut key does not update again.
    Key(Qt::Key_Escape, QString(QChar(27)));
    EXPECT_EQ(Updates, typed + 2);
}

}  // namespace
}  // namespace orvik::test
