// A 10,000-line JavaScript file opened in a text frame (offscreen, code model and resolver started,
// the parser's tool process running) until its items are installed: the frame's parse request,
// the parse in the tool process, the tree read and the fill. Beside it, in the same run:
//   reference: node's createSourceFile of the same text (timed in node, after a warm-up parse)
//              plus the fill alone of a fresh store from the tree in hand, on this thread;
//   open / reference: target <= 2
//   main thread's CPU during the open / reference: target <= 0.25
#include <benchmark/benchmark.h>

#include <QApplication>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_code_model_start.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_store.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "foundation/core/helpers.h"
#include "foundation/system/process.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/jstree/js_tree_reader.h"
#include "tests/documents/support/test_main_form.h"

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;

// Node gets this path only for its folder: the script in NodeCreateSourceFileMs loads the
// typescript module from the node_modules beside it.
const std::string kScript = std::string(ORVIK_SOURCE_DIR) + "/data/ts.js";

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// 10,000 lines of ordinary code: functions, object literals, classes, calls.
std::string ScriptLines(int lines) {
    std::string out;
    int count = 0;
    for (int i = 0; count < lines; ++i) {
        const std::string n = std::to_string(i);
        // A block is 13 lines, counting the empty one at its end.
        const std::string block[] = {"// Adds up the values of the matching items " + n,
                                     "function total" + n + "(items, start) {",
                                     "  var sum = start + " + n + ".5, seen = {name: 'x" + n + "', list: [1, 2]};",
                                     "  for (var k = 0; k < items.length; k++) {",
                                     "    if (items[k].kind !== 'x') { sum += items[k].value * 0.25; }",
                                     "  }",
                                     "  return sum;",
                                     "}",
                                     "class Shape" + n + " extends Object {",
                                     "  constructor(w) { super(); this.w = w; }",
                                     "  area() { return this.w * this.w; }",
                                     "}",
                                     ""};
        for (const std::string& l : block) {
            // Keeps the line count exact by cutting the last block: 10000 lines are 769 blocks of
            // 13 and 3 lines more, so the text ends after the var line of block 769.
            if (count == lines) break;
            out += l;
            out += '\n';
            ++count;
        }
    }
    return out;
}

// Gives false for a null model and for one that has no items yet.
bool HasItem(const IPtr<ILangsFile>& model, const std::string& name) {
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    for (int32_t i = 0; items && i < items->Count(); ++i)
        if (items->GetItem(i)->Name == name) return true;
    return false;
}

// Node's createSourceFile of File, after a warm-up parse, in milliseconds.
double NodeCreateSourceFileMs(const std::string& folder, const std::string& file) {
    // The script and its output go through files in the benchmark's folder. The result is -1 if
    // node could not be started.
    const std::string js = folder + "/node.js", out = folder + "/node.txt";
    std::ofstream(js, std::ios::binary)
        << "const ts = require(require('path').dirname(process.argv[2]) + '/node_modules/typescript');\n"
           "const text = require('fs').readFileSync(process.argv[3], 'utf8');\n"
           "ts.createSourceFile('w.js', 'var x = 1;', ts.ScriptTarget.Latest);\n"
           "const t0 = performance.now();\n"
           "const sf = ts.createSourceFile('x.js', text, ts.ScriptTarget.Latest);\n"
           "console.log(performance.now() - t0, sf.statements.length);\n";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TSpawnOptions o;
    o.Program = "node";
    // Node counts its own path and the script as the first two arguments, so kScript is argv[2]
    // and the file to parse argv[3].
    o.Args = {js, kScript, file};
    o.StdOut = fd;
    TProcessHandle p = SpawnProcess(o);
    ::close(fd);
    if (!p) return -1;
    // The output is complete only when node has ended, so it is read after the wait.
    p->Wait(-1);
    double ms = -1;
    // Reads the first number, the time; the statement count printed after it is left alone.
    std::ifstream(out) >> ms;
    return ms;
}

// All in milliseconds. Open and MainCpu hold sums while the rounds run and become averages
// afterwards.
struct TFigures {
    double Open = 0, MainCpu = 0, Node = 0, Fill = 0;
};
// Global because main prints the summary after the benchmark function has returned.
TFigures gFigures;

