/*
 * Feeds short texts to highlighters built on the common fold highlighter and compares the tokens
 * of a line, the scan state kept at a line's end, and the fold nodes. Tokens are written as
 * kind:text entries joined by a blank, so a one-space token shows as 16: followed by two blanks.
 * State travels from line to line: a string or comment left open sets the RangeKind the next line
 * starts from, and 0 stands for plain code. Open blocks lie on a stack. When a block's end is
 * noticed one line late, the later line records a negative pending close, which is counted for the
 * line before.
 */
#include "editor/highlighters/common_fold_highlighter.h"

#include "editor/highlighters/keyword_list.h"
#include "foundation/text/strings.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"
#include "support/highlighter_checks.h"
#include "test_highlighters.h"

#include <gtest/gtest.h>

using namespace orvik;
using hltest::LineTokens;

namespace {

// The common scanned highlighter, over the test highlighter unless named.
template <class T = TTestSyn>
struct Scanned : hltest::Scanned<T> {
    // No parameter mentions T, so deduction falls back to the default argument and a plain Scanned
    // s(text) uses TTestSyn. Another highlighter has to be named in angle brackets.
    explicit Scanned(const std::string& text, TSynLineBreakStyle style = TSynLineBreakStyle::LF)
        : hltest::Scanned<T>(text, style) {}
};

}  // namespace

// Words -------------------------------------------------------------------------------------

TEST(CommonFoldHighlighter, KeywordAfterPointIsIdentifier) {
    // The word if is scanned twice: at the start it is found in the keyword list and gets kind 6,
    // after the point it stays an identifier of kind 1. The keyword while shows that the effect
    // ends with that one word.
    Scanned s("if a.if while\n");
    EXPECT_EQ(s.Tokens(0), "6:if 16:  1:a 20:. 1:if 16:  6:while");
}

// The lookup ignores case but the token text keeps the spelling of the source, so four spellings
// of one entry give four different texts of the same kind 6.
TEST(CommonFoldHighlighter, CaseInsensitiveFindsLowerCaseEntryInAnyCase) {
    Scanned<TTestCaseInsensitiveSyn> s("Dim DIM dim dIm If\n");
    EXPECT_EQ(s.Tokens(0), "6:Dim 16:  6:DIM 16:  6:dim 16:  6:dIm 16:  1:If");
    Scanned<TTestSyn> cs("Dim dim\n");  // case-sensitive: no keyword here at all
    EXPECT_EQ(cs.Tokens(0), "1:Dim 16:  1:dim");
}

// Entries are added through both overloads, a list of words and a comma-separated string. With zap
// stored first as 7 and then as 3, the lookup must give 7, so the order of the AddKeywords calls
// matters to callers that overlap.
TEST(CommonFoldHighlighter, FirstEqualKeywordEntryWins) {
    Scanned s("x\n");
    s.Hl->AddKeywords({"zap"}, false, 7);
    s.Hl->AddKeywords("zap, zip", false, 3);
    int len = 0;
    const char* word = "zap";
    EXPECT_EQ(s.Hl->KeywordKind(word, len), 7);
    EXPECT_EQ(len, 3);
    // The lookup measures the word itself and stops at the first character that cannot belong to
    // it: zip+ matches zip, and len comes back as 3 without the plus.
    EXPECT_EQ(s.Hl->KeywordKind("zip+", len), 3);
    EXPECT_EQ(len, 3);
    EXPECT_TRUE(s.Hl->IsKeyword("zap"));   // 7 is a reserved kind
    EXPECT_FALSE(s.Hl->IsKeyword("zip"));  // 3 is not
    EXPECT_FALSE(s.Hl->IsKeyword(""));
    // The kind travels as the entry's object of the string list.
    EXPECT_EQ(ObjToInt(s.Hl->Keywords().GetObject(s.Hl->Keywords().IndexOf("zap"))), 7);
}

