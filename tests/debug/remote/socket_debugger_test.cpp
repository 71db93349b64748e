// The socket debugger base against a scripted packet peer on 127.0.0.1: framing over real reads,
// a length that is no number, connecting and keeping the socket, and the connection probe.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "debug/framework/debugger_manager.h"
#include "debug/framework/peer_activity.h"
#include "debug/remote/socket_debugger.h"
#include "foundation/core/helpers.h"
#include "foundation/net/socket.h"
#include "foundation/text/json.h"
#include "support/loopback_server.h"
#include "tests/debug/remote/compact_json.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {
namespace {

class TTestSocketDebugger : public TSocketDebugger {
public:
    TTestSocketDebugger() { Name = "socket test"; }
    void HandlePacketText(const std::string& text) override {
        Texts.push_back(text);
        TSocketDebugger::HandlePacketText(text);
    }
    void HandlePacket(IJsonObject& packet) override { Packets.push_back(CompactJson(packet.FormatJSON(0))); }
    bool Disconnect() override {
        ++Disconnects;
        return TSocketDebugger::Disconnect();
    }
    std::vector<std::string> Texts, Packets;
    int Disconnects = 0;
};

// A peer that writes the chunks the test hands it, one send each, and records what it receives.
class TChunkPeer {
public:
    TChunkPeer()
        : Server([this](int fd, int) {
              for (;;) {
                  std::string chunk;
                  {
                      std::unique_lock lock(FLock);
                      FCond.wait_for(lock, std::chrono::milliseconds(20), [&] { return !FChunks.empty() || FClose; });
                      if (FClose && FChunks.empty()) return;
                      if (!FChunks.empty()) {
                          chunk = FChunks.front();
                          FChunks.pop_front();
                      }
                  }
                  if (!chunk.empty()) testnet::SendAll(fd, chunk);
                  std::string got;
                  while (testnet::RecvMore(fd, got, 1)) {
                  }
                  if (!got.empty()) {
                      std::lock_guard lock(FLock);
                      FReceived += got;
                  }
              }
          }) {}
    ~TChunkPeer() { Close(); }
    void Send(const std::string& chunk) {
        std::lock_guard lock(FLock);
        FChunks.push_back(chunk);
        FCond.notify_all();
    }
    void Close() {
        std::lock_guard lock(FLock);
        FClose = true;
        FCond.notify_all();
    }
    std::string Received() {
        std::lock_guard lock(FLock);
        return FReceived;
    }

private:
    std::mutex FLock;
    std::condition_variable FCond;
    std::deque<std::string> FChunks;
    std::string FReceived;
    bool FClose = false;

public:
    // last: its connection threads use the members above until it has gone
    testnet::LoopbackServer Server;
};

class SocketDebuggerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        DebuggerManager().Clear();
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        D = std::make_unique<TTestSocketDebugger>();
        D->Host = "127.0.0.1";
    }
    void TearDown() override {
        D.reset();
        PumpFor(20);
        DebuggerManager().Clear();
    }
    bool ConnectTo(TChunkPeer& peer) {
        D->Port = peer.Server.Port();
        return D->Connect();
    }

    std::unique_ptr<TTestSocketDebugger> D;
    std::vector<std::string> Output;
};

std::string Packet(const std::string& payload) { return std::to_string(payload.size()) + ":" + payload; }

