/*
 * Drives the tool registry and its request queue through a client that answers inside the test
 * process, so order, merging and delivery show without a real tool's timing. A test closes a gate,
 * lets the worker begin one request and be held there, queues more behind it, then opens the gate
 * and pumps the main thread's queue until the worker has gone. What began is read from a log
 * guarded by the gate's mutex; what was delivered, from a record the callback reaches through the
 * request's data pointer. The registry is reset before and after each test.
 */
#include "foundation/tools/external_tools.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "foundation/threads/waits.h"
#include "support/process_helpers.h"

using namespace orvik;

namespace {

// A tool that runs the test child as its process and serves requests itself: it logs each request
// and holds it while the gate is closed, so the test can queue behind it.
struct TGate {
    std::mutex M;
    // Serves both directions: a request signals that it has begun, and SetGate signals a change of
    // the gate. Both sides wait with a predicate, so a wake-up meant for the other one does no
    // harm.
    std::condition_variable Cv;
    bool Open = true;
    std::vector<std::string> Started;  // "fileName:text" of each request that began
};
// Global because the clients are made by a factory and the tests have no way to hand them a gate
// of their own.
TGate gGate;

class TGateClient : public TExternalToolClient {
public:
    // As the real clients do: a freed client leaves no tool process (and no reaping timer) behind
    // for the tests that run after it in the same process.
    ~TGateClient() override { Stop(); }
    bool GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env) override {
        exe = TestChild();
        params = "sleep 60000";
        env.clear();
        return true;
    }
    bool Connect() override { return true; }
    bool Request(const std::string&, const std::string& fileName, const std::string& text, std::string& answer,
                 void*, const std::string&, TToolAnswerStatus& status) override {
        // The request is logged before the wait, so a test sees it as started while it is held.
        // Waiting releases the mutex, which lets the test read the log and open the gate
        // meanwhile.
        std::unique_lock lock(gGate.M);
        gGate.Started.push_back(fileName + ":" + text);
        gGate.Cv.notify_all();
        gGate.Cv.wait(lock, [] { return gGate.Open; });
        answer = "answer to " + text;
        status = TToolAnswerStatus::tasAnswered;
        return true;
    }
};

// Sits on a test's stack and is reached through a raw pointer, so the worker must have ended
// before the test returns.
struct TDelivery {
    int Count = 0;
    bool OnMainThread = true;
    std::vector<std::string> Answers;
};

void Delivered(TExternalToolAsync* worker) {
    auto* d = static_cast<TDelivery*>(worker->Request.Data);
    d->Count++;
    // One call off the main thread leaves the flag false for good. It also stays true when nothing
    // was delivered, so it means something only together with Count.
    d->OnMainThread = d->OnMainThread && IsMainThread();
    d->Answers.push_back(worker->Answer);
}

class ExternalToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        detail::ResetExternalToolsForTests();
        std::lock_guard lock(gGate.M);
        gGate.Open = true;
        gGate.Started.clear();
    }
    void TearDown() override {
        // The gate has to open first: a worker held in a request would never end, and the wait
        // below would run for its full 30 seconds.
        SetGate(true);
        WaitWorkerEnd();
        detail::ResetExternalToolsForTests();
    }
    static void SetGate(bool open) {
        std::lock_guard lock(gGate.M);
        gGate.Open = open;
        gGate.Cv.notify_all();
    }
    static bool WaitStarted(size_t n) {
        std::unique_lock lock(gGate.M);
        // Compares with >= because further requests may have begun by the time this looks. The
        // predicate is tested before sleeping, so a start that came earlier is not missed.
        return gGate.Cv.wait_for(lock, std::chrono::seconds(30), [n] { return gGate.Started.size() >= n; });
    }
    static std::vector<std::string> Started() {
        std::lock_guard lock(gGate.M);
        return gGate.Started;
    }
    // Runs the main thread's queue until the worker has gone.
    static bool WaitWorkerEnd() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (detail::ExternalToolWorkerRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // The callbacks run on this thread, so it has to keep pumping rather than just sleep
            // until the worker is gone.
            CheckSynchronize(10);
        }
        // Runs a call that was queued between the last pump and the worker's end.
        CheckSynchronize(0);
        return true;
    }
    int RegisterGateTool(const std::string& module) {
        int id = -1;
        RegisterExternalTool(ExternalToolFactory<TGateClient>(), id);
        RegisterExternalToolModule(id, module);
        return id;
    }
    // Registers the gated tool of module "m" and holds its worker in a first request ("blocker"),
    // so that the requests queued next wait behind it; true once the blocker has begun.
    bool HoldWorkerInBlocker(TDelivery& d) {
        RegisterGateTool("m");
        // Closed before the request is queued, or the worker could run straight through it.
        // Waiting for its start then ensures that it has left the queue and takes no part in the
        // ordering under test.
        SetGate(false);
        QueueExternalToolRequest(&Delivered, "m", "blocker", "0", &d, "", false);
        return WaitStarted(1);
    }
};

}  // namespace

