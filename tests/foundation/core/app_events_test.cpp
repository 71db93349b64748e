/*
 * Exercises the application event registry: registering, firing, removing, posting and the rules
 * while the program ends. The registry is shared by the whole process, so the fixture resets it
 * before and after each test. Handlers mostly append to a locked log, whose order is compared with
 * the expected one. Plain handlers run on the thread that fires, while posted events run on a
 * delivery thread, which the tests hold and release with condition variables.
 */
#include "foundation/core/app_events.h"
#include "foundation/core/app_event_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/threads/thread.h"
#include "foundation/core/helpers.h"

using namespace orvik;

namespace {

// Records the order in which handlers run.
struct TLog {
    // Guards Calls, because handlers may run on other threads. Tests clear Calls without it, so
    // they may do that only while no handler can be running.
    std::mutex M;
    std::vector<std::string> Calls;
    void Add(const std::string& s) {
        std::lock_guard l(M);
        Calls.push_back(s);
    }
    // Returns a copy, so the caller compares it without holding the lock.
    std::vector<std::string> Get() {
        std::lock_guard l(M);
        return Calls;
    }
};

// A named handler object. Registrations refer to it by address, so it has to stay alive as long as
// they can be called. Handle adds one to the shared result, which is passed on from handler to
// handler, so the value FireAppEvent returns tells how many of them ran; HandleId leaves the
// result alone.
struct TRecorder {
    explicit TRecorder(TLog& log, std::string name) : Log(log), Name(std::move(name)) {}
    void Handle(void*, bool&, int& result) {
        Log.Add(Name);
        ++result;
    }
    void HandleId(void*, bool&, int&, int id) { Log.Add(Name + "#" + std::to_string(id)); }
    TLog& Log;
    std::string Name;
};

class AppEventsTest : public ::testing::Test {
protected:
    void SetUp() override { detail::ResetAppEventsForTests(); }
    // The wait comes before the reset so that no delivery thread walks the registry while it is
    // emptied. The flag is cleared here as well, so a test that fails halfway does not leave the
    // next one in the terminating state, where registrations are ignored.
    void TearDown() override {
        AppState &= static_cast<uint16_t>(~asTerminating);
        WaitForDeliveryEnd();
        detail::ResetAppEventsForTests();
    }
    // Polls every 2 ms for at most 20 s. False means the thread was still running at the deadline,
    // which turns a hang into a failed assertion.
    static bool WaitForDeliveryEnd() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (detail::AppEventDeliveryThreadRunning()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    TLog Log;
};

// A walk goes from the end of the list to its front. True appends, so the list grows to A, B, C; D
// is registered with false and goes to the front, giving D, A, B, C. Read from the end this is C,
// B, A, D, and the four increments add up to the returned 4.
TEST_F(AppEventsTest, OrderOfRegistrationDecidesOrderOfCalls) {
    TRecorder a(Log, "A"), b(Log, "B"), c(Log, "C"), d(Log, "D");
    RegisterAppEvent(5, AppEventMethod(&a, &TRecorder::Handle), true);
    RegisterAppEvent(5, AppEventMethod(&b, &TRecorder::Handle), true);
    RegisterAppEvent(5, AppEventMethod(&c, &TRecorder::Handle), true);
    RegisterAppEvent(5, AppEventMethod(&d, &TRecorder::Handle), false);
    EXPECT_EQ(FireAppEvent(5, nullptr), 4);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"C", "B", "A", "D"}));
}

