// The multi-language highlighter: tokens of the default highlighter, of marker schemes and of
// their sub-highlighters at positions of the full line; blocks that span lines; folding across
// languages; the scheme at a position; the CheckSchemeChange hook; the default highlighter rules
// and sub-highlighters that go away; rescans and bad input.
#include "editor/highlighters/highlighter_services.h"
#include "editor/highlighters/javascript.h"
#include "editor/highlighters/plain_text.h"
#include "foundation/core/base.h"
#include "support/highlighter_checks.h"
#include "test_multi_highlighters.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvik;
using namespace orvik::mltest;

namespace {

std::unique_ptr<TSynCommonFoldHighlighter> MakeMarker() { return CreateHighlighter<TTestMarkerMultiSyn>(true); }
std::unique_ptr<TSynCommonFoldHighlighter> MakeHook() { return CreateHighlighter<TTestHookMultiSyn>(true); }

struct TScanned {
    std::unique_ptr<TSynCommonFoldHighlighter> Hl;
    TSynEditStringList Lines;
    TScanned(std::unique_ptr<TSynCommonFoldHighlighter> hl, const std::string& text) : Hl(std::move(hl)), Lines(text) {
        Hl->SetCurrentLines(&Lines);
        Hl->ScanRanges();
    }
    TSynMultiSyn& Multi() { return static_cast<TSynMultiSyn&>(*Hl); }
    // "text@pos" of each token.
    std::string Tokens(int line) {
        std::string out;
        for (const auto& t : hltest::LineTokens(*Hl, line)) out += (out.empty() ? "" : " ") + t.Text + "@" + std::to_string(t.Pos);
        return out;
    }
};

}  // namespace

TEST(MultiHighlighter, WithoutDefaultAndSchemesEachLineIsOneToken) {
    auto hl = CreateHighlighter<TSynMultiSyn>(true);
    TSynEditStringList lines("a <%b%> c\n\nx");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string errors;
    auto tokens = hltest::LineTokens(*hl, 0, &errors);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Text, "a <%b%> c");
    EXPECT_EQ(errors, "");
    hl->StartAtLineIndex(0);
    EXPECT_EQ(hl->GetTokenAttribute(), nullptr);
    EXPECT_EQ(hl->GetTokenKind(), 0);
    EXPECT_TRUE(hltest::LineTokens(*hl, 1).empty());
    EXPECT_EQ(hltest::LineTokens(*hl, 2).size(), 1u);
}

TEST(MultiHighlighter, MarkerSchemeTokens) {
    TScanned s(MakeMarker(), "a <%x + 1%> b\n<%%>c\nq<%y%><%z%>");
    // Markers are tokens of their own; the embedded text is the script highlighter's, at
    // positions of the full line.
    EXPECT_EQ(s.Tokens(0), "a@0  @1 <%@2 x@4  @5 +@6  @7 1@8 %>@9  @11 b@12");
    EXPECT_EQ(s.Tokens(1), "<%@0 %>@2 c@4");  // an empty block: two markers, no script token
    EXPECT_EQ(s.Tokens(2), "q@0 <%@1 y@3 %>@4 <%@6 z@8 %>@9");
    s.Hl->StartAtLineIndex(0);
    while (s.Hl->GetToken() != "<%") s.Hl->Next();
    auto* attr = dynamic_cast<TSynMultiHighlighterAttributes*>(s.Hl->GetTokenAttribute());
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr, s.Multi().Schemes()[0].MarkerAttri());
    EXPECT_EQ(attr->Caption(), "Marker");
    EXPECT_EQ(attr->Background(), 0x00FFFF);
    EXPECT_EQ(attr->Style(), fsBold);
    EXPECT_EQ(attr->MarkerTag, 0);
    s.Hl->Next();
    EXPECT_EQ(s.Hl->GetToken(), "x");
    EXPECT_EQ(s.Hl->GetTokenKind(), tkIdentifier);
    auto* script = static_cast<TSynCommonFoldHighlighter*>(s.Multi().SchemeHighlighter(0));
    EXPECT_EQ(s.Hl->GetTokenAttribute(), script->IdentifierAttri);
    std::string errors;
    for (int i = 0; i < 3; ++i) hltest::LineTokens(*s.Hl, i, &errors);
    EXPECT_EQ(errors, "");
}

