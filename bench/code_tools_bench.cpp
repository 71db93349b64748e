// JSHint and the beautifier through the tool process ("-ipc"), on a generated 1 MB JavaScript file,
// each figure beside node calling the same scripts' entry functions in the same run:
//   warm: a request with the tool process running (request to answer) against node timing
//         qxJsHint / qxJSB on the same text after the same warm-up (target: at most 2x);
//   cold: the first request without a tool process (start, engine, script, run) against a fresh node
//         doing require and one call (target: at most 2.5x).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/system/process.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"

using namespace orvik;

namespace {

// Only the node side takes its scripts from here; the tool process is asked by kind, not by path.
const std::string kTools = std::string(ORVIK_SOURCE_DIR) + "/data/tools/";

// The process id in the name keeps two runs at the same time apart. The folder is made once, on
// the first call, and main removes it at the end.
std::string Folder() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/orvik-code-tools-bench-" +
                        std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// About 1 MB of ordinary code, with a missing semicolon now and then for JSHint to report.
const std::string& Source() {
    static std::string text = [] {
        std::string s;
        // The size is tested only between functions, so the text ends with a whole function, a
        // little past 1,000,000 bytes. Functions 0, 50, 100 and so on lack the semicolon after
        // their return.
        for (int i = 0; s.size() < 1000000; ++i) {
            std::string n = std::to_string(i);
            s += "function f" + n + "(a, b) {\n  var x" + n + " = {k: a, v: [1, 2, 3], s: \"text\"};\n  if (a > b) { x" +
                 n + ".k = b; } else { g(x" + n + ", function (y) { return y + 1; }); }\n  return x" + n +
                 (i % 50 == 0 ? "\n" : ";\n") + "}\n";
        }
        return s;
    }();
    return text;
}

std::string SourceFile() {
    std::string name = Folder() + "/big.js";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its name is handed to node.
    if (!std::filesystem::exists(name)) std::ofstream(name, std::ios::binary) << Source();
    return name;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the code as a node script and returns what it printed, or an empty string when node did not
// start. The code finds the tool script in process.argv[2] and the JavaScript file in
// process.argv[3], since argv[0] is node and argv[1] is bench.js.
std::string Node(const std::string& code, const std::string& script) {
    std::string js = Folder() + "/bench.js", out = Folder() + "/out.txt";
    std::ofstream(js, std::ios::binary) << code;
    // O_TRUNC drops the output of the previous run, so an old figure cannot be read as a new one.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TSpawnOptions o;
    o.Program = "node";
    o.Args = {js, kTools + script, SourceFile()};
    o.StdOut = fd;
    TProcessHandle p = SpawnProcess(o);
    ::close(fd);
    if (!p) return std::string();
    // The output is complete only once node has ended, so the wait comes before the read.
    p->Wait(-1);
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct TTool {
    uint8_t Kind;
    const char* Script;
    const char* Call;  // node's call of the entry function on "text"
};
// The call text is pasted into the scripts of NodeWarm and NodeCold, which must therefore define
// both m and text.
const TTool kJsHint{IpcToolKindJsHint, "jshint_tool.js", "m.qxJsHint(text, 0)"};
const TTool kBeautify{IpcToolKindBeautifier, "beautify_tool.js", "m.qxJSB(text)"};

// Mean milliseconds by slot, 0 for JSHint and 1 for the beautifier. The benchmarks fill them and
// main prints the ratios, so the slots must match its list of names.
double gWarm[2], gNodeWarm[2], gCold[2], gNodeCold[2];

bool Request(const TTool& t) {
    std::string result;
    return IpcToolRequest(t.Kind, SourceFile(), Source(), result, 0, "");
}

void Warm(benchmark::State& state, const TTool& t, int slot) {
    Request(t);  // warm-up: the process runs, the script is loaded
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        double t0 = NowMs();
        if (!Request(t)) state.SkipWithError("the tool process did not answer");
        double ms = NowMs() - t0;
        // The library takes seconds while NowMs counts milliseconds, hence the division.
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++n;
    }
    gWarm[slot] = total / n;
}

// Node times itself, so its start, the require and the file read stay out of the figure. One call
// warms up, then three are timed: 150,000,000 ns / 1e6 / 3 gives 50 ms per call.
void NodeWarm(benchmark::State& state, const TTool& t, int slot) {
    for (auto _ : state) {
        std::string out = Node(std::string("const m = require(process.argv[2]), text = "
                                           "require('fs').readFileSync(process.argv[3], 'utf8');\n"
                                           "m.setOpts(''); ") +
                                   t.Call + ";\nlet t0 = process.hrtime.bigint(), n = 3;\nfor (let i = 0; i < n; i++) " +
                                   t.Call + ";\nconsole.log(Number(process.hrtime.bigint() - t0) / 1e6 / n);\n",
                               t.Script);
        gNodeWarm[slot] = std::atof(out.c_str());
        state.SetIterationTime(gNodeWarm[slot] / 1000);
    }
}

void Cold(benchmark::State& state, const TTool& t, int slot) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // The reset comes before the clock starts, so ending the old process is not counted, while
        // starting the new one is.
        ResetIpcTool(t.Kind);
        double t0 = NowMs();
        Request(t);
        double ms = NowMs() - t0;
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++n;
    }
    gCold[slot] = total / n;
}