TEST_F(AppEventsTest, RegisteringAgainMovesTheHandler) {
    TRecorder a(Log, "A"), b(Log, "B");
    RegisterAppEvent(7, AppEventMethod(&a, &TRecorder::Handle), true);
    RegisterAppEvent(7, AppEventMethod(&b, &TRecorder::Handle), true);
    RegisterAppEvent(7, AppEventMethod(&a, &TRecorder::Handle), true);  // moves A to the end: runs first
    // Still 2 and not 3: the repeated registration moved the one entry of A from the list A, B to
    // give B, A.
    EXPECT_EQ(FireAppEvent(7), 2);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"A", "B"}));
    Log.Calls.clear();
    RegisterAppEvent(7, AppEventMethod(&a, &TRecorder::Handle), false);  // to the front: runs last
    FireAppEvent(7);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(AppEventsTest, PlainHandlersRunBeforeIdHandlersAndStopEndsBoth) {
    TRecorder a(Log, "A"), ids(Log, "I");
    RegisterAppEvents(AppEventIdMethod(&ids, &TRecorder::HandleId), {3, 4});
    // Registered after the id handler and yet called first for event 3: the kind of handler counts
    // before the order of registration.
    RegisterAppEvent(3, AppEventMethod(&a, &TRecorder::Handle));
    FireAppEvent(3);
    FireAppEvent(4);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"A", "I#3", "I#4"}));

    // A plain handler that stops: the plain ones after it and every id handler are skipped.
    Log.Calls.clear();
    TRecorder b(Log, "B");
    // Appended last, so it is called before A. Nothing after it touches the result, so its 42 is
    // what FireAppEvent returns.
    RegisterAppEvent(3, AppEventProc(&b, "stopper", [&](void*, bool& stop, int& result) {
                         Log.Add("stop");
                         stop = true;
                         result = 42;
                     }));
    EXPECT_EQ(FireAppEvent(3), 42);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"stop"}));
}

TEST_F(AppEventsTest, ThrowingHandlerDoesNotStopTheWalk) {
    TRecorder a(Log, "A"), c(Log, "C");
    // Just the address matters: it is the owner under which a handler made from a lambda is
    // registered.
    int dummy = 0;
    RegisterAppEvent(9, AppEventMethod(&a, &TRecorder::Handle));
    // Stands in the middle of the list, so that one handler runs before the exception and one
    // after it. FireAppEvent keeps the exception to itself and goes on with A.
    RegisterAppEvent(9, AppEventProc(&dummy, "throws", [&](void*, bool&, int&) {
                         Log.Add("throw");
                         throw std::runtime_error("handler failed");
                     }));
    RegisterAppEvent(9, AppEventMethod(&c, &TRecorder::Handle));
    EXPECT_NO_THROW(FireAppEvent(9));
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"C", "throw", "A"}));
}

// The pointer given to FireAppEvent reaches the handler unchanged and carries no type, so both
// sides must agree on what it points to. The handler has finished when FireAppEvent returns, so
// the caller sees the changed payload right away.
TEST_F(AppEventsTest, DataReachesTheHandlers) {
    int dummy = 0;
    std::string payload = "x";
    RegisterAppEvent(12, AppEventProc(&dummy, "", [](void* data, bool&, int& result) {
                         *static_cast<std::string*>(data) += "y";
                         result = 7;
                     }));
    EXPECT_EQ(FireAppEvent(12, &payload), 7);
    EXPECT_EQ(payload, "xy");
}

// Zero and negative numbers are refused at registration, otherwise A would show up in the log.
// Firing a number without handlers gives the initial result 0, be it a low number (8), the last
// one before the run-time range (10000) or one far above it (99999).
TEST_F(AppEventsTest, InvalidAndUnknownNumbers) {
    TRecorder a(Log, "A");
    RegisterAppEvent(0, AppEventMethod(&a, &TRecorder::Handle));
    RegisterAppEvent(-3, AppEventMethod(&a, &TRecorder::Handle));
    EXPECT_EQ(FireAppEvent(0), 0);
    EXPECT_EQ(FireAppEvent(-3), 0);
    EXPECT_EQ(FireAppEvent(8), 0);
    EXPECT_EQ(FireAppEvent(10000), 0);
    EXPECT_EQ(FireAppEvent(99999), 0);
    UnregisterAppEvent(8, AppEventMethod(&a, &TRecorder::Handle));  // nothing registered: no effect
    EXPECT_TRUE(Log.Get().empty());
}

// AllocAppEventIds returns the last number of the block it reserves, not the first. On a fresh
// counter a request for 3 takes 10001 to 10003 and returns 10003, so the block starts at result -
// count + 1. AssignAppEventIds hands out consecutive numbers in the order of its list and also
// returns the last one.
TEST_F(AppEventsTest, RunTimeNumbers) {
    EXPECT_EQ(AllocAppEventIds(3), 10003);
    EXPECT_EQ(AllocAppEventIds(1), 10004);
    EXPECT_EQ(AllocAppEventIds(0), 10004);  // reserves nothing
    int first = 0, second = 0;
    EXPECT_EQ(AssignAppEventIds({&first, &second}), 10006);
    EXPECT_EQ(first, 10005);
    EXPECT_EQ(second, 10006);

    TRecorder a(Log, "A"), ids(Log, "I");
    RegisterAppEvent(first, AppEventMethod(&a, &TRecorder::Handle));
    RegisterAppEvents(AppEventIdMethod(&ids, &TRecorder::HandleId), {first, second});
    FireAppEvent(first);
    FireAppEvent(second);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"A", "I#10005", "I#10006"}));
}

