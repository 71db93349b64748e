// Opening and saving large documents in the text frame (offscreen), each case in a child process
// of its own so that its peak resident memory is its own. Beside each figure the reference of the
// same run: a plain QScintilla editor without a lexer given the same bytes (one read, SCI_SETTEXT,
// first paint), and for saving a write() of the same bytes to a new file in the folder plus fsync.
//   open 100 MB JavaScript: target time ratio <= 1.3, memory growth / file size < 2.5
//   open 10 MB of one minified line: figures printed
//   save 100 MB: target time ratio <= 1.3; CR LF with trimming and UCS-2 LE printed beside
//   100 MB JavaScript until idle: the frame opened, painted, the whole text coloured and folded
//   the way the frame does it (idle styling) and its idle handlers run dry, beside a plain
//   QScintilla editor with Scintilla's own JavaScript lexer colouring and folding the whole text:
//   target time ratio <= 1.5, peak memory growth ratio <= 1.2
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/files/atomic_file.h"

// Works in two roles. As the parent, main runs the registered benchmarks, and each of them starts
// this same executable again through RunChild with a case name and a file. As the child, RunCase
// does the one measured operation and prints a single line of figures, which RunChild parses back
// into a TFigures and Report turns into counters. The printf format in RunCase and the sscanf
// format in RunChild must therefore stay in step. The input files are written on first use into
// one temporary folder, which main removes at the end.
extern char** environ;

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;
using Sci = QsciScintillaBase;

// Appends whole blocks until the size is reached, so the text is never shorter than asked and
// overshoots by less than one block. A block stays well under 1024 bytes, so the reserve covers
// the overshoot without another allocation.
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

// VmRSS and VmHWM of this process in bytes.
void Memory(double& rss, double& peak) {
    // Zeroed first, so a figure missing from the file reads as 0.
    rss = peak = 0;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        double kb = 0;
        // On any other line the literal prefix does not match and sscanf converts nothing. The
        // kernel counts in units of 1024 bytes: "VmRSS: 2048 kB" becomes 2097152.
        if (std::sscanf(line.c_str(), "VmRSS: %lf kB", &kb) == 1) rss = kb * 1024;
        if (std::sscanf(line.c_str(), "VmHWM: %lf kB", &kb) == 1) peak = kb * 1024;
    }
}

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Goes through a string stream, so the bytes exist twice for a moment: in the stream's buffer and
// in the returned string. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- the child's cases: each prints "ms <time> growth <bytes>" -------------------------------

