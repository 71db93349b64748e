/*
 * Promises are driven here in two ways: NewPromise runs an executor, on a worker or in the main
 * thread, while NewDeferred gives a promise that stays pending until a test calls Resolve or
 * Reject on it. Handlers of a deferred promise run inside the settling call, so most of those
 * results are asserted right after it. Chains behind an executor are attached while a gate holds
 * the executor back, and the test then waits on a node or for the runner to end. A handler passes
 * its outcome on through the next parameter, which decides how the node made by Then or Catch
 * ends.
 */
#include "foundation/threads/promise.h"

#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/boxed_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace orvik;
using namespace std::chrono_literals;

namespace {

std::string Str(const IPtr<IVariant>& v) { return GetVariantString(v); }

// Lets an executor wait until the test has attached its handlers.
struct Gate {
    // Manual reset and unsignalled at first: once released the gate stays open, so an executor
    // that arrives after Release() goes straight through.
    TEvent Open{true, false};
    void Release() { Open.SetEvent(); }
    // A failed ASSERT returns from Pass() alone. After 30 seconds the executor goes on and the
    // test is marked as failed instead of hanging.
    void Pass() { ASSERT_TRUE(Open.WaitFor(30000)); }
};

// Runs Body on a thread started through the thread class while this (main) thread keeps serving the
// calls that the body synchronises into the main thread.
class TTestThread : public TThread {
public:
    explicit TTestThread(std::function<void()> body) : FBody(std::move(body)) {}
    // Execute() uses FBody, so the thread must have ended before the members of this class are
    // destroyed.
    ~TTestThread() override { WaitFor(); }

protected:
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};

// Comes back after the body has ended, so the body may capture the caller's locals by reference.
void RunOnWorker(std::function<void()> body) {
    TTestThread t(std::move(body));
    t.Start();
    t.WaitFor();  // on the main thread this keeps running synchronised calls
}

}  // namespace

TEST(Promise, ResolveThenWait) {
    for (bool sync : {false, true}) {  // on the main thread both run on a worker
        auto p = NewPromise([](auto& resolve, auto&, auto&) { resolve(NewStringVariant("done")); }, nullptr, sync);
        EXPECT_EQ("done", Str(p->Wait(30000)));
        EXPECT_EQ(psResolved, p->GetState());
        EXPECT_TRUE(p->IsSettled());
    }

    // The executor gets the promise's data; a reject settles with the reason as a string value.
    auto p = NewPromise([](auto&, const IPtr<IVariant>& data, auto& reject) { reject("no " + Str(data)); },
                        NewStringVariant("luck"));
    EXPECT_EQ("no luck", Str(p->Wait(30000)));
    EXPECT_EQ(psRejected, p->GetState());
    EXPECT_EQ("luck", Str(p->GetData()));
    // The data is separate from the outcome and can still be replaced after the promise has
    // settled.
    p->SetData(NewStringVariant("other"));
    EXPECT_EQ("other", Str(p->GetData()));
}

TEST(Promise, WaitOnAPendingPromiseEndsAfterItsTimeout) {
    std::atomic<bool> thenRan{false};
    // The executor returns without calling resolve or reject, which leaves the promise pending.
    auto p = NewPromise([](auto&, auto&, auto&) {}, nullptr);
    auto start = std::chrono::steady_clock::now();
    // A wait that times out gives a null value, and the promise itself is not changed by it.
    EXPECT_FALSE(p->Wait(100));
    auto waited = std::chrono::steady_clock::now() - start;
    // The bound is slightly below the 100 ms asked for, so a small timing difference does not fail
    // the test.
    EXPECT_GE(waited, 95ms);
    EXPECT_EQ(psPending, p->GetState());
    p->Then([&](auto&, auto&, auto&) { thenRan = true; }, nullptr);
    // Leaves time for a handler that was started wrongly to show itself; without the pause the
    // check could pass too early.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(thenRan);
    EXPECT_EQ(psPending, p->GetState());
}

