// The main window with text frames, offscreen, each figure beside its reference in the same run:
// the start to the first grab with one 100 KB JavaScript document named on the command line,
// against the same start with one empty tab ("NewOnStart") and against a plain QMainWindow with one
// QsciScintilla tab of the same text; 50 generated 100 KB JavaScript files dropped on the shown
// window until its next grab, against 50 QsciScintilla tabs with the same texts, and the resident
// memory each document adds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTabWidget>

#include <Qsci/qsciscintilla.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/lexer/multi_language_hooks.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "projects/model/orvik_project.h"
#include "shell/gui/main_window/custom_main_form.h"

using namespace orvik;
using Clock = std::chrono::steady_clock;

namespace {

// Each benchmark hands its measured seconds through Record, or straight into gTimes, under a name;
// the memory growth per document goes into gMemory. Once all runs are over, main reads both maps
// back by the same names and prints medians and ratios. The generated scripts and the home and
// settings folders lie under gRoot, so main has to create it and redirect the environment before
// QApplication and the start-up stages, and removes it last.
std::string gRoot;
// Seconds per round. Ratio looks names up with operator[], so a name that differs from the
// recorded one makes an empty list and prints as 0.0 ms.
std::map<std::string, std::vector<double>> gTimes;
// MiB per document, the largest value of the rounds rather than their median.
std::map<std::string, double> gMemory;

// Only whole functions are appended, so the text ends up to one block past the requested size. The
// seed keeps the names of different files apart: seed 1 numbers from 100000, seed 10 from 1000000.
// A block is about 220 bytes, so 100 KB takes fewer than 500 numbers of the 100000 each seed has.
std::string ScriptText(std::size_t bytes, int seed) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(seed * 100000 + i);
        out += "// Adds up the values of the matching items " + n + "\n";
        out += "function total" + n + "(items, start) {\n";
        out += "  let sum = start + " + n + ".5;\n";
        out += "  for (let k = 0; k < items.length; k++) sum += items[k].value * 0.25;\n";
        out += "  return `total ${sum}`;\n";
        out += "}\n\n";
    }
    return out;
}

std::string WriteScript(const std::string& name, int seed) {
    std::string path = gRoot + "/docs/" + name;
    std::filesystem::create_directories(gRoot + "/docs");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << ScriptText(100 * 1024, seed);
    return path;
}

// Freed memory goes back to the system first, so the growth is what the documents hold.
double ResidentMiB() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    // The second number of statm is the resident size in pages: 2560 pages of 4096 bytes give 10
    // MiB.
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void SetParams(const std::vector<std::string>& params) {
    // Static, so that the strings behind the pointers passed on outlive this call; they stay valid
    // until the next SetParams. The pointer array itself ends with the call.
    static std::vector<std::string> keep;
    keep = params;
    // The program name takes place 0, as in a real argv. It must go in before the pointers are
    // collected, since inserting moves the strings.
    keep.insert(keep.begin(), "orvik");
    std::vector<const char*> argv;
    for (auto& p : keep) argv.push_back(p.c_str());
    SetCmdLineParams(int(argv.size()), argv.data());
}

// Gives every round the same starting settings: no user ini file at all, or one holding just
// NewOnStart. The cache is cleared on both sides of the change, so that values of the round before
// do not carry over. Removing a file that does not exist is no error.
void ResetSettings(bool newOnStart) {
    ClearIniCache();
    std::filesystem::remove(GetUserIniFileName());
    if (newOnStart) IniWriteBool(GetUserIniFileName(), "Common", "NewOnStart", true);
    ClearIniCache();
}

// Usable once per iteration, because the benchmark library takes a single manual time for each.
void Record(benchmark::State& state, const std::string& name, double seconds) {
    state.SetIterationTime(seconds);
    gTimes[name].push_back(seconds);
}

// Start to the first grab of the window, with the settings and parameters prepared beforehand.
double TimedWindowStart(bool withDocument, const std::string& doc) {
    ResetSettings(!withDocument);
    SetParams(withDocument ? std::vector<std::string>{doc} : std::vector<std::string>{});
    auto start = Clock::now();
    TCustomMainForm* window = CreateMainWindow();
    window->show();
    QApplication::processEvents();
    window->grab();
    // Taken before the window is deleted, so closing it is not counted; the events that leaves
    // behind are handled before the next round.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    delete window;
    QApplication::processEvents();
    return seconds;
}

void BM_StartWithDocument(benchmark::State& state) {
    std::string doc = WriteScript("start.js", 1);
    for (auto _ : state) Record(state, "start_document", TimedWindowStart(true, doc));
}

void BM_StartWithEmptyTab(benchmark::State& state) {
    for (auto _ : state) Record(state, "start_empty", TimedWindowStart(false, ""));
}

void BM_PlainWindowWithEditor(benchmark::State& state) {
    // Seed 1, as for start.js, so both windows show identical text.
    std::string text = ScriptText(100 * 1024, 1);
    for (auto _ : state) {
        auto start = Clock::now();
        auto* window = new QMainWindow;
        auto* tabs = new QTabWidget(window);
        window->setCentralWidget(tabs);
        auto* editor = new QsciScintilla;
        editor->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        tabs->addTab(editor, "start.js");
        window->resize(784, 520);
        window->show();
        QApplication::processEvents();
        window->grab();
        Record(state, "start_plain", std::chrono::duration<double>(Clock::now() - start).count());
        delete window;
        QApplication::processEvents();
    }
}

