// A python3 program printing 200,000 lines of 60 bytes, run by the run-only back-end with its
// output redirected, the lines counted by the manager's OnAddLine on the main thread (this bench
// serves the main-thread queue). Reference in the same run: the same program with its output read
// from a pipe by a plain loop counting lines. Prints the time ratio; target at most 3.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <chrono>
#include "codemodel/filetypes/run_commands.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "debug/startup/framework_init.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"

using namespace orvik;

namespace {

// Two benchmarks run the same script through two paths and report manual times, which the reporter
// reduces to one figure each for main to divide. The measured path configures a command, hands it
// to the common debugger, then pumps the thread queue and the poll tick by hand until the run has
// ended, while a callback counts lines. The reference path spawns the interpreter on a bare pipe
// and counts newline bytes. The framework must be initialised before the first benchmark and taken
// down after the last.
constexpr int LineCount = 200000;

// Both benchmarks take script and interpreter from here, so the ratio compares the same work.
struct TFiles {
    std::string Dir, Program, Python;
    TFiles() {
        Dir = (std::filesystem::temp_directory_path() / "orvik-run-output-bench").string();
        std::filesystem::create_directories(Dir);
        Program = Dir + "/lines.py";
        // The stream is a temporary, so the file is flushed and closed before a child can read it.
        // Each line is 59 letters plus a newline, 12,000,000 bytes in all.
        std::ofstream(Program) << "import sys\n"
                                  "line = 'x' * 59 + '\\n'\n"
                                  "w = sys.stdout.write\n"
                                  "for i in range(" << LineCount << "):\n"
                                  "    w(line)\n";
        Python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : ResolveProgramPath("python3");
    }
};
// Built on the first call, which both benchmarks make before their timed loop, so writing the
// script is not measured.
TFiles& Files() {
    static TFiles f;
    return f;
}

void BM_RunOnlyBackEnd(benchmark::State& state) {
    TFiles& f = Files();
    TCommonDebugger* common = CommonDebugger();
    long counted = 0;
    // A piece flagged as continued is not counted, so a line delivered in several pieces counts
    // once.
    DebuggerManager().SetOnAddLine([&](const std::string&, TCustomDebugger*, bool continued) {
        if (!continued) ++counted;
        return 0;
    });
    TCommandInfoArray commands;
    TCommandInfo* c = AddCommandInfo(commands, 17, "python", 7, "py");
    c->Exe = f.Python;
    c->Params = "%url%";
    c->Console = true;
    c->Owner = common;
    DebuggerManager().SetCommands(true, commands);
    for (auto _ : state) {
        counted = 0;
        auto start = std::chrono::steady_clock::now();
        common->Run(f.Program, false, true, "", 7, true, "", true, false, f.Dir);
        // Nothing else drives the debugger here, so this loop must both serve the queue and tick
        // the poll. It goes on while either the launcher or the redirect is still set.
        while (common->Launcher || common->Redirect) {
            CheckSynchronize(5);
            common->PollTimerTick(nullptr);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // the command line and the end line are two more
        if (counted < LineCount) state.SkipWithError("lines lost");
    }
    // The callback refers to the local counter, so it is removed before that goes out of scope.
    DebuggerManager().SetOnAddLine(nullptr);
}

void BM_PlainPipeLoop(benchmark::State& state) {
    TFiles& f = Files();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int fds[2];
        if (::pipe(fds) != 0) state.SkipWithError("pipe");
        TSpawnOptions o;
        o.Program = f.Python;
        o.Args = {f.Program};
        o.StdOut = o.StdErr = fds[1];
        // The parent closes its write end straight after the spawn; while that stayed open, the
        // read loop would never see end of file.
        TProcessHandle p = SpawnProcess(o);
        ::close(fds[1]);
        long lines = 0;
        char buf[4096];
        ssize_t n;
        // Buffers cut through lines (4096 is no multiple of 60), so newline bytes are counted
        // rather than lines assembled.
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
        ::close(fds[0]);
        p->Wait(-1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (lines != LineCount) state.SkipWithError("lines lost");
    }
}

BENCHMARK(BM_RunOnlyBackEnd)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)->Iterations(1);
BENCHMARK(BM_PlainPipeLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)->Iterations(1);

// Keeps the fastest wall time of each benchmark's repetitions.
class TWallReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                double s = r.real_accumulated_time / double(r.iterations);
                // Registration options are appended to the name after slashes, as in
                // "BM_PlainPipeLoop/iterations:1/...". Cutting at the first slash leaves the key
                // main looks up.
                std::string name = r.benchmark_name().substr(0, r.benchmark_name().find('/'));
                auto it = Seconds.find(name);
                if (it == Seconds.end() || s < it->second) Seconds[name] = s;
            }
    }
    std::map<std::string, double> Seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    InitDebuggerFramework();
    TWallReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out or failed has no entry, so the lookup yields 0 and the
    // ratio line is not printed.
    double a = reporter.Seconds["BM_RunOnlyBackEnd"], b = reporter.Seconds["BM_PlainPipeLoop"];
    if (a > 0 && b > 0)
        std::printf("run-only back-end, 200,000 redirected lines to OnAddLine: %.1f ms / plain pipe loop %.1f ms = "
                    "%.2fx (target <= 3.00x: %s)\n",
                    a * 1e3, b * 1e3, a / b, a / b <= 3.0 ? "met" : "missed");
    DoneDebuggerFramework();
    return 0;
}
