// The Messages window beside a bare QTreeView over Qt's own item model, offscreen and shown: a
// group given 100,000 message rows of one file, then a grab. Two ways a producer fills it: one
// answer of 100,000 lines (the reference gets the same rows in one insertion), and one row per call
// (the reference gets one appended row per call). Printed: the time ratios (target <= 1.5) and the
// growth of resident memory after the one answer (printed beside the reference's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "widgets/messages/messages_frames.h"

using namespace orvik;

namespace {

// Feeds the same generated rows to both widgets in four benchmarks, paired by how the rows arrive,
// then compares memory in a separate pass. Rows() is the single source and Answer() joins it into
// one text, so both sides get equal content. Each iteration builds, shows, fills, grabs and
// destroys its own window or view, so creation and teardown count in both times.
constexpr int kRows = 100000;
const std::string kFile = "/tmp/project/src/app.js";

const std::vector<std::string>& Rows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> v;
        v.reserve(kRows);
        // Line numbers rise by one while columns cycle through 1 to 80: row 0 starts with
        // app.js(1,1), row 79 with app.js(80,80) and row 80 with app.js(81,1).
        for (int i = 0; i < kRows; ++i)
            v.push_back("app.js(" + std::to_string(i + 1) + "," + std::to_string(i % 80 + 1) +
                        "): Warning: Missing semicolon after the statement (W033)");
        return v;
    }();
    return rows;
}

const std::string& Answer() {
    static const std::string text = [] {
        std::string t;
        for (const std::string& r : Rows()) {
            // Puts the line break only between rows, so the text does not end in an empty line.
            if (!t.empty()) t += '\n';
            t += r;
        }
        return t;
    }();
    return text;
}

struct TWindow {
    TfrmMessages Form;
    TCustomMessagesFrame* Group;
    TWindow() {
        Form.resize(800, 600);
        Form.show();
        Group = Form.AddGroup("JSHint", nullptr, mfFollowActiveDocument, nullptr);
    }
};

// The view does not own its model. Model is declared first so that View is destroyed before it.
struct TReference {
    QStandardItemModel Model;
    QTreeView View;
    TReference() {
        View.setHeaderHidden(true);
        View.setRootIsDecorated(false);
        // Lets the view take one row's height for all rows instead of measuring each, which keeps
        // the reference fast at this row count.
        View.setUniformRowHeights(true);
        View.setModel(&Model);
        View.resize(800, 600);
        View.show();
    }
    // The caller holds the new item until it is inserted; the model then owns and deletes it.
    static QStandardItem* Item(const std::string& row) {
        return new QStandardItem(QString::fromUtf8(row.data(), qsizetype(row.size())));
    }
};

void BM_MessagesOneAnswer(benchmark::State& state) {
    for (auto _ : state) {
        TWindow w;
        w.Form.SetFileMessages(Answer(), w.Group, kFile, 0, true, true);
        benchmark::DoNotOptimize(w.Form.grab());
    }
}

void BM_QtOneInsertion(benchmark::State& state) {
    for (auto _ : state) {
        TReference r;
        QList<QStandardItem*> items;
        items.reserve(kRows);
        for (const std::string& row : Rows()) items << TReference::Item(row);
        // One call inserts the whole list, so the view hears of a single insertion rather than
        // 100,000.
        r.Model.invisibleRootItem()->appendRows(items);
        benchmark::DoNotOptimize(r.View.grab());
    }
}

void BM_MessagesRowByRow(benchmark::State& state) {
    for (auto _ : state) {
        TWindow w;
        for (const std::string& row : Rows()) w.Form.SetFileMessages(row, w.Group, kFile, 0, false, false);
        benchmark::DoNotOptimize(w.Form.grab());
    }
}

void BM_QtRowByRow(benchmark::State& state) {
    for (auto _ : state) {
        TReference r;
        for (const std::string& row : Rows()) r.Model.appendRow(TReference::Item(row));
        benchmark::DoNotOptimize(r.View.grab());
    }
}

// The fixed count also puts "/iterations:3" into the reported name. main looks results up by that
// full name, so a change here must be made there too.
BENCHMARK(BM_MessagesOneAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtOneInsertion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MessagesRowByRow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtRowByRow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident growth while the filled window (or the reference view) is alive.
void PrintMemory() {
    long ours = 0, reference = 0;
    // Returns freed heap pages to the system before the baseline is read. Otherwise the new window
    // could reuse memory already counted as resident, and its growth would look too small.
    malloc_trim(0);
    long before = bench::ResidentKb();
    {
        TWindow w;
        w.Form.SetFileMessages(Answer(), w.Group, kFile, 0, true, true);
        w.Form.grab();
        // Read inside the block, while the window and its rows still exist.
        ours = bench::ResidentKb() - before;
    }
    // Trimmed again because the destroyed window leaves free heap that would otherwise favour the
    // reference.
    malloc_trim(0);
    before = bench::ResidentKb();
    {
        TReference r;
        QList<QStandardItem*> items;
        for (const std::string& row : Rows()) items << TReference::Item(row);
        r.Model.invisibleRootItem()->appendRows(items);
        r.View.grab();
        reference = bench::ResidentKb() - before;
    }
    bench::PrintMemoryRatio("resident growth, 100,000 rows shown", ours, reference);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Builds the rows and the joined text now, so that neither the first benchmark nor the memory
    // baseline in PrintMemory is charged for them.
    Answer();
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("100,000 rows in one answer, shown and grabbed", "BM_MessagesOneAnswer/iterations:3",
                        "BM_QtOneInsertion/iterations:3", 1.5);
    reporter.PrintRatio("100,000 rows one per call, shown and grabbed", "BM_MessagesRowByRow/iterations:3",
                        "BM_QtRowByRow/iterations:3", 1.5);
    PrintMemory();
    return 0;
}
