/*
 * These tests cover the thread class, the main thread's call queue, the registry of running
 * threads, events and the shared thread list, with the test body acting as the main thread. Calls
 * that workers hand over run when the main thread serves its queue, which WaitFor, WaitForThreads
 * and CheckSynchronize do; a plain join would leave a worker stuck in Synchronize. Queue and
 * registry belong to the whole process, so tests that count running threads call WaitForThreads
 * before counting, and leftover calls are run before a test ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/core/base.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/thread_registry.h"
#include "foundation/threads/waits.h"

using namespace orvik;
using namespace std::chrono_literals;

namespace {

// A thread that runs a function object.
class FuncThread : public TThread {
public:
    explicit FuncThread(std::function<void(FuncThread&)> body, size_t stackSize = 0)
        : TThread(stackSize), FBody(std::move(body)) {}
    // The thread must end before FBody is destroyed. Terminate() is just a request: a body that
    // does not look at Terminated() has to be released by the test first, or WaitFor() blocks
    // here.
    ~FuncThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::SetReturnValue;
    using TThread::Terminated;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(FuncThread&)> FBody;
};

// Runs the main thread's queue until Pred holds; false when it does not within a generous time.
template <class Pred>
bool PumpUntil(Pred pred, std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds gives true even without
    // running the queue.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Waits in short steps, so the condition is looked at again even when no call arrives.
        CheckSynchronize(10);
    }
    return true;
}

}  // namespace

TEST(Thread, RunsExecuteAndGivesReturnValue) {
    std::atomic<TThreadID> seen{0};
    FuncThread t([&](FuncThread& self) {
        seen = GetCurrentThreadID();
        self.SetReturnValue(42);
    });
    EXPECT_FALSE(t.Started());
    t.Start();
    EXPECT_EQ(t.WaitFor(), 42);
    EXPECT_TRUE(t.Finished());
    // The id stays readable after the thread has finished.
    EXPECT_EQ(t.ThreadID(), seen.load());
    EXPECT_NE(seen.load(), GetCurrentThreadID());
    // A thread object is good for one run; a second Start() raises.
    EXPECT_THROW(t.Start(), Exception);
}

TEST(Thread, IdIsKnownWhenStartReturns) {
    std::atomic<bool> go{false};
    std::atomic<TThreadID> seen{0};
    FuncThread t([&](FuncThread&) {
        seen = GetCurrentThreadID();
        while (!go) std::this_thread::sleep_for(1ms);
    });
    // Before the start the id is 0.
    EXPECT_EQ(t.ThreadID(), 0);
    t.Start();
    // The body is held by go, so the id is checked while the thread cannot have finished. It must
    // be set by the time Start() returns, whether or not the body has begun.
    EXPECT_NE(t.ThreadID(), 0);
    go = true;
    t.WaitFor();
    EXPECT_EQ(t.ThreadID(), seen.load());
}

TEST(Thread, ManySelfFreeingThreadsStartAndEnd) {
    // Static because a local class cannot use its function's automatic variables. It keeps its
    // value between runs of the test, hence the reset below.
    static std::atomic<int> done;
    done = 0;
    struct Quick : TThread {
        Quick() { SetFreeOnTerminate(true); }
        void Execute() override { ++done; }
    };
    // The objects free themselves, so the pointer must not be used once Start() has been called.
    for (int i = 0; i < 300; ++i) (new Quick)->Start();
    WaitForThreads(60000);
    EXPECT_EQ(done.load(), 300);
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST(Thread, TerminateStopsALoopingExecute) {
    std::atomic<bool> running{false};
    FuncThread t([&](FuncThread& self) {
        running = true;
        while (!self.Terminated()) std::this_thread::sleep_for(1ms);
    });
    t.Start();
    while (!running) std::this_thread::sleep_for(1ms);
    // Waiting for running first makes sure that Terminate() meets a loop in progress and not a
    // thread that has yet to enter Execute().
    EXPECT_FALSE(t.Finished());
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, ErrorInExecuteIsKeptAsFatalException) {
    FuncThread t([](FuncThread&) { throw Exception("boom"); });
    t.Start();
    // The error does not come out of WaitFor(); it is kept in the thread object.
    t.WaitFor();
    // Has to stop the test on failure, because rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(t.FatalException());
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "boom");
    }
}

TEST(Thread, SmallStackRequestStillRunsOrdinaryCode) {
    // A 16 KiB request must not become a 16 KiB stack: this frame alone needs 64 KiB.
    std::atomic<int> sum{0};
    FuncThread t(
        [&](FuncThread&) {
            // Volatile keeps the compiler from dropping the writes, so the stack memory is really
            // touched.
            volatile char buf[64 * 1024];
            for (size_t i = 0; i < sizeof buf; i += 4096) buf[i] = 1;
            int s = 0;
            for (size_t i = 0; i < sizeof buf; i += 4096) s += buf[i];
            sum = s;
        },
        16384);
    t.Start();
    t.WaitFor();
    // 64 * 1024 / 4096 gives 16 steps, each of which adds 1.
    EXPECT_EQ(sum.load(), 16);
}

TEST(MainQueue, SynchronizeRunsOnMainThreadWhileMainWaitsForTheThread) {
    std::atomic<TThreadID> ranOn{0};
    // The worker blocks in Synchronize until the main thread has run the call.
    FuncThread t([&](FuncThread& self) { self.Synchronize([&] { ranOn = GetCurrentThreadID(); }); });
    t.Start();
    t.WaitFor();  // on the main thread WaitFor keeps the queue running
    // On Linux the main thread's id equals the process id.
    EXPECT_EQ(ranOn.load(), ::getpid());
}

TEST(MainQueue, SynchronizeOnMainThreadRunsAtOnce) {
    bool ran = false;
    // Nobody else would serve the queue, so a call that was queued and waited for here would block
    // the main thread on itself.
    TThread::Synchronize(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainQueue, SynchronizeRaisesTheCallsErrorInTheCaller) {
    std::atomic<bool> caught{false};
    FuncThread t([&](FuncThread& self) {
        try {
            // The error is raised in the main thread but carried back to the waiting worker, so
            // the WaitFor below does not raise it.
            self.Synchronize([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "in main";
        }
    });
    t.Start();
    t.WaitFor();
    EXPECT_TRUE(caught);
}

TEST(MainQueue, QueuedCallsRunInOrderOnlyWhenTheQueueIsRun) {
    std::vector<int> order;
    std::atomic<bool> queued{false};
    FuncThread t([&](FuncThread& self) {
        // The index is captured by value because the call runs after the loop has moved on. The
        // vector needs no lock, as the calls that change it run on the main thread.
        for (int i = 0; i < 5; ++i) self.Queue([&order, i] { order.push_back(i); });
        queued = true;
    });
    t.Start();
    while (!queued) std::this_thread::sleep_for(1ms);
    t.WaitFor();  // also runs the queue
    // Picks up any call that the wait left in the queue.
    CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, ForceQueueOnMainThreadWaitsForCheckSynchronize) {
    int n = 0;
    // ForceQueue puts the call in the queue even on the main thread, where Queue would run it
    // directly.
    TThread::ForceQueue(nullptr, [&] { ++n; });
    EXPECT_EQ(n, 0);
    // True means that a call was run; the second check below finds the queue empty and gives
    // false.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(CheckSynchronize());
}

TEST(MainQueue, QueueOnMainThreadRunsAtOnce) {
    int n = 0;
    TThread::Queue(nullptr, [&] { ++n; });
    EXPECT_EQ(n, 1);
}

TEST(MainQueue, RemoveQueuedEventsDropsOnlyThatThreadsCalls) {
    int a = 0, b = 0;
    // Serves here as the owner under which a call is queued; no thread is started for it.
    TExternalThread owner;
    TThread::ForceQueue(&owner, [&] { ++a; });
    TThread::ForceQueue(nullptr, [&] { ++b; });
    // Removes the call queued under this owner and leaves the one queued without an owner.
    TThread::RemoveQueuedEvents(&owner);
    CheckSynchronize();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(MainQueue, ErrorOfQueuedCallComesOutAfterTheOthersRan) {
    int after = 0;
    TThread::ForceQueue(nullptr, [] { throw std::runtime_error("queued"); });
    TThread::ForceQueue(nullptr, [&] { ++after; });
    // The first call's error is held back until the second call has run, and is then raised here.
    EXPECT_THROW(CheckSynchronize(), std::runtime_error);
    EXPECT_EQ(after, 1);
}

TEST(MainQueue, CheckSynchronizeWaitsForACallToArrive) {
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        // The delay lets the main thread begin waiting on an empty queue.
        std::this_thread::sleep_for(50ms);
        TThread::Queue(nullptr, [&] { ran = true; });
    });
    EXPECT_TRUE(PumpUntil([&] { return ran.load(); }));
    worker.join();
}

TEST(MainQueue, CheckSynchronizeOffTheMainThreadDoesNothing) {
    int n = 0;
    TThread::ForceQueue(nullptr, [&] { ++n; });
    bool result = true;
    std::thread([&] { result = CheckSynchronize(); }).join();
    // Off the main thread the call reports false and leaves the queue alone, so the main thread
    // can still run the entry below.
    EXPECT_FALSE(result);
    EXPECT_EQ(n, 0);
    CheckSynchronize();
    EXPECT_EQ(n, 1);
}

TEST(MainQueue, WakeHookIsCalledForEveryQueuedCall) {
    std::atomic<int> wakes{0};
    SetWakeMainThreadHook([&] { ++wakes; });
    std::thread([] {
        TThread::Queue(nullptr, [] {});
        TThread::Queue(nullptr, [] {});
    }).join();
    // The hook refers to the local counter, so it must be removed before the test ends.
    SetWakeMainThreadHook(nullptr);
    EXPECT_EQ(wakes.load(), 2);
    // Runs the two empty calls so that they do not turn up in a later test.
    CheckSynchronize();
}

TEST(Thread, OnTerminateRunsOnTheMainThread) {
    std::atomic<TThreadID> ranOn{0};
    FuncThread t([](FuncThread&) {});
    // Set before Start(), so that even a thread that ends at once finds the handler.
    t.OnTerminate = [&](TThread* self) {
        EXPECT_EQ(self, &t);
        ranOn = GetCurrentThreadID();
    };
    t.Start();
    t.WaitFor();
    EXPECT_EQ(ranOn.load(), ::getpid());
}

TEST(Thread, FreeOnTerminateDeletesTheObjectAndTheCountDrops) {
    WaitForThreads(20000);  // nothing left from earlier tests
    ASSERT_EQ(RunningThreadCount(), 0);
    static std::atomic<bool> deleted;
    deleted = false;
    struct SelfFreeing : TThread {
        std::atomic<bool>* Go;
        explicit SelfFreeing(std::atomic<bool>* go) : Go(go) { SetFreeOnTerminate(true); }
        ~SelfFreeing() override { deleted = true; }
        void Execute() override {
            while (!*Go) std::this_thread::sleep_for(1ms);
        }
    };
    std::atomic<bool> go{false};
    (new SelfFreeing(&go))->Start();
    // The thread is held by go, so it is surely still running when it is counted.
    EXPECT_EQ(RunningThreadCount(), 1);
    go = true;
    EXPECT_TRUE(PumpUntil([] { return RunningThreadCount() == 0; }));
    // Read as soon as the count is 0, which requires the destructor to have run before the count
    // drops.
    EXPECT_TRUE(deleted.load());
}

TEST(ThreadRegistry, WaitForThreadsReturnsAtOnceWhenNothingRuns) {
    WaitForThreads(20000);
    ASSERT_EQ(RunningThreadCount(), 0);
    auto t0 = std::chrono::steady_clock::now();
    WaitForThreads(10000);
    // Well below the 10 s cap, so passing means that the wait saw nothing running and did not
    // merely time out.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

TEST(ThreadRegistry, WaitForThreadsStopsAtItsCapWithAStuckThread) {
    WaitForThreads(20000);
    std::atomic<bool> release{false};
    FuncThread t([&](FuncThread&) {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    t.Start();
    EXPECT_EQ(RunningThreadCount(), 1);
    auto t0 = std::chrono::steady_clock::now();
    WaitForThreads(300);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    // Just under the 300 ms cap, to allow for small timing differences; the wide upper bound
    // allows for a slow machine.
    EXPECT_GE(elapsed, 290ms);
    EXPECT_LT(elapsed, 10s);
    // Reaching the cap neither ends the thread nor takes it off the count.
    EXPECT_EQ(RunningThreadCount(), 1);
    // The body does not look at Terminated(), so it must be released before t is waited for or
    // destroyed.
    release = true;
    t.WaitFor();
    EXPECT_EQ(RunningThreadCount(), 0);
}

TEST(ThreadRegistry, WaitForThreadsKeepsItsCapWhileCallsKeepComing) {
    // Each queued call ends a step of the main thread's wait early; the cap must still be time.
    WaitForThreads(20000);
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    FuncThread t([&](FuncThread& self) {
        while (!release) {
            // With a pause of 1 ms between calls, the main thread's wait is interrupted again and
            // again throughout the 400 ms.
            self.Queue([&] { ++ran; });
            std::this_thread::sleep_for(1ms);
        }
    });
    t.Start();
    auto t0 = std::chrono::steady_clock::now();
    WaitForThreads(400);
    auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(elapsed, 390ms);
    EXPECT_LT(elapsed, 20s);
    EXPECT_GT(ran.load(), 0);  // the calls did run during the wait
    release = true;
    t.WaitFor();
    // The calls refer to the local counter, so they must be run before it goes. The thread has
    // ended by now, so no new ones arrive and the loop stops at an empty queue.
    while (CheckSynchronize()) {
    }
}

// At the end of the program the final wait runs the queued calls; one that raises an error must
// not abort the program, and the wait must still let the thread finish.
TEST(ThreadRegistry, ErrorOfAQueuedCallDuringTheExitWaitDoesNotAbort) {
    // In this style the child process runs the test program anew instead of going on from a plain
    // fork, which suits a process that has used threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> queued{false};
            struct LateThread : TThread {
                LateThread() { SetFreeOnTerminate(true); }
                void Execute() override {
                    Queue([] { throw std::runtime_error("late call"); });
                    // Set after the call is in the queue, so the exit begins with that call still
                    // waiting.
                    queued = true;
                    // Keeps the thread alive when the exit begins. Its message then appears only
                    // if the exit waited for it, and the pattern below wants it after the error
                    // report.
                    std::this_thread::sleep_for(1s);
                    std::fprintf(stderr, "thread let through\n");
                }
            };
            (new LateThread)->Start();
            while (!queued) std::this_thread::sleep_for(1ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "error in a queued call at exit: late call.*thread let through");
}

// Freeing a running thread on the main thread waits for it and runs the queue meanwhile; a queued
// call that raises an error then must not escape the destructor and abort the program.
TEST(Thread, ErrorOfAQueuedCallWhileFreeingARunningThreadDoesNotAbort) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::atomic<bool> running{false};
            static std::atomic<bool> callRan{false};
            // Ends only after the queued call ran, so the destructor's wait has to run it.
            struct Looping : TThread {
                void Execute() override {
                    running = true;
                    while (!callRan) std::this_thread::sleep_for(1ms);
                }
            };
            auto* t = new Looping;
            t->Start();
            while (!running) std::this_thread::sleep_for(1ms);
            TThread::ForceQueue(nullptr, [] {
                // Set before the throw, so the looping thread can end although the call fails. If
                // it were set later, the delete would wait for ever.
                callRan = true;
                throw std::runtime_error("queued error");
            });
            delete t;
            std::fprintf(stderr, "freed\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "while a thread ended: queued error.*freed");
}

TEST(ThreadRegistry, ThreadFinishingBySynchronisedCallIsLetThrough) {
    WaitForThreads(20000);
    std::atomic<bool> synced{false};
    auto* t = new FuncThread([&](FuncThread& self) {
        std::this_thread::sleep_for(20ms);
        self.Synchronize([&] { synced = true; });
    });
    // The object stays with the test, which reads its results and deletes it at the end.
    t->SetFreeOnTerminate(false);
    t->Start();
    WaitForThreads(20000);  // must run the call, or the thread never ends
    EXPECT_TRUE(synced.load());
    EXPECT_EQ(RunningThreadCount(), 0);
    delete t;
}

TEST(ThreadRegistry, CurrentThreadObjectOnMainThreadIsOneExternalObject) {
    TThread* a = GetCurrentThreadObject();
    TThread* b = GetCurrentThreadObject();
    // Repeated calls on one thread give the same object.
    EXPECT_EQ(a, b);
    EXPECT_NE(dynamic_cast<TExternalThread*>(a), nullptr);
    EXPECT_EQ(a->ThreadID(), ::getpid());
    EXPECT_EQ(TThread::CurrentThread(), a);
    // The object stands for a thread that is already running, so it cannot be started.
    EXPECT_THROW(a->Start(), Exception);
    EXPECT_EQ(a->WaitFor(), 0);  // nothing to wait for
}

TEST(ThreadRegistry, CurrentThreadObjectInsideAThreadIsItsOwnObject) {
    std::atomic<TThread*> seen{nullptr};
    FuncThread t([&](FuncThread&) { seen = GetCurrentThreadObject(); });
    t.Start();
    t.WaitFor();
    // Inside Execute() the current thread object is the one that was started, not a new external
    // one.
    EXPECT_EQ(seen.load(), &t);
}

TEST(ThreadRegistry, ForeignThreadGetsAnExternalObjectWithItsId) {
    TThread* obj = nullptr;
    TThreadID id = 0;
    std::thread([&] {
        obj = GetCurrentThreadObject();
        id = GetCurrentThreadID();
        EXPECT_EQ(GetCurrentThreadObject(), obj);
    }).join();
    ASSERT_NE(dynamic_cast<TExternalThread*>(obj), nullptr);
    // The foreign thread has ended by now, so this also requires its object to outlive it.
    EXPECT_EQ(obj->ThreadID(), id);
    EXPECT_NE(obj, GetCurrentThreadObject());
}

TEST(Event, AutoResetKeepsASignalGivenBeforeTheWait) {
    // By default an event resets itself and starts unsignalled. WaitFor(0) asks for the state
    // without waiting.
    TEvent e;
    e.SetEvent();
    EXPECT_TRUE(e.WaitFor(0));
    EXPECT_FALSE(e.WaitFor(0));  // consumed
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal) {
    TEvent e;
    std::atomic<int> released{0};
    auto waiter = [&] {
        if (e.WaitFor(60000)) ++released;
    };
    std::thread w1(waiter), w2(waiter);
    // Gives both threads time to reach the wait before the first signal.
    std::this_thread::sleep_for(100ms);
    e.SetEvent();
    // Long waits, so a slow machine cannot time a waiter out; the second signal lets the other go.
    auto end = std::chrono::steady_clock::now() + 20s;
    while (released == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    // Leaves time for the second waiter to come through wrongly; checking at once could miss it.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(released.load(), 1);
    e.SetEvent();
    w1.join();
    w2.join();
    EXPECT_EQ(released.load(), 2);
    // Two signals released two waiters, so none may be left over.
    EXPECT_FALSE(e.WaitFor(0));
}

TEST(Event, ManualResetReleasesAllUntilReset) {
    TEvent e(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> ws;
    for (int i = 0; i < 3; ++i) ws.emplace_back([&] {
        if (e.WaitFor(20000)) ++released;
    });
    // Some of the threads may not be waiting yet. The event stays set until it is reset, so
    // latecomers pass as well.
    e.SetEvent();
    for (auto& w : ws) w.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_TRUE(e.WaitFor(0));
    e.ResetEvent();
    EXPECT_FALSE(e.WaitFor(0));
}

TEST(SharedThreadList, CreateRemoveLastAndCreateAgain) {
    std::unique_ptr<TThreadList> list;
    int a = 0, b = 0;
    EXPECT_EQ(SharedThreadListIndexOf(list, &a), -1);
    // The result tells whether the list is gone afterwards, so it is true here, where there was
    // none.
    EXPECT_TRUE(RemoveFromSharedThreadList(list, &a));  // no list
    // True means that this call created the list; later additions to it give false.
    EXPECT_TRUE(AddToSharedThreadList(list, &a));
    EXPECT_FALSE(AddToSharedThreadList(list, &b));
    EXPECT_FALSE(AddToSharedThreadList(list, &b));  // a list ignores duplicates
    EXPECT_EQ(SharedThreadListIndexOf(list, &b), 1);
    std::vector<void*>* items = nullptr;
    // On success the list stays locked until UnlockList().
    ASSERT_TRUE(LockSharedThreadList(list, items));
    // The second attempt to add b did not count: a and b make two.
    EXPECT_EQ(items->size(), 2u);
    list->UnlockList();
    EXPECT_FALSE(RemoveFromSharedThreadList(list, &a));
    EXPECT_NE(list, nullptr);
    // Taking out the last item frees the list and clears the pointer.
    EXPECT_TRUE(RemoveFromSharedThreadList(list, &b));
    EXPECT_EQ(list, nullptr);
    // With no list nothing is locked, so there is nothing to unlock, and items is set to null.
    EXPECT_FALSE(LockSharedThreadList(list, items));
    EXPECT_EQ(items, nullptr);
    EXPECT_TRUE(AddToSharedThreadList(list, nullptr));  // created, nothing added
    EXPECT_EQ(SharedThreadListIndexOf(list, nullptr), -1);
}

TEST(SharedThreadList, ManyThreadsAddAndRemove) {
    std::unique_ptr<TThreadList> list;
    std::vector<int> items(400);
    std::vector<std::thread> ws;
    for (int w = 0; w < 4; ++w)
        ws.emplace_back([&, w] {
            // Each thread works on its own hundred addresses; the one with w = 2 has 200 to 299.
            // The list may be created and freed several times while the threads overlap.
            for (int i = w * 100; i < (w + 1) * 100; ++i) AddToSharedThreadList(list, &items[i]);
            for (int i = w * 100; i < (w + 1) * 100; ++i) RemoveFromSharedThreadList(list, &items[i]);
        });
    for (auto& t : ws) t.join();
    // Each thread removed what it had added, so whichever removal came last must have freed the
    // list.
    EXPECT_EQ(list, nullptr);
}

namespace {
// Ends when told to stop, after handing a last call to the main thread.
class PoliteWorker : public TThread {
public:
    std::atomic<bool> LastCallRan{false};
    ~PoliteWorker() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        while (!Terminated()) std::this_thread::sleep_for(1ms);
        // Comes after the stop request, so the thread can finish only if whoever waits for it also
        // serves the main queue.
        Synchronize([this] { LastCallRan = true; });
    }
};
// Goes on until released, whatever it is told.
class StubbornWorker : public TThread {
public:
    std::atomic<bool> Release{false};
    std::atomic<bool> Running{false};
    // Terminate() would have no effect on this loop; setting Release is what lets the wait return.
    ~StubbornWorker() override {
        Release = true;
        WaitFor();
    }

protected:
    void Execute() override {
        Running = true;
        while (!Release) std::this_thread::sleep_for(1ms);
    }
};
}  // namespace

TEST(ThreadRegistry, StopAndJoinStopsEveryThreadAndNamesTheOnesThatStay) {
    WaitForThreads(20000);
    ASSERT_EQ(RunningThreadCount(), 0);
    PoliteWorker polite;
    StubbornWorker stubborn;
    polite.Start();
    stubborn.Start();
    // A thread told to stop before its Execute began skips it.
    for (int i = 0; i < 20000 && !stubborn.Running; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(stubborn.Running.load());
    // Both threads are known to be running: the stubborn one has entered its loop, and the polite
    // one has not been told to stop.
    const std::vector<std::string> running = RunningThreadNames();
    ASSERT_EQ(running.size(), 2u);
    // The polite thread ends within the 300 ms, while the stubborn one uses them up and is
    // returned by name.
    const std::vector<std::string> stayed = StopAndJoinThreads(300);
    EXPECT_TRUE(polite.Finished()) << "stopped, and its last call to the main thread served meanwhile";
    EXPECT_TRUE(polite.LastCallRan.load());
    ASSERT_EQ(stayed.size(), 1u);
    EXPECT_NE(stayed[0].find("StubbornWorker"), std::string::npos) << stayed[0];
    // The entry must hold the thread's id besides the class name, so that threads of one class can
    // be told apart.
    EXPECT_NE(stayed[0].find(std::to_string(stubborn.ThreadID())), std::string::npos) << stayed[0];
    stubborn.Release = true;
    // Once released, the stubborn thread ends by itself, and an empty result says that none
    // stayed.
    EXPECT_TRUE(StopAndJoinThreads(20000).empty());
    EXPECT_TRUE(stubborn.Finished());
    EXPECT_TRUE(RunningThreadNames().empty());
}
