/*
 * Scans VBScript texts and compares folds, fold levels and tokens with expected strings. The fold
 * table feeds one parameterised test, which also requires the last line to end at level 0, so a
 * block left open fails even where the listed folds agree. The token tests separate the kind of a
 * word, 6 for keywords, from its sub-kind, which tells block words apart. The word test walks the
 * highlighter's keyword list in order, and the last test runs the consistency check over
 * well-formed and broken input.
 */
#include "editor/highlighters/vbscript_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "tests/editor/highlighters/scanned_text.h"

#include <gtest/gtest.h>

using namespace orvik;
using Scanned = hltest::TScannedText<TSynVBScriptSyn>;

namespace {

struct TFoldCase {
    const char* Name;
    const char* Text;
    const char* Folds;
};

// Line numbers in the comments; a fold "type:first-last".
const TFoldCase kFoldCases[] = {
    {"SingleLineIfOpensNothing", "If a Then b = 1\nx = 1", ""},
    {"IfThenAtLineEnd", "If a Then\n  b = 1\nEnd If\nx", "0:0-2"},
    {"LoneElseSwitchesBranch", "If a Then\n  b\nElse\n  c\nEnd If\nx", "0:0-1 0:2-4"},
    {"ElseWithStatementChangesNothing", "If a Then\n  b\nElse c\n  d\nEnd If\nx", "0:0-4"},
    {"SelectCase",
     "Select Case x\nCase 1\n  a\nCase 2\n  b\nCase Else\n  c\nEnd Select\ny",
     "0:0-7 5:1-2 5:3-4 5:5-6"},
    {"PublicFunctionOpensNothing", "Sub Outer\nPublic Function F\n  x\nEnd Function\ny\nEnd Sub\nz", "0:0-3"},
    {"EndWithNothingOpen", "Public Function F\n  x\nEnd Function\ny", ""},
    {"WhileWendFoldNothing", "While a\n  b\nWend\nx", ""},
    {"LoopClosesOnlyAtLineStart", "Do\n  a Loop\n  b\nLoop\nx", "0:0-3"},
    {"ForNext", "For i = 1 To 3\n  Next_ = 1\nNext\nx", "0:0-2"},
    {"CommentRun", "' one\n' two\nx", "1:0-1"},
    {"CommentAfterCodeNoRun", "x ' one\ny", ""},
    {"DeclarationRun", "Dim a\nDIM b\nx = 1", "3:0-1"},
    {"DeclarationRunInSub", "Sub A\n  Dim a\n  Dim b\nEnd Sub\nx", "0:0-3 3:1-2"},
    // ElseIf closes the branch before it, with or without a statement after its Then.
    {"ElseIfInSub",
     "Sub S\n  If a Then\n    x\n  ElseIf b Then\n    y\n  Else\n    z\n  End If\n  w\nEnd Sub\nq",
     "0:0-9 0:1-2 0:3-4 0:5-7"},
    {"ElseIfWithStatementInSub",
     "Sub S\n  If a Then\n    x\n  ElseIf b Then y = 1\n    y\n  End If\n  w\nEnd Sub\nq",
     "0:0-7 0:1-2 0:3-5"},
    // Then and Else followed by a tab or by a comment still open their blocks.
    {"ThenTab", "Sub S\n  If a Then\t\n    x\n  End If\nEnd Sub\nq", "0:0-4 0:1-3"},
    {"ThenComment", "Sub S\n  If a Then ' why\n    x\n  End If\nEnd Sub\nq", "0:0-4 0:1-3"},
    {"ElseComment", "Sub S\n  If a Then\n    x\n  Else ' other\n    y\n  End If\nEnd Sub\nq",
     "0:0-6 0:1-2 0:3-5"},
    // A Case or End after a run of comment or declaration lines acts on the branch, not on the run.
    {"CaseAfterCommentRun", "Select Case x\nCase 1\n  ' a\n  ' b\nCase 2\n  c\nEnd Select\ny",
     "0:0-6 5:1-3 1:2-3 5:4-5"},
    {"EndSelectAfterDeclarations", "Select Case x\nCase 1\n  Dim a\n  Dim b\nEnd Select\ny",
     "0:0-4 5:1-3 3:2-3"},
};

class VbsFolds : public testing::TestWithParam<TFoldCase> {};

TEST_P(VbsFolds, Blocks) {
    Scanned s(GetParam().Text);
    EXPECT_EQ(s.Folds(), GetParam().Folds);
    // Every block of the text is closed by its end: the last line is back at level 0.
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(s.Lines.Count() - 1), 0);
}

