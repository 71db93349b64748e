// The debugger against a scripted DevTools peer on 127.0.0.1, in the program's own window
// (offscreen), with the DevTools back-end started on a stand-in node that names the peer's port:
// - a stop to its line mark: from the peer's "paused" to the editor's execution marker set, beside
//   the back-end's part of it (the "paused" handled, the location set) measured on the same stops;
//   printed with the number of hops a stop takes to the mark;
// - the window's longest stall while the Watch List refreshes 100 watches and the peer answers each
//   evaluation after 50 ms (target: none over 16 ms), beside the same 100 evaluations each awaited
//   before the next on the window's thread (the way the hover hint and the value edits once went);
// - with the real python3 under pdb: the main thread's longest stall while 100 questions that
//   take pdb 20 ms each are answered by callback (target: none over 16 ms), beside the same 100
//   each awaited before the next (the way pdb's hints, values and Local Variables once went).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <thread>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/filetypes/file_types.h"
#include "debug/chrome/chrome_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/watches/watch_form.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/python/python_debuggers.h"
#include "foundation/system/process.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "tests/debug/chrome/devtools_peer.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStops = 40;
constexpr int kWatches = 100;
constexpr int kAnswerMs = 50;
// The hops of a stop on its way to the mark: the peer's message to the main thread, the message
// window's post of "paused", the posted debug event through the main thread's queue, the typed event
// to the run target, the mark.
constexpr int kHops = 5;
constexpr int kHopsBefore = 11;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Turn() {
    QApplication::processEvents();
    CheckSynchronize(0);
}

template <class P>
bool TurnUntil(P pred, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end) return false;
        Turn();
    }
    return true;
}

std::string PausedAt(const std::string& script, int line) {
    return "{\"method\": \"Debugger.paused\", \"params\": {\"reason\": \"other\", \"callFrames\": [{\"callFrameId\": "
           "\"cf" + std::to_string(line) + "\", \"functionName\": \"f\", \"location\": {\"scriptId\": \"7\", "
           "\"lineNumber\": " + std::to_string(line - 1) + ", \"columnNumber\": 0}, \"url\": \"file://" + script +
           "\", \"scopeChain\": []}]}}";
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TSession {
    TIsolatedUser User;
    TScopedTestUser Names;
    test::DevToolsPeer Peer;
    std::unique_ptr<TfrmMain> Window;
    TChromeDebugger* Chrome = nullptr;
    TfmeChild* Frame = nullptr;
    std::string Script;
    bool Ok = false;

    TSession() {
        AppState.store(0);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        Script = User.Tmp.Path() + "/work/main.js";
        TIsolatedUser::WriteFile(Script, "let a = 1;\nlet b = 2;\nlet c = 3;\nconsole.log(a + b + c);\n");
        TIsolatedUser::WriteFile(User.Bin + "/node",
                                 "#!/bin/sh\n[ \"$1\" = -v ] && { echo v20.1.0; exit 0; }\n"
                                 "echo 'Debugger listening on ws://127.0.0.1:" + std::to_string(Peer.Port()) +
                                     "/main'\nexec /bin/sleep 600\n",
                                 0755);
        Peer.Targets = "[{\"url\": \"file://" + Script + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/main\"}]";
        Peer.Answer = [this](const std::string& text, int id) -> std::vector<std::string> {
            if (text.find("evaluateOnCallFrame") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerMs));
                return {"{\"id\": " + std::to_string(id) +
                        ", \"result\": {\"result\": {\"type\": \"number\", \"value\": 1}}}"};
            }
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
        };
        Window.reset(CreateScriptMainWindow());
        Window->resize(1000, 800);
        Window->show();
        Turn();
        DebuggerManager().Clear();
        SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
        RegisterChromeDebugger();
        Chrome = ChromeDebugger();
        SetActiveDebugger(Chrome);
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, 11, "nodejs_8", 1003, "nodejs_8");
        c->Exe = "node";
        c->Params = "--inspect-brk=127.0.0.1:0 %url%";
        c->Port = 9229;
        c->Host = "127.0.0.1";
        c->DebuggerName = "nodejs_8";
        c->Console = true;
        c->Owner = Chrome;
        DebuggerManager().SetCommands(false, list);
        Frame = dynamic_cast<TfmeChild*>(Window->OpenFile(Script, true, false, true));
        Chrome->ToggleBreakpoint(Script, 2, 0);
        Chrome->ToggleBreakpoint(Script, 3, 0);
        if (!Frame || !Frame->DebugPlugin()) { Say("no editor with its debug plug-in"); return; }
        // not interactive: the run target's checks of the user's main file stay out of it
        if (!Chrome->Run(Script, false, true, "", 1003, false, "", true, false, "")) { Say("no run"); return; }
        if (!TurnUntil([&] { return !Peer.WaitFor("runIfWaitingForDebugger", 0).empty(); }, 20000))
            { Say("no start request"); return; }
        Peer.Push("{\"method\": \"Debugger.scriptParsed\", \"params\": {\"scriptId\": \"7\", \"url\": \"file://" +
                  Script + "\"}}");
        Ok = TurnUntil([&] { return Chrome->ScriptIds.count("7") > 0; }, 10000);
        if (!Ok) Say("no script");
    }
    static void Say(const char* what) { std::printf("set-up: %s\n", what); }
    ~TSession() {
        if (Chrome && Chrome->Running) Chrome->Stop(0);
        for (int i = 0; i < 20; ++i) Turn();
        Window.reset();
        while (CheckSynchronize()) {}
        DebuggerManager().Clear();
        SetDefaultChildFrameClass(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        SetProgramFolder("");
    }
};

