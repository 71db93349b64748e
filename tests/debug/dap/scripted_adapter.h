// A scripted debug adapter for the protocol tests: a thread on 127.0.0.1 (port 0, or a port given
// to listen on late) that reads the client's Content-Length frames, records them, and lets the
// test's responder answer each request with frames of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text/json.h"
#include "support/loopback_server.h"

namespace orvik::test {

// Command stays empty and Seq stays 0 when Json is null, so a body that does not parse still
// reaches the responder.
struct TAdapterRequest {
    std::string Raw;  // the frame's body as sent
    IPtr<IJsonObject> Json;
    std::string Command;
    int Seq = 0;
};

// One thread accepts, reads, records and runs the responder, so whatever the responder captures
// must outlive this object. Connections are served one at a time; a second client waits in the
// backlog until the first one ends.
class TScriptedAdapter {
public:
    using TResponder = std::function<void(TScriptedAdapter& adapter, const TAdapterRequest& request)>;

    explicit TScriptedAdapter(TResponder responder, int listenDelayMs = 0) : FResponder(std::move(responder)) {
        // A late listener needs its port number before the socket exists, so one is picked here.
        // Otherwise 0 lets the kernel choose, and Listen stores the result before the constructor
        // returns.
        FPort = listenDelayMs > 0 ? testnet::UnusedPort() : 0;
        if (listenDelayMs <= 0) Listen();
        FThread = std::thread([this, listenDelayMs] {
            if (listenDelayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(listenDelayMs));
                // Destroyed during the delay: the thread ends without opening a socket.
                if (FStop) return;
                Listen();
            }
            Serve();
        });
    }
    ~TScriptedAdapter() {
        FStop = true;
        {
            std::lock_guard lock(FLock);
            // Only a shutdown, which wakes a waiting read; Serve still owns the descriptor and
            // closes it. The listening socket is closed after the join, when the thread no longer
            // polls it.
            if (FConn >= 0) ::shutdown(FConn, SHUT_RDWR);
        }
        if (FThread.joinable()) FThread.join();
        if (FListen >= 0) ::close(FListen);
    }
    uint16_t Port() const { return FPort; }

