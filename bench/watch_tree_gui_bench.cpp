// The Local Variables window beside Qt's own item model, offscreen. A node with 100,000 members
// (answered at once by a scripted back-end) is expanded in a shown window and the window grabbed;
// the reference is a QTreeView over a QStandardItemModel given the same 100,000 three-column rows
// under one expanded parent, grabbed alike. Printed: the time ratio (target <= 1.5) and the growth
// of resident memory (target <= 2). Beside them: the refill after a step with 50 remembered expanded
// nodes, against the reference view refilled with the same rows and those 50 rows expanded.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_ratios.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/watches/locals_form.h"
#include "widgets/trees/string_tree.h"

using namespace orvik;

namespace {

constexpr int kMembers = 100000;
// The refill case thus has 50 parents with 10 children each, 550 rows in all.
constexpr int kParents = 50;
constexpr int kChildren = 10;

// A non-empty ref makes the row expandable: HasChildren is set and Kind becomes 1. Info("7",
// "value 7", "string") has no ref and gives a leaf of Kind 0.
TDebugPropertyInfo Info(const std::string& name, const std::string& value, const std::string& type,
                        const std::string& ref = std::string()) {
    TDebugPropertyInfo i;
    i.Name = name;
    i.Value = value;
    i.TypeName = type;
    i.Ref = ref;
    i.HasChildren = !ref.empty();
    i.Kind = ref.empty() ? 0 : 1;
    return i;
}

// Answers from its tables at once.
class TTableDebugger : public TCustomDebugger {
public:
    TTableDebugger() {
        Name = "bench";
        Paused.store(true);
    }
    TDebugPropertyInfoArray Root;
    // Keyed by the Ref that the parent row carries, so a row's Ref and its key here must be the
    // same string.
    std::map<std::string, TDebugPropertyInfoArray> Members;
    // Root answers the empty path; for another path vars is left as the caller passed it.
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest*) override {
        if (path.empty()) vars = Root;
        return false;
    }
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest*) override {
        // A lookup with find, not operator[], so an unknown ref adds no empty entry to the table
        // and leaves vars untouched.
        auto it = Members.find(ref);
        if (it != Members.end()) vars = it->second;
        return false;
    }
};

// The back-end as a started run's: active, with its session (the windows read the session).
class TPlayedRun {
public:
    // Keeps a reference, so the debugger must outlive this object. The benches declare the
    // debugger first, which destroys it last; PrintMemory resets the two in that order by hand.
    explicit TPlayedRun(TTableDebugger& d) : FDebugger(d) {
        SetActiveDebugger(&d);
        DebuggerManager().NoteDebuggerState(d, TDebuggerState::Starting);
    }
    // Undoes the constructor in reverse: the state goes to Stopped while the debugger is still the
    // active one, then the active debugger is cleared.
    ~TPlayedRun() {
        DebuggerManager().NoteDebuggerState(FDebugger, TDebuggerState::Stopped);
        SetActiveDebugger(nullptr);
    }

private:
    TTableDebugger& FDebugger;
};

std::unique_ptr<TTableDebugger> BigDebugger() {
    auto d = std::make_unique<TTableDebugger>();
    d->Root = {Info("big", "Array(100000)", "Array", "big")};
    TDebugPropertyInfoArray& m = d->Members["big"];
    // Reserved up front so that 100,000 pushes do not move the array again and again. The
    // reference into the map stays good, as map nodes do not move.
    m.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i) m.push_back(Info(std::to_string(i), "value " + std::to_string(i), "string"));
    return d;
}

std::unique_ptr<TTableDebugger> StepDebugger() {
    auto d = std::make_unique<TTableDebugger>();
    for (int i = 0; i < kParents; ++i) {
        // The name doubles as the ref: root row "o3" finds its children m0 to m9 under
        // Members["o3"].
        const std::string name = "o" + std::to_string(i);
        d->Root.push_back(Info(name, "Object", "Object", name));
        for (int j = 0; j < kChildren; ++j)
            d->Members[name].push_back(Info("m" + std::to_string(j), std::to_string(j), "number"));
    }
    return d;
}

void FillReference(QStandardItemModel& model, int parents, int children) {
    QStandardItem* root = model.invisibleRootItem();
    for (int i = 0; i < parents; ++i) {
        // Children hang under the item of column 0, since that is the column whose children a
        // QTreeView shows. The row joins the model last, so filling 100,000 children costs the
        // view one insertion notice.
        QList<QStandardItem*> row = {new QStandardItem(QString("o%1").arg(i)), new QStandardItem("Object"),
                                     new QStandardItem("Object")};
        for (int j = 0; j < children; ++j)
            row[0]->appendRow({new QStandardItem(QString::number(j)), new QStandardItem(QString("value %1").arg(j)),
                               new QStandardItem("string")});
        root->appendRow(row);
    }
}

