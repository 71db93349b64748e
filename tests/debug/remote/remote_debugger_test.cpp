// The request/response debugger base: its transport's life, messages handed on, the blocking
// request against the test clock, the pending requests, and a peer that closes the connection.
#include <gtest/gtest.h>

#include <atomic>

#include "debug/framework/debugger_manager.h"
#include "debug/remote/remote_debugger.h"
#include "foundation/core/shared_lock.h"
#include "foundation/core/tick_hook.h"
#include "foundation/net/socket_transport.h"
#include "foundation/text/json.h"
#include "foundation/threads/waits.h"
#include "support/loopback_server.h"
#include "tests/debug/remote/compact_json.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {
namespace {

// A transport that connects as told and records what is sent; OnSend may answer at once.
class TFakeTransport : public TCustomTransportClient {
public:
    explicit TFakeTransport(bool connects) : TCustomTransportClient(true), FConnects(connects) {}
    bool Send(const std::string& data, int) override {
        // Recorded before OnSend runs, so a callback that looks at Sent already finds the message
        // being answered.
        Sent.push_back(data);
        if (OnSend) OnSend(data);
        return true;
    }
    std::vector<std::string> Sent;
    std::function<void(const std::string&)> OnSend;

protected:
    bool DoConnect() override { return FConnects; }

private:
    bool FConnects;
};

// Handled messages are stored under FLock because a real transport may deliver them on another
// thread than the test's. The tests read Raw, Messages and Kinds directly only where they call
// TransportReceived themselves; with a live socket they go through GetMessages.
class TTestRemoteDebugger : public TRemoteDebugger {
public:
    TTestRemoteDebugger() { Name = "remote test"; }
    std::unique_ptr<TCustomTransportClient> CreateTransport() override {
        // A null result stands for a debugger that has no transport to offer, and Connect must
        // then give false.
        if (MakeTransport) return MakeTransport();
        return nullptr;
    }
    bool HandleRawMessage(const std::string& text, int kind) override {
        // With position 0 rfind matches at the start only, so this is a prefix test. Returning
        // true claims the text, which then never reaches HandleJsonMessage.
        if (text.rfind("raw", 0) != 0) return false;
        std::lock_guard lock(FLock);
        Raw.push_back(text);
        return true;
    }
    void HandleJsonMessage(IJsonObject& message, int kind) override {
        std::lock_guard lock(FLock);
        Messages.push_back(CompactJson(message.FormatJSON(0)));
        Kinds.push_back(kind);
    }
    bool Disconnect() override {
        // Counts calls whatever their result, the test's own calls included.
        ++Disconnects;
        // Once set, the flag stays set, so a single call from another thread is still seen at the
        // end of the test.
        if (!IsMainThread()) DisconnectOffMain = true;
        return TRemoteDebugger::Disconnect();
    }
    std::vector<std::string> GetMessages() {
        // Returns a copy made under the lock, so the caller can compare it while more messages
        // arrive.
        std::lock_guard lock(FLock);
        return Messages;
    }
    std::function<std::unique_ptr<TCustomTransportClient>()> MakeTransport;
    std::vector<std::string> Raw, Messages;
    std::vector<int> Kinds;
    std::atomic<int> Disconnects{0};
    std::atomic<bool> DisconnectOffMain{false};

private:
    std::mutex FLock;
};

std::atomic<uint64_t> gClock{1000};
uint64_t TestClock() { return gClock.fetch_add(5); }  // every look at the clock moves it on

class RemoteDebuggerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        DebuggerManager().Clear();
        D = std::make_unique<TTestRemoteDebugger>();
    }
    void TearDown() override {
        SetTickCountTestHook(nullptr);
        // The debugger goes before the pump, so main-thread work still queued runs with it already
        // gone and before the next test starts.
        D.reset();
        PumpFor(20);
        DebuggerManager().Clear();
    }
    // Installs the fake directly, without Connect. The debugger owns it; the returned pointer is
    // good only while it keeps that transport.
    TFakeTransport* UseFake(bool connects = true) {
        auto t = std::make_unique<TFakeTransport>(connects);
        TFakeTransport* raw = t.get();
        D->SetTransport(std::move(t));
        return raw;
    }
    std::unique_ptr<TTestRemoteDebugger> D;
};

