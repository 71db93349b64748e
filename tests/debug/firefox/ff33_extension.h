// A scripted Firefox extension for the Firefox 33 back-end's tests: it serves "/dbg?" requests over
// HTTP on 127.0.0.1 (a port the system picks), answers them from a table, records them, hands out
// queued events for command 1 and announces them through the back-end's message window.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "debug/firefox/ff_debugger33.h"
#include "support/loopback_server.h"

namespace orvik::test {

class ScriptedExtension {
public:
    struct Request {
        std::string Method;  // "GET" or "POST"
        std::string Raw;     // the query as it came (GET) or the body (POST)
        std::string Text;    // the request text: the decoded query, or the body
        int Cmd = -1;
        std::string Data;    // after the first LF VT
    };

    ScriptedExtension() : FServer([this](int fd, int) { Serve(fd); }) {}

    uint16_t Port() const { return FServer.Port(); }

    // The response of a command: its whole text ("OK", "OK\n\vreply", "ERR").
    void Answer(int cmd, const std::string& response) {
        std::lock_guard lock(FLock);
        FAnswers[cmd] = response;
    }
    // Answers computed per request.
    void AnswerWith(int cmd, std::function<std::string(const Request&)> f) {
        std::lock_guard lock(FLock);
        FComputed[cmd] = std::move(f);
    }
    // Queues an event for command 1 and posts the notification to the window of command 100.
    void Announce(const std::string& event) {
        intptr_t window;
        {
            std::lock_guard lock(FLock);
            FEvents.push_back(event);
            window = FWindow;
        }
        PostFFMessage(window, 1);
    }
    void Post(intptr_t wParam) { PostFFMessage(Window(), wParam); }
    intptr_t Window() const {
        std::lock_guard lock(FLock);
        return FWindow;
    }
    std::vector<Request> Requests() const {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    void ClearRequests() {
        std::lock_guard lock(FLock);
        FRequests.clear();
    }
    // The commands received, in order.
    std::vector<int> Commands() const {
        std::vector<int> cmds;
        for (const Request& r : Requests()) cmds.push_back(r.Cmd);
        return cmds;
    }
    int CountOf(int cmd) const {
        const std::vector<int> c = Commands();
        return int(std::count(c.begin(), c.end(), cmd));
    }
    // The request texts of Cmd.
    std::vector<std::string> TextsOf(int cmd) const {
        std::vector<std::string> out;
        for (const Request& r : Requests())
            if (r.Cmd == cmd) out.push_back(r.Text);
        return out;
    }

    static std::string Decode(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '%' && i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }

private:
    void Serve(int fd) {
        std::string buffer;
        for (;;) {
            if (!testnet::RecvUntil(fd, buffer, "\r\n\r\n", 30000)) return;
            const size_t end = buffer.find("\r\n\r\n");
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            size_t length = 0;
            std::string lower = head;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            const size_t cl = lower.find("content-length:");
            if (cl != std::string::npos) length = size_t(std::strtoul(head.c_str() + cl + 15, nullptr, 10));
            if (!testnet::RecvAtLeast(fd, buffer, length, 10000)) return;
            const std::string body = buffer.substr(0, length);
            buffer.erase(0, length);

            Request r;
            r.Method = head.substr(0, head.find(' '));
            const size_t q = head.find('?');
            const size_t sp = head.find(' ', head.find(' ') + 1);
            const std::string query = q != std::string::npos && q < sp ? head.substr(q + 1, sp - q - 1) : "";
            if (r.Method == "POST") {
                r.Raw = body;
                r.Text = body;
            } else {
                r.Raw = query;
                r.Text = Decode(query);
            }
            const size_t sep = r.Text.find("\n\v");
            r.Cmd = std::atoi(r.Text.substr(0, sep).c_str());
            if (sep != std::string::npos) r.Data = r.Text.substr(sep + 2);

            std::string response = "OK";
            {
                std::lock_guard lock(FLock);
                FRequests.push_back(r);
                if (r.Cmd == 100) FWindow = intptr_t(std::atoll(r.Data.substr(0, r.Data.find("\n\v")).c_str()));
                if (r.Cmd == 1) {
                    if (!FEvents.empty()) {
                        response = "OK\n\v" + FEvents.front();
                        FEvents.pop_front();
                    }
                }
                if (auto it = FAnswers.find(r.Cmd); it != FAnswers.end()) response = it->second;
            }
            std::function<std::string(const Request&)> f;
            {
                std::lock_guard lock(FLock);
                if (auto it = FComputed.find(r.Cmd); it != FComputed.end()) f = it->second;
            }
            if (f) response = f(r);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                      std::to_string(response.size()) + "\r\n\r\n" + response;
            if (!testnet::SendAll(fd, reply)) return;
        }
    }

    mutable std::mutex FLock;
    std::map<int, std::string> FAnswers;
    std::map<int, std::function<std::string(const Request&)>> FComputed;
    std::deque<std::string> FEvents;
    std::vector<Request> FRequests;
    intptr_t FWindow = 0;
    testnet::LoopbackServer FServer;  // last: its threads end before the rest goes
};

}  // namespace orvik::test
