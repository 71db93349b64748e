// Asynchronous requests: merging, priority, the callback on the main thread, the worker's end.
#include "parsers/ipc/ipc_tool_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/support/tool_process_fixture.h"

namespace orvik {
namespace {

using test::PumpUntil;

class IpcQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIpcToolProc(2, [this](const std::string& text, const std::string& fileName, std::string& result, int,
                                      const std::string&) {
            Runs.push_back(fileName + ":" + text);
            result = "r:" + fileName + ":" + text;
            return true;
        });
        ASSERT_TRUE(StartIpcToolServer(IpcToolServerId(2), 0, nullptr));
    }
    void TearDown() override {
        PumpUntil([] { return !IpcToolWorkerRunning(); }, 10000);
        ClearIpcToolProcs();
        FreeIpcToolServers();
        CheckSynchronize(0);
    }

    void Post(const std::string& fileName, const std::string& text, bool priority = false) {
        IpcToolRequestAsync(2, fileName, text, [this](TIPCToolAsync* w) {
            Callbacks.push_back((IsMainThread() ? "main " : "other ") + w->GetFileName() + " " + w->Result);
        }, 0, "", priority);
    }
    // Posts a first request and waits until the worker took it; the worker then waits for its answer
    // until this thread runs the queue again.
    void Occupy() {
        Post("first.js", "0");
        ASSERT_TRUE(test::WaitFor([] { return IpcToolQueueKeys().empty(); }, 10000));
    }

    test::TToolProcessUser User;
    std::vector<std::string> Runs;
    std::vector<std::string> Callbacks;
};

TEST_F(IpcQueueTest, RequestsForOneFileAndKindMerge) {
    Occupy();
    Post("b.js", "1");
    Post("c.js", "1");
    Post("b.js", "2");  // replaces the first b.js in its place
    Post("", "x");
    Post("", "y");  // requests without a file name never merge
    std::vector<std::string> keys = IpcToolQueueKeys();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "b.js___2");
    EXPECT_EQ(keys[1], "c.js___2");
    EXPECT_NE(keys[2], keys[3]);
    ASSERT_TRUE(PumpUntil([this] { return Callbacks.size() == 5; }));
    EXPECT_EQ(Runs, (std::vector<std::string>{"first.js:0", "b.js:2", "c.js:1", ":x", ":y"}));
    EXPECT_EQ(Callbacks[1], "main b.js r:b.js:2");
    EXPECT_TRUE(PumpUntil([] { return !IpcToolWorkerRunning(); }));
}

// A document's text is sent once and not kept by the worker while the answer waits for the main
// thread (a large document would be held twice meanwhile).
TEST_F(IpcQueueTest, TheWorkerLetsTheTextGoOnceSent) {
    const std::string text(size_t(1) << 20, 'x');
    size_t held = 1;
    bool called = false;
    IpcToolRequestAsync(2, "large.js", text, [&](TIPCToolAsync* w) {
        held = w->Request.Text.size();
        called = true;
        EXPECT_EQ(w->Result, "r:large.js:" + text);
    }, 0, "", false);
    ASSERT_TRUE(PumpUntil([&] { return called; }));
    EXPECT_EQ(held, 0u);
    ASSERT_EQ(Runs.size(), 1u);
    EXPECT_EQ(Runs[0], "large.js:" + text);
}

TEST_F(IpcQueueTest, PriorityGoesToTheFront) {
    Occupy();
    Post("b.js", "1");
    Post("c.js", "1");
    Post("d.js", "1", true);  // new, at the front
    Post("c.js", "2", true);  // waiting at position 2: moved to the front
    Post("c.js", "3", true);  // already at the front: stays there
    EXPECT_EQ(IpcToolQueueKeys(), (std::vector<std::string>{"c.js___2", "d.js___2", "b.js___2"}));
    ASSERT_TRUE(PumpUntil([this] { return Callbacks.size() == 4; }));
    EXPECT_EQ(Runs, (std::vector<std::string>{"first.js:0", "c.js:3", "d.js:1", "b.js:1"}));
}

TEST_F(IpcQueueTest, TerminatingEventStopsTheWorkerAfterItsRequest) {
    Occupy();
    Post("b.js", "1");
    FireAppEvent(AppEventTerminating);
    ASSERT_TRUE(PumpUntil([] { return !IpcToolWorkerRunning(); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(Runs, std::vector<std::string>{"first.js:0"});
    EXPECT_EQ(Callbacks, std::vector<std::string>{"main first.js r:first.js:0"});
    EXPECT_TRUE(IpcToolQueueKeys().empty());
    // A later request starts a new worker.
    Post("c.js", "1");
    ASSERT_TRUE(PumpUntil([this] { return Callbacks.size() == 2; }));
}

TEST_F(IpcQueueTest, NothingIsQueuedWhileTheProgramEnds) {
    AppState |= asTerminating;
    Post("b.js", "1");
    bool queued = !IpcToolQueueKeys().empty() || IpcToolWorkerRunning();
    AppState &= uint16_t(~asTerminating);
    EXPECT_FALSE(queued);
    EXPECT_TRUE(Runs.empty());
}

}  // namespace
}  // namespace orvik