TEST_F(SocketDebuggerTest, FramingOverRealReads) {
    const std::string utf8 = "{\"s\":\"\xC3\xA9 \"}";  // "é" and a blank at its end
    const std::string utf8Packet = Packet(utf8);
    const size_t cut = utf8Packet.size() - 2;  // the read ends right after the blank
    struct Case {
        const char* Name;
        std::vector<std::string> Reads;
        // texts handed on after each read
        std::vector<std::vector<std::string>> After;
        // what waits in the buffer after each read
        std::vector<std::string> Buffer;
    } cases[] = {
        {"one packet", {"7:{\"a\":1}"}, {{"{\"a\":1}"}}, {""}},
        {"two in one read", {"7:{\"a\":1}7:{\"b\":2}"}, {{"{\"a\":1}", "{\"b\":2}"}}, {""}},
        {"split over two reads", {"7:{\"a\"", ":1}"}, {{}, {"{\"a\":1}"}}, {"7:{\"a\"", ""}},
        {"line ends and blanks first", {"\r\n  7:{\"a\":1}"}, {{"{\"a\":1}"}}, {""}},
        {"zero alone waits for its separator", {"0"}, {{}}, {"0"}},
        {"white space alone waits", {" \r\n "}, {{}}, {" \r\n "}},
        {"multi-byte payload cut after a blank",
         {utf8Packet.substr(0, cut), utf8Packet.substr(cut) + "7:{\"n\":2}"},
         {{}, {utf8, "{\"n\":2}"}},
         {utf8Packet.substr(0, cut), ""}},
        {"no JSON object, then a packet", {"3:abc7:{\"a\":1}"}, {{"abc", "{\"a\":1}"}}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChunkPeer peer;
        D = std::make_unique<TTestSocketDebugger>();
        D->Host = "127.0.0.1";
        ASSERT_TRUE(ConnectTo(peer));
        D->Socket->Enabled.store(true);
        std::vector<std::string> want;
        for (size_t i = 0; i < c.Reads.size(); ++i) {
            peer.Send(c.Reads[i]);
            for (const std::string& t : c.After[i]) want.push_back(t);
            // a read that hands nothing on shows only in the buffer: wait for that too, so a
            // slow machine cannot merge this read with the next one
            PumpUntil([&] { return D->Texts.size() >= want.size() && D->ReceiveBuffer == c.Buffer[i]; }, 5000);
            PumpFor(120);
            EXPECT_EQ(D->Texts, want) << "after read " << i;
            EXPECT_EQ(D->ReceiveBuffer, c.Buffer[i]) << "after read " << i;
        }
        EXPECT_TRUE(Output.empty());
        peer.Close();
        D.reset();
    }
}

// Every input fed whole, one byte at a time and in two pieces at each offset gives the same packets
// and the same end.
TEST_F(SocketDebuggerTest, PacketsNeverDependOnHowTheBytesWereRead) {
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<std::string> Texts;
        bool Error;
        std::string Buffer;  // left over, when no error
    } cases[] = {
        {"one packet", "7:{\"a\":1}", {"{\"a\":1}"}, false, ""},
        {"an empty packet before another", "0:5:hello", {"", "hello"}, false, ""},
        {"a length with a leading zero", "03:abc", {"abc"}, false, ""},
        {"a zero alone waits", "0", {}, false, "0"},
        {"blanks and line ends around the length", "\r\n 7 :{\"a\":1}\n2:{}", {"{\"a\":1}", "{}"}, false, ""},
        {"a packet cut short waits", "7:{\"a\":1}9:{\"b\"", {"{\"a\":1}"}, false, "9:{\"b\""},
        {"a length that is no number", "3:abcx:{}", {"abc"}, true, ""},
        {"a blank inside the length", "1 2:ab", {}, true, ""},
        {"multi-byte payload", "6:\"\xC3\xA9\xE2\x82\xAC", {"\"\xC3\xA9\xE2\x82\xAC"}, false, ""},
        {"the separator inside a payload", "3:a:b1::", {"a:b", ":"}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::vector<std::string>> splits{{c.Input}};
        std::vector<std::string> bytes;
        for (char ch : c.Input) bytes.emplace_back(1, ch);
        splits.push_back(bytes);
        for (size_t i = 1; i < c.Input.size(); ++i) splits.push_back({c.Input.substr(0, i), c.Input.substr(i)});
        for (const auto& reads : splits) {
            auto d = std::make_unique<TTestSocketDebugger>();
            for (const std::string& r : reads) d->DataReceived(r);
            const std::string how = ::testing::PrintToString(reads);
            EXPECT_EQ(d->Texts, c.Texts) << how;
            const bool error = !Output.empty();
            EXPECT_EQ(error, c.Error) << how;
            if (!c.Error) EXPECT_EQ(d->ReceiveBuffer, c.Buffer) << how;
            Output.clear();
        }
    }
}

// The watchdog's view of the socket: bytes the program has not read yet are waiting; once read they
// count as received; a closed peer is nothing waiting.
TEST_F(SocketDebuggerTest, PeerDataWaitingAndReceived) {
    TChunkPeer peer;
    ASSERT_TRUE(ConnectTo(peer));
    EXPECT_FALSE(PeerDataWaiting(D.get()));
    peer.Send("7:{\"a\":1}");
    ASSERT_TRUE(PumpUntil([&] { return PeerDataWaiting(D.get()); }, 3000));
    const uint64_t before = PeerDataCount(D.get());
    D->Socket->Enabled.store(true);
    ASSERT_TRUE(PumpUntil([&] { return D->Texts.size() == 1; }, 3000));
    EXPECT_FALSE(PeerDataWaiting(D.get()));
    EXPECT_GT(PeerDataCount(D.get()), before);
    peer.Close();
    PumpFor(200);
    EXPECT_FALSE(PeerDataWaiting(D.get()));
    D->Socket.reset();
    EXPECT_FALSE(PeerDataWaiting(D.get()));
}

TEST_F(SocketDebuggerTest, ALengthThatIsNoNumberEndsTheSession) {
    TChunkPeer peer;
    ASSERT_TRUE(ConnectTo(peer));
    D->Running.store(true);
    D->Socket->Enabled.store(true);
    peer.Send("x:{}");
    ASSERT_TRUE(PumpUntil([&] { return !D->Running.load(); }, 3000));
    EXPECT_TRUE(D->Texts.empty());
    EXPECT_EQ(D->Disconnects, 1);
    ASSERT_FALSE(Output.empty());
    EXPECT_NE(Output.front().find("Protocol error"), std::string::npos) << Output.front();
    EXPECT_TRUE(D->ReceiveBuffer.empty());
    EXPECT_FALSE(D->Socket);
    // what still comes is not piled up
    D->DataReceived("7:{\"a\":1}");
    EXPECT_TRUE(D->ReceiveBuffer.empty());
}

TEST_F(SocketDebuggerTest, ConnectingAndKeepingTheSocket) {
    TChunkPeer peer;
    ASSERT_TRUE(ConnectTo(peer));
    TThreadInetSocket* first = D->Socket.get();
    ASSERT_TRUE(first);
    // no reading before the descendant switches it on
    peer.Send("7:{\"a\":1}");
    PumpFor(200);
    EXPECT_TRUE(D->Texts.empty());
    D->Socket->Enabled.store(true);
    ASSERT_TRUE(PumpUntil([&] { return D->Texts.size() == 1; }, 3000));

    // KeepSocket reuses the live socket: the peer sees no second connection
    D->Options.Include(TDebuggerOption::KeepSocket);
    ASSERT_TRUE(D->Connect());
    EXPECT_EQ(D->Socket.get(), first);
    PumpFor(100);
    EXPECT_EQ(peer.Server.Accepted(), 1);

    // kept: reading stops and pending text is drained into DataReceived
    D->Socket->Enabled.store(false);
    PumpFor(80);
    peer.Send("7:{\"b\":2}");
    PumpFor(150);
    EXPECT_EQ(D->Texts.size(), 1u);
    EXPECT_TRUE(D->Disconnect());
    EXPECT_EQ(D->Socket.get(), first);
    EXPECT_EQ(D->Texts, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));

    // BackEndFlag1 frees it even with KeepSocket
    D->Status.Include(TDebuggerStatus::BackEndFlag1);
    EXPECT_TRUE(D->Disconnect());
    EXPECT_FALSE(D->Socket);

    // without KeepSocket Disconnect frees it
    D->Options.Exclude(TDebuggerOption::KeepSocket);
    ASSERT_TRUE(D->Connect());
    EXPECT_TRUE(D->Socket);
    EXPECT_TRUE(D->Disconnect());
    EXPECT_FALSE(D->Socket);
}

