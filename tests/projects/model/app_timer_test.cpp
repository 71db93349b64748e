// The application timer: when it ticks, on which thread, that it ends while a tick handler waits
// for the main thread, its start at event 11, the pause between a project's closing and the next
// opening, the background interval woken by input, event 6 ending the waits, and the delayed free.
#include "projects/model/app_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <chrono>
#include <thread>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/base.h"
#include "foundation/threads/termination_event.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {
namespace {

TEST(AppTimerTest, TicksOnlyOnceStartedAndNotWhileAProjectOpensOrTheProgramEnds) {
    struct {
        uint16_t State;
        bool Fires;
    } const cases[] = {
        {0, false},
        {asMainFormUp, false},
        {asStarted, true},
        {asStarted | asProjectOpen | asMainFormUp, true},
        {asStarted | asProjectOpening, false},
        {asStarted | asTerminating, false},
        {asProjectOpening, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppTimerFiresIn(c.State), c.Fires) << "state " << c.State;
}

class AppTimerThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedState = AppState.load();
        AppState.store(asStarted);
    }
    void TearDown() override {
        StopAppTimer();
        UnregisterAppEventObject(&FTag);
        AppState.store(FSavedState);
    }
    // Runs the main thread's queue until Done, for at most a generous while.
    template <class F>
    bool WaitUntil(F done) {
        for (int i = 0; i < 2000 && !done(); ++i) CheckSynchronize(10);
        return done();
    }

    const char FTag = 0;
    uint16_t FSavedState = 0;
};

TEST_F(AppTimerThreadTest, TicksArriveOnTheTimersOwnThreadWithItAsData) {
    std::atomic<int> ticks{0};
    std::atomic<void*> data{nullptr};
    std::atomic<TThreadID> thread{0};
    RegisterAppEvent(AppEventTimerTick, AppEventProc(&FTag, "tick", [&](void* d, bool&, int&) {
                         data = d;
                         thread = GetCurrentThreadID();
                         ++ticks;
                     }));
    StartAppTimer();
    StartAppTimer();  // one timer only
    EXPECT_TRUE(AppTimerRunning());
    ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 2; })) << "the timer ticks";
    EXPECT_NE(thread.load(), GetCurrentThreadID());
    auto* timer = static_cast<TThread*>(data.load());
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->ThreadID(), thread.load());
    StopAppTimer();
    EXPECT_FALSE(AppTimerRunning());
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * AppTimerIntervalMs));
    EXPECT_EQ(ticks.load(), after) << "no tick after the stop";
}

TEST_F(AppTimerThreadTest, StoppingWaitsForATickThatWaitsForTheMainThread) {
    std::atomic<int> entered{0};
    std::atomic<int> synced{0};
    RegisterAppEvent(AppEventTimerTick, AppEventProc(&FTag, "sync", [&](void*, bool&, int&) {
                         ++entered;
                         TThread::Synchronize(nullptr, [&] { ++synced; });
                     }));
    StartAppTimer();
    // Catch the timer inside its handler: the main thread does not serve the queue meanwhile.
    for (int i = 0; i < 4000 && entered.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(entered.load(), 0);
    StopAppTimer();  // must serve the waiting call, or it never returns
    EXPECT_FALSE(AppTimerRunning());
    EXPECT_EQ(synced.load(), entered.load());
}

TEST_F(AppTimerThreadTest, AMainThreadTickRunsOnTheMainThreadOnceWhileItWaitsAndNotAfterItsOwnerLeft) {
    const TThreadID main = GetCurrentThreadID();
    std::atomic<int> ran{0};
    std::atomic<int> ticks{0};
    std::atomic<int> stats{0};
    std::atomic<bool> elsewhere{false};
    const char owner = 0;
    RegisterMainThreadTick(
        &owner,
        [&](int n) {
            if (GetCurrentThreadID() != main) elsewhere = true;
            ++ran;
            ticks += n;
        },
        [&] { ++stats; });
    // Fired on the main thread (as tests and the window do), it runs at once.
    FireAppEvent(AppEventTimerTick, nullptr);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(stats.load(), 1);
    // Five ticks of another thread while the main thread is busy: one call waits for all five.
    std::thread timer([] {
        for (int i = 0; i < 5; ++i) FireAppEvent(AppEventTimerTick, nullptr);
    });
    timer.join();
    EXPECT_EQ(ran.load(), 1) << "posted, not run on the timer's thread";
    EXPECT_EQ(stats.load(), 6) << "the timer thread's part runs at each tick";
    ASSERT_TRUE(WaitUntil([&] { return ran.load() == 2; }));
    for (int i = 0; i < 20; ++i) CheckSynchronize(5);
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(ticks.load(), 6);
    EXPECT_FALSE(elsewhere.load());
    // A tick posted before its owner unregisters is dropped.
    std::thread late([] { FireAppEvent(AppEventTimerTick, nullptr); });
    late.join();
    UnregisterMainThreadTick(&owner);
    for (int i = 0; i < 20; ++i) CheckSynchronize(5);
    EXPECT_EQ(ran.load(), 2);
}

// ---- TAppEvents, the background interval, the project pause and the delayed free ----

class AppEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedState = AppState.load();
        AppState.store(0);
        FSavedIntervals = AppTimerIntervals();
        AppTimerIntervals().TickMs = 10;
        StartAppEvents();
        RegisterAppEvent(AppEventTimerTick, AppEventProc(&FTag, "tick", [this](void*, bool&, int&) { ++Ticks; }));
    }
    void TearDown() override {
        StopAppEvents();
        UnregisterAppEventObject(&FTag);
        AppTimerHooks() = TAppTimerHooks();
        AppTimerIntervals() = FSavedIntervals;
        AppTerminationEvent().ResetEvent();
        AppState.store(FSavedState);
    }
    // Ticks that arrive within a while, the main thread's queue running.
    int TicksWithin(int ms) {
        const int before = Ticks.load();
        for (int i = 0; i < ms / 5; ++i) CheckSynchronize(5);
        return Ticks.load() - before;
    }

    const char FTag = 0;
    uint16_t FSavedState = 0;
    TAppTimerIntervals FSavedIntervals;
    std::atomic<int> Ticks{0};
};