// Lookup results must follow each change of the list. Switching case sensitivity, replacing an
// entry's object and deleting an entry all happen after a first lookup, so an index kept from
// before the change would give the old kind.
TEST(CommonFoldHighlighter, KeywordListIndexFollowsEdits) {
    TSynKeywordList list;
    list.AddKeyword("Alpha", 6);
    // The second argument is the kind returned when no entry matches. That is why alpha gives 1
    // while case counts, 6 once it does not, and 1 again after the entry is deleted.
    EXPECT_EQ(list.FindKind("Alpha", 1), 6);
    EXPECT_EQ(list.FindKind("alpha", 1), 1);
    list.SetCaseSensitive(false);
    EXPECT_EQ(list.FindKind("alpha", 1), 6);
    list.PutObject(0, IntToObj(9));
    EXPECT_EQ(list.FindKind("alpha", 1), 9);
    list.Delete(0);
    EXPECT_EQ(list.FindKind("alpha", 1), 1);
}

// FindKindLowered must give what FindKind gives for a lowered copy of the word. With a
// case-sensitive list, DIV lowers to div and is found as 6, while TABLE lowers to table, differs
// from the stored Table and gives the fallback 1.
TEST(CommonFoldHighlighter, LoweredLookupAnswersAsALookupOfTheLowerCaseCopy) {
    for (const bool caseSensitive : {false, true}) {
        TSynKeywordList list;
        list.SetCaseSensitive(caseSensitive);
        list.AddKeyword("div", 6);
        list.AddKeyword("Table", 7);
        list.AddKeyword("font-size", 8);
        list.AddKeyword("h1", 9);
        // Besides spellings of stored words, the probes hold a prefix, a longer word, the empty
        // word and bytes above 127, where a comparison by length or by letter case could differ
        // between the two calls.
        for (const char* word : {"div", "DIV", "Div", "table", "TABLE", "Table", "FONT-SIZE", "font-sizE", "H1", "h1",
                                 "di", "divs", "", "dIv1", "t\xe4" "ble", "\xc4"}) {
            EXPECT_EQ(list.FindKindLowered(word, 1), list.FindKind(LowerCase(word), 1)) << word << " case-sensitive " << caseSensitive;
        }
    }
}

// Strings -----------------------------------------------------------------------------------

TEST(CommonFoldHighlighter, UnterminatedStringEndsWithItsLine) {
    Scanned s("a \"bc\" 'd\ne\n");
    EXPECT_EQ(s.Tokens(0), "1:a 16:  17:\"bc\" 16:  17:'d");
    EXPECT_EQ(s.RangeKind(0), 0u);
    EXPECT_EQ(s.Tokens(1), "1:e");
}

TEST(CommonFoldHighlighter, BackslashContinuesDoubleQuotedString) {
    Scanned s("x = \"ab\\\ncd\" y\n");
    EXPECT_EQ(s.RangeKind(0), unsigned(rkDoubleQuoted));
    EXPECT_EQ(s.Tokens(1), "17:cd\" 16:  1:y");
    EXPECT_EQ(s.RangeKind(1), 0u);
    EXPECT_EQ(s.Range(1)->NestFoldStackSize(), 0);
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 1);
    // An escaped backslash at the end does not continue.
    Scanned t("\"ab\\\\\nc\n");
    EXPECT_EQ(t.RangeKind(0), 0u);
}

TEST(CommonFoldHighlighter, EmptyLineEndsContinuedStringAndItsBlock) {
    Scanned s("x = 'ab\\\n\nz\n");
    EXPECT_EQ(s.RangeKind(0), unsigned(rkSingleQuoted));
    EXPECT_EQ(s.RangeKind(1), 0u);
    EXPECT_EQ(s.Range(1)->NestFoldStackSize(), 0);  // no block left open
    EXPECT_EQ(s.Range(1)->PendingCloses, -1);       // closed on behalf of line 0
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 0);
    EXPECT_EQ(s.Tokens(2), "1:z");
    auto nodes = s.Nodes(0);
    ASSERT_EQ(nodes->Count(), 2);  // the string's block opens and ends on its own line
    EXPECT_TRUE(nodes->Item(0).Has(sfaOneLineOpen));
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), -1);  // a one-line block of type 4 cannot be folded
}

