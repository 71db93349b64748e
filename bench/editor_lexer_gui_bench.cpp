// The highlighter adapter on a QScintilla editor (offscreen), JavaScript on generated text, each
// figure beside the same steps on an editor without a lexer: a 100 MB file read, set, its first
// screen coloured and painted (peak RSS as a counter); a keystroke in the middle of 10 MB with its
// re-colouring (lines coloured as a counter); a 1 MB single line opened, coloured and painted;
// 10 MB coloured and folded to the end, beside the highlighter's own scan of the same text.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <Qsci/qscilexerjavascript.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "editor/choice/highlighter_choice.h"
#include "editor/gui/lexer/highlighter_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "platform/synedit/text_lines.h"

using namespace orvik;

namespace {

using Sci = QsciScintillaBase;

std::string ScriptText(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 1024);
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "// Adds up the values of the matching items " + n + "\n";
        out += "function total" + n + "(items, start) {\n";
        out += "  let sum = start + " + n + ".5, mask = 0x1F;\n";
        out += "  for (let k = 0; k < items.length; k++) {\n";
        out += "    if (/^item\\d+$/i.test(items[k].name) && items[k].kind !== 'x') {\n";
        out += "      sum += items[k].value * 0.25 / 2; /* weighted */\n";
        out += "    } else { sum -= 1; }\n";
        out += "  }\n";
        out += "  return `total ${sum} of " + n + "`;\n";
        out += "}\n\n";
    }
    return out;
}

double PeakRssMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Mode 1: the JavaScript highlighter; 2: the JSX highlighter, which every JavaScript file gets;
// 3: Scintilla's own JavaScript lexer with folding (the reference); 0: no lexer.
std::unique_ptr<TqxSynEdit> NewEditor(long mode) {
    std::unique_ptr<TqxSynEdit> ed(CreateEditorControl(nullptr, alNone, true));
    ed->resize(1000, 800);
    if (mode == 1) InstallEditorHighlighter(*ed, TSynJScriptSyn::StaticClass(), 6);
    if (mode == 2) InstallEditorHighlighter(*ed, TqxSynJsxSyn::StaticClass(), 6);
    if (mode == 3) {
        auto* lexer = new QsciLexerJavaScript(ed.get());
        lexer->setFoldCompact(false);
        ed->setLexer(lexer);
        ed->setFolding(QsciScintilla::BoxedTreeFoldStyle);
    }
    return ed;
}

std::string& FileOf100MBName() {
    static std::string name;
    return name;
}

const std::string& FileOf100MB() {
    std::string& name = FileOf100MBName();
    if (name.empty()) {
        name = "/tmp/orvik_lexer_bench_" + std::to_string(getpid()) + ".js";
        std::ofstream(name, std::ios::binary) << ScriptText(100u * 1024 * 1024);
    }
    return name;
}

void LargeFileFirstScreen(benchmark::State& state) {
    const long mode = state.range(0);
    const std::string& name = FileOf100MB();
    for (auto _ : state) {
        auto ed = NewEditor(mode);
        std::string text;
        {
            std::ifstream in(name, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        ed->SetText(text);
        text.clear();
        text.shrink_to_fit();
        QPixmap shot = ed->grab();
        benchmark::DoNotOptimize(shot);
        state.PauseTiming();
        state.counters["peak_rss_MiB"] = PeakRssMiB();
        if (TSynLexerAdapter* a = EditorLexerAdapter(*ed)) state.counters["lines_coloured"] = double(a->LinesStyled);
        ed.reset();
        state.ResumeTiming();
    }
}

void KeystrokeIn10MB(benchmark::State& state) {
    const long mode = state.range(0);
    auto ed = NewEditor(mode);
    ed->SetText(ScriptText(10u * 1024 * 1024));
    TSynLexerAdapter* adapter = EditorLexerAdapter(*ed);
    if (adapter) adapter->EnsureStyledTo(-1);
    const int mid = ed->LineCount() / 2 + 3;
    const long pos = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)mid) + 6;
    ed->SendScintilla(Sci::SCI_GOTOPOS, (unsigned long)pos);
    ed->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, (unsigned long)(mid - 10));
    const long before = adapter ? adapter->LinesStyled : 0;
    bool add = true;
    for (auto _ : state) {
        if (add) ed->SendScintilla(Sci::SCI_ADDTEXT, 1UL, "x");
        else ed->SendScintilla(Sci::SCI_DELETEBACK);
        add = !add;
        // What painting the window asks for: the lines down to the bottom of the view.
        const long end = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, (unsigned long)(mid + 40));
        ed->SendScintilla(Sci::SCI_COLOURISE, 0UL, end);
    }
    if (adapter)
        state.counters["lines_coloured"] =
            benchmark::Counter(double(adapter->LinesStyled - before), benchmark::Counter::kAvgIterations);
}

void LongLineOpened(benchmark::State& state) {
    const long mode = state.range(0);
    std::string line = ScriptText(1024 * 1024);
    for (char& c : line)
        if (c == '\n') c = ' ';
    for (auto _ : state) {
        auto ed = NewEditor(mode);
        ed->SetText(line);
        QPixmap shot = ed->grab();
        benchmark::DoNotOptimize(shot);
        if (TSynLexerAdapter* a = EditorLexerAdapter(*ed)) a->EnsureStyledTo(-1);
    }
}

void ColourAndFoldToTheEnd(benchmark::State& state) {
    const long mode = state.range(0);
    const std::string text = ScriptText(10u * 1024 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        auto ed = NewEditor(mode);
        ed->SetText(text);
        state.ResumeTiming();
        ed->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        benchmark::DoNotOptimize(ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, 5UL));
        state.PauseTiming();
        ed.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The highlighter's own work on the same 10 MB: ranges, then every token of every line.
void EngineScanOf10MB(benchmark::State& state) {
    const std::string text = ScriptText(10u * 1024 * 1024);
    for (auto _ : state) {
        std::unique_ptr<TSynCustomHighlighter> hl;
        if (state.range(0) == 2) hl = CreateHighlighter<TqxSynJsxSyn>(true);
        else hl = CreateHighlighter<TSynJScriptSyn>();
        TSynEditStringList lines(text);
        hl->SetCurrentLines(&lines);
        hl->ScanRanges();
        long tokens = 0;
        for (int i = 0; i < lines.Count(); ++i) {
            hl->StartAtLineIndex(i);
            while (!hl->GetEol()) {
                ++tokens;
                hl->Next();
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

}  // namespace

// Range 1: with the JavaScript highlighter; 2: with the JSX highlighter (what a JavaScript file
// gets); 0: the same editor without a lexer. The JSX lexer runs first, so the peak RSS counter of
// the large file is its own.
BENCHMARK(LargeFileFirstScreen)->Arg(2)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeIn10MB)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(LongLineOpened)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ColourAndFoldToTheEnd)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineScanOf10MB)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeSharedHighlighters();
    if (!FileOf100MBName().empty()) std::remove(FileOf100MBName().c_str());
    return 0;
}
