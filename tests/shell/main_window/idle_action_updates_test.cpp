// The idle pass's action updates: they run after a change of what the actions' states follow (the
// user's input, focus, windows, the program's events, the clipboard, the active tab) and not on a
// pass that follows nothing of that; while the user types, keys that type text less than a short
// pause apart leave the updates out, the pass after the pause runs them once, and a key that may be
// a shortcut brings the actions up to date before it is matched.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <thread>

#include "foundation/core/app_event_counts.h"
#include "foundation/core/app_event_ids.h"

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
        Counted->OnUpdate = [this](TAction* a) {
            ++Updates;
            a->setCheckable(true);
            a->setChecked(Probe && Probe());
        };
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
    // What the counted action's check follows.
    std::function<bool()> Probe;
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

// Each change an action's state may follow brings the actions up to date at the next idle pass,
// and the state the user sees flips there; then passes with nothing new leave them alone.
TEST_F(IdleActionUpdatesTest, EachChangeTheActionsFollowUpdatesThemAtTheNextPass) {
    const int programEvent = AllocAppEventIds(1);
    bool programState = false;
    RegisterAppEvent(programEvent, AppEventProc(this, "program state", [&](void*, bool&, int&) { programState = true; }));
    Window->show();
    auto* edit = new QLineEdit(Window.get());
    edit->show();
    QApplication::clipboard()->clear();
    const std::string first = Write("first.js", "a"), second = Write("second.js", "b");
    bool saidState = false, noted = false;
    struct TRow {
        const char* Change;
        std::function<bool()> State;  // what the user sees: false before the change, true after it
        std::function<void()> Make;
    };
    const std::vector<TRow> rows = {
        {"a document opens: Reload is enabled", [&] { return Window->Action("actFileReload")->isEnabled(); },
         [&] { Open(first); }},
        {"a second one opens: Next Tab is enabled", [&] { return Window->Action("actFileNext")->isEnabled(); },
         [&] { Open(second); }},
        {"the program selects the first tab", [&] { return Window->pc1->currentIndex() == 0; },
         [&] { Window->pc1->setCurrentIndex(0); }},
        {"the clipboard gets text", [] { return !QApplication::clipboard()->text().isEmpty(); },
         [] { QApplication::clipboard()->setText("copied"); }},
        {"a window is hidden", [&] { return edit->isHidden(); }, [&] { edit->hide(); }},
        {"a program event", [&] { return programState; }, [&] { FireAppEvent(programEvent); }},
        {"a change noted outside events (a parse)", [&] { return noted; },
         [&] {
             noted = true;
             NoteAppStateChanged();
         }},
        {"the program says so", [&] { return saidState; },
         [&] {
             saidState = true;
             Window->ActionInputsChanged();
         }},
    };
    for (const TRow& row : rows) {
        Probe = row.State;
        Window->UpdateActions();  // the counted action's check follows this row's state from here
        RunIdleHandlers();
        ASSERT_FALSE(row.State()) << row.Change;
        ASSERT_FALSE(Counted->isChecked()) << row.Change;
        const int before = Updates;
        RunIdleHandlers();
        EXPECT_EQ(Updates, before) << row.Change << ": nothing new yet";
        row.Make();
        RunIdleHandlers();
        EXPECT_EQ(Updates, before + 1) << row.Change;
        EXPECT_TRUE(Counted->isChecked()) << row.Change;
        if (std::string(row.Change).find("Reload") != std::string::npos)
            EXPECT_TRUE(Window->Action("actFileReload")->isEnabled());
        RunIdleHandlers();
        EXPECT_EQ(Updates, before + 1) << row.Change << ": once";
    }
    Probe = nullptr;
}

// The user's input and focus count as changes too (what they do is up to the handlers).
TEST_F(IdleActionUpdatesTest, InputAndFocusUpdateTheActionsAtTheNextPass) {
    auto* edit = new QLineEdit(Window.get());
    const std::vector<std::pair<const char*, std::function<void()>>> rows = {
        {"a key that types nothing", [&] { Key(Qt::Key_Shift, QString(), Qt::ShiftModifier); }},
        {"a mouse click", [&] {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(edit, &press);
         }},
        {"focus in", [&] {
             QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
             QApplication::sendEvent(edit, &in);
         }},
        {"the window activated", [&] {
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(Window.get(), &activate);
         }},
    };
    for (const auto& [change, make] : rows) {
        RunIdleHandlers();
        const int before = Updates;
        make();
        RunIdleHandlers();
        EXPECT_EQ(Updates, before + 1) << change;
    }
}

// What comes all the time while the program waits changes nothing an action shows: the timer's
// tick, a routine event, a call the tick queued for the main thread, a timer, a repaint.
TEST_F(IdleActionUpdatesTest, PassesWokenOnlyByTicksTimersAndRepaintsLeaveTheActionsAlone) {
    const int routine = AllocAppEventIds(1);
    RegisterAppEvent(routine, AppEventProc(this, "routine", [](void*, bool&, int&) {}));
    SetAppEventRoutine(routine);
    RunIdleHandlers();
    const int before = Updates;
    const std::vector<std::pair<const char*, std::function<void()>>> rows = {
        {"the timer's tick", [] { FireAppEvent(AppEventTimerTick); }},
        {"a routine event (a check with nothing to do)", [routine] { FireAppEvent(routine); }},
        {"a call queued from another thread", [] {
             std::thread([] { TThread::ForceQueue(nullptr, [] {}); }).join();
             while (CheckSynchronize()) {}
         }},
        {"a timer", [] {
             bool fired = false;
             QTimer::singleShot(1, [&fired] { fired = true; });
             while (!fired) QApplication::processEvents(QEventLoop::AllEvents, 10);
         }},
        {"a repaint", [this] {
             Window->repaint();
             QApplication::processEvents();
         }},
    };
    for (const auto& [change, make] : rows) {
        make();
        RunIdleHandlers();
        EXPECT_EQ(Updates, before) << change;
    }
}

}  // namespace
}  // namespace orvik::test
