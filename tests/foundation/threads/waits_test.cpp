#include <gtest/gtest.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/threads/thread.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"

using namespace orvik;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Every test starts and ends with the program not terminating and no thread of ours running.
class Waits : public ::testing::Test {
protected:
    void SetUp() override { AppState = 0; }
    void TearDown() override {
        AppState = 0;
        WaitForThreads(20000);
        while (CheckSynchronize()) {
        }
    }
};

}  // namespace

TEST_F(Waits, MainThreadWaitRunsASynchronisedCallThatSetsTheValue) {
    std::atomic<int32_t> value{0};
    std::thread worker([&] {
        std::this_thread::sleep_for(30ms);
        // Only the main thread can set it; the wait must run this call or time out.
        TThread::Synchronize(nullptr, [&] { value = 7; });
    });
    EXPECT_EQ(WaitForIntValue(20000, &value, 7), 7);
    worker.join();
}

TEST_F(Waits, WaitStartedWhileTerminatingReturnsAtOnce) {
    AppState |= asTerminating;
    std::atomic<int32_t> i{0};
    std::atomic<uint8_t> b{0};
    auto t0 = Clock::now();
    EXPECT_EQ(WaitForIntValue(10000, &i, 1), 0);
    EXPECT_FALSE(WaitForByteValue(10000, &b, 1));
    EXPECT_LT(Clock::now() - t0, 5s);
}

TEST_F(Waits, IgnoreTerminatingKeepsWaiting) {
    AppState |= asTerminating;
    std::atomic<uint8_t> b{0};
    std::thread setter([&] {
        std::this_thread::sleep_for(50ms);
        b = 1;
    });
    EXPECT_TRUE(WaitForByteValue(20000, &b, 1, true));
    setter.join();
}

TEST_F(Waits, TerminatingDuringTheWaitEndsIt) {
    std::atomic<int32_t> i{0};
    std::thread setter([] {
        std::this_thread::sleep_for(50ms);
        AppState |= asTerminating;
    });
    auto t0 = Clock::now();
    EXPECT_EQ(WaitForIntValue(20000, &i, 1), 0);
    EXPECT_LT(Clock::now() - t0, 10s);
    setter.join();
}

namespace {
// CPU time the calling thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
}  // namespace

TEST_F(Waits, MainThreadWaitsBlockInsteadOfSpinning) {
    // A wait that spins burns the main thread's CPU for its whole length; one that blocks on the
    // queue uses a small part of it. Half of the wall time is a wide margin either way.
    std::atomic<int32_t> i{0};
    std::atomic<uint8_t> b{0};
    const struct {
        const char* name;
        std::function<void()> wait;
    } cases[] = {
        {"int", [&] { WaitForIntValue(400, &i, 1); }},
        {"byte", [&] { WaitForByteValue(400, &b, 1); }},
        {"until changed", [&] { WaitForIntValue(400, &i, 0, true); }},
    };
    for (const auto& c : cases) {
        auto wall0 = Clock::now();
        auto cpu0 = ThreadCpuTime();
        c.wait();
        auto cpu = ThreadCpuTime() - cpu0;
        auto wall = Clock::now() - wall0;
        EXPECT_GE(wall, 390ms) << c.name;
        EXPECT_LT(cpu, wall / 2) << c.name;
    }
}

TEST_F(Waits, ByteWaitCases) {
    std::atomic<uint8_t> b{3};
    auto t0 = Clock::now();
    EXPECT_TRUE(WaitForByteValue(10000, &b, 3));  // already set: at once
    EXPECT_LT(Clock::now() - t0, 5s);
    EXPECT_FALSE(WaitForByteValue(50, &b, 4));  // times out
    EXPECT_FALSE(WaitForByteValue(10000, nullptr, 0));
}

TEST_F(Waits, IntWaitModes) {
    struct Case {
        int32_t start;
        int32_t value;
        bool untilChanged;
        int32_t setTo;  // what another thread sets after a while
        int32_t expected;
    };
    const Case cases[] = {
        {0, 5, false, 5, 5},   // waits until equal
        {5, 5, true, 9, 9},    // waits while equal, returns the new value
        {2, 5, true, 2, 2},    // already different: at once
        {5, 5, false, 5, 5},   // already equal: at once
    };
    for (const Case& c : cases) {
        std::atomic<int32_t> v{c.start};
        std::thread setter([&] {
            std::this_thread::sleep_for(30ms);
            v = c.setTo;
        });
        EXPECT_EQ(WaitForIntValue(20000, &v, c.value, c.untilChanged), c.expected)
            << c.start << " " << c.value << " " << c.untilChanged;
        setter.join();
    }
    EXPECT_EQ(WaitForIntValue(100, nullptr, 11), 11);
    std::atomic<int32_t> stays{1};
    EXPECT_EQ(WaitForIntValue(50, &stays, 2), 1);  // time-out gives the last value
}

