// Scanning a generated 20 MB XML document (nested elements, attributes, comments, CDATA) with the
// XML scanner (tag stack kept, a handler counting tokens) and the HTML scanner, in MB/s, beside
// pugixml's default parse of the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "parsers/markup/html_scanner.h"

using namespace orvik;

namespace {

// Runs the two scanners and pugixml over one shared document, and each benchmark leaves its
// fastest single pass in GBest. After the run, main turns those times into MB/s and ratios. Slots
// 0 and 1 belong to the scanners and slot 2 to pugixml, so the slot numbers passed to Scan must
// stay in step with main's name table.
constexpr size_t kTargetBytes = 20u * 1024 * 1024;

// The size is tested only between sections, so the text passes kTargetBytes by less than one
// section plus the closing tag. The 4096 spare bytes cover that, and the string does not
// reallocate while it grows.
std::string MakeDocument() {
    std::string out;
    out.reserve(kTargetBytes + 4096);
    out += "<?xml version=\"1.0\"?>\n<root>\n";
    unsigned seed = 7;
    // The fixed seed gives the same document on each run. Unsigned arithmetic wraps by definition,
    // and the result is taken from the higher bits (0 to 32767) because the low bits of such a
    // generator repeat quickly.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    while (out.size() < kTargetBytes) {
        out += "  <section id=\"s" + std::to_string(next()) + "\" kind=\"part\">\n";
        for (int i = 0; i < 8; ++i) {
            out += "    <item name=\"item" + std::to_string(i) + "\" value=\"" + std::to_string(next()) +
                   "\" enabled=\"true\">";
            switch (next() % 4) {
                case 0: out += "<!-- a note about this item -->"; break;
                case 1: out += "<![CDATA[if (a < b && c > d) run();]]>"; break;
                case 2: out += "<child a=\"1\" b='two'/>"; break;
                default: out += "some text content of the item"; break;
            }
            out += "</item>\n";
        }
        out += "  </section>\n";
    }
    out += "</root>\n";
    return out;
}

const std::string& Document() {
    static const std::string doc = MakeDocument();
    return doc;
}

// The minimum spans all passes, including those Google Benchmark makes to choose its iteration
// count. A slot whose benchmark is filtered out keeps 1e30 and prints as 0 MB/s.
double GBest[3] = {1e30, 1e30, 1e30};

template <class T>
void Scan(benchmark::State& state, int slot) {
    T parser;
    parser.KeepTagStack = true;
    size_t tokens = 0;
    parser.SetHandler([&tokens](void*) { ++tokens; });
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        parser.ParseText(Document());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        GBest[slot] = std::min(GBest[slot], s);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

void BM_XmlScanner(benchmark::State& state) { Scan<TXmlParser>(state, 0); }
void BM_HtmlScanner(benchmark::State& state) { Scan<THtmlParser>(state, 1); }

void BM_Pugixml(benchmark::State& state) {
    std::string copy = Document();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pugi::xml_document doc;
        auto result = doc.load_buffer(copy.data(), copy.size());
        benchmark::DoNotOptimize(result);
        // Taken while doc is still alive, so freeing the tree is not in GBest, though it is in the
        // time Google Benchmark reports.
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        GBest[2] = std::min(GBest[2], s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.size()));
}

}  // namespace

BENCHMARK(BM_XmlScanner)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HtmlScanner)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) {
    std::printf("document: %.1f MB\n", double(Document().size()) / (1024.0 * 1024.0));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double mb = double(Document().size()) / (1024.0 * 1024.0);
    const double pugi = mb / GBest[2];
    const char* names[2] = {"XML scanner", "HTML scanner"};
    for (int i = 0; i < 2; ++i) {
        // The size cancels out of the ratio: best passes of 0.05 s here and 0.10 s for pugixml
        // give 2.00, so above 1 the scanner is faster.
        const double own = mb / GBest[i];
        std::printf("%s: %.0f MB/s, pugixml %.0f MB/s, ratio %.2f%s\n", names[i], own, pugi, own / pugi,
                    i == 0 ? " (target at least 0.33)" : "");
    }
    return 0;
}
