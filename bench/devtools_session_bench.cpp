// The DevTools back-end's requests to a real node stopped at a breakpoint in a function with 20
// locals: 200 evaluations of a local and 50 variable lists of the top frame, each answer awaited
// before the next request. Reference in the same run: the same requests to a second node stopped there, sent
// over a plain WebSocket client, each reply awaited on a condition variable. Prints the time ratio;
// target at most 2.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "codemodel/filetypes/run_commands.h"
#include "debug/chrome/chrome_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "debug/startup/framework_init.h"
#include "foundation/net/http.h"
#include "foundation/net/websocket.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"

using namespace orvik;

namespace {

// Times the same evaluations and variable lists through the debugger back-end and through a small
// hand-written client, each against its own node process. Both processes run nearly the same
// script and are brought to a stop in the same function before the clock starts. The back-end's
// answers arrive as callbacks while the main thread runs its queue; the client's arrive in a
// locked message list that the requesting thread searches. Each session is started once and reused
// by later repetitions, and the reporter's fastest times give the printed ratio.
constexpr int Evaluations = 200;
constexpr int VariableLists = 50;

std::string Script(bool debuggerStatement) {
    std::string s = "function many() {\n";
    for (int i = 0; i < 20; ++i) s += "  let v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    s += debuggerStatement ? "  debugger;\n" : "  v0 += 1;\n";  // line 22
    s += "  return v0;\n}\nmany();\n";
    return s;
}

struct TFiles {
    std::string Dir, Node, Backend, Reference;
    TFiles() {
        Dir = (std::filesystem::temp_directory_path() / "orvik-devtools-bench").string();
        std::filesystem::create_directories(Dir);
        Backend = Dir + "/backend.js";
        Reference = Dir + "/reference.js";
        // The temporary stream closes at the end of the statement, so the script is fully written
        // before node is started on it.
        std::ofstream(Backend) << Script(false);
        std::ofstream(Reference) << Script(true);
        Node = ::access("/usr/bin/node", X_OK) == 0 ? "/usr/bin/node" : ResolveProgramPath("node");
    }
};
TFiles& Files() {
    static TFiles f;
    return f;
}

// Starts the back-end's session once and leaves it stopped at the breakpoint; False when it did not stop.
bool BackEndStopped() {
    // 0 means not tried yet, -1 tried without a stop, 1 stopped. Repetitions call this function
    // again, and the value keeps them from starting a second session.
    static int started = 0;
    TChromeDebugger* chrome = ChromeDebugger();
    if (started == 0) {
        // Set before the attempt, so the early return below leaves it marked as failed and later
        // calls don't retry.
        started = -1;
        TFiles& f = Files();
        TCommandInfoArray commands;
        TCommandInfo* c = AddCommandInfo(commands, 11, "Node.js", 1003, "Node");
        c->Exe = f.Node;
        // Port 0 lets node choose a free port, so this session and the reference node don't
        // compete for one.
        c->Params = "--inspect-brk=127.0.0.1:0 %url%";
        c->Port = 9229;
        c->Host = "127.0.0.1";
        c->DebuggerName = "nodejs_8";
        c->Console = true;
        c->Owner = chrome;
        DebuggerManager().SetCommands(false, commands);
        SetActiveDebugger(chrome);
        chrome->ToggleBreakpoint(f.Backend, 22, 0);
        if (!chrome->Run(f.Backend, false, true, "", 1003, false, "", true, false, f.Dir)) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(chrome->Paused && chrome->Location->Line == 22) && std::chrono::steady_clock::now() < end)
            CheckSynchronize(10);
        if (chrome->Paused) started = 1;
    }
    return started == 1 && chrome->Paused;
}