// Relies on the reset in SetUp putting the counter back: the first run-time number is 10001 again,
// whatever earlier tests reserved.
TEST_F(AppEventsTest, AssignOnFreshCounter) {
    int x = 0, y = 0;
    AssignAppEventIds({&x, &y});
    EXPECT_EQ(x, 10001);
    EXPECT_EQ(y, 10002);
}

TEST_F(AppEventsTest, UnregisterForms) {
    // A run-time number is used next to the low ones, so that each form of removal is tried on
    // both ranges.
    int id = AllocAppEventIds(2);
    TRecorder a(Log, "A"), b(Log, "B"), ids(Log, "I");
    RegisterAppEvent(3, AppEventMethod(&a, &TRecorder::Handle));
    RegisterAppEvent(id, AppEventMethod(&a, &TRecorder::Handle));
    RegisterAppEvents(AppEventIdMethod(&a, &TRecorder::HandleId), {3, id});
    RegisterAppEvent(3, AppEventMethod(&b, &TRecorder::Handle));
    RegisterAppEvents(AppEventIdMethod(&ids, &TRecorder::HandleId), {3, 4, id});

    UnregisterAppEvent(3, AppEventMethod(&b, &TRecorder::Handle));
    // Takes the handler out of every event it was registered for, here 3, 4 and id, without naming
    // them; that is why firing 4 adds nothing to the log.
    UnregisterAppEventsAll(AppEventIdMethod(&ids, &TRecorder::HandleId));
    FireAppEvent(3);
    FireAppEvent(4);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"A", "A#3"}));

    // Everything of A goes, in both kinds of list of every event; B's handler stays.
    Log.Calls.clear();
    RegisterAppEvent(4, AppEventMethod(&b, &TRecorder::Handle));
    UnregisterAppEventObject(&a);
    FireAppEvent(3);
    FireAppEvent(4);
    FireAppEvent(id);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"B"}));
}

// Removing an object's handlers looks at no list when the object has none: the count it goes by
// follows every way a handler comes and goes.
TEST_F(AppEventsTest, AnObjectsHandlerCountFollowsEveryRegistrationAndRemoval) {
    const int id = AllocAppEventIds(1);
    TRecorder a(Log, "A"), b(Log, "B");
    const auto plain = AppEventMethod(&a, &TRecorder::Handle);
    const auto ids = AppEventIdMethod(&a, &TRecorder::HandleId);
    // The steps run in order and each builds on what the earlier ones left, so CountOfA is the
    // running total and not the change made by that step. For example, the id-receiving handler on
    // two numbers raises 2 to 4, and removing it from every number brings 3 down to 1.
    struct TStep {
        const char* What;
        std::function<void()> Do;
        int CountOfA;
    };
    const std::vector<TStep> steps = {
        {"plain on a fixed number", [&] { RegisterAppEvent(3, plain); }, 1},
        {"the same handler again (moved, not added)", [&] { RegisterAppEvent(3, plain, false); }, 1},
        {"plain on a run-time number", [&] { RegisterAppEvent(id, plain); }, 2},
        {"id-receiving on two numbers", [&] { RegisterAppEvents(ids, {3, id}); }, 4},
        {"one removed by its number", [&] { UnregisterAppEvent(3, plain); }, 3},
        {"a handler it does not have", [&] { UnregisterAppEvent(4, plain); }, 3},
        {"the id-receiving ones of every number", [&] { UnregisterAppEventsAll(ids); }, 1},
        {"everything of the object", [&] { UnregisterAppEventObject(&a); }, 0},
        {"again, with nothing left", [&] { UnregisterAppEventObject(&a); }, 0},
        {"registered once more", [&] { RegisterAppEvents(ids, {4}); }, 1},
    };
    // B shares event 3 with A during all steps, so a removal that took more than A's own handlers
    // would show in B's count and in the calls below.
    RegisterAppEvent(3, AppEventMethod(&b, &TRecorder::Handle));
    for (const TStep& step : steps) {
        step.Do();
        EXPECT_EQ(detail::AppEventHandlersOf(&a), step.CountOfA) << step.What;
    }
    EXPECT_EQ(detail::AppEventHandlersOf(&b), 1);
    // An address that never registered anything counts as 0 and is no error.
    EXPECT_EQ(detail::AppEventHandlersOf(&Log), 0);

    // The count never hides a handler: removing the object still ends it, and B's stays.
    UnregisterAppEventObject(&Log);  // has none: nothing changes
    FireAppEvent(3);
    FireAppEvent(4);
    // A has one registration left here, the id-receiving one on 4 from the last step.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"B", "A#4"}));
    Log.Calls.clear();
    UnregisterAppEventObject(&a);
    FireAppEvent(3);
    FireAppEvent(4);
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(detail::AppEventHandlersOf(&a), 0);
}

