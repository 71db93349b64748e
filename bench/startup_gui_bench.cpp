// The program's start, offscreen, each case in a child process of its own: the start-up stages, the
// application object and the main window, timed from the first stage
//   grab: with a 2000-line JavaScript file as the command line's document, to the window's first
//         grab (target: at most 4x the reference);
//   idle: with an empty JavaScript file, on the cache of definition files that a first start on an
//         empty cache filled (that first start's figure is printed too), to idle: the first idle moment has fired and every step
//         deferred to it or to the start has run, that is the last moment of CPU work before the
//         program stays quiet (under 10% of a core) for half a second (target: at most 3x). The
//         program is its whole process tree: the window's process and the processes it started
//         (the parser's tool process, npm and node runs), whose work the window waits for.
//         ORVIK_BENCH_TRACE=1 prints the first idle moment and each 50 ms tick's CPU, by thread
//         and by child process.
// The tool process and the node source extraction run the program's own executables beside the
// bench, as they do for the program.
// The user's folders are seeded first by the same start (the first run). Reference in the same run:
// a bare QMainWindow with as many menus and toolbars (and actions on them), built, shown and
// grabbed the same way, and then waited for idle the same way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/nodejs/node_source_extraction.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/editor_services_install.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_server.h"
#include "shell/gui/app/orvik_application.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/startup/startup_stages.h"

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;

// What a case's child process reports.
struct TFigures {
    double StartNs = 0, IdleNs = 0, IdleCpuNs = 0;
    int Menus = 0, ToolBars = 0, ToolActions = 0, MenuActions = 0;
};

double gStartNs = 0, gBareNs = 0, gIdleNs = 0, gBareIdleNs = 0, gIdleCpuNs = 0, gBareIdleCpuNs = 0;
double gColdIdleNs = 0, gColdIdleCpuNs = 0;
int gMenus = 0, gToolBars = 0, gToolActions = 0, gMenuActions = 0;

// The CPU time of the process's tasks, in ns, from their scheduler counts.
double TasksCpuNs(const std::filesystem::path& proc) {
    double sum = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
        double ns = 0;
        std::ifstream(task.path() / "schedstat") >> ns;
        sum += ns;
    }
    return sum;
}

// The live processes started from Proc and from theirs.
void Descendants(const std::filesystem::path& proc, std::vector<std::string>& out) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
        std::ifstream children(task.path() / "children");
        for (std::string pid; children >> pid;) {
            out.push_back(pid);
            Descendants(std::filesystem::path("/proc") / pid, out);
        }
    }
}

// The CPU of the program's whole tree: this process, the children it has waited for and those that
// still run (the tool processes, npm and node runs, the node source extraction), which do the start's
// deferred work as much as the window's threads do.
double ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    double ns = ts.tv_sec * 1e9 + double(ts.tv_nsec);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    for (const timeval& t : {children.ru_utime, children.ru_stime}) ns += t.tv_sec * 1e9 + t.tv_usec * 1e3;
    std::vector<std::string> pids;
    Descendants("/proc/self", pids);
    for (const std::string& pid : pids) ns += TasksCpuNs(std::filesystem::path("/proc") / pid);
    return ns;
}

// The threads and child processes that ran since the last call: " id/name:ms" for each above 0.2 ms.
std::string ThreadCpuTrace() {
    static std::map<std::string, double> last;
    std::string out;
    auto note = [&](const std::string& key, double ns) {
        const double delta = (ns - last[key]) / 1e6;
        last[key] = ns;
        if (delta < 0.2) return;
        char buf[32];
        std::snprintf(buf, sizeof buf, ":%.1f", delta);
        out += " " + key + buf;
    };
    std::vector<std::string> pids;
    Descendants("/proc/self", pids);
    for (const std::string& pid : pids) {
        const std::filesystem::path proc = std::filesystem::path("/proc") / pid;
        std::string name;
        std::getline(std::ifstream(proc / "comm"), name);
        note("pid " + pid + "/" + name, TasksCpuNs(proc));
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        double ns = 0;
        std::ifstream(entry.path() / "schedstat") >> ns;  // time on the CPU, in ns
        note(entry.path().filename().string() + "/" + name, ns);
    }
    return out;
}

// Runs the event loop until Ready() holds and the program's process tree has used under 10% of a
// core for half a second; the wall time and CPU time from T0/Cpu0 to the last busy tick.
void WaitForIdle(Clock::time_point t0, double cpu0, const std::function<bool()>& ready, double& wallNs,
                 double& cpuNs) {
    const int tickMs = 50;
    const double busyNs = tickMs * 1e6 * 0.1;
    Clock::time_point lastBusy = Clock::now();
    double lastCpu = ProcessCpuNs(), busyCpu = lastCpu;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpu = ProcessCpuNs();
        const auto now = Clock::now();
        // ORVIK_BENCH_TRACE=1: each tick's CPU, to see which step sets the idle point.
        if (std::getenv("ORVIK_BENCH_TRACE")) {
            std::fprintf(stderr, "tick %6.0f ms cpu +%5.1f ms ready %d%s\n",
                         std::chrono::duration<double, std::milli>(now - t0).count(), (cpu - lastCpu) / 1e6,
                         int(ready()), ThreadCpuTrace().c_str());
        }
        if (cpu - lastCpu > busyNs || !ready()) {
            lastBusy = now;
            busyCpu = cpu;
        }
        lastCpu = cpu;
        if (now - lastBusy >= std::chrono::milliseconds(500)) loop.quit();
    });
    tick.start(tickMs);
    loop.exec();
    wallNs = std::chrono::duration<double, std::nano>(lastBusy - t0).count();
    cpuNs = busyCpu - cpu0;
}

