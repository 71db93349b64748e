/*
 * Runs the Python and Cython highlighters over short texts and checks their tokens, attributes,
 * word lists, folds and rescans. Shared helpers flatten tokens and folds to one string, so
 * expectations can be plain literals; token kinds appear there as bare numbers, such as 12 for a
 * plain integer and 49 for a malformed one. A text has to be set and scanned with ScanRanges
 * before tokens or folds are read, because a line may start inside a string, bracket or block
 * opened above it. Fold tests add CheckConsistency to the literals, and edit tests compare a
 * rescan with a fresh scan.
 */
#include "editor/highlighters/python_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "support/highlighter_token_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orvik;
using namespace orvik::hltest;

namespace {

// One line of source and its expected tokens, joined by "|". For example "x.y" gives
// "1:x|20:.|1:y": identifier, symbol, identifier.
struct TTokenCase {
    const char* Text;
    const char* Tokens;  // kind:text, spaces left out
};

// googletest finds this overload by argument type and prints the source text in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.Text; }

class PythonTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(PythonTokens, FirstLine) {
    EXPECT_EQ(FirstLineTokens<TSynPythonSyn>(GetParam().Text), GetParam().Tokens) << GetParam().Text;
}

// A malformed number is expected as one token of kind 49 rather than being split: "018" fails
// because 8 is no octal digit, yet "018.5" is a float (15). The suffix L is taken after hex (13)
// and octal (14) but not after a decimal, so "1L" is 49. A single trailing dot belongs to the
// number, as in "1.", while "1..." has to leave the three dots together as one symbol.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PythonTokens,
    testing::Values(TTokenCase{"0x1F", "13:0x1F"}, TTokenCase{"017", "14:017"}, TTokenCase{"018", "49:018"},
                    TTokenCase{"09", "49:09"}, TTokenCase{"018.5", "15:018.5"}, TTokenCase{"1e10", "15:1e10"},
                    TTokenCase{"1.5j", "15:1.5j"}, TTokenCase{"3j", "15:3j"}, TTokenCase{".5", "15:.5"},
                    TTokenCase{"0x1FL", "13:0x1FL"}, TTokenCase{"017L", "14:017L"}, TTokenCase{"1L", "49:1L"},
                    TTokenCase{"1ex", "49:1ex"}, TTokenCase{"1...", "12:1|20:..."}, TTokenCase{"...", "20:..."},
                    TTokenCase{"x.y", "1:x|20:.|1:y"}, TTokenCase{"1abc", "49:1abc"},
                    TTokenCase{"0x1.5", "49:0x1.5"}, TTokenCase{"1.2.3", "49:1.2.3"},
                    TTokenCase{"1e+5 2E-3", "15:1e+5|15:2E-3"}, TTokenCase{"1e+", "49:1e+"},
                    TTokenCase{"0 42 0.5", "12:0|12:42|15:0.5"}, TTokenCase{"1.", "15:1."},
                    TTokenCase{"0xffj", "49:0xffj"}, TTokenCase{"1.5e3j", "15:1.5e3j"},
                    TTokenCase{"(1)", "20:(|12:1|20:)"}));

// Kind 3 needs exactly two underscores on each side and something between them, so "____",
// "___x__" and "__x___" stay identifiers (1). The word list goes before that rule: "__import__" is
// 2, not 3. After a dot a listed word is a plain identifier, as in "x.len". The last case checks
// that the two UTF-8 bytes of an accented letter stay inside the word.
INSTANTIATE_TEST_SUITE_P(
    Words, PythonTokens,
    testing::Values(TTokenCase{"__init__", "3:__init__"}, TTokenCase{"self.__dict__", "1:self|20:.|3:__dict__"},
                    TTokenCase{"__a__", "3:__a__"}, TTokenCase{"____", "1:____"}, TTokenCase{"___x__", "1:___x__"},
                    TTokenCase{"__x___", "1:__x___"}, TTokenCase{"len", "2:len"}, TTokenCase{"x.len", "1:x|20:.|1:len"},
                    TTokenCase{"__import__", "2:__import__"}, TTokenCase{"import os", "6:import|1:os"},
                    TTokenCase{"def", "6:def"}, TTokenCase{"cdef void", "1:cdef|1:void"},
                    TTokenCase{"@dec", "49:@|1:dec"}, TTokenCase{"caf\xC3\xA9", "1:caf\xC3\xA9"}));

