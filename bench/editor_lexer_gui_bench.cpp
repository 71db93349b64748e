// The highlighter adapter on a QScintilla editor (offscreen), JavaScript on generated text, each
// figure beside the same steps on an editor without a lexer: a 100 MB file read, set, its first
// screen coloured and painted (peak RSS as a counter); a keystroke in the middle of 1 MB and of
// 10 MB with its re-colouring (lines coloured as a counter); a 1 MB single line opened, coloured
// and painted; 10 MB coloured and folded to the end, beside Scintilla's own JavaScript lexer and
// the highlighter's own scan of the same text. The ratios to the references close the output.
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

#include "bench_ratios.h"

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

// The resident size now: unlike the peak, it tells each editor of the run apart.
double CurrentRssMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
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
        state.counters["rss_with_editor_MiB"] = CurrentRssMiB();
        if (TSynLexerAdapter* a = EditorLexerAdapter(*ed)) state.counters["lines_coloured"] = double(a->LinesStyled);
        ed.reset();
        state.ResumeTiming();
    }
}

// Range 1: the mode; range 2: the size in MB.
void Keystroke(benchmark::State& state) {
    const long mode = state.range(0);
    auto ed = NewEditor(mode);
    ed->SetText(ScriptText(std::size_t(state.range(1)) * 1024 * 1024));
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
// gets); 3: Scintilla's own JavaScript lexer; 0: the same editor without a lexer. The JSX lexer
// runs first, so the peak RSS counter of the large file is its own; the RSS with the editor open
// is each one's.
BENCHMARK(LargeFileFirstScreen)->Arg(2)->Arg(1)->Arg(3)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->ArgsProduct({{1, 2, 3, 0}, {1, 10}})->Unit(benchmark::kMicrosecond);
BENCHMARK(LongLineOpened)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ColourAndFoldToTheEnd)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineScanOf10MB)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nRatios of CPU time to the reference of the same run (mode 1: JavaScript highlighter, 2: JSX,\n"
                "3: Scintilla's JavaScript lexer, 0: no lexer):\n");
    const char* colour = "ColourAndFoldToTheEnd/%d/iterations:3";
    auto name = [](const char* format, int a, int b = 0) {
        char buf[128];
        std::snprintf(buf, sizeof buf, format, a, b);
        return std::string(buf);
    };
    reporter.PrintRatio("colour and fold 10 MB, JavaScript / Scintilla's lexer", name(colour, 1), name(colour, 3), 1.0);
    reporter.PrintRatio("colour and fold 10 MB, JSX / Scintilla's lexer", name(colour, 2), name(colour, 3), 1.3);
    for (int mb : {1, 10}) {
        reporter.PrintRatio(name("keystroke in %d MB, JavaScript / no lexer", mb), name("Keystroke/1/%d", mb),
                            name("Keystroke/0/%d", mb), 1.2);
        reporter.PrintRatio(name("keystroke in %d MB, JSX / no lexer", mb), name("Keystroke/2/%d", mb),
                            name("Keystroke/0/%d", mb), 1.2);
        reporter.PrintRatio(name("keystroke in %d MB, Scintilla's lexer / no lexer", mb), name("Keystroke/3/%d", mb),
                            name("Keystroke/0/%d", mb));
    }
    reporter.PrintRatio("keystroke, JSX at 10 MB / at 1 MB (flat: about 1)", "Keystroke/2/10", "Keystroke/2/1");
    reporter.PrintRatio("keystroke, no lexer at 10 MB / at 1 MB", "Keystroke/0/10", "Keystroke/0/1");
    reporter.PrintRatio("first screen of 100 MB, JSX / no lexer", "LargeFileFirstScreen/2/iterations:1",
                        "LargeFileFirstScreen/0/iterations:1");
    reporter.PrintRatio("first screen of 100 MB, JavaScript / no lexer", "LargeFileFirstScreen/1/iterations:1",
                        "LargeFileFirstScreen/0/iterations:1");
    reporter.PrintRatio("first screen of 100 MB, JSX / Scintilla's lexer", "LargeFileFirstScreen/2/iterations:1",
                        "LargeFileFirstScreen/3/iterations:1");
    reporter.PrintRatio("1 MB single line, JSX / no lexer", "LongLineOpened/2", "LongLineOpened/0");
    reporter.PrintRatio("headless scan of 10 MB, JSX / JavaScript", "EngineScanOf10MB/2", "EngineScanOf10MB/1", 1.5);
    FreeSharedHighlighters();
    if (!FileOf100MBName().empty()) std::remove(FileOf100MBName().c_str());
    return 0;
}
