// The Search Results window beside a bare QTreeView over Qt's own item model, offscreen and shown:
// a search's page given 100,000 rows (1,000 files with 99 matches each) as the find-in-files run
// gives them, one batch per file, then the search's end and a grab. The reference is a QTreeView
// over a QStandardItemModel given the same rows (one file node with its matches appended at a time),
// all expanded, grabbed alike. Printed: the time ratio (target <= 1.5) and the growth of resident
// memory (printed beside the reference's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "ui/gui/tool_windows/search_results.h"

using namespace orvik;

namespace {

constexpr int kFiles = 1000;
constexpr int kMatches = 99;  // with the file nodes: 100,000 rows

struct TFileRows {
    std::string Name;
    std::vector<std::string> Display, Key;
};

const std::vector<TFileRows>& Rows() {
    static const std::vector<TFileRows> rows = [] {
        std::vector<TFileRows> v(kFiles);
        for (int f = 0; f < kFiles; ++f) {
            TFileRows& r = v[size_t(f)];
            r.Name = "/tmp/project/node_modules/pkg" + std::to_string(f) + "/lib/index.js";
            for (int m = 0; m < kMatches; ++m) {
                const int line = m * 7 + 3;
                r.Display.push_back(std::to_string(line) + ":  const needle = require('needle')." +
                                    std::to_string(m) + ";");
                r.Key.push_back(r.Name + '\x01' + std::to_string(line) + ":9");
            }
        }
        return v;
    }();
    return rows;
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// With Growth, the resident growth while the filled window is alive.
void FillWindow(long* growth = nullptr) {
    const long before = growth ? bench::ResidentKb() : 0;
    TSearchResultsForm form;
    form.resize(800, 600);
    form.show();
    TSearchResultsTab* page = form.AddSearchPage("needle", true);
    form.SearchStarted(page);
    for (const TFileRows& r : Rows()) {
        form.BeginBatch(page);
        TSearchNode file = form.AddFileNode(page, r.Name);
        for (int m = 0; m < kMatches; ++m) form.AddMatchNode(page, file, r.Display[size_t(m)], r.Key[size_t(m)]);
        form.EndBatch(page);
    }
    form.SearchFinished(page, false, kFiles);
    benchmark::DoNotOptimize(form.grab());
    if (growth) *growth = bench::ResidentKb() - before;
}

void FillReference(long* growth = nullptr) {
    const long before = growth ? bench::ResidentKb() : 0;
    QStandardItemModel model;
    QTreeView view;
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setModel(&model);
    view.resize(800, 600);
    view.show();
    QStandardItem* root = model.invisibleRootItem();
    for (const TFileRows& r : Rows()) {
        auto* file = new QStandardItem(Q(r.Name));
        QList<QStandardItem*> matches;
        matches.reserve(kMatches);
        for (int m = 0; m < kMatches; ++m) {
            auto* item = new QStandardItem(Q(r.Display[size_t(m)]));
            item->setData(Q(r.Key[size_t(m)]), Qt::UserRole);
            matches << item;
        }
        file->appendRows(matches);
        root->appendRow(file);
    }
    view.expandAll();
    benchmark::DoNotOptimize(view.grab());
    if (growth) *growth = bench::ResidentKb() - before;
}

void BM_SearchResultsFill(benchmark::State& state) {
    for (auto _ : state) FillWindow();
}

void BM_QtFill(benchmark::State& state) {
    for (auto _ : state) FillReference();
}

BENCHMARK(BM_SearchResultsFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintMemory() {
    long ours = 0, reference = 0;
    malloc_trim(0);
    FillWindow(&ours);
    malloc_trim(0);
    FillReference(&reference);
    bench::PrintMemoryRatio("resident growth, 100,000 rows shown", ours, reference);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Rows();
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("100,000 rows (1,000 files), shown, expanded and grabbed", "BM_SearchResultsFill/iterations:3",
                        "BM_QtFill/iterations:3", 1.5);
    PrintMemory();
    return 0;
}