// A prefix joins the string token only when a quote follows, so "f fr b" is three identifiers.
// "br" and "rb" are not taken as prefixes here and come out as an identifier followed by a string.
// In a raw string the backslash still keeps the next quote from ending it, so r'\'' is one token.
// Triple quotes give kind 18 instead of 17.
INSTANTIATE_TEST_SUITE_P(
    Strings, PythonTokens,
    testing::Values(TTokenCase{"b'x'", "17:b'x'"}, TTokenCase{"B\"x\"", "17:B\"x\""}, TTokenCase{"r'x'", "17:r'x'"},
                    TTokenCase{"R'x'", "17:R'x'"}, TTokenCase{"u'x'", "17:u'x'"}, TTokenCase{"U'x'", "17:U'x'"},
                    TTokenCase{"f'x'", "17:f'x'"}, TTokenCase{"F'x'", "17:F'x'"}, TTokenCase{"fr'x'", "17:fr'x'"},
                    TTokenCase{"FR\"x\"", "17:FR\"x\""}, TTokenCase{"ur'x'", "17:ur'x'"},
                    TTokenCase{"uR'x'", "17:uR'x'"}, TTokenCase{"br'x'", "1:br|17:'x'"},
                    TTokenCase{"rb'x'", "1:rb|17:'x'"}, TTokenCase{"f fr b", "1:f|1:fr|1:b"},
                    TTokenCase{"r'\\''", "17:r'\\''"}, TTokenCase{"r\"\"\"doc\"\"\"", "18:r\"\"\"doc\"\"\""},
                    TTokenCase{"'a' \"b\"", "17:'a'|17:\"b\""}, TTokenCase{"# c", "0:# c"}));

// "from" and "import" share kind 6 with words such as "def" and are told apart only by
// TokenSubKind 1000. IsKeyword therefore cannot be derived from the kind alone: it is false for
// these two and true for "def". It is also false for "len", which has kind 2.
TEST(PythonHighlighter, ImportIsKind6WithSubKind1000AndNoKeyword) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, "from a import b\n");
    hl->StartAtLineIndex(0);
    EXPECT_EQ(hl->GetToken(), "from");
    EXPECT_EQ(hl->GetTokenKind(), 6);
    EXPECT_EQ(hl->TokenSubKind, 1000);
    EXPECT_EQ(hl->GetTokenAttribute(), hl->KeyAttri);
    EXPECT_FALSE(hl->IsKeyword("import"));
    EXPECT_FALSE(hl->IsKeyword("from"));
    EXPECT_TRUE(hl->IsKeyword("def"));
    EXPECT_FALSE(hl->IsKeyword("len"));
}

// The Cython class adds words to the Python ones rather than replacing them, so "len" keeps kind 2
// next to "cimport" with kind 6.
TEST(PythonHighlighter, CythonWords) {
    EXPECT_EQ(FirstLineTokens<TSynPythonPxdSyn>("cdef void int x"), "6:cdef|2:void|2:int|1:x");
    EXPECT_EQ(FirstLineTokens<TSynPythonPxdSyn>("cimport enum len"), "6:cimport|6:enum|2:len");
    auto pxd = CreateHighlighter<TSynPythonPxdSyn>();
    EXPECT_TRUE(pxd->IsKeyword("cpdef"));
    EXPECT_EQ(pxd->ClassName(), "TSynPythonPxdSyn");
}

