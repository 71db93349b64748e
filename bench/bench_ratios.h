// A console reporter that also keeps each benchmark's CPU time per iteration, so that a bench
// can print its figures as ratios to a reference measured in the same run. CPU time, not wall
// time: on a shared machine the wall clock also counts the time other processes had the core.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace orvik::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the fastest one: the least disturbed by the rest of the machine.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
                const double s = r.cpu_accumulated_time / double(r.iterations);
                auto it = FSeconds.find(r.benchmark_name());
                if (it == FSeconds.end() || s < it->second) FSeconds[r.benchmark_name()] = s;
            }
    }

    // CPU seconds per iteration of a benchmark of this run (the fastest repetition); negative
    // when it did not run.
    double Seconds(const std::string& name) const {
        auto it = FSeconds.find(name);
        return it == FSeconds.end() ? -1.0 : it->second;
    }

    // One line: the figure, the reference, their ratio and the target ratio (0: none).
    void PrintRatio(const std::string& what, const std::string& name, const std::string& reference,
                    double target = 0) const {
        const double a = Seconds(name), b = Seconds(reference);
        if (a < 0 || b <= 0) return;
        std::printf("%-70s %10.3f ms / %10.3f ms = %5.2fx", what.c_str(), a * 1e3, b * 1e3, a / b);
        if (target > 0) std::printf("  (target <= %.2fx: %s)", target, a / b <= target ? "met" : "missed");
        std::printf("\n");
    }

private:
    std::map<std::string, double> FSeconds;
};

// This process's resident memory in KiB (4 KiB pages).
inline long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// One memory figure beside its reference, in the layout of TRatioReporter::PrintRatio.
inline void PrintMemoryRatio(const char* what, long ours, long reference, double target = 0) {
    const double ratio = reference > 0 ? double(ours) / double(reference) : 0;
    std::printf("%-70s %10ld kB / %10ld kB = %5.2fx", what, ours, reference, ratio);
    if (target > 0) std::printf("  (target <= %.2fx: %s)", target, ratio <= target ? "met" : "missed");
    std::printf("\n");
}

}  // namespace orvik::bench