// Here the clock runs outside node, so its start, the require, the file read and one call all
// count, as the process start does in Cold.
void NodeCold(benchmark::State& state, const TTool& t, int slot) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        double t0 = NowMs();
        Node(std::string("const m = require(process.argv[2]), text = require('fs').readFileSync(process.argv[3], "
                         "'utf8');\nm.setOpts(''); ") +
                 t.Call + ";\n",
             t.Script);
        double ms = NowMs() - t0;
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++n;
    }
    gNodeCold[slot] = total / n;
}

void BM_JsHintWarm(benchmark::State& s) { Warm(s, kJsHint, 0); }
void BM_NodeJsHintWarm(benchmark::State& s) { NodeWarm(s, kJsHint, 0); }
void BM_JsHintCold(benchmark::State& s) { Cold(s, kJsHint, 0); }
void BM_NodeJsHintCold(benchmark::State& s) { NodeCold(s, kJsHint, 0); }
void BM_BeautifyWarm(benchmark::State& s) { Warm(s, kBeautify, 1); }
void BM_NodeBeautifyWarm(benchmark::State& s) { NodeWarm(s, kBeautify, 1); }
void BM_BeautifyCold(benchmark::State& s) { Cold(s, kBeautify, 1); }
void BM_NodeBeautifyCold(benchmark::State& s) { NodeCold(s, kBeautify, 1); }

// Benchmarks run in the order of registration, so in a full run the untimed request in Warm has
// already generated the text and the file before a timed one needs them.
BENCHMARK(BM_JsHintWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// One iteration is enough because the script already averages three calls.
BENCHMARK(BM_NodeJsHintWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JsHintCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeJsHintCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BeautifyWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeBeautifyWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BeautifyCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeBeautifyCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the first request, as this main does not handle "-ipc" itself.
    IpcToolHooks().Program = ORVIK_PROGRAM;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const char* names[] = {"JSHint", "beautifier"};
    for (int i = 0; i < 2; ++i) {
        std::printf("%s warm %.1f ms, node %.1f ms: %.2fx (target <= 2x)\n", names[i], gWarm[i], gNodeWarm[i],
                    gWarm[i] / gNodeWarm[i]);
        std::printf("%s cold %.1f ms, node %.1f ms: %.2fx (target <= 2.5x)\n", names[i], gCold[i], gNodeCold[i],
                    gCold[i] / gNodeCold[i]);
    }
    // The tool processes are let go before the folder with the file they were given is removed.
    ResetIpcTool(IpcToolKindJsHint);
    ResetIpcTool(IpcToolKindBeautifier);
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
