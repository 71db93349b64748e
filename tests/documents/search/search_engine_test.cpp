// The search engine and the search-and-replace rules over an in-memory target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/search/search_replace.h"
#include "editor/settings/word_delimiters.h"

using namespace orvik;

namespace {

// The tests drive SearchReplaceText over a string held in memory. The target supplies the text,
// the selection and the read-only flag, and it records the edits, undo steps and prompts that come
// back. Two parameterised suites run tables of cases: one checks where a find puts the selection,
// the other checks the text left by a replace-all. The single tests after them cover scope,
// prompting, errors, a read-only target and the enumeration of matches by TTextSearch. Positions
// are byte offsets, and the end lies just past the match.
struct TStringTarget : ISearchTarget {
    std::string T;
    size_t A = 0, B = 0;
    bool RO = false;
    std::vector<int> Answers;          // prompt answers in order (raReplace when used up)
    std::vector<size_t> Asked;         // positions asked about
    int EditSteps = 0, OpenSteps = 0;  // undo steps begun, begun but not ended
    bool Join = false;                 // neighbouring matches may go in as one piece
    int Replaces = 0;

    explicit TStringTarget(std::string t, size_t a = 0, size_t b = 0) : T(std::move(t)), A(a), B(b) {}
    std::string_view Text() override { return T; }
    void GetSelection(size_t& s, size_t& e) override { s = A, e = B; }
    bool ReadOnly() override { return RO; }
    std::string WordDelimiters() override { return GetWordDelimiters(0); }
    void Select(size_t s, size_t e, bool) override { A = s, B = e; }
    void BeginEdit() override { ++EditSteps, ++OpenSteps; }
    void EndEdit() override { --OpenSteps; }
    // The offsets refer to the text as it stands at this call, so after a replacement of another
    // length the later matches have moved. An edit outside BeginEdit and EndEdit fails the test,
    // since it would belong to no undo step. The string may reallocate here, which ends the life
    // of a view taken from Text() earlier.
    void Replace(size_t s, size_t e, std::string_view text) override {
        EXPECT_GT(OpenSteps, 0);
        ++Replaces;
        T.replace(s, e - s, text);
    }
    int ConfirmReplace(std::string_view, std::string_view, size_t pos) override {
        Asked.push_back(pos);
        // The position is already recorded, so the first question sees a size of 1 and takes
        // Answers[0]. With three answers given, a fourth question falls through to raReplace.
        if (Asked.size() <= Answers.size()) return Answers[Asked.size() - 1];
        return raReplace;
    }
    bool MayJoin(size_t, size_t) override { return Join; }
};

constexpr size_t kNone = size_t(-1);

struct TFindCase {
    const char* Name;
    std::string Text;
    std::string Pattern;
    TSynSearchOptions Options;
    size_t SelStart, SelEnd;
    size_t Start, End;  // kNone: not found
};

class SearchFind : public testing::TestWithParam<TFindCase> {};

TEST_P(SearchFind, SelectsTheMatch) {
    const TFindCase& c = GetParam();
    TStringTarget t(c.Text, c.SelStart, c.SelEnd);
    const TSearchReplaceResult r = SearchReplaceText(t, c.Pattern, "", c.Options);
    // A failed find must leave the selection as it was, so the case's own start and end are
    // expected back.
    if (c.Start == kNone) {
        EXPECT_EQ(r.Found, 0);
        EXPECT_EQ(t.A, c.SelStart);
        EXPECT_EQ(t.B, c.SelEnd);
    } else {
        EXPECT_EQ(r.Found, 1);
        EXPECT_EQ(t.A, c.Start);
        EXPECT_EQ(t.B, c.End);
    }
}

const TSynSearchOptions RE = ssoRegExpr, CASE = ssoMatchCase, WW = ssoWholeWord, BACK = ssoBackwards,
                        CONT = ssoFindContinue, ALL = ssoEntireScope, SEL = ssoSelectedOnly;

// After the options come the selection before the search and the match expected. In
// CaseOffAccented "x" is byte 0 and the accented letter takes bytes 1 and 2, so the match runs
// from 1 to 3. With 0 to 3 of "foo foo" selected, CONT goes on at 3 and finds 4 to 7, while
// without it 0 to 3 is found again. BackwardsOverlapping starts at 3 in "aaa" and expects 1 to 3,
// the match nearest the caret, not the 0 to 2 that a scan from the front meets first.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchFind,
    testing::Values(
        TFindCase{"CaseOn", "Abc abc", "abc", CASE, 0, 0, 4, 7},
        TFindCase{"CaseOff", "Abc abc", "abc", 0, 0, 0, 0, 3},
        TFindCase{"CaseOffAccented", "x\xC3\x89y", "\xC3\xA9", 0, 0, 0, 1, 3},
        TFindCase{"CaseOffAccentedRegExpr", "x\xC3\x89y", "\xC3\xA9y", RE, 0, 0, 1, 4},
        TFindCase{"CaseOnAccented", "x\xC3\x89y", "\xC3\xA9", CASE, 0, 0, kNone, kNone},
        TFindCase{"WholeWordUnderscore", "foo_bar foo", "foo", WW, 0, 0, 8, 11},
        TFindCase{"WholeWordDot", "a.foo(b)", "foo", WW, 0, 0, 2, 5},
        TFindCase{"WholeWordHighBytes", "\xC3\xA9" "foo foo", "foo", WW, 0, 0, 6, 9},
        TFindCase{"WholeWordNone", "foobar", "foo", WW | CASE, 0, 0, kNone, kNone},
        TFindCase{"CaretCRLF", "ab\r\ncd\r\n", "^c", RE, 0, 0, 4, 5},
        TFindCase{"DollarCRLF", "ab\r\ncd\r\n", "b$", RE, 0, 0, 1, 2},
        TFindCase{"DollarEmptyAtLineEnd", "ab\r\ncd", "$", RE, 0, 0, 2, 2},
        TFindCase{"EmptyAtCaretPassedOver", "ab\ncd", "^", RE | CONT, 0, 0, 3, 3},
        TFindCase{"ContinueFromSelectionEnd", "foo foo", "foo", CONT, 0, 3, 4, 7},
        TFindCase{"NoContinueFromSelectionStart", "foo foo", "foo", 0, 0, 3, 0, 3},
        TFindCase{"BackwardsBeforeSelectedMatch", "x1 x2 x3", "x\\d", RE | BACK | CONT, 6, 8, 3, 5},
        TFindCase{"BackwardsOverlapping", "aaa", "aa", BACK | CONT, 3, 3, 1, 3},
        TFindCase{"BackwardsNothingBefore", "x1 x2", "x\\d", RE | BACK | CONT, 0, 2, kNone, kNone},
        TFindCase{"EntireScopeForward", "foo bar foo", "foo", ALL, 5, 5, 0, 3},
        TFindCase{"EntireScopeBackwards", "foo bar foo", "foo", ALL | BACK, 5, 5, 8, 11},
        TFindCase{"NoWrapAround", "foo bar", "foo", CONT, 4, 4, kNone, kNone},
        TFindCase{"SelectedOnlyInside", "foo foo foo", "foo", SEL | CONT, 2, 9, 4, 7},
        TFindCase{"SelectedOnlyBackwards", "foo foo foo", "foo", SEL | BACK | CONT, 2, 9, 4, 7},
        TFindCase{"SelectedOnlyNothing", "foo xx foo", "foo", SEL, 2, 8, kNone, kNone},
        TFindCase{"LookbehindBeforeStart", "ab ab", "(?<=b )a", RE | CONT, 3, 3, 3, 4},
        TFindCase{"InvalidUtf8AndNul", std::string("a\xFF\0foo\xFE", 7), "FOO", 0, 0, 0, 3, 6},
        TFindCase{"InvalidUtf8AndNulRegExpr", std::string("a\xFF\0fxo\xFE", 7), "f.o", RE, 0, 0, 3, 6},
        TFindCase{"InvalidUtf8AndNulBytes", std::string("a\xFF\0foo\xFE", 7), "foo", CASE, 0, 0, 3, 6},
        TFindCase{"EmptySearchText", "abc", "", 0, 0, 0, kNone, kNone},
        TFindCase{"DotTakesAWholeCharacter", "caf\xC3\xA9!", "caf.!", RE | CASE, 0, 0, 0, 6},
        TFindCase{"AsciiPatternAmongUtf8", "\xC3\xA9 foobar1 \xC3\xA9", "fo+ba[rz][0-9]", RE | CASE, 0, 0, 3, 10},
        TFindCase{"NegatedClassTakesAWholeCharacter", "x\xC3\xA9y", "x[^a]y", RE | CASE, 0, 0, 0, 4},
        // Literal search goes from one place of the pattern's first byte to the next, and over to
        // a general search where that byte is frequent.
        TFindCase{"LiteralFirstByteFrequent", std::string(3000, 'a') + "ab", "ab", CASE, 0, 0, 3000, 3002},
        TFindCase{"LiteralFirstByteFrequentAbsent", std::string(3000, 'a') + "a", "ab", CASE, 0, 0, kNone, kNone},
        TFindCase{"LiteralAtTheVeryEnd", "xx xy xyz", "xyz", CASE, 0, 0, 6, 9},
        TFindCase{"LiteralLongerThanText", "xy", "xyz", CASE, 0, 0, kNone, kNone},
        TFindCase{"LiteralOverlappingStarts", "aaab", "aab", CASE, 0, 0, 1, 4}),
    [](const testing::TestParamInfo<TFindCase>& i) { return std::string(i.param.Name); });