TEST(MultiHighlighter, BlockSpanningLinesResumesInItsScheme) {
    TScanned s(MakeMarker(), "t <% a /* open\nstill */ b %> u\nv");
    auto* script = static_cast<TSynCommonFoldHighlighter*>(s.Multi().SchemeHighlighter(0));
    auto* text = static_cast<TSynCommonFoldHighlighter*>(s.Multi().DefaultHighlighter());
    s.Hl->StartAtLineIndex(1);
    EXPECT_EQ(s.Multi().CurrentScheme(), 0);
    EXPECT_EQ(s.Hl->GetToken(), "still */");  // the comment goes on: the script's own range
    EXPECT_EQ(s.Hl->GetTokenKind(), tkComment);
    EXPECT_EQ(s.Hl->GetTokenAttribute(), script->CommentAttri);
    EXPECT_EQ(s.Tokens(1), "still */@0  @8 b@9  @10 %>@11  @13 u@14");
    s.Hl->StartAtLineIndex(2);
    EXPECT_EQ(s.Multi().CurrentScheme(), -1);
    EXPECT_EQ(s.Hl->GetTokenAttribute(), text->IdentifierAttri);
}

TEST(MultiHighlighter, ConsistencyAroundBlocks) {
    const std::string texts[] = {
        "before\n<% var a = 1; /* c\n more */ f(`t\nu`) %>\nafter",
        "x <% { %>\ny\n<% } %> z\n",
        "<%\nfunction f() {\n  return 1;\n}\n%>\n# note\n# more\ntail <%%> <%a%><%b%>",
        "<% unclosed\n\nstill script /*\n",
        "%> <% %> %>\n<%<%%>%>",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(hltest::CheckConsistency(MakeMarker, text), "") << text;
        EXPECT_EQ(hltest::CheckConsistency(MakeMarker, text, TSynLineBreakStyle::CRLF), "") << text;
        EXPECT_EQ(hltest::CheckConsistency(MakeHook, text + "\n[a] b [c /* d\n] e"), "") << text;
    }
}

TEST(MultiHighlighter, RandomEditsMatchAFreshScan) {
    const std::vector<std::string> pieces = {"<%", "%>", "x <% y %> z", "{", "}", "/* c", "*/", "`t", "t`",
                                             "", "# n", "  a", "<% f() {", "} %>", "<%%>", "[q]"};
    for (const auto& make : {hltest::THighlighterFactory(MakeMarker), hltest::THighlighterFactory(MakeHook)})
        ASSERT_EQ(hltest::RandomEditsMatchFreshScan(make, pieces, 23, 20, 150), "");
}

TEST(MultiHighlighter, EmbeddedBlockFoldsAsAUnitWithInnerFoldsNested) {
    TScanned s(MakeMarker(), "a\n<%\nfunction f() {\nreturn 1;\n}\n%>\nb\n");
    // Entering the scheme opens one block; the script's brace block nests inside it.
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(0), 0);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(1), 1);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(2), 2);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(3), 2);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(4), 1);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(5), 0);
    EXPECT_EQ(s.Hl->FoldOpenCount(1), 1);
    EXPECT_EQ(s.Hl->FoldEndLine(1, 0), 5);
    EXPECT_EQ(s.Hl->FoldOpenCount(2), 1);
    EXPECT_EQ(s.Hl->FoldEndLine(2, 0), 4);
    auto close = s.Hl->FoldNodeInfo(5);
    ASSERT_EQ(close->Count(), 1);
    EXPECT_TRUE(close->Item(0).FoldAction & sfaClose);
    EXPECT_EQ(close->Item(0).LineIndex, 5);
    // A block on one line is a one-line pair that does not fold.
    TScanned one(MakeMarker(), "x <% a %> y\n");
    auto nodes = one.Hl->FoldNodeInfo(0);
    ASSERT_EQ(nodes->Count(), 2);
    EXPECT_TRUE(nodes->Item(0).FoldAction & sfaOneLineOpen);
    EXPECT_EQ(one.Hl->FoldOpenCount(0), 0);
}

