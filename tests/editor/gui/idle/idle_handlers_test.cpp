#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <string>
#include <thread>
#include <vector>

#include "editor/gui/idle/idle_handlers.h"

namespace orvik {
namespace {

// The idle pass drives widgets: a call from a worker stops the test program on its assertion.
TEST(IdleHandlersDeathTest, APassOffTheMainThreadFailsItsAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { RunIdleHandlers(); }).join(), "Assertion failed: IsMainThread\\(\\)");
}

TEST(IdleHandlers, OrderRemovalAndChangesDuringAPass) {
    std::vector<int> ran;
    const int last = AddIdleHandler([&] { ran.push_back(2); });
    int added = 0;
    int self = 0;
    // The first handler removes itself and adds one, which runs from the next pass on.
    self = AddIdleHandler(
        [&] {
            ran.push_back(1);
            RemoveIdleHandler(self);
            added = AddIdleHandler([&] { ran.push_back(3); });
        },
        true);
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ran.clear();
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    // A handler removed by an earlier one of the same pass does not run.
    RemoveIdleHandler(added);
    const int victim = AddIdleHandler([&] { ran.push_back(5); });
    const int remover = AddIdleHandler([&] { RemoveIdleHandler(victim); }, true);
    ran.clear();
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_FALSE(HasIdleHandler(victim));
    RemoveIdleHandler(remover);
    RemoveIdleHandler(last);
    RemoveIdleHandler(0);
    EXPECT_FALSE(HasIdleHandler(last));
}

class TPaintLog : public QWidget {
public:
    explicit TPaintLog(std::vector<std::string>& log) : FLog(log) {}

protected:
    void paintEvent(QPaintEvent*) override { FLog.push_back("paint"); }

private:
    std::vector<std::string>& FLog;
};

// A window that waits for its repaint (a key just typed) is painted before the idle pass of the
// same turn of the event loop, whichever dispatcher runs the loop.
TEST(IdleHandlers, APendingRepaintIsPaintedBeforeThePass) {
    std::vector<std::string> log;
    TPaintLog w(log);
    w.resize(60, 40);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QEventLoop loop;
    const int id = AddIdleHandler([&] {
        log.push_back("idle");
        loop.quit();
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        w.update();
        loop.exec();
        EXPECT_EQ(log, (std::vector<std::string>{"paint", "idle"}))
            << QAbstractEventDispatcher::instance()->metaObject()->className();
    }
    // Nothing to repaint: the pass runs alone.
    log.clear();
    loop.exec();
    EXPECT_EQ(log, (std::vector<std::string>{"idle"}));
    RemoveIdleHandler(id);
}

// An event that only an outer loop may send (an object deleted later) stays queued while an inner
// loop runs: the inner loop still sleeps between passes instead of running them over and over.
TEST(IdleHandlers, TheLoopSleepsWhileAnEventWaitsForAnOuterLoop) {
    int passes = 0;
    bool deleted = false;
    const int id = AddIdleHandler([&] { ++passes; });
    QEventLoop outer;
    QTimer::singleShot(0, &outer, [&] {
        auto* later = new QObject;
        QObject::connect(later, &QObject::destroyed, [&] { deleted = true; });
        later->deleteLater();
        QEventLoop inner;
        QTimer::singleShot(300, &inner, &QEventLoop::quit);
        passes = 0;
        inner.exec();
        EXPECT_FALSE(deleted);
        EXPECT_LT(passes, 30);
        outer.quit();
    });
    outer.exec();
    RemoveIdleHandler(id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(deleted);
}

}  // namespace
}  // namespace orvik