TEST_F(RemoteDebuggerTest, ConnectAndDisconnect) {
    D->MakeTransport = [] { return std::make_unique<TFakeTransport>(false); };
    EXPECT_FALSE(D->Connect());
    // A transport that failed to connect must not be left behind.
    EXPECT_FALSE(D->Transport);
    D->MakeTransport = nullptr;
    EXPECT_FALSE(D->Connect());
    // Disconnecting with nothing connected counts as success.
    EXPECT_TRUE(D->Disconnect());
    D->MakeTransport = [] { return std::make_unique<TFakeTransport>(true); };
    EXPECT_TRUE(D->Connect());
    EXPECT_TRUE(D->Transport);
    EXPECT_TRUE(D->Disconnect());
    EXPECT_FALSE(D->Transport);
}

TEST_F(RemoteDebuggerTest, SendText) {
    D->SendText("{}");  // no transport: nothing

    TFakeTransport* t = UseFake();
    // Empty text must not even produce an empty frame.
    D->SendText("");
    EXPECT_TRUE(t->Sent.empty());
    D->SendText("{\"a\":1}");
    ASSERT_EQ(t->Sent.size(), 1u);
    EXPECT_EQ(t->Sent[0], TCustomTransport::FrameText("{\"a\":1}"));
}

TEST_F(RemoteDebuggerTest, MessagesRawAndParsed) {
    // Neither text starts with "raw", and neither is a JSON object, so both are dropped; valid
    // JSON such as an array is not enough.
    D->TransportReceived("not json", 0);
    D->TransportReceived("[1,2]", 0);
    D->TransportReceived("raw {\"a\":1}", 0);
    D->TransportReceived("{\"b\":2}", 7);
    EXPECT_EQ(D->Raw, std::vector<std::string>{"raw {\"a\":1}"});
    EXPECT_EQ(D->Messages, std::vector<std::string>{"{\"b\":2}"});
    EXPECT_EQ(D->Kinds, std::vector<int>{7});
}

TEST_F(RemoteDebuggerTest, PendingRequests) {
    TRDAsyncResponseInfo info;
    info.Kind = 2;
    info.Request.NodeKind = 9;
    D->Responses->Add("12", 12, info);
    // The same info is changed and added again: entry 12 must have kept its own copy, and still
    // gives Kind 2 below.
    info.Kind = 3;
    D->Responses->Add("5", 5, info);
    TRDAsyncResponseInfo got;
    EXPECT_FALSE(D->Responses->Take(7, got, true));
    EXPECT_EQ(D->Responses->Count(), 2);
    // The last argument decides whether the entry is removed: false only looks, leaving the count
    // at 2, while true takes it out and leaves 1.
    ASSERT_TRUE(D->Responses->Take(12, got, false));
    EXPECT_EQ(got.Kind, 2);
    EXPECT_EQ(got.Request.NodeKind, 9);
    EXPECT_EQ(D->Responses->Count(), 2);
    ASSERT_TRUE(D->Responses->Take(12, got, true));
    EXPECT_EQ(D->Responses->Count(), 1);
    EXPECT_FALSE(D->Responses->Take(12, got, true));
    ASSERT_TRUE(D->Responses->Take(5, got, true));
    EXPECT_EQ(got.Kind, 3);
}

TEST_F(RemoteDebuggerTest, APeerClosingEndsTheSessionOnceOnTheMainThread) {
    // Declared before the peer, whose connection handler reads it by reference, so it outlives the
    // server.
    std::atomic<bool> close{false};
    testnet::LoopbackServer peer([&](int fd, int) {
        testnet::SendAll(fd, TCustomTransport::FrameText("{\"event\":\"hello\"}"));
        while (!close.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    D->MakeTransport = [&] { return std::make_unique<TSocketTransportClient>(peer.Port(), "127.0.0.1", true); };
    ASSERT_TRUE(D->Connect());
    // Set by hand, as no program is launched here; its return to false is the sign that the
    // session has ended.
    D->Running.store(true);
    ASSERT_TRUE(PumpUntil([&] { return D->GetMessages().size() == 1; }, 5000));
    EXPECT_EQ(D->GetMessages()[0], "{\"event\":\"hello\"}");
    close.store(true);
    ASSERT_TRUE(PumpUntil([&] { return !D->Running.load(); }, 5000));
    // Leaves time for a second Disconnect to show up before the calls are counted.
    PumpFor(100);
    EXPECT_EQ(D->Disconnects.load(), 1);
    EXPECT_FALSE(D->DisconnectOffMain.load());
    EXPECT_FALSE(D->Transport);
    // Disconnecting again after the session has ended still succeeds. It comes after the count
    // check because this call raises the counter to 2.
    EXPECT_TRUE(D->Disconnect());
}

}  // namespace
}  // namespace orvik::test