// What a window that shows state following the program's events compares: it grows once the
// handlers of an event ran, and for a typed subscriber's copy on the main thread only once that
// copy ran there; the timer's tick leaves it as it is.
TEST_F(AppEventsTest, TheHandledSerialGrowsAfterHandlersRanButNotForTheTick) {
    struct TData {
        int Value = 0;
    };
    using TTypedEvent = TAppEvent<TData, 3>;
    TRecorder a(Log, "A");
    RegisterAppEvent(4, AppEventMethod(&a, &TRecorder::Handle));
    RegisterAppEvent(AppEventTimerTick, AppEventMethod(&a, &TRecorder::Handle));
    std::atomic<int> seenOnMain{0};
    int owner = 0;
    // The subscriber gets a TData instead of an untyped pointer, and owner and name together
    // identify it for Unsubscribe.
    TTypedEvent::Subscribe(&owner, "typed", [&](TData& d, int&) { seenOnMain = d.Value; });

    struct TStep {
        const char* What;
        std::function<void()> Do;
        bool Grows;
    };
    const std::vector<TStep> steps = {
        {"an event with a handler", [] { FireAppEvent(4); }, true},
        {"the timer's tick", [] { FireAppEvent(AppEventTimerTick); }, false},
        {"a typed event on the main thread", [] { TData d{7}; TTypedEvent::Fire(d); }, true},
        {"a routine event", [] { FireAppEvent(5); }, false},
        {"a change noted outside events", [] { NoteAppStateChanged(); }, true},
        {"a routine event taken back", [] { SetAppEventRoutine(5, false); FireAppEvent(5); }, true},
    };
    // Event 5 gets a handler, so the steps that fire it depend on its routine mark and not on an
    // empty list.
    RegisterAppEvent(5, AppEventMethod(&a, &TRecorder::Handle));
    // A routine event still runs its handlers but leaves the serial alone. The last step takes the
    // mark back, after which the same event counts.
    SetAppEventRoutine(5);
    for (const TStep& step : steps) {
        const uint64_t before = AppEventsHandledSerial();
        step.Do();
        EXPECT_EQ(AppEventsHandledSerial() > before, step.Grows) << step.What;
    }
    // Nothing has run the main thread's queue so far, so the typed subscriber was called within
    // Fire itself when the event came from the main thread.
    EXPECT_EQ(seenOnMain.load(), 7);

    // Fired on another thread: its walk counts once, and the main thread's copy once more when it ran.
    const uint64_t before = AppEventsHandledSerial();
    std::thread([] {
        TData d{9};
        // The subscriber needs its own copy: d is gone when this thread ends, while the main
        // thread reads the 9 later.
        TTypedEvent::Fire(d);
    }).join();
    const uint64_t afterWalk = AppEventsHandledSerial();
    EXPECT_EQ(afterWalk, before + 1);
    EXPECT_EQ(seenOnMain.load(), 7) << "the copy waits for the main thread";
    // Runs the calls waiting for the main thread until none is left. afterWalk was taken before
    // this, so the further increase belongs to the copy alone.
    while (CheckSynchronize()) {}
    EXPECT_EQ(seenOnMain.load(), 9);
    EXPECT_EQ(AppEventsHandledSerial(), afterWalk + 1);
    TTypedEvent::Unsubscribe(&owner, "typed");
}

// ---- the walk covers the handlers present at its start ----

