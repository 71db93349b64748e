// A scripted peer speaking the V8 debugger protocol on 127.0.0.1 port 0: on accepting it sends the
// greeting (or not), reads the client's Content-Length requests, records them and lets the test
// answer; raw bytes go out as the test gives them, so chunks can be split or joined at will.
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

// Serves one client at a time on a thread of its own, which cuts the incoming bytes into requests,
// records each one and then hands it to the responder. Answers and events are built as text,
// framed with their length and written to the current connection, from the responder or from the
// test's thread. Tests read the records as copies taken under a lock. The destructor stops the
// thread and waits for it.
struct TV8Request {
    std::string Raw;
    IPtr<IJsonObject> Json;
    std::string Command;
    int Seq = 0;
};

inline const char* const kV8Greeting =
    "Type: connect\r\nV8-Version: 5.1.281.111\r\nProtocol-Version: 1\r\nEmbedding-Host: node v6.17.1\r\n"
    "Content-Length: 0\r\n\r\n";

// The length counts bytes, not characters: "{}" becomes "Content-Length: 2", a blank line and
// "{}", while a two-byte UTF-8 letter adds 2.
inline std::string V8Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The responder runs on the serving thread, so whatever it captures must outlive the peer, and
// state it shares with the test needs its own locking.
class TV8Peer {
public:
    using TResponder = std::function<void(TV8Peer& peer, const TV8Request& request)>;

    // Greeting: the first chunk sent on accepting (empty: none).
    explicit TV8Peer(TResponder responder = nullptr, std::string greeting = kV8Greeting, uint16_t port = 0)
        : FResponder(std::move(responder)), FGreeting(std::move(greeting)) {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        // With port 0 the system picks a free port at bind, so the real number has to be read back
        // for Port().
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        // Started last: the thread uses the listening socket, and a client may connect as soon as
        // the constructor returns.
        FThread = std::thread([this] { Serve(); });
    }
    // The flag goes up first, so that the thread does not accept again once Close ends its
    // connection. The listening socket is closed only after the join, because the thread polls it
    // until then.
    ~TV8Peer() {
        FStop = true;
        Close();
        if (FThread.joinable()) FThread.join();
        if (FListen >= 0) ::close(FListen);
    }
    uint16_t Port() const { return FPort; }

    // Without a connection the bytes are dropped silently. The lock keeps chunks sent by the test
    // and by the responder from mixing.
    void SendRaw(const std::string& bytes) {
        std::lock_guard lock(FSendLock);
        if (FConn >= 0) testnet::SendAll(FConn, bytes);
    }
    void Send(const std::string& body) { SendRaw(V8Frame(body)); }
    // Each call uses up a number, even if the text is never sent. On a new peer, request 3,
    // "version", true and an empty body give seq 101, request_seq 3, success true, running false
    // and no body member. Command and body go in unescaped, so body must already be valid JSON.
    std::string ResponseText(int requestSeq, const std::string& command, bool success, const std::string& body,
                             bool running = false) {
        return "{\"seq\":" + std::to_string(++FSeq) + ",\"request_seq\":" + std::to_string(requestSeq) +
               ",\"type\":\"response\",\"command\":\"" + command + "\",\"success\":" + (success ? "true" : "false") +
               (body.empty() ? "" : ",\"body\":" + body) + ",\"running\":" + (running ? "true" : "false") + "}";
    }
    void Respond(const TV8Request& r, const std::string& body = "", bool success = true) {
        Send(ResponseText(r.Seq, r.Command, success, body));
    }
    // Shares its numbering with the responses. The body must not be empty here, as the member is
    // written regardless and the JSON would be broken.
    std::string EventText(const std::string& name, const std::string& body) {
        return "{\"seq\":" + std::to_string(++FSeq) + ",\"type\":\"event\",\"event\":\"" + name + "\",\"body\":" +
               body + "}";
    }
    void Event(const std::string& name, const std::string& body) { Send(EventText(name, body)); }
    // Only shuts the connection down; the serving thread still owns the descriptor, sees the end
    // of the stream and closes it. After that a new client can be accepted.
    void Close() {
        std::lock_guard lock(FLock);
        if (FConn >= 0) ::shutdown(FConn, SHUT_RDWR);
    }

