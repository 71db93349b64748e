/*
 * Checks how the PHP highlighter splits text into tokens, which range stays open from line to
 * line, and which folds result. Two case tables feed parameterized tests that scan a whole text
 * and compare one line's tokens with a string; the tests after them look at ranges, folds,
 * attributes and the keyword list. The last test runs broken and edited input through a
 * consistency check, where an empty result means no error.
 */
#include "editor/highlighters/php_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "tests/editor/highlighters/scanned_text.h"

#include <gtest/gtest.h>

using namespace orvik;
using Scanned = hltest::TScannedText<TSynPHPSyn>;

namespace {

// Line is the zero-based line to compare, but all of Text is scanned, so earlier lines can leave a
// string open for it. Name becomes the test name's suffix, so it must be unique within its table
// and hold only characters that GoogleTest accepts there.
struct TTokenCase {
    const char* Name;
    const char* Text;
    int Line;
    const char* Tokens;
};

// Expected tokens read "kind:text" with one space between them. Blanks inside a string belong to
// its token, so "a $b gives 17:"a followed by two spaces, one from the text and one separator.
// Backslashes count in pairs: after one, $b stays string text; after two, it starts a variable. A
// member or index joins the variable only when it is complete and of a simple form, so in "$a[$i]"
// the bracket falls back to string text.
const TTokenCase kStringCases[] = {
    {"TextThenVariable", "\"a $b c\";", 0, "17:\"a  52:$b 17: c\" 20:;"},
    {"MemberChain", "\"x $a->b->c y\"", 0, "17:\"x  52:$a->b->c 17: y\""},
    {"NumericIndex", "\"$a[0]!\"", 0, "17:\" 52:$a[0] 17:!\""},
    {"QuotedKey", "\"$a['key'] \"", 0, "17:\" 52:$a['key'] 17: \""},
    {"VariableIndexNotTaken", "\"$a[$i]\"", 0, "17:\" 52:$a 17:[ 52:$i 17:]\""},
    {"IncompleteArrowNotTaken", "\"$a-> x\"", 0, "17:\" 52:$a 17:-> x\""},
    {"OneBackslashKeepsDollar", "\"a\\$b\"", 0, "17:\"a\\$b\""},
    {"TwoBackslashesStartVariable", "\"a\\\\$b\"", 0, "17:\"a\\\\ 52:$b 17:\""},
    {"BraceFormNested", "\"x{$a[f({1})]}y\"", 0, "17:\"x 52:{$a[f({1})]} 17:y\""},
    {"DollarBraceForm", "\"${a}b\"", 0, "17:\" 52:${a} 17:b\""},
    {"EscapedBraceForm", "\"\\{$a}\"", 0, "17:\"\\{$a}\""},
    {"AdjacentVariables", "\"$a$b\"", 0, "17:\" 52:$a 52:$b 17:\""},
    {"BraceFormOpenAtLineEnd", "\"{$a[1", 0, "17:\" 52:{$a[1"},
    {"EscapedQuote", "\"a\\\"b\" x", 0, "17:\"a\\\"b\" 1:x"},
    {"SingleQuotedNeverSplits", "'a $b {$c}'", 0, "17:'a $b {$c}'"},
    {"DollarWithoutName", "\"a $ b\"", 0, "17:\"a $ b\""},
    {"ContinuedLine", "\"abc\ndef\" x", 1, "17:def\" 1:x"},
    {"VariableStartsContinuedLine", "\"abc\n$x\"", 1, "52:$x 17:\""},
    {"EmptyLineKeepsStringOpen", "\"abc\n\nd\"", 2, "17:d\""},
    {"OpenQuoteAtLineEnd", "x = \"\ny\"", 0, "1:x 20:= 17:\""},
    // A continued line that begins with a backslash: the quote after it is escaped, and so is '$'.
    {"ContinuedLineBackslashQuote", "\"a\n\\\" b\"", 1, "17:\\\" b\""},
    {"ContinuedLineBackslashDollar", "\"a\n\\$b\"", 1, "17:\\$b\""},
};

class PhpStrings : public testing::TestWithParam<TTokenCase> {};

TEST_P(PhpStrings, Tokens) {
    Scanned s(GetParam().Text);
    EXPECT_EQ(s.Tokens(GetParam().Line), GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(Php, PhpStrings, testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Blanks between tokens are left out of the expected strings. Some runs stay whole: "1-2" is a
// single number and "();" a single symbol token, while "1..2" splits so that the range dots stand
// alone. Operators take the longest known form, which is three characters for "<<=" but two for
// "===", leaving a lone "=" behind.
const TTokenCase kCodeCases[] = {
    {"At", "@foo();", 0, "51:@ 1:foo 20:();"},
    {"KeywordsCaseSensitive", "true TRUE True", 0, "6:true 1:TRUE 1:True"},
    {"NumberWithMinus", "1-2", 0, "12:1-2"},
    {"HexNumber", "0xFFl", 0, "12:0xFFl"},
    {"NumberStopsBeforeRange", "1..2", 0, "12:1 20:.. 12:2"},
    {"Variable", "$foo_1 = $bar;", 0, "52:$foo_1 20:= 52:$bar 20:;"},
    {"ThreeCharShift", "$a <<= 2; $b << 1", 0, "52:$a 20:<<= 12:2 20:; 52:$b 20:<< 12:1"},
    {"Operators", "a!=b&&c||d->e=>f", 0, "1:a 20:!= 1:b 20:&& 1:c 20:|| 1:d 20:-> 1:e 20:=> 1:f"},
    {"TwoCharMax", "a===b", 0, "1:a 20:== 20:= 1:b"},
    {"SlashOperators", "a /= b / c", 0, "1:a 20:/= 1:b 20:/ 1:c"},
    {"HashComment", "x; # note $a", 0, "1:x 20:; 0:# note $a"},
    {"LineComment", "x; // note", 0, "1:x 20:; 0:// note"},
    {"BlockCommentAfterCode", "x /* a */ y", 0, "1:x 0:/* a */ 1:y"},
    {"MemberNamedLikeKeyword", "$a->class", 0, "52:$a 20:-> 6:class"},
    {"PunctuationRun", "f(a);", 0, "1:f 20:( 1:a 20:);"},
    {"Utf8", "\xC3\xA9t\xC3\xA9", 0, "49:\xC3\xA9 1:t 49:\xC3\xA9"},
};

class PhpCode : public testing::TestWithParam<TTokenCase> {};

TEST_P(PhpCode, Tokens) {
    Scanned s(GetParam().Text);
    EXPECT_EQ(s.Tokens(GetParam().Line), GetParam().Tokens);
}

INSTANTIATE_TEST_SUITE_P(Php, PhpCode, testing::ValuesIn(kCodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

TEST(PhpHighlighter, StringRangesPerLine) {
    Scanned s("$a = \"one\n\ntwo $b\nthree\";\n'x\ny';");
    EXPECT_EQ(s.RangeKindAt(0), rkPhpDoubleQuoted);
    EXPECT_EQ(s.RangeKindAt(1), rkPhpDoubleQuoted);  // the empty line keeps it open
    EXPECT_EQ(s.RangeKindAt(2), rkPhpDoubleQuoted);
    EXPECT_EQ(s.RangeKindAt(3), rkNone);
    EXPECT_EQ(s.RangeKindAt(4), rkPhpSingleQuoted);
    EXPECT_EQ(s.RangeKindAt(5), rkNone);
    EXPECT_EQ(s.Tokens(1), "");
    EXPECT_EQ(s.Tokens(2), "17:two  52:$b");
}

TEST(PhpHighlighter, BlockCommentAfterCodeIsOneLineType5) {
    Scanned s("x; /* a */ y;\nz;");
    EXPECT_EQ(s.Nodes(0), "5:open,1open 5:close,1close");
    // The comment opens and closes on the same line, so it leaves nodes on that line but no fold.
    EXPECT_EQ(s.Folds(), "");
}

TEST(PhpHighlighter, BlockCommentOverFourLinesIsType2) {
    Scanned s("/* one\ntwo\nthree\nfour */ x;\ny;");
    EXPECT_EQ(s.Folds(), "2:0-3");
    EXPECT_EQ(s.RangeKindAt(2), rkBlockComment);
    EXPECT_EQ(s.RangeKindAt(3), rkNone);
    EXPECT_EQ(s.Tokens(3), "0:four */ 1:x 20:;");
}

TEST(PhpHighlighter, BlockCommentAfterCodeOverLinesIsType5) {
    Scanned s("x; /* one\ntwo */\ny;");
    // The same comment syntax gets type 5 instead of 2 because code stands before it on its first
    // line.
    EXPECT_EQ(s.Folds(), "5:0-1");
}

TEST(PhpHighlighter, SlashCommentsRunHashCommentsDoNot) {
    Scanned a("// one\n// two\nx;");
    EXPECT_EQ(a.Folds(), "1:0-1");
    Scanned b("# one\n# two\nx;");
    EXPECT_EQ(b.Folds(), "");
    Scanned c("x; // one\n// two\n// three\ny;");  // the first comment follows code
    EXPECT_EQ(c.Folds(), "1:1-2");
}

TEST(PhpHighlighter, BracesFold) {
    Scanned s("function f() {\n  if ($a) { $b; }\n  echo \"{$c}\";\n}\n");
    EXPECT_EQ(s.Folds(), "0:0-3");
}

TEST(PhpHighlighter, AttributesAndSettings) {
    auto hl = CreateHighlighter<TSynPHPSyn>();
    EXPECT_EQ(hl->ClassName(), "TSynPHPSyn");
    EXPECT_EQ(hl->GetLanguageName(), "PHP");
    EXPECT_EQ(hl->DefaultFilter, "PHP Files (*.php,*.php3,*.phtml,*.inc)|*.php;*.php3;*.phtml;*.inc");
    // Both names lead to the same attribute, so changing one changes the other, and the name and
    // colour checks below hold for both.
    EXPECT_EQ(hl->InvalidSymbolAttri, hl->NonReservedKeyAttri);
    EXPECT_EQ(hl->InvalidSymbolAttri->StoredName(), "Invalid symbol");
    EXPECT_EQ(hl->InvalidSymbolAttri->Foreground(), clNavy);
    EXPECT_EQ(hl->VariableAttri->StoredName(), "Variable");
    EXPECT_EQ(hl->VariableAttri->Foreground(), clMaroon);
    TSynEditStringList lines("@$a");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    // This already stands on the first token, so the '@' is read before any call to Next and the
    // variable after one.
    hl->StartAtLineIndex(0);
    EXPECT_EQ(hl->GetTokenAttribute(), hl->InvalidSymbolAttri);
    hl->Next();
    EXPECT_EQ(hl->GetTokenAttribute(), hl->VariableAttri);
}

TEST(PhpHighlighter, EveryKeywordIsReserved) {
    const char* words[] = {"__FILE__", "__LINE__", "and", "array", "break", "case", "cfunction", "class", "const",
                           "continue", "default", "die", "do", "double", "echo", "else", "elseif", "empty", "endfor",
                           "endif", "endswitch", "endwhile", "eval", "exit", "extends", "false", "float", "for",
                           "function", "global", "highlight_file", "highlight_string", "if", "include", "int",
                           "integer", "isset", "list", "new", "object", "old_function", "or", "print", "real",
                           "require", "return", "show_source", "static", "string", "switch", "true", "unset", "var",
                           "while", "xor"};
    auto hl = CreateHighlighter<TSynPHPSyn>();
    // An assertion that stops the test, because the loop below indexes the list up to 54. A new
    // keyword needs this count, the loop bound and the words array changed together.
    ASSERT_EQ(hl->Keywords().Count(), 55);
    std::string text;
    // One word per line, so that line i of the scan holds words[i].
    for (const char* w : words) text += std::string(w) + "\n";
    Scanned s(text);
    for (int i = 0; i < 55; ++i) {
        EXPECT_EQ(s.Tokens(i), std::string("6:") + words[i]);
        EXPECT_EQ(hl->Keywords()[i], words[i]);  // the list keeps its order
    }
}

TEST(PhpHighlighter, ConsistentOverEditsAndBadInput) {
    // The last text leaves brace forms, a comment and strings open at line ends and adds unmatched
    // closing braces, so the scan has to carry unfinished states across lines.
    const std::string texts[] = {
        "<?php\n/* a\n b */ $x = \"s $y->z\n{$w[1]}\";\n// c\n// d\nif ($a) {\n  echo 'q\nr';\n}\n",
        CreateHighlighter<TSynPHPSyn>()->GetSampleSource(),
        "\"{$a\n\"\n\x01\x02\x7F\xFF\xC3\n$\n{\n\"${\n\n}}}}}\n/*\n\n\"\\\n\\\"",
    };
    for (const auto& t : texts)
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynPHPSyn>(); }, t), "") << t;
    // The explicit length keeps the embedded NULs, since building from the bare literal would stop
    // at the first one. It counts all 17 characters and must follow any change to the text.
    std::string withNul("\"a\0b $c\0\"\n/*\0*/ x", 17);
    EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynPHPSyn>(); }, withNul), "");
    EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TSynPHPSyn>(); }, "\"a\r\n$b\r\n\"\r\n",
                                       TSynLineBreakStyle::CRLF),
              "");
}
