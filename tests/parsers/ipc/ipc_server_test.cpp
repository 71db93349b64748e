// The tool server in this process, with test tool procedures: its life, the request fields that
// reach a procedure, and the parser tool's reading of answers.
#include "parsers/ipc/ipc_tool_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "foundation/core/helpers.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/support/tool_process_fixture.h"
#include "parsers/ipc/ipc_tool_server_testing.h"

namespace orvik {
namespace {

using test::PumpUntil;
using test::RunPumping;

class IpcServerTest : public ::testing::Test {
protected:
    void SetUp() override { IpcToolServerHooks().TimerIntervalMs = 50; }
    void TearDown() override {
        ClearIpcToolProcs();
        FreeIpcToolServers();
        CheckSynchronize(0);
    }

    // Starts a server of Id that counts its end.
    void Start(const std::string& id, uint32_t idleSeconds) {
        ASSERT_TRUE(StartIpcToolServer(id, idleSeconds, [this](TSimpleIPCServer*) { ++Destroyed; }));
        ASSERT_NE(FindIpcToolServer(id), nullptr);
    }
    // A request from another thread while this one serves.
    bool Request(uint8_t kind, const std::string& fileName, const std::string& text, std::string& result,
                 int mode = 0, const std::string& options = {}) {
        bool ok = false;
        RunPumping([&] { ok = IpcToolRequest(kind, fileName, text, result, mode, options); });
        return ok;
    }

