// Rescans after edits, bad input, derived highlighters, shared instances, attribute storage,
// indentation and comment folding.
#include "editor/highlighters/common_fold_highlighter.h"
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/keyword_list.h"
#include "editor/highlighters/multi_highlighter_base.h"
#include "foundation/settings/ini_files.h"
#include "platform/synedit/fold_view.h"
#include "platform/synedit/range_list.h"
#include "platform/synedit/text_lines.h"
#include "support/highlighter_checks.h"
#include "support/test_util.h"
#include "test_highlighters.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace orvik;

namespace {

// Returns the base type so that the function itself can serve as the factory for CheckConsistency
// and RandomEditsMatchFreshScan.
std::unique_ptr<TSynCommonFoldHighlighter> MakeTest() { return CreateHighlighter<TTestSyn>(); }

}  // namespace

// Consistency and bad input -----------------------------------------------------------------

TEST(HighlighterConsistency, OrdinaryAndBadInput) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    // A fixed seed makes mt19937 give the same sequence on every run, so a failure on the noise
    // text can be repeated.
    std::mt19937 rng(7);
    std::string noise;
    const char alphabet[] = "ab {}\"'`\\#/*\n\r\t\x80\xC3\xFF\x00 12.";
    // sizeof counts the NUL inside the alphabet, where strlen would stop. Taking one off leaves
    // out just the closing terminator, so the inner NUL can still be drawn.
    for (int i = 0; i < 4000; ++i) noise += alphabet[rng() % (sizeof alphabet - 1)];
    // The string with embedded NULs is given its length of 9, because construction from a plain
    // char pointer would end after the "a".
    const std::string cases[] = {
        "# a\n# b\nif x {\n  y = \"s\\\n  t\"\n}\n`tpl\n\n`\n'''q\n'''\n/* c\n*/ z\n",
        binary,
        std::string("a\0b\0\0{\n}\0", 9),
        "\xC3\x28 \xA0\xA1 \xE2\x82 \xF0\x28\x8C\xBC \xFF\xFE\n\xC3",
        noise,
        "\"unterminated\\",
        "",
        "\n\n\n",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(hltest::CheckConsistency(MakeTest, text), "") << hltest::Escaped(text.substr(0, 80));
        // The same text again with the other line break style, since a result must not depend on
        // which one the buffer uses.
        EXPECT_EQ(hltest::CheckConsistency(MakeTest, text, TSynLineBreakStyle::CRLF), "");
    }
}

