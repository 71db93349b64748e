// The parser tool: a generated 1 MB JavaScript file parsed through the tool process, each figure
// beside node running the same "ts.js" in the same run.
//   warm:   TJsParserIPCTool::Parse with the tool process running (the JSON object in hand) against
//           node timing parseToString + JSON.parse after the same warm-up (target: at most 2x);
//   cold:   the first Parse without a tool process (start, engine, typescript.js, parse) against a
//           fresh node doing require and one parse (target: at most 2.5x);
//   memory: this process's heap growth while the tree is held against node's heap growth while
//           it holds the parsed answer (target: at most 2x);
//   rest:   the tool process's resident size with the parser loaded, and again after parsing a
//           10,000-line file (each after a collection), against node holding the same script and
//           after the same parse with global.gc() (targets: at most 1.0x and 1.5x);
//   large:  the tool process's peak while it parses a large generated file (ORVIK_BENCH_LARGE_MB,
//           default 100) against node's peak for createSourceFile of the same text (target: at
//           most 1.5x), and its resident size after the reply against its resting size (target:
//           at most 1.2x);
//   fill:   on the generated file and on two large library files (bench/data, installed by
//           "make bench"), the fill of a fresh store from the tree in hand (code model and resolver
//           started) against the warm Parse of the same file (target: at most 1.0), and the filled
//           store's retained heap per MB of source (target: at most 12 MB per MB).
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_code_model_start.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/jstree/js_tree_reader.h"

using namespace orvik;

