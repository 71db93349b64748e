/*
 * Checks the C++, Pascal, form file, Perl and shell highlighters against short samples of source.
 * A table gives each sample its expected tokens by broad class, which KindIs maps to ranges of
 * token kinds, and one fold. The main test scans a sample, gathers the tokens of its lines and
 * looks up the expected ones by exact text. The same factories are used again to feed damaged text
 * to each highlighter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/highlighters/cpp_highlighter.h"
#include "editor/highlighters/pascal_highlighters.h"
#include "editor/highlighters/perl_shell_highlighters.h"
#include "support/highlighter_checks.h"

namespace orvik {
namespace {

// Broad classes, so that the table does not depend on which number within a range a highlighter
// picks.
enum TKindClass { kComment, kKeyword, kString, kNumber, kVariable, kIdentifier, kSymbol };

// Keywords, strings, numbers and variables match a range of kinds with both ends included;
// comments, identifiers and symbols match exactly one kind.
bool KindIs(int kind, TKindClass cls) {
    switch (cls) {
        case kComment: return kind == tkComment;
        case kKeyword: return kind >= tkReservedFirst && kind <= tkReservedLast;
        case kString: return kind >= tkString && kind <= tkStringLast;
        case kNumber: return kind >= tkNumberFirst && kind <= tkNumberLast;
        case kVariable: return kind >= tkNonReservedFirst && kind <= tkNonReservedLast;
        case kIdentifier: return kind == tkIdentifier;
        case kSymbol: return kind == tkSymbol;
    }
    // Reached only with a value outside the enumerators, and needed because the compiler may not
    // take the switch as complete.
    return false;
}

struct TExpectedToken {
    const char* Text;
    TKindClass Kind;
};

struct TStandInCase {
    const char* Name;
    // std::function lets lambdas that return different highlighter classes share one type; each
    // result is converted to a pointer to the common base.
    std::function<std::unique_ptr<TSynCommonFoldHighlighter>()> Make;
    const char* Text;
    std::vector<TExpectedToken> Tokens;
    int FoldLine, FoldEnd;  // the first fold of FoldLine ends on FoldEnd
};

const std::vector<TStandInCase>& Cases() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for both tests that use it. The samples place comment signs where they must not
    // start a comment: "x # y + 42" in C++ still has to yield the number 42, and "'a#b'" in shell
    // has to stay a string. "'it''s'" in Pascal must be one token, its doubled quote not ending
    // it. "BEGIN" and "End" check that case does not matter there.
    static const std::vector<TStandInCase> cases = {
        {"C++", [] { return CreateHighlighter<TSynCppSyn>(); },
         "#include <vector>\n"
         "  # define LIMIT 0x1F\n"
         "int main() {\n"
         "  return x # y + 42; // done\n"
         "}\n"
         "char* s = \"text\";\n",
         {{"#include", kVariable}, {"# define", kVariable}, {"int", kKeyword}, {"return", kKeyword},
          {"// done", kComment}, {"\"text\"", kString}, {"42", kNumber}, {"0x1F", kNumber}, {"main", kIdentifier}},
         2, 4},
        {"C#", [] { return CreateHighlighter<TSynCppSyn>(); },
         "namespace App {\n  public sealed class C { string s = @\"x\"; }\n}\n",
         {{"namespace", kKeyword}, {"sealed", kKeyword}, {"string", kKeyword}}, 0, 2},
        {"Perl", [] { return CreateHighlighter<TSynPerlSyn>(); },
         "# totals\n"
         "sub total {\n"
         "  my @items = @_; my $sum = 0;\n"
         "  foreach my $i (@items) { $sum += $i * 1.5; }\n"
         "  print \"sum: $sum\\n\";\n"
         "}\n",
         {{"# totals", kComment}, {"sub", kKeyword}, {"foreach", kKeyword}, {"$sum", kVariable},
          {"@items", kVariable}, {"1.5", kNumber}, {"\"sum: $sum\\n\"", kString}, {"total", kIdentifier}},
         1, 5},
        {"shell", [] { return CreateHighlighter<TSynUNIXShellScriptSyn>(); },
         "#!/bin/sh\n"
         "# backup\n"
         "count() {\n"
         "  echo \"$# args\" ${HOME} 'a#b' x#y $? 10\n"
         "}\n"
         "if [ -f x ]; then exit 1; fi # end\n",
         {{"#!/bin/sh", kComment}, {"if", kKeyword}, {"then", kKeyword}, {"\"$# args\"", kString},
          {"${HOME}", kVariable}, {"'a#b'", kString}, {"$?", kVariable}, {"10", kNumber}, {"# end", kComment}},
         2, 4},
        {"Pascal", [] { return CreateHighlighter<TSynPasSyn>(); },
         "{ unit header }\n"
         "procedure Run;\n"
         "BEGIN\n"
         "  (* a\n"
         "     b *) x := $FF + 12; // note\n"
         "  s := 'it''s' + #13#10;\n"
         "End;\n",
         {{"{ unit header }", kComment}, {"procedure", kKeyword}, {"BEGIN", kKeyword}, {"End", kKeyword},
          {"(* a", kComment}, {"// note", kComment}, {"$FF", kNumber}, {"12", kNumber}, {"'it''s'", kString},
          {"#13", kString}},
         2, 6},
        {"form file", [] { return CreateHighlighter<TSynLFMSyn>(); },
         "object Form1: TForm1\n"
         "  Caption = 'Main' // title\n"
         "  Left = 120\n"
         "  inherited Panel1: TPanel\n"
         "    Visible = True { shown }\n"
         "  end\n"
         "END\n",
         {{"object", kKeyword}, {"inherited", kKeyword}, {"END", kKeyword}, {"'Main'", kString},
          {"120", kNumber}, {"{ shown }", kComment}, {"// title", kComment}, {"True", kKeyword}},
         0, 6},
    };
    return cases;
}

TEST(StandInHighlighters, TokensAndFolds) {
    for (const auto& c : Cases()) {
        // Adds the language to each failure message, since one test runs through the whole table.
        SCOPED_TRACE(c.Name);
        auto hl = c.Make();
        TSynEditStringList lines(c.Text);
        hl->SetCurrentLines(&lines);
        hl->ScanRanges();
        std::vector<hltest::TTokenInfo> all;
        for (int i = 0; i < lines.Count(); ++i)
            for (auto& t : hltest::LineTokens(*hl, i)) all.push_back(t);
        for (const auto& e : c.Tokens) {
            // The text has to match a whole token, so a token split in two or running too far is
            // not found. Only the first match is checked.
            auto it = std::find_if(all.begin(), all.end(), [&](const hltest::TTokenInfo& t) { return t.Text == e.Text; });
            // Ends the test when nothing matches, because the next line reads through the
            // iterator.
            ASSERT_NE(it, all.end()) << "no token " << e.Text;
            EXPECT_TRUE(KindIs(it->Kind, e.Kind)) << e.Text << " has kind " << it->Kind;
        }
        EXPECT_EQ(hl->FoldEndLine(c.FoldLine, 0), c.FoldEnd);
        EXPECT_EQ(hltest::CheckConsistency(c.Make, c.Text), "");
    }
}

// The second comment has an empty line inside it, so the comment state has to be carried over a
// line that has no tokens of its own.
TEST(StandInHighlighters, PascalCommentsContinueOverLines) {
    auto hl = CreateHighlighter<TSynPasSyn>();
    TSynEditStringList lines("begin\n  { one\n  two }\n  (* three\n\n  four *) x;\nend;\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    for (int line : {2, 5}) {
        auto tokens = hltest::LineTokens(*hl, line);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens[0].Kind, tkComment) << line;
    }
    auto last = hltest::LineTokens(*hl, 5);
    // Scanning must return to code after "*)": the semicolon that follows it is a symbol again.
    EXPECT_EQ(last.back().Kind, tkSymbol);  // ';' after the comment
    EXPECT_EQ(hl->FoldEndLine(0, 0), 6);
    EXPECT_EQ(hl->FoldEndLine(1, 0), 2);
}

// Each text goes to every language in the table, not just the one it resembles. The 600 braces
// open and close on two lines: deep nesting where a brace starts a block, as in C++, and one long
// comment in Pascal, where the first "}" ends it.
TEST(StandInHighlighters, BadInputStaysSound) {
    const std::string inputs[] = {
        std::string("{ open\0 comment\n(* \xFF\xFE", 22), "'unterminated\n$\n#\n", "\"open\\\n${x\n$", "#\n# \x80\x81\n",
        std::string(600, '{') + "\n" + std::string(600, '}') + "\n",
    };
    for (const auto& c : Cases())
        for (const auto& text : inputs) EXPECT_EQ(hltest::CheckConsistency(c.Make, text), "") << c.Name;
}

}  // namespace
}  // namespace orvik
