// Completion at the caret over a large script: a store of a 10,000-line JavaScript file (about
// 3,000 items in 500 scopes) with two linked definition stores of the size of the DOM and Node.js
// models (about 1,500 classes and 25,000 members), built through the store API. Measured: the
// whole request (caret statement, caret-context scan and list filling) after "document.body."
// and on a bare word in the deepest scope, each beside a reference from the same run: one linear
// pass comparing the names of all three stores with the word. Both requests must stay well under
// 50 ms.
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scanners/caret_context.h"
#include "codemodel/scanners/js_statement.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/string_lists.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace orvik;

namespace {

class TBenchJsOpts : public TCustomLangOpts {
public:
    TBenchJsOpts() {
        LangKind = 6;
        CaseSensitive = true;
        QuoteChars = "\"'`";
        Delimiters = std::string(JsLangDelimiters);
        Keywords = {"break", "case", "class", "const", "else", "extends", "for", "function", "if", "import",
                    "let", "new", "return", "switch", "this", "var", "while"};
    }
};

constexpr int kLines = 10000;
constexpr int kTopFunctions = 100;
constexpr int kNesting = 5;          // each top-level function holds a chain of nested ones
constexpr int kLocalsPerScope = 5;   // 500 scopes x 5 locals + 500 functions = 3,000 items
constexpr int kLinesPerTop = kLines / kTopFunctions;

struct TBenchModel {
    IPtr<ILangsFile> Main, Dom, Node;
    int32_t DotCaret = 0;   // after "document.body." in the deepest scope
    int32_t WordCaret = 0;  // after the bare word "va" in the deepest scope
};

std::string LowerCaseFirst(std::string s) {
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] + 32);
    return s;
}

// Line offsets of the generated text.
std::vector<int32_t> LineStarts(const std::string& text) {
    std::vector<int32_t> starts{0};
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(int32_t(i + 1));
    return starts;
}

void FillDefinitions(const IPtr<ILangsFile>& file, const std::string& prefix, int classes, int members) {
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    items->GetObject()->ReadOnly = false;
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(6);
    for (int c = 0; c < classes; ++c) {
        std::string name = prefix + std::to_string(c);
        int32_t cls = items->AddItem(name, -1, opts, ikClass);
        for (int m = 0; m < members; ++m) {
            int32_t member = items->AddItem("member" + std::to_string(m) + "_" + name, cls, opts,
                                            m % 3 == 0 ? ikMethod : ikProperty);
            items->GetItem(member)->ValueType = vtString;
        }
        int32_t global = items->AddItem(LowerCaseFirst(name), -1, opts, ikVar);
        items->GetItem(global)->TypeName = name;
    }
    file->SetDefinition(true);
}

