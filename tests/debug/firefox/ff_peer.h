// A scripted Firefox debugger server on 127.0.0.1 port 0 for the packets of Firefox versions that
// the installed browser no longer speaks: it sends the greeting, answers each packet from a table
// per version (tests add their own answers first) and records what it gets.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "support/loopback_server.h"

namespace orvik::test {

// Plays the server side of the Firefox debugging protocol, where a packet is its byte count, a
// colon and JSON text, so "{}" travels as "2:{}". Serve runs for a connection on a server thread:
// it sends the greeting, then loops over queued packets and incoming ones. An incoming packet is
// recorded and answered from the test's rules or, failing those, from TableAnswer, with the After
// packets behind it. Tests steer this from their own thread, and FLock guards the rules, the
// outgoing queue and the record that both sides use.
inline std::string FFPacket(const std::string& json) { return std::to_string(json.size()) + ":" + json; }

// A new top-level target N+1 of the watcher (actors "target<N+1>", "thread<N+1>", "console<N+1>").
inline std::string FFPeerTarget(int n) {
    // With n = 1 the actors are "target2", "thread2" and "console2". The table's own first target
    // already uses the names ending in 1, so n = 0 would repeat them.
    const std::string k = std::to_string(n + 1);
    return R"({"type":"target-available-form","from":"watcher1","target":{"actor":"target)" + k +
           R"(","targetType":"frame","isTopLevelTarget":true,"url":"file:///x.html","threadActor":"thread)" + k +
           R"(","consoleActor":"console)" + k + R"("}})";
}

// Answers, After and Greeting can be filled in directly before a client connects. Once one is
// being served, rules have to go through SetAnswer and SetAfter, which take the lock that Serve
// holds while it looks them up.
class TFFPeer {
public:
    // Version 0: today's Firefox (watcher mode).
    explicit TFFPeer(int version, std::string tabUrl = "about:blank")
        : Version(version),
          TabUrl(std::move(tabUrl)),
          Server([this](int fd, int) { Serve(fd); }) {}
    // Raises the closing flag before the members are destroyed. Server goes first, being declared
    // last, and its loops see the flag at their next round.
    ~TFFPeer() { Close(); }

    int Version;
    std::string TabUrl;
    // Sent on connect; empty sends nothing.
    std::string Greeting = R"({"from":"root","applicationType":"browser","traits":{"networkMonitor":true}})";
    // Packets that "to/type" gets before the table's (a rule with no packets answers nothing).
    std::map<std::string, std::vector<std::string>> Answers;
    // Packets to send once "to/type" came, after its answer.
    std::map<std::string, std::vector<std::string>> After;

    uint16_t Port() const { return Server.Port(); }
    // Rules changed while a connection is served.
    void SetAnswer(const std::string& key, std::vector<std::string> packets) {
        std::lock_guard lock(FLock);
        Answers[key] = std::move(packets);
    }
    void SetAfter(const std::string& key, std::vector<std::string> packets) {
        std::lock_guard lock(FLock);
        After[key] = std::move(packets);
    }

    // Only queues the packet; a serving loop sends it on its next round. The queue is shared by
    // the connections, and a packet queued before a client connects goes out right after the
    // greeting.
    void Send(const std::string& json) {
        std::lock_guard lock(FLock);
        FOut.push_back(json);
    }
    // The flag is not lowered again, so a client that connects later gets the greeting and then
    // the end of its connection.
    void Close() { FClose.store(true); }
    // Ends the connections served now; later ones are served again.
    void Drop() { FDrop.store(true); }
    // What arrived, one JSON text each.
    std::vector<std::string> Received() {
        // The caller gets a copy and can walk it while the serving thread goes on recording.
        std::lock_guard lock(FLock);
        return FReceived;
    }
    void ClearReceived() {
        std::lock_guard lock(FLock);
        FReceived.clear();
    }
    // The received packets of that type (and actor, when given).
    std::vector<std::string> ReceivedOf(const std::string& type, const std::string& to = "") {
        std::vector<std::string> out;
        // Texts are parsed here, on a copy and without the lock. One that is not a JSON object is
        // skipped, though Received still lists it.
        for (const std::string& t : Received()) {
            IPtr<IJsonObject> o;
            if (JsonParseObject(t, o, false) && o && o->ReadString("type", "") == type &&
                (to.empty() || o->ReadString("to", "") == to))
                out.push_back(t);
        }
        return out;
    }
    // Counts from the last ClearReceived, so packets that came earlier satisfy it at once. The
    // count is tested before the clock, so a packet that is already there wins even with a timeout
    // of 0.
    bool WaitReceived(const std::string& type, size_t count = 1, int timeoutMs = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (ReceivedOf(type).size() < count)
            if (std::chrono::steady_clock::now() > end) return false;
            else CheckSynchronize(5);  // deliveries to the back-end run meanwhile
        return true;
    }