// The caret stands at 100006 and the only match at 0 to 6, so a backward search that first looks
// at a stretch close to the caret has to widen it until it reaches the start of the text.
TEST(SearchEngine, BackwardsFarBehindTheStartGrowsItsWindow) {
    std::string text = "target";
    text += std::string(100000, 'x');
    TStringTarget t(text, text.size(), text.size());
    EXPECT_EQ(SearchReplaceText(t, "tar.et", "", RE | BACK | CONT).Found, 1);
    EXPECT_EQ(t.A, 0u);
    EXPECT_EQ(t.B, 6u);
}

TEST(SearchEngine, MalformedPatternRaisesWithPcreMessage) {
    TStringTarget t("abc");
    try {
        SearchReplaceText(t, "a(b", "", RE);
        FAIL() << "no exception";
    } catch (const ESearchError& e) {
        // Only a fragment of the PCRE message is looked for, so whatever wording surrounds it can
        // change without breaking the test.
        EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
    }
    TStringTarget u("abc");
    // The pattern does match "abc", so it is the unclosed group reference in the replacement that
    // has to raise. The text check after it shows that no edit was left behind.
    EXPECT_THROW(SearchReplaceText(u, "b", "${9x", RE | ssoReplaceAll), ESearchError);
    EXPECT_EQ(u.T, "abc");
}

