// Source maps through the tool process: a generated map of about 400,000 mappings (2 MB), made
// by node with the source-map library. Each figure beside a reference from the same run:
//   load:    loading it and the first originalPositionFor through TIPCMozSourceMap (tool process
//            warm) against node doing JSON.parse, the consumer and the same first lookup with the
//            same library file (target: at most 1.5x);
//   lookups: 1,000 lookups, per lookup, against the protocol floor, a kind 4 request with an unknown
//            command answered empty at once (target: at most 1.3x: lookups neither reload nor re-read).
#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/system/process.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/sourcemaps/ipc_source_map.h"

using namespace orvik;

namespace {

// Node first generates the map in a private folder, then the benchmarks time the IPC source map
// and its two references and leave their results in globals, from which main prints the ratios.
// The tool's program path has to be set before the first request and the map has to exist before
// the benchmarks run. The folder goes last, after the tool has been reset. Every node script gets
// this library path as argv[2] and the map path as argv[3].
const std::string kLibrary = std::string(ORVIK_SOURCE_DIR) + "/data/node_modules/source-map/dist/source-map.js";

// Created on the first call; the process id in the name keeps parallel runs apart.
std::string Folder() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/orvik-map-bench-" +
                        std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs the code in node, blocks until it exits and returns what it printed, or an empty string
// when the process could not be started.
std::string Node(const std::string& code) {
    std::string js = Folder() + "/bench.js", out = Folder() + "/out.txt";
    std::ofstream(js, std::ios::binary) << code;
    // Output goes to a file rather than a pipe, so waiting for the exit before reading cannot
    // stall on a full pipe. Truncation drops the output of the previous script.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TSpawnOptions o;
    o.Program = "node";
    o.Args = {js, kLibrary, Folder() + "/big.js.map"};
    o.StdOut = fd;
    TProcessHandle p = SpawnProcess(o);
    ::close(fd);
    if (!p) return std::string();
    p->Wait(-1);
    std::ifstream f(out);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void MakeMap() {
    std::ofstream(Folder() + "/big.js") << "// generated\n";
    Node("const sm = require(process.argv[2]), g = new sm.SourceMapGenerator({file: 'big.js'});\n"
         "for (let i = 0; i < 400000; i++)\n"
         "  g.addMapping({generated: {line: 1 + (i >> 6), column: (i & 63) * 4}, source: 'src/f' + (i % 50) + '.js',\n"
         "                original: {line: 1 + (i >> 5), column: i & 31}});\n"
         "require('fs').writeFileSync(process.argv[3], g.toString());\n");
}

// All in milliseconds: the first two for one whole load, the last two for a single lookup or
// request.
double gLoad = 0, gNodeLoad = 0, gLookup = 0, gFloor = 0;
// Never reset, so each load round stamps the map 10 seconds further ahead than the round before,
// even when rounds fall within one second.
int gTouch = 0;

void BM_LoadAndFirstLookup(benchmark::State& state) {
    std::string map = Folder() + "/big.js.map";
    std::string r;
    // Sent before the timed loop, so starting the process is not charged to the first load.
    IpcToolRequest(4, Folder() + "/big.js", map, r, 0, "9,0,0");  // the tool process runs
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // A new stamp each round, so the map is read again.
        struct utimbuf t {time(nullptr) + ++gTouch * 10, time(nullptr) + gTouch * 10};
        ::utime(map.c_str(), &t);
        TIPCMozSourceMap m(Folder() + "/big.js", map);
        double t0 = NowMs();
        bool ok = m.Refresh();
        std::string source;
        int32_t line, column;
        // The same position as in the node reference. It lies exactly on a mapping, and it is
        // asked for only when the refresh succeeded.
        ok = ok && m.OriginalPositionFor(3000, 40, source, line, column);
        double ms = NowMs() - t0;
        if (!ok) state.SkipWithError("the map did not load");
        state.SetIterationTime(ms / 1000);
        total += ms;
        ++n;
    }
    gLoad = total / n;
}

// The script times itself and starts its clock after reading the file, so node's own start and the
// file read stay out of the figure.
void BM_NodeLoadAndFirstLookup(benchmark::State& state) {
    for (auto _ : state) {
        std::string out = Node(
            "const sm = require(process.argv[2]), fs = require('fs');\n"
            "const text = fs.readFileSync(process.argv[3], 'utf8');\n"
            "let t0 = process.hrtime.bigint();\n"
            "const c = new sm.SourceMapConsumer(JSON.parse(text));\n"
            "c.originalPositionFor({line: 3000, column: 40});\n"
            "console.log(Number(process.hrtime.bigint() - t0) / 1e6);\n");
        gNodeLoad = std::atof(out.c_str());
        state.SetIterationTime(gNodeLoad / 1000);
    }
}

void BM_Lookups(benchmark::State& state) {
    TIPCMozSourceMap m(Folder() + "/big.js", Folder() + "/big.js.map");
    // Loads the map before the clock starts, leaving only lookups in the timed loop.
    m.Refresh();
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        std::string source;
        int32_t line, column;
        double t0 = NowMs();
        for (int i = 0; i < 1000; ++i) m.OriginalPositionFor(1 + i * 6, (i * 4) & 255, source, line, column);
        double ms = NowMs() - t0;
        state.SetIterationTime(ms / 1000);
        // Here 1000 is the number of lookups, giving milliseconds per lookup; in the line above it
        // turns milliseconds into the seconds the library expects.
        total += ms / 1000;
        ++n;
    }
    gLookup = total / n;
}

void BM_ProtocolFloor(benchmark::State& state) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        std::string r;
        double t0 = NowMs();
        // As many round trips as the lookup benchmark makes, with the same file and map names, so
        // the difference is the cost of the lookup itself.
        for (int i = 0; i < 1000; ++i) IpcToolRequest(4, Folder() + "/big.js", Folder() + "/big.js.map", r, 0, "9,0,0");
        double ms = NowMs() - t0;
        state.SetIterationTime(ms / 1000);
        total += ms / 1000;
        ++n;
    }
    gFloor = total / n;
}

BENCHMARK(BM_LoadAndFirstLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeLoadAndFirstLookup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Lookups)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProtocolFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    IpcToolHooks().Program = ORVIK_PROGRAM;
    MakeMap();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load + first lookup %.1f ms, node %.1f ms: %.2fx (target <= 1.5x)\n", gLoad, gNodeLoad,
                gLoad / gNodeLoad);
    std::printf("lookup %.3f ms, protocol floor %.3f ms: %.2fx (target <= 1.3x)\n", gLookup, gFloor, gLookup / gFloor);
    // The tool is reset before the folder holding the map it was given is deleted.
    ResetIpcTool(4);
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