    // The table's answers for a version.
    std::vector<std::string> TableAnswer(const std::string& to, const std::string& type) {
        // The version selects one of three ways to the thread actor. Version 0 goes through
        // getWatcher and watchTargets; 60, being below 75, attaches to the tab itself; 80 asks the
        // tab for its target with getTarget and attaches to that.
        const bool watcher = Version == 0;
        if (to == "root" && type == "listTabs") {
            std::string tab = R"({"actor":"tab1","title":"t","url":")" + TabUrl + R"(","consoleActor":"console1")";
            if (watcher) tab += R"(,"selected":true,"traits":{"watcher":true,"supportsReloadDescriptor":true})";
            tab += "}";
            // a fresh profile's first-run tab beside it, not selected
            std::string other = R"({"actor":"tab0","url":"about:welcome","traits":{"watcher":)" +
                                std::string(watcher ? "true" : "false") + "}}";
            // In watcher mode the welcome tab comes first, so a client that simply takes the first
            // tab ends up on the wrong page; it has to go by "selected". Other versions list a
            // single tab.
            return {R"({"from":"root","tabs":[)" + (watcher ? other + "," : std::string()) + tab + "]}"};
        }
        if (watcher) {
            if (to == "tab1" && type == "getWatcher") return {R"({"from":"tab1","actor":"watcher1"})"};
            // Two packets for one request: the target is announced before the plain reply, so the
            // client already knows its actors when the request completes.
            if (to == "watcher1" && type == "watchTargets")
                return {TargetForm("target1", "thread1", "console1", TabUrl), R"({"from":"watcher1"})"};
            if (to == "watcher1" && type == "getBreakpointListActor")
                return {R"({"from":"watcher1","breakpointList":{"actor":"bplist1"}})"};
            if (to == "watcher1" && type == "getThreadConfigurationActor")
                return {R"({"from":"watcher1","configuration":{"actor":"threadconf1"}})"};
        } else if (Version < 75) {
            if (to == "tab1" && type == "attach")
                return {R"({"from":"tab1","type":"tabAttached","threadActor":"thread1"})"};
        } else {
            if (to == "tab1" && type == "getTarget")
                return {R"({"from":"tab1","frame":{"actor":"target1","url":")" + TabUrl +
                        R"(","consoleActor":"console1","threadActor":"thread1"}})"};
            if (to == "target1" && type == "attach")
                return {R"({"from":"target1","type":"tabAttached","threadActor":"thread1"})"};
        }
        // Attaching leaves the thread paused in any version that gets this far, and the page's
        // scripts wait until the client sends "resume".
        if (to == "thread1" && type == "attach")
            return {R"({"from":"thread1","type":"paused","actor":"pause0","why":{"type":"attached"}})"};
        if (to == "thread1" && type == "resume") return {R"({"from":"thread1","type":"resumed"})"};
        if (to == "thread1" && type == "interrupt")
            return {R"({"from":"thread1","type":"paused","actor":"pause1","why":{"type":"interrupted"}})"};
        // These types get no reply at all, whichever actor they go to. A test that needs one adds
        // a rule for it.
        if (type == "release" || type == "detach" || type == "removeBreakpoint" || type == "delete") return {};
        // Any other request is acknowledged with just the sender: an unknown type sent to
        // "thread1" gives {"from":"thread1"}. This keeps a client that waits for a reply from
        // hanging.
        return {R"({"from":")" + to + "\"}"};
    }
    // Builds the same announcement as FFPeerTarget, but with actor names and a URL chosen by the
    // caller.
    static std::string TargetForm(const std::string& actor, const std::string& thread, const std::string& console,
                                  const std::string& url) {
        return R"({"type":"target-available-form","from":"watcher1","target":{"actor":")" + actor +
               R"(","targetType":"frame","isTopLevelTarget":true,"url":")" + url + R"(","threadActor":")" + thread +
               R"(","consoleActor":")" + console + R"("}})";
    }