// Expected and Replaced hold for both runs of a case, joined and match by match.
struct TReplaceCase {
    const char* Name;
    std::string Text, Pattern, Replace;
    TSynSearchOptions Options;
    std::string Expected;
    int Replaced;
};

class SearchReplaceAll : public testing::TestWithParam<TReplaceCase> {};

TEST_P(SearchReplaceAll, ReplacesEveryPlaceOnce) {
    const TReplaceCase& c = GetParam();
    // MayJoin answers false in the first run and true in the second. Text and count must agree in
    // both, so Replaced counts matches and not calls of the target's Replace, which may be a
    // single one when joined.
    for (bool join : {false, true}) {
        SCOPED_TRACE(join ? "joined" : "match by match");
        TStringTarget t(c.Text);
        t.Join = join;
        const TSearchReplaceResult r = SearchReplaceText(t, c.Pattern, c.Replace, c.Options | ssoReplaceAll | ALL);
        EXPECT_EQ(t.T, c.Expected);
        EXPECT_EQ(r.Replaced, c.Replaced);
        // One undo step at most may cover the whole run, so that a single undo takes it back.
        // OpenSteps at zero shows that begins and ends balance.
        EXPECT_LE(t.EditSteps, 1);
        EXPECT_EQ(t.OpenSteps, 0);
        if (join) {
            EXPECT_LE(t.Replaces, 1);
        }
    }
}

// StarMatchesEmpty has four matches in "axxb": empty at 0, "xx" from 1 to 3, empty at 3 before the
// "b", and empty at 4, the end. In LineStarts the matches are at 0 and 2 only, as the end of the
// text after a last newline is not taken as a line start. Without RE the "$1" of PlainKeepsDollar
// goes in as it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchReplaceAll,
    testing::Values(TReplaceCase{"StarMatchesEmpty", "axxb", "x*", "-", RE, "-a--b-", 4},
                    TReplaceCase{"LineStarts", "a\nb\n", "^", "> ", RE, "> a\n> b\n", 2},
                    TReplaceCase{"LineStartsCRLF", "a\r\nb", "^", "#", RE, "#a\r\n#b", 2},
                    TReplaceCase{"Group", "foo1 foo2", "foo(\\d)", "bar$1", RE, "bar1 bar2", 2},
                    TReplaceCase{"NamedGroupAndEscape", "k=v", "(?<k>\\w)=(\\w)", "${k}\\t$2", RE, "k\tv", 1},
                    TReplaceCase{"PlainKeepsDollar", "a.b", ".", "$1", 0, "a$1b", 1},
                    TReplaceCase{"CaseOffPlain", "Foo fOO", "foo", "x", 0, "x x", 2},
                    TReplaceCase{"WholeWordOnly", "foo food foo", "foo", "bar", WW, "bar food bar", 2},
                    TReplaceCase{"Longer", "aaa", "a", "bcd", 0, "bcdbcdbcd", 3},
                    TReplaceCase{"NulAround", std::string("\0x\xFFx", 4), "x", "yy", CASE,
                                 std::string("\0yy\xFFyy", 6), 2}),
    [](const testing::TestParamInfo<TReplaceCase>& i) { return std::string(i.param.Name); });

