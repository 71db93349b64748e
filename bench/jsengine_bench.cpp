// The embedded engine against node on the same work: start-up plus loading the TypeScript compiler,
// and parsing a generated 200 KB JavaScript file with it. Prints both and the engine/node ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/script/jsc_engine.h"
#include "foundation/script/node_context.h"

// Times an in-process script context against spawned node processes on two jobs and prints the
// ratios. The generated text and its temp file are each built once on first use: the engine gets
// the text as a script property, node reads the file. Both parse benchmarks evaluate the same
// kParse expression over variables named ts and text. Results travel through globals, which main
// reads once the benchmarks have run.
extern char** environ;

using namespace orvik;

namespace {

// The engine's top tier and its collector need a few runs to settle; both sides get the same warm-up.
constexpr int kParseRuns = 20;
constexpr int kWarmUp = 10;

// Resolved from the running executable, so the result does not depend on the working directory.
std::string DataFolder() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "data").string();
}

std::string TypeScriptFile() { return DataFolder() + "/node_modules/typescript/lib/typescript.js"; }

// About 200 KB of ordinary JavaScript: functions, classes, objects and control flow.
const std::string& Source() {
    // The lambda runs once, so the engine and the file written for node see the same bytes. The
    // size is tested before each block, so the text ends with a whole block at or just past 204800
    // bytes. Each block adds four top-level statements: a function, a class, a const and a try.
    static std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < 200 * 1024; ++i) {
            std::string n = std::to_string(i);
            s += "function compute" + n + "(a, b) {\n  var total = 0;\n  for (let k = 0; k < a.length; k++) {\n"
                 "    if (a[k] > b) { total += a[k] * " + n + "; } else { total -= b / (k + 1); }\n  }\n"
                 "  return { total: total, name: 'compute" + n + "', list: [1, 2, 3].map(x => x + total) };\n}\n"
                 "class Item" + n + " extends Object {\n  constructor(v) { super(); this.v = v ?? " + n + "; }\n"
                 "  get double() { return this.v * 2; }\n  static make() { return new Item" + n + "(`v${" + n + "}`); }\n}\n"
                 "const table" + n + " = { key: 'value" + n + "', nested: { deep: [true, false, null] }, fn() { return 1; } };\n"
                 "try { compute" + n + "([1, 2], 1); } catch (e) { console.log(e.message); }\n";
        }
        return s;
    }();
    return text;
}

std::string SourceFile() {
    // The process id keeps parallel runs from sharing a file. The unnamed stream is destroyed at
    // the end of its statement, so the data is flushed before the name is handed to node.
    static std::string name = [] {
        std::string n = (std::filesystem::temp_directory_path() / ("orvik-jsbench-" + std::to_string(getpid()) + ".js"))
                            .string();
        std::ofstream(n, std::ios::binary) << Source();
        return n;
    }();
    return name;
}

// Finds node through PATH, returns its standard output and waits for it to end. Throws if the pipe
// or the start fails, or if node exits with a nonzero code or by a signal.
std::string RunNode(const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of node; the copy that dup2 puts on descriptor 1 does
    // not inherit the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv{const_cast<char*>("node")};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "node", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to give up its write end before reading, or read would never report end of
    // file after node exits.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    // posix_spawnp returns its error code directly. It is tested only here so that the descriptors
    // are closed on the failure path too.
    if (rc != 0) throw std::runtime_error("cannot start node");
    int status = 0;
    // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
    // block in write and never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("node failed: " + out);
    return out;
}

// The base folder must be set before the script runs its require. The script declares ts with var,
// which leaves it in the context for kParse, and its last expression yields the type name checked
// here.
IPtr<IScriptContext> LoadedContext() {
    auto ctx = MakeIntf<TNodeContext>(GlobalNodeAPI());
    ctx->GetAPI()->SetBaseFolder(ctx->GetHandle(), DataFolder());
    IPtr<IScriptValue> v;
    if (!ctx->Execute("var ts = require('typescript'); typeof ts.createSourceFile", v) || v->AsString() != "function")
        throw std::runtime_error("typescript did not load from " + DataFolder());
    return ctx;
}

// Evaluated by Execute in the engine and by eval in node; ts and text must exist in both places
// beforehand.
const char* const kParse =
    "ts.createSourceFile('bench.js', text, ts.ScriptTarget.Latest, true, ts.ScriptKind.JS).statements.length";

// Mean milliseconds per iteration. Zero means that the benchmark did not run, for instance because
// a filter left it out, and main then skips the ratio.
double gEngineLoad = 0, gNodeLoad = 0, gEngineParse = 0, gNodeParse = 0;
std::vector<double> gEngineRuns, gNodeRuns;