// One highlighter is used for all the rows, because the expected attributes are pointers owned by
// that very object; another instance would have different ones. Only the first token of each text
// is looked at.
TEST(PythonHighlighter, AttributesOfKinds) {
    auto hl = CreateHighlighter<TSynPythonSyn>();
    const struct {
        const char* Text;
        TSynHighlighterAttributes* Attr;
    } cases[] = {{"__x__", hl->SystemAttri}, {"0x1", hl->HexAttri},       {"07", hl->OctalAttri},
                 {"1.5", hl->FloatAttri},    {"'''d'''", hl->DocStringAttri}, {"@", hl->ErrorAttri},
                 {"len", hl->NonReservedKeyAttri}, {"if", hl->KeyAttri}, {"1", hl->NumberAttri},
                 {"'s'", hl->StringAttri},   {"# c", hl->CommentAttri}, {"+", hl->SymbolAttri}};
    for (const auto& c : cases) {
        TSynEditStringList lines(c.Text);
        hl->SetCurrentLines(&lines);
        hl->ScanRanges();
        hl->StartAtLineIndex(0);
        EXPECT_EQ(hl->GetTokenAttribute(), c.Attr) << c.Text;
        // The highlighter outlives the lines of this pass, so it lets go of them before they are
        // destroyed.
        hl->SetCurrentLines(nullptr);
    }
    EXPECT_EQ(hl->AttributeByStoredName("SyntaxError"), hl->ErrorAttri);
    EXPECT_EQ(hl->DocStringAttri->Foreground(), clTeal);
    EXPECT_EQ(hl->GetLanguageName(), "Python");
    EXPECT_EQ(hl->DefaultFilter, "Python Files (*.py)|*.py");
    EXPECT_EQ(hl->AttrCount(), 14);
}

// Every word of the lists, from a fixture copied from the word lists: each has its list's kind.
TEST(PythonHighlighter, EveryWordOfTheLists) {
    std::ifstream in(ORVIK_SOURCE_DIR "/tests/fixtures/highlighters/python/words.list");
    ASSERT_TRUE(in) << "fixture missing";
    auto py = CreateHighlighter<TSynPythonSyn>();
    auto pxd = CreateHighlighter<TSynPythonPxdSyn>();
    std::string line;
    // First index: 0 for Python words, 1 for Cython words. Second index: 0 for kind 6, 1 for kind
    // 2, 2 for any other kind.
    int counts[2][3] = {};
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string list, word;
        ls >> list;
        // A fixture line is a list name followed by its words. Empty lines and lines starting with
        // ";" carry none.
        if (list.empty() || list[0] == ';') continue;
        const bool cython = list[0] == 'c';
        // The list name is the kind, with a leading "c" for Cython: "c6" gives cython true and
        // kind 6, "2" gives false and 2. A name without a number after the optional "c" would make
        // stoi throw.
        const int kind = std::stoi(list.substr(cython ? 1 : 0));
        int& count = counts[cython][kind == 6 ? 0 : kind == 2 ? 1 : 2];
        while (ls >> word) {
            ++count;
            int len = 0;
            // The Cython class has to know both sets of words, so it is asked about each one.
            // KeywordKind also reports the length it matched through len, which has to cover the
            // whole word and not just a shorter one it starts with.
            EXPECT_EQ(pxd->KeywordKind(word.c_str(), len), kind) << word;
            EXPECT_EQ(len, int(word.size()));
            if (!cython) {
                EXPECT_EQ(py->KeywordKind(word.c_str(), len), kind) << word;
            } else if (word == "cdef" || word == "void") {
                EXPECT_EQ(py->KeywordKind(word.c_str(), len), 1) << word;
            }
        }
    }
    // The totals catch words lost from the fixture, which the loop alone would not notice. The
    // highlighters' own counts, 110 for Python and 126 for Cython, catch words that are in the
    // lists but not in the fixture.
    EXPECT_EQ(counts[0][0], 29);
    EXPECT_EQ(counts[0][1], 79);
    EXPECT_EQ(counts[0][2], 2);
    EXPECT_EQ(counts[1][0], 7);
    EXPECT_EQ(counts[1][1], 9);
    EXPECT_EQ(py->Keywords().Count(), 29 + 79 + 2);
    EXPECT_EQ(pxd->Keywords().Count(), 29 + 79 + 2 + 7 + 9);
}