TBenchModel& Model() {
    static std::unique_ptr<TBenchModel> model = [] {
        auto m = std::make_unique<TBenchModel>();
        TCustomLangOpts* opts = GetLangsOptsList()->Add(std::make_unique<TBenchJsOpts>());
        InstallResolverHooks();
        InstallAssignedValueHooks();
        m->Dom = TILangsFile::Create("/bench/dom.js", 6);
        m->Node = TILangsFile::Create("/bench/node.js", 6);
        FillDefinitions(m->Dom, "HTMLThing", 1000, 17);
        FillDefinitions(m->Node, "NodeThing", 500, 16);
        {
            IPtr<ILangsFileItems> dom;
            m->Dom->GetItems(dom);
            int32_t document = dom->AddItem("Document", -1, opts, ikClass);
            int32_t body = dom->AddItem("body", document, opts, ikProperty);
            dom->GetItem(body)->TypeName = "HTMLElement";
            dom->GetItem(body)->ValueType = vtObject;
            int32_t element = dom->AddItem("HTMLElement", -1, opts, ikClass);
            for (int i = 0; i < 60; ++i) dom->AddItem("elementMember" + std::to_string(i), element, opts, ikProperty);
            int32_t doc = dom->AddItem("document", -1, opts, ikVar);
            dom->GetItem(doc)->TypeName = "Document";
            dom->GetItem(doc)->ValueType = vtObject;
        }
        // The script: 100 top-level functions of 100 lines, each with a chain of 5 nested functions.
        std::string text;
        text.reserve(size_t(kLines) * 24);
        int32_t deepestLine = (kTopFunctions / 2) * kLinesPerTop + kNesting * 2 + 1;
        for (int line = 0; line < kLines; ++line) {
            if (line == deepestLine) text += "        va;\n";
            else if (line == deepestLine + 1) text += "        document.body.\n";
            else if (line == deepestLine + 2) text += "        ;\n";
            else text += "    var filler" + std::to_string(line) + " = " + std::to_string(line) + ";\n";
        }
        std::vector<int32_t> starts = LineStarts(text);
        m->Main = TILangsFile::Create("/bench/main.js", 6);
        IPtr<ILangsFileItems> items;
        m->Main->GetItems(items);
        items->GetObject()->ReadOnly = false;
        items->SetSourceText(text);
        for (int top = 0; top < kTopFunctions; ++top) {
            int32_t parent = -1;
            int32_t parentScope = -1;
            for (int depth = 0; depth < kNesting; ++depth) {
                std::string name = "fn" + std::to_string(top) + "_" + std::to_string(depth);
                int32_t fn = items->AddItem(name, parent, opts, ikFunction);
                int32_t first = top * kLinesPerTop + depth * 2;
                int32_t last = (top + 1) * kLinesPerTop - 1 - depth * 2;
                for (int v = 0; v < kLocalsPerScope; ++v) {
                    int32_t local = items->AddItem("value" + std::to_string(v) + "_" + std::to_string(depth), fn,
                                                   opts, ikVar);
                    items->GetItem(local)->ValueType = vtNumber;
                }
                parentScope = items->AddScopeRange(parentScope, fn, 0, nullptr, 0, starts[size_t(first)],
                                                   starts[size_t(last) + 1] - 2, nullptr);
                parent = fn;
            }
        }
        items->LinkFile(m->Dom, true);
        items->LinkFile(m->Node, true);
        m->WordCaret = starts[size_t(deepestLine)] + int32_t(std::string("        va").size());
        m->DotCaret = starts[size_t(deepestLine) + 1] + int32_t(std::string("        document.body.").size());
        return m;
    }();
    return *model;
}

// One completion request at Caret, as the popup makes it; the number of entries.
int CompleteAt(int32_t caret) {
    TBenchModel& m = Model();
    IPtr<ILangsFileItems> items;
    m.Main->GetItems(items);
    TLangsItemInfo ii;
    ii.SetFileItems(items);
    ii.MoveTo(caret);
    ClearDefInfo(ii.DefInfo);
    if (!GetJsCaretStatement(ii)) return -1;
    ScanCaretContext(ii);
    TStringListUTF8 list;
    TCodeCompletionRec request;
    request.TargetList = &list;
    FillResolverCompletion(ii, request);
    return list.Count();
}

// The reference: one pass over the names of the three stores, comparing each with the word.
int LinearPass(const std::string& word) {
    TBenchModel& m = Model();
    int hits = 0;
    for (const IPtr<ILangsFile>& f : {m.Main, m.Dom, m.Node}) {
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        int32_t count = items->Count();
        for (int32_t i = 0; i < count; ++i) hits += items->GetItem(i)->Name.compare(0, word.size(), word) == 0;
    }
    return hits;
}

void BM_CompleteAfterDocumentBody(benchmark::State& state) {
    int32_t caret = Model().DotCaret;
    int entries = 0;
    for (auto _ : state) benchmark::DoNotOptimize(entries = CompleteAt(caret));
    state.counters["entries"] = entries;
}
BENCHMARK(BM_CompleteAfterDocumentBody)->Unit(benchmark::kMillisecond);

void BM_CompleteBareWordInDeepestScope(benchmark::State& state) {
    int32_t caret = Model().WordCaret;
    int entries = 0;
    for (auto _ : state) benchmark::DoNotOptimize(entries = CompleteAt(caret));
    state.counters["entries"] = entries;
}
BENCHMARK(BM_CompleteBareWordInDeepestScope)->Unit(benchmark::kMillisecond);

void BM_ReferenceLinearNamePass(benchmark::State& state) {
    Model();
    int hits = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hits = LinearPass("va"));
    state.counters["hits"] = hits;
}
BENCHMARK(BM_ReferenceLinearNamePass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
