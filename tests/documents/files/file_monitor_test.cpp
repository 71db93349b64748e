// The files monitor through inotify and, with no watches allowed, through the timer's check: the
// time stamp decides, the thread a handler runs on, removal while pending or running, deletion.
#include "documents/files/file_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/threads/waits.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// The parameter picks the mechanism: true for the timer's check, false for inotify. Every test
// here runs once with each.
class FileMonitorTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The monitor is stopped before the cap changes, so the next MonitorFile starts under the
        // new value. A cap of 0 leaves no watches and forces the timer's check.
        StopFileMonitor();
        FileMonitorWatchCap() = ThroughTimer() ? 0 : -1;
        std::ofstream(File) << "one";
        SetFileDateTime(File, Stamp(0));
    }
    void TearDown() override {
        StopFileMonitor();
        FileMonitorWatchCap() = -1;
    }
    bool ThroughTimer() const { return GetParam(); }
    // Times are counted in days, so a second is 1/86400: Stamp(5) is 45000 plus about 0.0000579.
    static TDateTime Stamp(int seconds) { return 45000.0 + seconds / 86400.0; }
    // Writing sets the file's time to the present, so the chosen stamp has to be put on
    // afterwards.
    void Rewrite(const std::string& text, int seconds) {
        std::ofstream(File) << text;
        SetFileDateTime(File, Stamp(seconds));
    }
    // Lets a change arrive (a tick of the timer, or the inotify notice) while the main thread's
    // queue runs, until Done holds or the time is up.
    template <class F>
    bool Deliver(F done, int ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            if (ThroughTimer()) {
                std::atomic<bool> ticked{false};
                // The tick is fired from a second thread while this one keeps running its queue. A
                // handler meant for the main thread can then run even if the tick waits for it.
                std::thread ticker([&] {
                    FireAppEvent(AppEventTimerTick, nullptr);
                    ticked = true;
                });
                while (!ticked) CheckSynchronize(5);
                ticker.join();
            }
            CheckSynchronize(10);
            if (done()) return true;
        } while (std::chrono::steady_clock::now() < until);
        return done();
    }
    // Nothing is expected: the time a notice would take passes.
    void Settle() {
        // The condition never holds, so the full 300 ms pass, with repeated ticks in the timer
        // variant.
        Deliver([] { return false; }, 300);
    }

    TempDir Tmp;
    const std::string File = Tmp.Path() + "/settings.json";
    std::mutex Lock;
};

TEST_P(FileMonitorTest, TheTimeStampDecidesAndTheThreadIsTheAskedOne) {
    struct Call {
        int Owner;
        bool OnMain;
    };
    std::vector<Call> calls;
    int a = 1, b = 2;
    // The addresses of a and b serve as the owners' identities; their values are not used.
    MonitorFile(File, [&](const std::string& name) {
        EXPECT_EQ(name, File);
        // The two handlers run on different threads and share one list.
        std::lock_guard g(Lock);
        calls.push_back({1, IsMainThread()});
    }, &a, true);
    MonitorFile(File, [&](const std::string&) {
        std::lock_guard g(Lock);
        calls.push_back({2, IsMainThread()});
    }, &b, false);

    auto count = [&] {
        std::lock_guard g(Lock);
        return calls.size();
    };
    // Text changes but its length and time stamp do not, and no handler may be called.
    Rewrite("two", 0);  // same time stamp
    Settle();
    EXPECT_TRUE(calls.empty());

    Rewrite("three", 5);
    // Waiting for two calls and then settling lets a surplus third call show up in the exact count
    // below.
    Deliver([&] { return count() >= 2; });
    Settle();
    ASSERT_EQ(calls.size(), 2u) << "one call each";
    EXPECT_EQ(calls[0].Owner, 1) << "in the order they were added";
    EXPECT_TRUE(calls[0].OnMain);
    EXPECT_EQ(calls[1].Owner, 2);
    EXPECT_FALSE(calls[1].OnMain);

    {
        std::lock_guard g(Lock);
        calls.clear();
    }
    // The handlers stay registered after the first report, so the deletion reaches both again.
    std::remove(File.c_str());
    EXPECT_TRUE(Deliver([&] { return count() == 2; })) << "a deleted file is reported";
    // Both watches are removed before the locals captured by reference go out of scope.
    UnmonitorOwner(&a);
    UnmonitorFile(File, &b);
}

TEST_P(FileMonitorTest, ARemovedWatcherIsNotCalledAndARunningOneIsWaitedFor) {
    int first = 1, second = 2, slow = 3;
    std::atomic<int> secondCalls{0};
    std::atomic<bool> slowStarted{false}, slowDone{false};
    // The first watcher removes the second, whose call is then pending.
    MonitorFile(File, [&](const std::string&) { UnmonitorOwner(&second); }, &first, false);
    MonitorFile(File, [&](const std::string&) { ++secondCalls; }, &second, false);
    MonitorFile(File, [&](const std::string&) {
        slowStarted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        slowDone = true;
    }, &slow, false);
    // Watchers are called in the order they were added: the first one removes the second before
    // its turn, and the slow one follows.
    Rewrite("two", 7);
    // The removal runs on its own thread so that it meets the slow handler in the middle of its
    // 300 ms. The wait for its start is limited to 10000 steps of 1 ms.
    std::thread remover([&] {
        for (int i = 0; i < 10000 && !slowStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(slowStarted);
        UnmonitorOwner(&slow);
        EXPECT_TRUE(slowDone) << "the removal returns after the running handler";
    });
    EXPECT_TRUE(Deliver([&] { return slowDone.load(); }));
    remover.join();
    EXPECT_EQ(secondCalls, 0);
    // The second and the slow watcher are already gone, so only the first is left to remove.
    UnmonitorOwner(&first);
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, FileMonitorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TimerCheck" : "Inotify"; });

}  // namespace
}  // namespace orvik
