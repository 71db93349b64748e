// The highlighter-token parser over generated 1 MB files: the Python grammar (TPythonParser) and
// the Dart grammar (TDartParser) each parse their file into a tree, beside their lexer alone
// stepping over the same lines in the same run (target: the parse at most 2x the lexer). For
// Python the parse and the fill into a store are measured together as well. Each row prints MB/s
// and its ratio to the lexer ("x_lexer").
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_store.h"
#include "editor/highlighters/java_dart.h"
#include "editor/highlighters/python_highlighter.h"
#include "parsers/dart/dart_parser.h"
#include "parsers/languages/run_program_hook.h"
#include "parsers/python/python_options.h"
#include "parsers/python/python_parser.h"
#include "platform/synedit/text_lines.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace orvik;

namespace {

// Both generators test this limit before adding a block, so a text ends slightly above it and its
// last class and function are complete.
constexpr size_t kSize = 1u << 20;

std::string PythonText() {
    std::string out = "\"\"\"A generated module.\"\"\"\nimport os\nfrom collections import (OrderedDict,\n    deque as dq)\n";
    for (int i = 0; out.size() < kSize; ++i) {
        // The counter goes into the class, function and variable names, so each block declares new
        // ones instead of repeating the last: Shape0, make0, total0, then Shape1, make1, total1.
        const std::string n = std::to_string(i);
        out += "\n\nclass Shape" + n + "(Base, mixins.Drawable):\n"
               "    \"\"\"A shape with an area.\"\"\"\n"
               "    count = 0\n\n"
               "    def __init__(self, width, height=1, *args, **kw):\n"
               "        self.width = width\n"
               "        self.height = height  # the height\n"
               "        Shape" + n + ".count += 1\n\n"
               "    def area(self) -> float:\n"
               "        return self.width * self.height\n\n"
               "def make" + n + "(w: int, h: int = 2):\n"
               "    '''Makes one.'''\n"
               "    s = Shape" + n + "(w, h)\n"
               "    values = [s.area(), os.path.join('a', 'b'), {'k': 1}]\n"
               "    return s\n\n"
               "total" + n + " = make" + n + "(3).area() + 0x1F - 2.5e3\n";
    }
    return out;
}

std::string DartText() {
    std::string out = "/// A generated library.\nimport 'dart:async' as a;\nimport 'package:x/y.dart' show Z;\npart 'p.dart';\n";
    for (int i = 0; out.size() < kSize; ++i) {
        const std::string n = std::to_string(i);
        // The C++ n is inserted just where a literal is broken off for it. The $n in the label
        // line is Dart string interpolation and reaches the text as typed.
        out += "\n/** A shape\n * with an area. */\nabstract class Shape" + n + " extends Base implements Drawable {\n"
               "  final int width;\n"
               "  static const double ratio = 1.5;\n"
               "  Map<String, List<int>> cache = {};\n"
               "  Shape" + n + "(this.width, {bool visible = true});\n"
               "  const Shape" + n + ".square(int w) : width = w;\n"
               "  factory Shape" + n + ".make(int w) => Shape" + n + "(w);\n"
               "  /// The area.\n"
               "  double area() {\n"
               "    var total = width * ratio;\n"
               "    if (total > 10) { return total; }\n"
               "    return 0.0; // none\n"
               "  }\n"
               "}\n\n"
               "int make" + n + "(int a, {bool b = false}) => a + 1;\n"
               "final String label" + n + " = 'shape $n';\n";
    }
    return out;
}

// The lexer alone, stepping over every token of every line as the parser's walk does.
double LexerSeconds(TSynCommonFoldHighlighter& lexer, const std::string& text) {
    // The clock starts before the text is split into lines, so that cost is part of the lexer time
    // the parsers are compared with.
    const auto start = std::chrono::steady_clock::now();
    TSynEditStringList lines(text);
    lexer.AttachToLines(&lines);
    lexer.SetCurrentLines(&lines);
    long tokens = 0;
    lexer.StartAtLineIndex(0);
    for (int i = 0; i < lines.Count(); ++i) {
        // StartAtLineIndex(0) has already set up the first line, so moving on starts with the
        // second. Lines must be taken in order, since constructs such as the triple-quoted strings
        // and block comments can carry lexer state across a break.
        if (i > 0) lexer.ContinueNextLine();
        while (!lexer.GetEol()) {
            ++tokens;
            lexer.Next();
        }
        // Called once the line has been read to its end, when the lexer's state is the one that
        // holds after line i.
        lexer.UpdateRangeInfoAtLine(i);
    }
    benchmark::DoNotOptimize(tokens);
    // The lexer belongs to the caller and outlives the local lines, so both links are cut before
    // lines is destroyed. Otherwise it would keep pointers to a dead object.
    lexer.DetachFromLines(&lines);
    lexer.SetCurrentLines(nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class TLexer>
double BestLexerSeconds(const std::string& text) {
    // Takes the fastest of three runs, which filters out runs slowed by other load on the machine.
    // Each run gets a new lexer, created before LexerSeconds starts its clock. The start value is
    // just larger than any real time.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto lexer = CreateHighlighter<TLexer>();
        best = std::min(best, LexerSeconds(*lexer, text));
    }
    return best;
}

void Report(benchmark::State& state, const std::string& text, double lexerSeconds, double totalSeconds) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    // Average seconds per pass divided by the lexer's seconds. With 0.9 s over 30 passes and a
    // lexer time of 0.02 s, this is 0.03 / 0.02 = 1.5, within the target of 2.
    state.counters["x_lexer"] = totalSeconds / double(state.iterations()) / lexerSeconds;
    // Counts 1 MB as 1,000,000 bytes: a text of 1,048,576 bytes lexed in 0.02 s gives about 52.4.
    state.counters["lexer_MB/s"] = double(text.size()) / lexerSeconds / 1e6;
}

template <class TLexer>
void LexerAlone(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        // Creating the lexer counts towards the time of this row, while BestLexerSeconds leaves it
        // out.
        auto lexer = CreateHighlighter<TLexer>();
        benchmark::DoNotOptimize(LexerSeconds(*lexer, *text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text->size()));
}

template <class TParser, class TLexer>
void ParseTree(benchmark::State& state, const std::string* text, const char* fileName) {
    // Measured before the loop, where the benchmark's own timer isn't running yet, so the
    // reference adds nothing to the reported time.
    const double lexer = BestLexerSeconds<TLexer>(*text);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TParser parser(fileName);
        auto root = parser.Parse(*text);
        benchmark::DoNotOptimize(root.get());
        // Read while parser and root still exist, so x_lexer leaves out freeing the tree. The
        // library's own time for the row includes it, because both are destroyed at the end of the
        // body.
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, *text, lexer, total);
}

