/*
 * Tests pointer lists, reference-counted interface lists, main-thread timers and anonymous
 * threads. A timer's own thread only queues a tick; the handler runs when the main thread calls
 * CheckSynchronize, so the timer tests have to keep pumping, and the handlers may write plain
 * locals of the test. Ownership is checked by counting: TProbe counts living objects, and
 * RunningThreadCount shows whether a thread has gone. The concurrency tests rely on locks held
 * inside the lists, and a deadlock there shows as a test that does not end.
 */
#include "foundation/lists/containers.h"
#include "foundation/threads/thread_registry.h"
#include "foundation/threads/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace orvik;
using namespace std::chrono_literals;

namespace {

// Pumps the main thread's queue until Done or the (generous) deadline.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    // steady_clock does not jump when the system time is set, so the limit holds.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the deadline, so one that is already met gives true even when
    // no time is left.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        CheckSynchronize(5);
    }
    return true;
}

// Live falls only when the last reference to a probe goes, which makes lost and surplus references
// visible. It is atomic because probes may be released on several threads.
struct TProbe : TInterfacedObject {
    static inline std::atomic<int> Live{0};
    TProbe() { ++Live; }
    ~TProbe() override { --Live; }
};

}  // namespace

// ---- IFPList ---------------------------------------------------------------------------------

TEST(PointerList, AddIfMissingAndTheListOperations) {
    auto l = NewList();
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(0, l->AddIfMissing(&a));
    EXPECT_EQ(1, l->Add(&b));
    EXPECT_EQ(0, l->AddIfMissing(&a));
    EXPECT_EQ(2, l->Count());
    // The list was [a, b] and is now [c, a, b]. Move(0, 2) then takes c out and puts it at index
    // 2, giving [a, b, c].
    l->Insert(0, &c);
    EXPECT_EQ(&c, l->First());
    EXPECT_EQ(&b, l->Last());
    l->Move(0, 2);
    EXPECT_EQ(&c, l->Last());
    // Extract returns the item itself, or nil when it is absent. Remove returns the index the item
    // had, or -1: after this line the list is [b, c], so c is found at 1.
    EXPECT_EQ(&a, l->Extract(&a));
    EXPECT_EQ(nullptr, l->Extract(&a));
    EXPECT_EQ(-1, l->Remove(&a));
    EXPECT_EQ(1, l->Remove(&c));
    // Growing fills up with nil, so the list is [b, nil, nil]; Pack then drops the nil items and
    // leaves one.
    l->SetCount(3);
    EXPECT_EQ(nullptr, l->Get(2));
    l->Pack();
    EXPECT_EQ(1, l->Count());
    // The source grows while it is being read here, so the number of items to add has to be fixed
    // beforehand or the loop would not end.
    l->AddList(l);
    EXPECT_EQ(2, l->Count()) << "adding a list to itself adds its items once";
    EXPECT_THROW(l->Get(2), EStringListError);
    EXPECT_THROW(l->Insert(-1, nullptr), EStringListError);

    int values[] = {3, 1, 2};
    auto s = NewList();
    for (int& v : values) s->Add(&v);
    // The comparison gets the stored pointers themselves, not pointers to list slots as with
    // qsort.
    s->Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
    EXPECT_EQ(1, *static_cast<int*>(s->Get(0)));
    EXPECT_EQ(3, *static_cast<int*>(s->Get(2)));
    EXPECT_THROW(NewList()->First(), EStringListError);
}

// ---- IFPInterfaceList ------------------------------------------------------------------------

TEST(InterfaceList, HoldsReferencesWhileItemsAreInIt) {
    TProbe::Live = 0;
    auto l = NewInterfaceList();
    {
        IPtr<IInterface> p(new TProbe);
        EXPECT_EQ(0, l->Add(p));
        EXPECT_EQ(0, l->AddIfMissing(p));
        EXPECT_EQ(1, l->Add(IPtr<IInterface>(new TProbe)));
    }
    // The local pointer p is gone by now, so only the references in the list are left.
    EXPECT_EQ(2, TProbe::Live) << "the list keeps its items alive";
    l->Delete(1);
    EXPECT_EQ(1, TProbe::Live);
    auto copy = NewInterfaceList();
    copy->Assign(l);
    l->Clear();
    EXPECT_EQ(1, TProbe::Live) << "the copy holds its own reference";
    // The list copy held the last reference, so removing the item destroys the probe within this
    // statement.
    EXPECT_EQ(0, copy->Remove(copy->First()));
    EXPECT_EQ(0, TProbe::Live);
    // Looking for nil in an empty list is allowed and finds nothing.
    EXPECT_EQ(-1, copy->Remove(IPtr<IInterface>()));
}