// The start of the program up to its shown window; the window stays for the caller.
std::unique_ptr<TfrmMain> Start(const std::string& document, std::vector<std::string>& args, int& argc,
                                std::vector<char*>& argv, std::unique_ptr<TOrvikApplication>& app) {
    args = {"orvik", document};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    argc = int(args.size());
    SetCmdLineParams(argc, argv.data());
    StartUpIdentityAndSeeding();
    StartUpUserEnvironment();
    StartUpRegistration();
    StartUpGuiRegistration();
    std::unique_ptr<TfrmMain> window;
    SetCreateMainWindowHook([&window] {
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallEditorServicesHooks();
        window.reset(CreateScriptMainWindow());
        if (!window) return false;
        window->show();
        return true;
    });
    BeforeGuiApplication();
    app = std::make_unique<TOrvikApplication>(argc, argv.data());
    RunGraphicalStart(argc, argv.data(), false);
    return window;
}

void BareWindow() {
    const auto t0 = Clock::now();
    const double cpu0 = ProcessCpuNs();
    auto* w = new QMainWindow();
    for (int m = 0; m < gMenus; ++m) {
        QMenu* menu = w->menuBar()->addMenu(QString("Menu%1").arg(m));
        for (int i = 0; i < gMenuActions / std::max(1, gMenus); ++i) menu->addAction(QString("Item %1").arg(i));
    }
    for (int t = 0; t < gToolBars; ++t) {
        QToolBar* bar = w->addToolBar(QString("ToolBar%1").arg(t));
        for (int i = 0; i < gToolActions / std::max(1, gToolBars); ++i) bar->addAction(QString("B%1").arg(i));
    }
    w->resize(1000, 700);
    w->show();
    QApplication::processEvents();
    const QPixmap shot = w->grab();
    gBareNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(shot.width());
    WaitForIdle(t0, cpu0, [] { return true; }, gBareIdleNs, gBareIdleCpuNs);
    delete w;
}

