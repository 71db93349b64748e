// A scripted DevTools peer on 127.0.0.1 (a port the system picks): the HTTP target list at "/json"
// and "/json/list" ("%PORT%" in the list stands for its port), and WebSockets on which it records
// every text message and answers each request with the replies its Answer gives. Push sends an
// event to the open WebSocket. Resource paths listed in Refused fail the handshake.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/websocket_server.h"

namespace orvik::test {

class DevToolsPeer {
public:
    // The replies to one request (its text, its id); none by default but {"id": N, "result": {}}.
    std::function<std::vector<std::string>(const std::string& text, int id)> Answer;
    std::string Targets = "[]";
    // When set, the list of the N-th list request (from 1) instead of Targets: a browser that lists
    // its page only some time after it started listening.
    std::function<std::string(int n)> TargetsAt;
    std::set<std::string> Refused;

    DevToolsPeer() : FServer([this](int fd, int) { Serve(fd); }) {}
    uint16_t Port() const { return FServer.Port(); }

    std::vector<std::string> Received() {
        std::lock_guard l(FLock);
        return FReceived;
    }
    std::vector<std::string> Paths() {
        std::lock_guard l(FLock);
        return FPaths;
    }
    std::vector<std::string> Requests() {
        std::lock_guard l(FLock);
        return FRequests;
    }
    // The first received message holding Part, waiting up to TimeoutMs.
    std::string WaitFor(const std::string& part, int timeoutMs = 10000) {
        std::unique_lock l(FLock);
        std::string found;
        FChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
            for (const std::string& m : FReceived)
                if (m.find(part) != std::string::npos) {
                    found = m;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool Push(const std::string& text) {
        std::lock_guard l(FLock);
        return FSocket >= 0 && testnet::SendAll(FSocket, testnet::Frame(1, text));
    }
    // The id member of a request text; 0 when none.
    static int IdOf(const std::string& text) {
        const size_t at = text.find("\"id\": ");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
    }

private:
    void Serve(int fd) {
        std::string buffer;
        if (!testnet::RecvUntil(fd, buffer, "\r\n\r\n")) return;
        const std::string head = buffer.substr(0, buffer.find("\r\n\r\n"));
        const size_t sp = head.find(' '), sp2 = head.find(' ', sp + 1);
        const std::string path = head.substr(sp + 1, sp2 - sp - 1);
        {
            std::lock_guard l(FLock);
            FRequests.push_back(path);
        }
        if (head.find("Upgrade: websocket") == std::string::npos && head.find("upgrade: websocket") == std::string::npos) {
            std::string body = Targets;
            if (TargetsAt) {
                int n = 0;
                {
                    std::lock_guard l(FLock);
                    n = ++FListRequests;
                }
                body = TargetsAt(n);
            }
            for (size_t at; (at = body.find("%PORT%")) != std::string::npos;)
                body.replace(at, 6, std::to_string(Port()));
            testnet::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            return;
        }
        if (Refused.count(path)) {
            testnet::SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        if (!testnet::ServerHandshake(fd, buffer)) return;
        {
            std::lock_guard l(FLock);
            FPaths.push_back(path);
            FSocket = fd;
        }
        testnet::WsFrame f;
        while (testnet::ReadFrame(fd, buffer, f, 60000)) {
            if (f.opcode == 8) {
                std::lock_guard l(FLock);
                testnet::SendAll(fd, testnet::Frame(8, f.payload));
                break;
            }
            if (f.opcode != 1) continue;
            const int id = IdOf(f.payload);
            std::vector<std::string> replies =
                Answer ? Answer(f.payload, id) : std::vector<std::string>{};
            if (!Answer) replies.push_back("{\"id\": " + std::to_string(id) + ", \"result\": {}}");
            std::lock_guard l(FLock);
            FReceived.push_back(f.payload);
            for (const std::string& r : replies) testnet::SendAll(fd, testnet::Frame(1, r));
            FChanged.notify_all();
        }
        std::lock_guard l(FLock);
        if (FSocket == fd) FSocket = -1;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FReceived, FPaths, FRequests;
    int FSocket = -1;
    int FListRequests = 0;
    testnet::LoopbackServer FServer;
};

}  // namespace orvik::test
