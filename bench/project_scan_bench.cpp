// A generated folder project of 10,000 files in 110 folders, opened as a project: the time from the
// scanner's start to its last event 30, without and with the code model's handler of that event,
// and the time the directory monitor takes to watch the tree. Each figure is printed beside `find`
// walking the same tree in the same run (a child process whose output is read and counted). Wall
// time, median of the runs, warm caches: the scanner and `find` work on other threads/processes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench_code_model_start.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"
#include "documents/files/dir_monitor.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "projects/model/custom_project.h"
#include "projects/scanning/project_scanning.h"

extern char** environ;

namespace orvik {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kFiles = 10000;
constexpr int kTopFolders = 10;
constexpr int kSubFolders = 10;  // per top folder: 10 + 100 = 110 folders below the root

struct TBenchTree {
    std::string Base;  // the bench's own folder (home, program folder, tree)
    std::string Root;  // the project's working folder
    int Folders = 0;
};

TBenchTree& Tree() {
    static TBenchTree t;
    return t;
}

void MakeTree() {
    TBenchTree& t = Tree();
    if (!t.Root.empty()) return;
    t.Base = (fs::temp_directory_path() / ("orvik-scan-bench-" + std::to_string(::getpid()))).string();
    t.Root = t.Base + "/site";
    std::vector<std::string> folders;
    for (int i = 0; i < kTopFolders; ++i) {
        const std::string top = t.Root + "/part" + std::to_string(i);
        folders.push_back(top);
        for (int j = 0; j < kSubFolders; ++j) folders.push_back(top + "/mod" + std::to_string(j));
    }
    for (const std::string& f : folders) fs::create_directories(f);
    t.Folders = int(folders.size());
    static const char* const kExts[] = {".js", ".js", ".css", ".html", ".json", ".md", ".png"};
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = folders[size_t(i) % folders.size()] + "/file" + std::to_string(i) + kExts[i % 7];
        std::ofstream(name) << "// " << i << "\n";
    }
    UseFreshBenchUser(t.Base);
}

// `find <tree> <args>` as a child process; its output read and its lines counted.
int RunFind(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<std::string> argv = {"find", Tree().Root};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, "find", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    int lines = 0;
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) lines += int(std::count(buf, buf + n, '\n'));
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(pipeFds[0]);
    return rc == 0 ? lines : -1;
}

// The project over the tree, active as a project of the code model sees it.
std::shared_ptr<TCustomProject>& Project() {
    static std::shared_ptr<TCustomProject> p;
    if (!p) {
        p = std::make_shared<TCustomProject>(Tree().Root + "/site.orvpr");
        SetActiveProject(p);
    }
    return p;
}

// One scan: the time from the scanner's start to its last event 30; Files counts the steps.
double ScanOnce(int& files) {
    static const char tag = 0;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int steps = 0;
    TClock::time_point end;
    RegisterAppEvent(AppEventProjectScanStep, AppEventProc(&tag, "bench", [&](void* data, bool&, int&) {
                         auto* step = static_cast<ScanStepData*>(data);
                         std::lock_guard g(lock);
                         if (!step->Finished) {
                             ++steps;
                             return;
                         }
                         end = TClock::now();
                         finished = true;
                         done.notify_all();
                     }));
    auto* scanner = new TProjectScanner(Project());
    const TClock::time_point start = TClock::now();
    scanner->Start();
    {
        std::unique_lock l(lock);
        done.wait(l, [&] { return finished; });
    }
    UnregisterAppEventObject(&tag);
    // The scanner frees itself; its project reference goes through the main thread's queue.
    for (int i = 0; i < 200 && RunningThreadCount() > 0; ++i) CheckSynchronize(1);
    CheckSynchronize();
    files = steps;
    return std::chrono::duration<double>(end - start).count();
}

void ReportFiles(benchmark::State& state, int count) { state.counters["entries"] = count; }

void BM_ScanToLastEvent(benchmark::State& state) {
    MakeTree();
    int files = 0;
    for (auto _ : state) state.SetIterationTime(ScanOnce(files));
    ReportFiles(state, files);
}