void BM_BackEndRequests(benchmark::State& state) {
    TChromeDebugger* chrome = ChromeDebugger();
    const bool stopped = BackEndStopped();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // each answer awaited before the next request, as the plain client does
        const auto awaited = [](const bool& came) {
            // The limit applies to one answer, not to the whole run. The loop ends as soon as the
            // callback, run from inside CheckSynchronize, sets the flag.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!came && std::chrono::steady_clock::now() < end) CheckSynchronize(0);
        };
        std::string text;
        for (int i = 0; i < Evaluations; ++i) {
            bool came = false;
            chrome->EvaluateAsync("v7", [&](bool, const TDebugPropertyInfo& info) {
                text = info.Value;
                came = true;
            });
            awaited(came);
        }
        for (int i = 0; i < VariableLists; ++i) {
            TDebugPropertyInfoArray vars;
            bool came = false;
            chrome->GetPropertiesAsync("", "", [&](bool, const TDebugPropertyInfoArray& list) {
                vars = list;
                came = true;
            });
            awaited(came);
            if (vars.size() < 20) state.SkipWithError("locals missing");
        }
        // v7 is declared as 7, so any other text means the last evaluation failed or was not
        // answered.
        if (!stopped || text != "7") state.SkipWithError("no stop or a wrong value");
        // The benchmark is registered with UseManualTime, so this value is what gets reported.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// node started by hand, spoken to over the plain client.
class TPlainNode {
public:
    // Starts node with its error output on a pipe, reads the debugging address from it, connects,
    // and passes two pauses: the one at the start of the script and the one at the debugger
    // statement. On success FrameId and LocalRef belong to the second.
    bool Start(const std::string& node, const std::string& script) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        TSpawnOptions o;
        o.Program = node;
        o.Args = {"--inspect-brk=127.0.0.1:0", script};
        o.StdErr = fds[1];
        o.NewGroup = true;
        // The parent's copy of the write end must go: while it is open, the read below would never
        // see end of file if node exits early.
        FProcess = SpawnProcess(o);
        ::close(fds[1]);
        if (!FProcess) return false;
        std::string err;
        char buf[512];
        std::smatch m;
        static const std::regex listening("ws://127\\.0\\.0\\.1:([0-9]+)/([^\\s]+)");
        // The address may arrive split over several reads, so the whole text so far is searched
        // again after each. The match points into err, which must stay unchanged until the port
        // and path are taken from m below.
        while (!std::regex_search(err, m, listening)) {
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) return false;
            err.append(buf, size_t(n));
        }
        // The read end stays open while node runs, so its later error output doesn't hit a closed
        // pipe.
        FErr = fds[0];
        FClient.OnMessage = [this](TWebSocketClient*, const std::string& data, bool) {
            std::lock_guard l(FLock);
            FMessages.push_back(data);
            FChanged.notify_all();
        };
        if (!FClient.Open("127.0.0.1", uint16_t(std::stoi(m[1])), "/" + m[2].str(), 10000)) return false;
        // Enabled before the script is let go, so that its first pause is reported to this client.
        Send("Debugger.enable", "");
        Send("Runtime.runIfWaitingForDebugger", "");
        if (!WaitPaused()) return false;
        // WaitPaused has emptied the list by now, so the next wait can't take the first pause for
        // the second.
        Send("Debugger.resume", "");
        return WaitPaused();
    }
    ~TPlainNode() {
        // FClient is declared before the lock and the list, so it would be destroyed after them,
        // though its message handler uses both. Closing it here comes before either is gone.
        FClient.Close();
        if (FProcess) FProcess->Terminate(1);
        if (FErr >= 0) ::close(FErr);
    }
    // Sends and waits for the reply with its id.
    IPtr<IJsonObject> Request(const std::string& method, const std::string& params) {
        // The reply is found by id, not by order, so events arriving in between do no harm. The
        // result is null when the list stays empty for 5 seconds.
        const int id = Send(method, params);
        std::unique_lock l(FLock);
        for (;;) {
            for (size_t i = 0; i < FMessages.size(); ++i) {
                IPtr<IJsonObject> obj;
                // The comma after the number matters: a search for id 5 must not match id 57. The
                // cheap text search also spares parsing messages that belong to others.
                if (FMessages[i].find("\"id\":" + std::to_string(id) + ",") != std::string::npos &&
                    JsonParseObject(FMessages[i], obj, false)) {
                    FMessages.erase(FMessages.begin() + long(i));
                    return obj;
                }
            }
            // Returns at once when the list already holds something, even if it is only unrelated
            // events.
            if (!FChanged.wait_for(l, std::chrono::seconds(5), [&] { return !FMessages.empty(); })) return nullptr;
            FChanged.wait_for(l, std::chrono::milliseconds(0));
            if (FMessages.empty()) continue;
            bool found = false;
            // Looks again, since the reply may have come while the lock was released. If it
            // hasn't, the short wait below keeps leftover events from turning this loop into a
            // busy spin; a new message ends that wait early.
            for (const std::string& msg : FMessages) found = found || msg.find("\"id\":" + std::to_string(id) + ",") != std::string::npos;
            if (!found) FChanged.wait_for(l, std::chrono::milliseconds(50));
        }
    }
    std::string FrameId, LocalRef;