// Name becomes part of the test's name, so it must be unique in the table and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vbs, VbsFolds, testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

TEST(VbsHighlighter, SubLevelAfterElseIfBlocks) {
    for (const char* elseIf : {"  ElseIf b Then\n", "  ElseIf b Then y = 1\n", "  ElseIf b Then ' c\n"}) {
        Scanned s(std::string("Sub S\n  If a Then\n    x\n") + elseIf + "    y\n  End If\n  w\nEnd Sub\n");
        EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 1) << elseIf;
        EXPECT_EQ(s.Hl->FoldBlockEndLevel(5), 1) << elseIf;  // End If: back at the Sub's level
        EXPECT_EQ(s.Hl->FoldBlockEndLevel(6), 1) << elseIf;
        EXPECT_EQ(s.Hl->FoldBlockEndLevel(7), 0) << elseIf;
    }
}

// A date between hash signs has the string kind 17. Rem is a keyword here and does not start a
// comment. End after a dot is a plain identifier, so "x.End = 1" closes no block.
TEST(VbsHighlighter, Tokens) {
    Scanned s(
        "Dim x: DIM y: dim z\n"
        "d = #1/2/2000# + \"s\" & 1.5E3\n"
        "Rem not a comment\n"
        "x.End = 1 ' note\n"
        "If a Then b Else c\n");
    EXPECT_EQ(s.Tokens(0), "6:Dim 1:x 20:: 6:DIM 1:y 20:: 6:dim 1:z");
    EXPECT_EQ(s.Tokens(1), "1:d 20:= 17:#1/2/2000# 20:+ 17:\"s\" 20:& 12:1.5E3");
    EXPECT_EQ(s.Tokens(2), "6:Rem 6:not 1:a 1:comment");
    EXPECT_EQ(s.Tokens(3), "1:x 20:. 1:End 20:= 12:1 0:' note");
    EXPECT_EQ(s.Tokens(4), "6:If 1:a 6:Then 1:b 6:Else 1:c");
    // The If on the last line has statements after Then and Else, so it opens no block, and the
    // single line of declarations makes no run to fold.
    EXPECT_EQ(s.Folds(), "");
}

// The token kind stays 6 for block words, and TokenSubKind carries 1001 to 1007. An ordinary
// keyword such as the final If has 6 in both.
TEST(VbsHighlighter, BlockWordsKeepTheirKindAsSubKind) {
    Scanned s("Dim Do Loop Then ElseIf Case End If");
    s.Hl->StartAtLineIndex(0);
    std::vector<int> sub;
    for (; !s.Hl->GetEol(); s.Hl->Next())
        if (s.Hl->GetTokenKind() == 6) sub.push_back(s.Hl->TokenSubKind);
    EXPECT_EQ(sub, (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1006, 1007, 6}));
}

// Lookup ignores case and finds words with a sub-kind of their own as well as plain keywords. An
// empty string is not a keyword.
TEST(VbsHighlighter, IsKeywordIncludesBlockWords) {
    auto hl = CreateHighlighter<TSynVBScriptSyn>();
    for (const char* w : {"Dim", "END", "select", "Wend", "rem", "ElseIf"}) EXPECT_TRUE(hl->IsKeyword(w)) << w;
    for (const char* w : {"Exit", "foo", ""}) EXPECT_FALSE(hl->IsKeyword(w)) << w;
}