void BM_LocalsExpandBig(benchmark::State& state) {
    // Built once outside the loop, so making the 100,000 answers is not timed; the window itself
    // is made anew in each pass.
    auto debugger = BigDebugger();
    TPlayedRun run(*debugger);
    for (auto _ : state) {
        TfrmLocals locals;
        locals.resize(600, 800);
        locals.show();
        locals.RefreshLocals();
        // "big" is the single root row that BigDebugger gives, so front() is the node with the
        // members. It exists just after RefreshLocals, hence the order.
        locals.tv1->SetExpanded(locals.tv1->Root()->Children.front().get(), true);
        benchmark::DoNotOptimize(locals.grab());
    }
}

void BM_QtExpandBig(benchmark::State& state) {
    for (auto _ : state) {
        QStandardItemModel model;
        model.setColumnCount(3);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.resize(600, 800);
        view.show();
        FillReference(model, 1, kMembers);
        // Comes after the fill because index(0, 0) is invalid while the model is empty.
        view.expand(model.index(0, 0));
        benchmark::DoNotOptimize(view.grab());
    }
}

void BM_LocalsRefillAfterStep(benchmark::State& state) {
    auto debugger = StepDebugger();
    TPlayedRun run(*debugger);
    TfrmLocals locals;
    locals.resize(600, 800);
    locals.show();
    locals.RefreshLocals();
    // Expanded once before the timed loop; the passes then measure a refill that has these 50
    // nodes to bring back, with the same window kept throughout.
    for (auto& c : locals.tv1->Root()->Children) locals.tv1->SetExpanded(c.get(), true);
    for (auto _ : state) {
        // Stands for the stop after a step: the window hears the pause event and the following
        // grab paints the result.
        NotifyDebugEvent(dePaused);
        benchmark::DoNotOptimize(locals.grab());
    }
}

void BM_QtRefillAfterStep(benchmark::State& state) {
    QStandardItemModel model;
    model.setColumnCount(3);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(600, 800);
    view.show();
    for (auto _ : state) {
        // On the first pass there are no rows and nothing is removed. Later this drops the 50
        // parents, and their expanded state goes with them, which is why the loop below expands
        // them again.
        model.removeRows(0, model.rowCount());
        FillReference(model, kParents, kChildren);
        for (int i = 0; i < kParents; ++i) view.expand(model.index(i, 0));
        benchmark::DoNotOptimize(view.grab());
    }
}

BENCHMARK(BM_LocalsExpandBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtExpandBig)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalsRefillAfterStep)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_QtRefillAfterStep)->Unit(benchmark::kMillisecond)->Iterations(20);

// Resident growth while the expanded window (or the reference view) is alive.
void PrintMemory() {
    auto debugger = BigDebugger();
    auto run = std::make_unique<TPlayedRun>(*debugger);
    // glibc's malloc_trim hands free heap pages back to the system. Without it the window could
    // reuse pages that are already resident, and its growth would look too small.
    malloc_trim(0);
    // The baseline is taken after the debugger's tables are built, so the 100,000 stored answers
    // do not count as the window's memory.
    long before = bench::ResidentKb();
    long ours = 0, reference = 0;
    {
        TfrmLocals locals;
        locals.resize(600, 800);
        locals.show();
        locals.RefreshLocals();
        locals.tv1->SetExpanded(locals.tv1->Root()->Children.front().get(), true);
        locals.grab();
        // Read inside the block while the window still exists; after the closing brace its memory
        // may already be released.
        ours = bench::ResidentKb() - before;
    }
    // The run goes first because its destructor still uses the debugger. Both are gone before the
    // second baseline, so the reference starts without the first half's data.
    run.reset();
    debugger.reset();
    malloc_trim(0);
    before = bench::ResidentKb();
    {
        QStandardItemModel model;
        model.setColumnCount(3);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&model);
        view.resize(600, 800);
        view.show();
        FillReference(model, 1, kMembers);
        view.expand(model.index(0, 0));
        view.grab();
        // Includes the model's items, since the reference keeps its texts there.
        reference = bench::ResidentKb() - before;
    }
    bench::PrintMemoryRatio("resident growth, 100,000 members expanded", ours, reference, 2);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    orvik::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatio("expand 100,000 members, grab", "BM_LocalsExpandBig/iterations:3",
                        "BM_QtExpandBig/iterations:3", 1.5);
    reporter.PrintRatio("refill after a step, 50 expanded nodes", "BM_LocalsRefillAfterStep/iterations:20",
                        "BM_QtRefillAfterStep/iterations:20");
    // Runs while the QApplication is still alive, as it creates widgets of its own, and after the
    // timed benches so that it does not disturb them.
    PrintMemory();
    return 0;
}