private:
    int Send(const std::string& method, const std::string& params) {
        const int id = ++FId;
        // params is the inside of a JSON object, already quoted and escaped by the caller; when
        // empty, the member is left out.
        FClient.SendText("{\"id\": " + std::to_string(id) + ", \"method\": \"" + method + "\"" +
                         (params.empty() ? "" : ", \"params\": {" + params + "}") + "}");
        return id;
    }
    bool WaitPaused() {
        std::unique_lock l(FLock);
        for (;;) {
            for (size_t i = 0; i < FMessages.size(); ++i)
                if (FMessages[i].find("\"Debugger.paused\"") != std::string::npos) {
                    IPtr<IJsonObject> obj;
                    if (!JsonParseObject(FMessages[i], obj, false)) return false;
                    // Drops the replies to the enable, start and resume commands too, which nobody
                    // waits for.
                    FMessages.clear();
                    IPtr<IJsonArray> frames = obj->GetArray("params/callFrames");
                    IPtr<IJsonObject> top = frames ? frames->GetObject(0) : nullptr;
                    if (!top) return false;
                    FrameId = top->ReadString("callFrameId", "");
                    IPtr<IJsonArray> scopes = top->GetMemberArray("scopeChain");
                    // The first scope is the innermost one, which at the debugger statement holds
                    // the function's locals. Its object id is what the variable list requests ask
                    // for.
                    IPtr<IJsonObject> local = scopes ? scopes->GetObject(0) : nullptr;
                    LocalRef = local ? local->ReadPathString("object/objectId", "") : "";
                    return true;
                }
            if (!FChanged.wait_for(l, std::chrono::seconds(10), [&] { return !FMessages.empty(); })) return false;
            FChanged.wait_for(l, std::chrono::milliseconds(20));
        }
    }
    TProcessHandle FProcess;
    int FErr = -1;
    TWebSocketClient FClient;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::string> FMessages;
    int FId = 0;
};

void BM_PlainClientRequests(benchmark::State& state) {
    TFiles& f = Files();
    static TPlainNode node;
    // Static, so node is started once, outside the timed span, and stays stopped for the later
    // repetitions.
    static const bool stopped = node.Start(f.Node, f.Reference);
    for (auto _ : state) {
        if (!stopped) {
            state.SkipWithError("reference node did not stop");
            continue;
        }
        auto start = std::chrono::steady_clock::now();
        std::string value;
        for (int i = 0; i < Evaluations; ++i) {
            IPtr<IJsonObject> r = node.Request("Debugger.evaluateOnCallFrame",
                                               "\"callFrameId\":\"" + node.FrameId + "\",\"expression\":\"v7\"");
            value = r ? r->ReadPathString("result/result/value", "") : "";
            // Reads the value as text, so the number 7 can be compared with "7". A missing reply
            // leaves it empty, which the check below reports.
            if (r) value = r->GetObject("result/result") ? r->GetObject("result/result")->GetMemberText("value") : "";
        }
        for (int i = 0; i < VariableLists; ++i) {
            IPtr<IJsonObject> r = node.Request("Runtime.getProperties", "\"objectId\": \"" + node.LocalRef + "\"");
            IPtr<IJsonArray> list = r ? r->GetArray("result/result") : nullptr;
            if (!list || list->Count() < 20) state.SkipWithError("locals missing");
        }
        if (value != "7") state.SkipWithError("wrong value");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// One iteration already holds 250 requests, and the three repetitions give the reporter a fastest
// one to choose.
BENCHMARK(BM_BackEndRequests)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)->Iterations(1);
BENCHMARK(BM_PlainClientRequests)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)->Iterations(1);

// Keeps the fastest wall time of each benchmark's repetitions.
class TWallReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                double s = r.real_accumulated_time / double(r.iterations);
                // The reported name carries suffixes after a slash, such as the repeat count;
                // cutting them off gives the plain key that main looks up.
                std::string name = r.benchmark_name().substr(0, r.benchmark_name().find('/'));
                auto it = Seconds.find(name);
                if (it == Seconds.end() || s < it->second) Seconds[name] = s;
            }
    }
    std::map<std::string, double> Seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    InitDebuggerFramework();
    TWallReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out or failed has no entry and reads as 0, so the check below
    // skips the ratio and its division.
    double a = reporter.Seconds["BM_BackEndRequests"], b = reporter.Seconds["BM_PlainClientRequests"];
    // Ends the session while the framework it belongs to still exists.
    if (ChromeDebugger()) ChromeDebugger()->Stop(0);
    if (a > 0 && b > 0)
        std::printf("DevTools back-end, 200 evaluations and 50 variable lists at a stop: %.1f ms / plain client %.1f ms "
                    "= %.2fx (target <= 2.00x: %s)\n",
                    a * 1e3, b * 1e3, a / b, a / b <= 2.0 ? "met" : "missed");
    DoneDebuggerFramework();
    return 0;
}