// Works on a copy, so the caller's order is kept. An even count averages the two middle values: 1,
// 2, 3, 10 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void EngineStartAndLoad(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto ctx = LoadedContext();
        // The clock is read while ctx is still alive, so its release is not part of this total.
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    gEngineLoad = total / double(state.iterations());
    state.counters["ms"] = gEngineLoad;
}

void NodeStartAndLoad(benchmark::State& state) {
    const std::string ts = TypeScriptFile();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // With -e there is no script path, so the first extra argument arrives as process.argv[1].
        // RunNode returns after the process has ended, so its whole lifetime is timed.
        RunNode({"-e", "require(process.argv[1])", ts});
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    gNodeLoad = total / double(state.iterations());
    state.counters["ms"] = gNodeLoad;
}

// One context serves the warm-up and the timed runs, so whatever the engine has optimised by then
// carries over.
void EngineParse(benchmark::State& state) {
    auto ctx = LoadedContext();
    ctx->SetPropertyString("text", Source());
    IPtr<IScriptValue> v;
    for (int i = 0; i < kWarmUp; ++i) ctx->Execute(kParse, v);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (!ctx->Execute(kParse, v)) state.SkipWithError("parse failed");
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        total += ms;
        gEngineRuns.push_back(ms);
        // The library expects seconds here.
        state.SetIterationTime(ms / 1000);
    }
    gEngineParse = total / double(state.iterations());
    state.counters["ms"] = gEngineParse;
    // v still holds the result of the last parse, the number of top-level statements.
    state.counters["statements"] = v ? v->AsInteger() : 0;
}

// node measures its own parses (after the same warm-up), so process start-up is not counted.
void NodeParse(benchmark::State& state) {
    // Arguments 1 to 5 are the compiler path, the source file, the run count, the warm-up count
    // and the expression. hrtime counts nanoseconds, so 1500000 is printed as 1.5.
    const std::string script =
        "const ts = require(process.argv[1]); const text = require('fs').readFileSync(process.argv[2], 'utf8');"
        "const runs = +process.argv[3], warm = +process.argv[4]; let n = 0;"
        "for (let i = 0; i < warm; i++) n = eval(process.argv[5]);"
        "const out = []; for (let i = 0; i < runs; i++) { const t = process.hrtime.bigint(); n = eval(process.argv[5]);"
        "  out.push(Number(process.hrtime.bigint() - t) / 1e6); }"
        "console.log(out.join(' '));";
    std::vector<double> times;
    // max_iterations is the count set at registration, so node delivers one time for each pass of
    // the loop below.
    std::string out = RunNode({"-e", script, TypeScriptFile(), SourceFile(), std::to_string(state.max_iterations),
                               std::to_string(kWarmUp), kParse});
    // For "1.5 2\n", stod uses 3 characters, the space is skipped, "2" is read, and skipping the
    // newline ends the loop. Without that skip, stod would throw on the blank rest.
    for (size_t pos = 0; pos < out.size();) {
        size_t used = 0;
        times.push_back(std::stod(out.substr(pos), &used));
        pos += used;
        while (pos < out.size() && (out[pos] == ' ' || out[pos] == '\n')) ++pos;
    }
    double total = 0;
    size_t i = 0;
    // Only replays the times node has already measured.
    for (auto _ : state) {
        double ms = i < times.size() ? times[i++] : 0;
        total += ms;
        gNodeRuns.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    gNodeParse = total / double(state.iterations());
    state.counters["ms"] = gNodeParse;
}

}  // namespace

// Real time is needed because node works in another process, whose CPU time is not counted in this
// one.
BENCHMARK(EngineStartAndLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NodeStartAndLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineParse)->Iterations(kParseRuns)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(NodeParse)->Iterations(kParseRuns)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Builds the text before any benchmark starts, so its generation is not timed.
    std::printf("generated source: %zu bytes\n", Source().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If NodeParse was filtered out, this call itself creates the file before it is removed.
    std::remove(SourceFile().c_str());
    if (gNodeLoad > 0)
        std::printf("start-up + typescript.js: engine %.1f ms, node %.1f ms, ratio %.2f\n", gEngineLoad, gNodeLoad,
                    gEngineLoad / gNodeLoad);
    if (gNodeParse > 0) {
        std::printf("parse of 200 KB (mean):   engine %.1f ms, node %.1f ms, ratio %.2f (target <= 1.0)\n",
                    gEngineParse, gNodeParse, gEngineParse / gNodeParse);
        double e = Median(gEngineRuns), n = Median(gNodeRuns);
        std::printf("parse of 200 KB (median): engine %.1f ms, node %.1f ms, ratio %.2f\n", e, n, n > 0 ? e / n : 0);
    }
    return 0;
}