TEST(InterfaceList, AssignFromNilAndEmptyArray) {
    auto l = NewInterfaceList();
    l->Add(IPtr<IInterface>(new TProbe));
    // Assigning nil empties the list and raises nothing.
    l->Assign(nullptr);
    EXPECT_EQ(0, l->Count());
    EXPECT_TRUE(l->ToArray().empty());
    l->Add(IPtr<IInterface>(new TProbe));
    // Clearing before copying would lose the item here, because source and target are the same
    // list.
    l->Assign(l);
    EXPECT_EQ(1, l->Count()) << "assigning a list to itself keeps it";
}

TEST(InterfaceList, ConcurrentAddIfMissingAndLockedSequences) {
    auto l = NewInterfaceList();
    std::vector<IPtr<IInterface>> items;
    for (int i = 0; i < 50; ++i) items.emplace_back(new TProbe);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // All four threads offer the same 50 items 20 times over. Search and insertion must happen
        // under one lock, otherwise two threads could both find an item missing and both add it.
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (auto& it : items) l->AddIfMissing(it);
        });
    }
    // a held Lock keeps the count steady across several operations
    for (int i = 0; i < 20; ++i) {
        l->Lock();
        // Count is called by the thread that already holds the lock, so it must not block on it.
        // The pause that follows gives the other threads time to add something if they ignored the
        // lock.
        int n = l->Count();
        std::this_thread::sleep_for(1ms);
        EXPECT_EQ(n, l->Count());
        l->Unlock();
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(50, l->Count()) << "each item once";
}

TEST(InterfaceList, CrossAssignDoesNotDeadlock) {
    auto a = NewInterfaceList(), b = NewInterfaceList();
    a->Add(IPtr<IInterface>(new TProbe));
    b->Add(IPtr<IInterface>(new TProbe));
    // If Assign held its own list's lock while waiting for the other's, these two threads could
    // each hold what the other needs. The counts checked at the end also fail if one thread can
    // copy a list that the other has just emptied.
    std::thread t1([&] {
        for (int i = 0; i < 2000; ++i) a->Assign(b);
    });
    std::thread t2([&] {
        for (int i = 0; i < 2000; ++i) b->Assign(a);
    });
    t1.join();
    t2.join();
    EXPECT_EQ(1, a->Count());
    EXPECT_EQ(1, b->Count());
}

// ---- Timers ----------------------------------------------------------------------------------

TEST(Timer, FiresOnTheMainThreadWhileEnabled) {
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{true};
    TObject* sender = nullptr;
    auto timer = NewTimer(5, [&](TObject* s) {
        sender = s;
        if (!IsMainThread(false)) onMain = false;
        ++calls;
    });
    EXPECT_TRUE(timer->GetEnabled());
    EXPECT_EQ(5u, timer->GetInterval());
    ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }));
    EXPECT_TRUE(onMain);
    // The sender is the timer object. The cast is needed because the interface pointer and the
    // TObject pointer refer to different bases of it.
    EXPECT_EQ(dynamic_cast<TObject*>(timer.get()), sender);

    timer->SetEnabled(false);
    // The count is taken after switching off, and 100 ms would have room for about 20 ticks at
    // this interval.
    int before = calls;
    auto until = std::chrono::steady_clock::now() + 100ms;
    while (std::chrono::steady_clock::now() < until) CheckSynchronize(5);
    EXPECT_EQ(before, calls) << "a disabled timer does not fire, not even a tick already queued";

    timer->SetInterval(1);
    timer->SetEnabled(true);
    // Two more calls show that the timer repeats after being switched on again, not just that it
    // fires once.
    ASSERT_TRUE(PumpUntil([&] { return calls >= before + 2; }));
}

// The end of the program stops every thread: a timer still running does not hold it (it held the
// command-line runs for the registry's whole wait), and a timer started later gets a new thread.
TEST(Timer, ARunningTimerEndsWithTheOtherThreadsAndALaterOneStillTicks) {
    std::atomic<int> calls{0};
    auto timer = NewTimer(5, [&](TObject*) { ++calls; });
    ASSERT_TRUE(PumpUntil([&] { return calls >= 1; }));
    const std::vector<std::string> stayed = StopAndJoinThreads(3000);
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(stayed.empty()) << stayed.front();
    // The timer's thread has ended, so it is switched off and on to be started afresh.
    timer->SetEnabled(false);
    const int before = calls;
    timer->SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return calls >= before + 2; }));
}

TEST(Timer, ReleasingTheLastReferenceStopsItsCallsIncludingAQueuedTick) {
    std::atomic<int> calls{0};
    std::atomic<bool> queued{false};
    // The hook may run on the timer's thread, hence the atomic flag. It refers to a local of this
    // test, so it is removed below before the ASSERT can leave the function.
    SetWakeMainThreadHook([&] { queued = true; });
    auto timer = NewTimer(1, [&](TObject*) { ++calls; });
    // Without pumping, the timer's thread queues one tick and waits for it to run.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!queued && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    SetWakeMainThreadHook(nullptr);
    ASSERT_TRUE(queued);
    timer = nullptr;
    bool ranSomething = false;
    auto until = std::chrono::steady_clock::now() + 200ms;
    while (std::chrono::steady_clock::now() < until) ranSomething = CheckSynchronize(5) || ranSomething;
    // This shows that the queued tick was really taken from the queue, so zero calls means it was
    // dropped and not that it was never reached.
    EXPECT_TRUE(ranSomething) << "a tick was waiting in the queue";
    EXPECT_EQ(0, calls.load());
}