// --- folding ---------------------------------------------------------------------------------

struct TFoldCase {
    const char* Name;
    const char* Text;
    const char* Folds;  // "line-type:end;" for every fold
};

void PrintTo(const TFoldCase& c, std::ostream* os) { *os << c.Name; }

class PythonFolds : public testing::TestWithParam<TFoldCase> {};

TEST_P(PythonFolds, WholeText) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, GetParam().Text);
    EXPECT_EQ(AllFolds(*hl), GetParam().Folds) << GetParam().Name;
    // CheckConsistency takes a factory because it needs highlighters of its own; it returns a
    // description of what went wrong, or an empty string.
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynPythonSyn>(); }, GetParam().Text), "")
        << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PythonFolds,
    testing::Values(
        TFoldCase{"function", "def f():\n    a\n    b\nc\n", "0-0:2;"},
        TFoldCase{"blank and comment lines inside", "def f():\n\n    a\n    # note\n\n    b\nc\n", "0-0:5;3-1:3;"},
        TFoldCase{"nested class", "class A:\n    def f(self):\n        x\n    y\nz\n", "0-0:3;1-0:2;"},
        TFoldCase{"two levels closed at once", "class A:\n    def f(self):\n        x\nz\n", "0-0:2;1-0:2;"},
        TFoldCase{"tab counts four", "if a:\n\tb\nc\n", "0-0:1;"},
        TFoldCase{"two columns count four", "if a:\n  b\n    c\nd\n", "0-0:2;"},
        TFoldCase{"comment run", "# a\n# b\nx\n", "0-1:1;"},
        TFoldCase{"bracket over lines", "def f(a,\n        b):\n    return a\nc\n", "0-5:1;1-0:2;"},
        TFoldCase{"bracket lines not measured", "x = [\n        1,\n  2,\n]\ny\n", "0-5:3;"},
        TFoldCase{"import run", "import a\nimport b\nfrom c import d\nx = 1\n", "0-3:2;"},
        TFoldCase{"import run closed by dedent", "def f():\n    import a\n    import b\nx\n", "0-0:2;1-3:2;"},
        TFoldCase{"triple-quoted string", "s = \"\"\"a\nb\nc\"\"\"\nx\n", "0-4:2;"},
        TFoldCase{"string in a function", "def f():\n    '''doc\n    more'''\n    x\ny\n", "0-0:3;1-4:2;"},
        TFoldCase{"stray closing bracket", "def f():\n    a)\n    b\nc\n", "0-0:2;"},
        TFoldCase{"comment lines inside brackets", "x = (1,\n# c\n# d\n)\ny\n", "0-5:3;1-1:2;"},
        TFoldCase{"one-line if-else in a function",
                  "def f():\n    if a: b\n    else: c\n    d\ne\n", "0-0:3;"}));

TEST(PythonFolding, TripleQuotedStringIsKind18OnEachLine) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, "\"\"\"a\nb\nc\"\"\"\n");
    EXPECT_EQ(TokenText(*hl, 0), "18:\"\"\"a");
    EXPECT_EQ(TokenText(*hl, 1), "18:b");
    EXPECT_EQ(TokenText(*hl, 2), "18:c\"\"\"");
    EXPECT_EQ(FoldsAt(*hl, 0), "4:2");
}

TEST(PythonFolding, ImportRunEndsOnThePreviousLine) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, "import a\nimport b\nimport c\nx = 1\n");
    EXPECT_EQ(hl->PendingCloseCount(3), -1);
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(1), 1);
}

TEST(PythonFolding, DeepIndentationBlocksClose) {
    // Thirteen nested levels, the deepest opened at 48 columns, then back to column 0.
    std::string text;
    for (int k = 0; k <= 12; ++k) text += std::string(std::size_t(4 * k), ' ') + "if x:\n";
    text += std::string(52, ' ') + "pass\nz\n";
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, text);
    EXPECT_EQ(hl->FoldBlockEndLevel(12), 13);
    EXPECT_EQ(hl->FoldBlockEndLevel(13), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(14), 0);
    EXPECT_EQ(FoldsAt(*hl, 11), "0:13");
    EXPECT_EQ(FoldsAt(*hl, 12), "0:13");
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynPythonSyn>(); }, text), "");
}

