/*
 * Checks fetching over HTTP against small servers on the loopback address, run by the tests
 * themselves. A server handler reads the request, may record or delay it, and sends a canned
 * answer; the test then compares the result, the response text and often the number of requests or
 * the time taken. That count is how retries show, since GetUrl asks again after a failure until
 * its time-out, a cancel or the error-text flag ends it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/net/http.h"
#include "support/loopback_server.h"

using namespace orvik;
using namespace std::chrono;
using testnet::LoopbackServer;

namespace {

struct HttpRequest {
    std::string method, path, body;
};

// Reads one request: headers up to the blank line, then as many body bytes as Content-Length
// gives. Without that header the length stays 0 and the body is empty. False means that a receive
// failed.
bool ReadRequest(int fd, HttpRequest& r) {
    std::string buffer;
    if (!testnet::RecvUntil(fd, buffer, "\r\n\r\n")) return false;
    size_t end = buffer.find("\r\n\r\n");
    std::string head = buffer.substr(0, end);
    // What arrived after the blank line is already body and stays in the buffer; RecvAtLeast tops
    // it up to length.
    buffer.erase(0, end + 4);
    r.method = head.substr(0, head.find(' '));
    size_t p = head.find(' ') + 1;
    // For "GET /json HTTP/1.1", p is 4 and the next space is at 9, which gives the five characters
    // "/json".
    r.path = head.substr(p, head.find(' ', p) - p);
    size_t length = 0;
    size_t at = head.find("Content-Length: ");
    if (at == std::string::npos) at = head.find("content-length: ");
    // Both spellings are 16 characters long, and stoul stops where the digits end.
    if (at != std::string::npos) length = std::stoul(head.substr(at + 16));
    if (!testnet::RecvAtLeast(fd, buffer, length)) return false;
    r.body = buffer.substr(0, length);
    return true;
}

// A non-empty extra must end in its own CRLF, because the blank line that closes the headers
// follows it directly.
void Respond(int fd, const std::string& status, const std::string& body, const std::string& extra = "") {
    testnet::SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n" + extra + "\r\n" + body);
}

// A server whose every request gets the same answer, after a delay.
struct FixedServer {
    std::atomic<int> requests{0};
    std::mutex lock;
    HttpRequest last;
    // Declared last so that it is destroyed first: its handler uses the members above, which must
    // still exist while it runs.
    LoopbackServer server;

    FixedServer(std::string status, std::string body, int delayMs = 0)
        : server([this, status, body, delayMs](int fd, int) {
              HttpRequest r;
              if (!ReadRequest(fd, r)) return;
              // Counted before the delay, so an attempt that the client aborts while waiting is
              // included.
              requests.fetch_add(1);
              {
                  std::lock_guard l(lock);
                  last = r;
              }
              if (delayMs > 0) std::this_thread::sleep_for(milliseconds(delayMs));
              Respond(fd, status, body);
          }) {}

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }
};

std::string RefusedUrl() { return "http://127.0.0.1:" + std::to_string(testnet::UnusedPort()) + "/"; }

long Since(steady_clock::time_point start) {
    return static_cast<long>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

}  // namespace

TEST(GetUrl, ImmediateAnswer) {
    FixedServer s("200 OK", "hello");
    std::string response = "stale";
    EXPECT_TRUE(GetUrl(s.Url("/json"), response, 5000));
    EXPECT_EQ(response, "hello");
    EXPECT_EQ(s.requests.load(), 1);
    EXPECT_EQ(s.last.method, "GET");
    EXPECT_EQ(s.last.path, "/json");
}

TEST(GetUrl, RefusedConnectionRetriesUntilTheTimeOut) {
    std::string response = "stale";
    auto start = steady_clock::now();
    EXPECT_FALSE(GetUrl(RefusedUrl(), response, 300));
    EXPECT_TRUE(response.empty());
    EXPECT_GE(Since(start), 250);  // did not give up at the first failure
}

TEST(GetUrl, FailingServerIsAskedAgainUntilTheTimeOut) {
    FixedServer s("500 Internal Server Error", "broken");
    std::string response;
    EXPECT_FALSE(GetUrl(s.Url(), response, 400));
    EXPECT_TRUE(response.empty());
    EXPECT_GE(s.requests.load(), 2);
}

TEST(GetUrl, ReturnTextOnErrorEndsAtTheFirstFailureWithItsMessage) {
    FixedServer s("404 Not Found", "no such page");
    std::string response;
    // With the last flag set, a failure puts its message in response and ends the call, though
    // most of the 5 s remain for retries.
    EXPECT_FALSE(GetUrl(s.Url(), response, 5000, nullptr, true));
    EXPECT_NE(response.find("404"), std::string::npos) << response;
    EXPECT_EQ(s.requests.load(), 1);

    EXPECT_FALSE(GetUrl(RefusedUrl(), response, 5000, nullptr, true));
    EXPECT_FALSE(response.empty());
}

TEST(GetUrl, CancelLetsTheRunningAttemptFinishAndCount) {
    FixedServer s("200 OK", "late but fine", 300);
    int asked = 0;
    std::string response;
    // The callback agrees to cancel at once while the server needs 300 ms; the answer of the
    // running attempt still makes the call succeed.
    EXPECT_TRUE(GetUrl(s.Url(), response, 10000, nullptr, false, [&] {
        ++asked;
        return true;
    }));
    EXPECT_EQ(response, "late but fine");
    EXPECT_EQ(asked, 1);  // asked until it said yes, then no more
}

TEST(GetUrl, CancelDropsOnlyTheRetry) {
    FixedServer s("503 Service Unavailable", "", 150);
    std::string response = "stale";
    auto start = steady_clock::now();
    // With the cancel already granted, the 503 that arrives after 150 ms is final: one request,
    // and a return long before the 10 s time-out.
    EXPECT_FALSE(GetUrl(s.Url(), response, 10000, nullptr, false, [] { return true; }));
    EXPECT_TRUE(response.empty());
    EXPECT_EQ(s.requests.load(), 1);
    EXPECT_LT(Since(start), 5000);
}

TEST(GetUrl, PostBodyArrivesExactly) {
    FixedServer s("200 OK", "posted");
    std::string body;
    for (int i = 0; i < 200000; ++i) body += static_cast<char>(i % 251);  // NULs, CR and LF among them
    std::string response;
    EXPECT_TRUE(GetUrl(s.Url("/post"), response, 10000, nullptr, false, nullptr, body));
    EXPECT_EQ(response, "posted");
    // The server's handler writes last under this lock, so reading it takes the lock too.
    std::lock_guard l(s.lock);
    EXPECT_EQ(s.last.method, "POST");
    EXPECT_EQ(s.last.body.size(), body.size());
    EXPECT_TRUE(s.last.body == body);
}

TEST(GetUrl, TimeOutAbortsAHangingRequest) {
    // The handler sends no answer, so the 300 ms time-out has to break off the request; the
    // handler itself would wait up to 20 s.
    LoopbackServer server([](int fd, int) { testnet::WaitPeerClosed(fd, 20000); });
    THttpClient client;
    std::string response = "stale";
    auto start = steady_clock::now();
    EXPECT_FALSE(GetUrl("http://127.0.0.1:" + std::to_string(server.Port()) + "/", response, 300, &client));
    EXPECT_TRUE(response.empty());
    EXPECT_LT(Since(start), 5000);  // the running attempt was aborted, not waited out

    // The same client works for the next call.
    FixedServer s("200 OK", "again");
    EXPECT_TRUE(GetUrl(s.Url(), response, 5000, &client));
    EXPECT_EQ(response, "again");
}

TEST(GetUrl, ZeroTimeOutGivesUpAfterOneStep) {
    FixedServer s("200 OK", "too late", 500);
    std::string response;
    EXPECT_FALSE(GetUrl(s.Url(), response, 0));
    EXPECT_TRUE(response.empty());
}

TEST(GetUrl, OnlyHttpUrlsAreFetched) {
    std::string response;
    EXPECT_FALSE(GetUrl("file:///etc/hostname", response, 100, nullptr, true));
    EXPECT_FALSE(response.empty());
    std::string text;
    EXPECT_FALSE(HttpGetText("file:///etc/hostname", text));
    EXPECT_TRUE(text.empty());
}

// A Disconnect with no request running must leave nothing behind that would abort the next Get.
TEST(HttpClient, DisconnectWhileIdleDoesNotSpoilTheNextRequest) {
    FixedServer s("200 OK", "fine");
    THttpClient client;
    client.Disconnect();
    EXPECT_EQ(client.Get(s.Url()), "fine");
    EXPECT_EQ(client.ResponseCode(), 200);
    try {
        FixedServer missing("404 Not Found", "");
        client.Get(missing.Url());
        FAIL() << "a 404 must raise";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Status, 404);
    }
}

TEST(HttpClient, RedirectsAreFollowed) {
    // The first request gets a relative Location, so the client must resolve /new against the same
    // host and port and ask again.
    LoopbackServer server([&](int fd, int) {
        HttpRequest r;
        if (!ReadRequest(fd, r)) return;
        if (r.path == "/old")
            Respond(fd, "302 Found", "", "Location: /new\r\n");
        else
            Respond(fd, "200 OK", "moved here");
    });
    std::string text;
    EXPECT_TRUE(HttpGetText("http://127.0.0.1:" + std::to_string(server.Port()) + "/old", text));
    EXPECT_EQ(text, "moved here");
}

// An empty 200 body and a failure both leave text empty, so the result is what tells them apart.
// Starting from "stale" shows that text is overwritten on failure as well.
TEST(HttpGetText, ResultsTable) {
    FixedServer ok("200 OK", "body");
    FixedServer empty("200 OK", "");
    FixedServer missing("404 Not Found", "not here");
    FixedServer failing("500 Internal Server Error", "oops");
    const struct {
        std::string url;
        bool result;
        std::string text;
    } cases[] = {
        {ok.Url(), true, "body"},
        {empty.Url(), true, ""},
        {missing.Url(), false, ""},
        {failing.Url(), false, ""},
        {RefusedUrl(), false, ""},
    };
    for (const auto& c : cases) {
        std::string text = "stale";
        EXPECT_EQ(HttpGetText(c.url, text), c.result) << c.url;
        EXPECT_EQ(text, c.text) << c.url;
        EXPECT_EQ(HttpUrlExists(c.url), c.result) << c.url;
    }
}
