// Speed of the text toolbox beside a plain reference measured in the same run:
// line/column conversion vs counting line breaks with memchr, buffer search vs memmem, and
// natural-order sorting of file names vs std::sort with strcmp.
#include "foundation/text/text_scan.h"
#include "foundation/text/natural_compare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace orvik;

namespace {

// About 1 MiB of source-like text with LF line ends.
const std::string& SampleText() {
    // Built on the first call and then shared, so the line benchmarks read the same bytes and
    // generation stays outside their timed loops. The fixed seed repeats the same random sequence
    // in each run.
    static const std::string text = [] {
        std::string t;
        std::mt19937 rng(7);
        const char* words[] = {"function", "return", "value", "if", "(a, b)", "{", "}", "var x = 10;", "// note"};
        // The size is tested before a whole line is added, so the text ends with a line break a
        // little above the limit. A line has at most 8 spaces, 8 words of 11 characters plus a
        // space, and the break: 8 + 96 + 1 = 105 bytes.
        while (t.size() < (1u << 20)) {
            // Zero words is a valid draw and gives a blank line. The word index below also runs
            // from 0 to 8, so that bound has to follow the length of words.
            int n = std::uniform_int_distribution<int>(0, 8)(rng);
            t.append(std::uniform_int_distribution<int>(0, 8)(rng), ' ');
            for (int i = 0; i < n; ++i) t.append(words[std::uniform_int_distribution<int>(0, 8)(rng)]).append(" ");
            t += '\n';
        }
        return t;
    }();
    return text;
}

void BM_CharIndexToLineCol(benchmark::State& state) {
    const std::string& t = SampleText();
    // Nearly all of the text lies before this position, and the throughput below counts just these
    // index bytes.
    const int index = static_cast<int>(t.size()) - 10;
    for (auto _ : state) {
        int line, col;
        benchmark::DoNotOptimize(CharIndexToLineCol(t, line, col, 0, index));
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * index);
}

void BM_LineColToCharIndex(benchmark::State& state) {
    const std::string& t = SampleText();
    int lines = 0, col = 0;
    // The target line comes from converting the last byte, the final line break, before timing
    // starts. Taking it from the opposite conversion keeps the line numbering consistent between
    // the two calls.
    CharIndexToLineCol(t, lines, col, 0, static_cast<int>(t.size()) - 1);
    for (auto _ : state) {
        int index;
        benchmark::DoNotOptimize(LineColToCharIndex(t, lines, 1, 0, index));
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

// Reference: count the line breaks of the same bytes with memchr.
void BM_Ref_MemchrLines(benchmark::State& state) {
    const std::string& t = SampleText();
    for (auto _ : state) {
        size_t n = 0;
        const char* p = t.data();
        const char* end = p + t.size();
        // The text ends in a line break, so after the last hit p equals end. memchr then gets a
        // length of 0 and returns null, which ends the loop.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))))) {
            ++n;
            ++p;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

// An array rather than a pointer, because the memmem reference takes the length from sizeof. No
// sample word contains an underscore, so the pattern can't turn up early in the text.
const char kPattern[] = "needle_in_the_haystack";

const std::string& SearchText() {
    // The concatenation makes a separate string and leaves SampleText unchanged. The match starts
    // at SampleText().size(), so a forward search has the whole sample to pass first.
    static const std::string text = SampleText() + kPattern;
    return text;
}

void BM_FindInBuffer(benchmark::State& state) {
    const std::string& t = SearchText();
    for (auto _ : state) {
        size_t found;
        benchmark::DoNotOptimize(FindInBuffer(t, 0, soDown | soMatchCase, found, kPattern));
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

void BM_FindTextPosIgnoreCase(benchmark::State& state) {
    const std::string& t = SearchText();
    for (auto _ : state) {
        size_t pos;
        // The upper-case pattern differs from the lower-case text and soMatchCase is left out, so
        // a match depends on ignoring case.
        benchmark::DoNotOptimize(FindTextPos(t, "NEEDLE_IN_THE_HAYSTACK", 0, soDown, pos));
        benchmark::DoNotOptimize(pos);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

void BM_FindStrInBuf(benchmark::State& state) {
    const std::string& t = SearchText();
    for (auto _ : state) {
        // Set back to the start in each pass, so that a pointer moved by one search can't shorten
        // the next.
        const char* p = t.c_str();
        benchmark::DoNotOptimize(FindStrInBuf(kPattern, p, 0, t.size()));
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

void BM_Ref_Memmem(benchmark::State& state) {
    const std::string& t = SearchText();
    for (auto _ : state) {
        // sizeof counts the terminating zero: 23 - 1 = 22 bytes. With the zero included the
        // pattern would not match, since t.size() leaves out the string's own terminator.
        const void* p = memmem(t.data(), t.size(), kPattern, sizeof kPattern - 1);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}

// 100,000 generated file names: words, numbers with and without leading zeros, punctuation.
const std::vector<std::string>& FileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        std::mt19937 rng(11);
        const char* stems[] = {"file", "File", "image", "readme", "test_", "module-", "a.b", "Report "};
        const char* exts[] = {".js", ".ts", ".json", ".txt", ".JS", ""};
        v.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            std::string s = stems[std::uniform_int_distribution<int>(0, 7)(rng)];
            int num = std::uniform_int_distribution<int>(0, 5000)(rng);
            // About a quarter of the names get one extra zero, so 42 becomes 042 and 0 becomes 00.
            // A full name can be image042-part7.js. Names may repeat, so the comparisons must cope
            // with equal strings.
            if (rng() % 4 == 0) s += "0";
            s += std::to_string(num);
            if (rng() % 3 == 0) s += "-part" + std::to_string(rng() % 20);
            s += exts[std::uniform_int_distribution<int>(0, 5)(rng)];
            v.push_back(std::move(s));
        }
        return v;
    }();
    return names;
}

void BM_NaturalSort(benchmark::State& state) {
    const auto& names = FileNames();
    for (auto _ : state) {
        // Each pass needs a fresh unsorted copy, or later passes would sort sorted input. Copying
        // is kept off the clock, but v is freed at the end of the body with the timer running,
        // here and in the strcmp sort alike.
        state.PauseTiming();
        std::vector<std::string> v = names;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
            int r = NaturalCompare(a, b, 14);
            // std::sort needs a strict order: two identical names give r == 0 and a < b false, so
            // neither comes before the other.
            return r != 0 ? r < 0 : a < b;  // a total order: remaining ties by bytes
        });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void BM_Ref_StrcmpSort(benchmark::State& state) {
    const auto& names = FileNames();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> v = names;
        state.ResumeTiming();
        std::sort(v.begin(), v.end(),
                  [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

}  // namespace

BENCHMARK(BM_CharIndexToLineCol);
BENCHMARK(BM_LineColToCharIndex);
BENCHMARK(BM_Ref_MemchrLines);
BENCHMARK(BM_FindInBuffer);
BENCHMARK(BM_FindTextPosIgnoreCase);
BENCHMARK(BM_FindStrInBuf);
BENCHMARK(BM_Ref_Memmem);
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_StrcmpSort)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
