// Highlighter speed: MB/s of a whole scan (ranges, then every token of every line, as painting
// does) per language on a large realistic text, beside a bare table-driven tokenizer loop over the
// same bytes; and the lines rescanned after a one-character edit in the middle of the text.
// Each highlighter adds its language to Languages() below.
#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "platform/synedit/text_lines.h"

#include <benchmark/benchmark.h>

#include "script_highlighter_texts.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace orvik;

namespace {

// A C-like language on the base routines only, standing for the common cost of the base.
class TBenchBaseSyn : public TSynCommonFoldHighlighter {
public:
    void ScanChar(unsigned char ch) override {
        switch (ch) {
            case '#': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this); break;
            case '{': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this); break;
            case '}': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this); break;
            case '"':
            case '\'':
            case '`': ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanString>(this); break;
            default: TSynCommonFoldHighlighter::ScanChar(ch);
        }
    }
    bool ScanToken() override {
        if (!TSynCommonFoldHighlighter::ScanToken()) ScanTable[(unsigned char)Line[ScanPos]]();
        return true;
    }
    void LoadKeywords(int) override {
        AddKeywords({"if", "else", "for", "while", "return", "function", "var", "let", "const", "new", "class",
                     "switch", "case", "break", "continue", "default", "try", "catch", "finally", "throw",
                     "typeof", "instanceof", "this", "null", "true", "false", "import", "export", "from"},
                    true, 6);
    }
};

std::string CLikeText() {
    std::string out;
    for (int i = 0; out.size() < 4u * 1024 * 1024; ++i) {
        const std::string n = std::to_string(i);
        out += "# helper number " + n + " keeps the totals in step\n";
        out += "function total" + n + "(items, start) {\n";
        out += "    let sum = start + " + n + ".5;\n";
        out += "    for (let k = 0; k < items.length; k++) {\n";
        out += "        if (items[k].name === \"item " + n + "\" || items[k].kind == 'x') {\n";
        out += "            sum += items[k].value * 0.25; # weighted\n";
        out += "        } else { sum -= 1; }\n";
        out += "    }\n";
        out += "    return `total ${sum} of " + n + "`;\n";
        out += "}\n\n";
    }
    return out;
}

struct TBenchLanguage {
    const char* Name;
    std::function<std::unique_ptr<TSynCommonFoldHighlighter>()> Make;
    std::function<std::string()> Text;
};

const std::vector<TBenchLanguage>& Languages() {
    static const std::vector<TBenchLanguage> list = {
        {"base", [] { return CreateHighlighter<TBenchBaseSyn>(); }, CLikeText},
        {"python", [] { return CreateHighlighter<TSynPythonSyn>(); }, benchtexts::PythonText},
        {"cython", [] { return CreateHighlighter<TSynPythonPxdSyn>(); }, benchtexts::CythonText},
        {"yaml", [] { return CreateHighlighter<TSynYAMLSyn>(); }, benchtexts::YamlText},
        {"lua", [] { return CreateHighlighter<TSynLuaSyn>(); }, benchtexts::LuaText},
        {"tcl", [] { return CreateHighlighter<TSynTclTkSyn>(); }, benchtexts::TclText},
    };
    return list;
}

const std::string& TextOf(const TBenchLanguage& lang) {
    static std::vector<std::string> cache(Languages().size());
    std::size_t i = std::size_t(&lang - Languages().data());
    if (cache[i].empty()) cache[i] = lang.Text();
    return cache[i];
}

void ScanWhole(benchmark::State& state, const TBenchLanguage* lang) {
    const std::string& text = TextOf(*lang);
    for (auto _ : state) {
        auto hl = lang->Make();
        TSynEditStringList lines(text);
        hl->SetCurrentLines(&lines);
        hl->ScanRanges();
        long tokens = 0;
        for (int i = 0; i < lines.Count(); ++i) {
            hl->StartAtLineIndex(i);
            while (!hl->GetEol()) {
                ++tokens;
                hl->Next();
            }
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The floor: one class table and one loop that groups runs of a class, over the same bytes.
void BareTokenizer(benchmark::State& state, const TBenchLanguage* lang) {
    const std::string& text = TextOf(*lang);
    std::array<unsigned char, 256> cls{};
    for (int c = 0; c < 256; ++c)
        cls[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 1
                              : (c >= '0' && c <= '9')                                 ? 2
                              : c <= ' '                                               ? 3
                                                                                       : 4;
    for (auto _ : state) {
        long tokens = 0;
        const unsigned char* p = (const unsigned char*)text.data();
        const unsigned char* end = p + text.size();
        while (p < end) {
            const unsigned char k = cls[*p++];
            while (p < end && cls[*p] == k && k != 4) ++p;
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void RescanAfterEdit(benchmark::State& state, const TBenchLanguage* lang) {
    auto hl = lang->Make();
    TSynEditStringList lines(TextOf(*lang));
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    const int mid = lines.Count() / 2;
    const std::string original = lines[mid];
    long rescanned = 0;
    bool flip = false;
    for (auto _ : state) {
        lines.Put(mid, flip ? original : original + "x");
        flip = !flip;
        rescanned += hl->ScanRanges();
    }
    state.counters["lines_rescanned"] = benchmark::Counter(double(rescanned), benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
    for (const auto& lang : Languages()) {
        benchmark::RegisterBenchmark((std::string("HighlighterScan/") + lang.Name).c_str(), ScanWhole, &lang)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BareTokenizer/") + lang.Name).c_str(), BareTokenizer, &lang)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("RescanAfterEdit/") + lang.Name).c_str(), RescanAfterEdit, &lang);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