// What a then node ends with, by what its handler does.
TEST(Promise, ThenOutcomes) {
    // One row is one parent promise with one node behind it. rejectFirst picks how the parent is
    // settled, the two with... flags pick which handlers the node gets, and state and value are
    // what the node must end with. handlerDoes has no effect when the handler for the parent's
    // outcome is missing: "catch on a resolved promise" has 0 there, yet its node ends rejected
    // with "Then handler return nil".
    struct Case {
        const char* what;
        bool rejectFirst;
        bool withOnResolve, withOnReject;
        int handlerDoes;  // 0 returns a resolved promise, 1 returns nothing, 2 raises, 3 returns a rejected one
        int state;
        const char* value;
    } cases[] = {
        {"returns a resolved promise", false, true, false, 0, psResolved, "inner value"},
        {"returns nothing", false, true, false, 1, psRejected, "Then handler return nil"},
        {"raises", false, true, false, 2, psRejected, "handler failed"},
        {"returns a rejected promise", false, true, false, 3, psRejected, "inner reason"},
        {"catch on a resolved promise", false, false, true, 0, psRejected, "Then handler return nil"},
        {"then without OnReject on a rejection", true, true, false, 0, psRejected, "Then handler return nil"},
        {"catch handles a rejection", true, false, true, 0, psResolved, "inner value"},
        {"catch raising", true, false, true, 2, psRejected, "handler failed"},
    };
    for (const auto& c : cases) {
        std::string seenValue, seenReason, seenData;
        // Shared by both handlers. For handlerDoes 1 no branch applies and next stays empty, which
        // the node turns into a rejection.
        auto act = [&](IPtr<IPromise>& next) {
            if (c.handlerDoes == 0) {
                next = TPromise::NewDeferred(nullptr);
                // The inner promise is settled before the handler returns, so the node can take
                // its value at once and the checks below need no wait.
                TPromise::Resolve(next, NewStringVariant("inner value"));
            } else if (c.handlerDoes == 2) {
                throw Exception("handler failed");
            } else if (c.handlerDoes == 3) {
                next = TPromise::NewRejected("inner reason");
            }
        };
        TPromiseOnResolve onResolve = [&](const IPtr<IVariant>& value, const IPtr<IVariant>& data, IPtr<IPromise>& next) {
            seenValue = Str(value);
            seenData = Str(data);
            act(next);
        };
        TPromiseOnReject onReject = [&](const std::string& reason, const IPtr<IVariant>& data, IPtr<IPromise>& next) {
            seenReason = reason;
            seenData = Str(data);
            act(next);
        };
        auto first = TPromise::NewDeferred(nullptr);
        // The node's data stands between the two handlers in the argument list, and a handler that
        // is not wanted is passed as nullptr.
        auto node = first->Then(c.withOnResolve ? onResolve : nullptr, NewStringVariant("node data"),
                                c.withOnReject ? onReject : nullptr);
        if (c.rejectFirst)
            EXPECT_TRUE(TPromise::Reject(first, "first reason"));
        else
            EXPECT_TRUE(TPromise::Resolve(first, NewStringVariant("first value")));
        // Resolve or Reject above has already run the handler and settled the node.
        EXPECT_EQ(c.state, node->GetState()) << c.what;
        EXPECT_EQ(c.value, Str(node->GetValue())) << c.what;
        // True when the node has a handler for the way the parent ended. In "catch handles a
        // rejection" that makes seenReason "first reason" and leaves seenValue empty; in "then
        // without OnReject on a rejection" no handler runs and the three strings stay empty.
        const bool handled = c.rejectFirst ? c.withOnReject : c.withOnResolve;
        EXPECT_EQ(handled && c.rejectFirst ? "first reason" : "", seenReason) << c.what;
        EXPECT_EQ(handled && !c.rejectFirst ? "first value" : "", seenValue) << c.what;
        EXPECT_EQ(handled ? "node data" : "", seenData) << c.what;
    }
}

TEST(Promise, ChainsRunOnTheRunnerInOrder) {
    Gate gate;
    // Not locked: the handlers append one after another, and the test reads it after waiting for
    // the last node.
    std::vector<std::string> order;
    auto p = NewPromise(
        [&](auto& resolve, auto&, auto&) {
            // Holds the executor until the four nodes are attached, otherwise the promise could
            // settle before its chain exists.
            gate.Pass();
            resolve(NewStringVariant("1"));
        },
        nullptr);
    auto last = p->Then([&](const IPtr<IVariant>& v, auto&, IPtr<IPromise>& next) {
                     order.push_back("then " + Str(v));
                     next = TPromise::NewDeferred(nullptr);
                     // The inner promise's value becomes the node's value, so the next handler
                     // gets "2" and not the "1" that started the chain.
                     TPromise::Resolve(next, NewStringVariant("2"));
                 }, nullptr)
                    ->Then([&](const IPtr<IVariant>& v, auto&, IPtr<IPromise>&) {
                        order.push_back("then " + Str(v));
                        // The exception's text becomes the rejection reason, which the Catch
                        // behind it receives as "stop".
                        throw Exception("stop");
                    }, nullptr)
                    ->Catch([&](const std::string& reason, auto&, IPtr<IPromise>& next) {
                        order.push_back("catch " + reason);
                        // A Catch that hands on a rejected promise keeps the chain rejected, now
                        // with the new reason.
                        next = TPromise::NewRejected("still failing");
                    }, nullptr)
                    ->Finally([&](auto&) { order.push_back("finally"); }, nullptr);
    gate.Release();
    // Finally hands on the outcome in front of it, so the last node carries the reason set in the
    // Catch.
    EXPECT_EQ("still failing", Str(last->Wait(30000)));
    EXPECT_EQ(psRejected, last->GetState());
    EXPECT_EQ((std::vector<std::string>{"then 1", "then 2", "catch stop", "finally"}), order);
}