TEST(CommonFoldHighlighter, TemplateStringSpansEmptyLinesAndFoldsFirstToLast) {
    Scanned s("a = `one\n\n\ntwo` + b\nc\n");
    EXPECT_EQ(s.RangeKind(0), unsigned(rkTemplate));
    EXPECT_EQ(s.RangeKind(1), unsigned(rkTemplate));
    EXPECT_EQ(s.RangeKind(2), unsigned(rkTemplate));
    EXPECT_EQ(s.RangeKind(3), 0u);
    EXPECT_EQ(s.Tokens(1), "");
    EXPECT_EQ(s.Tokens(3), "17:two` 16:  20:+ 16:  1:b");
    auto nodes = s.Nodes(0);
    ASSERT_EQ(nodes->Count(), 1);
    EXPECT_EQ(nodes->Item(0).FoldType, ftMultiLineString);
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 3);
    EXPECT_EQ(s.Hl->FoldLineLength(0, 0), 3);
}

TEST(CommonFoldHighlighter, ClosedTripleQuotedStringIsOneTokenAndOneLineBlock) {
    // An escaped quote never begins the closing three.
    Scanned s("x \"\"\"a \"q\" \\\"\"\" \"\"\" b\n");
    EXPECT_EQ(s.Tokens(0), "1:x 16:  18:\"\"\"a \"q\" \\\"\"\" \"\"\" 16:  1:b");
    EXPECT_EQ(s.RangeKind(0), 0u);
    auto nodes = s.Nodes(0);
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_EQ(nodes->Item(0).FoldType, ftMultiLineString);
    EXPECT_TRUE(nodes->Item(0).Has(sfaOneLineOpen | sfaSingleLine));
    // Masking the raw action bits and expecting zero proves that neither flag is set.
    EXPECT_FALSE(nodes->Item(0).FoldAction & (sfaFold | sfaMultiLine));
    EXPECT_TRUE(nodes->Item(1).Has(sfaOneLineClose));
    EXPECT_EQ(s.Hl->FoldOpenCount(0), 0);
}

TEST(CommonFoldHighlighter, TripleQuotedStringAcrossLines) {
    Scanned s("'''a\nb ''' c\n");
    EXPECT_EQ(s.RangeKind(0), unsigned(rkTripleSingle));
    EXPECT_EQ(s.Tokens(0), "18:'''a");
    EXPECT_EQ(s.Tokens(1), "18:b ''' 16:  1:c");
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 1);
}

TEST(CommonFoldHighlighter, RawFlagKeepsBackslashOrdinary) {
    Scanned s("x\n");
    TSynEditStringList lines("\"a\\\nb\n");
    s.Hl->SetCurrentLines(&lines);
    s.Hl->StartAtLineIndex(0);
    s.Hl->SetRangeFlags(rfRawString, true);
    s.Hl->ScanString();
    EXPECT_EQ(s.Hl->RangeKind, 0u);  // a raw string does not continue
    EXPECT_EQ(s.Hl->RangeFlags & rfRawString, 0u);
}

TEST(CommonFoldHighlighter, OtherCharactersAndSpecialBytes) {
    // The two-byte and the three-byte UTF-8 character form one token of kind 49. The literal is
    // split before b because b is a hex digit and would otherwise be read as part of the escape
    // \xAC.
    Scanned s(std::string("a\xC3\xA9\xE2\x82\xAC" "b @x\x7F\n"));
    EXPECT_EQ(s.Tokens(0), "1:a 49:\xC3\xA9\xE2\x82\xAC 1:b 16:  49:@ 1:x 49:\x7F");
    // The explicit length 3 keeps the zero byte in the text; a plain literal would stop there. The
    // scanner must treat such a byte as a character of the line and not as its end.
    Scanned n(std::string("a\0b", 3) + "\n");
    EXPECT_EQ(n.Tokens(0), std::string("1:a 49:") + std::string(1, '\0') + " 1:b");
    // A CR inside an LF text stays in its line as a space token.
    Scanned cr("a\rb\r\nc\n");
    EXPECT_EQ(cr.Lines.Count(), 2);
    EXPECT_EQ(cr.Tokens(0), "1:a 16:\r 1:b 16:\r");
    EXPECT_EQ(cr.Tokens(1), "1:c");
}