TEST(MultiHighlighter, SchemeAtPosOnEachSideOfAMarker) {
    TScanned s(MakeMarker(), "ab <%x%> c\n<% y\nz %>");
    struct TCase {
        int Line, Column, Scheme;
    } cases[] = {{0, 0, -1}, {0, 3, -1}, {0, 4, -1}, {0, 5, 0}, {0, 6, 0}, {0, 7, 0},
                 {0, 8, -1}, {0, 9, -1}, {1, 3, 0},  {2, 0, 0},  {2, 2, 0},  {2, 4, -1}, {3, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(s.Multi().SchemeAtPos(c.Column, c.Line), c.Scheme) << c.Line << ":" << c.Column;
}

TEST(MultiHighlighter, HookLeavesKeepsAndBoundsTheSubLine) {
    TScanned s(MakeHook(), "a [b /* c] d\n[e] [f]\n[unclosed");
    // The script sees nothing past the sub-line end: its comment stops before the ']'.
    EXPECT_EQ(s.Tokens(0), "a@0  @1 [@2 b@3  @4 /* c@5 ]@9  @10 d@11");
    s.Hl->StartAtLineIndex(0);
    for (int i = 0; i < 5; ++i) s.Hl->Next();
    EXPECT_EQ(s.Hl->GetToken(), "/* c");
    EXPECT_EQ(s.Multi().CurrentScheme(), 0);
    s.Hl->Next();
    EXPECT_EQ(s.Multi().CurrentScheme(), -1);  // flag 64 popped the saved range
    EXPECT_EQ(s.Tokens(1), "[@0 e@1 ]@2  @3 [@4 f@5 ]@6");
    // The comment left open by the bounded sub-line does not leak into the next line.
    EXPECT_EQ(hltest::LineTokens(*s.Hl, 1)[1].Kind, tkIdentifier);
    EXPECT_EQ(s.Multi().SchemeAtPos(3, 1), -1);
    EXPECT_EQ(s.Multi().SchemeAtPos(1, 1), 0);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(1), 0);
    EXPECT_EQ(s.Hl->FoldBlockEndLevel(2), 2);  // the scheme's block and the script's bracket
    auto& hook = static_cast<TTestHookMultiSyn&>(s.Multi());
    hook.SkipBars = true;
    TSynEditStringList bar("[a | b]");
    s.Hl->SetCurrentLines(&bar);
    s.Hl->ScanRanges();
    // Flag 2: the hook moved the script on itself; the multi highlighter neither restarts nor
    // advances it, so the token after the bar comes next.
    std::vector<std::string> texts;
    for (const auto& t : hltest::LineTokens(*s.Hl, 0)) texts.push_back(t.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"[", "a", " ", " ", "b", "]"}));
}

TEST(MultiHighlighter, OwnDefaultIsRefused) {
    auto hl = CreateHighlighter<TTestMarkerMultiSyn>(true);
    TSynCustomHighlighter* before = hl->DefaultHighlighter();
    try {
        hl->SetDefaultHighlighter(hl.get());
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "It is not good to set the DefaultHighlighter of a SynMultiSyn to the SynMultiSyn itself. Please do "
                  "not try this again");
    }
    EXPECT_EQ(hl->DefaultHighlighter(), before);
}

TEST(MultiHighlighter, DestroyedSubHighlighterIsClearedEverywhere) {
    auto script = CreateHighlighter<TSynJScriptSyn>();
    auto hl = CreateHighlighter<TSynMultiCommonSyn>(true);
    hl->SetDefaultHighlighter(script.get());
    hl->AddScheme(script.get(), "<%", "%>", true, true);
    TSynEditStringList lines("a <% b\nc %> d\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    int changes = 0;
    hl->OnHighlightChanged = [&](TSynCustomHighlighter&) { ++changes; };
    script->CommentAttri->SetForeground(clRed);  // its attribute changes reach the multi highlighter
    EXPECT_GT(changes, 0);
    script.reset();
    EXPECT_EQ(hl->DefaultHighlighter(), nullptr);
    EXPECT_EQ(hl->Schemes()[0].Highlighter(), nullptr);
    EXPECT_EQ(hl->SchemeHighlighter(0), nullptr);
    lines.Put(0, "x <% y");
    hl->ScanRanges();
    auto tokens = hltest::LineTokens(*hl, 0);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Text, "x <% y");
    EXPECT_EQ(hl->SchemeAtPos(3, 1), -1);
}