TSession* GSession = nullptr;

void StopToLineMark() {
    TSession& s = *GSession;
    std::vector<double> toMark, toBackEnd;
    TDebugSupportPlugin* plugin = s.Frame->DebugPlugin();
    for (int i = 0; i < kStops; ++i) {
        const int line = 2 + i % 2;
        const auto pushed = Clock::now();
        s.Peer.Push(PausedAt(s.Script, line));
        Clock::time_point backEnd{};
        const bool marked = TurnUntil(
            [&] {
                if (backEnd == Clock::time_point{} && s.Chrome->Location && s.Chrome->Location->Line == line &&
                    s.Chrome->Paused.load())
                    backEnd = Clock::now();
                return plugin->ExecutionMark() && plugin->ExecutionMark()->Line == line;
            },
            10000);
        if (!marked) {
            std::printf("stop %d never reached its mark\n", i);
            return;
        }
        const auto done = Clock::now();
        toMark.push_back(Ms(done - pushed));
        if (backEnd != Clock::time_point{}) toBackEnd.push_back(Ms(backEnd - pushed));
    }
    const double mark = Median(toMark), backEnd = Median(toBackEnd);
    std::printf("stop to line mark: %.2f ms median of %d (back-end's part, reference: %.2f ms; the event's way %.2f ms); "
                "%d hops (before: %d)\n",
                mark, kStops, backEnd, mark - backEnd, kHops, kHopsBefore);
}

void WatchRefreshStall() {
    TSession& s = *GSession;
    auto* watch = dynamic_cast<TfrmWatch*>(s.Window->WatchWindow());
    if (!watch) return;
    DockManager().ShowDockable(watch, true, true);
    Turn();
    for (int i = 0; i < kWatches; ++i)
        watch->AddWatch("w" + std::to_string(i), true, TVTNodeAttachMode::amAddChildLast, nullptr);
    // the evaluations the adding asked for are answered first
    TurnUntil([&] { return watch->PendingEvaluations.empty(); }, 60000);
    double longest = 0;
    const auto start = Clock::now();
    auto last = Clock::now();
    watch->RefreshWatches();
    // the refresh's own call: the 100 requests sent and the tree's values cleared
    const double asking = Ms(Clock::now() - start);
    while (!watch->PendingEvaluations.empty() && Clock::now() - start < std::chrono::seconds(60)) {
        Turn();
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
    }
    const double total = Ms(Clock::now() - start);
    // The reference: the same evaluations, each awaited before the next is asked, as a window that
    // waited for each answer would (the back-end no longer waits: the bench does, running only the
    // main-thread queue the answers come through).
    const auto blockingStart = Clock::now();
    for (int i = 0; i < kWatches; ++i) {
        bool came = false;
        s.Chrome->EvaluateAsync("w" + std::to_string(i), [&came](bool, const TDebugPropertyInfo&) { came = true; });
        for (const auto asked = Clock::now(); !came && Clock::now() - asked < std::chrono::seconds(5);)
            CheckSynchronize(1);
    }
    const double blocking = Ms(Clock::now() - blockingStart);
    std::printf("100-watch refresh, peer answering in %d ms: longest stall %.2f ms (target <= 16; the refresh's own "
                "call %.2f ms) over %.0f ms; reference, the evaluations awaited one by one on the window's thread: one "
                "stall of %.0f ms\n",
                kAnswerMs, longest, asking, total, blocking);
}