TEST(CommonFoldHighlighter, NumbersSymbolsAndAttributes) {
    Scanned s("12.5.1+=-x\n");
    // The number takes further points and digits, so 12.5.1 stays whole, and neighbouring symbols
    // are joined into one token, +=-.
    EXPECT_EQ(s.Tokens(0), "12:12.5.1 20:+=- 1:x");
    s.Hl->StartAtLineIndex(0);
    // StartAtLineIndex already makes the first token current, so its attribute can be read before
    // the first call of Next.
    EXPECT_EQ(s.Hl->GetTokenAttribute(), s.Hl->NumberAttri);
    s.Hl->Next();
    EXPECT_EQ(s.Hl->GetTokenAttribute(), s.Hl->SymbolAttri);
    EXPECT_EQ(s.Hl->GetDefaultAttribute(SYN_ATTR_COMMENT), s.Hl->CommentAttri);
    EXPECT_EQ(s.Hl->GetDefaultAttribute(99), nullptr);
    EXPECT_EQ(s.Hl->CommentAttri->Foreground(), 0x808080);
    EXPECT_EQ(s.Hl->CommentAttri->Style(), fsItalic);
    EXPECT_EQ(s.Hl->NonReservedKeyAttri->Foreground(), 0x800000);
    EXPECT_EQ(s.Hl->StringAttri->Foreground(), 0xFF0000);
    EXPECT_EQ(s.Hl->SymbolAttri->Foreground(), 0x0000FF);
    // Sorted by stored name without regard to case.
    std::string names;
    for (int i = 0; i < s.Hl->AttrCount(); ++i) names += s.Hl->Attribute(i)->StoredName() + ";";
    EXPECT_EQ(names, "Comment;Identifier;Non-reserved keyword;Number;Reserved word;Space;String;Symbol;");
}

// Runs and folds -----------------------------------------------------------------------------

TEST(CommonFoldHighlighter, CommentRuns) {
    struct Case {
        const char* text;
        int endLine;  // of the fold opened on line 0; -1: none foldable
        int opens;    // nodes of line 0
    } cases[] = {
        {"# a\n# b\nx\n", 1, 1},        // two comment lines then code
        {"# a\n\nx\n", 0, 2},           // empty second line: the run ends on line 0 (one-line)
        {"# a\n   \n# b\nx\n", 2, 1},   // spaces only: the run goes on
        {"x # a\n# b\n", -1, 0},        // a comment after code opens no run
        {"  # a\n  # b\n  y\n", 1, 1},  // indented comments
    };
    for (const auto& c : cases) {
        Scanned s(c.text);
        auto nodes = s.Nodes(0);
        EXPECT_EQ(nodes->Count(), c.opens) << c.text;
        if (c.opens) {
            EXPECT_EQ(nodes->Item(0).FoldType, ftCommentRun) << c.text;
        }
        if (c.endLine > 0) {
            EXPECT_EQ(s.Hl->FoldEndLine(0, 0), c.endLine) << c.text;
        } else if (c.endLine == 0) {
            EXPECT_TRUE(nodes->Item(0).Has(sfaOneLineOpen | sfaFoldHide)) << c.text;
            EXPECT_FALSE(nodes->Item(0).FoldAction & sfaFoldFold) << c.text;  // may be hidden, not folded
            EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 0) << c.text;
        } else {
            EXPECT_EQ(s.Hl->FoldOpenCount(0), 0) << c.text;
        }
        // Runs depend on neighbouring lines, so each text is also scanned by other routes. An
        // empty result means that they agreed.
        EXPECT_EQ(hltest::CheckConsistency([] { return CreateHighlighter<TTestSyn>(); }, c.text), "") << c.text;
    }
}

