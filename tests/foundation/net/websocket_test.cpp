/*
 * Drives TWebSocketClient against small servers on the loopback interface, each scripted as a
 * lambda or by EchoServer, and finally against the inspector of a real node process. The client's
 * handlers record messages and closes in Seen, while the server side records the frames it reads
 * in Received; both are locked, because other threads fill them while the test thread looks. A
 * test usually attaches Seen, opens the client, waits for a count or a close, and then compares
 * both records. Two parameterized suites feed the client broken frames and bad handshake answers.
 * Objects captured by a server or handler are declared ahead of it, so that they are destroyed
 * later.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "foundation/net/http.h"
#include "foundation/threads/thread.h"
#include "foundation/net/websocket.h"
#include "support/loopback_server.h"
#include "support/websocket_server.h"
#include "support/test_util.h"

// POSIX leaves it to the program to declare this; NodeInspector hands it to node so that the child
// gets the test's environment.
extern char** environ;

using namespace orvik;
using namespace std::chrono;
using testnet::LoopbackServer;

namespace {

using testnet::CloseCode;
using testnet::CloseFrame;
using testnet::Frame;
using testnet::ReadFrame;
using testnet::ServerHandshake;
using testnet::WsFrame;

// What the client's handlers saw, from its reader thread. Declare it before the client: the
// client's destructor may still report the close.
struct Seen {
    // Guards both vectors. Tests take it too when they read the vectors while the reader thread
    // may still append.
    std::mutex lock;
    // Shared by messages and closes, so a waiter can be woken by the other kind of event; the
    // predicates in the wait methods sort that out.
    std::condition_variable changed;
    std::vector<std::pair<std::string, bool>> messages;
    std::vector<std::pair<int, std::string>> closes;

    // Call this before Open: a server may send right after the handshake, and a message that
    // arrives with no handler set would be missing from the record.
    void Attach(TWebSocketClient& c) {
        c.OnMessage = [this](TWebSocketClient*, const std::string& data, bool binary) {
            std::lock_guard l(lock);
            messages.emplace_back(data, binary);
            changed.notify_all();
        };
        c.OnClose = [this](TWebSocketClient*, int code, const std::string& reason) {
            std::lock_guard l(lock);
            closes.emplace_back(code, reason);
            changed.notify_all();
        };
    }
    // Waits until n messages have arrived in total since Attach, not n further ones. Returns at
    // once if they are there already and false on timeout. The lock is released on return, so
    // callers take it again to read.
    bool WaitMessages(size_t n, int timeoutMs = 10000) {
        std::unique_lock l(lock);
        return changed.wait_for(l, milliseconds(timeoutMs), [&] { return messages.size() >= n; });
    }
    bool WaitClose(int timeoutMs = 10000) {
        std::unique_lock l(lock);
        return changed.wait_for(l, milliseconds(timeoutMs), [&] { return !closes.empty(); });
    }
};

// The frames a server connection received from the client, for the test to look at.
struct Received {
    std::mutex lock;
    std::vector<WsFrame> frames;
    void Add(const WsFrame& f) {
        std::lock_guard l(lock);
        frames.push_back(f);
    }
    // Returns a copy made under the lock, so a test can examine it while the server is still
    // adding frames.
    std::vector<WsFrame> Frames() {
        std::lock_guard l(lock);
        return frames;
    }
};

// Echoes every data frame back (same type, unmasked) and answers a close.
void EchoServer(int fd, Received& got) {
    // The handshake and the frame reader share this buffer, so bytes that arrive behind the
    // request header are not lost to the first frame.
    std::string buffer;
    if (!ServerHandshake(fd, buffer)) return;
    WsFrame f;
    while (ReadFrame(fd, buffer, f)) {
        got.Add(f);
        // Sending the client's own payload back returns its status code and reason, which
        // completes the closing handshake.
        if (f.opcode == 8) {
            testnet::SendAll(fd, Frame(8, f.payload));
            return;
        }
        // Opcode 1 is text and 2 is binary. Continuations (0) and pongs (10) are recorded above
        // but not echoed, so of a fragmented message just the first piece comes back.
        if (f.opcode == 1 || f.opcode == 2) testnet::SendAll(fd, Frame(f.opcode, f.payload));
    }
}

}  // namespace

TEST(WebSocket, AcceptKeyOfTheProtocolsExample) {
    // This pair is the worked example of RFC 6455, so it checks the key calculation without a
    // connection.
    EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocket, MessagesOfEveryLengthClassRoundTrip) {
    Received got;
    LoopbackServer server([&](int fd, int) { EchoServer(fd, got); });
    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port()) + "/echo")) << client.LastError();
    EXPECT_TRUE(client.IsOpen());

    // lenCode is the 7-bit length field of the frame header: up to 125 it is the length itself,
    // 126 announces a 16-bit length and 127 a 64-bit one.
    struct Case {
        size_t size;
        int lenCode;
    };
    // The sizes sit on both sides of each switch: 125 is the last direct length, 65535 the last
    // that fits 16 bits, and 65536 the first that needs 64.
    const Case cases[] = {{0, 0}, {125, 125}, {126, 126}, {65535, 126}, {65536, 127}};
    size_t expected = 0;
    for (const Case& c : cases) {
        for (bool binary : {false, true}) {
            std::string payload(c.size, '\0');
            // Text stays within a to z and so is valid UTF-8. The binary pattern wraps at 256, and
            // since 7 is odd it runs through every byte value, zero included.
            for (size_t i = 0; i < c.size; ++i) payload[i] = static_cast<char>(binary ? i * 7 : 'a' + i % 26);
            ASSERT_TRUE(binary ? client.SendBinary(payload) : client.SendText(payload));
            ++expected;
            ASSERT_TRUE(seen.WaitMessages(expected)) << c.size;
            std::lock_guard l(seen.lock);
            EXPECT_EQ(seen.messages.back().first, payload) << c.size;
            EXPECT_EQ(seen.messages.back().second, binary);
        }
    }
    // Five sizes in two kinds give ten frames. The server records a frame before echoing it, so
    // once the tenth echo is in, the snapshot is complete.
    auto frames = got.Frames();
    ASSERT_EQ(frames.size(), 10u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].masked) << i;
        EXPECT_TRUE(frames[i].fin) << i;
        // Frames come in pairs per size, text first. Frame 5, for example, belongs to cases[2],
        // 126 bytes, and is the binary one with opcode 2.
        EXPECT_EQ(frames[i].lenCode, cases[i / 2].lenCode) << i;
        EXPECT_EQ(frames[i].opcode, i % 2 ? 2 : 1) << i;
    }
    client.Close();
    EXPECT_EQ(client.State(), TWsState::wsClosed);
    ASSERT_TRUE(seen.WaitClose());
    EXPECT_EQ(seen.closes[0].first, wsCloseNormal);
    // A fresh snapshot is needed, as the earlier copy was taken before the close frame was sent.
    frames = got.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().opcode, 8);
    EXPECT_EQ(CloseCode(frames.back()), wsCloseNormal);
}

TEST(WebSocket, FragmentedMessageWithAPingInsideIsJoined) {
    Received got;
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        if (!ServerHandshake(fd, buffer)) return;
        // The last argument of Frame is the fin bit. This opens a text message that stays
        // unfinished until " world" arrives, with a ping (opcode 9) allowed in between.
        testnet::SendAll(fd, Frame(1, "Hel", false));
        testnet::SendAll(fd, Frame(9, "are you there"));
        // Two frames in one send, the second an empty fragment that must neither end the message
        // nor disturb the joining.
        testnet::SendAll(fd, Frame(0, "lo", false) + Frame(0, "", false));
        // The pause makes it likely that the final fragment reaches the client in a separate read.
        std::this_thread::sleep_for(milliseconds(20));
        testnet::SendAll(fd, Frame(0, " world"));
        // Continuation frames carry opcode 0, so the message's type has to be remembered from its
        // first frame; this one must be reported as binary although a text message came before it.
        testnet::SendAll(fd, Frame(2, std::string("\x01\x02", 2), false) + Frame(0, std::string("\x03", 1)));
        WsFrame f;
        while (ReadFrame(fd, buffer, f)) {
            got.Add(f);
            if (f.opcode == 8) testnet::SendAll(fd, Frame(8, f.payload));
        }
    });
    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open("127.0.0.1", server.Port(), "/")) << client.LastError();
    ASSERT_TRUE(seen.WaitMessages(2));
    {
        std::lock_guard l(seen.lock);
        EXPECT_EQ(seen.messages[0], std::make_pair(std::string("Hello world"), false));
        EXPECT_EQ(seen.messages[1], std::make_pair(std::string("\x01\x02\x03"), true));
    }
    client.Close();
    // The client's close follows its pong on the same connection, so a server that has answered
    // the close has recorded the pong already.
    auto frames = got.Frames();
    ASSERT_GE(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, 10);  // the pong
    EXPECT_EQ(frames[0].payload, "are you there");
    EXPECT_TRUE(frames[0].masked);
}

TEST(WebSocket, ClientSplitsMessagesIntoFragmentsWhenAsked) {
    Received got;
    LoopbackServer server([&](int fd, int) { EchoServer(fd, got); });
    TWebSocketClient client;
    // 250 bytes are to leave as 100, 100 and 50. The first frame carries the text opcode, the
    // later ones 0, and the third alone has fin set.
    client.FragmentSize = 100;
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port())));
    std::string text(250, 'q');
    ASSERT_TRUE(client.SendText(text));
    client.Close();
    auto frames = got.Frames();
    // At least three and not exactly three, because the close frame is recorded as well.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].opcode, 1);
    EXPECT_FALSE(frames[0].fin);
    EXPECT_EQ(frames[1].opcode, 0);
    EXPECT_FALSE(frames[1].fin);
    EXPECT_EQ(frames[2].opcode, 0);
    EXPECT_TRUE(frames[2].fin);
    EXPECT_EQ(frames[0].payload + frames[1].payload + frames[2].payload, text);
}

TEST(WebSocket, CloseFromTheServerIsAnsweredAndReported) {
    Received got;
    std::promise<void> serverDone;
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        if (!ServerHandshake(fd, buffer)) return;
        // One send for the three frames, so that "after" is probably in the client's buffer
        // already when it handles the close.
        testnet::SendAll(fd, Frame(1, "before") + CloseFrame(1001, "going away") + Frame(1, "after"));
        WsFrame f;
        while (ReadFrame(fd, buffer, f)) got.Add(f);
        serverDone.set_value();
    });
    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port()) + "/"));
    ASSERT_TRUE(seen.WaitClose());
    {
        std::lock_guard l(seen.lock);
        ASSERT_EQ(seen.closes.size(), 1u);
        EXPECT_EQ(seen.closes[0], std::make_pair(1001, std::string("going away")));
        ASSERT_EQ(seen.messages.size(), 1u);  // nothing after the close frame
        EXPECT_EQ(seen.messages[0].first, "before");
    }
    EXPECT_EQ(client.State(), TWsState::wsClosed);
    // A send on a closed connection must report failure to the caller.
    EXPECT_FALSE(client.SendText("late"));
    auto start = steady_clock::now();
    client.Close();  // the reader has ended already: nothing to wait for
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 1500);
    // The close can be reported before the server has read the client's answer. Waiting for the
    // server's loop to end makes the frame count below final.
    ASSERT_EQ(serverDone.get_future().wait_for(seconds(10)), std::future_status::ready);
    auto frames = got.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].opcode, 8);
    EXPECT_EQ(CloseCode(frames[0]), 1001);
    // The explicit Close above must not report the same end a second time.
    EXPECT_EQ(seen.closes.size(), 1u);
}

struct BrokenPeerCase {
    const char* name;
    std::string bytes;    // sent after the handshake, then the server closes
    int closeCodeSent;    // the close code the client must send, -1 for none
    const char* errorPart;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the case name instead of raw bytes.
void PrintTo(const BrokenPeerCase& c, std::ostream* os) { *os << c.name; }

class WebSocketBrokenPeer : public ::testing::TestWithParam<BrokenPeerCase> {};

TEST_P(WebSocketBrokenPeer, EndsWithAReportedErrorAndNoCrash) {
    const BrokenPeerCase& c = GetParam();
    Received got;
    std::promise<void> serverDone;
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        if (!ServerHandshake(fd, buffer)) return;
        testnet::SendAll(fd, c.bytes);
        WsFrame f;
        // A protocol error makes the client close at once; otherwise the server hangs up here.
        if (c.closeCodeSent >= 0)
            while (ReadFrame(fd, buffer, f, 2000)) got.Add(f);
        serverDone.set_value();
    });
    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_TRUE(seen.WaitClose());
    {
        std::lock_guard l(seen.lock);
        // The handler gets the abnormal code even where the client sends 1002 to the peer: the
        // code sent and the code reported are separate things.
        EXPECT_EQ(seen.closes[0].first, wsCloseAbnormal);
        EXPECT_NE(seen.closes[0].second.find(c.errorPart), std::string::npos) << seen.closes[0].second;
        // Pieces of an unfinished or invalid message must not reach the handler, not even the
        // "part" of ClosedMidMessage.
        EXPECT_TRUE(seen.messages.empty());
    }
    EXPECT_EQ(client.LastError(), seen.closes[0].second);
    EXPECT_FALSE(client.IsOpen());
    client.Close();
    ASSERT_EQ(serverDone.get_future().wait_for(seconds(10)), std::future_status::ready);
    // For the cases marked -1 the server hangs up without reading, so there is nothing recorded to
    // check.
    if (c.closeCodeSent >= 0) {
        auto frames = got.Frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].opcode, 8);
        EXPECT_EQ(CloseCode(frames[0]), c.closeCodeSent);
    }
}

// A final binary frame whose 64-bit length, written high byte first, is 2^40: 00 00 01 00 00 00 00
// 00. Just 10000 payload bytes follow before the server hangs up, so the client must cope with a
// length that is far beyond what arrives.
std::string HugeHeader() {
    std::string h = "\x82\x7F";
    uint64_t n = uint64_t(1) << 40;
    for (int i = 7; i >= 0; --i) h += static_cast<char>((n >> (i * 8)) & 0xFF);
    return h + std::string(10000, 'z');
}

// ClosedMidFrame announces 0x03E8, or 1000, bytes and delivers ten. In MaskedServerFrame the byte
// 0x82 is the mask bit plus length 2, and 60 60 under the key 01 02 03 04 gives "ab", so the
// masking is its sole offence. ReservedBits sets the bit 0x40 beside fin and text; its explicit
// length 2 keeps the zero byte, at which a plain literal would end. LongControlFrame is one byte
// over the 125 allowed for control frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketBrokenPeer,
    ::testing::Values(BrokenPeerCase{"ClosedMidFrame", "\x81\x7E\x03\xE8" + std::string(10, 'a'), -1, "middle of a frame"},
                      BrokenPeerCase{"ClosedInsideAHeader", "\x81", -1, "middle of a frame"},
                      BrokenPeerCase{"ClosedMidMessage", Frame(1, "part", false), -1, "middle of a frame"},
                      BrokenPeerCase{"ClosedWithoutCloseFrame", std::string(), -1, "without a close frame"},
                      BrokenPeerCase{"HugeFrameLength", HugeHeader(), -1, "middle of a frame"},
                      BrokenPeerCase{"MaskedServerFrame", "\x81\x82\x01\x02\x03\x04\x60\x60", 1002, "masked"},
                      BrokenPeerCase{"ReservedBits", std::string("\xC1\x00", 2), 1002, "reserved"},
                      BrokenPeerCase{"LongControlFrame", Frame(9, std::string(126, 'p')), 1002, "control frame"},
                      BrokenPeerCase{"FragmentedControlFrame", Frame(9, "p", false), 1002, "control frame"},
                      BrokenPeerCase{"StrayContinuation", Frame(0, "x"), 1002, "continuation"},
                      BrokenPeerCase{"MessageInsideAMessage", Frame(1, "a", false) + Frame(1, "b"), 1002, "inside"},
                      BrokenPeerCase{"UnknownOpcode", Frame(3, "x"), 1002, "unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocket, EmptyMessageAtTheEndOfAChunkIsDeliveredAtOnce) {
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        if (!ServerHandshake(fd, buffer)) return;
        testnet::SendAll(fd, Frame(1, "x") + Frame(1, ""));
        // Keeps the connection open and silent. A client that delivers a message only when further
        // bytes come in would run into the timeout of WaitMessages.
        testnet::WaitPeerClosed(fd);
    });
    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_TRUE(seen.WaitMessages(2));
    std::lock_guard l(seen.lock);
    EXPECT_EQ(seen.messages[1].first, "");
}

struct HandshakeCase {
    const char* name;
    std::string answer;  // empty: the server answers correctly
    const char* errorPart;
};

// Same purpose as the overload for BrokenPeerCase: readable case names in failures.
void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

class WebSocketHandshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(WebSocketHandshake, BadAnswersAreRefused) {
    const HandshakeCase& c = GetParam();
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        // Take the whole request before answering: closing a socket with unread bytes can reset
        // the connection and cost the client the answer.
        testnet::RecvUntil(fd, buffer, "\r\n\r\n");
        testnet::SendAll(fd, c.answer);
        // Holds the connection for up to 5000 ms, longer than the 2000 given to Open, so the
        // client has to give up by itself.
        testnet::WaitPeerClosed(fd, 5000);
    });
    TWebSocketClient client;
    EXPECT_FALSE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port()) + "/x", 2000));
    EXPECT_NE(client.LastError().find(c.errorPart), std::string::npos) << client.LastError();
    EXPECT_EQ(client.State(), TWsState::wsClosed);
}

// The accept value in WrongAcceptKey is well formed, but it belongs to the sample key of
// AcceptKeyOfTheProtocolsExample and not to the key this client sent. EndlessHeader has no blank
// line in its 20000 bytes, so the client needs a limit on the header size.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebSocketHandshake,
    ::testing::Values(
        HandshakeCase{"NotFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "404"},
        HandshakeCase{"WrongAcceptKey",
                      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
                      "not valid"},
        HandshakeCase{"NoAnswer", "", "No answer"},
        HandshakeCase{"EndlessHeader", std::string(20000, 'h'), "too long"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocket, UrlsAndConnectionsThatCannotOpen) {
    // One client serves all the cases, so a failed Open must leave it usable for the next, with
    // LastError replaced each time.
    TWebSocketClient client;
    // The first four fail on the URL itself: a scheme without support, a foreign scheme, a port
    // above 65535 and a missing host. The last is well formed and fails at connecting, since
    // nothing listens on that port.
    const std::pair<std::string, const char*> cases[] = {
        {"wss://127.0.0.1:1/", "not supported"},
        {"http://127.0.0.1:1/", "Not a WebSocket URL"},
        {"ws://127.0.0.1:99999/", "Not a WebSocket URL"},
        {"ws://:80/", "Not a WebSocket URL"},
        {"ws://127.0.0.1:" + std::to_string(testnet::UnusedPort()) + "/", "refused"},
    };
    for (const auto& [url, part] : cases) {
        EXPECT_FALSE(client.Open(url)) << url;
        EXPECT_NE(client.LastError().find(part), std::string::npos) << url << ": " << client.LastError();
        EXPECT_FALSE(client.SendText("x"));
    }
}

TEST(WebSocket, HandlerMayAnswerFromTheReaderThread) {
    Received got;
    LoopbackServer server([&](int fd, int) {
        std::string buffer;
        if (!ServerHandshake(fd, buffer)) return;
        testnet::SendAll(fd, Frame(1, "question"));
        WsFrame f;
        while (ReadFrame(fd, buffer, f)) {
            got.Add(f);
            if (f.opcode == 8) {
                testnet::SendAll(fd, Frame(8, f.payload));
                return;
            }
        }
    });
    TWebSocketClient client;
    std::promise<void> answered;
    // Runs on the client's reader thread, so neither call may wait for that thread to finish; it
    // would be waiting for itself.
    client.OnMessage = [&](TWebSocketClient* sender, const std::string& data, bool) {
        sender->SendText("answer to " + data);
        sender->Close(4000, "done");  // starts the closing handshake only
        answered.set_value();
    };
    ASSERT_TRUE(client.Open("ws://127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_EQ(answered.get_future().wait_for(seconds(10)), std::future_status::ready);
    // Called from the test thread, this completes the close that the handler began. It must not
    // send a second close frame, hence exactly two frames below and the code still 4000.
    client.Close();
    auto frames = got.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, "answer to question");
    EXPECT_EQ(CloseCode(frames[1]), 4000);
    // The first two payload bytes of a close frame are the status code; the reason starts behind
    // them.
    EXPECT_EQ(frames[1].payload.substr(2), "done");
}

// ---------------------------------------------------------------------------------------------
// Against node's inspector

namespace {

// Appends whatever one read delivers. False covers timeout, end of file and errors alike, so
// callers can just give up. After a hangup poll still reports the descriptor, and read then
// returns the remaining bytes or 0.
bool ReadMore(int fd, std::string& text, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    text.append(chunk, static_cast<size_t>(n));
    return true;
}

// Owns a node process that waits under its inspector, and the read end of a pipe on its stderr. If
// a step of the start fails, FPid stays or becomes -1, which callers check through Started before
// they wait for the port.
class NodeInspector {
public:
    explicit NodeInspector(const std::string& script) {
        int pipeFds[2];
        // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 places on
        // descriptor 2 does not have the flag and survives.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // With no group set in attr, the child leads a process group of its own, so a Ctrl-C meant
        // for the test run does not go to node as well.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Port 0 lets the system choose a free one, which WaitPort then reads from node's output.
        // The argv below points into these strings, so args must outlive the spawn and not change
        // after the pointers are taken.
        std::vector<std::string> args = {"node", "--inspect-brk=127.0.0.1:0", script};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawnp returns the error instead of setting errno and leaves the pid unspecified
        // on failure, hence the reset to -1.
        if (posix_spawnp(&FPid, "node", &actions, &attr, argv.data(), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        // Without this the test itself would hold the write end open, and ReadMore would see no
        // end of file if node died early.
        close(pipeFds[1]);
        FErr = pipeFds[0];
    }
    ~NodeInspector() {
        // The check matters: kill with pid -1 would signal every process the user may signal.
        // waitpid comes after the kill, as node does not exit by itself, and reaps the child.
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        if (FErr >= 0) close(FErr);
    }
    bool Started() const { return FPid > 0; }
    // The port from node's "Debugger listening on ws://127.0.0.1:PORT/..." line.
    int WaitPort(int timeoutMs = 20000) {
        std::string text;
        auto deadline = steady_clock::now() + milliseconds(timeoutMs);
        std::smatch m;
        std::regex re("ws://127\\.0\\.0\\.1:([0-9]+)/");
        while (!std::regex_search(text, m, re)) {
            // The time left is recomputed on each pass, so output that trickles in cannot stretch
            // the overall limit. The result 0 stands for no port found.
            auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            if (left <= 0 || !ReadMore(FErr, text, static_cast<int>(left))) return 0;
        }
        return std::stoi(m[1]);
    }

private:
    pid_t FPid = -1;
    int FErr = -1;
};

}  // namespace

TEST(WebSocket, TalksToNodesInspector) {
    TempDir dir;
    std::string script = dir.Path() + "/idle.js";
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // node starts. The interval keeps node from exiting once the script runs.
    std::ofstream(script) << "setInterval(() => {}, 1000);\n";
    NodeInspector node(script);
    ASSERT_TRUE(node.Started()) << "node is needed for this test and was not found on PATH";
    int port = node.WaitPort();
    ASSERT_GT(port, 0) << "node did not report its inspector port";

    // The list of debugging targets over HTTP.
    std::string list;
    ASSERT_TRUE(GetUrl("http://127.0.0.1:" + std::to_string(port) + "/json", list, 10000)) << list;
    std::smatch m;
    // m holds iterators into list, so list must stay unchanged until Open has taken the address
    // from m[1].
    ASSERT_TRUE(std::regex_search(list, m, std::regex("\"webSocketDebuggerUrl\"\\s*:\\s*\"([^\"]+)\""))) << list;

    Seen seen;
    TWebSocketClient client;
    seen.Attach(client);
    ASSERT_TRUE(client.Open(m[1].str())) << client.LastError();

    // Sends one Runtime.evaluate request and returns the raw reply, or an empty string on failure
    // or timeout. The expression goes into the JSON unescaped, so it must not contain quotes or
    // backslashes.
    auto evaluate = [&](int id, const std::string& expression) -> std::string {
        size_t before;
        {
            std::lock_guard l(seen.lock);
            before = seen.messages.size();
        }
        std::string request = "{\"id\":" + std::to_string(id) +
                              ",\"method\":\"Runtime.evaluate\",\"params\":{\"expression\":\"" + expression + "\"}}";
        if (!client.SendText(request)) return "";
        // The comma ends the number, so that id 2 is not found in a reply to id 20 or 21.
        std::string idText = "\"id\":" + std::to_string(id) + ",";
        // The inspector may send other messages first. With 3 messages before the request, this
        // waits for a 4th, searches from index 3 and, if the reply is not there, waits for a 5th.
        // Each wait has its own timeout.
        for (size_t n = before + 1; seen.WaitMessages(n); ++n) {
            std::lock_guard l(seen.lock);
            for (size_t i = before; i < seen.messages.size(); ++i)
                if (seen.messages[i].first.find(idText) != std::string::npos) return seen.messages[i].first;
        }
        return "";
    };

    std::string reply = evaluate(1, "6*7");
    EXPECT_NE(reply.find("\"value\":42"), std::string::npos) << reply;

    // Round trips: without quick acknowledgements each one waits about 40 ms for the peer.
    std::vector<double> times;
    // Twenty requests with ids 2 to 21. Each expects its own result, so id 2 asks for 1+2 and must
    // get 3, and a stale reply would show.
    for (int id = 2; id < 22; ++id) {
        auto start = steady_clock::now();
        std::string r = evaluate(id, "1+" + std::to_string(id));
        times.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
        ASSERT_NE(r.find("\"value\":" + std::to_string(id + 1)), std::string::npos) << r;
    }
    std::sort(times.begin(), times.end());
    // Index 10 of the 20 sorted times, the upper of the two middle values. A median lets a few
    // slow trips on a busy machine pass, while a delay on every trip fails.
    EXPECT_LT(times[times.size() / 2], 40.0) << "median round trip in ms";
    client.Close();
}