TEST_F(SocketDebuggerTest, ASocketDestroyedElsewhereIsForgotten) {
    TChunkPeer peer;
    ASSERT_TRUE(ConnectTo(peer));
    std::unique_ptr<TThreadInetSocket> elsewhere(D->Socket.get());
    elsewhere.reset();
    EXPECT_FALSE(D->Socket);
    EXPECT_TRUE(D->Disconnect());
    D.reset();  // nothing freed twice
}

TEST_F(SocketDebuggerTest, APortNobodyListensOnGivesFalseAndNoMessage) {
    D->Port = testnet::UnusedPort();
    EXPECT_FALSE(D->Connect());
    EXPECT_FALSE(D->Socket);
    EXPECT_TRUE(Output.empty());
}

TEST_F(SocketDebuggerTest, CheckConnection) {
    {
        TChunkPeer peer;
        ASSERT_TRUE(ConnectTo(peer));
        EXPECT_TRUE(D->CheckConnection(false));
        ASSERT_TRUE(PumpUntil([&] { return peer.Received().size() >= 12; }, 3000));
        EXPECT_EQ(peer.Received(), "4:test4:test");

        // text waiting before the probe reaches DataReceived, or is dropped
        peer.Send("7:{\"a\":1}");
        PumpFor(150);
        EXPECT_TRUE(D->CheckConnection(false));
        EXPECT_EQ(D->Texts, std::vector<std::string>{"{\"a\":1}"});
        peer.Send("7:{\"b\":2}");
        PumpFor(150);
        EXPECT_TRUE(D->CheckConnection(true));
        EXPECT_EQ(D->Texts.size(), 1u);
        EXPECT_TRUE(D->Disconnect());
    }
    TChunkPeer closing;
    ASSERT_TRUE(ConnectTo(closing));
    closing.Close();
    PumpFor(200);
    EXPECT_FALSE(D->CheckConnection(false));
}

}  // namespace
}  // namespace orvik::test