    test::TToolProcessUser User;
    int Destroyed = 0;
};

TEST_F(IpcServerTest, IdleServerEndsAtTheNextTick) {
    std::string id = "IpcToolId_idle_test";
    Start(id, 1);
    EXPECT_TRUE(IpcServerRunning(id));
    // A second start for an id that answers makes no second server.
    EXPECT_TRUE(StartIpcToolServer(id, 1, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return Destroyed > 0; }, 20000));
    EXPECT_EQ(Destroyed, 1);
    EXPECT_FALSE(IpcServerRunning(id));
    EXPECT_EQ(FindIpcToolServer(id), nullptr);
}

TEST_F(IpcServerTest, RequestAfterTheLastAllowedIsAnsweredThenTheServerEnds) {
    IpcToolServerHooks().RequestLimit = 2;
    RegisterIpcToolProc(2, [](const std::string& text, const std::string&, std::string& result, int,
                              const std::string&) {
        result = "ok:" + text;
        return true;
    });
    // The count is checked by the tick, which runs while an idle time is set.
    Start(IpcToolServerId(2), 60);
    std::string r;
    ASSERT_TRUE(Request(2, "a.js", "1", r));
    EXPECT_EQ(r, "ok:1");
    ASSERT_TRUE(Request(2, "a.js", "2", r));
    // The count is used up but not below zero: the server stays.
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(Destroyed, 0);
    ASSERT_TRUE(Request(2, "a.js", "3", r));
    EXPECT_EQ(r, "ok:3");
    EXPECT_TRUE(PumpUntil([&] { return Destroyed == 1; }, 10000));
    EXPECT_FALSE(IpcServerRunning(IpcToolServerId(2)));
}

TEST_F(IpcServerTest, MessagesWithoutAProcedureGetNoReplyButCount) {
    RegisterIpcToolProc(2, [](const std::string&, const std::string&, std::string& result, int, const std::string&) {
        result = "answered";
        return true;
    });
    std::string id = IpcToolServerId(2);
    Start(id, 0);
    TIPCToolServer* server = FindIpcToolServer(id);
    int32_t before = server->RequestsLeft;
    // Kind 0, kind 5 and kind 3 (nothing registered): each is taken, none answered.
    for (uint8_t kind : {0, 5, 3}) {
        TSimpleIPCServer reply;
        reply.ServerID = IpcToolReplyId();
        reply.StartServer();
        TSimpleIPCClient client;
        client.ServerID = id;
        client.Connect();
        client.SendStringMessage(BuildIpcToolMessage(reply.ServerID, kind, "f.js", "x", 0, ""));
        PumpUntil([] { return false; }, 100);
        EXPECT_FALSE(WaitIpcMessage(reply, 50, true)) << int(kind);
    }
    EXPECT_EQ(server->RequestsLeft, before - 3);
    std::string r;
    ASSERT_TRUE(Request(2, "f.js", "x", r));
    EXPECT_EQ(r, "answered");
}

TEST_F(IpcServerTest, RequestFieldsReachTheProcedure) {
    auto echo = [](const char* tag) {
        return [tag](const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options) {
            result = std::string(tag) + "|" + fileName + "|" + text + "|" + std::to_string(mode) + "|" + options;
            return true;
        };
    };
    RegisterIpcToolProc(3, echo("three"));
    RegisterIpcToolProc(4, echo("four"));
    Start(IpcToolServerId(3), 0);
    std::string r;
    // Kind 4 goes to kind 3's server and still runs kind 4's procedure.
    ASSERT_TRUE(Request(4, "m.js", "t", r, 2, "{\"a\":1}"));
    EXPECT_EQ(r, "four|m.js|t|2|{\"a\":1}");
    ASSERT_TRUE(Request(3, "m.js", "t", r));
    EXPECT_EQ(r, "three|m.js|t|0|");
    // Blanks and line breaks at both ends arrive unchanged; an empty text arrives empty.
    std::string text = " \r\n\t text \n \r\n";
    ASSERT_TRUE(Request(3, "b.js", text, r));
    EXPECT_EQ(r, "three|b.js|" + text + "|0|");
    ASSERT_TRUE(Request(3, "/x/file.js", "", r));
    EXPECT_EQ(r, "three|/x/file.js||0|");
    // The separator inside FileName or Text is refused before anything is sent.
    int32_t left = FindIpcToolServer(IpcToolServerId(3))->RequestsLeft;
    EXPECT_FALSE(Request(3, "a\x01.js", "t", r));
    EXPECT_FALSE(Request(3, "a.js", "t\x01u", r));
    EXPECT_EQ(r, "");
    EXPECT_EQ(FindIpcToolServer(IpcToolServerId(3))->RequestsLeft, left);
    // A request over the message limit is not sent either.
    IpcToolHooks().MaxMessageSize = 1000;
    EXPECT_FALSE(Request(3, "a.js", std::string(2000, 'x'), r));
    EXPECT_EQ(FindIpcToolServer(IpcToolServerId(3))->RequestsLeft, left);
}

// Memory freed after a large request goes back to the system at once; after a smaller collected
// one, only once the server has been idle a while, so that the requests of a burst reuse it. Small
// requests leave it as it is.
TEST_F(IpcServerTest, FreedMemoryGoesBackAfterALargeRequestAtOnceAndAfterASmallerOneWhenIdle) {
    const TIpcToolServerHooks saved = IpcToolServerHooks();
    int trims = 0;
    IpcToolServerHooks().Trim = [&trims] { ++trims; };
    IpcToolServerHooks().CollectAfterBytes = 100;
    IpcToolServerHooks().DropCodeAfterBytes = 1000;
    IpcToolServerHooks().TrimAfterIdleMs = 300;
    RegisterIpcToolProc(3, [](const std::string&, const std::string&, std::string& result, int, const std::string&) {
        result = "ok";
        return true;
    });
    Start(IpcToolServerId(3), 60);
    std::string r;
    ASSERT_TRUE(Request(3, "a.js", std::string(10, 'x'), r));
    const auto mid = std::chrono::steady_clock::now();
    ASSERT_TRUE(Request(3, "a.js", std::string(200, 'x'), r));
    ASSERT_TRUE(Request(3, "a.js", std::string(10, 'x'), r));
    ASSERT_TRUE(Request(3, "a.js", std::string(200, 'x'), r));
    EXPECT_EQ(trims, 0);
    ASSERT_TRUE(PumpUntil([&] { return trims > 0; }, 10000));
    EXPECT_GE(std::chrono::steady_clock::now() - mid, std::chrono::milliseconds(300));
    RunPumping([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    EXPECT_EQ(trims, 1);
    ASSERT_TRUE(Request(3, "a.js", std::string(2000, 'x'), r));
    EXPECT_EQ(trims, 2);
    RunPumping([] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
    EXPECT_EQ(trims, 2);
    IpcToolServerHooks() = saved;
}

TEST_F(IpcServerTest, AFailingProcedureAnswersWithAnErrorAtOnce) {
    RegisterIpcToolProc(2, [](const std::string&, const std::string&, std::string&, int, const std::string&) -> bool {
        throw std::runtime_error("the check broke");
    });
    std::vector<std::string> logged;
    SetErrorLogHook([&](const std::string& text) { logged.push_back(text); });
    IpcToolHooks().AnswerTimeoutMs = 60000;
    Start(IpcToolServerId(2), 0);
    std::string r = "old";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Request(2, "a.js", "x", r));
    // Well before the wait would have timed out: the error reply ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(r, "");
    SetErrorLogHook(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("the check broke"), std::string::npos) << logged[0];
}

TEST_F(IpcServerTest, ParserToolReadsOnlyJsonObjects) {
    std::string answer;
    RegisterIpcToolProc(1, [&answer](const std::string&, const std::string&, std::string& result, int,
                                     const std::string&) {
        result = answer;
        return true;
    });
    Start(IpcToolServerId(1), 0);
    struct {
        const char* Answer;
        bool Request;  // IpcToolRequest's answer
        bool Parsed;
    } cases[] = {
        {"{\"body\":[]}", true, true}, {"", true, false},       {"[1,2]", true, false},
        {"{\"body\":", true, false},   {"\"text\"", true, false}, {"{}", true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        answer = c.Answer;
        std::string r;
        EXPECT_EQ(Request(1, "a.js", "var a;", r), c.Request);
        EXPECT_EQ(r, c.Answer);
        IPtr<IJsonObject> json;
        int offset = 2;
        bool parsed = false;
        RunPumping([&] { parsed = GetJsParserIpcTool()->Parse("var a;", "a.js", json, offset); });
        EXPECT_EQ(parsed, c.Parsed);
        EXPECT_EQ(bool(json), c.Parsed);
    }
}

}  // namespace
}  // namespace orvik
