/*
 * Checks a blocking client socket and its threaded wrapper against a loopback server that runs
 * inside the test process. Most tests borrow the accepted descriptor through ManualPeer, so the
 * test body plays both ends of the connection in a fixed order. In the threaded tests a reader
 * thread moves data from the wire into Pending, and the handler then runs on the main thread. That
 * last step needs the test to run the main thread's queue, usually through PumpUntil, so a test
 * can hold a delivery back by not pumping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "foundation/net/socket.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/loopback_server.h"

using namespace orvik;
using namespace std::chrono;
using testnet::LoopbackServer;

namespace {

// Runs the main thread's queue until Done or about TimeoutMs have passed.
template <class Pred>
bool PumpUntil(Pred done, int timeoutMs = 10000) {
    // The steady clock keeps the limit right when the wall clock is changed.
    auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    while (!done()) {
        // Done is tested before the deadline, so a condition that already holds succeeds whatever
        // the time-out. A predicate that is constantly false turns the call into "run the queue
        // for this long", which several tests use to show that nothing more arrives.
        if (steady_clock::now() > deadline) return false;
        CheckSynchronize(10);
    }
    return true;
}

// A server connection that a test drives by hand: the handler hands the descriptor over and
// waits until the test is done with it.
struct ManualPeer {
    // A promise takes one value, so a peer serves one connection; a second one would make
    // set_value throw.
    std::promise<int> fdPromise;
    std::promise<void> release;
    // Members are initialised in declaration order: the promises and this future have to stand
    // before server, whose handler uses them from another thread.
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server{[this](int fd, int) {
        fdPromise.set_value(fd);
        released.wait();
    }};
    int Fd() {
        // Blocks until the server has accepted. The result is kept because get_future may be
        // called once per promise; 0 marks "not fetched yet".
        if (!FFd) FFd = fdPromise.get_future().get();
        return FFd;
    }
    // The destructor body runs before the members are destroyed, so the handler is no longer
    // parked in released.wait() when server is torn down.
    ~ManualPeer() { release.set_value(); }

private:
    int FFd = 0;
};

}  // namespace

TEST(InetSocket, ConnectionRefusedRaises) {
    uint16_t port = testnet::UnusedPort();
    try {
        // The constructor itself connects, so the refusal surfaces here as an exception.
        TqxInetSocket s("127.0.0.1", port);
        FAIL() << "connected to a port where nothing listens";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code, ECONNREFUSED);
        // The message has to name the port, so that a log line tells which endpoint refused.
        EXPECT_NE(std::string(e.what()).find(std::to_string(port)), std::string::npos) << e.what();
    }
}

TEST(InetSocket, EmptyWriteSendsNothing) {
    ManualPeer peer;
    TqxInetSocket s("127.0.0.1", peer.server.Port());
    // An empty text counts as a successful write of 0 bytes, not as an error. The "abc" that
    // follows is the first thing the peer sees, which shows that nothing went out before it.
    EXPECT_EQ(s.WriteText(""), 0);
    EXPECT_EQ(s.WriteText("abc"), 3);
    std::string got;
    ASSERT_TRUE(testnet::RecvAtLeast(peer.Fd(), got, 3));
    EXPECT_EQ(got, "abc");
}

TEST(InetSocket, ReadTextGivesPendingAfterTheTimeOut) {
    ManualPeer peer;
    TqxInetSocket s("127.0.0.1", peer.server.Port());
    // Pending is filled by hand here, as if an earlier read had left data behind.
    s.Pending = "left over";
    std::string text;
    auto start = steady_clock::now();
    EXPECT_TRUE(s.ReadText(text, 300));
    auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_EQ(text, "left over");
    EXPECT_TRUE(s.Pending.empty());
    EXPECT_GE(waited, 250);  // nothing on the wire: it waits its time-out

    // Nothing pending and nothing arriving: false.
    EXPECT_FALSE(s.ReadText(text, 50));
    // The failed call also empties its output: text still held "left over" from the call before.
    EXPECT_TRUE(text.empty());
}

TEST(InetSocket, ReadTextCollectsPendingAndWireInChunks) {
    ManualPeer peer;
    TqxInetSocket s("127.0.0.1", peer.server.Port());
    // More than several 4096-byte chunks, with a byte pattern that shows order and loss.
    std::string sent;
    // 20000 bytes are four full chunks of 4096 and a rest of 3616. Since 4096 is not a multiple of
    // 26, each chunk starts at another letter, so swapped or lost chunks change the result.
    for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), sent));
    s.Pending = "P:";
    std::string all, text;
    auto deadline = steady_clock::now() + seconds(10);
    // The 2 is the length of "P:", which must come out ahead of the bytes from the wire. The
    // deadline ends the loop if bytes go missing.
    while (all.size() < sent.size() + 2 && steady_clock::now() < deadline)
        if (s.ReadText(text, 1000)) all += text;
    EXPECT_EQ(all, "P:" + sent);
    // Everything taken: the next call does not block past its time-out.
    auto start = steady_clock::now();
    EXPECT_FALSE(s.ReadText(text, 100));
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 5000);
}

TEST(InetSocket, PeerCloseEndsTheStream) {
    ManualPeer peer;
    TqxInetSocket s("127.0.0.1", peer.server.Port());
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "bye"));
    // Closes just the sending direction: the client sees the end of the stream while the
    // descriptor stays open and owned by the peer's handler.
    shutdown(peer.Fd(), SHUT_WR);
    std::string text, all;
    auto deadline = steady_clock::now() + seconds(10);
    while (!s.Ended() && steady_clock::now() < deadline)
        if (s.ReadText(text, 200)) all += text;
    EXPECT_TRUE(s.Ended());
    EXPECT_EQ(all, "bye");
    // After the end, a read reports no data instead of raising.
    EXPECT_FALSE(s.ReadText(text, 10));
}

TEST(InetSocket, ShutdownReleasesABlockedRead) {
    ManualPeer peer;
    TqxInetSocket s("127.0.0.1", peer.server.Port());
    auto reader = std::async(std::launch::async, [&] {
        char buffer[16];
        return s.Read(buffer, sizeof buffer);
    });
    // A time-out here is the wanted result: it shows that the read is really blocked before
    // Shutdown is called.
    EXPECT_EQ(reader.wait_for(milliseconds(100)), std::future_status::timeout);
    s.Shutdown();
    ASSERT_EQ(reader.wait_for(seconds(10)), std::future_status::ready);
    // The released read returns 0, the same as when a peer closes, and the socket counts as ended.
    EXPECT_EQ(reader.get(), 0);
    EXPECT_TRUE(s.Ended());
}

TEST(InetSocket, WriteToAClosedPeerFailsWithoutASignal) {
    // On the heap, so that the peer can go away while the client socket lives on.
    auto* peer = new ManualPeer;
    TqxInetSocket s("127.0.0.1", peer->server.Port());
    // Waits for the accept, so that there is an established connection for the delete to close.
    peer->Fd();
    delete peer;  // the server closes its end
    std::string big(1 << 20, 'x');
    long result = 0;
    // The first writes may still be taken by the system; a later one fails with EPIPE/ECONNRESET.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        // Each round offers 1 MiB, and the pause after it gives the peer's reset time to arrive. A
        // SIGPIPE would end the whole test program here, so reaching the checks below is part of
        // the test.
        result = s.Write(big.data(), big.size());
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(s.LastError() == EPIPE || s.LastError() == ECONNRESET) << s.LastError();
}

// ---------------------------------------------------------------------------------------------

TEST(ThreadInetSocket, DisabledReadingHoldsDataUntilEnabledThenDeliversOnceOnTheMainThread) {
    ManualPeer peer;
    std::vector<std::string> received;
    bool onMainThread = true;
    TThreadInetSocket s(
        "127.0.0.1", peer.server.Port(),
        [&](const std::string& text) {
            received.push_back(text);
            onMainThread = onMainThread && IsMainThread();
        },
        false);
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "first "));
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "second"));
    // Disabled: nothing is read, nothing delivered, however long the main thread runs its queue.
    PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(received.empty());
    {
        // The reader thread also uses Pending, so it is looked at between Lock and Unlock.
        TqxInetSocket* raw = s.Lock();
        EXPECT_TRUE(raw->Pending.empty());
        s.Unlock();
    }
    s.Enabled = true;
    ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
    // Keeps pumping after the first delivery, so that a second one would be caught by the count
    // below.
    PumpUntil([] { return false; }, 200);
    ASSERT_EQ(received.size(), 1u);
    // Both sends waited in the system's buffer and come out joined in one call.
    EXPECT_EQ(received[0], "first second");
    EXPECT_TRUE(onMainThread);
}

TEST(ThreadInetSocket, HandlerMayWriteUnderTheLock) {
    std::string serverGot;
    std::promise<void> answered;
    LoopbackServer server([&](int fd, int) {
        testnet::SendAll(fd, "ping");
        std::string buffer;
        // "pong:ping" is 5 + 4 = 9 bytes.
        if (testnet::RecvAtLeast(fd, buffer, 9)) serverGot = buffer;
        answered.set_value();
        testnet::WaitPeerClosed(fd);
    });
    // Declared before it is filled because the handler captures it by reference. The handler runs
    // from the main thread's queue, which is first pumped after the assignment, so s is set by
    // then.
    std::unique_ptr<TThreadInetSocket> s;
    s = std::make_unique<TThreadInetSocket>(
        "127.0.0.1", server.Port(), [&](const std::string& text) { s->WriteText("pong:" + text); }, true);
    auto done = answered.get_future();
    // The server thread writes serverGot before it fulfils the promise, so once the future is
    // ready the string can be read here without a lock.
    ASSERT_TRUE(PumpUntil([&] { return done.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(serverGot, "pong:ping");
    s.reset();
}

TEST(ThreadInetSocket, ClearedHandlerLeavesDataForReadText) {
    ManualPeer peer;
    int calls = 0;
    TThreadInetSocket s("127.0.0.1", peer.server.Port(), [&](const std::string&) { ++calls; }, true);
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "kept"));
    // The reader takes the data into Pending and waits for the main thread, which is not running
    // its queue yet.
    auto deadline = steady_clock::now() + seconds(10);
    bool inPending = false;
    while (!inPending && steady_clock::now() < deadline) {
        // The lock is released between polls, so that the reader can get in to store the data.
        inPending = !s.Lock()->Pending.empty();
        s.Unlock();
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(inPending);
    // The reader is waiting for this very thread. Clearing the handler has to withdraw that
    // delivery and return; waiting for the reader to deliver first would deadlock.
    s.SetOnReceive(nullptr);
    EXPECT_EQ(calls, 0);
    std::string text;
    EXPECT_TRUE(s.ReadText(text, 10));
    EXPECT_EQ(text, "kept");
}

TEST(ThreadInetSocket, HandlerMayClearAndSetItself) {
    ManualPeer peer;
    std::vector<std::string> got;
    std::unique_ptr<TThreadInetSocket> s;
    std::function<void(const std::string&)> handler = [&](const std::string& text) {
        got.push_back(text);
        // Runs on the main thread inside the reader's own delivery, so waiting for the reader to
        // finish would block both threads.
        s->SetOnReceive(nullptr);  // the reader waits for this call: it must not be waited for here
    };
    s = std::make_unique<TThreadInetSocket>("127.0.0.1", peer.server.Port(), handler, true);
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "one"));
    ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
    ASSERT_TRUE(testnet::SendAll(peer.Fd(), "two"));
    // Gives a wrong delivery of "two" time to show up; without a handler it has to stay where it
    // is.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(got, std::vector<std::string>{"one"});

    // A new handler starts a new reader, which hands over what waited.
    s->SetOnReceive([&](const std::string& text) { got.push_back(text); });
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], "two");
    s.reset();
}

TEST(ThreadInetSocket, PeerCloseIsReportedOnceAfterTheLastData) {
    LoopbackServer server([](int fd, int) {
        testnet::SendAll(fd, "last words");
        // returning closes the connection
    });
    std::vector<std::string> events;
    TThreadInetSocket s("127.0.0.1", server.Port(), [&](const std::string& t) { events.push_back("data:" + t); },
                        true);
    s.OnDisconnected = [&](TThreadInetSocket* sender) {
        EXPECT_EQ(sender, &s);
        EXPECT_TRUE(IsMainThread());
        events.push_back("disconnected");
    };
    ASSERT_TRUE(PumpUntil([&] { return !events.empty() && events.back() == "disconnected"; }));
    PumpUntil([] { return false; }, 200);
    std::string data;
    // The text may arrive in more than one piece, so the pieces are joined before comparing.
    for (auto& e : events)
        if (e.rfind("data:", 0) == 0) data += e.substr(5);
    EXPECT_EQ(data, "last words");
    EXPECT_EQ(std::count(events.begin(), events.end(), "disconnected"), 1);
    // The end is reported after the data: no text may follow it.
    EXPECT_EQ(events.back(), "disconnected");
}

TEST(ThreadInetSocket, DestructionCallsOnDestroyAndClosesTheConnection) {
    ManualPeer peer;
    int destroyed = 0;
    auto s = std::make_unique<TThreadInetSocket>("127.0.0.1", peer.server.Port(), [](const std::string&) {}, true);
    s->OnDestroy = [&](TThreadInetSocket*) { ++destroyed; };
    int fd = peer.Fd();
    s.reset();
    // OnDestroy has run exactly once by the time reset returns.
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(testnet::WaitPeerClosed(fd));
}

TEST(ThreadInetSocket, ConnectionFailureRaisesFromTheConstructor) {
    // The constructor connects, so a refusal leaves no object behind.
    EXPECT_THROW(TThreadInetSocket("127.0.0.1", testnet::UnusedPort(), nullptr, true), ESocketError);
}
