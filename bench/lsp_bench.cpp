// The language-server client against pylsp on a generated Python file of 2,000 lines: the document
// symbols and a hover asked from the main thread, each beside the server's own reply time on the
// same connection (from the request written to its answer read, taken by the endpoint), in the
// same run. Targets: at most 1.2x for the symbols and 1.3x for the hover ("x_reply").
#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "parsers/lsp/lsp_options.h"
#include "parsers/lsp/lsp_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace orvik;

namespace {

class TBenchServerOpts : public TLangServerOpts {
public:
    TBenchServerOpts() { LangKind = 9; }
    bool GetServerCommandLine(std::string& exe, std::string& params, std::string& host, uint16_t& port) override {
        if (!FindProgramFile("pylsp", exe)) return false;
        params = "--tcp --host " + host + " --port " + std::to_string(port);
        return true;
    }
};

struct TBench {
    std::unique_ptr<TBenchServerOpts> Opts;
    IPtr<ILangsFile> File;
    std::string Text;
};

TBench& Bench() {
    static TBench bench = [] {
        TBench b;
        const std::string dir = (std::filesystem::temp_directory_path() / "orvik-lsp-bench").string();
        std::filesystem::create_directories(dir + "/home");
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        for (int i = 0; b.Text.size() < 2000 * 30; ++i) {
            const std::string n = std::to_string(i);
            b.Text += "def work" + n + "(a, b=" + n + "):\n    \"\"\"Works on a and b.\"\"\"\n    return a + b\n\n";
        }
        const std::string path = dir + "/generated.py";
        std::ofstream(path) << b.Text;
        b.File = TILangsFile::Create(path);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(b.File);
        items->SetSourceText(b.Text);
        b.File->SetNewItems(items, nullptr);
        b.Opts = NewLangOpts<TBenchServerOpts>();
        TFileTypeSet types;
        types.set(17);
        b.Opts->ConnectServer(types);
        IPtr<IJsonArray> warm;
        b.Opts->Session->LspDocumentSymbol(b.File, warm);
        return b;
    }();
    return bench;
}

template <class F>
void Measure(benchmark::State& state, F request) {
    TBench& b = Bench();
    if (!b.Opts->Session->Started()) {
        state.SkipWithError("pylsp did not start");
        return;
    }
    double total = 0, reply = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        request(b);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        reply += b.Opts->Session->LastReplySeconds();
    }
    state.counters["x_reply"] = reply > 0 ? total / reply : 0;
    state.counters["reply_ms"] = reply * 1000 / double(state.iterations());
}

void DocumentSymbols(benchmark::State& state) {
    Measure(state, [](TBench& b) {
        IPtr<IJsonArray> symbols;
        b.Opts->Session->LspDocumentSymbol(b.File, symbols);
        benchmark::DoNotOptimize(symbols.get());
    });
}

void Hover(benchmark::State& state) {
    Measure(state, [](TBench& b) {
        IPtr<IJSONData> contents;
        b.Opts->Session->LspHover(b.File, 1000 * 4 / 4, 5, contents);
        benchmark::DoNotOptimize(contents.get());
    });
}

BENCHMARK(DocumentSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(Hover)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