TEST(SearchEngine, ReplaceAllFromTheCaretAndInsideTheSelection) {
    TStringTarget t("a a a a", 2, 2);
    // The letters stand at 0, 2, 4 and 6. The caret at 2 leaves out the first one, so three are
    // replaced.
    EXPECT_EQ(SearchReplaceText(t, "a", "b", ssoReplaceAll | CONT).Replaced, 3);
    EXPECT_EQ(t.T, "a b b b");

    TStringTarget s("a a a a", 2, 5);
    // The selection from 2 to 5 holds the letters at 2 and 4. The first "bb" pushes the second
    // letter to 5, so the end of the range has to move along with the text or that match would be
    // lost.
    EXPECT_EQ(SearchReplaceText(s, "a", "bb", ssoReplaceAll | SEL | CONT).Replaced, 2);
    EXPECT_EQ(s.T, "a bb bb a");

    TStringTarget b("a a a a", 4, 4);
    // Going back from 4 takes the letters at 2 and 0. The one that starts at the caret stays.
    EXPECT_EQ(SearchReplaceText(b, "a", "b", ssoReplaceAll | BACK | CONT).Replaced, 2);
    EXPECT_EQ(b.T, "b b a a");
}

TEST(SearchEngine, PromptAsksAtEachMatch) {
    // skip, replace, replace all: the rest goes unasked.
    TStringTarget t("x1 x2 x3 x4 x5");
    t.Answers = {raSkip, raReplace, raReplaceAll};
    const TSearchReplaceResult r = SearchReplaceText(t, "x", "yy", ssoReplaceAll | ssoPrompt | ALL);
    EXPECT_EQ(t.T, "x1 yy2 yy3 yy4 yy5");
    // One replacement comes from raReplace at "x2" and three from raReplaceAll at "x3", "x4" and
    // "x5". The skipped match counts in Found alone.
    EXPECT_EQ(r.Replaced, 4);
    EXPECT_EQ(r.Found, 5);
    // "x3" starts at 6 in the first text, but the replacement at 3 made it one byte longer, so the
    // third question is about 7.
    EXPECT_EQ(t.Asked, (std::vector<size_t>{0, 3, 7}));  // positions as the text stood when asked

    TStringTarget c("x x x");
    c.Answers = {raReplace, raCancel};
    const TSearchReplaceResult rc = SearchReplaceText(c, "x", "y", ssoReplaceAll | ssoPrompt | ALL);
    // Cancelling keeps what was replaced before it, and the match being asked about stays
    // unchanged.
    EXPECT_EQ(c.T, "y x x");
    EXPECT_TRUE(rc.Cancelled);
    EXPECT_EQ(rc.Replaced, 1);
}

TEST(SearchEngine, ReplaceOneReplacesTheFirstMatchAfterTheCaret) {
    TStringTarget t("foo foo", 1, 1);
    const TSearchReplaceResult r = SearchReplaceText(t, "foo", "x", ssoReplace | CONT);
    EXPECT_EQ(t.T, "foo x");
    EXPECT_EQ(r.Replaced, 1);
    // The "foo" at 0 starts before the caret and is passed over. The one at 4 becomes "x", and the
    // selection collapses just behind it at 5.
    EXPECT_EQ(t.A, 5u);
    EXPECT_EQ(t.B, 5u);
}

TEST(SearchEngine, ReadOnlyTargetOnlyFinds) {
    TStringTarget t("foo foo");
    t.RO = true;
    const TSearchReplaceResult r = SearchReplaceText(t, "foo", "x", ssoReplaceAll | ALL);
    EXPECT_EQ(t.T, "foo foo");
    EXPECT_EQ(r.Replaced, 0);
    // Not even an empty undo step may be opened on a read-only target.
    EXPECT_EQ(t.EditSteps, 0);
}

TEST(SearchEngine, FindAllCountsEveryMatchInRange) {
    TTextSearch s("ab", 0, GetWordDelimiters(0));
    const std::string text = "ab AB xab ab";
    s.SetText(text);
    std::vector<size_t> starts;
    // The range starts at 1, so the match at 0 is not reported. Options of 0 ignore case and word
    // limits, so "AB" at 3 and the tail of "xab" at 7 count. Returning true keeps the enumeration
    // going.
    s.FindAll(1, text.size(), [&](const TSearchMatch& m) {
        starts.push_back(m.Start);
        return true;
    });
    EXPECT_EQ(starts, (std::vector<size_t>{3, 7, 10}));
}

}  // namespace