void BM_StartToFirstGrab(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gStartNs / 1e9);
}
void BM_BareWindowToFirstGrab(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gBareNs / 1e9);
}
void BM_StartToIdle(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gIdleNs / 1e9);
    state.counters["cpu_ms"] = gIdleCpuNs / 1e6;
}
void BM_BareWindowToIdle(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gBareIdleNs / 1e9);
    state.counters["cpu_ms"] = gBareIdleCpuNs / 1e6;
}
BENCHMARK(BM_StartToFirstGrab)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowToFirstGrab)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowToIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs Body in a child process; its figures come back through a pipe. False when it failed.
bool InChild(const std::function<bool(TFigures&)>& body, TFigures& figures) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        TFigures f;
        const bool ok = body(f);
        if (ok && ::write(fds[1], &f, sizeof f) != ssize_t(sizeof f)) ::_exit(1);
        FreeIpcToolServers();  // the parser's tool process ends with its server
        std::fflush(nullptr);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    ssize_t n = ::read(fds[0], &figures, sizeof figures);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return n == ssize_t(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The start launches this program again as its parser's tool process ("-ipc"); the program's lean
    // tool executable beside the bench serves it, as it does for the program.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) {
        std::error_code ec;
        const std::string tool = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "orvik-tool").string();
        if (!ec && ::access(tool.c_str(), X_OK) == 0) {
            std::vector<char*> args(argv, argv + argc);
            args[0] = const_cast<char*>(tool.c_str());
            args.push_back(nullptr);
            ::execv(tool.c_str(), args.data());
        }
        return RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    }
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("orvik_startup_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("TMPDIR", (home / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // At its first timer tick the program runs itself with "-ns" to extract node's module sources;
    // here that is the program beside the bench, not the bench again.
    {
        std::error_code ec;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "orvik";
        if (ec || !std::filesystem::exists(program)) {
            std::fprintf(stderr, "the program is not built beside the bench: %s\n", program.c_str());
            return 1;
        }
        NodeExtractionHooks().Program = program.string();
    }
    const std::string document = (home / "big.js").string();
    {
        std::ofstream out(document);
        for (int i = 0; i < 2000; ++i)
            out << "function f" << i << "(a, b) { var s = 'text " << i << "'; return a + b + s.length; }\n";
    }

    const std::string empty = (home / "empty.js").string();
    std::ofstream(empty).flush();

    // The first run seeds the user's folders and settings.
    TFigures seeding;
    const bool seeded = InChild(
        [&](TFigures&) {
            std::vector<std::string> args;
            std::vector<char*> av;
            int ac = 0;
            std::unique_ptr<TOrvikApplication> app;
            std::unique_ptr<TfrmMain> window = Start(document, args, ac, av, app);
            if (window) window->SaveDesktopNow();
            return bool(window);
        },
        seeding);
    if (!seeded) {
        std::fprintf(stderr, "the seeding run failed\n");
        return 1;
    }

    TFigures grab, idle;
    const bool grabbed = InChild(
        [&](TFigures& f) {
            std::vector<std::string> args;
            std::vector<char*> av;
            int ac = 0;
            std::unique_ptr<TOrvikApplication> app;
            const auto t0 = Clock::now();
            std::unique_ptr<TfrmMain> window = Start(document, args, ac, av, app);
            if (!window) return false;
            QApplication::processEvents();
            const QPixmap shot = window->grab();
            f.StartNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            benchmark::DoNotOptimize(shot.width());
            f.Menus = int(window->menuBar()->actions().size());
            for (QAction* a : window->menuBar()->actions())
                if (a->menu()) f.MenuActions += int(a->menu()->actions().size());
            for (QToolBar* bar : window->findChildren<QToolBar*>()) {
                ++f.ToolBars;
                f.ToolActions += int(bar->actions().size());
            }
            return true;
        },
        grab);
    const auto idleRun = [&](TFigures& f) {
            std::vector<std::string> args;
            std::vector<char*> av;
            int ac = 0;
            std::unique_ptr<TOrvikApplication> app;
            static bool firstIdle = false;
            static const int owner = 0;
            static Clock::time_point t0;
            RegisterAppEvent(AppEventFirstIdle, AppEventProc(&owner, "bench", [](void*, bool&, int&) {
                                 firstIdle = true;
                                 if (std::getenv("ORVIK_BENCH_TRACE"))
                                     std::fprintf(stderr, "first idle %6.0f ms (t0 at %.6f s monotonic)\n",
                                                  std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                                                  std::chrono::duration<double>(t0.time_since_epoch()).count());
                             }));
            t0 = Clock::now();
            const double cpu0 = ProcessCpuNs();
            std::unique_ptr<TfrmMain> window = Start(empty, args, ac, av, app);
            if (!window) return false;
            QApplication::processEvents();
            const QPixmap shot = window->grab();
            benchmark::DoNotOptimize(shot.width());
            WaitForIdle(t0, cpu0, [] { return firstIdle; }, f.IdleNs, f.IdleCpuNs);
            return true;
    };
    // The first run of all: an empty cache of definition files, every one parsed and kept. Then
    // the start as every later run makes it, reading them from that cache.
    const std::string cacheFolder = (home / "definition-cache").string();
    const auto onCache = [&](TFigures& f) {
        ::setenv("XDG_CACHE_HOME", cacheFolder.c_str(), 1);
        return idleRun(f);
    };
    TFigures cold;
    const bool coldIdled = InChild(onCache, cold);
    const bool idled = InChild(onCache, idle);
    if (!grabbed || !idled || !coldIdled) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    gStartNs = grab.StartNs;
    gIdleNs = idle.IdleNs;
    gIdleCpuNs = idle.IdleCpuNs;
    gColdIdleNs = cold.IdleNs;
    gColdIdleCpuNs = cold.IdleCpuNs;
    gMenus = grab.Menus;
    gMenuActions = grab.MenuActions;
    gToolBars = grab.ToolBars;
    gToolActions = grab.ToolActions;

    // The reference in this process, with an application object of its own.
    std::vector<std::string> args = {"bench"};
    std::vector<char*> av = {args[0].data(), nullptr};
    int ac = 1;
    QApplication app(ac, av.data());
    BareWindow();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("start to first grab %.1f ms, bare window (%d menus, %d toolbars) %.1f ms, ratio %.2f (target <= 4)\n",
                gStartNs / 1e6, gMenus, gToolBars, gBareNs / 1e6, gBareNs > 0 ? gStartNs / gBareNs : 0.0);
    std::printf("start to idle (empty file, definition cache warm) %.1f ms (CPU %.1f ms), bare window %.1f ms "
                "(CPU %.1f ms), ratio %.2f (target <= 3)\n",
                gIdleNs / 1e6, gIdleCpuNs / 1e6, gBareIdleNs / 1e6, gBareIdleCpuNs / 1e6,
                gBareIdleNs > 0 ? gIdleNs / gBareIdleNs : 0.0);
    std::printf("start to idle (empty file, definition cache empty: the first run) %.1f ms (CPU %.1f ms), ratio "
                "%.2f to the bare window (printed, no target)\n",
                gColdIdleNs / 1e6, gColdIdleCpuNs / 1e6, gBareIdleNs > 0 ? gColdIdleNs / gBareIdleNs : 0.0);
    std::fflush(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    // The process ends here: the window's orderly shutdown is the program's, not what is measured.
    ::_exit(0);
}