int RunCase(const std::string& kind, const std::string& file) {
    // QApplication keeps referring to argc and argv for its whole life, so both are locals that
    // outlive app. The child's own options are not passed on to Qt.
    int argc = 1;
    char arg0[] = "bench";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    // Started for the plain cases as well, and before the first memory reading, so the code
    // model's start-up weighs on both sides alike and stays out of the time.
    CodeModelStartUp();
    ResolverStartUp();
    double rss0 = 0, peak0 = 0, rss1 = 0, peak1 = 0;
    double ms = 0;
    if (kind == "frame-open") {
        TfmeChild* frame = CreateTextChild(file);
        // The frame is built and sized before the clock starts; only loading and the first paint
        // are timed.
        frame->GetWidget()->resize(1000, 800);
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        frame->LoadFromFile(file, "", nullptr);
        // grab() renders the widget into a pixmap at once, which forces the first paint although
        // the widget was never shown.
        QPixmap shot = frame->GetWidget()->grab();
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
        benchmark::DoNotOptimize(shot);
    } else if (kind == "plain-open") {
        auto* ed = new QsciScintilla;
        // Set before the text arrives, so that the bytes are taken as UTF-8.
        ed->setUtf8(true);
        ed->resize(1000, 800);
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        {
            // The inner scope frees this buffer before the paint, since the editor holds its own
            // copy after SCI_SETTEXT. That message reads up to the first zero byte, and ScriptText
            // writes none.
            std::string text = ReadAll(file);
            ed->SendScintilla(Sci::SCI_SETTEXT, 0UL, text.c_str());
        }
        QPixmap shot = ed->grab();
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
        benchmark::DoNotOptimize(shot);
    } else if (kind == "frame-idle") {
        TfmeChild* frame = CreateTextChild(file);
        frame->GetWidget()->resize(1000, 800);
        frame->GetWidget()->show();
        TSourceEditor& ed = *frame->Editor();
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        frame->LoadFromFile(file, "", nullptr);
        QPixmap shot = frame->GetWidget()->grab();
        benchmark::DoNotOptimize(shot);
        // Idle: the editor styles the rest of the text in its idle steps, the frame runs its idle
        // handlers; both until there is nothing left.
        const long length = ed.Sci(Sci::SCI_GETLENGTH);
        // Two kinds of work have to run dry: the styling, whose progress is the end-styled
        // position, and the idle handlers. Testing only one of them would stop the clock while the
        // other still had work.
        while (ed.Sci(Sci::SCI_GETENDSTYLED) < length || IdleHandlerCount() > 0) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            RunIdleHandlers();
            // Gives up after ten minutes. No figures are printed then, so the parent counts the
            // case as failed.
            if (Ms(t0, Clock::now()) > 600000) return 4;
        }
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
        benchmark::DoNotOptimize(ed.Sci(Sci::SCI_GETFOLDLEVEL, (unsigned long)(ed.LineCount() - 2)));
    } else if (kind == "lexer-idle") {
        auto* ed = new QsciScintilla;
        ed->setUtf8(true);
        ed->resize(1000, 800);
        auto* lexer = new QsciLexerJavaScript(ed);
        // With compact folding off, blank lines are not drawn into the fold above them.
        lexer->setFoldCompact(false);
        ed->setLexer(lexer);
        ed->setFolding(QsciScintilla::BoxedTreeFoldStyle);
        ed->show();
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        {
            std::string text = ReadAll(file);
            ed->SendScintilla(Sci::SCI_SETTEXT, 0UL, text.c_str());
        }
        QPixmap shot = ed->grab();
        benchmark::DoNotOptimize(shot);
        // From 0 to -1 means the whole document. The call returns when the styling is done, so
        // this case needs no event loop.
        ed->SendScintilla(Sci::SCI_COLOURISE, 0UL, -1L);
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
        benchmark::DoNotOptimize(ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, 5UL));
    } else if (kind.rfind("frame-save", 0) == 0) {
        // The three save cases share this branch by their common prefix. Loading lies before the
        // clock, so the time is that of the save alone.
        TfmeChild* frame = CreateTextChild(file);
        frame->LoadFromFile(file, "", nullptr);
        frame->SetEncoding(kind == "frame-save-ucs2le" ? "ucs2le" : "utf8");
        frame->Editor()->InsertFinalNewline = true;
        if (kind == "frame-save-crlf-trim") {
            // The mode by itself changes no line end already in the text, so the document still
            // holds LF when the clock starts.
            frame->Editor()->Sci(Sci::SCI_SETEOLMODE, Sci::SC_EOL_CRLF);
            frame->Editor()->TrimTrailingWhitespace = true;
        }
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        // Writes over the file it was loaded from, which is why Save100MB hands each child a copy.
        if (!frame->SaveToFile(file, true)) return 2;
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
    } else if (kind == "plain-save") {
        const std::string text = ReadAll(file);
        Memory(rss0, peak0);
        const auto t0 = Clock::now();
        const std::string copy = file + ".copy";
        int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t done = 0;
        while (fd >= 0 && done < text.size()) {
            // write() may take fewer bytes than offered, so the loop goes on from where the last
            // call stopped.
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        ms = Ms(t0, Clock::now());
        Memory(rss1, peak1);
        // Deleted after the clock and the memory reading, so the removal does not count.
        std::remove(copy.c_str());
    } else {
        // The exit codes 2, 3 and 4 tell a failed save, an unknown case and the idle limit apart
        // for someone running a case by hand. RunChild goes by the missing line of figures
        // instead.
        return 3;
    }
    // Growth is the peak afterwards less the resident size before: 60 MiB before and a peak of 300
    // MiB give 240 MiB. The peak covers the process's whole life, so buffers already freed are in
    // it.
    std::printf("ms %.3f growth %.0f\n", ms, peak1 - rss0);
    // _Exit does not flush stdio, and stdout is a pipe here, so without this the line would be
    // lost.
    std::fflush(stdout);
    std::_Exit(0);  // the figures are out; skip the teardown of a 100 MB editor
}

// ---- the parent: runs a case in a child and reads its figures ----------------------------------

struct TFigures {
    // Negative means that the child gave no figures; the benchmarks test for it before they call
    // Report.
    double Ms = -1;
    double Growth = 0;
};

// Blocks until the child has ended. Every failure, from the pipe to an unreadable line, comes back
// as Ms below zero.
TFigures RunChild(const std::string& kind, const std::string& file) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    // This link is resolved in the new process before the exec, while it still stands for this
    // executable.
    std::string self = "/proc/self/exe";
    std::vector<std::string> args = {self, "--case=" + kind, "--file=" + file};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change until the spawn is
    // done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    // The parent's write end is closed by now; otherwise read() would never report the end.
    // Reading to the end before waitpid keeps a child from blocking on a full pipe.
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(pipeFd[0]);
    if (rc != 0) return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    TFigures f;
    // The output must begin with the figures, so nothing else may reach the child's stdout before
    // them. A half-read line is reset to -1.
    if (std::sscanf(out.c_str(), "ms %lf growth %lf", &f.Ms, &f.Growth) != 2) f.Ms = -1;
    return f;
}

std::string& TempFolder() {
    // mkdtemp fills in the pattern in place. If it fails, dir stays empty and the next call tries
    // again.
    static std::string dir;
    if (dir.empty()) {
        std::string tmpl = "/tmp/orvik_docbench_XXXXXX";
        if (::mkdtemp(tmpl.data())) dir = tmpl;
    }
    return dir;
}