    // Sends one message (framed as adapters frame: the length of the body alone).
    void Send(const std::string& body) {
        // Held for the whole frame, so messages sent by the test and by the responder cannot
        // interleave. Without a connection the message is dropped.
        std::lock_guard lock(FSendLock);
        if (FConn >= 0) testnet::SendAll(FConn, "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // The body goes in as ready JSON text, and an empty one leaves the member out. Responses and
    // events share one counter, which starts at 1.
    void Respond(const TAdapterRequest& r, bool success = true, const std::string& body = "") {
        Send("{\"seq\":" + std::to_string(++FSeq) + ",\"type\":\"response\",\"request_seq\":" + std::to_string(r.Seq) +
             ",\"success\":" + (success ? "true" : "false") + ",\"command\":\"" + r.Command + "\"" +
             (body.empty() ? "" : ",\"body\":" + body) + "}");
    }
    void Event(const std::string& name, const std::string& body = "") {
        Send("{\"seq\":" + std::to_string(++FSeq) + ",\"type\":\"event\",\"event\":\"" + name + "\"" +
             (body.empty() ? "" : ",\"body\":" + body) + "}");
    }
    // Closes the client's connection.
    void Close() {
        // Serve sees the end of the stream, closes the descriptor and accepts again, so the client
        // can reconnect.
        std::lock_guard lock(FLock);
        if (FConn >= 0) ::shutdown(FConn, SHUT_RDWR);
    }

    std::vector<TAdapterRequest> Requests() {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    std::vector<std::string> Commands() {
        std::vector<std::string> r;
        for (const TAdapterRequest& q : Requests()) r.push_back(q.Command);
        return r;
    }
    // The raw bytes the client wrote, frames included.
    std::string Wire() {
        // Holds complete frames only; a frame cut off by a disconnect is missing.
        std::lock_guard lock(FLock);
        return FWire;
    }
    int Accepted() const { return FAccepted.load(); }

private:
    // Waits up to 50 ms for data; false once the connection has ended.
    bool ReadSome(int fd, std::string& buffer) {
        pollfd p{fd, POLLIN, 0};
        // A timeout returns true with nothing appended, so callers loop and look at FStop again.
        if (::poll(&p, 1, 50) != 1) return !FStop;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
    void Listen() {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 is replaced below by the number the kernel assigned; a port chosen earlier is
        // bound as it is.
        a.sin_port = htons(FPort);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    void Serve() {
        while (!FStop) {
            pollfd lp{FListen, POLLIN, 0};
            if (::poll(&lp, 1, 50) != 1) continue;
            int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            ++FAccepted;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard lock(FLock);
                FConn = fd;
            }
            // Bytes read past one frame stay here for the next; each connection starts empty.
            std::string buffer;
            bool open = true;
            while (!FStop && open) {
                size_t end = buffer.find("\r\n\r\n");
                if (end == std::string::npos) {
                    open = ReadSome(fd, buffer);
                    continue;
                }
                const std::string header = buffer.substr(0, end);
                // For "Content-Length: 17" the blank line is found at 18, so the body starts at 22
                // and the frame ends at 39.
                const size_t length = std::stoul(header.substr(header.find(':') + 1));
                while (open && buffer.size() < end + 4 + length) open = ReadSome(fd, buffer);
                if (!open) break;
                std::string body = buffer.substr(end + 4, length);
                {
                    std::lock_guard lock(FLock);
                    FWire += buffer.substr(0, end + 4 + length);
                }
                buffer.erase(0, end + 4 + length);
                TAdapterRequest r;
                // Trailing CR and LF are cut from Raw, while FWire keeps them.
                r.Raw = body;
                while (!r.Raw.empty() && (r.Raw.back() == '\n' || r.Raw.back() == '\r')) r.Raw.pop_back();
                JsonParseObject(r.Raw, r.Json, false);
                if (r.Json) {
                    r.Command = r.Json->GetMemberText("command");
                    r.Seq = int(r.Json->GetMemberInteger("seq"));
                }
                {
                    std::lock_guard lock(FLock);
                    // Recorded before the responder runs, so Requests() called from there includes
                    // this one. The lock is released first because the responder may take it again
                    // through Requests or Close.
                    FRequests.push_back(r);
                }
                if (FResponder) FResponder(*this, r);
            }
            {
                std::lock_guard lock(FLock);
                // Cleared before the close, so Close and the destructor cannot shut down a reused
                // descriptor number.
                FConn = -1;
            }
            ::close(fd);
        }
    }

    TResponder FResponder;
    std::thread FThread;
    int FListen = -1;
    uint16_t FPort = 0;
    std::mutex FLock, FSendLock;
    int FConn = -1;
    std::vector<TAdapterRequest> FRequests;
    std::string FWire;
    std::atomic<bool> FStop{false};
    std::atomic<int> FAccepted{0};
    std::atomic<int> FSeq{0};
};

// Answers like debugpy: "initialize" at once, "initialized" once "launch" came, "launch" after
// "configurationDone", every other request with success; Extra may answer first (true: handled).
inline TScriptedAdapter::TResponder DebugpyLike(
    std::function<bool(TScriptedAdapter&, const TAdapterRequest&)> extra = nullptr, bool initializedEarly = false) {
    // Shared by all copies of the returned function, since launch is stored in one call and
    // answered in a later one.
    auto launchSeq = std::make_shared<TAdapterRequest>();
    return [extra, initializedEarly, launchSeq](TScriptedAdapter& a, const TAdapterRequest& r) {
        // A request handled here skips everything below, including the storing of launch.
        if (extra && extra(a, r)) return;
        if (r.Command == "initialize") {
            a.Respond(r, true, "{\"supportsConfigurationDoneRequest\":true}");
            if (initializedEarly) a.Event("initialized");
        } else if (r.Command == "launch") {
            *launchSeq = r;
            if (!initializedEarly) a.Event("initialized");
        } else if (r.Command == "configurationDone") {
            a.Respond(r);
            // Seq 0 means no launch was stored. With launch as 2 and configurationDone as 3, the
            // answers go out for 3, then 2.
            if (launchSeq->Seq) a.Respond(*launchSeq);
        } else {
            a.Respond(r);
        }
    };
}

}  // namespace orvik::test
