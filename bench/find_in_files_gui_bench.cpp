// Find in files over a generated tree of 2,000 files (about 100 MB in 20 folders, 1 KB to 200 KB
// each, some UTF-8, the word on about one line in 100), offscreen, files warm, LC_ALL=C.UTF-8.
// Each figure runs from StartFindInFiles to the page's end with every match node in its tree,
// on the Qt event loop as in the program, beside GNU grep over the same tree in the same run:
// case-sensitive literal against grep -rc -F (target at most 1.5x), case-insensitive against
// grep -rci -F, a regular expression against grep -rc -E; the time to the first match node
// against grep -c -F on that first file alone; and the longest gap between two runs of a 10 ms
// main-thread timer during the search against the same timer's longest gap while idle.
// The literal search also prints its processor time (all threads) beside grep's.
// A second run goes over a node_modules-like tree (about 6,000 files of every kind and one 24 MB
// executable), every file, against grep -rn: literal and regular expression (target at most 1.5x
// each), and the memory the search adds (peak resident size during it above the size before it,
// target at most 32 MiB) beside grep's peak.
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
#include <cstring>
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

// A node_modules-like tree: packages with a manifest, a readme, a licence, sources, a minified
// bundle on one long line, declarations and a source map, about 6,000 files and 60 MB, and one
// 24 MB executable (NUL bytes all through it, the word not in it).
constexpr int kPackages = 400;
constexpr size_t kBinaryBytes = 24u * 1024 * 1024;
std::string gNodeModulesMade;  // the temporary folder, once made

const std::string& NodeModulesRoot() {
    static std::string root = [] {
        char tmpl[] = "/tmp/orvik-fif-nm-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        const std::string dir = std::string(made ? made : "/tmp/orvik-fif-nm-bench") + "/node_modules";
        unsigned seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 16;
        };
        const char* words[] = {"function", "return", "const", "this", "exports", "require", "value", "options", "callback"};
        auto codeLines = [&](size_t bytes, bool oneLine) {
            std::string text;
            text.reserve(bytes + 128);
            while (text.size() < bytes) {
                std::string line = "  ";
                if (next() % 100 == 0) line += std::string(kWord) + "(); ";
                while (line.size() < 72) {
                    line += words[next() % 9];
                    line += next() % 4 ? " " : "(a, b); ";
                }
                text += line;
                text += oneLine ? ';' : '\n';
            }
            return text;
        };
        for (int p = 0; p < kPackages; ++p) {
            const std::string pkg = dir + (p % 10 == 0 ? "/@scope" + std::to_string(p) + "/pkg" : "/package-" + std::to_string(p));
            fs::create_directories(pkg + "/lib/internal");
            fs::create_directories(pkg + "/dist");
            fs::create_directories(pkg + "/types");
            auto put = [](const std::string& path, const std::string& text) {
                std::ofstream(path, std::ios::binary) << text;
            };
            put(pkg + "/package.json", "{\n  \"name\": \"package-" + std::to_string(p) +
                                          "\",\n  \"version\": \"1.0.0\",\n  \"main\": \"lib/index.js\"\n}\n");
            put(pkg + "/README.md", "# package\n\n" + codeLines(2000 + next() % 6000, false));
            put(pkg + "/LICENSE", "MIT License\n\nPermission is hereby granted, free of charge...\n");
            const int sources = 4 + int(next() % 8);
            for (int f = 0; f < sources; ++f)
                put(pkg + (f % 2 ? "/lib/internal/part" : "/lib/mod") + std::to_string(f) + ".js",
                    codeLines(1000 + (next() % 40) * (next() % 40) * 10, false));
            put(pkg + "/dist/bundle.min.js", codeLines(20000 + next() % 100000, true));
            put(pkg + "/dist/bundle.min.js.map", "{\"version\":3,\"mappings\":\"" + std::string(10000 + next() % 40000, 'A') + "\"}");
            put(pkg + "/types/index.d.ts", codeLines(500 + next() % 3000, false));
        }
        // The executable: bytes of every value, NULs among them from the first block on.
        fs::create_directories(dir + "/@esbuild/linux-x64/bin");
        std::string binary(kBinaryBytes, '\0');
        for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(next() % 4 ? next() & 0xFF : 0);
        std::ofstream(dir + "/@esbuild/linux-x64/bin/esbuild", std::ios::binary) << binary;
        gNodeModulesMade = fs::path(dir).parent_path().string();
        return dir;
    }();
    return root;
}

