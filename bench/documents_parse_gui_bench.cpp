// One keystroke in a 1 MB JavaScript document in a text frame (offscreen, code model started), then
// the idle pass and a definitions check driven at once, until the new items are installed. Beside
// it, the reference of the same run: the parse entry (ParseFileItems) run directly on a model of
// the same text.
//   end to end / reference: target <= 1.3
//   main thread's CPU share / reference: target <= 0.25
// The filler files one item per function from the JavaScript statement reader's statements.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <Qsci/qsciscintillabase.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/scanners/js_statement.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/helpers.h"
#include "tests/documents/support/test_main_form.h"

using namespace orvik;

namespace {

using Clock = std::chrono::steady_clock;

// Its filler walks the source statement by statement and adds an item for each one that starts
// with the word function. The fill callback captures this object, so it has to outlive the fillers
// it makes; Bench hands it to the global options list.
class TStatementJsOpts : public TCustomLangOpts {
public:
    // The same kind is given to the reference model further down, so that both name the same
    // language.
    TStatementJsOpts() { LangKind = 6; }
    bool CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                               std::unique_ptr<TLangsFillFileItems>& filler) override {
        filler = std::make_unique<TLangsFillFileItems>(request);
        filler->OnFill = [this](TLangsFillFileItemsRec& r, TLangsFillFileItems*) {
            const std::string text = r.Items->GetSourceText();
            TGetLangStringInfoRec rec;
            rec.Len = int32_t(text.size());
            while (rec.Pos < rec.Len && GetJsStatement(text, rec)) {
                const size_t at = rec.Text.find_first_not_of(" \t\r\n");
                // The 9 is the length of "function " with its space. For "function total7(items"
                // the name runs from there to the bracket, giving total7. A line starting with
                // "functio " does not match, which is what lets a single keystroke create an item.
                if (at != std::string::npos && rec.Text.compare(at, 9, "function ") == 0) {
                    const size_t start = at + 9;
                    const size_t end = rec.Text.find('(', start);
                    if (end != std::string::npos) r.Items->AddItem(rec.Text.substr(start, end - start), -1, this, ikFunction);
                }
            }
            return true;
        };
        return true;
    }
};

// Adds whole functions until the size is reached, so the text ends on a complete function,
// slightly above the size asked for.
std::string ScriptText(size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        out += "function total" + n + "(items, start) {\n";
        out += "  let sum = start + " + n + ";\n";
        out += "  for (let k = 0; k < items.length; k++) { sum += items[k].value * 0.25; }\n";
        out += "  return sum;\n";
        out += "}\n";
    }
    return out;
}

// CPU time of the calling thread only: neither time spent waiting nor work done by other threads
// is in it.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Looks through the items one by one. A null model, or one without items, gives false.
bool HasItem(const IPtr<ILangsFile>& model, const std::string& name) {
    IPtr<ILangsFileItems> items;
    if (model) model->GetItems(items);
    for (int32_t i = 0; items && i < items->Count(); ++i)
        if (items->GetItem(i)->Name == name) return true;
    return false;
}

// Frame is a plain pointer to the frame that Form opened, so it is valid only while Form lives and
// keeps it open.
struct TSetUp {
    std::string Folder;
    std::string File;
    std::unique_ptr<test::TTestMainForm> Form;
    TfmeChild* Frame = nullptr;
};

TSetUp& Bench() {
    // Runs once, on the first call, and holds everything that must not be timed: writing the file,
    // the start-up, the opening and the first parse.
    static TSetUp s = [] {
        TSetUp b;
        char pattern[] = "/tmp/orvik-parse-bench-XXXXXX";
        b.Folder = mkdtemp(pattern);
        b.File = b.Folder + "/big.js";
        std::ofstream(b.File, std::ios::binary) << ScriptText(1 << 20);
        CodeModelStartUp();
        ResolverStartUp();
        GetLangsOptsList()->Add(std::make_unique<TStatementJsOpts>());
        InitEditorServicesUnit();
        AppState |= asStarted;
        b.Form = std::make_unique<test::TTestMainForm>();
        test::TTestMainForm* form = b.Form.get();
        // The provider keeps a plain pointer to the form, which works because the form lives in
        // the static set-up until the process ends.
        GetLangsFilesIntf()->SetTextProvider([form](const IPtr<ILangsFile>& file, TThread*, std::string& text) {
            return form->TextOfModel(file, text);
        });
        b.Frame = form->Open(b.File);
        // Parses the untouched text to the end here, so that the rounds measure only what follows
        // a keystroke.
        b.Frame->SetNeedParse(true);
        CheckDefinitions(true);
        WaitForDefinitionsCheck(120000);
        // Moving the set-up out moves the unique_ptr, not the form itself, so the pointer held by
        // the provider stays good.
        return b;
    }();
    return s;
}

