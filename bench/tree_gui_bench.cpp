// The program's tree beside Qt's own item model, offscreen: 2,000 top nodes with 50 children each
// added in one update, all expanded, then the first grab(); then every second top node deleted.
// The reference is a QStandardItemModel in a QTreeView with the same texts and the same steps.
// Prints both ratios (target <= 1.2 each).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <string>

#include "bench/bench_ratios.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;

namespace {

// With these counts one fill makes 2000 * 50 children plus 2000 parents, 102,000 nodes on either
// side.
constexpr int kTop = 2000;
constexpr int kChildren = 50;

// A j of -1 marks a top node: Text(3, -1) gives "node 3.-1" and Text(3, 7) gives "node 3.7".
std::string Text(int i, int j) { return "node " + std::to_string(i) + "." + std::to_string(j); }

void BM_TreeFill(benchmark::State& state) {
    for (auto _ : state) {
        TqxVirtualStringTree tree;
        tree.SetColumns({});
        tree.resize(600, 800);
        tree.show();
        tree.BeginUpdate();
        for (int i = 0; i < kTop; ++i) {
            TPropTreeNode* top = tree.AddChild(nullptr, {Text(i, -1), ""});
            for (int j = 0; j < kChildren; ++j) tree.AddChild(top, {Text(i, j), ""});
        }
        tree.EndUpdate();
        tree.expandAll();
        // grab() paints the widget into a pixmap before it returns, so layout and painting fall
        // inside the timed pass without an event loop.
        benchmark::DoNotOptimize(tree.grab());
    }
}

void BM_QtFill(benchmark::State& state) {
    for (auto _ : state) {
        QStandardItemModel model;
        QTreeView view;
        // Uniform heights spare the view from measuring rows one by one; without this the
        // reference would be slower and the ratio too kind to the program's tree.
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.resize(600, 800);
        view.show();
        QStandardItem* root = model.invisibleRootItem();
        for (int i = 0; i < kTop; ++i) {
            auto* top = new QStandardItem(QString::fromStdString(Text(i, -1)));
            QList<QStandardItem*> children;
            for (int j = 0; j < kChildren; ++j) children << new QStandardItem(QString::fromStdString(Text(i, j)));
            // The children join their parent before the parent joins the model, so the attached
            // view hears of one insertion per top node instead of 51. Ownership of the items
            // passes along with them.
            top->appendRows(children);
            root->appendRow(top);
        }
        view.expandAll();
        benchmark::DoNotOptimize(view.grab());
    }
}

void BM_TreeDelete(benchmark::State& state) {
    for (auto _ : state) {
        // Building and expanding are kept out of the measure; the deletions and the destruction at
        // the end of the body are in it, here and in BM_QtDelete.
        state.PauseTiming();
        TqxVirtualStringTree tree;
        tree.SetColumns({});
        tree.show();
        tree.BeginUpdate();
        for (int i = 0; i < kTop; ++i) {
            TPropTreeNode* top = tree.AddChild(nullptr, {Text(i, -1), ""});
            for (int j = 0; j < kChildren; ++j) tree.AddChild(top, {Text(i, j), ""});
        }
        tree.EndUpdate();
        tree.expandAll();
        state.ResumeTiming();
        // Runs over 1999, 1997, ... 1, which is 1000 top nodes with their children. Going
        // downwards matters: a deletion shifts just the higher positions, so the indices still to
        // come stay right.
        for (int i = kTop - 1; i >= 0; i -= 2) tree.DeleteNode(tree.Root()->Children[size_t(i)].get());
    }
}

void BM_QtDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QStandardItemModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.show();
        QStandardItem* root = model.invisibleRootItem();
        for (int i = 0; i < kTop; ++i) {
            auto* top = new QStandardItem(QString::fromStdString(Text(i, -1)));
            QList<QStandardItem*> children;
            for (int j = 0; j < kChildren; ++j) children << new QStandardItem(QString::fromStdString(Text(i, j)));
            top->appendRows(children);
            root->appendRow(top);
        }
        view.expandAll();
        state.ResumeTiming();
        for (int i = kTop - 1; i >= 0; i -= 2) model.removeRow(i);
    }
}

// The fixed iteration count becomes part of the reported name, as in "BM_TreeFill/iterations:3";
// main looks results up by that full name, so change both together.
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TreeDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("fill, expand all, first grab", "BM_TreeFill/iterations:3",
                        "BM_QtFill/iterations:3", 1.2);
    reporter.PrintRatio("delete every second top node", "BM_TreeDelete/iterations:3",
                        "BM_QtDelete/iterations:3", 1.2);
    return 0;
}