TEST_F(AppEventsTest, WalkIsNotDisturbedByChangesDuringIt) {
    // Handlers in call order: H4, H3, H2, H1, H0 (H0 registered first).
    TRecorder late(Log, "late"), front(Log, "front");
    // Held by pointer so that each recorder keeps its address when the vector grows; the
    // registrations go by that address.
    std::vector<std::unique_ptr<TRecorder>> hs;
    for (int i = 0; i < 5; ++i) hs.push_back(std::make_unique<TRecorder>(Log, "H" + std::to_string(i)));
    RegisterAppEvent(20, AppEventMethod(hs[0].get(), &TRecorder::Handle));
    RegisterAppEvent(20, AppEventMethod(hs[1].get(), &TRecorder::Handle));
    // H2 removes H1 (not called yet), removes H3 (called already), puts a handler at the front and
    // appends another, and removes itself.
    RegisterAppEvent(20, AppEventProc(hs[2].get(), "changer", [&](void*, bool&, int&) {
                         Log.Add("H2");
                         UnregisterAppEvent(20, AppEventMethod(hs[1].get(), &TRecorder::Handle));
                         UnregisterAppEvent(20, AppEventMethod(hs[3].get(), &TRecorder::Handle));
                         RegisterAppEvent(20, AppEventMethod(&front, &TRecorder::Handle), false);
                         RegisterAppEvent(20, AppEventMethod(&late, &TRecorder::Handle), true);
                         // Removes the object from within its own running handler. This has to
                         // return at once: waiting here for the running call to end, as a removal
                         // from another thread does, would never finish.
                         UnregisterAppEventObject(hs[2].get());
                     }));
    RegisterAppEvent(20, AppEventMethod(hs[3].get(), &TRecorder::Handle));
    RegisterAppEvent(20, AppEventMethod(hs[4].get(), &TRecorder::Handle));

    FireAppEvent(20);
    // H1 was removed before its turn and is skipped, while front and late came too late for this
    // walk. A walk thus calls those present at its start, less the ones removed before they were
    // reached.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"H4", "H3", "H2", "H0"}));

    // The next walk sees the list as it was left.
    Log.Calls.clear();
    FireAppEvent(20);
    // The list is now front, H0, H4, late, and it is again called from the end.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"late", "H4", "H0", "front"}));
}

TEST_F(AppEventsTest, HandlerMayFireAndRegisterForTheSameEvent) {
    TRecorder inner(Log, "inner");
    int depth = 0, dummy = 0;
    RegisterAppEvent(21, AppEventProc(&dummy, "reenter", [&](void*, bool&, int&) {
                         Log.Add("outer" + std::to_string(depth));
                         // Just the outermost call, which sees depth 0, registers and fires again;
                         // the nested one sees 1, so the recursion ends there.
                         if (depth++ == 0) {
                             RegisterAppEvent(21, AppEventMethod(&inner, &TRecorder::Handle), false);
                             FireAppEvent(21);
                         }
                     }));
    FireAppEvent(21);
    // The nested walk starts after inner was registered and calls it last, as it stands at the
    // front. The outer walk started before that and does not call it, so inner appears once.
    EXPECT_EQ(Log.Get(), (std::vector<std::string>{"outer0", "outer1", "inner"}));
}

TEST_F(AppEventsTest, RemovingAHandlerWaitsForItsCallOnAnotherThread) {
    // An object's handler runs on another thread; its removal here returns only after that call
    // has ended (the object may be freed next), and no call starts after it.
    for (bool byObject : {true, false}) {
        SCOPED_TRACE(byObject ? "by object" : "by handler");
        std::mutex m;
        std::condition_variable cv;
        // A handshake under m: inside tells the test that the handler is running, release lets the
        // handler end.
        bool inside = false, release = false;
        std::atomic<bool> ended{false};
        std::atomic<int> calls{0};
        int owner = 0;
        const TAppEventHandler handler = AppEventProc(&owner, "slow", [&](void*, bool&, int&) {
            ++calls;
            std::unique_lock l(m);
            inside = true;
            cv.notify_all();
            cv.wait(l, [&] { return release; });
            // The handler's last act, so a removal that returned too early would find it still
            // false.
            ended = true;
        });
        RegisterAppEvent(22, handler);
        std::thread firing([] { FireAppEvent(22); });
        {
            std::unique_lock l(m);
            // The removal may start only when the call is under way. Earlier it could come before
            // the walk, and there would be nothing to wait for.
            cv.wait(l, [&] { return inside; });
        }
        // Another thread must release the handler, because this one is about to block in the
        // removal. The 200 ms give a removal that does not wait the time to return first and fail
        // the check on ended.
        std::thread releasing([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::lock_guard l(m);
            release = true;
            cv.notify_all();
        });
        if (byObject) UnregisterAppEventObject(&owner);
        else UnregisterAppEvent(22, handler);
        EXPECT_TRUE(ended) << "the call on the other thread ended first";
        // The handler is no longer registered, so this adds no call and the count stays at 1.
        FireAppEvent(22);
        EXPECT_EQ(calls, 1);
        firing.join();
        releasing.join();
    }
}