TEST(Timer, HandlerMayReleaseItsOwnTimer) {
    IPtr<IFPTimer> timer;
    int calls = 0;
    // The handler drops the last reference to the timer that is calling it. Both the timer and the
    // handler's captures have to last until the call returns.
    timer = NewTimer(2, [&](TObject*) {
        ++calls;
        timer = nullptr;
    });
    ASSERT_TRUE(PumpUntil([&] { return !timer; }));
    auto until = std::chrono::steady_clock::now() + 50ms;
    while (std::chrono::steady_clock::now() < until) CheckSynchronize(5);
    EXPECT_EQ(1, calls);
}

TEST(Timer, ReleaseOnAnotherThreadWaitsForARunningHandler) {
    std::atomic<bool> inHandler{false}, handlerDone{false}, released{false};
    std::atomic<bool> releasedWhileRunning{false};
    IPtr<IFPTimer> timer = NewTimer(1, [&](TObject*) {
        inHandler = true;
        std::this_thread::sleep_for(100ms);
        // Had the release not waited, the other thread would have set released during the 100 ms
        // pause, and this line would see it.
        if (released) releasedWhileRunning = true;
        handlerDone = true;
    });
    std::thread releaser([&] {
        while (!inHandler) std::this_thread::sleep_for(1ms);
        timer = nullptr;
        released = true;
    });
    // The main thread has to pump here, since the handler runs nowhere else and the releasing
    // thread waits for it to start.
    ASSERT_TRUE(PumpUntil([&] { return released.load(); }));
    releaser.join();
    EXPECT_TRUE(handlerDone);
    EXPECT_FALSE(releasedWhileRunning) << "the release waited for the handler to end";
}

// ---- Anonymous threads -----------------------------------------------------------------------

namespace {

// Stores the stack size of the thread it runs on. pthread_getattr_np is a GNU extension; if it
// fails, size stays 0 and the caller's check on the minimum fails.
void StoreStackSize(TAnonymousThread*, void* data) {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    *static_cast<size_t*>(data) = size;
}

}  // namespace

TEST(AnonymousThread, RunsProcBeforeMethodWithABigStack) {
    size_t stack = 0;
    bool methodRan = false;
    {
        // The two flags are "free on terminate" and "create suspended". Both a proc and a method
        // are given, and only the proc may run.
        TAnonymousThread t(&StoreStackSize, &stack, false, false, [&](TAnonymousThread*, void*) { methodRan = true; });
        t.WaitFor();
    }
    EXPECT_GE(stack, size_t(4) * 1024 * 1024);
    EXPECT_FALSE(methodRan);
}

TEST(AnonymousThread, SuspendedDoesNotRunUntilStarted) {
    std::atomic<int> runs{0};
    void* seen = nullptr;
    int token = 0;
    // The thread does not free itself here, so the unique_ptr has to own the returned object.
    std::unique_ptr<TAnonymousThread> t(RunAnonymousThread(
        [&](TAnonymousThread* self, void* data) {
            seen = data;
            EXPECT_EQ(self, TThread::CurrentThread());
            ++runs;
        },
        &token, false, true));
    // The pause gives a thread that started too early the time to show up in the counter.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0, runs.load());
    t->Start();
    t->WaitFor();
    EXPECT_EQ(1, runs.load());
    EXPECT_EQ(&token, seen);
}

TEST(AnonymousThread, WithoutProcOrMethodEndsAtOnce) {
    TAnonymousThread t(nullptr, nullptr, false, false);
    t.WaitFor();
    // With nothing to run, WaitFor returns and the thread counts as finished; a missing callback
    // is no error.
    EXPECT_TRUE(t.Finished());
}

TEST(AnonymousThread, FreeOnTerminateFreesItself) {
    std::atomic<bool> ran{false};
    int before = RunningThreadCount();
    // The returned pointer is not kept, because the object deletes itself at an unknown moment and
    // must not be touched afterwards.
    RunAnonymousThread([&](TAnonymousThread*, void*) { ran = true; }, nullptr, true, false);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((!ran || RunningThreadCount() > before) && std::chrono::steady_clock::now() < deadline) CheckSynchronize(5);
    EXPECT_TRUE(ran);
    // The count may also be lower than before, as threads of earlier tests can end in the
    // meantime.
    EXPECT_LE(RunningThreadCount(), before);
}

TEST(AnonymousThread, DestroyingTheObjectWaitsForTheThread) {
    std::atomic<bool> finished{false};
    {
        // The method writes to a local of the test, so the destructor has to wait for it;
        // otherwise finished would still be false right after the block.
        TAnonymousThread t(nullptr, nullptr, false, false, [&](TAnonymousThread*, void*) {
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}