// pdb stopped in a script whose slow() takes 20 ms; 100 questions "slow(i)".
void PdbQuestionsStall() {
    // Debian's python3 (a version manager's shim would need its own folders)
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? std::string("/usr/bin/python3")
                                                                        : ResolveProgramPath("python3");
    if (python.empty()) {
        std::printf("pdb: no python3\n");
        return;
    }
    TIsolatedUser user;
    std::filesystem::create_symlink(python, user.Bin + "/python3");
    const std::string script = user.Tmp.Path() + "/work/slow.py";
    TIsolatedUser::WriteFile(script, "import time\ndef slow(i):\n    time.sleep(0.02)\n    return i\nx = 1\nprint(x)\n");
    DebuggerManager().Clear();
    RegisterPythonDebuggers();
    TCustomDebugger* found = nullptr;
    DebuggerManager().FindDebugger("python", found);
    auto* pdb = static_cast<TPythonDebugger*>(found);
    TCommandInfoArray list;
    TCommandInfo* c = AddCommandInfo(list, PythonFileType, "Python", 1004, "Python");
    c->Exe = "python3";
    c->Params = "%url%";
    c->Console = true;
    c->Owner = pdb;
    DebuggerManager().SetCommands(false, list);
    pdb->ToggleBreakpoint(script, 6, 0);
    SetActiveDebugger(pdb);
    std::string output;
    DebuggerManager().SetOnAddLine([&output](const std::string& line, TCustomDebugger*, bool) {
        output += line + "\n";
        return 0;
    });
    auto paused = [&] { return pdb->Paused.load() && pdb->Location && pdb->Location->Line == 6; };
    if (!pdb->Run(script, false, true, "", 1004, false, "", true, false, "") ||
        !TurnUntil(
            [&] {
                if (pdb->Launcher && !pdb->InTick) pdb->PollTimerTick(nullptr);
                return paused();
            },
            20000)) {
        std::printf("pdb: the session did not stop\n%s", output.c_str());
        DebuggerManager().Clear();
        return;
    }
    int answered = 0;
    double longest = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kWatches; ++i) {
        TDebugAsyncRequest request;
        request.Callback = [&](void*, const TDebugPropertyInfoArray&) { ++answered; };
        TDebugPropertyInfo info;
        pdb->Evaluate("slow(" + std::to_string(i) + ")", info, &request);
    }
    auto last = Clock::now();
    longest = Ms(last - start);  // the asking itself
    while (answered < kWatches && Clock::now() - start < std::chrono::seconds(60)) {
        Turn();
        const auto now = Clock::now();
        longest = std::max(longest, Ms(now - last));
        last = now;
    }
    const double total = Ms(Clock::now() - start);
    // The reference: each question awaited before the next on the main thread, as the window once
    // waited (the back-end no longer does: the bench runs only the queue the answers come through).
    const auto blockingStart = Clock::now();
    for (int i = 0; i < kWatches; ++i) {
        bool came = false;
        pdb->EvaluateAsync("slow(" + std::to_string(i) + ")", [&came](bool, const TDebugPropertyInfo&) { came = true; });
        for (const auto asked = Clock::now(); !came && Clock::now() - asked < std::chrono::seconds(5);)
            CheckSynchronize(1);
    }
    const double blocking = Ms(Clock::now() - blockingStart);
    std::printf("pdb, 100 questions of 20 ms each: longest stall of the main thread %.2f ms (target <= 16) over "
                "%.0f ms, %d answered; reference, the questions awaited one by one on the main thread: one stall of "
                "%.0f ms\n",
                longest, total, answered, blocking);
    pdb->Stop(0);
    for (int i = 0; i < 20; ++i) Turn();
    DebuggerManager().Clear();
}

void BM_Debugger(benchmark::State& state) {
    for (auto _ : state) {
        StopToLineMark();
        WatchRefreshStall();
    }
}
BENCHMARK(BM_Debugger)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        TSession session;
        if (!session.Ok) {
            std::printf("the session against the scripted peer did not start\n");
            return 1;
        }
        GSession = &session;
        benchmark::RunSpecifiedBenchmarks();
        GSession = nullptr;
    }
    PdbQuestionsStall();
    benchmark::Shutdown();
    return 0;
}