TEST(VbsHighlighter, EveryListedWord) {
    struct TGroup {
        int Kind;
        std::vector<const char*> Words;
    };
    // The groups stand in the order of the highlighter's keyword list, because index runs on from
    // one group to the next while the words are compared by position.
    const TGroup groups[] = {
        {6, {"and", "as", "boolean", "byref", "byte", "byval", "call", "class", "currency", "debug", "double", "each",
             "empty", "endif", "enum", "eqv", "erase", "error", "event", "explicit", "false", "get", "goto", "if",
             "imp", "implements", "in", "integer", "is", "let", "like", "long", "me", "mod", "new", "not", "nothing",
             "null", "on", "option", "optional", "or", "paramarray", "preserve", "private", "property", "public",
             "raiseevent", "randomize", "redim", "rem", "resume", "rset", "shared", "single", "static", "stop", "to",
             "true", "type", "typeof", "until", "variant", "wend", "while", "xor"}},
        {1001, {"const", "dim", "set"}},
        {1002, {"do", "for", "function", "select", "sub", "with"}},
        {1003, {"loop", "next"}},
        {1004, {"then"}},
        {1005, {"else", "elseif"}},
        {1006, {"case"}},
        {1007, {"end"}},
    };
    auto hl = CreateHighlighter<TSynVBScriptSyn>();
    ASSERT_EQ(groups[0].Words.size(), 66u);
    int index = 0;
    for (const auto& g : groups) {
        for (const char* w : g.Words) {
            // In the list's order, and found in upper case in a line.
            ASSERT_LT(index, hl->Keywords().Count());
            EXPECT_EQ(hl->Keywords()[index++], w);
            // The "x " in front makes the word the third token, after the identifier and the
            // space, which is why two Next calls reach it below.
            std::string upper = std::string("x ") + w;
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF.
            for (auto& c : upper) c = char(std::toupper((unsigned char)c));
            TSynEditStringList lines(upper);
            hl->SetCurrentLines(&lines);
            hl->ScanRanges();
            auto tokens = hltest::LineTokens(*hl, 0);
            hl->StartAtLineIndex(0);
            hl->Next();
            hl->Next();
            EXPECT_EQ(hl->GetTokenKind(), 6) << w;
            EXPECT_EQ(hl->TokenSubKind, g.Kind) << w;
            // The line list is local to this pass of the loop while the highlighter lives on, so
            // it is detached before the list is destroyed.
            hl->SetCurrentLines(nullptr);
        }
    }
    // Equal counts show that the highlighter lists no word beyond those in the groups.
    EXPECT_EQ(index, hl->Keywords().Count());
}

TEST(VbsHighlighter, Settings) {
    auto hl = CreateHighlighter<TSynVBScriptSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynVBScriptSyn");
    EXPECT_EQ(hl->GetLanguageName(), "MS VBScript");
    EXPECT_EQ(hl->DefaultFilter, "VBScript Files (*.vbs)|*.vbs");
    EXPECT_FALSE(hl->GetCaseSensitive());
}

TEST(VbsHighlighter, ConsistentOverEditsAndBadInput) {
    // The last text holds closing words with nothing open, a lone hash and a lone quote, a control
    // character and bytes that are not valid UTF-8.
    const std::string texts[] = {
        "' c\n' d\nSub A\n  Dim x\n  If x Then\n    Select Case x\n    Case 1\n    Case 2\n    End Select\n"
        "  ElseIf y Then\n  Else\n  End If\nEnd Sub\n",
        CreateHighlighter<TSynVBScriptSyn>()->GetSampleSource(),
        "End\nEnd\nNext\nElse\nCase\n#\n\"\n\x01\xFF\xC3\n'\n\t\nThen\nElseIf\n",
    };
    for (const auto& t : texts)
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynVBScriptSyn>(); }, t), "") << t;
}