TEST(PythonFolding, PartialDedentFromDeepLevels) {
    std::string text = "if a:\n" + std::string(44, ' ') + "if b:\n" + std::string(48, ' ') + "c\n" +
                       std::string(44, ' ') + "d\n" + "e\n";
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, text);
    EXPECT_EQ(FoldsAt(*hl, 0), "0:3");
    EXPECT_EQ(FoldsAt(*hl, 1), "0:2");
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 1);
    EXPECT_EQ(hl->FoldBlockEndLevel(3), 0);
}

// Edits: the result equals a fresh scan of the edited text.
struct TEditCase {
    const char* Name;
    const char* Text;
    int Line;
    const char* NewText;
};

void PrintTo(const TEditCase& c, std::ostream* os) { *os << c.Name; }

class PythonEdits : public testing::TestWithParam<TEditCase> {};

// The first scan must come before Put, so that the second ScanRanges works from stored results.
// The edited line can change where a block ends above it: once "    y" becomes "y", the block of
// "if a:" no longer reaches past the blank lines, although those lines were not touched.
TEST_P(PythonEdits, RescanEqualsFreshScan) {
    TSynEditStringList lines;
    auto hl = ScannedHighlighter<TSynPythonSyn>(lines, GetParam().Text);
    lines.Put(GetParam().Line, GetParam().NewText);
    hl->ScanRanges();
    EXPECT_EQ(CompareWithFreshScan<TSynPythonSyn>(*hl), "") << GetParam().Name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PythonEdits,
    testing::Values(TEditCase{"below blank lines", "if a:\n    x\n\n\n    y\nz\n", 4, "y"},
                    TEditCase{"below comment lines", "if a:\n    x\n# one\n    # two\n    y\nz\n", 4, "y"},
                    TEditCase{"below blank and comment lines", "if a:\n    x\n\n# one\n\n    y\nz\n", 5, "y"},
                    TEditCase{"indent added below comments", "x\n# c\ny\n", 2, "    y"},
                    TEditCase{"code line becomes a comment", "if a:\n    x\nz\n", 2, "# z"}));

// The "# note" at column 0 stands between body lines at column 4, so whether the function goes on
// past it is settled only by the code below.
TEST(PythonFolding, LinesAddedBelowCommentLinesGiveTheWholeFileFolds) {
    const char* text = "def f():\n    a\n# note\n    # more\n\n    b\nc\nclass K:\n    # x\n    # y\n    z\n";
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynPythonSyn>(); }, text), "");
}

// The source parser follows the indentation blocks through the fold-block operations.
class TBlockRecorder : public TSynPythonPxdSyn {
public:
    std::vector<int> OpenLines;  // a stack of the lines of open indentation blocks
    std::vector<std::pair<int, int>> Blocks;
    bool Recording = true;
    void StartCodeFoldBlock(int blockType, bool increaseLevel) override {
        if (Recording && blockType == 0) OpenLines.push_back(LineIndex());
        TSynPythonPxdSyn::StartCodeFoldBlock(blockType, increaseLevel);
    }
    void EndCodeFoldBlock(bool decreaseLevel) override {
        // The type has to be read before the base call, which removes the block from the stack.
        // Blocks nest, so the one closing is the last one pushed.
        if (Recording && TopFoldBlockType() == 0 && NestFoldStackSize() > 0) {
            Blocks.emplace_back(OpenLines.back(), LineIndex());
            OpenLines.pop_back();
        }
        TSynPythonPxdSyn::EndCodeFoldBlock(decreaseLevel);
    }
};