void PythonParseAndFill(benchmark::State& state, const std::string* text) {
    const double lexer = BestLexerSeconds<TSynPythonPxdSyn>(*text);
    // Comes before the loop because the result of GetOpts(9) is used there without a test. The
    // file is created with the same number, and the two must stay equal.
    RegisterPythonLanguage();
    IPtr<ILangsFile> file = TILangsFile::Create("/bench/generated.py", 9);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TLangsFillFileItemsRec r;
        // A new item store for each pass, so every fill starts from nothing, while the file object
        // is shared by all passes.
        r.Items = TILangsFileItems::Create(file);
        // The source has to be in place before RunFill. Setting it is inside the clock, so it
        // counts towards the ratio.
        r.Items->SetSourceText(*text);
        std::unique_ptr<TLangsFillFileItems> filler;
        GetLangsOptsList()->GetOpts(9)->CreateFileItemsFiller(r, filler);
        filler->RunFill();
        benchmark::DoNotOptimize(r.Items->Count());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, *text, lexer, total);
    // Closed after the last pass, when the r of each pass has already been destroyed.
    file->GetObject()->Close();
}

const std::string& Python() {
    // Static, because the registrations below keep a pointer to the string and use it when the
    // benchmarks run, long after the registering code has returned.
    static const std::string text = PythonText();
    return text;
}
const std::string& Dart() {
    static const std::string text = DartText();
    return text;
}

// The initializer runs before main, so the benchmarks are already registered when the main from
// BENCHMARK_MAIN looks for them. Both texts are generated here too, even if a filter later selects
// one language.
const bool registered = [] {
    // The settings and the stub cache go to a folder of their own; no interpreter is run.
    const std::string home = (std::filesystem::temp_directory_path() / "orvik-token-parser-bench").string();
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home + "/share").c_str(), 1);
    SetDefaultRunProgramLookup([](uint8_t) { return std::string(); });
    // The arguments after the function are stored and passed to it behind state on each run. A
    // pointer is stored, so the megabyte of text isn't copied.
    benchmark::RegisterBenchmark("Python/LexerAlone", LexerAlone<TSynPythonPxdSyn>, &Python())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Python/ParseTree", ParseTree<TPythonParser, TSynPythonPxdSyn>, &Python(),
                                 "/bench/generated.py")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Python/ParseAndFill", PythonParseAndFill, &Python())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Dart/LexerAlone", LexerAlone<TSynDartSyn>, &Dart())->Unit(benchmark::kMillisecond);
    // The lexer type given here supplies the reference for x_lexer, so it has to be the one for
    // the parser's language, as in the row above.
    benchmark::RegisterBenchmark("Dart/ParseTree", ParseTree<TDartParser, TSynDartSyn>, &Dart(), "/bench/generated.dart")
        ->Unit(benchmark::kMillisecond);
    // The value itself carries no information. It gives the constant an initializer, which is what
    // makes the lambda run.
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