TEST_F(ExternalToolsTest, IdsCountFromZeroAndAModuleNameIsTakenOnce) {
    int first = -1, second = -1;
    RegisterExternalTool(ExternalToolFactory<TGateClient>(), first);
    RegisterExternalTool(ExternalToolFactory<TGateClient>(), second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    RegisterExternalToolModule(first, "lint");
    EXPECT_THROW(RegisterExternalToolModule(second, "lint"), EStringListError);
    UnregisterExternalToolModule("lint");
    EXPECT_NO_THROW(RegisterExternalToolModule(second, "lint"));
    UnregisterExternalToolModule("");  // ignored
}

TEST_F(ExternalToolsTest, OneClientPerIdAndNoneForAnUnknownId) {
    int id = RegisterGateTool("m");
    IPtr<IExternalTool> a, b;
    ASSERT_TRUE(GetExternalTool(id, a, false));
    ASSERT_TRUE(GetExternalTool(id, b, false));
    EXPECT_EQ(a->GetObject(), b->GetObject());
    // b still holds the client from the lookup before, so this also shows that a failed lookup
    // clears it.
    EXPECT_FALSE(GetExternalTool(id + 1, b, false));
    EXPECT_FALSE(b);
}

TEST_F(ExternalToolsTest, AnUnknownModuleAnswersFalse) {
    RegisterGateTool("m");
    // Start values that a failed request must overwrite; left untouched they would fail the checks
    // below.
    std::string answer = "old";
    TToolAnswerStatus status = TToolAnswerStatus::tasAnswered;
    EXPECT_FALSE(RunExternalToolRequest("other", "f", "t", answer, nullptr, "", &status));
    EXPECT_EQ(answer, "");
    EXPECT_EQ(status, TToolAnswerStatus::tasNotRun);
}

TEST_F(ExternalToolsTest, ARequestStartsTheToolProcessAndStopEndsIt) {
    int id = RegisterGateTool("m");
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("m", "f", "t", answer, nullptr, ""));
    EXPECT_EQ(answer, "answer to t");
    IPtr<IExternalTool> client;
    ASSERT_TRUE(GetExternalTool(id, client, false));
    // The handle is kept here because the client gives none after the stop, and the old process
    // must still be asked about.
    TJobHandle job = client->GetObject()->Process();
    ASSERT_TRUE(job);
    EXPECT_TRUE(IsJobActive(job));
    ASSERT_TRUE(GetExternalTool(id, client, true));  // stops the process
    EXPECT_FALSE(client->GetObject()->Process());
    EXPECT_FALSE(IsJobActive(job));
}

TEST_F(ExternalToolsTest, QueueKeepsTheLaterRequestOfAFileAndPutsToFrontFirst) {
    TDelivery d;
    ASSERT_TRUE(HoldWorkerInBlocker(d));
    // The worker is held in the first request: these all wait in the queue.
    QueueExternalToolRequest(&Delivered, "m", "f", "1", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "g", "2", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "f", "3", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "h", "4", &d, "", true);
    SetGate(true);
    ASSERT_TRUE(WaitWorkerEnd());
    // Request 3 replaces 1 but keeps its place ahead of g, giving f:3, g:2; then h goes to the
    // front. Request 1 never runs, so five queued requests make four deliveries.
    EXPECT_EQ(Started(), (std::vector<std::string>{"blocker:0", "h:4", "f:3", "g:2"}));
    EXPECT_EQ(d.Count, 4);
    EXPECT_TRUE(d.OnMainThread);
    EXPECT_EQ(d.Answers.back(), "answer to 2");
}

TEST_F(ExternalToolsTest, ToFrontMovesAWaitingRequestOfTheSameFile) {
    TDelivery d;
    ASSERT_TRUE(HoldWorkerInBlocker(d));
    QueueExternalToolRequest(&Delivered, "m", "f", "1", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "g", "2", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "g", "3", &d, "", true);
    SetGate(true);
    ASSERT_TRUE(WaitWorkerEnd());
    // Request 3 replaces 2 and also takes the front, so g overtakes f, which was queued earlier.
    EXPECT_EQ(Started(), (std::vector<std::string>{"blocker:0", "g:3", "f:1"}));
}

TEST_F(ExternalToolsTest, RequestsWithoutAFileNameAreNeverMerged) {
    TDelivery d;
    ASSERT_TRUE(HoldWorkerInBlocker(d));
    QueueExternalToolRequest(&Delivered, "m", "", "1", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "", "2", &d, "", false);
    SetGate(true);
    ASSERT_TRUE(WaitWorkerEnd());
    EXPECT_EQ(Started(), (std::vector<std::string>{"blocker:0", ":1", ":2"}));
}

TEST_F(ExternalToolsTest, AProjectClosingDropsThePendingRequests) {
    TDelivery d;
    ASSERT_TRUE(HoldWorkerInBlocker(d));
    QueueExternalToolRequest(&Delivered, "m", "f", "1", &d, "", false);
    QueueExternalToolRequest(&Delivered, "m", "g", "2", &d, "", false);
    // The blocker has already left the queue, so it still finishes and is delivered; f and g
    // neither start nor call back.
    FireAppEvent(AppEventProjectClosing);
    SetGate(true);
    ASSERT_TRUE(WaitWorkerEnd());
    EXPECT_EQ(Started(), (std::vector<std::string>{"blocker:0"}));
    EXPECT_EQ(d.Count, 1);
}

TEST_F(ExternalToolsTest, ARequestQueuedAfterTheWorkerEndedGetsANewWorker) {
    RegisterGateTool("m");
    TDelivery d;
    for (int i = 0; i < 20; ++i) {
        QueueExternalToolRequest(&Delivered, "m", "f" + std::to_string(i), "x", &d, "", false);
        // After an even i the next request may meet a worker that is still running or just ending;
        // after an odd one it needs a new worker. The file names differ, so nothing merges and all
        // 20 must arrive.
        if (i % 2) {
            ASSERT_TRUE(WaitWorkerEnd());
        }
    }
    ASSERT_TRUE(WaitWorkerEnd());
    EXPECT_EQ(d.Count, 20);
}
