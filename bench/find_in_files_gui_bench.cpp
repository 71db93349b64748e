// Find in files over a generated tree of 2,000 files (about 100 MB in 20 folders, 1 KB to 200 KB
// each, some UTF-8, the word on about one line in 100), offscreen, files warm, LC_ALL=C.UTF-8.
// Each figure runs from StartFindInFiles to the page's end with every match node in its tree,
// on the Qt event loop as in the program, beside GNU grep over the same tree in the same run:
// case-sensitive literal against grep -rc -F (target at most 1.5x), case-insensitive against
// grep -rci -F, a regular expression against grep -rc -E; the time to the first match node
// against grep -c -F on that first file alone; and the longest gap between two runs of a 10 ms
// main-thread timer during the search against the same timer's longest gap while idle.
// The literal search also prints its processor time (all threads) beside grep's.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "documents/gui/search/editor_search.h"
#include "foundation/threads/thread.h"
#include "ui/findinfiles/find_in_files.h"
#include "ui/gui/findinfiles/find_in_files_run.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kFolders = 20;
constexpr const char* kWord = "quuxneedle";

const std::string& Root() {
    static std::string root = [] {
        char tmpl[] = "/tmp/orvik-fif-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        const std::string dir = made ? made : "/tmp/orvik-fif-bench";
        const char* words[] = {"alpha", "beta", "gamma", "d\xC3\xA9lta", "epsilon", "zeta", "\xC3\xA9t\xC3\xA9", "kappa"};
        unsigned seed = 11;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        for (int f = 0; f < kFiles; ++f) {
            const std::string folder = dir + "/d" + std::to_string(f % kFolders);
            fs::create_directories(folder);
            // 1 KB to 200 KB, most small: about 50 KB on average, 100 MB in all.
            const size_t r = next() % 200;
            const size_t size = 1024 + r * r * r / (200 * 200) * 1024;
            std::string text;
            text.reserve(size + 100);
            const bool utf8 = f % 3 == 0;
            while (text.size() < size) {
                std::string line = "var x = ";
                if (next() % 100 == 0) line += std::string(kWord) + "(); ";
                while (line.size() < 79) {
                    static const int ascii[] = {0, 1, 2, 4, 5, 7};
                    line += utf8 ? words[next() % 8] : words[ascii[next() % 6]];
                    line += ' ';
                }
                line.resize(79);
                // A character cut in two at the end is no longer UTF-8: keep whole ones.
                while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80)) line.pop_back();
                text += line;
                text += '\n';
            }
            std::ofstream(folder + "/f" + std::to_string(f) + ".js", std::ios::binary) << text;
        }
        return dir;
    }();
    return root;
}

// Seconds of processor time (user and system) of this process or of its ended children.
double CpuSeconds(int who) {
    rusage r{};
    getrusage(who, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Seconds of one run of a command line through the shell, output discarded; Cpu: its processor time.
double RunCommand(const std::string& command, double* cpu = nullptr) {
    const std::string line = "LC_ALL=C.UTF-8 " + command + " > /dev/null";
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = Clock::now();
    const int rc = std::system(line.c_str());
    const auto t1 = Clock::now();
    if (cpu) *cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
    if (rc == -1 || (WIFEXITED(rc) && WEXITSTATUS(rc) > 1)) return -1;
    return std::chrono::duration<double>(t1 - t0).count();
}

// The best of three runs (the files warm after the first); Cpu: the least processor time.
double Reference(const std::string& command, double* cpu = nullptr) {
    RunCommand(command);
    double best = 1e9, bestCpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        double c = 0;
        best = std::min(best, RunCommand(command, &c));
        bestCpu = std::min(bestCpu, c);
    }
    if (cpu) *cpu = bestCpu;
    return best;
}

void Print(const char* what, double ours, double reference, const char* name, double target = 0) {
    std::printf("%-44s ours %9.1f ms, %-14s %9.1f ms, ratio %5.2f", what, ours * 1e3, name, reference * 1e3,
                reference > 0 ? ours / reference : -1.0);
    if (target > 0) std::printf(" (target %.1fx)", target);
    std::printf("\n");
}

struct TRun {
    double Total = 0;       // seconds to the end with every node in the tree
    double FirstMatch = 0;  // seconds to the first match node on the page
    double MaxGap = 0;      // longest gap of the 10 ms timer, seconds
    double Cpu = 0;         // processor time of all the program's threads, seconds
    std::string FirstFile;  // the file of the first match node
    int Matches = 0;
};

// One search on the event loop, with a 10 ms timer measuring how well the main thread is served.
TRun RunSearch(const std::string& text, TSynSearchOptions flags) {
    TRun run;
    const int pagesBefore = SearchResultsForm ? SearchResultsForm->PageCount() : 0;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.MaxGap = std::max(run.MaxGap, double(now - last) / 1e9);
        last = now;
        TSearchResultsTab* page =
            SearchResultsForm && SearchResultsForm->PageCount() > pagesBefore ? SearchResultsForm->Page(pagesBefore) : nullptr;
        if (page && run.FirstFile.empty()) {
            // On the page means in the view, not only among the tree's nodes.
            const QAbstractItemModel* model = page->Tree->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex file = model->index(row, 0);
                if (model->rowCount(file) > 0) {
                    run.FirstMatch = double(now) / 1e9;
                    run.FirstFile = page->Tree->NodeOf(file)->Data.Name;
                    break;
                }
            }
        }
    });
    // Ends as soon as the search has (the page's end runs from a queued call; the loop then waits
    // for more), not at the next turn of the timer.
    const QMetaObject::Connection done =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (RunningFindInFiles() == 0) loop.quit();
        });
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    clock.start();
    tick.start();
    if (!StartFindInFiles({fwDirectory, Root(), "*.js", true}, flags, text, "")) return run;
    loop.exec();
    QObject::disconnect(done);
    while (CheckSynchronize()) {}
    run.Total = double(clock.nsecsElapsed()) / 1e9;
    run.Cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    if (TSearchResultsTab* page = SearchResultsForm ? SearchResultsForm->Page(pagesBefore) : nullptr) {
        page->Tree->ForEach([&](TPropTreeNode* n) {
            if (n->Parent && n->Parent->Parent) ++run.Matches;
        });
        SearchResultsForm->pc1CloseTabClicked(page);
    }
    return run;
}