// ---- posting ----

TEST_F(AppEventsTest, PostedEventsAreDeliveredInOrderOnTheDeliveryThread) {
    const auto mainId = std::this_thread::get_id();
    std::mutex m;
    std::vector<std::pair<int, std::thread::id>> seen;
    std::condition_variable cv;
    int dummy = 0;
    // The pointer itself carries a small number; nothing is read through it.
    auto handler = AppEventIdProc(&dummy, "", [&](void* data, bool&, int&, int id) {
        std::lock_guard l(m);
        seen.emplace_back(static_cast<int>(reinterpret_cast<intptr_t>(data)), std::this_thread::get_id());
        cv.notify_all();
    });
    RegisterAppEvents(handler, {30, 31});

    int before = detail::AppEventDeliveryThreadsStarted();
    std::thread::id workerId;
    // Posts from a thread that is not the main one, so that delivery on the posting thread can be
    // ruled out too.
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        PostAppEvent(30, reinterpret_cast<void*>(1));
        PostAppEvent(31, reinterpret_cast<void*>(2));
    });
    worker.join();
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return seen.size() == 2; }));
        EXPECT_EQ(seen[0].first, 1);
        EXPECT_EQ(seen[1].first, 2);
        // A delivery thread ends when the queue is empty, so the second may come on a new one.
        for (const auto& [n, thread] : seen) {
            EXPECT_NE(thread, mainId) << n;
            EXPECT_NE(thread, workerId) << n;
        }
    }
    // Needed for the exact count at the end: a post made while the old thread still ran could be
    // delivered by it, and no new one would start.
    ASSERT_TRUE(WaitForDeliveryEnd()) << "the delivery thread should end once the queue is empty";
    int afterTwo = detail::AppEventDeliveryThreadsStarted();
    // At least one and not exactly one, since the two posts may have been served by one thread or
    // by two.
    EXPECT_GE(afterTwo - before, 1);

    PostAppEvent(30, reinterpret_cast<void*>(3));
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return seen.size() == 3; }));
        EXPECT_EQ(seen[2].first, 3);
    }
    EXPECT_EQ(detail::AppEventDeliveryThreadsStarted(), afterTwo + 1) << "a post after the end starts a new thread";
}

TEST_F(AppEventsTest, TerminatingEventDropsWhatIsStillQueued) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::vector<int> delivered;
    int dummy = 0;
    RegisterAppEvent(40, AppEventProc(&dummy, "", [&](void* data, bool&, int&) {
                         std::unique_lock l(m);
                         delivered.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
                         // Just the first delivery blocks, which keeps the delivery thread busy
                         // and the later posts in the queue. The wait gives up m while it sleeps,
                         // so the test thread can lock it.
                         if (delivered.size() == 1) {
                             entered = true;
                             cv.notify_all();
                             cv.wait(l, [&] { return release; });
                         }
                     }));
    PostAppEvent(40, reinterpret_cast<void*>(1));
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return entered; }));
    }
    // The first event is being delivered; these wait in the queue.
    PostAppEvent(40, reinterpret_cast<void*>(2));
    PostAppEvent(40, reinterpret_cast<void*>(3));
    // Must come before the release: once the handler may go on, the delivery thread could take
    // event 2 from the queue before it is emptied.
    FireAppEvent(AppEventTerminating);
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitForDeliveryEnd());
    std::lock_guard l(m);
    EXPECT_EQ(delivered, std::vector<int>{1});
}

// ---- while the program terminates ----

struct TFreeProbe : TObject {
    // The log is held by reference and written in the destructor, so it has to outlive the probe.
    explicit TFreeProbe(std::vector<int>& log, int n) : Log(log), N(n) {}
    ~TFreeProbe() override { Log.push_back(N); }
    std::vector<int>& Log;
    int N;
};