TEST(Promise, FinallyPassesTheOutcomeOn) {
    for (bool reject : {true, false}) {
        std::string data;
        auto p = TPromise::NewDeferred(nullptr);
        auto f = p->Finally([&](const IPtr<IVariant>& d) {
            data = Str(d);
            // An exception from a Finally handler does not replace the outcome: the node still
            // ends with the value or reason of p.
            throw Exception("ignored");
        }, NewStringVariant("finally data"));
        if (reject)
            TPromise::Reject(p, "the reason");
        else
            TPromise::Resolve(p, NewStringVariant("the value"));
        EXPECT_EQ("finally data", data);
        EXPECT_EQ(reject ? psRejected : psResolved, f->GetState());
        EXPECT_EQ(reject ? "the reason" : "the value", Str(f->GetValue()));
    }
}

TEST(Promise, ExecutorExceptionRejects) {
    auto p = NewPromise([](auto&, auto&, auto&) { throw Exception("executor failed"); }, nullptr);
    // Wait() gives the rejection reason as a string value, here the text of the exception.
    EXPECT_EQ("executor failed", Str(p->Wait(30000)));
    EXPECT_EQ(psRejected, p->GetState());

    // Settling before raising keeps the first outcome.
    auto q = NewPromise([](auto& resolve, auto&, auto&) {
        resolve(NewStringVariant("kept"));
        throw Exception("late");
    }, nullptr);
    EXPECT_EQ("kept", Str(q->Wait(30000)));
    EXPECT_EQ(psResolved, q->GetState());
}

TEST(Promise, CannotBeResolvedWithItself) {
    auto d = TPromise::NewDeferred(nullptr);
    try {
        TPromise::Resolve(d, NewInterfaceVariant(d));
        // Reached when Resolve does not throw, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("A promise cannot be resolved with itself", e.what());
    }
    // The refused call must leave d unsettled. The next Resolve on d depends on that, as it would
    // return false on a settled promise.
    EXPECT_EQ(psPending, d->GetState());

    // A promise given as a value is stored as a value; its state is not taken over.
    auto other = TPromise::NewDeferred(nullptr);
    EXPECT_TRUE(TPromise::Resolve(d, NewInterfaceVariant(other)));
    EXPECT_EQ(psResolved, d->GetState());
    EXPECT_EQ(psPending, other->GetState());

    // From the executor the exception rejects the promise.
    Gate gate;
    // The executor cannot name p, which is assigned after NewPromise returns. It reads self
    // instead, and the gate holds it until self is set.
    IPtr<IPromise> self;
    auto p = NewPromise([&](auto& resolve, auto&, auto&) {
        gate.Pass();
        resolve(NewInterfaceVariant(self));
    }, nullptr);
    self = p;
    gate.Release();
    EXPECT_EQ("A promise cannot be resolved with itself", Str(p->Wait(30000)));
    self = nullptr;
}

TEST(Promise, OneSuccessorOnly) {
    int first = 0, second = 0;
    auto p = TPromise::NewDeferred(nullptr);
    auto a = p->Then([&](auto&, auto&, auto&) { ++first; }, nullptr);
    // A promise has room for one successor, so this call takes the place of the node in a. Nothing
    // settles a after that, and it stays pending.
    auto b = p->Then([&](auto&, auto&, auto&) { ++second; }, nullptr);
    TPromise::Resolve(p, NewStringVariant("v"));
    EXPECT_EQ(0, first);
    EXPECT_EQ(1, second);
    EXPECT_EQ(psPending, a->GetState());

    // Settling again does nothing and runs nothing.
    EXPECT_FALSE(TPromise::Resolve(p, NewStringVariant("again")));
    EXPECT_FALSE(TPromise::Reject(p, "again"));
    EXPECT_EQ(1, second);
    EXPECT_EQ("v", Str(p->GetValue()));

    // A deferred promise as somebody's successor cannot run.
    auto q = TPromise::NewDeferred(nullptr);
    auto plainNode = q->Then(nullptr, nullptr);
    (void)plainNode;
    // Settled from the moment it is created, with the reason stored as its value.
    auto rejected = TPromise::NewRejected("reason");
    EXPECT_TRUE(rejected->IsSettled());
    EXPECT_EQ(psRejected, rejected->GetState());
    EXPECT_EQ(3, rejected->GetValue()->GetKind());
    EXPECT_EQ("reason", Str(rejected->GetValue()));
}