const std::string& File100MB() {
    static std::string name;
    if (name.empty()) {
        name = TempFolder() + "/large.js";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a child opens it.
        std::ofstream(name, std::ios::binary) << ScriptText(100u * 1024 * 1024);
    }
    return name;
}

const std::string& FileOneLine10MB() {
    static std::string name;
    if (name.empty()) {
        std::string text = ScriptText(10u * 1024 * 1024);
        // One byte replaces one byte, so the text keeps its length.
        for (char& c : text)
            if (c == '\n') c = ' ';
        name = TempFolder() + "/minified.js";
        std::ofstream(name, std::ios::binary) << text;
    }
    return name;
}

double FileSize(const std::string& name) {
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    return double(in.tellg());
}

// Expects figures from two children that both succeeded. For example, 1300 ms against 1000 ms
// gives a time ratio of 1.3, and 240 MiB of growth on a 100 MiB file gives 2.4.
void Report(benchmark::State& state, const TFigures& mine, const TFigures& ref, double size) {
    state.SetIterationTime(mine.Ms / 1000.0);
    state.counters["ref_ms"] = ref.Ms;
    state.counters["time_ratio"] = ref.Ms > 0 ? mine.Ms / ref.Ms : 0;
    state.counters["growth_per_size"] = mine.Growth / size;
    state.counters["ref_growth_per_size"] = ref.Growth / size;
}

void Open100MB(benchmark::State& state) {
    const std::string& file = File100MB();
    for (auto _ : state) {
        const TFigures ref = RunChild("plain-open", file);
        const TFigures mine = RunChild("frame-open", file);
        if (mine.Ms < 0 || ref.Ms < 0) state.SkipWithError("a child failed");
        else Report(state, mine, ref, FileSize(file));
    }
}

void Open100MBUntilIdle(benchmark::State& state) {
    const std::string& file = File100MB();
    for (auto _ : state) {
        const TFigures ref = RunChild("lexer-idle", file);
        const TFigures mine = RunChild("frame-idle", file);
        if (mine.Ms < 0 || ref.Ms < 0) {
            state.SkipWithError("a child failed");
            // Skips the ratios below, which would mean nothing with a figure of -1.
            continue;
        }
        Report(state, mine, ref, FileSize(file));
        state.counters["growth_ratio"] = ref.Growth > 0 ? mine.Growth / ref.Growth : 0;
        std::printf("100 MB until idle: frame %.0f ms, Scintilla's lexer %.0f ms: %.2fx (target <= 1.5); "
                    "peak growth %.0f MiB / %.0f MiB: %.2fx (target <= 1.2)\n",
                    mine.Ms, ref.Ms, mine.Ms / ref.Ms, mine.Growth / 1048576, ref.Growth / 1048576,
                    ref.Growth > 0 ? mine.Growth / ref.Growth : 0);
    }
}

void OpenOneLine10MB(benchmark::State& state) {
    const std::string& file = FileOneLine10MB();
    for (auto _ : state) {
        const TFigures ref = RunChild("plain-open", file);
        const TFigures mine = RunChild("frame-open", file);
        if (mine.Ms < 0 || ref.Ms < 0) state.SkipWithError("a child failed");
        else Report(state, mine, ref, FileSize(file));
    }
}

void Save100MB(benchmark::State& state) {
    const std::string& file = File100MB();
    // The index is the benchmark's argument, so the order here must match the Arg values at the
    // registration.
    const char* kinds[] = {"frame-save", "frame-save-crlf-trim", "frame-save-ucs2le"};
    const std::string kind = kinds[state.range(0)];
    for (auto _ : state) {
        // Each save works on its own copy, so the others see the original bytes.
        const std::string copy = TempFolder() + "/save-" + std::to_string(state.range(0)) + ".js";
        {
            std::ifstream in(file, std::ios::binary);
            std::ofstream out(copy, std::ios::binary);
            out << in.rdbuf();
        }
        // The reference only reads this file and writes beside it, so the frame's save still finds
        // the original bytes.
        const TFigures ref = RunChild("plain-save", copy);
        const TFigures mine = RunChild(kind, copy);
        std::remove(copy.c_str());
        if (mine.Ms < 0 || ref.Ms < 0) state.SkipWithError("a child failed");
        else Report(state, mine, ref, FileSize(file));
    }
}

}  // namespace

// Save: 0 as read (UTF-8, LF), 1 CR LF with trimming, 2 UCS-2 LE.
BENCHMARK(Open100MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Manual time takes the milliseconds the child measured; the parent's own clock would add process
// start and start-up.
BENCHMARK(Open100MBUntilIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOneLine10MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Save100MB)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The 0 keeps a platform already set by the caller. The children inherit the result through
    // environ.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string kind, file;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--case=", 7) == 0) kind = argv[i] + 7;
        if (std::strncmp(argv[i], "--file=", 7) == 0) file = argv[i] + 7;
    }
    // A child leaves here and never reaches the benchmark library.
    if (!kind.empty()) return RunCase(kind, file);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // TempFolder creates the folder on its first call, so if no benchmark needed it, it is made
    // and removed right here.
    if (!TempFolder().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(TempFolder(), ec);
    }
    return 0;
}
