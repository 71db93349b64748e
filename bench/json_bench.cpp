// Parsing and writing a large syntax-tree-shaped JSON document (about 50 MB), in MB/s, beside
// nlohmann::json parsing the same text into its own DOM and writing it back, in the same run.
#include "foundation/text/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace orvik;

namespace {

// Generates one large JSON text and measures parsing, writing and cloning it with the own tree,
// and parsing and writing it with nlohmann::json. Text() keeps the document for the whole process,
// and main builds it during the warm-up, before any timing. The write and clone benchmarks parse
// their tree outside the timed loop. Parse and clone rates count input bytes, write rates count
// the bytes produced.
constexpr size_t kTargetBytes = 50u * 1024 * 1024;

// A deterministic ESTree-like document: a program whose body holds statements with nested
// expressions, each node with its type, offsets and a line/column location.
class TTreeText {
public:
    // The size is checked between statements, so the last one may pass the target; the extra 1 MiB
    // reserved leaves room for it without a reallocation. The buffer is moved out, so one object
    // makes one document.
    std::string Make() {
        FOut.reserve(kTargetBytes + (1 << 20));
        FOut += R"({"type":"Program","sourceType":"module","body":[)";
        bool first = true;
        while (FOut.size() < kTargetBytes) {
            if (!first) FOut += ',';
            first = false;
            Statement();
        }
        FOut += "]}";
        return std::move(FOut);
    }

private:
    std::string FOut;
    // A fixed seed gives the same document in every run, which keeps results comparable.
    uint32_t FSeed = 12345;
    // Running source offset, advanced by each node's length and never reset, so offsets grow in
    // writing order.
    int FPos = 0;
    int FLine = 1;

    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. It returns bits
    // 16 to 30, a value from 0 to 32767, because the low bits of such a generator repeat after
    // short periods.
    uint32_t Next() {
        FSeed = FSeed * 1103515245u + 12345u;
        return (FSeed >> 16) & 0x7fff;
    }
    // Leaves the node's object open: the caller must append its own fields and the closing brace.
    // The length is 1 to 40. With start 75 and length 10 the end is 85, and the columns modulo 80
    // are 75 and 5, both on the current line.
    void Head(const char* type) {
        int start = FPos, len = int(Next() % 40) + 1;
        FPos += len;
        FOut += R"({"type":")";
        FOut += type;
        FOut += R"(","start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(start + len);
        FOut += R"(,"loc":{"start":{"line":)" + std::to_string(FLine) + R"(,"column":)" + std::to_string(start % 80) +
                R"(},"end":{"line":)" + std::to_string(FLine) + R"(,"column":)" + std::to_string((start + len) % 80) +
                "}}";
    }
    // Only 500 different names exist, so they repeat throughout the document.
    void Identifier() {
        Head("Identifier");
        FOut += R"(,"name":"ident_)" + std::to_string(Next() % 500) + "\"}";
    }
    void Literal() {
        Head("Literal");
        if (Next() % 2)
            FOut += R"(,"value":)" + std::to_string(Next()) + R"(,"raw":")" + std::to_string(Next()) + "\"}";
        else
            FOut += R"(,"value":"text \"quoted\" \u00e9","raw":"'text'"})";
    }
    // The depth falls by one per level, which bounds the recursion; at 0 only leaves are written.
    // Above that, a draw of 0 gives a leaf, 1 a call with zero to two arguments, and 2 or 3 a
    // binary expression with two operands.
    void Expression(int depth) {
        uint32_t r = Next() % 4;
        if (depth <= 0 || r == 0) return Next() % 2 ? Identifier() : Literal();
        if (r == 1) {
            Head("CallExpression");
            FOut += R"(,"callee":)";
            Identifier();
            FOut += R"(,"arguments":[)";
            for (uint32_t i = 0, n = Next() % 3; i < n; ++i) {
                if (i) FOut += ',';
                Expression(depth - 1);
            }
            FOut += R"(],"optional":false})";
            return;
        }
        Head("BinaryExpression");
        FOut += R"(,"operator":"+","left":)";
        Expression(depth - 1);
        FOut += R"(,"right":)";
        Expression(depth - 1);
        FOut += '}';
    }
    void Statement() {
        ++FLine;
        Head("ExpressionStatement");
        FOut += R"(,"expression":)";
        Expression(6);
        FOut += '}';
    }
};

const std::string& Text() {
    static const std::string text = TTreeText().Make();
    return text;
}

void BM_ParseOwnTree(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration also pays for releasing the tree, as it does
        // for j in BM_ParseNlohmannDom.
        IPtr<TJsonValue> value;
        std::string error;
        if (!JsonParseDocument(text, value, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(value.get());
    }
    // The library divides this total by the measured time: three passes over 50 MB count as 150
    // MB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseNlohmannDom(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_WriteOwnTreeCompact(benchmark::State& state) {
    IPtr<TJsonValue> value;
    std::string error;
    JsonParseDocument(Text(), value, &error);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value->Format(jfoSingleLineArray | jfoSingleLineObject, 0);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The same tree is written each time, so the last output size stands for all iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_WriteOwnTreeIndented(benchmark::State& state) {
    IPtr<TJsonValue> value;
    std::string error;
    JsonParseDocument(Text(), value, &error);
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value->Format(0, 2);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the longer indented text, so this rate is not measured over the same bytes as the
    // compact one.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_WriteNlohmannDom(benchmark::State& state) {
    auto j = nlohmann::json::parse(Text());
    size_t bytes = 0;
    for (auto _ : state) {
        // dump without arguments writes no line breaks or indentation, which makes it the
        // counterpart of BM_WriteOwnTreeCompact.
        std::string out = j.dump();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CloneOwnTree(benchmark::State& state) {
    IPtr<TJsonValue> value;
    std::string error;
    JsonParseDocument(Text(), value, &error);
    for (auto _ : state) {
        auto copy = value->Clone();
        benchmark::DoNotOptimize(copy.get());
    }
    // Cloning produces no text, so the size of the source document serves as the measure.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
}

}  // namespace

BENCHMARK(BM_ParseOwnTree)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ParseNlohmannDom)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteOwnTreeCompact)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteOwnTreeIndented)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_WriteNlohmannDom)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_CloneOwnTree)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
    // The first run over fresh memory pays the page faults of the whole heap: keep freed memory in the
    // process and warm it up once, so that every measurement (ours and nlohmann's) starts alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    {
        // The tree and its clone live at the same time, as in BM_CloneOwnTree, so the heap grows
        // to that size here. Both are released at the end of the block, before the first
        // benchmark.
        IPtr<TJsonValue> warm;
        std::string error;
        JsonParseDocument(Text(), warm, &error);
        auto copy = warm->Clone();
        std::printf("document: %.1f MB\n", double(Text().size()) / (1024.0 * 1024.0));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
