// Bad input for the Python, Cython, YAML, Lua and Tcl/Tk highlighters: every byte value, NULs
// inside lines, broken UTF-8, noise made of each language's special characters, unterminated
// constructs, CR line ends and a one-megabyte line. Each must tile its lines, agree with itself
// after edits and stay within its lines; random edits rescanned match a fresh scan.
#include "editor/highlighters/lua_highlighter.h"
#include "editor/highlighters/python_highlighter.h"
#include "editor/highlighters/tcl_highlighter.h"
#include "editor/highlighters/yaml_highlighter.h"
#include "support/highlighter_checks.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace orvik;

namespace {

// One language under test. Make is a factory rather than an object, since the checks compare
// independently built highlighters.
struct TLanguage {
    const char* Name;
    hltest::THighlighterFactory Make;
    const char* Specials;            // characters that start the language's constructs
    std::vector<std::string> Lines;  // lines that random edits put together
};

// The Lines hold openers and closers as separate entries, such as "'''doc" and "doc'''", so that
// random edits keep opening and closing constructs that run over many lines.
const TLanguage kLanguages[] = {
    {"python", [] { return CreateHighlighter<TSynPythonSyn>(); }, "()[]{}#'\"\\.0123456789ebrufjxlL_@ \t:",
     {"def f(a,", "    b):", "    x = 1", "        y", "# c", "    # d", "", "  ", "import os", "from a import b",
      "'''doc", "doc'''", "z = [", "]", "s = \"a\\", std::string(48, ' ') + "deep", "\tt"}},
    {"cython", [] { return CreateHighlighter<TSynPythonPxdSyn>(); }, "()[]{}#'\"\\.09ecdfimport \t",
     {"cdef class A:", "    cdef int x", "cimport np", "    cpdef f(self)", "", "# c"}},
    {"yaml", [] { return CreateHighlighter<TSynYAMLSyn>(); }, "-:#|>'\"\\!&*%.1 \t",
     {"a: |", "b: >-", "  text", "    more", "", "- x", "k: \"open", "close\" v", "'s", "t'", "---", "%YAML 1.2",
      "c: 1.5", "# c"}},
    {"lua", [] { return CreateHighlighter<TSynLuaSyn>(); }, "-[]()'\"\\.0x1=<>ifthenenddo \t",
     {"function f(a)", "end", "if x then", "else", "elseif y then", "do", "repeat", "until z", "--[[ c", "]]",
      "-- c", "f(", ")", "s = 'a\\", "", "if a then b else c end"}},
    {"tcl", [] { return CreateHighlighter<TSynTclTkSyn>(); }, "-{}$.\"\\#/1a \t",
     {"proc p {} {", "}", "if {$a} {", "} else {", "# c", "/ d", "set x \"a", "button .b -text x", "", "-x}"}},
};

// The fixed seed makes a failing text come back on the next run. The result of mt19937 is laid
// down by the standard, and taking the remainder avoids the library's distributions, whose results
// may differ between platforms.
std::string Noise(const char* specials, unsigned seed) {
    std::mt19937 rng(seed);
    // The line feed is listed twice to make it twice as likely as the carriage return and the odd
    // bytes. The NUL has to be appended separately, as a C string ends at the first one.
    std::string alphabet = std::string(specials) + "\n\n\r\x80\xC3\xFF";
    alphabet += '\0';
    std::string out;
    for (int i = 0; i < 6000; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
}

void PrintTo(const TLanguage& l, std::ostream* os) { *os << l.Name; }

class ScriptHighlighterBadInput : public testing::TestWithParam<TLanguage> {};

TEST_P(ScriptHighlighterBadInput, StaysConsistent) {
    const TLanguage& lang = GetParam();
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    const std::string cases[] = {
        binary,
        std::string("a\0b\0\0{\n}\0(\n\0)", 13),
        "\xC3\x28 \xA0\xA1 \xE2\x82 \xF0\x28\x8C\xBC \xFF\xFE\n\xC3",
        Noise(lang.Specials, 1),
        Noise(lang.Specials, 2),
        "\"unterminated\\",
        "'''open\n\n\"\"\"\n",
        "--[[ open\n\n|\n  -\n",
        "def f(\n    a,\n",
        "x: |\n\n",
        "",
        "\n\n\n",
    };
    for (const auto& text : cases) {
        // Only the first 60 bytes are shown, escaped, because the texts hold control bytes and can
        // be thousands of characters long.
        EXPECT_EQ(hltest::CheckConsistency(lang.Make, text), "")
            << lang.Name << ": " << hltest::Escaped(text.substr(0, 60));
        // The same text again with CRLF line breaks, so that no result hangs on the break style.
        EXPECT_EQ(hltest::CheckConsistency(lang.Make, text, TSynLineBreakStyle::CRLF), "") << lang.Name;
    }
}

// The chunk has no line feed, so the first line grows to at least 1,048,576 bytes.
TEST_P(ScriptHighlighterBadInput, OneMegabyteLine) {
    const TLanguage& lang = GetParam();
    std::string big;
    const std::string chunk = std::string(lang.Specials) + " word 12.5e3 \xC3\xA9 ";
    while (big.size() < (1u << 20)) big += chunk;
    TSynEditStringList lines(big + "\nnext\n");
    auto hl = lang.Make();
    hl->SetCurrentLines(&lines);
    // The long line and "next" make two lines; the final line feed adds no third.
    EXPECT_EQ(hl->ScanRanges(), 2);
    std::string errors;
    // The tokens are read only for the errors that LineTokens reports; an empty text means it
    // found none.
    hltest::LineTokens(*hl, 0, &errors);
    EXPECT_EQ(errors, "") << lang.Name;
    EXPECT_EQ(hl->FoldNodeInfo(0)->Count(), 0) << lang.Name;  // too long for fold nodes
}

// The highlighter keeps its state over 400 edits and rescans after each, so an error left by one
// edit can still show up in a later comparison.
TEST_P(ScriptHighlighterBadInput, RandomEditsMatchAFreshScan) {
    const TLanguage& lang = GetParam();
    std::mt19937 rng(5);
    auto pick = [&] { return lang.Lines[rng() % lang.Lines.size()]; };
    TSynEditStringList lines;
    for (int i = 0; i < 25; ++i) lines.Add(pick());
    auto hl = lang.Make();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    for (int step = 0; step < 400; ++step) {
        // The index always names an existing line, and the check for an empty text avoids a
        // remainder by zero.
        const int at = lines.Count() ? int(rng() % unsigned(lines.Count())) : 0;
        switch (rng() % 4) {
            case 0: lines.Insert(at, pick()); break;
            case 1:
                // The last line is kept, so the text never becomes empty.
                if (lines.Count() > 1) lines.Delete(at);
                break;
            case 2: lines.InsertLines(at, {pick(), pick()}); break;
            default: lines.Put(at, pick()); break;
        }
        hl->ScanRanges();
        // Dumping both highlighters covers the whole text, so only steps 0, 10, 20 and so on are
        // compared, 40 in all. The rescan above still runs at each step.
        if (step % 10 != 0) continue;
        auto fresh = lang.Make();
        TSynEditStringList copy;
        for (int i = 0; i < lines.Count(); ++i) copy.Add(lines[i]);
        fresh->SetCurrentLines(&copy);
        fresh->ScanRanges();
        // Stops at the first difference, as later steps would start from a state already known to
        // be wrong.
        ASSERT_EQ(hltest::DumpHighlighter(*hl), hltest::DumpHighlighter(*fresh)) << lang.Name << " step " << step;
    }
}

// The language name becomes part of the test name, where googletest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Languages, ScriptHighlighterBadInput, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<TLanguage>& info) { return std::string(info.param.Name); });

}  // namespace