TRun Best(const std::string& text, TSynSearchOptions flags) {
    TRun best;
    best.Total = 1e9;
    best.FirstMatch = 1e9;
    best.Cpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        const TRun r = RunSearch(text, flags);
        const double cpu = std::min(best.Cpu, r.Cpu);
        if (r.Total < best.Total) {
            const double first = std::min(best.FirstMatch, r.FirstMatch);
            const double gap = std::max(best.MaxGap, r.MaxGap);
            best = r;
            best.FirstMatch = first;
            best.MaxGap = gap;
        } else {
            best.FirstMatch = std::min(best.FirstMatch, r.FirstMatch);
            best.MaxGap = std::max(best.MaxGap, r.MaxGap);
        }
        best.Cpu = cpu;
    }
    return best;
}

double IdleGap() {
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    double gap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, double(now - last) / 1e9);
        last = now;
    });
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    loop.exec();
    return gap;
}

void FindInFiles(benchmark::State& state) {
    Root();
    std::string quoted = "'" + Root() + "'";
    for (auto _ : state) {
        RunSearch(kWord, ssoMatchCase);  // the files warm
        const TRun literal = Best(kWord, ssoMatchCase);
        const TRun caseless = Best(kWord, 0);
        const TRun regex = Best("quux[a-z]+dle", ssoMatchCase | ssoRegExpr);
        state.counters["matches"] = literal.Matches;
        double grepCpu = 0;
        Print("case-sensitive literal", literal.Total,
              Reference(std::string("grep -rc -F ") + kWord + " " + quoted, &grepCpu), "grep -rc -F", 1.5);
        // Processor time does not depend on how busy the machine is as much as the time taken does.
        Print("case-sensitive literal, processor time", literal.Cpu, grepCpu, "grep -rc -F");
        Print("case-insensitive literal", caseless.Total, Reference(std::string("grep -rci -F ") + kWord + " " + quoted),
              "grep -rci -F");
        Print("regular expression", regex.Total, Reference("grep -rc -E 'quux[a-z]+dle' " + quoted), "grep -rc -E");
        if (!literal.FirstFile.empty())
            Print("first match node on the page", literal.FirstMatch,
                  Reference(std::string("grep -c -F ") + kWord + " '" + literal.FirstFile + "'"), "grep -c -F (file)");
        Print("longest 10 ms timer gap while searching", literal.MaxGap, IdleGap(), "same, idle");
        std::printf("matches: %d (caseless %d, regular expression %d)\n", literal.Matches, caseless.Matches, regex.Matches);
    }
}

}  // namespace

BENCHMARK(FindInFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    QApplication app(argc, argv);
    // Calls queued for the main thread run on the Qt loop, as in the program.
    SetWakeMainThreadHook([] {
        if (QCoreApplication* a = QCoreApplication::instance())
            QMetaObject::invokeMethod(a, [] { CheckSynchronize(0); }, Qt::QueuedConnection);
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetWakeMainThreadHook(nullptr);
    delete SearchResultsForm;
    std::error_code ec;
    fs::remove_all(Root(), ec);
    return 0;
}