TEST(CommonFoldHighlighter, CommentRunFoldsByBothModes) {
    Scanned s("# a\n# b\nx\n");
    auto nodes = s.Nodes(0);
    EXPECT_TRUE(nodes->Item(0).Has(sfaOpen | sfaOpenFold | sfaFold | sfaFoldFold | sfaFoldHide | sfaMultiLine));
    auto close = s.Nodes(1);
    ASSERT_EQ(close->Count(), 1);  // the close lands on the run's last line
    EXPECT_TRUE(close->Item(0).Has(sfaClose | sfaCloseFold));
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 1);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(1), 0);
    EXPECT_EQ(s.Hl->FoldBlockMinLevel(1), 0);
    EXPECT_EQ(s.Hl->PendingCloseCount(2), -1);
    EXPECT_EQ(s.Hl->PendingCloseCount(99), 0);
}

TEST(CommonFoldHighlighter, BracketPairOnOneLineIsSingleLinePair) {
    Scanned s("a { b } c\n{\n}\n");
    auto nodes = s.Nodes(0);
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_TRUE(nodes->Item(0).Has(sfaOpen | sfaOneLineOpen | sfaSingleLine));
    EXPECT_FALSE(nodes->Item(0).FoldAction & (sfaFold | sfaOpenFold | sfaFoldFold));
    EXPECT_TRUE(nodes->Item(1).Has(sfaClose | sfaOneLineClose));
    EXPECT_FALSE(nodes->Item(1).FoldAction & (sfaFold | sfaCloseFold));
    EXPECT_EQ(s.Hl->FoldOpenCount(0), 0);
    EXPECT_EQ(s.Hl->FoldEndLine(1, 0), 2);
    EXPECT_EQ(s.Hl->FoldEndLine(1, 1), -1);
}

TEST(CommonFoldHighlighter, NodesOnlyForLinesUpTo500Characters) {
    for (int len : {500, 501}) {
        // Two braces around len - 2 blanks make a line of exactly len characters, so the loop
        // tests both sides of the limit: 500 gives two nodes, 501 none.
        std::string line = "{" + std::string(std::size_t(len - 2), ' ') + "}";
        Scanned s(line + "\nx\n");
        EXPECT_EQ(s.Nodes(0)->Count(), len <= 500 ? 2 : 0) << len;
    }
}

TEST(CommonFoldHighlighter, LastLineClosesEveryBlock) {
    Scanned s("{\n{ {\n");
    auto nodes = s.Nodes(1);
    ASSERT_EQ(nodes->Count(), 5);
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(nodes->Item(i).Has(sfaClose | sfaLastLineClose)) << i;
    }
    EXPECT_FALSE(nodes->Item(1).FoldAction & sfaLastLineClose);
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 1);
}

// Surplus closing braces must not take the stack or the level below zero, and they leave no nodes
// behind.
TEST(CommonFoldHighlighter, ClosingWithNothingOpenDoesNothing) {
    Scanned s("} }\nx\n");
    EXPECT_EQ(s.Range(0)->NestFoldStackSize(), 0);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 0);
    EXPECT_EQ(s.Nodes(0)->Count(), 0);
    EXPECT_EQ(s.Hl->TopFoldBlockType(), SynNoFoldBlock);
}

// The fold type depends on where the comment begins: first on its line it is ftBlockComment, after
// code it is ftInlineComment5.
TEST(CommonFoldHighlighter, BlockCommentsStartingALineOrAfterCode) {
    Scanned s("/* a\nb */\nx /* c\n*/\n");
    auto n0 = s.Nodes(0);
    ASSERT_EQ(n0->Count(), 1);
    EXPECT_EQ(n0->Item(0).FoldType, ftBlockComment);
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 1);
    EXPECT_EQ(s.Nodes(2)->Item(0).FoldType, ftInlineComment5);
    EXPECT_EQ(s.RangeKind(0), unsigned(rkBlockComment));
}

