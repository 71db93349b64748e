// Cleaning a 5 MB page in process (RunTidyText) beside the tidy program on the same file with the
// same configuration ("tidy -config ... -f ... -o ..."), measured in the same run; prints the ratio.
#include "documents/tidy/html_tidy.h"
#include "foundation/system/process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace orvik;

namespace {

std::string MakePage() {
    std::string t = "<!DOCTYPE html>\n<html>\n<head>\n<title>Bench</title>\n</head>\n<body>\n";
    std::mt19937 rng(11);
    int n = 0;
    // Blocks are added whole until the text reaches 5,242,880 bytes. The ten equally likely kinds
    // give about 30% tables, 30% lists, 30% paragraphs and 10% faulty markup.
    while (t.size() < 5u * 1024 * 1024) {
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        ++n;
        if (kind < 3) {
            t += "<table border=\"1\"><tr><th>Name</th><th>Value</th></tr>";
            // Multiplying by the block number varies the cells between tables: in block 3 the
            // eight rows hold 0, 3, 6 and so on up to 21.
            for (int r = 0; r < 8; ++r) t += "<tr><td>row " + std::to_string(r) + "</td><td>" + std::to_string(n * r) + "</td></tr>";
            t += "</table>\n";
        } else if (kind < 6) {
            t += "<ul>";
            for (int r = 0; r < 6; ++r) t += "<li>item " + std::to_string(r) + " of list " + std::to_string(n) + "</li>";
            t += "</ul>\n";
        } else if (kind < 9) {
            t += "<p>Paragraph " + std::to_string(n) + " with <b>bold</b>, <i>italic</i> and <a href=\"#a" +
                 std::to_string(n) + "\">a link</a> in a longer line of text that tidy has to wrap.</p>\n";
        } else {
            // A few faults: an unclosed element and a stray end tag.
            t += "<p>unclosed <b>bold text\n</div>\n";
        }
    }
    return t + "</body>\n</html>\n";
}

// Holds the page twice, as Text for the call in process and as a file for the program, so both
// clean the same input.
struct TFiles {
    std::string Dir, Page, Config, Out, Msg;
    std::string Text;
    TFiles() {
        Dir = (std::filesystem::temp_directory_path() / "orvik-tidy-bench").string();
        std::filesystem::create_directories(Dir);
        Page = Dir + "/page.html";
        Config = Dir + "/.htmltidyrc";
        Out = Dir + "/out.html";
        Msg = Dir + "/msg.txt";
        Text = MakePage();
        // Binary mode keeps the bytes on disk equal to Text. Both streams are temporaries that
        // close at the end of their statement, so the files are complete before a benchmark uses
        // them.
        std::ofstream(Page, std::ios::binary) << Text;
        std::ofstream(Config) << "wrap: 100\n";
    }
};

TFiles& Files() {
    static TFiles files;
    return files;
}

// Each pass overwrites its value, so these hold the seconds of the last pass, not an average. Zero
// means that no pass has finished.
double gInProcess = 0, gProgram = 0;

void BM_RunTidyText(benchmark::State& state) {
    TFiles& f = Files();
    std::string tidied, messages;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        RunTidyText(f.Text, f.Page, tidied, messages);
        gInProcess = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(tidied.data());
    }
}
BENCHMARK(BM_RunTidyText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TidyProgram(benchmark::State& state) {
    TFiles& f = Files();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The clock covers building the options, starting the process and waiting for it, so the
        // program's start-up and file access count. Messages and output go to files, which leaves
        // the page unchanged for the next pass.
        TSpawnOptions o;
        o.Program = "tidy";
        o.Args = {"-config", f.Config, "-f", f.Msg, "-o", f.Out, f.Page};
        TProcessHandle p = SpawnProcess(o);
        // Leaving here keeps gProgram at 0, and main then prints no ratio.
        if (!p) {
            state.SkipWithError("the tidy program is missing");
            return;
        }
        p->Wait(-1);
        gProgram = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
}
BENCHMARK(BM_TidyProgram)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The page's folder holds the configuration: both runs use it.
    InitHtmlTidy();
    // Must stay between InitHtmlTidy and DoneHtmlTidy, because RunTidyText is called from inside
    // the benchmarks.
    benchmark::RunSpecifiedBenchmarks();
    DoneHtmlTidy();
    // The test also prevents a division by zero. For example, 0.55 s in process against 0.50 s for
    // the program prints 1.10, just on the target.
    if (gProgram > 0) std::printf("RunTidyText / tidy program: %.2f (target at most 1.10)\n", gInProcess / gProgram);
    // Comes last because the benchmarks use this folder. If a filter left out both of them, this
    // call to Files() creates the folder and page first and then deletes them.
    std::filesystem::remove_all(Files().Dir);
    return 0;
}