void BM_KeystrokeToItems(benchmark::State& state) {
    TSetUp& b = Bench();
    TSourceEditor& ed = *b.Frame->Editor();
    IPtr<ILangsFile> model;
    b.Frame->GetCodeModel(model);
    int round = 0;
    double endToEnd = 0, mainCpu = 0;
    std::vector<double> mainPerKey;
    for (auto _ : state) {
        // A new name each round, so an item left from an earlier round cannot pass the check
        // below.
        const std::string name = "added" + std::to_string(++round);
        // A line in the middle that one keystroke turns into a function.
        const long middle = ed.Sci(QsciScintillaBase::SCI_POSITIONFROMLINE, ed.LineCount() / 2);
        const std::string line = "functio " + name + "() {}\n";
        ed.Sci(QsciScintillaBase::SCI_INSERTTEXT, (unsigned long)middle, long(line.c_str()));
        // Puts the caret after the 7 letters of "functio", before the space. Typing "n" there
        // turns "functio added1() {}" into "function added1() {}".
        ed.Sci(QsciScintillaBase::SCI_GOTOPOS, (unsigned long)(middle + 7));

        const auto t0 = Clock::now();
        // The CPU readings lie inside the wall clock readings at both ends, so the CPU figure does
        // not cover more than the timed span.
        const double c0 = ThreadCpuMs();
        // With nothing selected, this inserts the letter at the caret.
        ed.Sci(QsciScintillaBase::SCI_REPLACESEL, 0, long("n"));
        RunIdleHandlers();
        // Asks for the parse directly instead of waiting for the frame's own timing; the wait
        // below ends after two minutes at the latest.
        b.Frame->SetNeedParse(true);
        CheckDefinitions(true);
        WaitForDefinitionsCheck(120000);
        const double c1 = ThreadCpuMs();
        const auto t1 = Clock::now();
        // Checked after both clocks have stopped, since the search through the items is not part
        // of the work measured.
        if (!HasItem(model, name)) state.SkipWithError("the new function is not among the items");
        endToEnd += Ms(t0, t1);
        mainCpu += c1 - c0;
        mainPerKey.push_back(c1 - c0);
        state.SetIterationTime(Ms(t0, t1) / 1000.0);
    }
    // The reference: the parse entry on a model of the same text, on this thread.
    const std::string copy = b.Folder + "/copy.js";
    // Taken after the last round, so the reference parses the text with all the added functions in
    // it.
    std::ofstream(copy, std::ios::binary) << ed.GetText();
    double reference = 0;
    const int refRuns = 3;
    for (int i = 0; i < refRuns; ++i) {
        // A new model for each run, so that no run starts from the items of the one before.
        IPtr<ILangsFile> other = TILangsFile::Create(copy, 6);
        const auto t0 = Clock::now();
        ParseFileItems(other, prPriorityEditor, nullptr, nullptr);
        reference += Ms(t0, Clock::now());
    }
    reference /= refRuns;
    const double n = double(state.iterations());
    state.counters["ms"] = endToEnd / n;
    state.counters["main_cpu_ms"] = mainCpu / n;
    state.counters["reference_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? (endToEnd / n) / reference : 0;
    state.counters["main_share"] = reference > 0 ? (mainCpu / n) / reference : 0;
    // The first round carries the frame's first idle pass after the open; the later ones show a
    // keystroke in a frame already in use.
    if (mainPerKey.size() > 1 && reference > 0) {
        std::vector<double> later(mainPerKey.begin() + 1, mainPerKey.end());
        std::sort(later.begin(), later.end());
        // With five rounds there are four later values, and index 2 picks the third smallest, the
        // upper of the two middle ones.
        const double median = later[later.size() / 2];
        std::printf("main thread per keystroke: first %.1f ms, later median %.1f ms (share %.2f), reference %.1f ms\n",
                    mainPerKey.front(), median, median / reference, reference);
    }
}
// Manual time, because inserting the line and checking the result lie inside the loop but must not
// count.
BENCHMARK(BM_KeystrokeToItems)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which chooses its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("targets: ratio <= 1.3, main_share <= 0.25\n");
    std::fflush(stdout);
    // Skips static destruction, which would take down the form in Bench after the QApplication is
    // gone.
    std::_Exit(0);
}