struct TTreeSize {
    int Files = 0;
    uintmax_t Bytes = 0;
};

TTreeSize SizeOf(const std::string& dir) {
    TTreeSize size;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) {
            ++size.Files;
            size.Bytes += entry.file_size();
        }
    return size;
}

// Kilobytes from a line of /proc/self/status ("VmRSS:", "VmHWM:").
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// The peak resident size starts again from the present one.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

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

// The peak resident size of a command, through time(1): a child forked from this process would
// count this process's pages as its own until it runs the command. -1 without time(1).
double GrepPeakMiB(const std::string& command) {
    char tmpl[] = "/tmp/orvik-fif-rss-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    ::close(fd);
    const std::string line = "LC_ALL=C.UTF-8 /usr/bin/time -f %M -o " + std::string(tmpl) + " " + command + " > /dev/null 2>&1";
    const int rc = std::system(line.c_str());
    long kb = -1;
    if (rc != -1) std::ifstream(tmpl) >> kb;
    std::remove(tmpl);
    return kb > 0 ? double(kb) / 1024.0 : -1.0;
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
TRun RunSearch(const std::string& text, TSynSearchOptions flags, const std::string& root = Root(),
              const std::string& mask = "*.js") {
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
    if (!StartFindInFiles({fwDirectory, root, mask, true}, flags, text, "")) return run;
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

TRun Best(const std::string& text, TSynSearchOptions flags, const std::string& root = Root(),
          const std::string& mask = "*.js") {
    TRun best;
    best.Total = 1e9;
    best.FirstMatch = 1e9;
    best.Cpu = 1e9;
    for (int i = 0; i < 3; ++i) {
        const TRun r = RunSearch(text, flags, root, mask);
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

// Over the node_modules-like tree, every file ("*"), against grep -rn in the same run; the memory the
// search adds is the peak resident size during the literal searches above the resident size before
// the first of them.
void FindInFilesNodeModules(benchmark::State& state) {
    const std::string root = NodeModulesRoot();
    const std::string quoted = "'" + root + "'";
    const TTreeSize size = SizeOf(root);
    for (auto _ : state) {
        // From before the first search of the tree: what the searches (their pages closed after
        // each) leave in the heap counts too.
        const long before = StatusKb("VmRSS:");
        ResetPeakMemory();
        RunSearch(kWord, ssoMatchCase, root, "*");  // the files warm
        const TRun literal = Best(kWord, ssoMatchCase, root, "*");
        const long peak = StatusKb("VmHWM:");
        const TRun regex = Best("quux[a-z]+dle", ssoMatchCase | ssoRegExpr, root, "*");
        std::printf("node_modules tree: %d files, %.1f MB, one %.0f MB executable\n", size.Files,
                    double(size.Bytes) / 1e6, double(kBinaryBytes) / 1e6);
        double grepCpu = 0;
        Print("node_modules, literal", literal.Total,
              Reference(std::string("grep -rn -F ") + kWord + " " + quoted, &grepCpu), "grep -rn -F", 1.5);
        Print("node_modules, literal, processor time", literal.Cpu, grepCpu, "grep -rn -F");
        Print("node_modules, regular expression", regex.Total, Reference("grep -rn -E 'quux[a-z]+dle' " + quoted),
              "grep -rn -E", 1.5);
        std::printf("%-44s ours %9.1f MiB, %-14s %9.1f MiB (target ours <= 32 MiB)\n", "node_modules, memory the search adds",
                    before >= 0 && peak >= 0 ? double(peak - before) / 1024.0 : -1.0, "grep's peak",
                    GrepPeakMiB(std::string("grep -rn -F ") + kWord + " " + quoted));
        std::printf("matches: %d (regular expression %d)\n", literal.Matches, regex.Matches);
    }
}

}  // namespace

BENCHMARK(FindInFilesNodeModules)->Iterations(1)->Unit(benchmark::kMillisecond);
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
    if (!gNodeModulesMade.empty()) fs::remove_all(gNodeModulesMade, ec);
    return 0;
}