TEST(MultiHighlighter, SharedAndPrivateSubHighlighters) {
    auto shared = CreateHighlighter<TTestMarkerMultiSyn>();  // the main thread: shared instances
    EXPECT_FALSE(shared->OwnInstances());
    EXPECT_EQ(shared->DefaultHighlighter(), SharedHighlighter<TSynTextSyn>());
    auto own = CreateHighlighter<TTestMarkerMultiSyn>(true);
    EXPECT_TRUE(own->OwnInstances());
    EXPECT_NE(own->DefaultHighlighter(), SharedHighlighter<TSynTextSyn>());
    EXPECT_EQ(own->DefaultHighlighter()->Tag, kTextKind);
    auto made = TTestMarkerMultiSyn::StaticClass().CreateWithOwnInstances();
    EXPECT_TRUE(static_cast<TSynMultiSyn&>(*made).OwnInstances());
    EXPECT_EQ(own->AttrCount(), 1 + TSynCommonFoldHighlighter().AttrCount());
    EXPECT_EQ(own->Attribute(0), own->Schemes()[0].MarkerAttri());
    EXPECT_EQ(own->GetLanguageName(), "General Multi-Highlighter");
}

TEST(MultiHighlighter, SchemeTextChangesAndMarkers) {
    auto hl = CreateHighlighter<TSynMultiSyn>(true);
    auto* script = hl->CreateSubHighlighter<TSynJScriptSyn>();
    hl->SetDefaultHighlighter(hl->CreateSubHighlighter<TSynTextSyn>());
    TMultiScheme& s = hl->AddScheme(script, "<?", "?>", false, true);
    ASSERT_EQ(hl->Markers().size(), 2u);
    EXPECT_EQ(hl->Markers()[0]->Text, "<?");
    EXPECT_TRUE(hl->Markers()[0]->IsOpen);
    EXPECT_FALSE(hl->Markers()[1]->IsOpen);
    int changes = 0;
    hl->OnHighlightChanged = [&](TSynCustomHighlighter&) { ++changes; };
    s.SetStartExpr("<?");  // no change after case folding: nothing to report
    EXPECT_EQ(changes, 0);
    s.SetEndExpr("!>");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hl->Markers()[1]->Text, "!>");
    EXPECT_EQ(hl->Markers().size(), 2u);  // markers are updated, never added again
    s.MarkerAttri()->SetBackground(clRed);
    EXPECT_EQ(changes, 2);
    TSynEditStringList lines("a <?X !> b");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    EXPECT_EQ(hl->SchemeAtPos(4, 0), 0);
    s.SetHighlighter(hl.get());  // never its own scheme highlighter
    EXPECT_EQ(s.Highlighter(), nullptr);
}

TEST(MultiHighlighter, BadInputAndAMegabyteLineOfMarkers) {
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    std::mt19937 rng(5);
    std::string noise;
    const char alphabet[] = "<%>[]{} \"'`\\#/*\n\r\t\x80\xC3\xFF\x00 a1.";
    for (int i = 0; i < 4000; ++i) noise += alphabet[rng() % (sizeof alphabet - 1)];
    const std::string cases[] = {binary, noise, std::string("a\0<%\0%>\0", 8), "<%", "%>", "<%\n", "", "\n\n"};
    for (const auto& text : cases) {
        EXPECT_EQ(hltest::CheckConsistency(MakeMarker, text), "") << hltest::Escaped(text.substr(0, 60));
        EXPECT_EQ(hltest::CheckConsistency(MakeHook, text), "") << hltest::Escaped(text.substr(0, 60));
    }
    std::string big;
    big.reserve(1 << 20);
    while (big.size() < (1u << 20)) big += "a<%b /*c*/ 'd'%> e <%%>";
    for (const auto& make : {hltest::THighlighterFactory(MakeMarker), hltest::THighlighterFactory(MakeHook)}) {
        auto hl = make();
        TSynEditStringList lines(big + "\n<% {\n} %>\n");
        hl->SetCurrentLines(&lines);
        EXPECT_EQ(hl->ScanRanges(), 3);
        std::string errors;
        auto tokens = hltest::LineTokens(*hl, 0, &errors);
        EXPECT_EQ(errors, "");
        EXPECT_GT(tokens.size(), 10000u);
        EXPECT_EQ(hl->FoldNodeInfo(0)->Count(), 0);
    }
}