std::vector<std::string> DropFiles() {
    // The files are written on the first call and reused afterwards. Seeds 10 to 59 keep them
    // apart from start.js with seed 1.
    static std::vector<std::string> names;
    if (names.empty())
        for (int i = 0; i < 50; ++i) names.push_back(WriteScript("drop" + std::to_string(i) + ".js", i + 10));
    return names;
}

// One round of each: the drop on the program's window, then the same texts in plain tabs.
double DropOnWindow(const std::vector<std::string>& names) {
    ResetSettings(false);
    SetParams({});
    TCustomMainForm* window = CreateMainWindow();
    window->show();
    QApplication::processEvents();
    window->grab();
    // Measured with the empty window already painted, so its own memory is left out, and before
    // the clock starts, so trimming the heap costs no measured time.
    double before = ResidentMiB();
    auto start = Clock::now();
    window->DropFiles(names);
    QApplication::processEvents();
    window->grab();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Read while the documents are still open. The 50 is the number of files from DropFiles: a
    // growth of 100 MiB gives 2.0 per document.
    gMemory["drop_window"] = std::max(gMemory["drop_window"], (ResidentMiB() - before) / 50.0);
    delete window;
    QApplication::processEvents();
    return seconds;
}

double FiftyPlainTabs(const std::vector<std::string>& names) {
    auto* window = new QMainWindow;
    auto* tabs = new QTabWidget(window);
    window->setCentralWidget(tabs);
    window->resize(784, 520);
    window->show();
    QApplication::processEvents();
    window->grab();
    double before = ResidentMiB();
    auto start = Clock::now();
    for (const std::string& name : names) {
        // Reading is inside the measured time, because the program's window is likewise given only
        // file names.
        std::ifstream f(name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto* editor = new QsciScintilla;
        editor->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        tabs->addTab(editor, QString::fromStdString(std::filesystem::path(name).filename().string()));
        tabs->setCurrentWidget(editor);
    }
    QApplication::processEvents();
    window->grab();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gMemory["drop_plain"] = std::max(gMemory["drop_plain"], (ResidentMiB() - before) / 50.0);
    delete window;
    QApplication::processEvents();
    return seconds;
}

// The two alternate, so that a change of the machine's load falls on both.
void BM_DropFifty(benchmark::State& state) {
    std::vector<std::string> names = DropFiles();
    for (auto _ : state) {
        Record(state, "drop_window", DropOnWindow(names));
        // Bypasses Record: the iteration's manual time is already the window's, so the library's
        // own report shows that one alone.
        gTimes["drop_plain"].push_back(FiftyPlainTabs(names));
    }
}

// Sorts its own copy. Five values give the third; an even count gives the upper of the middle two,
// and an empty list 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The limit is only printed beside the ratio and does not affect the exit code. 120 ms against 100
// ms prints 1.20; a reference of 0 prints 0.00 instead of dividing.
void Ratio(const char* what, const std::string& a, const std::string& b, double limit) {
    double ta = Median(gTimes[a]), tb = Median(gTimes[b]);
    std::printf("%-58s %8.1f ms vs %8.1f ms  ratio %.2f (at most %.2f)\n", what, ta * 1e3, tb * 1e3,
                tb > 0 ? ta / tb : 0.0, limit);
}

}  // namespace

BENCHMARK(BM_StartWithDocument)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithEmptyTab)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWindowWithEditor)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropFifty)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The last argument 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/orvik-window-bench-XXXXXX";
    // mkdtemp writes the final name into tmpl, which therefore has to be a writable array.
    gRoot = mkdtemp(tmpl);
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        std::string dir = gRoot + "/" + v;
        std::filesystem::create_directories(dir);
        setenv(v, dir.c_str(), 1);
    }
    QApplication app(argc, argv);
    // The start-up stages the window needs.
    CodeModelStartUp();
    InitLangsScan();
    ResolverStartUp();
    RegisterJScriptHighlighters();
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    InstallMultiLanguageHooks();
    SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
    // The program's project files, which a document's folders are searched for.
    SetOrvikProjectClass();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Ratio("start, 100 KB document against an empty tab", "start_document", "start_empty", 1.25);
    Ratio("start, 100 KB document against a plain QsciScintilla window", "start_document", "start_plain", 4.0);
    Ratio("50 dropped 100 KB files against 50 QsciScintilla tabs", "drop_window", "drop_plain", 2.0);
    std::printf("%-58s %8.2f MiB vs %8.2f MiB  ratio %.2f (at most 2.50)\n", "memory per document",
                gMemory["drop_window"], gMemory["drop_plain"],
                gMemory["drop_plain"] > 0 ? gMemory["drop_window"] / gMemory["drop_plain"] : 0.0);
    // Undone after the last window is gone, with the stages shut down in the reverse of their
    // start order.
    SetDefaultChildFrameClass(nullptr);
    ResolverShutDown();
    DoneLangsScan();
    CodeModelShutDown();
    std::filesystem::remove_all(gRoot);
    return 0;
}
