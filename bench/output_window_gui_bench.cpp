// The Output window beside Qt's own read-only text view, offscreen, shown and scrolling. 100,000
// lines of 80 bytes through AddLine, then a grab; the reference is a read-only QPlainTextEdit given
// the same lines by appendPlainText, then a grab. Printed: the time ratio (target <= 1.2) and the
// growth of resident memory (target <= 1.5). Beside them: the lines sent from a worker thread through
// the debugger manager's AddLine until the last one shows, against the reference fed by one queued
// call per line (same target); and 5,000 pieces continuing one line, against the reference given
// the same pieces at the end of its last line (printed).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_ratios.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/output/output_form.h"
#include "foundation/threads/thread.h"

using namespace orvik;

namespace {

constexpr int kLines = 100000;
// The reference lays its one growing line out again on every piece, so it takes time growing with
// the square of their number: fewer pieces than lines keep the run short.
constexpr int kPieces = 5000;

const std::vector<std::string>& Lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        v.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            std::string s = "line " + std::to_string(i) + " of the program's output: ";
            while (s.size() < 80) s += char('a' + (s.size() % 26));
            v.push_back(std::move(s));
        }
        return v;
    }();
    return lines;
}

void BM_OutputAddLines(benchmark::State& state) {
    for (auto _ : state) {
        TfrmOutput out;
        out.resize(800, 600);
        out.show();
        for (const std::string& l : Lines()) out.AddLine(l);
        out.FlushPaint();
        benchmark::DoNotOptimize(out.grab());
    }
}

void BM_QtAppendLines(benchmark::State& state) {
    for (auto _ : state) {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(800, 600);
        view.show();
        for (const std::string& l : Lines()) view.appendPlainText(QString::fromUtf8(l.data(), qsizetype(l.size())));
        benchmark::DoNotOptimize(view.grab());
    }
}

// A worker writes through the manager, as a launcher's pipe thread does; done when the last shows.
void BM_OutputLinesFromAWorker(benchmark::State& state) {
    for (auto _ : state) {
        TfrmOutput out;
        out.resize(800, 600);
        out.show();
        DebuggerManager().SetOnAddLine([&out](const std::string& l, TCustomDebugger*, bool continued) {
            return out.AddLine(l, 0, continued);
        });
        std::thread worker([] {
            for (const std::string& l : Lines()) DebuggerManager().AddLine(l, nullptr, false);
        });
        while (out.LineCount() < kLines) CheckSynchronize(1);
        worker.join();
        out.FlushPaint();
        benchmark::DoNotOptimize(out.grab());
        DebuggerManager().SetOnAddLine(nullptr);
    }
}

void BM_QtLinesFromAWorker(benchmark::State& state) {
    for (auto _ : state) {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(800, 600);
        view.show();
        std::atomic<int> shown{0};
        std::thread worker([&] {
            for (const std::string& l : Lines())
                QMetaObject::invokeMethod(
                    &view,
                    [&view, &shown, text = QString::fromUtf8(l.data(), qsizetype(l.size()))] {
                        view.appendPlainText(text);
                        ++shown;
                    },
                    Qt::QueuedConnection);
        });
        while (shown.load() < kLines) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worker.join();
        benchmark::DoNotOptimize(view.grab());
    }
}

void BM_OutputContinuePieces(benchmark::State& state) {
    for (auto _ : state) {
        TfrmOutput out;
        out.resize(800, 600);
        out.show();
        out.AddLine("start");
        for (int i = 0; i < kPieces; ++i) out.AddLine(".", 0, true);
        out.FlushPaint();
        benchmark::DoNotOptimize(out.grab());
    }
}

void BM_QtContinuePieces(benchmark::State& state) {
    for (auto _ : state) {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(800, 600);
        view.show();
        view.appendPlainText("start");
        for (int i = 0; i < kPieces; ++i) {
            QTextCursor c(view.document());
            c.movePosition(QTextCursor::End);
            c.insertText(".");
        }
        benchmark::DoNotOptimize(view.grab());
    }
}

BENCHMARK(BM_OutputAddLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtAppendLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OutputLinesFromAWorker)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtLinesFromAWorker)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OutputContinuePieces)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtContinuePieces)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident growth while the filled window (or the reference view) is alive.
void PrintMemoryRatio() {
    long ours = 0, reference = 0;
    malloc_trim(0);
    long before = bench::ResidentKb();
    {
        TfrmOutput out;
        out.resize(800, 600);
        out.show();
        for (const std::string& l : Lines()) out.AddLine(l);
        out.FlushPaint();
        out.grab();
        ours = bench::ResidentKb() - before;
    }
    malloc_trim(0);
    before = bench::ResidentKb();
    {
        QPlainTextEdit view;
        view.setReadOnly(true);
        view.resize(800, 600);
        view.show();
        for (const std::string& l : Lines()) view.appendPlainText(QString::fromUtf8(l.data(), qsizetype(l.size())));
        view.grab();
        reference = bench::ResidentKb() - before;
    }
    bench::PrintMemoryRatio("resident growth, 100,000 lines shown", ours, reference, 1.5);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Lines();
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("100,000 lines of 80 bytes, shown and grabbed", "BM_OutputAddLines/iterations:3",
                        "BM_QtAppendLines/iterations:3", 1.2);
    reporter.PrintRatio("the same lines from a worker thread until the last shows",
                        "BM_OutputLinesFromAWorker/iterations:3", "BM_QtLinesFromAWorker/iterations:3", 1.2);
    reporter.PrintRatio("5,000 pieces continuing one line", "BM_OutputContinuePieces/iterations:3",
                        "BM_QtContinuePieces/iterations:3");
    PrintMemoryRatio();
    return 0;
}
