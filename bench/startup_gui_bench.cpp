// The program's start, offscreen, in process: the start-up stages, the application object and the
// main window with a 2000-line JavaScript file as the command line's document, timed from the
// first stage to the window's first grab. The user's folders are seeded first by the same start in
// a child process (the first run). Reference in the same run: a bare QMainWindow with as many menus
// and toolbars (and actions on them), built, shown and grabbed the same way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/editor_services_install.h"
#include "foundation/core/helpers.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_server.h"
#include "shell/gui/app/orvik_application.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/startup/startup_stages.h"

using namespace orvik;

namespace {

double gStartNs = 0, gBareNs = 0;
int gMenus = 0, gToolBars = 0, gToolActions = 0, gMenuActions = 0;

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
    auto t0 = std::chrono::steady_clock::now();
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
    gBareNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(shot.width());
    delete w;
}

void BM_StartToFirstGrab(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gStartNs / 1e9);
}
void BM_BareWindowToFirstGrab(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(gBareNs / 1e9);
}
BENCHMARK(BM_StartToFirstGrab)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowToFirstGrab)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The start launches this program again as its parser's tool process ("-ipc"), as the program does.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) return RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("orvik_startup_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("TMPDIR", (home / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string document = (home / "big.js").string();
    {
        std::ofstream out(document);
        for (int i = 0; i < 2000; ++i)
            out << "function f" << i << "(a, b) { var s = 'text " << i << "'; return a + b + s.length; }\n";
    }

    // The first run seeds the user's folders and settings.
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<std::string> args;
        std::vector<char*> av;
        int ac = 0;
        std::unique_ptr<TOrvikApplication> app;
        std::unique_ptr<TfrmMain> window = Start(document, args, ac, av, app);
        if (window) window->SaveDesktopNow();
        FreeIpcToolServers();  // the parser's tool process ends with its server
        std::fflush(nullptr);
        ::_exit(window ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the seeding run failed\n");
        return 1;
    }

    std::vector<std::string> args;
    std::vector<char*> av;
    int ac = 0;
    std::unique_ptr<TOrvikApplication> app;
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<TfrmMain> window = Start(document, args, ac, av, app);
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    QApplication::processEvents();
    const QPixmap shot = window->grab();
    gStartNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(shot.width());

    gMenus = int(window->menuBar()->actions().size());
    for (QAction* a : window->menuBar()->actions())
        if (a->menu()) gMenuActions += int(a->menu()->actions().size());
    for (QToolBar* bar : window->findChildren<QToolBar*>()) {
        ++gToolBars;
        gToolActions += int(bar->actions().size());
    }
    BareWindow();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("start to first grab %.1f ms, bare window (%d menus, %d toolbars) %.1f ms, ratio %.2f (target <= 4)\n",
                gStartNs / 1e6, gMenus, gToolBars, gBareNs / 1e6, gBareNs > 0 ? gStartNs / gBareNs : 0.0);
    std::fflush(nullptr);
    FreeIpcToolServers();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    // The process ends here: the window's orderly shutdown is the program's, not what is measured.
    ::_exit(0);
}