TEST(Promise, SettlingRacesSettleOnce) {
    // A race may not show in one attempt, so it is repeated with fresh promises and threads.
    for (int round = 0; round < 200; ++round) {
        auto p = TPromise::NewDeferred(nullptr);
        std::atomic<int> wins{0}, runs{0};
        std::atomic<int> winner{-1};
        // Both handlers add to the same counter, so the expected count is 1 whether a resolve or a
        // reject wins.
        p->Then([&](auto&, auto&, auto&) { ++runs; }, nullptr, [&](auto&, auto&, auto&) { ++runs; });
        // Holds the threads in a loop until they have been created, so that their settling calls
        // overlap instead of following one another.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                // Threads 0 and 2 resolve, 1 and 3 reject, and each passes its own number. If
                // thread 3 wins, the value must be "3" and the state psRejected; a mixture of two
                // calls would show up as a mismatch.
                bool won = i % 2 ? TPromise::Reject(p, std::to_string(i))
                                 : TPromise::Resolve(p, NewStringVariant(std::to_string(i)));
                if (won) {
                    ++wins;
                    winner = i;
                }
            });
        }
        go = true;
        for (auto& t : threads) t.join();
        // Stops the test here on failure, because winner says nothing useful unless exactly one
        // thread won.
        ASSERT_EQ(1, wins.load()) << "round " << round;
        EXPECT_EQ(1, runs.load());
        EXPECT_EQ(std::to_string(winner.load()), Str(p->GetValue()));
        EXPECT_EQ(winner % 2 ? psRejected : psResolved, p->GetState());
    }
}

TEST(Promise, SettledFromOutsideWhileTheRunnerWorksRunsTheChainOnce) {
    // The owner settles a promise whose executor is still running, and a then-node in the middle of
    // the chain: every handler still runs once.
    Gate gate;
    std::atomic<int> firstRuns{0}, secondRuns{0};
    auto p = NewPromise([&](const TPromiseResolveFunc& resolve, auto&, auto&) {
        gate.Pass();
        // Comes after the owner has settled p, so this value is dropped and the chain is not run
        // again.
        resolve(NewStringVariant("from executor"));
    }, nullptr);
    auto first = p->Then([&](auto&, auto&, IPtr<IPromise>& next) {
        ++firstRuns;
        next = TPromise::NewDeferred(nullptr);
        TPromise::Resolve(next, NewStringVariant("first"));
    }, nullptr);
    auto second = first->Then([&](auto&, auto&, auto&) { ++secondRuns; }, nullptr);
    // The executor is still held at the gate, so the chain runs inside this call, on the test's
    // own thread.
    EXPECT_TRUE(TPromise::Resolve(p, NewStringVariant("from owner")));
    // The handler of first has already settled it with "first", so the owner comes too late.
    EXPECT_FALSE(TPromise::Resolve(first, NewStringVariant("too late")));
    EXPECT_EQ("from owner", Str(p->GetValue()));
    EXPECT_EQ("first", Str(first->GetValue()));
    // The runner keeps the promise until every other reference is gone, then ends.
    p = nullptr;
    first = nullptr;
    second = nullptr;
    gate.Release();
    // The runner must be done before the counters are read, and before gate and the counters,
    // which the lambdas hold by reference, go out of scope.
    WaitForThreads(30000);
    EXPECT_EQ(1, firstRuns.load());
    EXPECT_EQ(1, secondRuns.load());

    // A then-node settled by its owner before the chain reaches it keeps its outcome, its handler is
    // skipped, and the chain goes on behind it.
    auto d = TPromise::NewDeferred(nullptr);
    std::atomic<int> skipped{0}, after{0};
    auto middle = d->Then([&](auto&, auto&, auto&) { ++skipped; }, nullptr);
    middle->Then([&](auto&, auto&, auto&) { ++after; }, nullptr);
    // Settling the middle node runs the handler behind it at once, without waiting for d.
    EXPECT_TRUE(TPromise::Resolve(middle, NewStringVariant("early")));
    EXPECT_EQ(1, after.load());
    // d itself can still be settled. The chain then meets a node that already has an outcome, so
    // neither handler runs because of this call.
    EXPECT_TRUE(TPromise::Resolve(d, NewStringVariant("late")));
    EXPECT_EQ(0, skipped.load());
    EXPECT_EQ(1, after.load());
    EXPECT_EQ("early", Str(middle->GetValue()));
}