TEST(PythonFolding, EveryIndentationBlockIsSeenOpeningAndClosing) {
    std::string deep;
    for (int k = 0; k <= 11; ++k) deep += std::string(std::size_t(4 * k), ' ') + "if x:\n";
    deep += std::string(48, ' ') + "pass\n";
    const std::string text = "import os\n"
                             "class A:\n"
                             "    '''doc'''\n"
                             "    def f(self,\n"
                             "            a):\n"
                             "        x = [1,\n"
                             "   2]\n"
                             "        # comment\n"
                             "\n"
                             "    def g(self): pass\n"
                             "cdef int y\n" +
                             deep + "z\n";
    auto hl = CreateHighlighter<TBlockRecorder>();
    TSynEditStringList lines(text);
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    // Recording stops here so that whatever the queries below run again in the overrides cannot
    // change the collected blocks.
    hl->Recording = false;
    EXPECT_TRUE(hl->OpenLines.empty());
    std::string blocks;
    for (auto [open, close] : hl->Blocks) blocks += std::to_string(open) + "-" + std::to_string(close) + " ";
    EXPECT_EQ(blocks,
              "4-6 1-9 22-23 21-23 20-23 19-23 18-23 17-23 16-23 15-23 14-23 13-23 12-23 11-23 ");
    EXPECT_EQ(hl->FoldBlockEndLevel(23), 0);
    EXPECT_EQ(hl->FoldBlockEndLevel(24), 0);
}

// The Cython class can be created directly but is not to be found by name.
TEST(PythonHighlighter, RegistersOnlyPython) {
    RegisterPythonHighlighters();
    EXPECT_EQ(FindHighlighterClass("TSynPythonSyn"), &TSynPythonSyn::StaticClass());
    EXPECT_EQ(FindHighlighterClass("TSynPythonPxdSyn"), nullptr);
}

}  // namespace

namespace {

// The source parser's lexer: the Cython class that loads either the Cython words or a copy of the
// plain Python list, chosen by what it is constructed with.
class TLexerLike : public TSynPythonPxdSyn {
public:
    // The flag is a constructor argument because LoadKeywords reads it. A base-class constructor
    // could not reach this override, so the words have to be loaded after construction.
    explicit TLexerLike(bool cython) : FCython(cython) {}
    void LoadKeywords(int arg) override {
        if (FCython) {
            TSynPythonPxdSyn::LoadKeywords(arg);
            return;
        }
        auto plain = CreateHighlighter<TSynPythonSyn>();
        Keywords().AddStrings(plain->Keywords(), true);
    }

private:
    bool FCython;
};

// The same text is read with both word lists: "cdef" is an identifier with the plain list and kind
// 6 with the Cython one.
TEST(PythonHighlighter, LexerReplacesTheKeywordsWithACopyOfThePythonList) {
    TSynEditStringList lines;
    auto plain = CreateHighlighter<TLexerLike>(false);
    lines.SetText("cdef import len\n");
    plain->SetCurrentLines(&lines);
    plain->ScanRanges();
    EXPECT_EQ(TokenText(*plain, 0), "1:cdef|6:import|2:len");
    plain->StartAtLineIndex(0);
    // Two steps, because the space between "cdef" and "import" is a token too. The sub-kind has to
    // survive the copying of the list, not just the kind.
    plain->Next();
    plain->Next();
    EXPECT_EQ(plain->TokenSubKind, TSynPythonSyn::kwImport);
    auto cython = CreateHighlighter<TLexerLike>(true);
    cython->SetCurrentLines(&lines);
    cython->ScanRanges();
    EXPECT_EQ(TokenText(*cython, 0), "6:cdef|6:import|2:len");
}

}  // namespace

namespace {

TEST(PythonHighlighter, SampleIsConsistentAndFolds) {
    auto hl = CreateHighlighter<TSynPythonSyn>();
    EXPECT_EQ(CheckConsistency([] { return CreateHighlighter<TSynPythonSyn>(); }, hl->GetSampleSource()), "");
    TSynEditStringList lines;
    auto scanned = ScannedHighlighter<TSynPythonSyn>(lines, hl->GetSampleSource());
    EXPECT_EQ(AllFolds(*scanned), "0-1:0;3-4:4;6-0:8;");
}

}  // namespace