TEST(HighlighterConsistency, OneMegabyteLine) {
    std::string big;
    big.reserve(1 << 20);
    const std::string chunk = "a = {\"x\\\" y\", 'z', `t`, /* c */ 12.5e3 } \xC3\xA9\t";
    while (big.size() < (1u << 20)) big += chunk;
    std::string errors;
    // big has no line break of its own, so the buffer is one huge line followed by two short ones,
    // which gives the 3 scanned lines expected below.
    TSynEditStringList lines(big + "\nnext { \n}\n");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    EXPECT_EQ(hl->ScanRanges(), 3);
    auto tokens = hltest::LineTokens(*hl, 0, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_GT(tokens.size(), 1000u);
    EXPECT_EQ(hl->FoldNodeInfo(0)->Count(), 0);  // too long for fold nodes
    EXPECT_EQ(hl->FoldEndLine(1, 0), 2);
}

// Ranges and rescans ---------------------------------------------------------------------------

TEST(HighlighterRanges, FreshBufferReportsChangeOnEveryLine) {
    TSynEditStringList lines("a\nb\nc\n");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    // A line has to be started and run to its end before UpdateRangeInfoAtLine, which compares the
    // range reached there with the stored one. The first call stores it and reports a change, and
    // the second finds it equal.
    for (int i = 0; i < 3; ++i) {
        hl->StartAtLineIndex(i);
        hl->NextToEol();
        EXPECT_TRUE(hl->UpdateRangeInfoAtLine(i)) << i;  // equal to the cleared range, still a change
        EXPECT_FALSE(hl->UpdateRangeInfoAtLine(i)) << i;
    }
}

TEST(HighlighterRanges, EqualRangesAreOneObject) {
    TSynEditStringList lines("a\nb\n{\n{\n}\n}\n");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    auto* ranges = hl->CurrentRanges();
    EXPECT_EQ(ranges->Range(0), ranges->Range(1));
    EXPECT_EQ(ranges->Range(1), ranges->Range(5));
    EXPECT_NE(ranges->Range(2), ranges->Range(3));
    EXPECT_EQ(hl->RangeId(ranges->Range(0)), hl->RangeId(ranges->Range(5)));
    EXPECT_EQ(hl->RangePool().ById(hl->RangeId(ranges->Range(3))), ranges->Range(3));
}

TEST(HighlighterRanges, RescanStopsWhereRangesAgree) {
    TSynEditStringList lines;
    for (int i = 0; i < 10; ++i) lines.Add(i == 6 ? "*/ q" : "x");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    EXPECT_EQ(hl->ScanRanges(), 10);
    // Nothing was edited since the full scan, so no line is left to do.
    EXPECT_EQ(hl->ScanRanges(), 0);
    lines.Put(4, "y z");  // no range changes
    EXPECT_EQ(hl->ScanRanges(), 1);
    lines.Put(2, "/* open");  // lines 2..5 change, 6 agrees again
    EXPECT_EQ(hl->ScanRanges(), 5);
    EXPECT_EQ(hl->CurrentRanges()->Range(5)->RangeType, unsigned(rkBlockComment));
    EXPECT_EQ(hl->CurrentRanges()->Range(6)->RangeType, 0u);
    lines.Put(2, "x");
    EXPECT_EQ(hl->ScanRanges(), 5);
    lines.Insert(0, "z");
    EXPECT_EQ(hl->ScanRanges(), 2);  // the new line and the one after it
    lines.Delete(0);
    // After the deletion the line that moved up to index 0 is checked once, and its range agrees
    // at once.
    EXPECT_EQ(hl->ScanRanges(), 1);
}

TEST(HighlighterRanges, LinesDestroyedBeforeHighlighter) {
    auto hl = MakeTest();
    {
        TSynEditStringList lines("a\n");
        hl->SetCurrentLines(&lines);
        hl->ScanRanges();
    }
    // The highlighter outlives its lines here, so it has to drop its pointer when they are
    // destroyed. A scan without lines then returns 0.
    EXPECT_EQ(hl->CurrentLines(), nullptr);
    EXPECT_EQ(hl->ScanRanges(), 0);
    TSynEditStringList other("b\n");
    {
        // The opposite order: the highlighter is attached and also made current, then dies while
        // the lines live on.
        auto h2 = MakeTest();
        h2->AttachToLines(&other);
        h2->SetCurrentLines(&other);
    }
    other.Add("c");  // the destroyed highlighter's list is gone from the lines
    EXPECT_EQ(other.Count(), 2);
}

// Derived highlighters -------------------------------------------------------------------------

namespace {

// Overrides the hooks a derived highlighter can use: the scan table, the identifier set, the
// keywords and the fold calls. The fold overrides log to Seen and then pass the call on, so
// folding itself stays that of the base class.
class TDerivedSyn : public TSynCommonFoldHighlighter {
    SYN_DECLARE_CLASS(TDerivedSyn)
public:
    // LoadKeywords reads FExtra, so it may run only after this constructor has initialised the
    // member.
    TDerivedSyn() : FExtra("zap") {}
    // Sets the table entry for one character. Characters not named here go to the base class, and
    // without that last branch they would get no entry from this class.
    void ScanChar(unsigned char ch) override {
        if (ch == '%') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanLineComment>(this);
        else if (ch == '{') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanOpenBrace>(this);
        else if (ch == '}') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanCloseBrace>(this);
        else if (ch == '"') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanTripleQuotedString>(this);
        else if (ch == '$') ScanTable[ch] = MakeScanProc<&TSynCommonFoldHighlighter::ScanDefault>(this);
        else TSynCommonFoldHighlighter::ScanChar(ch);
    }
    // Starts from the base set and adds '$', so that "$a$b" stays one token. The set alone isn't
    // enough: ScanChar must also route '$', because the table entry decides how a token that
    // begins with it is scanned.
    TSynIdentChars GetIdentChars() const override {
        auto t = TSynCommonFoldHighlighter::GetIdentChars();
        t['$'] = true;
        return t;
    }
    // Registers "zap" under kind 7, the number by which the tests below recognise that this
    // override ran.
    void LoadKeywords(int arg) override { AddKeywords(FExtra, true, 7); }
    void StartCodeFoldBlock(int blockType, bool increaseLevel) override {
        Seen.push_back("open " + std::to_string(blockType));
        TSynCommonFoldHighlighter::StartCodeFoldBlock(blockType, increaseLevel);
    }
    void EndCodeFoldBlock(bool decreaseLevel) override {
        // The type is read before the base call, because that call closes the block and the top
        // would then be a different one.
        Seen.push_back("close " + std::to_string(TopFoldBlockType()));
        TSynCommonFoldHighlighter::EndCodeFoldBlock(decreaseLevel);
    }
    std::string FExtra;
    std::vector<std::string> Seen;
};
SYN_DEFINE_CLASS(TDerivedSyn, TSynCommonFoldHighlighter)

// Stands for a lexer client that takes symbols one character at a time.
struct TSymbolSplitter {
    // Borrowed, not owned.
    TSynCommonFoldHighlighter* Hl;
    // Moves on by exactly one character, so each symbol becomes a token of its own. Without the
    // step ScanPos would stay on the same character.
    void SymbolToken() {
        Hl->TokenKind = tkSymbol;
        ++Hl->ScanPos;
    }
};

}  // namespace

TEST(DerivedHighlighter, ScanCharIdentSetAndLoadKeywordsReachDerivedClass) {
    auto hl = CreateHighlighter<TDerivedSyn>();
    TSynEditStringList lines("zap $a$b x % c\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string out;
    for (auto& t : hltest::LineTokens(*hl, 0)) out += std::to_string(t.Kind) + ":" + t.Text + " ";
    // Each token is written as kind, colon, text and a space, so a blank of kind 16 shows as "16:"
    // and two spaces. The line covers one change each: "zap" the keyword, "$a$b" the identifier
    // set, and "% c" the comment routine chosen in ScanChar.
    EXPECT_EQ(out, "7:zap 16:  1:$a$b 16:  1:x 16:  0:% c ");
    EXPECT_TRUE(hl->IdentTable['$']);
}

TEST(DerivedHighlighter, UsedBeforeAfterConstructionStillSetsUp) {
    // Virtual calls made in a base constructor don't reach TDerivedSyn, so set-up that needs the
    // overrides has to happen later. Made directly like this, the object must do it by the time it
    // is used, and kind 7 shows that the keywords were loaded.
    TDerivedSyn hl;  // not made by CreateHighlighter
    TSynEditStringList lines("zap\n");
    hl.SetCurrentLines(&lines);
    hl.StartAtLineIndex(0);
    EXPECT_EQ(hl.GetTokenKind(), 7);
}

TEST(DerivedHighlighter, SwappedSymbolRoutineSplitsSymbols) {
    auto hl = CreateHighlighter<TTestSyn>();
    TSynEditStringList lines("a+=b\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    EXPECT_EQ(hltest::LineTokens(*hl, 0).size(), 3u);  // "+=" is one run
    // The swapped table entries keep a pointer to this object, so it must live as long as hl is
    // used for scanning.
    TSymbolSplitter splitter{hl.get()};
    // Identifies the routine by its code pointer, so the loop finds every character that
    // ScanSymbol handles without a list of those characters.
    const auto symbol = ScanRoutine<&TSynCommonFoldHighlighter::ScanSymbol>();
    int swapped = 0;
    for (auto& entry : hl->ScanTable)
        if (entry.Code == symbol) {
            entry = MakeScanProc<&TSymbolSplitter::SymbolToken>(&splitter);
            ++swapped;
        }
    EXPECT_GT(swapped, 10);
    EXPECT_FALSE(hl->ScanTable['#'].SameRoutine(hl->ScanTable['+']));  // other routines stay
    // LineTokens scans the line anew with the changed table. "a+=b" now gives a, +, = and b, which
    // is 4 tokens where there were 3.
    auto tokens = hltest::LineTokens(*hl, 0);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].Text, "+");
    EXPECT_EQ(tokens[2].Text, "=");
}

TEST(DerivedHighlighter, FoldOverridesSeeEachBlock) {
    auto hl = CreateHighlighter<TDerivedSyn>();
    TSynEditStringList lines("{ \"\"\"a\n\"\"\" }\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    // ScanRanges has already logged every block once. Clearing leaves only the calls from the two
    // lines walked by hand.
    hl->Seen.clear();
    hl->StartAtLineIndex(0);
    hl->NextToEol();
    hl->StartAtLineIndex(1);
    hl->NextToEol();
    const std::vector<std::string> expected = {"open 0", "open 4", "close 4", "close 0"};
    EXPECT_EQ(hl->Seen, expected);
}

TEST(SharedHighlighters, OneInstancePerClass) {
    int i1 = -1, i2 = -1;
    // The second argument receives the index of the shared instance. Equal indexes and equal
    // pointers on the second call show that nothing new was made.
    TSynCustomHighlighter* a = SharedHighlighter(TTestSyn::StaticClass(), i1);
    TSynCustomHighlighter* b = SharedHighlighter(TTestSyn::StaticClass(), i2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(i1, i2);
    EXPECT_EQ(a->ClassName(), "TTestSyn");
    auto* c = SharedHighlighter<TTestCaseInsensitiveSyn>();
    EXPECT_NE(static_cast<TSynCustomHighlighter*>(c), a);
    EXPECT_FALSE(c->GetCaseSensitive());
    EXPECT_EQ(SharedHighlighter(TSynCustomMultiHighlighter::StaticClass()), nullptr);  // abstract
    EXPECT_TRUE(TTestCaseInsensitiveSyn::StaticClass().InheritsFrom(TSynCommonFoldHighlighter::StaticClass()));
    bool refused = false;
    // Shared instances are refused on another thread. The exception is caught inside the worker,
    // because one that leaves a thread function ends the program, and the flag is read only after
    // join.
    std::thread worker([&] {
        try {
            SharedHighlighter<TTestSyn>();
        } catch (const Exception&) {
            refused = true;
        }
    });
    worker.join();
    EXPECT_TRUE(refused);
    // Comes last because a, b and c are borrowed pointers to the shared instances.
    FreeSharedHighlighters();
}

// Attributes in settings -------------------------------------------------------------------------

namespace {

// Owns both sub-highlighters, while the base class gets only a raw pointer to the default one.
class TTestMulti : public TSynCustomMultiHighlighter {
    SYN_DECLARE_CLASS(TTestMulti)
public:
    TTestMulti() {
        FSub = CreateHighlighter<TTestCaseInsensitiveSyn>();
        FDefault = CreateHighlighter<TTestSyn>();
        SetDefaultHighlighter(FDefault.get());
    }
    int SchemeCount() const override { return 2; }
    // Scheme 1 is counted by SchemeCount but has no highlighter, so code that walks the schemes
    // must accept null. Saving and loading in the test below go through this case.
    TSynCustomHighlighter* SchemeHighlighter(int index) const override { return index == 0 ? FSub.get() : nullptr; }
    std::unique_ptr<TTestCaseInsensitiveSyn> FSub;
    std::unique_ptr<TTestSyn> FDefault;
};
SYN_DEFINE_CLASS(TTestMulti, TSynCustomMultiHighlighter)

}  // namespace

TEST(HighlighterAttributes, RoundTripInClassSections) {
    TempDir dir;
    const std::string path = dir.Path() + "/hl.ini";
    {
        auto hl = CreateHighlighter<TTestSyn>();
        hl->CommentAttri->SetForeground(0x123456);
        hl->CommentAttri->SetStyle(fsBold | fsUnderline);
        hl->CommentAttri->SetStyleMask(fsStrikeOut);
        hl->KeyAttri->SetBackground(clWindowText);  // a system colour (negative)
        TIniFileUTF8 ini(path);
        SaveHighlighterAttributes(ini, *hl);
        EXPECT_EQ(ini.ReadInteger("TTestSyn_Comment", "Foreground", 0), 0x123456);
        // Styles are stored as the number of their combined bits: bold with underline is 5,
        // strikeout is 8. Changing the bit values would change the meaning of saved settings.
        EXPECT_EQ(ini.ReadInteger("TTestSyn_Comment", "Style", 0), 5);
        EXPECT_EQ(ini.ReadInteger("TTestSyn_Comment", "StyleMask", 0), 8);
        EXPECT_TRUE(ini.ValueExists("TTestSyn_Reserved word", "Background"));
        EXPECT_EQ(hl->CommentAttri->StoredName(), "TTestSyn_Comment");
        // Writes the file out before the second TIniFileUTF8 opens the same path. The block also
        // ends the first highlighter, so the values read later can only come from the file.
        ini.UpdateFile();
    }
    TIniFileUTF8 ini(path);
    auto fresh = CreateHighlighter<TTestSyn>();
    int changes = 0;
    // Counts notifications. Loading must announce the change, but the test doesn't fix how often.
    fresh->OnHighlightChanged = [&](TSynCustomHighlighter&) { ++changes; };
    LoadHighlighterAttributes(ini, *fresh);
    EXPECT_EQ(fresh->CommentAttri->Foreground(), 0x123456);
    EXPECT_EQ(fresh->CommentAttri->Style(), fsBold | fsUnderline);
    EXPECT_EQ(fresh->CommentAttri->StyleMask(), fsStrikeOut);
    EXPECT_EQ(fresh->KeyAttri->Background(), clWindowText);
    EXPECT_GT(changes, 0);
}

TEST(HighlighterAttributes, AbsentKeysChangeNothing) {
    TempDir dir;
    TIniFileUTF8 ini(dir.Path() + "/hl.ini");
    ini.WriteInteger("TTestSyn_String", "Style", 2);  // only this key
    auto hl = CreateHighlighter<TTestSyn>();
    LoadHighlighterAttributes(ini, *hl);
    // The stored 2 is read as italic. Colours of the same attribute that have no key keep their
    // defaults, so a partly filled section is valid.
    EXPECT_EQ(hl->StringAttri->Style(), fsItalic);
    EXPECT_EQ(hl->StringAttri->Foreground(), clBlue);     // kept
    EXPECT_EQ(hl->StringAttri->Background(), clNone);     // kept
    EXPECT_EQ(hl->CommentAttri->Foreground(), clGray);    // no section at all
    EXPECT_EQ(hl->CommentAttri->Style(), fsItalic);
}

TEST(HighlighterAttributes, MultiHighlighterTreatsItsSubHighlighters) {
    TempDir dir;
    TIniFileUTF8 ini(dir.Path() + "/hl.ini");
    auto multi = CreateHighlighter<TTestMulti>();
    multi->FSub->CommentAttri->SetForeground(0x010203);
    SaveHighlighterAttributes(ini, *multi);
    EXPECT_EQ(ini.ReadInteger("TTestCaseInsensitiveSyn_Comment", "Foreground", 0), 0x010203);
    EXPECT_TRUE(ini.SectionExists("TTestSyn_Comment"));
    EXPECT_FALSE(ini.SectionExists("TTestMulti_Comment"));  // the multi highlighter's own are not stored
    // Edits the default sub-highlighter's section, so that loading is tested through the default
    // one and saving through scheme 0.
    ini.WriteInteger("TTestSyn_Symbol", "Foreground", 0x0A0B0C);
    LoadHighlighterAttributes(ini, *multi);
    EXPECT_EQ(multi->FDefault->SymbolAttri->Foreground(), 0x0A0B0C);
}

// Services ---------------------------------------------------------------------------------------

TEST(HighlighterServices, TextIndent) {
    // A tab adds its full width and doesn't advance to the next tab stop: "\t \tx" with tab 3
    // gives 3 + 1 + 3 = 7. A control character counts as a blank one column wide. Text without a
    // visible character gives -1 and a first character of 0.
    struct Case {
        const char* text;
        int tab;
        int indent;
        char first;
    } cases[] = {
        {"abc", 4, 0, 'a'}, {"  x", 4, 2, 'x'}, {"\tx", 4, 4, 'x'}, {"\t \tx", 3, 7, 'x'},
        {"", 4, -1, 0},     {"  \t ", 4, -1, 0}, {"\x01y", 4, 1, 'y'},
    };
    for (const auto& c : cases) {
        // Starts as '?' so that blank text passes only if the function really writes 0.
        char first = '?';
        EXPECT_EQ(GetTextIndent(c.text, c.tab, first), c.indent) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(TextIndent(c.text, c.tab), c.indent);
        EXPECT_EQ(TextIndentOrZero(c.text, c.tab), c.indent < 0 ? 0 : c.indent);
        EXPECT_EQ(IsBlankText(c.text), c.indent < 0);
    }
}

TEST(HighlighterServices, FoldAndUnfoldCommentBlocks) {
    TSynEditStringList lines("# a\n# b\n{\n  x\n}\n/* c\n*/\n");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    for (int mode : {1, 2}) {
        // A new view for each mode, so that nothing collapsed in one pass counts in the next.
        TSynMemoryFoldView view(hl.get(), lines.Count());
        FoldCommentBlocks(view, 0, mode, lines.Count() - 1);
        ASSERT_EQ(view.Collapsed().size(), 2u) << mode;
        EXPECT_TRUE(view.IsFoldCollapsed(0, 0));
        EXPECT_TRUE(view.IsFoldCollapsed(5, 0));
        EXPECT_FALSE(view.IsFoldCollapsed(2, 0));  // the bracket block is no comment
        EXPECT_EQ(view.Collapsed().at({0, 0}), mode != 1);  // mode 1 folds, others hide
        UnfoldCommentBlocks(view, 0, lines.Count() - 1);
        EXPECT_TRUE(view.Collapsed().empty());
    }
    // Another highlighter class: nothing happens.
    TSynMemoryFoldView none(nullptr, 3);
    FoldCommentBlocks(none, 0, 1, 2);
    EXPECT_TRUE(none.Collapsed().empty());
}

TEST(HighlighterRanges, RandomEditsMatchAFreshScan) {
    // Most pieces open or close something that reaches over lines, so an edit can change the
    // ranges of lines far below it. That is where stopping a rescan too early would show.
    const std::vector<std::string> pieces = {"# c", "x = 1", "{", "}", "\"s\\", "`t", "t`",
                                             "'''", "/* b", "*/", "", "  ", "if y {"};
    EXPECT_EQ(hltest::RandomEditsMatchFreshScan(MakeTest, pieces, 11, 30, 300, 25), "");
}

TEST(HighlighterRanges, LineHookAndStopLine) {
    TSynEditStringList lines("/* a\nb\nc\nd\n*/\nx\n");
    auto hl = MakeTest();
    hl->SetCurrentLines(&lines);
    std::vector<std::string> seen;
    hl->LineTokensHook = [&](int line) {
        std::string toks;
        while (!hl->GetEol()) {
            toks += std::to_string(hl->GetTokenKind());
            hl->Next();
        }
        seen.push_back(std::to_string(line) + ":" + toks);
    };
    hl->ScanStopLine = 1;
    EXPECT_EQ(hl->ScanRanges(), 2);  // lines 0 and 1, the rest later
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0", "1:0"}));
    EXPECT_TRUE(hl->CurrentRanges()->NeedsScan(2));
    hl->ScanStopLine = 0x7FFFFFFF;
    hl->LineTokensHook = nullptr;
    EXPECT_EQ(hl->ScanRanges(), 4);
    EXPECT_EQ(hl->CurrentRanges()->Range(3)->RangeType, unsigned(rkBlockComment));
    EXPECT_EQ(hl->CurrentRanges()->Range(4)->RangeType, 0u);
}