namespace {

const std::string kScript = std::string(ORVIK_SOURCE_DIR) + "/data/ts.js";

std::string Folder() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path().string() + "/orvik-parser-bench-" +
                        std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// About 1 MB of ordinary code: functions, classes, object literals, calls.
const std::string& Source() {
    static std::string text = [] {
        std::string s;
        for (int i = 0; s.size() < 1000000; ++i) {
            std::string n = std::to_string(i);
            s += "/** Item " + n + ". @param {number} a */\nfunction f" + n + "(a, b) {\n  var x" + n +
                 " = {k: a, v: [1, 2, 3], s: \"text\"};\n  if (a > b) { x" + n + ".k = b; } else { g(x" + n +
                 ", function (y) { return y + 1; }); }\n  return x" + n + ";\n}\nclass C" + n +
                 " extends Base { constructor(p) { super(p); this.p = p; } get q() { return this.p; } }\n";
        }
        return s;
    }();
    return text;
}

std::string SourceFile() {
    std::string name = Folder() + "/big.js";
    if (!std::filesystem::exists(name)) std::ofstream(name, std::ios::binary) << Source();
    return name;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs node on Code and gives what it printed.
std::string Node(const std::string& code) {
    std::string js = Folder() + "/bench.js", out = Folder() + "/out.txt";
    std::ofstream(js, std::ios::binary) << code;
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TSpawnOptions o;
    o.Program = "node";
    o.Args = {"--expose-gc", js, kScript, SourceFile()};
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

// Bytes in use on the heap (freed memory that malloc keeps would hide growth in the resident size).
double HeapMb() {
    struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576;
}

// The tool process's resident and peak resident size in MiB.
void ToolMemory(double& rss, double& peak) {
    rss = peak = 0;
    TJobHandle job = IpcToolJob(1);
    if (!job) return;
    std::ifstream in("/proc/" + std::to_string(job->Pgid()) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        double kb = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %lf kB", &kb) == 1) rss = kb / 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %lf kB", &kb) == 1) peak = kb / 1024;
    }
}

// Generated script of Lines lines, the kind of file the editor's open benchmarks use.
std::string ScriptLines(size_t lines, size_t bytes = 0) {
    std::string out;
    size_t count = 0;
    for (int i = 0; bytes ? out.size() < bytes : count < lines; ++i) {
        const std::string n = std::to_string(i);
        const std::string block[] = {"// Adds up the values of the matching items " + n,
                                     "function total" + n + "(items, start) {",
                                     "  let sum = start + " + n + ".5, mask = 0x1F;",
                                     "  for (let k = 0; k < items.length; k++) {",
                                     "    if (/^item\\d+$/i.test(items[k].name) && items[k].kind !== 'x') {",
                                     "      sum += items[k].value * 0.25 / 2; /* weighted */",
                                     "    } else { sum -= 1; }",
                                     "  }",
                                     "  return `total ${sum} of " + n + "`;",
                                     "}",
                                     ""};
        for (const std::string& l : block) {
            if (!bytes && count == lines) break;
            out += l;
            out += '\n';
            ++count;
        }
    }
    return out;
}

// Node's figures (MiB) printed by Code as numbers on one line.
std::vector<double> NodeNumbers(const std::string& code, const std::string& textFile) {
    std::string js = Folder() + "/mem.js", out = Folder() + "/mem.txt";
    std::ofstream(js, std::ios::binary) << code;
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TSpawnOptions o;
    o.Program = "node";
    o.Args = {"--expose-gc", js, kScript, textFile};
    o.StdOut = fd;
    TProcessHandle p = SpawnProcess(o);
    ::close(fd);
    std::vector<double> numbers;
    if (!p) return numbers;
    p->Wait(-1);
    std::ifstream f(out);
    double v;
    while (f >> v) numbers.push_back(v);
    return numbers;
}

const char* const kNodeStatus =
    "const fs = require('fs');\n"
    "const mib = (k) => +fs.readFileSync('/proc/self/status', 'utf8').match(new RegExp(k + ':\\\\s+(\\\\d+)'))[1] / 1024;\n";

double gRest = 0, gNodeRest = 0, gAfter = 0, gNodeAfter = 0;
double gLargeMs = 0, gLargeMb = 0, gLargePeak = 0, gNodeLargePeak = 0, gLargeAfter = 0, gLargeRest = 0;
bool gLargeAnswered = false;

void BM_ToolAtRest(benchmark::State& state) {
    const std::string file = Folder() + "/lines10k.js";
    std::ofstream(file, std::ios::binary) << ScriptLines(10000);
    const std::string text = ScriptLines(10000);
    for (auto _ : state) {
        IPtr<IJsonObject> json;
        int offset = 0;
        ResetIpcTool(1);
        GetJsParserIpcTool()->Parse("var x;", "a.js", json, offset);  // the process with the parser loaded
        double peak = 0;
        ToolMemory(gRest, peak);
        GetJsParserIpcTool()->Parse(text, "lines10k.js", json, offset);
        json = nullptr;
        // The tool process collects after the reply: the next answer comes after that.
        GetJsParserIpcTool()->Parse("var y;", "a.js", json, offset);
        ToolMemory(gAfter, peak);
        std::vector<double> n = NodeNumbers(std::string(kNodeStatus) +
                                                "const p = require(process.argv[2]);\n"
                                                "global.gc(); const rest = mib('VmRSS');\n"
                                                "let s = p.parseToString(fs.readFileSync(process.argv[3], 'utf8'), 'x.js');\n"
                                                "s = null; global.gc();\n"
                                                "console.log(rest, mib('VmRSS'));\n",
                                            file);
        if (n.size() == 2) {
            gNodeRest = n[0];
            gNodeAfter = n[1];
        }
        state.counters["rest_MiB"] = gRest;
        state.counters["node_rest_MiB"] = gNodeRest;
        state.counters["after_MiB"] = gAfter;
        state.counters["node_after_MiB"] = gNodeAfter;
    }
}

void BM_ToolLargeParse(benchmark::State& state) {
    const char* env = std::getenv("ORVIK_BENCH_LARGE_MB");
    gLargeMb = env ? std::atof(env) : 100;
    const std::string file = Folder() + "/large.js";
    std::string text = ScriptLines(0, size_t(gLargeMb * 1048576));
    std::ofstream(file, std::ios::binary) << text;
    for (auto _ : state) {
        IPtr<IJsonObject> json;
        int offset = 0;
        ResetIpcTool(1);
        GetJsParserIpcTool()->Parse("var x;", "a.js", json, offset);
        double peak = 0;
        ToolMemory(gLargeRest, peak);
        // A parse this large may take longer than the usual answer time.
        const uint32_t wait = IpcToolHooks().AnswerTimeoutMs;
        IpcToolHooks().AnswerTimeoutMs = 3600000;
        const double t0 = NowMs();
        gLargeAnswered = GetJsParserIpcTool()->Parse(text, "large.js", json, offset);
        gLargeMs = NowMs() - t0;
        IpcToolHooks().AnswerTimeoutMs = wait;
        json = nullptr;
        GetJsParserIpcTool()->Parse("var y;", "a.js", json, offset);
        ToolMemory(gLargeAfter, gLargePeak);
        std::vector<double> n = NodeNumbers(std::string(kNodeStatus) +
                                                "const ts = require(require('path').dirname(process.argv[2]) + "
                                                "'/node_modules/typescript');\n"
                                                "const text = fs.readFileSync(process.argv[3], 'utf8');\n"
                                                "const sf = ts.createSourceFile('x.js', text, ts.ScriptTarget.Latest);\n"
                                                "console.log(mib('VmHWM'), sf.statements.length > 0 ? 1 : 0);\n",
                                            file);
        if (!n.empty()) gNodeLargePeak = n[0];
        state.counters["peak_MiB"] = gLargePeak;
        state.counters["node_peak_MiB"] = gNodeLargePeak;
    }
    std::remove(file.c_str());
}

double gWarm = 0, gNodeWarm = 0, gCold = 0, gNodeCold = 0, gMem = 0, gNodeMem = 0;

void BM_ParseWarm(benchmark::State& state) {
    IPtr<IJsonObject> json;
    int offset = 2;
    GetJsParserIpcTool()->Parse(Source(), "big.js", json, offset);  // warm-up: the process runs
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        double t0 = NowMs();
        bool ok = GetJsParserIpcTool()->Parse(Source(), "big.js", json, offset);
        double t = NowMs() - t0;
        if (!ok) state.SkipWithError("the tool process did not answer");
        state.SetIterationTime(t / 1000);
        total += t;
        ++n;
    }
    gWarm = total / n;
}