TEST(Promise, WaitWakesWhenSettledFromAnotherThread) {
    auto d = TPromise::NewDeferred(NewStringVariant("request 7"));
    auto node = d->Then([](const IPtr<IVariant>& v, auto&, IPtr<IPromise>& next) {
        next = TPromise::NewDeferred(nullptr);
        TPromise::Resolve(next, NewStringVariant("reply: " + Str(v)));
    }, nullptr);
    std::thread settler([&] {
        std::this_thread::sleep_for(50ms);
        TPromise::Resolve(d, NewStringVariant("ok"));
    });
    // The pause in the settler lets this wait begin while d is pending. It gives d's own value;
    // the handler's reply belongs to node.
    EXPECT_EQ("ok", Str(d->Wait(30000)));
    settler.join();
    EXPECT_EQ("reply: ok", Str(node->Wait(30000)));

    // A returned promise that settles later is waited for.
    auto later = TPromise::NewDeferred(nullptr);
    auto first = TPromise::NewDeferred(nullptr);
    // The handler hands on a promise that is still pending, so this node cannot end before later
    // does.
    auto taking = first->Then([&](auto&, auto&, IPtr<IPromise>& next) { next = later; }, nullptr);
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        TPromise::Resolve(later, NewStringVariant("late value"));
    });
    // Null is accepted as a value; the handler ignores it.
    TPromise::Resolve(first, nullptr);
    late.join();
    // Both settling calls have returned by now, so the node is checked without a wait.
    EXPECT_EQ(psResolved, taking->GetState());
    EXPECT_EQ("late value", Str(taking->GetValue()));
}

TEST(Promise, SyncRunsOnTheMainThread) {
    // The rest depends on this: RunOnWorker serves synchronised calls while it waits, and that
    // works on the main thread.
    ASSERT_TRUE(IsMainThread(false));
    std::atomic<bool> executorOnMain{false}, handlerOnMain{false}, handlerRan{false};
    IPtr<IPromise> p;
    RunOnWorker([&] {
        // From a worker, a synchronous promise runs its executor in the main thread and returns when done.
        p = NewPromise([&](auto& resolve, auto&, auto&) {
            executorOnMain = IsMainThread(false);
            resolve(NewStringVariant("from main"));
        }, nullptr, true);
        // No wait is needed, since the synchronous form returns after the executor has run.
        EXPECT_TRUE(p->IsSettled());

        // A then node with Sync, run by a worker, calls its handler in the main thread.
        auto d = TPromise::NewDeferred(nullptr);
        auto node = d->Then([&](auto&, auto&, IPtr<IPromise>& next) {
            handlerOnMain = IsMainThread(false);
            handlerRan = true;
            next = TPromise::NewRejected("handled");
        }, nullptr, nullptr, true);
        // Called on the worker, this returns after the main thread has run the handler, so the
        // node's value can be read straight away.
        TPromise::Resolve(d, nullptr);
        EXPECT_EQ("handled", Str(node->GetValue()));
    });
    EXPECT_TRUE(executorOnMain);
    // Checked apart from handlerOnMain, so that a handler that did not run can be told from one
    // that ran on the wrong thread.
    EXPECT_TRUE(handlerRan);
    EXPECT_TRUE(handlerOnMain);
    EXPECT_EQ("from main", Str(p->GetValue()));
}

TEST(Promise, ResolveKeptByTheExecutorSettlesLater) {
    TPromiseResolveFunc kept;
    TEvent executed(true, false);
    std::atomic<bool> thenRan{false};
    auto p = NewPromise([&](const TPromiseResolveFunc& resolve, auto&, auto&) {
        kept = resolve;
        executed.SetEvent();
    }, nullptr);
    // Makes sure kept has been assigned before the test reads it from this thread.
    ASSERT_TRUE(executed.WaitFor(30000));
    EXPECT_FALSE(p->Wait(50));
    p->Then([&](auto&, auto&, auto&) { thenRan = true; }, nullptr);
    ASSERT_TRUE(kept);
    // The resolve function still works after its executor has returned, and from a different
    // thread.
    std::thread later([&] { kept(NewStringVariant("later")); });
    later.join();
    EXPECT_EQ("later", Str(p->Wait(30000)));
    // Gives a handler that was started wrongly the time to set the flag.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(thenRan);  // the runner stopped when the executor returned without settling
    kept = nullptr;
}
