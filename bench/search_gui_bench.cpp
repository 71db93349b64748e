// Find and replace over a 100 MB document in an offscreen editor, each beside GNU grep or sed on
// the same file in the same run (LC_ALL=C.UTF-8, file warm): find-all of a literal and of a
// regular expression over the editor's character pointer against grep -c -F / -E, and Replace All
// of 1,000,000 matches (a literal, and a regular expression with a group) against sed. Each
// figure carries the ratio to its reference as a counter.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "documents/gui/search/editor_search.h"
#include "editor/gui/source_editor/editor_control.h"

using namespace orvik;

namespace {

using Sci = QsciScintillaBase;
using Clock = std::chrono::steady_clock;

constexpr size_t kLines = 1250000;  // 80-byte lines: 100 MB
constexpr size_t kReplaceMatches = 1000000;

// 80-byte lines of words, some with UTF-8; the first kReplaceMatches lines hold one "foobar<digit>".
const std::string& Text() {
    static std::string text = [] {
        std::string out;
        out.reserve(kLines * 80);
        const char* words[] = {"alpha", "beta", "gamma", "d\xC3\xA9lta", "epsilon", "zeta", "\xC3\xA9t\xC3\xA9", "kappa"};
        unsigned seed = 7;
        for (size_t i = 0; i < kLines; ++i) {
            std::string line = i < kReplaceMatches ? "foobar" + std::to_string(i % 10) + " " : "";
            while (line.size() < 79) {
                seed = seed * 1103515245u + 12345u;
                line += words[(seed >> 16) % 8];
                line += ' ';
            }
            line.resize(79);
            out += line;
            out += '\n';
        }
        return out;
    }();
    return text;
}

const std::string& FileName() {
    static std::string name = [] {
        char tmpl[] = "/tmp/orvik-search-bench-XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        std::ofstream(tmpl, std::ios::binary) << Text();
        return std::string(tmpl);
    }();
    return name;
}

TqxSynEdit& Editor() {
    static TqxSynEdit* editor = [] {
        auto* e = new TqxSynEdit();
        e->resize(800, 600);
        e->SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1UL);
        return e;
    }();
    return *editor;
}

void LoadEditor() {
    Editor().SetText(Text());
    Editor().SendScintilla(Sci::SCI_SETSEL, 0UL, 0L);
}

// Seconds of one run of a command line through the shell, output discarded.
double RunCommand(const std::string& command) {
    const std::string line = "LC_ALL=C.UTF-8 " + command + " > /dev/null";
    const auto t0 = Clock::now();
    const int rc = std::system(line.c_str());
    const auto t1 = Clock::now();
    if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) > 1)) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// The best of three runs (the file warm after the first).
double Reference(const std::string& command) {
    RunCommand(command);
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, RunCommand(command));
    return best;
}

void SetRatio(benchmark::State& state, const char* what, double ours, double reference, const char* name) {
    state.counters[std::string(name) + "_ms"] = reference * 1000.0;
    state.counters["ratio"] = reference > 0 ? ours / reference : -1;
    std::printf("%s: ours %.1f ms, %s %.1f ms, ratio %.2f\n", what, ours * 1000.0, name,
                reference * 1000.0, reference > 0 ? ours / reference : -1.0);
}

void FindAllIn(benchmark::State& state, const char* what, const char* pattern, TSynSearchOptions options, const char* grepMode) {
    FileName();
    LoadEditor();
    const size_t length = size_t(Editor().SendScintilla(Sci::SCI_GETLENGTH));
    size_t count = 0;
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        count = FindAll(Editor(), pattern, options, 0, length, [](const TSearchMatch&) { return true; });
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    SetRatio(state, what, best, Reference(std::string("grep -c ") + grepMode + " '" + pattern + "' " + FileName()), "grep");
}

void FindAllLiteral(benchmark::State& state) { FindAllIn(state, "FindAllLiteral", "foobar7", ssoMatchCase, "-F"); }
void FindAllRegExpr(benchmark::State& state) {
    FindAllIn(state, "FindAllRegExpr", "fo+ba[rz][0-9]", ssoMatchCase | ssoRegExpr, "-E");
}

void ReplaceAllIn(benchmark::State& state, const char* what, const char* pattern, const char* replace, TSynSearchOptions options,
                  const std::string& sedCommand) {
    FileName();
    double best = 1e9;
    TSearchReplaceResult r;
    for (auto _ : state) {
        state.PauseTiming();
        LoadEditor();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        SearchReplace(Editor(), pattern, replace, options | ssoReplaceAll | ssoEntireScope, &r);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    state.counters["replaced"] = double(r.Replaced);
    SetRatio(state, what, best, Reference(sedCommand + " " + FileName()), "sed");
}

void ReplaceAllLiteral(benchmark::State& state) {
    ReplaceAllIn(state, "ReplaceAllLiteral", "foobar", "bazqux", ssoMatchCase, "sed 's/foobar/bazqux/g'");
}
void ReplaceAllRegExpr(benchmark::State& state) {
    ReplaceAllIn(state, "ReplaceAllRegExpr", "fo(o)bar([0-9])", "x$2$1", ssoMatchCase | ssoRegExpr, "sed -E 's/fo(o)bar([0-9])/x\\2\\1/g'");
}

}  // namespace

BENCHMARK(FindAllLiteral)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(FindAllRegExpr)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllLiteral)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllRegExpr)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(FileName().c_str());
    return 0;
}