void BM_NodeWarm(benchmark::State& state) {
    for (auto _ : state) {
        std::string out = Node(
            "const p = require(process.argv[2]), text = require('fs').readFileSync(process.argv[3], 'utf8');\n"
            "JSON.parse(p.parseToString(text, 'big.js'));\n"
            "let t0 = process.hrtime.bigint(), n = 5;\n"
            "for (let i = 0; i < n; i++) JSON.parse(p.parseToString(text, 'big.js'));\n"
            "console.log(Number(process.hrtime.bigint() - t0) / 1e6 / n);\n");
        gNodeWarm = std::atof(out.c_str());
        state.SetIterationTime(gNodeWarm / 1000);
    }
}

void BM_ParseCold(benchmark::State& state) {
    IPtr<IJsonObject> json;
    int offset = 2;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        ResetIpcTool(1);
        double t0 = NowMs();
        GetJsParserIpcTool()->Parse(Source(), "big.js", json, offset);
        double t = NowMs() - t0;
        state.SetIterationTime(t / 1000);
        total += t;
        ++n;
    }
    gCold = total / n;
}

void BM_NodeCold(benchmark::State& state) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        double t0 = NowMs();
        Node("const p = require(process.argv[2]);\n"
             "JSON.parse(p.parseToString(require('fs').readFileSync(process.argv[3], 'utf8'), 'big.js'));\n");
        double t = NowMs() - t0;
        state.SetIterationTime(t / 1000);
        total += t;
        ++n;
    }
    gNodeCold = total / n;
}

void BM_Memory(benchmark::State& state) {
    for (auto _ : state) {
        double before = HeapMb();
        IPtr<IJsonObject> json;
        int offset = 2;
        GetJsParserIpcTool()->Parse(Source(), "big.js", json, offset);
        gMem = HeapMb() - before;
        json = nullptr;
        std::string out = Node(
            "const p = require(process.argv[2]), text = require('fs').readFileSync(process.argv[3], 'utf8');\n"
            "global.gc(); const before = process.memoryUsage().heapUsed;\n"
            "const tree = JSON.parse(p.parseToString(text, 'big.js'));\n"
            "global.gc(); console.log((process.memoryUsage().heapUsed - before) / 1048576, tree.body.length > 0);\n");
        gNodeMem = std::atof(out.c_str());
        state.counters["window_MB"] = gMem;
        state.counters["node_MB"] = gNodeMem;
    }
}

// The code model and the resolver started in a fresh home and program folder, the reader registered
// with a tree source that answers with the tree in hand.
struct TFillSetup {
    IPtr<IJsonObject> Tree;
    TFillSetup() {
        UseFreshBenchUser(Folder());
        std::ofstream(GetDataFolder() + "EcmaScript.js") << "var Object; var Array; function parseInt(s) {}\n";
        StartCodeModelForBench();
        SetJsTreeParser([this](const std::string&, const std::string&, IPtr<IJsonObject>& tree) {
            tree = Tree;
            return bool(tree);
        });
    }
    ~TFillSetup() {
        SetJsTreeParser(nullptr);
        FreeLangsFilesList();
        UnregisterJsTreeReader();
        ResolverShutDown();
        DoneLangsScan();
        CodeModelShutDown();
    }
    // Fills a fresh store of Name from the tree in hand; its items stay in Items.
    bool Fill(const std::string& name, const std::string& text, IPtr<ILangsFileItems>& items) {
        IPtr<ILangsFile> file = TILangsFile::Create(Folder() + "/src/" + name);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(file);
        r.Items->SetSourceText(text);
        r.HighlighterKind = 6;
        std::unique_ptr<TLangsFillFileItems> filler;
        if (!GetLangsOptsList()->GetOpts(6)->CreateFileItemsFiller(r, filler) || !filler) return false;
        bool ok = filler->RunFill();
        items = r.Items;
        return ok;
    }
};