private:
    void Serve(int fd) {
        if (!Greeting.empty()) testnet::SendAll(fd, FFPacket(Greeting));
        std::string buffer;
        // "RAW:" sends the rest unframed, "SLEEP:<ms>" waits
        auto put = [fd](const std::string& p) {
            // The prefixes work in answers, After packets and Send, but not in Greeting, which is
            // framed directly. With "RAW:" a test can send a packet in pieces or a malformed one.
            // "SLEEP:" holds up this connection's thread, so nothing is read from it meanwhile.
            if (p.rfind("RAW:", 0) == 0) testnet::SendAll(fd, p.substr(4));
            else if (p.rfind("SLEEP:", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(p.substr(6))));
            else testnet::SendAll(fd, FFPacket(p));
        };
        while (!FClose.load()) {
            if (FDrop.exchange(false)) return;
            std::vector<std::string> out;
            {
                // The queue is emptied under the lock and sent after it is released, so a slow
                // send or a "SLEEP:" does not block the test's own calls.
                std::lock_guard lock(FLock);
                out.assign(FOut.begin(), FOut.end());
                FOut.clear();
            }
            for (const std::string& o : out) put(o);
            pollfd p{fd, POLLIN, 0};
            // Waiting at most 10 ms for input bounds the delay before queued packets and the two
            // flags are looked at again.
            if (poll(&p, 1, 10) != 1) continue;
            char chunk[65536];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            // Zero means that the client closed the connection, a negative value that reading
            // failed; both end the serving.
            if (n <= 0) return;
            // One read can bring part of a packet or several of them, so bytes collect here until
            // a whole one is present.
            buffer.append(chunk, size_t(n));
            for (;;) {
                const size_t colon = buffer.find(':');
                if (colon == std::string::npos) break;
                const size_t len = std::stoul(buffer.substr(0, colon));
                // With "2:{}2:{" in the buffer the first packet is taken out; the rest, "2:{", has
                // 3 bytes where 1 + 1 + 2 = 4 are needed, so it stays for the next read.
                if (buffer.size() < colon + 1 + len) break;
                const std::string text = buffer.substr(colon + 1, len);
                buffer.erase(0, colon + 1 + len);
                IPtr<IJsonObject> o;
                std::string to, type;
                if (JsonParseObject(text, o, false) && o) {
                    to = o->ReadString("to", "");
                    type = o->ReadString("type", "");
                }
                std::vector<std::string> answer, after;
                {
                    // Recording and looking up the rules happen under one lock, so a rule set
                    // after a test has seen a packet no longer changes the answer to that packet.
                    std::lock_guard lock(FLock);
                    FReceived.push_back(text);
                    auto it = Answers.find(to + "/" + type);
                    // A rule replaces the table's answer instead of adding to it, and an empty
                    // rule therefore silences that request.
                    if (it != Answers.end()) answer = it->second;
                    else answer = TableAnswer(to, type);
                    auto a = After.find(to + "/" + type);
                    if (a != After.end()) after = a->second;
                }
                for (const std::string& a : answer) put(a);
                for (const std::string& a : after) put(a);
            }
        }
    }

    std::mutex FLock;
    std::deque<std::string> FOut;
    std::vector<std::string> FReceived;
    std::atomic<bool> FClose{false};
    std::atomic<bool> FDrop{false};

public:
    // last: its threads use the members above until it has gone
    testnet::LoopbackServer Server;
};

}  // namespace orvik::test