void BM_Open10kLinesToItems(benchmark::State& state) {
    char pattern[] = "/tmp/orvik-script-open-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string text = ScriptLines(10000);
    UseFreshBenchUser(folder);
    StartCodeModelForBench();
    InitEditorServicesUnit();
    AppState |= asStarted;
    // The program has its tool process running from its start.
    {
        IPtr<IJsonObject> json;
        int offset = 0;
        GetJsParserIpcTool()->Parse("var x;", "a.js", json, offset);
    }
    auto form = std::make_unique<test::TTestMainForm>();
    test::TTestMainForm* f = form.get();
    // The provider holds a plain pointer to the form, so the form has to live until the last parse
    // that asks for text.
    GetLangsFilesIntf()->SetTextProvider([f](const IPtr<ILangsFile>& file, TThread*, std::string& out) {
        return f->TextOfModel(file, out);
    });
    int round = 0;
    for (auto _ : state) {
        // A new file each time, so that no earlier parse of it is cached.
        const std::string file = folder + "/lines" + std::to_string(++round) + ".js";
        std::ofstream(file, std::ios::binary) << text;
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        // Unlike the keystroke benchmark, the opening itself is inside the clock: creating the
        // frame and loading the file count as well.
        TfmeChild* frame = f->Open(file);
        if (!frame) {
            state.SkipWithError("the file did not open");
            break;
        }
        RunIdleHandlers();
        // Requests the parse at once and drives the check by hand, so that no timer's delay gets
        // into the figure.
        frame->SetNeedParse(true);
        CheckDefinitions(true);
        WaitForDefinitionsCheck(120000);
        const double c1 = ThreadCpuMs();
        const auto t1 = Clock::now();
        IPtr<ILangsFile> model;
        frame->GetCodeModel(model);
        if (!HasItem(model, "total100")) state.SkipWithError("the file's functions are not among the items");
        gFigures.Open += Ms(t0, t1);
        gFigures.MainCpu += c1 - c0;
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
        // Closed outside the clock, so the next round starts without this round's frame.
        f->CloseAll();
        CheckSynchronize();
    }
    // At least 1, so that the averages never divide by zero.
    const double n = double(std::max<int64_t>(1, state.iterations()));
    gFigures.Open /= n;
    gFigures.MainCpu /= n;

    // The reference: node's parse, and the fill alone from the tree in hand.
    const std::string file = folder + "/reference.js";
    std::ofstream(file, std::ios::binary) << text;
    gFigures.Node = NodeCreateSourceFileMs(folder, file);
    IPtr<IJsonObject> tree;
    int offset = 2;
    // Fetches the tree of the same text once, before any fill is timed; the runs below all use it.
    GetJsParserIpcTool()->Parse(text, "reference.js", tree, offset);
    // From here on the fill is handed the tree already in memory instead of having it parsed, so
    // its time holds no parsing. The lambda refers to the local tree, so it must be taken out
    // again before this function returns.
    SetJsTreeParser([&tree](const std::string&, const std::string&, IPtr<IJsonObject>& out) {
        out = tree;
        return bool(out);
    });
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        // Each run fills a new, empty store; filling the same one again would measure something
        // else.
        IPtr<ILangsFile> model = TILangsFile::Create(file);
        TLangsFillFileItemsRec r;
        r.Items = TILangsFileItems::Create(model);
        r.Items->SetSourceText(text);
        // The same kind is used to look up the options below, so the two must agree.
        r.HighlighterKind = 6;
        std::unique_ptr<TLangsFillFileItems> filler;
        // Without a filler the loop ends and Fill keeps what it has, which is 0 if this was the
        // first run.
        if (!GetLangsOptsList()->GetOpts(6)->CreateFileItemsFiller(r, filler) || !filler) break;
        const auto t0 = Clock::now();
        filler->RunFill();
        // Each run adds its share, so with three runs the sum is already the average.
        gFigures.Fill += Ms(t0, Clock::now()) / runs;
    }
    // Removes the lambda while the tree it refers to still exists.
    SetJsTreeParser(nullptr);
    state.counters["open_ms"] = gFigures.Open;
    state.counters["main_cpu_ms"] = gFigures.MainCpu;
    state.counters["node_ms"] = gFigures.Node;
    state.counters["fill_ms"] = gFigures.Fill;
    form.reset();
    // The error code overload does not throw, so a leftover file cannot end the benchmark.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
// Manual time, since writing the file, looking up the item and closing the frame happen inside the
// loop.
BENCHMARK(BM_Open10kLinesToItems)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the benchmarks run, because the first Parse call there already needs the tool
    // process.
    IpcToolHooks().Program = ORVIK_PROGRAM;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // For example, 100 ms in node and 50 ms of filling make a reference of 150 ms; an open of 270
    // ms is then 1.80x. If the benchmark was filtered out, the sum is 0 and nothing is printed.
    const double reference = gFigures.Node + gFigures.Fill;
    if (reference > 0)
        std::printf("10,000-line open to items %.1f ms (main thread CPU %.1f ms); node's createSourceFile %.1f ms + "
                    "fill %.1f ms = %.1f ms: %.2fx (target <= 2), main share %.2f (target <= 0.25)\n",
                    gFigures.Open, gFigures.MainCpu, gFigures.Node, gFigures.Fill, reference,
                    gFigures.Open / reference, gFigures.MainCpu / reference);
    // _Exit leaves stdio buffers unwritten, so the summary has to be flushed first.
    std::fflush(stdout);
    // No destructor runs after this, so the tool is reset by hand before the process ends.
    ResetIpcTool(1);
    std::_Exit(0);
}