    std::vector<TV8Request> Requests() {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    std::vector<std::string> Commands() {
        std::vector<std::string> r;
        for (const TV8Request& q : Requests()) r.push_back(q.Command);
        return r;
    }
    std::vector<std::string> Bodies() {
        std::vector<std::string> r;
        for (const TV8Request& q : Requests()) r.push_back(q.Raw);
        return r;
    }
    // The raw bytes the client wrote.
    std::string Wire() {
        std::lock_guard lock(FLock);
        return FWire;
    }
    int Accepted() const { return FAccepted.load(); }
    bool Connected() {
        std::lock_guard lock(FLock);
        return FConn >= 0;
    }

private:
    // False means the connection ended or the peer is stopping. A 50 ms wait without data returns
    // true with the buffer unchanged, so callers check the buffer again, and a stop is noticed
    // within that time.
    bool ReadSome(int fd, std::string& buffer) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) return !FStop;
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
        std::lock_guard lock(FLock);
        // Stored before any parsing and not cleared between connections, so incomplete requests
        // show up here too.
        FWire.append(chunk, size_t(n));
        return true;
    }
    void Serve() {
        while (!FStop) {
            pollfd lp{FListen, POLLIN, 0};
            if (::poll(&lp, 1, 50) != 1) continue;
            int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            ++FAccepted;
            // Sends small chunks at once instead of holding them back to be merged, which matters
            // to tests that split a message.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                // Set before the greeting goes out, since SendRaw drops everything while FConn is
                // negative.
                std::lock_guard lock(FLock);
                FConn = fd;
            }
            if (!FGreeting.empty()) SendRaw(FGreeting);
            std::string buffer;
            bool open = true;
            while (!FStop && open) {
                size_t end = buffer.find("\r\n\r\n");
                if (end == std::string::npos) {
                    open = ReadSome(fd, buffer);
                    continue;
                }
                const std::string header = buffer.substr(0, end);
                // Takes the number after the first colon without checking the field name, so
                // Content-Length has to come first. For "Content-Length: 2" the header ends at 17,
                // and the request is complete at 17 + 4 + 2 = 23 bytes.
                const size_t length = std::stoul(header.substr(header.find(':') + 1));
                while (open && buffer.size() < end + 4 + length) open = ReadSome(fd, buffer);
                if (!open) break;
                TV8Request r;
                r.Raw = buffer.substr(end + 4, length);
                // Removes just this request; bytes of a following one that arrived in the same
                // read stay for the next pass.
                buffer.erase(0, end + 4 + length);
                JsonParseObject(r.Raw, r.Json, false);
                // A body that gives no JSON object is still recorded, with an empty command and
                // Seq 0.
                if (r.Json) {
                    r.Command = r.Json->GetMemberText("command");
                    r.Seq = int(r.Json->GetMemberInteger("seq"));
                }
                {
                    // Recorded before the responder runs, so it finds its own request in
                    // Requests(). The lock is released first, because that call takes it again and
                    // the mutex is not recursive.
                    std::lock_guard lock(FLock);
                    FRequests.push_back(r);
                }
                if (FResponder) FResponder(*this, r);
            }
            {
                // Forgotten before the descriptor is closed, so that Close() cannot shut down an
                // unrelated one that was given the same number.
                std::lock_guard lock(FLock);
                FConn = -1;
            }
            ::close(fd);
        }
    }

    TResponder FResponder;
    std::string FGreeting;
    std::thread FThread;
    int FListen = -1;
    uint16_t FPort = 0;
    // Two locks, so that a send blocked on a full socket does not hold up reading or the record
    // queries.
    std::mutex FLock, FSendLock;
    int FConn = -1;
    std::vector<TV8Request> FRequests;
    std::string FWire;
    std::atomic<bool> FStop{false};
    std::atomic<int> FAccepted{0};
    std::atomic<int> FSeq{100};
};

}  // namespace orvik::test
