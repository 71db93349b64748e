// The application timer: when it ticks, on which thread, and that it ends while a tick handler
// waits for the main thread.
#include "projects/model/app_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"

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

}  // namespace
}  // namespace orvik