void BM_FindFiles(benchmark::State& state) {
    MakeTree();
    int lines = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        lines = RunFind({"-type", "f"});
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());
    }
    ReportFiles(state, lines);
}

void BM_ScanWithCodeModel(benchmark::State& state) {
    MakeTree();
    static bool started = false;
    if (!started) {
        started = true;
        StartCodeModelForBench();
    }
    int files = 0;
    for (auto _ : state) {
        state.SetIterationTime(ScanOnce(files));
        // What the code model queued for the last step stays unrun, and its preload list is
        // emptied, so every run starts alike.
        state.PauseTiming();
        TThread::RemoveQueuedEvents(nullptr);
        FireAppEvent(AppEventProjectClosing, nullptr);
        state.ResumeTiming();
    }
    ReportFiles(state, files);
}

void BM_MonitorStart(benchmark::State& state) {
    MakeTree();
    int watches = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        bool watching = false;
        TClock::time_point end;
        TFSMonitor monitor(Tree().Root, [](TFSNotifier&) {}, true, false, false, true);
        monitor.OnWatching = [&](TFSMonitor& m) {
            std::lock_guard g(lock);
            end = TClock::now();
            watches = m.WatchCount() + m.PolledCount();
            watching = true;
            done.notify_all();
        };
        const TClock::time_point start = TClock::now();
        monitor.Start();
        {
            std::unique_lock l(lock);
            done.wait(l, [&] { return watching; });
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        monitor.Stop();
    }
    ReportFiles(state, watches);
}

void BM_FindFolders(benchmark::State& state) {
    MakeTree();
    int lines = 0;
    for (auto _ : state) {
        const TClock::time_point start = TClock::now();
        lines = RunFind({"-type", "d"});
        state.SetIterationTime(std::chrono::duration<double>(TClock::now() - start).count());
    }
    ReportFiles(state, lines);
}

// Wall time per run, each run's own; the median is what is compared.
class TMedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                FSeconds[r.run_name.function_name].push_back(r.real_accumulated_time / double(r.iterations));
    }
    double Median(const std::string& name) const {
        auto it = FSeconds.find(name);
        if (it == FSeconds.end() || it->second.empty()) return -1;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void PrintRatio(const std::string& what, const std::string& name, const std::string& reference,
                    double target = 0) const {
        const double a = Median(name), b = Median(reference);
        if (a < 0 || b <= 0) return;
        std::printf("%-62s %9.2f ms / %9.2f ms = %5.2fx", what.c_str(), a * 1e3, b * 1e3, a / b);
        if (target > 0) std::printf("  (target <= %.2fx: %s)", target, a / b <= target ? "met" : "missed");
        std::printf("\n");
    }

private:
    std::map<std::string, std::vector<double>> FSeconds;
};

constexpr int kRuns = 9;

}  // namespace
}  // namespace orvik

// The first run of each warms the caches; the comparisons read the median.
BENCHMARK(orvik::BM_FindFiles)->Iterations(1)->Repetitions(orvik::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(orvik::BM_ScanToLastEvent)->Iterations(1)->Repetitions(orvik::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(orvik::BM_ScanWithCodeModel)->Iterations(1)->Repetitions(orvik::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(orvik::BM_FindFolders)->Iterations(1)->Repetitions(orvik::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(orvik::BM_MonitorStart)->Iterations(1)->Repetitions(orvik::kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    orvik::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("scan of 10,000 files in 110 folders / find -type f", "orvik::BM_ScanToLastEvent",
                        "orvik::BM_FindFiles", 1.5);
    reporter.PrintRatio("the same with the code model's event-30 handler / find -type f",
                        "orvik::BM_ScanWithCodeModel", "orvik::BM_FindFiles");
    reporter.PrintRatio("the monitor watching the tree / find -type d", "orvik::BM_MonitorStart",
                        "orvik::BM_FindFolders");
    orvik::SetActiveProject(nullptr);
    orvik::Project().reset();
    std::error_code ec;
    if (!orvik::Tree().Base.empty()) std::filesystem::remove_all(orvik::Tree().Base, ec);
    benchmark::Shutdown();
    return 0;
}
