// OK in the program's Options dialog, offscreen, over the real main window with three open
// documents and a fresh user: one option changed, then OK, timed from the click until the dialog
// is closed and the work it posted to the window (editor settings applied to the documents) is
// done. Two changes: "Create new on start" (General page) and the editor's right margin (Editor
// page, which the open documents take over). Printed: the median of the rounds of each (target
// <= 200 ms) beside the reference measured in the same run: a bare QDialog holding the same
// option pages, shown the same way and accepted.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_queue.h"
#include "parsers/startup/parser_tools_startup.h"
#include "shell/gui/main_window/script_main_window.h"
#include "ui/gui/options/program_option_pages.h"
#include "ui/options/program_options.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 7;
constexpr int kDocs = 3;

std::string ExeFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Until nothing is left to do: queued calls and posted events.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        while (CheckSynchronize()) {
        }
    }
}

// One OK of the program's dialog after Change; milliseconds from the click to the settled window.
double OkRound(TfrmMain& window, const std::function<void(TfrmOpts&)>& change) {
    std::unique_ptr<QDialog> d(CreateProgramOptionsDialog(&window));
    auto* opts = dynamic_cast<TfrmOpts*>(d.get());
    if (!opts) return -1;
    Clock::time_point start;
    QTimer::singleShot(0, [&] {
        change(*opts);
        start = Clock::now();
        opts->btnOK->click();
    });
    d->exec();
    d.reset();
    Settle();
    return Ms(Clock::now() - start);
}

// The reference: the same pages in a bare QDialog, shown the same way and accepted.
double BareRound() {
    QDialog dialog;
    auto* tabs = new QTabWidget(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(ok);
    TProgramOptionsPages pages(tabs);
    for (TProgramOptionsPage* p : pages.Pages()) tabs->addTab(p, QString::fromStdString(p->Caption()));
    pages.LoadOptions(GetCachedIniFile(GetUserIniFileName()).get());
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    Clock::time_point start;
    QTimer::singleShot(0, [&] {
        start = Clock::now();
        ok->click();
    });
    dialog.exec();
    Settle();
    const double ms = Ms(Clock::now() - start);
    pages.DialogClose(GetCachedIniFile(GetUserIniFileName()).get());
    return ms;
}

// The median of the rounds: one slow round (a first paint, a cache filled) does not decide.
double Median(const std::function<double()>& round) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) times.push_back(round());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A fresh user of its own.
    const std::string root =
        (std::filesystem::temp_directory_path() / ("orvik_options_bench_" + std::to_string(::getpid()))).string();
    for (const char* sub : {"/home", "/config", "/data", "/run", "/docs"}) std::filesystem::create_directories(root + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // xcb under an X server when asked
    QApplication app(argc, argv);
    // The highlighters' tool process is the program, not this bench.
    IpcToolHooks().Program = ExeFolder() + "orvik";

    AppState.store(0);
    CodeModelStartUp();
    CreateLangsFilesList();
    SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
    DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
    std::unique_ptr<TfrmMain> window(CreateScriptMainWindow());
    window->resize(1000, 700);
    window->show();
    Settle();
    for (int i = 0; i < kDocs; ++i) {
        const std::string doc = root + "/docs/doc" + std::to_string(i) + ".js";
        std::ofstream(doc) << "function f" << i << "(a) {\n    return a + " << i << ";\n}\n";
        window->OpenFile(doc, false, false, true, "", true, true);
    }
    Settle();
    InstallProgramOptionsDialog();

    const double bare = Median(BareRound);
    const double general = Median([&] {
        return OkRound(*window, [](TfrmOpts& o) { o.chkNewOnStart->toggle(); });
    });
    const double editor = Median([&] {
        return OkRound(*window, [](TfrmOpts& o) {
            o.pc1->setCurrentWidget(o.Editor->parentWidget());
            o.Editor->spinRightMargin->setValue(o.Editor->spinRightMargin->value() == 80 ? 85 : 80);
        });
    });
    std::printf("Options OK, \"Create new on start\" changed: %.1f ms (target <= 200 ms); reference, a bare QDialog "
                "with the same pages accepted: %.1f ms\n",
                general, bare);
    std::printf("Options OK, the editor's right margin changed (3 open documents): %.1f ms (target <= 200 ms); "
                "reference: %.1f ms\n",
                editor, bare);
    std::fflush(stdout);

    SetProgramOptionsDialogClass(nullptr);
    window.reset();
    // The tool requests still queued end before the queue goes.
    for (int i = 0; i < 1000 && IpcToolWorkerRunning(); ++i) {
        CheckSynchronize(10);
        ::usleep(10000);
    }
    ReleaseParserTools();
    FreeLangsFilesList();
    FreeFileTypes();
    DialogHooks() = TDialogHooks();
    SetDefaultChildFrameClass(nullptr);
    ClearIniCache();
    while (CheckSynchronize()) {
    }
    std::filesystem::remove_all(root);
    return 0;
}
