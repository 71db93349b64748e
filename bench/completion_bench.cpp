// Completion list speed on 20,000 item texts: filtering for one typed character and sorting by
// name (the popup's own routines), each beside a bare loop over the same strings (a prefix test
// on the names; std::sort of the names), in the same run. Both must stay well under a 16 ms frame.
#include "editor/completion/completion_item_text.h"
#include "editor/completion/completion_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace orvik;

namespace {

// Builds one list of random item texts and times filtering and sorting over it, each beside a
// plain loop or sort on the bare names. The items are made once, on first use, and shared by the
// four benchmarks, so the routines and their references work on the same strings. Filling or
// copying a list is kept out of the timed spans.
constexpr int kItems = 20000;

struct TBenchItems {
    std::vector<std::string> Names;
    std::vector<std::string> Texts;
};

const TBenchItems& Items() {
    static const TBenchItems items = [] {
        TBenchItems r;
        // The fixed seed gives the same random sequence on every run.
        std::mt19937 rng(31);
        const char* kinds[] = {"var", "function", "property", "method", "const"};
        const char* types[] = {"Number", "String", "Object", "Array", "Boolean", "(a, b)"};
        for (int i = 0; i < kItems; ++i) {
            std::string name;
            // The remainder is 0 to 11, so names have 4 to 15 letters and name[0] below exists.
            const int len = 4 + int(rng() % 12);
            for (int k = 0; k < len; ++k) name += char('a' + rng() % 26);
            // Capitalises about a third of the names: 'm' is 109, and 109 - 32 = 77 is 'M'.
            if (rng() % 3 == 0) name[0] = char(name[0] - 32);
            r.Names.push_back(name);
            r.Texts.push_back(FormatCompletionItemEx(kinds[rng() % 5], name, types[rng() % 6],
                                                     i % 4 == 0 ? "a description of the item" : ""));
        }
        return r;
    }();
    return items;
}

void FillList(TqxCompletionList& list) {
    for (const auto& t : Items().Texts) list.AddItem(t);
}

void BM_FilterItems(benchmark::State& state) {
    TqxCompletionList list;
    FillList(list);
    std::vector<TCompletionShownEntry> shown;
    for (auto _ : state) {
        FilterCompletionItems(list, "m", shown);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["shown"] = double(shown.size());
}
BENCHMARK(BM_FilterItems)->Unit(benchmark::kMillisecond);

void BM_BarePrefixLoop(benchmark::State& state) {
    const auto& names = Items().Names;
    std::vector<const std::string*> shown;
    for (auto _ : state) {
        shown.clear();
        // Setting bit 0x20 folds the case: 'M' (0x4D) becomes 'm' (0x6D), so both count.
        for (const auto& n : names)
            if (!n.empty() && (n[0] | 0x20) == 'm') shown.push_back(&n);
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["shown"] = double(shown.size());
}
BENCHMARK(BM_BarePrefixLoop)->Unit(benchmark::kMillisecond);

void BM_SortItemsByName(benchmark::State& state) {
    for (auto _ : state) {
        // A list already sorted would be different input, so each pass fills a new one untimed.
        state.PauseTiming();
        TqxCompletionList list;
        FillList(list);
        state.ResumeTiming();
        list.SetSortKind(cskByName);
        benchmark::DoNotOptimize(&list);
        state.PauseTiming();
        // Cleared while the clock is stopped, because the destructor runs after timing resumes.
        list.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortItemsByName)->Unit(benchmark::kMillisecond);

void BM_PlainStdSort(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> names = Items().Names;
        state.ResumeTiming();
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_PlainStdSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
