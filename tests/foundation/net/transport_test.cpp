/*
 * Checks a transport that cuts a byte stream into messages by their Content-Length header, or
 * passes chunks through unframed. The first half needs no network: RecordingTransport stores what
 * is sent, and chunks are fed by hand to HandleReceived, which keeps incomplete data in Pending
 * and calls OnMessage for finished bodies. The second half runs the socket client against a
 * loopback server, where messages come in on the client's reader thread. Inbox carries messages
 * and disconnect reports from there to the waiting test thread under one lock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/core/helpers.h"
#include "foundation/net/socket_transport.h"
#include "foundation/threads/thread.h"
#include "support/loopback_server.h"

using namespace orvik;
using namespace std::chrono;
using testnet::LoopbackServer;

namespace {

// A transport that keeps what it sends and collects what it receives.
class RecordingTransport : public TCustomTransport {
public:
    // Installs its own handler, so a test that needs a transport without one has to clear
    // OnMessage afterwards.
    explicit RecordingTransport(bool framing) : TCustomTransport(framing) {
        OnMessage = [this](const std::string& text, int tag, void* source) {
            Messages.push_back(text);
            Tags.push_back(tag);
        };
    }
    // Stands in for the wire. The data is appended, so Sent shows the complete byte sequence
    // however many calls it was passed in.
    bool Send(const std::string& data, int) override {
        Sent += data;
        return true;
    }
    std::string Sent;
    std::vector<std::string> Messages;
    std::vector<int> Tags;
};

// Messages that arrive on a reader thread, with a wait for them.
struct Inbox {
    // Guards messages and disconnects, which a reader thread changes while the test thread waits
    // on them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> messages;
    int disconnects = 0;

    void Add(const std::string& m) {
        std::lock_guard l(lock);
        messages.push_back(m);
        changed.notify_all();
    }
    void Disconnected() {
        std::lock_guard l(lock);
        ++disconnects;
        changed.notify_all();
    }
    // Waits for at least n messages, so ones that came before the call count and extra ones do no
    // harm. False means that the time-out passed first.
    bool WaitCount(size_t n, int timeoutMs = 10000) {
        std::unique_lock l(lock);
        return changed.wait_for(l, milliseconds(timeoutMs), [&] { return messages.size() >= n; });
    }
    // The count is a running total, so a test that reconnects has to ask for the sum over its
    // connections so far.
    bool WaitDisconnects(int n, int timeoutMs = 10000) {
        std::unique_lock l(lock);
        return changed.wait_for(l, milliseconds(timeoutMs), [&] { return disconnects >= n; });
    }
    // Returns a copy, so the caller compares without holding the lock while the reader may still
    // add.
    std::vector<std::string> Messages() {
        std::lock_guard l(lock);
        return messages;
    }
};

}  // namespace

TEST(Transport, FramedBodyIsExactlyTheHeaderTheBodyAndALineEnd) {
    RecordingTransport t(true);
    EXPECT_TRUE(t.SendText("{}", 0));
    // The announced length includes the line end that follows the body: 2 bytes of "{}" and 2 of
    // CR LF make 4. The whole frame is 17 + 4 + 2 + 2 = 25 bytes.
    const std::string expected = "Content-Length: 4\r\n\r\n{}\r\n";
    EXPECT_EQ(expected.size(), 25u);
    EXPECT_EQ(t.Sent, expected);

    RecordingTransport big(true);
    // 998 + 2 = 1000, so the line end pushes the length from three digits to four.
    std::string body(998, 'x');
    big.SendText(body, 0);
    EXPECT_EQ(big.Sent, "Content-Length: 1000\r\n\r\n" + body + "\r\n");

    // Without framing neither the header nor the line end is added.
    RecordingTransport raw(false);
    raw.SendText("{}", 0);
    EXPECT_EQ(raw.Sent, "{}");
}

TEST(Transport, SequenceStartsAtOneAndCounts) {
    RecordingTransport t(true);
    EXPECT_EQ(t.NextSequence(), 1);
    EXPECT_EQ(t.NextSequence(), 2);
    // The counter holds the next number to hand out, so after 1 and 2 it stands at 3.
    EXPECT_EQ(t.Sequence.load(), 3);
}

// One way of cutting a stream into chunks, with what must have been delivered after each of them.
struct CutCase {
    const char* name;
    bool framing;
    std::vector<std::string> chunks;
    // Messages expected after each chunk (cumulative).
    std::vector<std::vector<std::string>> after;
    std::string pending;  // what is left pending at the end
};

class TransportCutting : public ::testing::TestWithParam<CutCase> {};

TEST_P(TransportCutting, DeliversWholeMessagesInOrder) {
    const CutCase& c = GetParam();
    RecordingTransport t(c.framing);
    // Has to stop the test on a mismatch, since the loop indexes both vectors with the same i.
    ASSERT_EQ(c.chunks.size(), c.after.size());
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        // The tag 7 is a marker, which has to come back unchanged with the messages.
        t.HandleReceived(c.chunks[i], 7, nullptr);
        // Compares after each chunk, not just at the end, so a message that is held back until the
        // next chunk arrives fails too.
        EXPECT_EQ(t.Messages, c.after[i]) << "after chunk " << i;
    }
    EXPECT_EQ(t.Pending(), c.pending);
    for (int tag : t.Tags) EXPECT_EQ(tag, 7);
}

// GoogleTest finds this by its name and prints the case's name instead of the raw contents of the
// struct.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// The length 4 covers "{}" and its line end, so a receiver delivers both as the body.
const std::string kOwn = "Content-Length: 4\r\n\r\n{}\r\n";
// The length 2 covers the body alone, and nothing follows it.
const std::string kStd = "Content-Length: 2\r\n\r\n{}";

// The cases cover clean cuts, header variants, unusable lengths and stray text. In
// ThreeChunksOneMessage the body {"a":"hello"} is 13 bytes, split 5 + 8, so it is delivered with
// the third chunk. StrayChunkWithoutALineEnd glues "garbage" to the next header, which must still
// be found. BinaryBytesSurvive passes its size, 21 bytes of header and 3 of body, because a plain
// literal would stop at the zero byte. The names become part of the test names, so they have to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportCutting,
    ::testing::Values(
        CutCase{"OwnFrameKeepsItsLineEnd", true, {kOwn}, {{"{}\r\n"}}, ""},
        CutCase{"StandardPeerDeliversBodyAlone", true, {"Content-Length: 2\r\n\r\n{}"}, {{"{}"}}, ""},
        CutCase{"ThreeChunksOneMessage",
                true,
                {"Content-Len", "gth: 13\r\n\r\n{\"a\":", "\"hello\"}"},
                {{}, {}, {"{\"a\":\"hello\"}"}},
                ""},
        CutCase{"TwoFramesInOneChunk",
                true,
                {"Content-Length: 3\r\n\r\n[1]Content-Length: 3\r\n\r\n[2]"},
                {{"[1]", "[2]"}},
                ""},
        CutCase{"FrameAndAHalf",
                true,
                {"Content-Length: 3\r\n\r\n[1]Content-Length: 3\r\n\r\n[", "2]"},
                {{"[1]"}, {"[1]", "[2]"}},
                ""},
        CutCase{"LowerCaseName", true, {"content-length: 2\r\n\r\n{}"}, {{"{}"}}, ""},
        CutCase{"SpacesAroundTheColon", true, {"  Content-Length  :   2 \r\n\r\n{}"}, {{"{}"}}, ""},
        CutCase{"NotTheFirstHeaderLine",
                true,
                {"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}"},
                {{"{}"}},
                ""},
        CutCase{"ZeroLengthFrameDoesNotHoldBackTheNext",
                true,
                {"Content-Length: 0\r\n\r\nContent-Length: 2\r\n\r\n{}"},
                {{"{}"}},
                ""},
        CutCase{"ZeroLengthFrameAtTheEnd", true, {"Content-Length: 2\r\n\r\n{}Content-Length: 0\r\n\r\n"}, {{"{}"}}, ""},
        CutCase{"HeaderWithoutLengthIsDropped",
                true,
                {"Content-Type: text/plain\r\n\r\nContent-Length: 2\r\n\r\n{}"},
                {{"{}"}},
                ""},
        CutCase{"NegativeLengthIsDropped", true, {"Content-Length: -2\r\n\r\nContent-Length: 1\r\n\r\n1"}, {{"1"}}, ""},
        CutCase{"NonNumericLengthIsDropped", true, {"Content-Length: 2x\r\n\r\nContent-Length: 1\r\n\r\n1"}, {{"1"}}, ""},
        CutCase{"OverflowingLengthIsDropped",
                true,
                {"Content-Length: 99999999999999999999999\r\n\r\nContent-Length: 1\r\n\r\n1"},
                {{"1"}},
                ""},
        CutCase{"IncompleteBodyStaysPending", true, {"Content-Length: 5\r\n\r\nab"}, {{}}, "Content-Length: 5\r\n\r\nab"},
        CutCase{"RawChunksAreMessages", false, {"Content-Len", "gth: 2\r\n\r\n{}"}, {{"Content-Len"}, {"Content-Len", "gth: 2\r\n\r\n{}"}}, ""},
        CutCase{"StrayLineBeforeFrames",
                true,
                {"Server started\n", kStd, kStd, kStd, kStd, kStd},
                {{}, {"{}"}, {"{}", "{}"}, {"{}", "{}", "{}"}, {"{}", "{}", "{}", "{}"},
                 {"{}", "{}", "{}", "{}", "{}"}},
                ""},
        CutCase{"StrayChunkWithoutALineEnd",
                true,
                {"garbage", kStd, "Content-Length: 3\r\n\r\n[2]"},
                {{}, {"{}"}, {"{}", "[2]"}},
                ""},
        CutCase{"HeaderWithoutAUsableLengthThenFrames",
                true,
                {"Content-Length: abc\r\n\r\n", kStd, "Content-Length: 3\r\n\r\n[2]"},
                {{}, {"{}"}, {"{}", "[2]"}},
                ""},
        CutCase{"StrayOutputBetweenFrames",
                true,
                {"Content-Length: 3\r\n\r\n[1]Debugger attached.\nWaiting...\r\nContent-Length: 3\r\n\r\n[2]"},
                {{"[1]", "[2]"}},
                ""},
        CutCase{"EveryKindOfStrayInOneStream",
                true,
                {"Server started\n", "Content-Length: 3\r\n\r\n[1]", "no line end here",
                 "Content-Length: 3\r\n\r\n[2]", "Content-Length: x\r\n\r\n", "Content-Length: 3\r\n\r\n[3]"},
                {{}, {"[1]"}, {"[1]"}, {"[1]", "[2]"}, {"[1]", "[2]"}, {"[1]", "[2]", "[3]"}},
                ""},
        CutCase{"StrayTextThatNamesTheHeader",
                true,
                {"bad content-length header\n", kStd},
                {{}, {"{}"}},
                ""},
        CutCase{"BodyOfAnUnusableHeaderIsSkipped",
                true,
                {"Content-Length: ?\r\n\r\n{\"a\":\"Content-Length\"}", kStd},
                {{}, {"{}"}},
                ""},
        CutCase{"BinaryBytesSurvive",
                true,
                {std::string("Content-Length: 3\r\n\r\na\0b", 24)},
                {{std::string("a\0b", 3)}},
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transport, EmptyDataOrNoHandlerDeliversNothing) {
    RecordingTransport t(true);
    t.HandleReceived("", 0, nullptr);
    EXPECT_TRUE(t.Messages.empty());
    t.OnMessage = nullptr;
    t.HandleReceived("Content-Length: 1\r\n\r\n1", 0, nullptr);
    // A complete frame is used up even when nobody listens, so it does not pile up or reach a
    // handler that is set later.
    EXPECT_TRUE(t.Pending().empty());
}

TEST(Transport, HeaderThatNeverEndsDoesNotGrowWithoutBound) {
    RecordingTransport t(true);
    std::string junk(4096, 'x');
    for (int i = 0; i < 200; ++i) t.HandleReceived(junk, 0, nullptr);  // 800 KiB of it
    // The bound leaves room for one chunk on top of the header limit, far below the 800 KiB fed
    // in.
    EXPECT_LE(t.Pending().size(), TCustomTransport::MaxHeaderSize + junk.size());
    EXPECT_TRUE(t.Messages.empty());
}

TEST(Transport, StrayOutputIsReportedOnceAndPendingStaysBounded) {
    std::vector<std::string> log;
    // The hook refers to the local log, so it is taken out again before this test ends.
    SetErrorLogHook([&](const std::string& text) { log.push_back(text); });
    RecordingTransport t(true);
    size_t mostPending = 0;
    // Each round feeds a stray line, a good frame and a header with an unusable length. The good
    // frame has to come through in all 500 rounds.
    for (int i = 0; i < 500; ++i) {
        t.HandleReceived("progress " + std::to_string(i) + "\n", 0, nullptr);
        t.HandleReceived("Content-Length: 2\r\n\r\n{}", 0, nullptr);
        t.HandleReceived("Content-Length: none\r\n\r\n", 0, nullptr);
        // Sampled after the unusable header, when no good frame has come yet to clear away what
        // may be left of it.
        mostPending = std::max(mostPending, t.Pending().size());
    }
    SetErrorLogHook(nullptr);
    EXPECT_EQ(t.Messages.size(), 500u);
    EXPECT_LE(mostPending, 64u);
    ASSERT_EQ(log.size(), 1u);
    // The first stray line, "progress 0" with its line feed, is 9 + 1 + 1 = 11 bytes, so the
    // single report is about that one and the later ones stay silent.
    EXPECT_NE(log[0].find("dropped 11 bytes"), std::string::npos) << log[0];
}

TEST(Transport, HugeAnnouncedLengthIsCollectedAsItArrives) {
    RecordingTransport t(true);
    const std::string header = "Content-Length: 1099511627776\r\n\r\n";  // 2^40
    t.HandleReceived(header, 0, nullptr);
    std::string chunk(4096, 'y');
    for (int i = 0; i < 16; ++i) t.HandleReceived(chunk, 0, nullptr);
    EXPECT_TRUE(t.Messages.empty());
    // The header stays in Pending until its body is complete: 33 bytes of header and 16 * 4096 =
    // 65536 of body make 65569.
    EXPECT_EQ(t.Pending().size(), header.size() + 16 * 4096);
    EXPECT_LT(t.Pending().capacity(), size_t(16) << 20);  // nothing sized from the header
}

// ---------------------------------------------------------------------------------------------
// Over a real connection

TEST(SocketTransport, ExchangesFramedMessagesWithAPeer) {
    std::promise<std::string> serverGot;
    LoopbackServer server([&](int fd, int) {
        // The reply comes in three chunks, cut inside the header and inside the body.
        std::string reply = "Content-Length: 10\r\n\r\n{\"id\":1}\r\nContent-Length: 2\r\n\r\n{}";
        // The first frame is 22 bytes of header and 10 of body. The first cut, at 8, leaves just
        // "Content-"; the second, at 28, falls 6 bytes into the body.
        testnet::SendAll(fd, reply.substr(0, 8));
        // The pauses make it likely that the client gets the pieces in separate reads.
        std::this_thread::sleep_for(milliseconds(30));
        testnet::SendAll(fd, reply.substr(8, 20));
        std::this_thread::sleep_for(milliseconds(30));
        testnet::SendAll(fd, reply.substr(28));
        std::string got;
        // The client's frame is 22 bytes of header, 9 of body and 2 of line end, 33 in all.
        testnet::RecvAtLeast(fd, got, 33);
        serverGot.set_value(got);
        testnet::WaitPeerClosed(fd);
    });
    Inbox inbox;
    TSocketTransportClient client(server.Port(), "127.0.0.1", true);
    void* seenSource = nullptr;
    TThread* readerThread = nullptr;
    // Set before Connect, because the reader may deliver as soon as the connection stands.
    client.OnMessage = [&](const std::string& text, int tag, void* source) {
        seenSource = source;
        readerThread = TThread::CurrentThread();
        // Comes last: the inbox lock makes the two pointers written above visible to the test
        // thread once WaitCount has seen the message.
        inbox.Add(text);
    };
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(client.Connect()) << client.LastError();
    EXPECT_TRUE(client.Connected());
    ASSERT_TRUE(inbox.WaitCount(2));
    EXPECT_EQ(inbox.Messages(), (std::vector<std::string>{"{\"id\":1}\r\n", "{}"}));
    // The source passed with a message is the reader thread object that received it.
    EXPECT_EQ(seenSource, static_cast<void*>(readerThread));
    EXPECT_NE(readerThread, TThread::CurrentThread());

    EXPECT_TRUE(client.SendText("{\"seq\":1}"));
    // The promise keeps its value, so it does not matter whether the server has answered before
    // the future is taken.
    auto got = serverGot.get_future();
    ASSERT_EQ(got.wait_for(seconds(10)), std::future_status::ready);
    // The announced 11 is the 9 bytes of the text and the 2 of the line end.
    EXPECT_EQ(got.get(), "Content-Length: 11\r\n\r\n{\"seq\":1}\r\n");
    EXPECT_TRUE(client.Disconnect());
    EXPECT_FALSE(client.Connected());
    // Sending after Disconnect gives false and does not raise.
    EXPECT_FALSE(client.SendText("{}"));
}

TEST(SocketTransport, RefusedConnectionGivesFalse) {
    TSocketTransportClient client(testnet::UnusedPort(), "127.0.0.1", true);
    // Unlike the bare socket, whose constructor raises, the client turns a refusal into false and
    // a text in LastError.
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.LastError().empty());
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Send("x", 0));
}

TEST(SocketTransport, DisconnectWithoutConnectionSucceedsAndReports) {
    // An empty host falls back to localhost. The port does not matter here, as Connect is not
    // called.
    TSocketTransportClient client(1, "", true);
    EXPECT_EQ(client.Host(), "localhost");
    int reported = 0;
    client.OnDisconnected = [&](TCustomTransportClient* sender) {
        EXPECT_EQ(sender, &client);
        ++reported;
    };
    // Closing what was never open counts as success and still reports, so a caller can rely on one
    // report for this call.
    EXPECT_TRUE(client.Disconnect());
    EXPECT_EQ(reported, 1);
}

TEST(SocketTransport, DisconnectReturnsWhileTheReaderIsBlocked) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler sends nothing and keeps the connection open, so the client's reader has nothing
    // to wake it but Disconnect.
    LoopbackServer server([&](int fd, int) { released.wait(); });
    Inbox inbox;
    TSocketTransportClient client(server.Port(), "127.0.0.1", true);
    client.OnDisconnected = [&](TCustomTransportClient*) { inbox.Disconnected(); };
    ASSERT_TRUE(client.Connect());
    std::this_thread::sleep_for(milliseconds(50));  // the reader sits in a blocking read
    auto start = steady_clock::now();
    EXPECT_TRUE(client.Disconnect());
    // The limit is wide to allow for a busy machine; what matters is that Disconnect does not wait
    // for the peer.
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 5000);
    EXPECT_EQ(inbox.disconnects, 1);  // from Disconnect itself, not again from the reader
    // Lets the handler return, so that the server can finish when it is destroyed.
    release.set_value();
}

TEST(SocketTransport, PeerClosingMidFrameIsReportedAndAReconnectStartsClean) {
    // The first connection dies in the middle of a frame; the second one is healthy.
    LoopbackServer server([&](int fd, int index) {
        if (index == 0) {
            // Announces 20 bytes and sends 8, so the client is left with an incomplete body when
            // the connection ends.
            testnet::SendAll(fd, "Content-Length: 20\r\n\r\n{\"half\":");
            return;  // closes
        }
        testnet::SendAll(fd, "Content-Length: 7\r\n\r\n{\"n\":2}");
        testnet::WaitPeerClosed(fd);
    });
    Inbox inbox;
    TSocketTransportClient client(server.Port(), "127.0.0.1", true);
    client.OnMessage = [&](const std::string& text, int, void*) { inbox.Add(text); };
    TThread* reportThread = nullptr;
    client.OnDisconnected = [&](TCustomTransportClient*) {
        // Written before the inbox lock is taken, so the test thread can read it after
        // WaitDisconnects.
        reportThread = TThread::CurrentThread();
        inbox.Disconnected();
    };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(inbox.WaitDisconnects(1));
    EXPECT_NE(reportThread, TThread::CurrentThread());  // told by the reader
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(client.LastError().find("closed"), std::string::npos) << client.LastError();
    // The half message is not handed over.
    EXPECT_TRUE(inbox.Messages().empty());
    EXPECT_FALSE(client.SendText("{}"));

    // Half a frame of the dead connection would swallow the start of this one.
    ASSERT_TRUE(client.Connect());
    // Had the 8 old bytes been kept, the missing 12 would be taken from the new stream:
    // "Content-Leng" would complete the old body, and the new frame would lose its header.
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_EQ(inbox.Messages(), (std::vector<std::string>{"{\"n\":2}"}));
    // Still 1: the second connection is open, and connecting again does not report by itself.
    EXPECT_EQ(inbox.disconnects, 1);
}

TEST(SocketTransport, HandlerOnTheReaderThreadMayDisconnect) {
    LoopbackServer server([&](int fd, int) {
        // Both frames go out in one send, so the second is probably already in the client's hands
        // when the first one's handler disconnects.
        testnet::SendAll(fd, "Content-Length: 3\r\n\r\n[1]Content-Length: 3\r\n\r\n[2]");
        testnet::WaitPeerClosed(fd);
    });
    Inbox inbox;
    TSocketTransportClient client(server.Port(), "127.0.0.1", true);
    client.OnMessage = [&](const std::string& text, int, void*) {
        inbox.Add(text);
        // Called on the reader thread itself, so Disconnect must not wait for that thread to end.
        client.Disconnect();  // the rest of this connection's data is not delivered
    };
    client.OnDisconnected = [&](TCustomTransportClient*) { inbox.Disconnected(); };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(inbox.WaitDisconnects(1));
    // Gives a wrongly delivered second message or a second report time to arrive before the counts
    // are checked.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(inbox.Messages(), std::vector<std::string>{"[1]"});
    EXPECT_EQ(inbox.disconnects, 1);
    EXPECT_FALSE(client.Connected());
}

TEST(SocketTransport, ReportOfAPeerThatHangsUpAtOnceMayDisconnect) {
    // The reader may find the connection gone before Connect has returned; the handler that
    // closes the link from the reader thread must find it whole.
    LoopbackServer server([](int, int) {});
    Inbox inbox;
    TSocketTransportClient client(server.Port(), "127.0.0.1", true);
    // Without this flag the handler would call Disconnect, which reports to the handler, which
    // would call Disconnect again without end.
    bool inHandler = false;  // the handler's own Disconnect reports again, inside it
    client.OnDisconnected = [&](TCustomTransportClient* sender) {
        if (!inHandler) {
            inHandler = true;
            bool closed = sender->Disconnect();
            inHandler = false;
            if (closed) inbox.Add("closed by the handler");
        }
        // Both levels pass here. The nested report counts first; the outer one adds its message
        // and then counts, so when 2 * i reports are in, message i is in as well.
        inbox.Disconnected();
    };
    // Repeated because the outcome depends on timing: the peer's close may be seen before or after
    // Connect returns. The counts run on across the rounds, so round 3 waits for 6 reports and 3
    // messages.
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(client.Connect()) << client.LastError();
        // Each loss is told twice: by the reader, then by the handler's own Disconnect.
        ASSERT_TRUE(inbox.WaitDisconnects(2 * i)) << i;
        ASSERT_TRUE(inbox.WaitCount(size_t(i))) << i;
        EXPECT_FALSE(client.Connected());
    }
}

TEST(SocketTransport, UnframedChunksArriveAsMessages) {
    LoopbackServer server([&](int fd, int) {
        testnet::SendAll(fd, "raw text");
        testnet::WaitPeerClosed(fd);
    });
    Inbox inbox;
    // With framing off, what a read brings is handed on as a message, with no header looked for
    // and nothing waited for.
    TSocketTransportClient client(server.Port(), "127.0.0.1", false);
    client.OnMessage = [&](const std::string& text, int, void*) { inbox.Add(text); };
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(inbox.WaitCount(1));
    EXPECT_EQ(inbox.Messages()[0], "raw text");
}