namespace {
// Fold types past the configuration entries and a root type of its own.
class TWideTypesSyn : public TTestSyn {
public:
    int RootFoldBlockType() const override { return 8; }
    // Puts own routines into the table for two characters and passes the others to the base class,
    // so that braces, words and blanks scan as in TTestSyn.
    void ScanChar(unsigned char ch) override {
        if (ch == '<') ScanTable[ch] = MakeScanProc<&TWideTypesSyn::OpenWide>(this);
        else if (ch == '>') ScanTable[ch] = MakeScanProc<&TWideTypesSyn::OpenHidden>(this);
        else TTestSyn::ScanChar(ch);
    }
    // A scan routine sets the token kind and moves ScanPos past what it has read; without that
    // step the scan would stay on the same character.
    void OpenWide() {
        TokenKind = tkSymbol;
        ++ScanPos;
        StartCodeFoldBlock(51);
    }
    void OpenHidden() {  // nests without raising the level
        TokenKind = tkSymbol;
        ++ScanPos;
        StartCodeFoldBlock(3 + 9, false);
    }
};
}  // namespace

TEST(CommonFoldHighlighter, FoldTypesBeyondConfigurationAndRootType) {
    Scanned<TWideTypesSyn> s("<\n>\n}\n}\n");
    EXPECT_EQ(s.Hl->GetFoldConfigCount(), 8);
    EXPECT_EQ(s.Hl->FoldConfig(51), nullptr);
    EXPECT_FALSE(s.Hl->IsFoldConfigEnabled(51));
    EXPECT_FALSE(s.Hl->IsFoldConfigEnabled(-1));
    auto nodes = s.Nodes(0);
    ASSERT_EQ(nodes->Count(), 1);
    EXPECT_EQ(nodes->Item(0).FoldType, 51);
    EXPECT_TRUE(nodes->Item(0).Has(sfaFold | sfaFoldFold));
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 1);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(1), 1);  // the hidden block does not raise it
    auto hidden = s.Nodes(1);
    ASSERT_EQ(hidden->Count(), 1);
    EXPECT_EQ(hidden->Item(0).FoldType, 12);
    // The multi-line flag is masked out, and what remains must be exactly sfaOpen, so any fold
    // flag added to a hidden block fails here.
    EXPECT_EQ(hidden->Item(0).FoldAction & ~sfaMultiLine, sfaOpen);  // nests, never folds
    EXPECT_EQ(hidden->Item(0).FoldLvlEnd, hidden->Item(0).FoldLvlStart);
    EXPECT_EQ(s.Hl->FoldOpenCount(1), 0);
    auto hiddenClose = s.Nodes(2);
    ASSERT_EQ(hiddenClose->Count(), 1);
    EXPECT_EQ(hiddenClose->Item(0).FoldAction & ~sfaMultiLine, sfaClose);
    EXPECT_EQ(s.Range(1)->NestFoldStackSize(), 2);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(2), 1);  // closes the hidden block
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(3), 0);
    EXPECT_EQ(s.Hl->FoldEndLine(0, 0), 3);
    s.Hl->StartAtLineIndex(3);
    s.Hl->NextToEol();
    EXPECT_EQ(s.Hl->TopFoldBlockType(), 8);  // nothing open: the root type
}

namespace {
class TSparseTableSyn : public TSynCommonFoldHighlighter {
public:
    void ScanChar(unsigned char ch) override {
        if (ch != '!') TSynCommonFoldHighlighter::ScanChar(ch);  // leaves '!' without a routine
    }
};
}  // namespace

// With no routine in the table for this character, the scan must still step over it: it becomes a
// token of kind 49 and b after it is found as usual.
TEST(CommonFoldHighlighter, EmptyTableEntryScansAnOrdinaryCharacter) {
    Scanned<TSparseTableSyn> s("a!b\n");
    EXPECT_EQ(s.Tokens(0), "1:a 49:! 1:b");
}