// Ownership passes to the registry, and nothing is freed until FinalizeAppEvents. Going from the
// last given to the first lets an object still use those given before it while it is destroyed.
TEST_F(AppEventsTest, FreeAtExitFreesLastGivenFirst) {
    std::vector<int> freed;
    FreeAtExit(std::make_unique<TFreeProbe>(freed, 1));
    FreeAtExit(std::make_unique<TFreeProbe>(freed, 2));
    EXPECT_TRUE(freed.empty());
    FinalizeAppEvents();
    EXPECT_EQ(freed, (std::vector<int>{2, 1}));
}

TEST_F(AppEventsTest, TerminatingRules) {
    TRecorder a(Log, "A"), b(Log, "B");
    RegisterAppEvent(50, AppEventMethod(&a, &TRecorder::Handle));
    // Sets just the flag; the terminating event is not fired in this test.
    AppState |= asTerminating;

    // Registrations are ignored; unregistrations still work.
    RegisterAppEvent(50, AppEventMethod(&b, &TRecorder::Handle));
    std::vector<int> freed;
    FreeAtExit(std::make_unique<TFreeProbe>(freed, 1));
    EXPECT_EQ(freed, std::vector<int>{1}) << "freed before FreeAtExit returns";

    // Only the main thread runs handlers.
    std::thread worker([] { FireAppEvent(50); });
    worker.join();
    EXPECT_TRUE(Log.Get().empty());
    FireAppEvent(50);
    // A alone, and once: B's registration under the flag had no effect, and the worker's call ran
    // nothing.
    EXPECT_EQ(Log.Get(), std::vector<std::string>{"A"});

    UnregisterAppEvent(50, AppEventMethod(&a, &TRecorder::Handle));
    // Cleared before the last call, so that the empty log is due to the removal and not to the
    // flag.
    AppState &= static_cast<uint16_t>(~asTerminating);
    Log.Calls.clear();
    FireAppEvent(50);
    EXPECT_TRUE(Log.Get().empty());
}

// The handler is still registered, yet after FinalizeAppEvents it is not called and the result
// stays at its initial 0. The fixture's reset makes the registry usable again for the next test.
TEST_F(AppEventsTest, FireAfterTheEndDeliversNothing) {
    TRecorder a(Log, "A");
    RegisterAppEvent(60, AppEventMethod(&a, &TRecorder::Handle));
    FinalizeAppEvents();
    EXPECT_EQ(FireAppEvent(60), 0);
    EXPECT_TRUE(Log.Get().empty());
}

}  // namespace

namespace {

// Records its number when freed.
struct TOwnedProbe : TObject {
    TOwnedProbe(std::vector<int>& log, int n, std::mutex& m) : Log(log), N(n), M(m) {}
    ~TOwnedProbe() override {
        // Owners may be freed on the delivery thread or on the one that fires the terminating
        // event, hence the lock. Neither may hold m at that moment, since a std::mutex cannot be
        // locked twice by one thread.
        std::lock_guard l(M);
        Log.push_back(N);
    }
    std::vector<int>& Log;
    int N;
    std::mutex& M;
};

TEST_F(AppEventsTest, PostedOwnersLiveUntilDeliveredOrDropped) {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::vector<int> freed;  // under m
    std::vector<int> seenFreed;
    int dummy = 0;
    RegisterAppEvent(41, AppEventProc(&dummy, "", [&](void* data, bool&, int&) {
                         std::unique_lock l(m);
                         // Taken before the wait, when 2 and 3 have not been posted yet, so an
                         // owner counted here could only be that of the event being handled.
                         seenFreed.push_back(int(freed.size()));
                         EXPECT_EQ(static_cast<TOwnedProbe*>(data)->N, 1);
                         entered = true;
                         cv.notify_all();
                         cv.wait(l, [&] { return release; });
                     }));
    auto post = [&](int n) {
        auto probe = std::make_unique<TOwnedProbe>(freed, n, m);
        // Taken before the move, which leaves probe null. The pointer stays valid for as long as
        // the owner passed along with it lives.
        void* data = probe.get();
        PostAppEventOwned(41, data, std::move(probe));
    };
    post(1);
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return entered; }));
    }
    post(2);
    post(3);
    FireAppEvent(AppEventTerminating);  // drops 2 and 3, freeing their owners
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitForDeliveryEnd());
    // Sorted because the order is not what is checked, just that each owner was freed exactly
    // once; 2 and 3 may go while 1 is still in use.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(seenFreed, std::vector<int>{0}) << "the delivered event's owner lived while its handlers ran";
}

}  // namespace
