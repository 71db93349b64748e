// The code explorer's Rebuild for the items of a generated 1 MB JavaScript document (about 10,000
// functions) with "Sort By Name" on and the expanded state restored, offscreen. Beside it, the
// reference of the same run: a QTreeWidget filled with the same captions in the same shape (every
// item at the top level) and sorted.
//   Rebuild / reference: target <= 2
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_ratios.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/services/services_state.h"
#include "foundation/core/helpers.h"
#include "tests/documents/support/test_main_form.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;

namespace {

constexpr int kFunctions = 10000;

// One item per "function NAME(" at a line's start, with its parameters: what the script filler
// files for a plain function, without the parser's tool process.
class TFunctionsJsOpts : public TCustomLangOpts {
public:
    TFunctionsJsOpts() { LangKind = 6; }
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TLangsFillFileItems>(request);
        filler->OnFill = [this](TLangsFillFileItemsRec& r, TLangsFillFileItems*) {
            const std::string text = r.Items->GetSourceText();
            size_t pos = 0;
            while ((pos = text.find("function ", pos)) != std::string::npos) {
                const size_t start = pos + 9, open = text.find('(', start), close = text.find(')', open);
                if (open == std::string::npos || close == std::string::npos) break;
                int32_t i = r.Items->AddItem(text.substr(start, open - start), -1, this, ikFunction);
                TLangsVarInfRec* rec = r.Items->GetItem(i);
                rec->Params = text.substr(open, close - open + 1);
                rec->StartPos = int32_t(start);
                rec->EndPos = int32_t(open);
                pos = close;
            }
            return true;
        };
        return true;
    }
};

// Names in no order, mixed case, so that sorting has work to do.
std::string FunctionName(int i) {
    static const char* const stems[] = {"load", "Save", "parse", "Render", "update", "Check", "draw", "Merge"};
    unsigned h = unsigned(i) * 2654435761u;
    return std::string(stems[h % 8]) + "Item" + std::to_string(h % 100000) + "_" + std::to_string(i);
}

std::string ScriptText() {
    std::string out;
    for (int i = 0; i < kFunctions; ++i) {
        out += "function " + FunctionName(i) + "(items, start) {\n";
        out += "  // adds the values of the items to the start value and returns the sum\n";
        out += "  return start + items.length;\n}\n";
    }
    return out;
}

struct TSetUp {
    std::string Folder;
    std::unique_ptr<test::TTestMainForm> Form;
    TfrmCodeExplore* Explorer = nullptr;
    std::vector<QString> Captions;
};

TSetUp& Bench() {
    static TSetUp s = [] {
        TSetUp b;
        char pattern[] = "/tmp/orvik-explorer-bench-XXXXXX";
        b.Folder = mkdtemp(pattern);
        const std::string file = b.Folder + "/big.js";
        std::ofstream(file, std::ios::binary) << ScriptText();
        CodeModelStartUp();
        ResolverStartUp();
        GetLangsOptsList()->Add(std::make_unique<TFunctionsJsOpts>());
        InitEditorServicesUnit();
        AppState |= asStarted;
        b.Form = std::make_unique<test::TTestMainForm>();
        TfmeChild* frame = b.Form->Open(file);
        IPtr<ILangsFile> model;
        frame->GetCodeModel(model);
        ParseFileItems(model, prPriorityEditor, nullptr, nullptr);
        b.Explorer = new TfrmCodeExplore();
        b.Explorer->resize(300, 700);
        b.Explorer->show();
        QApplication::processEvents();
        b.Explorer->SetSortByName(true);
        b.Explorer->Rebuild();
        // The explorer's captions, all at the top level as the explorer files them here.
        for (const auto& n : b.Explorer->Tree()->Root()->Children)
            b.Captions.push_back(QString::fromStdString(b.Explorer->NodeCaption(n.get())));
        std::printf("explorer nodes: %zu\n", b.Captions.size());
        return b;
    }();
    return s;
}

void BM_ExplorerRebuild(benchmark::State& state) {
    TSetUp& b = Bench();
    for (auto _ : state) b.Explorer->Rebuild();
}
BENCHMARK(BM_ExplorerRebuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TreeWidgetReference(benchmark::State& state) {
    TSetUp& b = Bench();
    QTreeWidget tree;
    tree.resize(300, 700);
    tree.show();
    for (auto _ : state) {
        tree.clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(b.Captions.size());
        for (const QString& c : b.Captions) items.append(new QTreeWidgetItem(QStringList{c}));
        tree.addTopLevelItems(items);
        tree.sortItems(0, Qt::AscendingOrder);
    }
}
BENCHMARK(BM_TreeWidgetReference)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("explorer Rebuild, sorted by name / QTreeWidget filled and sorted", "BM_ExplorerRebuild/iterations:5",
                        "BM_TreeWidgetReference/iterations:5", 2.0);
    std::fflush(stdout);
    std::_Exit(0);
}