TEST(MultiHighlighter, LeaveWithAnEmptyStackResumesAfresh) {
    auto hl = CreateHighlighter<TTestHookMultiSyn>(true);
    hl->LeaveOnParen = true;
    TSynEditStringList lines("a\n    b ) c\nd ) [e) f]\n");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    std::string errors;
    for (int i = 0; i < lines.Count(); ++i) hltest::LineTokens(*hl, i, &errors);
    EXPECT_EQ(errors, "");
    // Nothing was saved: the default highlighter goes on from a reset range and no block closes.
    EXPECT_EQ(hl->SchemeAtPos(7, 1), -1);
    EXPECT_EQ(hl->FoldBlockEndLevel(1), 0);
    EXPECT_EQ(hl->SchemeAtPos(5, 2), 0);  // inside the script a ')' is the script's own
    EXPECT_EQ(hl->FoldBlockEndLevel(2), 0);
}

TEST(MultiHighlighter, SubLineStartSeesNoCharacterBeforeIt) {
    auto hl = CreateHighlighter<TSynMultiSyn>(true);
    hl->SetDefaultHighlighter(hl->CreateSubHighlighter<TSynTextSyn>());
    hl->AddScheme(hl->CreateSubHighlighter<TSynJScriptSyn>(), "<.", ".>", true, true);
    // The part before the close text is a copy; a block open to the line's end reads the line itself.
    TSynEditStringList lines("x<.if.> y.if\nx<.if");
    hl->SetCurrentLines(&lines);
    hl->ScanRanges();
    for (int line = 0; line < 2; ++line) {
        auto tokens = hltest::LineTokens(*hl, line);
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(tokens[2].Text, "if");
        EXPECT_EQ(tokens[2].Pos, 3);
        // A word after '.' would be a member name; here the '.' belongs to the marker, not the script.
        EXPECT_GE(tokens[2].Kind, tkReservedFirst) << line;
        EXPECT_LE(tokens[2].Kind, tkReservedLast) << line;
    }
}

namespace {

// Logs what the hook is told: "position:new scheme/flags".
class TLoggingMarkerSyn : public TTestMarkerMultiSyn {
public:
    TLoggingMarkerSyn() : TTestMarkerMultiSyn(true) {}
    std::string Log;

protected:
    void CheckSchemeChange(int& newScheme, int& flags, int& subLineEnd) override {
        Log += (Log.empty() ? "" : " ") + std::to_string(ScanPos) + ":" + std::to_string(newScheme) + "/" +
               std::to_string(flags);
        TTestMarkerMultiSyn::CheckSchemeChange(newScheme, flags, subLineEnd);
    }
};

}  // namespace

TEST(MultiHighlighter, HookIsToldTheSchemeAndTheMarkerJustReturned) {
    auto hl = CreateHighlighter<TLoggingMarkerSyn>();
    TSynEditStringList lines("a<%b%>c\n");
    hl->SetCurrentLines(&lines);
    hl->Log.clear();
    hltest::LineTokens(*hl, 0);
    // Before every token: the current scheme and flags 0; right after an open marker its scheme
    // with 16, right after a close marker the scheme it returns to with 32.
    EXPECT_EQ(hl->Log, "0:-1/0 1:-1/0 3:0/16 4:0/0 6:-1/32 7:-1/0");
}
