// Switching window layouts, offscreen: a window with eight docked tool windows in three panels and
// a control bar of eight toolbars, all registered with the layout manager. One round is
// SetLayout("debug") then SetLayout(""). Reference in the same run on the same window: Qt's own
// saveState, the blob written and read back with the same ini routine, and restoreState.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/settings/ini_files.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/layouts/layout_manager.h"
#include "widgets/controlbar/control_bar.h"

using namespace orvik;

namespace {

// Builds one window and times two ways of storing and restoring its arrangement on it: the layout
// manager's switches and Qt's own state blob. Both benchmarks add their elapsed time to globals,
// from which main prints the averages and the ratio. The application object and the folder must
// exist before the window is built, and the window must go before the application does.
QMainWindow* gWindow = nullptr;
// Holds the layout files and the ini file of the Qt round; main sets it before BuildWindow passes
// it to the layout manager.
std::string gFolder;
// Sums over all rounds, not averages.
double gLayoutNs = 0, gQtNs = 0;

void BuildWindow() {
    gWindow = new QMainWindow();
    auto* master = new TDockMaster(*gWindow);
    SetDockMaster(master);
    master->CreateDockPanels();
    auto* bar = new TqxControlBar(gWindow);
    bar->setObjectName("ControlBar1");
    bar->HostIn(*gWindow);
    for (int i = 0; i < 8; ++i) {
        auto* tb = new QToolBar(bar);
        tb->setObjectName(QString("ToolBar%1").arg(i));
        for (int k = 0; k < 4; ++k) tb->addAction(QString("a%1").arg(k));
        tb->show();
    }
    bar->Realign();
    RegisterControlBarLayout(bar);
    // Indexed by tool window number: 0 and 1 go left, 2 and 3 right, 4 to 7 to the bottom.
    const TPanelAlign aligns[] = {TPanelAlign::Left, TPanelAlign::Left, TPanelAlign::Right, TPanelAlign::Right,
                                  TPanelAlign::Bottom, TPanelAlign::Bottom, TPanelAlign::Bottom, TPanelAlign::Bottom};
    for (int i = 0; i < 8; ++i) {
        auto* form = new QWidget(gWindow);
        form->setObjectName(QString("frmTool%1").arg(i));
        form->setWindowTitle(form->objectName());
        DockManager().MakeDockableAt(form, aligns[i]);
        DockManager().ShowDockable(form, true, false);
    }
    for (TPanelAlign a : {TPanelAlign::Left, TPanelAlign::Right, TPanelAlign::Bottom})
        RegisterDockPanelLayout(master->Panel(a));
    gWindow->resize(1200, 800);
    gWindow->show();
    // Lets the pending show and resize events run, so that the first layout meets a window with
    // its final geometry.
    QApplication::processEvents();
    GetLayoutManager().LayoutFolder = gFolder;
    GetLayoutManager().SetLayout("");
    // Hide a few windows in the debug layout, so each switch changes something.
    GetLayoutManager().SetLayout("debug");
    // Hides frmTool5, one of the bottom four. This has to happen between the two switches, while
    // "debug" is current; otherwise the change would fall into the unnamed layout. The object name
    // given above is what findChild looks for.
    DockManager().ShowDockable(gWindow->findChild<QWidget*>("frmTool5"), false, false);
    GetLayoutManager().SetLayout("");
}

// A round starts and ends in the unnamed layout, where BuildWindow left the window, so all rounds
// do the same work.
void BM_SetLayoutRound(benchmark::State& state) {
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        GetLayoutManager().SetLayout("debug");
        GetLayoutManager().SetLayout("");
        // Kept inside the timed span, here and in the Qt round, so that work the switches put off
        // to the event loop is counted.
        QApplication::processEvents();
        gLayoutNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
}

void BM_QtSaveRestoreRound(benchmark::State& state) {
    const std::string file = gFolder + "/qtstate.ini";
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Two passes, to match the two switches of a layout round.
        for (int i = 0; i < 2; ++i) {
            // The state is binary; Base64 turns it into text that fits in an ini value.
            QByteArray blob = gWindow->saveState().toBase64();
            {
                // The block releases the writing object before the file is opened again, so the
                // value is read through a fresh one.
                IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
                ini->WriteString("State", "Main", blob.toStdString());
                ini->UpdateFile();
            }
            IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
            std::string back = ini->ReadString("State", "Main", "");
            gWindow->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(back)));
        }
        QApplication::processEvents();
        gQtNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
}

// main divides by this same 200, so the counts must change together.
BENCHMARK(BM_SetLayoutRound)->Iterations(200);
BENCHMARK(BM_QtSaveRestoreRound)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin on construction. It replaces a
    // value already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gFolder = (std::filesystem::temp_directory_path() / ("orvik_layout_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(gFolder);
    BuildWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Dividing by 200 rounds and by 1000 gives microseconds: a sum of 300000000 ns is 1500 us per
    // round. The ratio can use the raw sums because both sides run equally often.
    std::printf("layout round %.1f us, Qt saveState/restoreState round %.1f us, ratio %.2f (target <= 2)\n",
                gLayoutNs / 200 / 1000, gQtNs / 200 / 1000, gQtNs > 0 ? gLayoutNs / gQtNs : 0.0);
    // Done while the registered control bar and panels still exist, since deleting the window
    // destroys its child widgets.
    GetLayoutManager().Reset();
    delete gWindow;
    std::filesystem::remove_all(gFolder);
    return 0;
}