struct TFillFigures {
    std::string Name;
    double SourceMb = 0, Parse = 0, Fill = 0, RetainedMb = 0;
    int32_t Items = 0;
};
std::vector<TFillFigures> gFills;

std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void FillOne(TFillSetup& setup, const std::string& name, const std::string& text) {
    TFillFigures fig;
    fig.Name = name;
    fig.SourceMb = double(text.size()) / 1048576;
    IPtr<IJsonObject> json;
    int offset = 2;
    GetJsParserIpcTool()->Parse(text, name, json, offset);  // warm for this text
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        double t0 = NowMs();
        GetJsParserIpcTool()->Parse(text, name, json, offset);
        fig.Parse += (NowMs() - t0) / runs;
    }
    for (int i = 0; i < runs; ++i) {
        json = nullptr;
        setup.Tree = nullptr;
        malloc_trim(0);
        double before = HeapMb();
        GetJsParserIpcTool()->Parse(text, name, json, offset);
        setup.Tree = json;
        IPtr<ILangsFileItems> items;
        double t0 = NowMs();
        setup.Fill(name, text, items);
        fig.Fill += (NowMs() - t0) / runs;
        setup.Tree = nullptr;
        json = nullptr;
        if (i == runs - 1) {
            fig.RetainedMb = HeapMb() - before;
            fig.Items = items ? items->Count() : 0;
        }
        items = nullptr;
    }
    gFills.push_back(fig);
}

void BM_Fill(benchmark::State& state) {
    for (auto _ : state) {
        TFillSetup setup;
        FillOne(setup, "big.js", Source());
        std::string data = std::string(ORVIK_SOURCE_DIR) + "/bench/data/node_modules/";
        for (const char* f : {"angular/angular.js", "three/build/three.core.js"}) {
            std::string text = ReadFile(data + f);
            if (text.empty()) {
                std::printf("%s%s is missing: run \"make bench\" (it installs bench/data)\n", data.c_str(), f);
                continue;
            }
            FillOne(setup, std::filesystem::path(f).filename().string(), text);
        }
    }
}

BENCHMARK(BM_ParseWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NodeWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NodeCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memory)->Iterations(1);
BENCHMARK(BM_Fill)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolAtRest)->Iterations(1);
BENCHMARK(BM_ToolLargeParse)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    IpcToolHooks().Program = ORVIK_PROGRAM;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("warm parse %.1f ms, node %.1f ms: %.2fx (target <= 2x)\n", gWarm, gNodeWarm, gWarm / gNodeWarm);
    std::printf("cold parse %.1f ms, node %.1f ms: %.2fx (target <= 2.5x)\n", gCold, gNodeCold, gCold / gNodeCold);
    std::printf("tree held: window %.1f MB, node heap %.1f MB: %.2fx (target <= 2x)\n", gMem, gNodeMem,
                gMem / gNodeMem);
    for (const TFillFigures& f : gFills)
        std::printf("fill %s (%.2f MB, %d items): fill %.1f ms, parse %.1f ms: %.2f (target <= 1.0); "
                    "retained %.1f MB, %.1f MB per MB (target <= 12)\n",
                    f.Name.c_str(), f.SourceMb, f.Items, f.Fill, f.Parse, f.Fill / f.Parse, f.RetainedMb,
                    f.RetainedMb / f.SourceMb);
    std::printf("tool process at rest %.1f MiB, node %.1f MiB: %.2fx (target <= 1.0)\n", gRest, gNodeRest,
                gRest / gNodeRest);
    std::printf("after the 10,000-line parse %.1f MiB, node %.1f MiB: %.2fx (target <= 1.5)\n", gAfter, gNodeAfter,
                gAfter / gNodeAfter);
    if (gLargePeak > 0)
        std::printf("parse of %.0f MB (%s): peak %.0f MiB, node's createSourceFile %.0f MiB: %.2fx (target <= 1.5); "
                    "after the reply %.0f MiB, at rest %.0f MiB: %.2fx (target <= 1.2)\n",
                    gLargeMb, gLargeAnswered ? "tree received" : "no tree", gLargePeak, gNodeLargePeak,
                    gLargePeak / gNodeLargePeak, gLargeAfter, gLargeRest, gLargeAfter / gLargeRest);
    if (gLargePeak > 0) std::printf("parse of %.0f MB through the tool process: %.0f ms\n", gLargeMb, gLargeMs);
    ResetIpcTool(1);
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