TEST_F(AppEventsTest, EventElevenStartsTheTimerWhichPausesBetweenClosingAndOpening) {
    EXPECT_FALSE(AppTimerRunning());
    AppState.store(asStarted | asMainFormUp);
    FireAppEvent(AppEventFirstIdle, nullptr);
    EXPECT_TRUE(AppTimerRunning());
    EXPECT_GT(TicksWithin(300), 0);

    // No tick between a project's closing and the next opening.
    FireAppEvent(AppEventProjectClosing, nullptr);
    TicksWithin(50);
    EXPECT_EQ(TicksWithin(200), 0);
    FireAppEvent(AppEventProjectOpened, nullptr);
    EXPECT_GT(TicksWithin(300), 0);
}

TEST_F(AppEventsTest, EventSixEndsTheWaitsAtOnce) {
    std::atomic<bool> done{false};
    std::atomic<int32_t> value{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        WaitForIntValue(20000, &value, 1);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FireAppEvent(AppEventTerminating, nullptr);
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    // A timed wait on the event itself ends at once too.
    EXPECT_TRUE(AppTerminationEvent().WaitFor(100));
}

TEST_F(AppEventsTest, InTheBackgroundTheTimerSlowsDownAndInputWakesIt) {
    std::atomic<bool> active{false};
    std::mutex lock;
    std::function<void()> wake;
    AppTimerHooks().IsApplicationActive = [&] { return active.load(); };
    AppTimerHooks().WakeOnUserInput = [&](std::function<void()> w) {
        std::lock_guard g(lock);
        wake = std::move(w);
    };
    AppTimerIntervals().ThresholdMs = 40;
    AppTimerIntervals().BackgroundMs = 600000;
    AppState.store(asStarted | asMainFormUp);
    FireAppEvent(AppEventFirstIdle, nullptr);
    for (int i = 0; i < 400 && AppTimerBackgroundTime() <= 40; ++i) CheckSynchronize(5);
    TicksWithin(100);
    EXPECT_EQ(TicksWithin(300), 0) << "past the threshold a tick comes once a (long) background interval";
    std::function<void()> w;
    {
        std::lock_guard g(lock);
        w = wake;
    }
    ASSERT_TRUE(w) << "the timer waits for the next input";
    active = true;
    w();
    EXPECT_GT(TicksWithin(300), 0) << "input wakes it at once";
    EXPECT_EQ(AppTimerBackgroundTime(), 0) << "the program is active again";
}

TEST(AsyncFreeTest, FreedOnTheThirdRoundOrAllAtTheEnd) {
    struct TTracked : TObject {
        explicit TTracked(int& count) : Count(count) {}
        ~TTracked() override { ++Count; }
        int& Count;
    };
    int freed = 0;
    ProcessAsyncFree(true);
    FreeAsync(std::make_unique<TTracked>(freed), 1200);
    ProcessAsyncFree(false);  // 700 left
    ProcessAsyncFree(false);  // 200 left
    EXPECT_EQ(freed, 0);
    ProcessAsyncFree(false);  // -300
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(AsyncFreeCount(), 0);
    FreeAsync(std::make_unique<TTracked>(freed), 60000);
    FreeAsync(std::make_unique<TTracked>(freed), 500);
    ProcessAsyncFree(true);
    EXPECT_EQ(freed, 3);
}

}  // namespace
}  // namespace orvik