TEST_F(Waits, WaitOnAWorkerThreadSeesAnotherThreadsWrite) {
    std::atomic<uint8_t> b{0};
    bool ok = false;
    std::thread waiter([&] { ok = WaitForByteValue(20000, &b, 1); });
    std::this_thread::sleep_for(30ms);
    b = 1;
    waiter.join();
    EXPECT_TRUE(ok);
}

TEST_F(Waits, IsMainThread) {
    EXPECT_TRUE(IsMainThread(true));
    bool result = true;
    std::string message;
    std::thread([&] {
        result = IsMainThread(false);
        try {
            IsMainThread(true);
        } catch (const Exception& e) {
            message = e.Message();
        }
    }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(message, "IsMainThread(): False");
}

TEST_F(Waits, AsyncCallIsRoundedUpToWholeSteps) {
    // (delay, least time before the call)
    static int kOne = 1;
    const std::pair<int32_t, int> cases[] = {{0, 0}, {2500, 3000}, {300, 300}};
    for (auto [delay, least] : cases) {
        std::atomic<int32_t> called{0};
        std::atomic<int64_t> at{0};
        auto t0 = Clock::now();
        RunAsyncMethod(
            [&](void* data) {
                at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
                called = *static_cast<int*>(data);
            },
            &kOne, delay, false);
        EXPECT_EQ(WaitForIntValue(30000, &called, 1), 1) << delay;
        EXPECT_GE(at.load(), least - 5) << delay;  // a sleep never ends early; 5 ms for clock granularity
        EXPECT_LT(at.load(), least + 8000) << delay;
    }
}

TEST_F(Waits, AsyncCallInMainThread) {
    std::atomic<int32_t> ranOnMain{0};
    RunAsyncMethod([&](void*) { ranOnMain = GetCurrentThreadID() == ::getpid() ? 1 : 2; }, nullptr, 10, true);
    EXPECT_EQ(WaitForIntValue(30000, &ranOnMain, 0, true), 1);

    std::atomic<int32_t> ranOff{0};
    RunAsyncMethod([&](void*) { ranOff = GetCurrentThreadID() == ::getpid() ? 1 : 2; }, nullptr, 10, false);
    EXPECT_EQ(WaitForIntValue(30000, &ranOff, 0, true), 2);
}

namespace {
std::atomic<int32_t> GProcData{0};
void SetProcData(void* data) { GProcData = *static_cast<int32_t*>(data); }
}  // namespace

TEST_F(Waits, AsyncProcGetsItsData) {
    static int32_t data = 99;
    GProcData = 0;
    RunAsyncProc(&SetProcData, &data, 0, false);
    EXPECT_EQ(WaitForIntValue(30000, &GProcData, 99), 99);
}

TEST_F(Waits, AsyncCallComesEarlyWhenTheProgramEnds) {
    std::atomic<int32_t> called{0};
    auto t0 = Clock::now();
    RunAsyncMethod([&](void*) { called = 1; }, nullptr, 20000, false);
    std::this_thread::sleep_for(100ms);
    AppState |= asTerminating;
    // The wait itself would give up while terminating; ignore that to see the call come.
    EXPECT_EQ(WaitForIntValue(30000, &called, 1, false, true), 1);
    EXPECT_LT(Clock::now() - t0, 15s);  // not the full 20 s
}

TEST_F(Waits, AppWakeEventKeepsASignalAndReleasesOneWaiter) {
    TEvent& e = AppWakeEvent();
    EXPECT_EQ(&e, &AppWakeEvent());
    e.SetEvent();
    auto t0 = Clock::now();
    EXPECT_TRUE(e.WaitFor(10000));
    EXPECT_LT(Clock::now() - t0, 5s);

    std::atomic<int> released{0};
    auto waiter = [&] {
        if (e.WaitFor(60000)) ++released;
    };
    std::thread w1(waiter), w2(waiter);
    std::this_thread::sleep_for(100ms);
    e.SetEvent();
    // Long waits, so a slow machine cannot time a waiter out; the second signal lets the other go.
    auto end = Clock::now() + 20s;
    while (released == 0 && Clock::now() < end) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(released.load(), 1);
    e.SetEvent();
    w1.join();
    w2.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(e.WaitFor(0));
}
