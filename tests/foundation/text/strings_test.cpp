/*
 * Checks the string helpers mostly through tables: each row holds the inputs and the expected
 * result, and one loop feeds the rows to a helper and to its variants for single characters or
 * character sets. Positions and lengths are byte offsets into the text that was passed in, except
 * in the character editing test, where they count UTF-8 characters. Several inputs change their
 * byte length when the case is mapped, contain a zero byte or are not valid UTF-8, because those
 * are the cases where offsets drift or reads run too far. The tests share just the constants below
 * and can run in any order.
 */
#include "foundation/text/strings.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvik;

namespace {
constexpr size_t NPOS = std::string::npos;

// U+0130 (2 bytes) lower-cases to "i" + U+0307 (3 bytes); U+212A KELVIN SIGN (3 bytes) to "k".
const std::string kDottedI = "\xC4\xB0";
const std::string kKelvin = "\xE2\x84\xAA";
}  // namespace

// Before, After and Split have to agree on every row, so one expected pair serves all of them.
// When the delimiter is absent, the whole text counts as the part before it, even with fromEnd
// set: "abc" gives "abc" and "".
TEST(Strings, CuttingTable) {
    struct Case {
        const char* s;
        const char* delim;
        bool fromEnd, trim;
        const char* before;
        const char* after;
    } cases[] = {
        {"a.b.c", ".", false, false, "a", "b.c"},
        {"a.b.c", ".", true, false, "a.b", "c"},
        {"abc", ".", false, false, "abc", ""},
        {"abc", ".", true, false, "abc", ""},
        {"  key = value ", "=", false, true, "key", "value"},
        {"  key = value ", "=", false, false, "  key ", " value "},
        {"  key   ", "=", false, true, "key", ""},  // absent: the trimmed working copy
        {"a::b::c", "::", false, false, "a", "b::c"},
        {"a::b::c", "::", true, false, "a::b", "c"},
        {"", ".", false, false, "", ""},
        {"a.b", "", false, false, "a.b", ""},  // an empty delimiter is never found
        {".", ".", false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " / " + c.delim + (c.fromEnd ? " fromEnd" : "") + (c.trim ? " trim" : ""));
        EXPECT_EQ(c.before, GetStrBefore(c.s, c.delim, c.fromEnd, c.trim));
        EXPECT_EQ(c.after, GetStrAfter(c.s, c.delim, c.fromEnd, c.trim));
        // Both outputs start with a value that no row expects, so a split that forgot to write one
        // of them would fail.
        std::string l = "x", r = "x";
        SplitAtStr(c.s, l, r, c.delim, c.fromEnd, c.trim);
        EXPECT_EQ(c.before, l);
        EXPECT_EQ(c.after, r);
        // The variants that take one character can only run the rows with a one-byte delimiter.
        // The "::" row would lose half of its delimiter, and the empty one would pass the
        // terminating zero.
        if (std::string_view(c.delim).size() == 1) {
            EXPECT_EQ(c.before, GetStrBeforeChar(c.s, c.delim[0], c.fromEnd, c.trim));
            EXPECT_EQ(c.after, GetStrAfterChar(c.s, c.delim[0], c.fromEnd, c.trim));
            EXPECT_EQ(c.before, GetStrBeforeCharSet(c.s, TCharSet(c.delim), c.fromEnd, c.trim));
            SplitAtChar(c.s, l, r, c.delim[0], c.fromEnd, c.trim);
            EXPECT_EQ(c.before, l);
            EXPECT_EQ(c.after, r);
        }
    }
}

// In "a;b,c" the set has members at 1 and 3. The default cuts at the first and gives "a"; with the
// third argument true the last one counts and the result is "a;b".
TEST(Strings, BeforeCharSetTakesFirstOrLastMember) {
    EXPECT_EQ("a", GetStrBeforeCharSet("a;b,c", ",;"));
    EXPECT_EQ("a;b", GetStrBeforeCharSet("a;b,c", ",;", true));
    EXPECT_EQ(" a ", GetStrBeforeCharSet(" a ;b", ";"));
    EXPECT_EQ("a", GetStrBeforeCharSet(" a ;b", ";", false, true));
}

TEST(Strings, SearchingAndCounting) {
    // The text to look for comes first, the text to search second. "abb" holds "ab" only at 0,
    // while "abab" holds it at 0 and 2, and the later one is returned.
    EXPECT_EQ(0u, LastPos("ab", "abb"));
    EXPECT_EQ(2u, LastPos("ab", "abab"));
    EXPECT_EQ(NPOS, LastPos("", "abc"));
    EXPECT_EQ(NPOS, LastPos("abcd", "abc"));
    EXPECT_EQ(2u, LastPosChar('a', "aba"));
    EXPECT_EQ(NPOS, LastPosChar('z', "aba"));
    EXPECT_EQ(3u, PosOfCharSet(",;", "abc;d,"));
    // The start offset 4 lies behind the ";" at 3, so the next member is the "," at 5. An offset
    // past the end, such as 100 below, is a plain miss.
    EXPECT_EQ(5u, PosOfCharSet(",;", "abc;d,", 4));
    EXPECT_EQ(NPOS, PosOfCharSet(",;", "abc;d,", 6));
    EXPECT_EQ(NPOS, PosOfCharSet(",;", "abc;d,", 100));
    EXPECT_EQ(2u, PosIgnoreCase("LLo", "heLlO"));
    EXPECT_EQ(NPOS, PosIgnoreCase("", "abc"));
    EXPECT_EQ(NPOS, PosIgnoreCase("\xC3\xA9", "\xC3\x89"));  // ASCII folding leaves é/É apart

    // Counting goes on behind each match: in five letters the pairs at 0 and 2 count, and the
    // single "a" left over does not.
    EXPECT_EQ(2u, CountSubStr("aa", "aaaaa"));  // non-overlapping
    EXPECT_EQ(0u, CountSubStr("", "aaa"));
    EXPECT_EQ(1u, CountSubStr("ab", std::string("ab\0ab", 5)));  // a zero byte ends the text
    // Unlike CountSubStr above, CountChar goes through a zero byte: one "a" stands before it and
    // two behind it, which makes 3.
    EXPECT_EQ(3u, CountChar('a', std::string("a\0aa", 4)));
    EXPECT_EQ('b', CharAt("ab", 1));
    // An index equal to the length gives a zero character, so callers may peek one past the last
    // character without a check of their own.
    EXPECT_EQ('\0', CharAt("ab", 2));
    EXPECT_EQ('\0', CharAt("", 0));
    EXPECT_EQ('c', LastChar("abc"));
    EXPECT_EQ('\0', LastChar(""));
}

// Lower-casing may change the byte length; every position must still refer to the original text.
TEST(Strings, CaseInsensitiveSearchMapsBackToOriginal) {
    // The pos and len fields are bytes of the original s. For "kb" the match covers the 3 bytes of
    // the KELVIN SIGN and the "B", so len is 4 although the searched text has only 2 bytes.
    struct Case {
        std::string sub, s;
        size_t pos, len;
    } cases[] = {
        {"k", "a" + kKelvin + "b", 1, 3},
        {"kb", "a" + kKelvin + "B", 1, 4},
        {"x", kDottedI + kDottedI + "X", 4, 1},
        {"\xC3\xA9t\xC3\xA9", "L'\xC3\x89T\xC3\x89", 2, 5},
        {"\xD0\xB4\xD0\xB0", "\xD0\x94\xD0\x90", 0, 4},  // Cyrillic да / ДА
        {"abc", "xxABC", 2, 3},
        {"nope", "a" + kKelvin, NPOS, 0},
        {"", "abc", NPOS, 0},
        // "i" is only the first half of the lower-cased U+0130; a match must cover whole characters.
        {"i", kDottedI + "I", 2, 1},
        {"i", kDottedI, NPOS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub + " in " + c.s);
        size_t len = 0;
        size_t p = PosTextUTF8(c.sub, c.s, 0, &len);
        EXPECT_EQ(c.pos, p);
        // The length is compared only after a match, because the rows that miss say nothing about
        // what it holds.
        if (p != NPOS) {
            EXPECT_EQ(c.len, len);
        }
    }
    // A start offset skips earlier matches.
    std::string s = kKelvin + "x" + kKelvin;
    // The text is the sign at 0 to 2, "x" at 3 and the sign again at 4 to 6. Start 1 falls inside
    // the first sign and moves on to 4; start 5 falls inside the second, and no whole character is
    // left to match.
    EXPECT_EQ(4u, PosTextUTF8("k", s, 1));
    EXPECT_EQ(NPOS, PosTextUTF8("k", s, 5));
}

TEST(Strings, ReplaceTable) {
    struct Case {
        std::string s, oldS, newS;
        unsigned flags;
        std::string expect;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aaa", "aa", "b", rfReplaceAll, "ba"},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "x", rfReplaceAll, ""},
        {"Hello HELLO", "hello", "bye", rfReplaceAll, "Hello HELLO"},
        {"Hello HELLO", "hello", "bye", rfReplaceAll | rfIgnoreCase, "bye bye"},
        {"Hello HELLO", "hello", "bye", rfIgnoreCase, "bye HELLO"},
        {"x", "x", "xx", rfReplaceAll, "xx"},
        // Lower-casing the text lengthens U+0130 by a byte: later cuts must not drift.
        {kDottedI + kDottedI + "ABC-abc", "abc", "#", rfReplaceAll | rfIgnoreCase, kDottedI + kDottedI + "#-#"},
        // U+212A shrinks from 3 bytes to 1: the whole sign is replaced, nothing after it is eaten.
        {kKelvin + "ab " + kKelvin + "AB kab", "kab", "<>", rfReplaceAll | rfIgnoreCase, "<> <> <>"},
        {"\xC3\x89t\xC3\xA9 \xC3\xA9T\xC3\x89", "\xC3\xA9t\xC3\xA9", "summer", rfReplaceAll | rfIgnoreCase,
         "summer summer"},
        {"\xD0\x94\xD0\xB0 \xD0\xB4\xD0\x90", "\xD0\xB4\xD0\xB0", "yes", rfReplaceAll | rfIgnoreCase, "yes yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.oldS + " flags " + std::to_string(c.flags));
        // The search resumes behind each replaced piece and does not look at inserted text. In
        // "aaa" the pair at 0 becomes "b" and the last "a" stays, giving "ba"; "x" replaced by
        // "xx" ends there instead of growing forever.
        EXPECT_EQ(c.expect, StringReplaceUTF8(c.s, c.oldS, c.newS, c.flags));
    }
}

TEST(Strings, RootLocaleCaseMappingHasNoLanguageRules) {
    // Root mapping: "I" lower-cases to "i" (no Turkish dotless ı), U+0130 to "i" + U+0307.
    EXPECT_EQ("i", LowerCaseUTF8("I"));
    EXPECT_EQ("i\xCC\x87x", LowerCaseUTF8(kDottedI + "X"));
    EXPECT_EQ("I", UpperCaseUTF8("i"));
    // One character may become two, so upper-casing can lengthen the text in characters. The
    // literal is split before the "e" because "e" is a hex digit and would otherwise join the
    // escape.
    EXPECT_EQ("STRASSE", UpperCaseUTF8("stra\xC3\x9F" "e"));
    EXPECT_EQ("k", LowerCaseUTF8(kKelvin));
    // Bytes that are not UTF-8 pass through unchanged.
    EXPECT_EQ(std::string("a\xFF\xFE" "b"), LowerCaseUTF8("A\xFF\xFE" "B"));
    // The first \xC3 is a lead byte without its continuation byte. It is kept as it is, the "A"
    // behind it is still lower-cased, and the complete character that follows is mapped normally.
    EXPECT_EQ(std::string("\xC3" "a\xC3\xA9"), LowerCaseUTF8("\xC3" "A\xC3\x89"));
}

TEST(Strings, AffixesAndEquality) {
    EXPECT_TRUE(StartsWith("", "abc"));
    EXPECT_TRUE(StartsWith("ab", "abc"));
    EXPECT_FALSE(StartsWith("abcd", "abc"));
    EXPECT_TRUE(EndsWith("", ""));
    EXPECT_TRUE(EndsWith("bc", "abc"));
    EXPECT_FALSE(EndsWith("xabc", "abc"));
    EXPECT_TRUE(StartsWithIgnoreCase("AB", "abc"));
    EXPECT_TRUE(EndsWithIgnoreCase("BC", "abc"));
    // The plain IgnoreCase forms fold ASCII letters only, so É and é differ here, while the UTF8
    // forms in the next lines match them.
    EXPECT_FALSE(EndsWithIgnoreCase("\xC3\x89", "\xC3\xA9"));
    EXPECT_TRUE(StartsWithUTF8IgnoreCase("\xC3\x89t", "\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(EndsWithUTF8IgnoreCase("T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
    // The affix and the matching part of S may differ in byte length.
    EXPECT_TRUE(StartsWithUTF8IgnoreCase("k", kKelvin + "elvin"));
    // The size difference must work in both directions: here the affix has 3 bytes and the matched
    // part of the text has 1.
    EXPECT_TRUE(StartsWithUTF8IgnoreCase(kKelvin, "kelvin"));
    EXPECT_TRUE(EndsWithUTF8IgnoreCase("K", "deg" + kKelvin));
    EXPECT_FALSE(StartsWithUTF8IgnoreCase("i", kDottedI));  // half a character is no match
    EXPECT_FALSE(StartsWithUTF8IgnoreCase("abcd", "abc"));

    EXPECT_TRUE(SameTextUTF8("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));
    EXPECT_FALSE(SameTextUTF8("a", "ab"));
    EXPECT_TRUE(SameText("ABC", "abc"));
    EXPECT_FALSE(SameStr("ABC", "abc"));
    EXPECT_LT(CompareStrUTF8("B", "a"), 0);
    // The lead byte of é is 0xC3, or 195, and "z" is 122. Compared as signed chars, é would be
    // negative and sort before every ASCII letter.
    EXPECT_GT(CompareStrUTF8("\xC3\xA9", "z"), 0);  // bytes compare unsigned
    // CompareStrUTF8 puts "B" before "a" because 66 is less than 97. This function folds the case
    // first and compares "b" with "a", so the sign is reversed.
    EXPECT_GT(CompareTextUTF8("B", "a"), 0);
    EXPECT_EQ(0, CompareTextUTF8("\xC3\x89", "\xC3\xA9"));
}

TEST(Strings, AffixEditing) {
    EXPECT_EQ("/x", EnsurePrefix("x", "/"));
    EXPECT_EQ("/x", EnsurePrefix("/x", "/"));
    // The test for an existing affix minds the case by default: "ab" is not "AB", so the prefix is
    // added a second time. With false as the last argument, as in the next line, "ab" is enough.
    EXPECT_EQ("ABabx", EnsurePrefix("abx", "AB"));
    EXPECT_EQ("abx", EnsurePrefix("abx", "AB", false));
    EXPECT_EQ("a.js", EnsureSuffix("a", ".js"));
    // An affix that matches without regard to case keeps its own spelling; it is not rewritten to
    // the requested one.
    EXPECT_EQ("a.JS", EnsureSuffix("a.JS", ".js", false));
    EXPECT_EQ("x", RemovePrefix("abx", "AB", false));
    EXPECT_EQ("abx", RemovePrefix("abx", "AB", true));
    EXPECT_EQ("a", RemoveSuffix("a.JS", ".js", false));
    EXPECT_EQ("a.JS", RemoveSuffix("a.JS", ".js"));
    // The removed length is the matched length in S, not the affix's.
    EXPECT_EQ("elvin", RemovePrefix(kKelvin + "elvin", "k", false));
    // The sign has 3 bytes and the suffix "K" has 1. Cutting only the suffix's own length would
    // leave two stray bytes of the sign at the end.
    EXPECT_EQ("deg", RemoveSuffix("deg" + kKelvin, "K", false));
}

TEST(Strings, CharacterClasses) {
    EXPECT_TRUE(IsDigits("0123"));
    // Empty text fails this check, and likewise IsDigitsAndDots, AllCharsInSet and IsInteger,
    // although it contains no wrong character.
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("1.2"));
    EXPECT_TRUE(IsDigitsAndDots("1.2.3"));
    EXPECT_FALSE(IsDigitsAndDots(""));
    EXPECT_FALSE(IsDigitsAndDots("1,2"));
    EXPECT_TRUE(AllCharsInSet("abba", "ab"));
    EXPECT_FALSE(AllCharsInSet("", "ab"));
    EXPECT_FALSE(AllCharsInSet("abc", "ab"));
    // The accepted range is that of a 32-bit signed integer, tested at both limits and one step
    // beyond. The 20-digit row exceeds 64 bits as well, so an accumulator that silently wraps
    // would be noticed.
    struct {
        const char* s;
        bool ok;
    } ints[] = {{"0", true},           {"-12", true},         {"+7", true},         {"2147483647", true},
                {"-2147483648", true}, {"2147483648", false}, {"-2147483649", false}, {"", false},
                {"-", false},          {"1a", false},         {" 1", false},        {"99999999999999999999", false}};
    for (auto& c : ints) EXPECT_EQ(c.ok, IsInteger(c.s)) << c.s;
}

TEST(Strings, TrimmingAndCleaning) {
    EXPECT_EQ("a b", Trim("\t a b \n"));
    EXPECT_EQ("a b \n", TrimLeft("\t a b \n"));
    EXPECT_EQ("\t a b", TrimRight("\t a b \n"));
    // The second argument is a set and not a word: characters are stripped from both ends while
    // they belong to it, in whatever order they occur.
    EXPECT_EQ("b", TrimChars("xxbxy", "xy"));
    EXPECT_EQ("", TrimChars("xyx", "xy"));
    EXPECT_EQ("xxb", TrimRightChars("xxbxy", "xy"));
    EXPECT_EQ("ab", RemoveWhiteSpace(" a\t \n b "));

    std::string s = " ;; x; ";
    // The position is a running offset that grows by the number of characters removed. Four go
    // from the front, the blanks among them, so 10 becomes 14.
    size_t pos = 10;
    EXPECT_TRUE(SkipLeadingChars(s, pos, ";"));
    EXPECT_EQ("x; ", s);
    EXPECT_EQ(14u, pos);
    s = " ;x";
    pos = 0;
    EXPECT_TRUE(SkipLeadingChars(s, pos, ";", true));  // only the listed chars: the space stops it
    EXPECT_EQ(" ;x", s);
    EXPECT_EQ(0u, pos);
    s = " \t ";
    // The return value tells whether any text is left. The offset still moves over the three
    // blanks, from 0 to 3.
    EXPECT_FALSE(SkipLeadingChars(s, pos, ""));
    EXPECT_EQ(3u, pos);
}

TEST(Strings, EncloseTable) {
    // A close value of 0 means that the opening character also ends the text. Without the always
    // flag only the missing side is added, so "(" becomes "()". With it both sides are added even
    // when present.
    struct {
        const char* s;
        char open, close;
        bool always;
        const char* expect;
    } cases[] = {
        {"", '"', 0, false, "\"\""},
        {"\"", '"', 0, false, "\"\""},
        {"x", '"', 0, false, "\"x\""},
        {"\"x\"", '"', 0, false, "\"x\""},
        {"\"x", '"', 0, false, "\"x\""},
        {"x\"", '"', 0, false, "\"x\""},
        {"\"x\"", '"', 0, true, "\"\"x\"\""},
        {"x", '(', ')', false, "(x)"},
        {"(", '(', ')', false, "()"},
    };
    for (auto& c : cases) EXPECT_EQ(c.expect, EncloseStr(c.s, c.open, c.close, c.always)) << c.s;
    EXPECT_EQ("\"a b\"", QuoteIfHasSpaces("a b"));
    EXPECT_EQ("\"a b\"", QuoteIfHasSpaces("\"a b\""));
    EXPECT_EQ("ab", QuoteIfHasSpaces("ab"));
}

TEST(Strings, AppendWithSeparator) {
    struct {
        const char* s;
        const char* part;
        const char* sep;
        const char* expect;
    } cases[] = {
        {"a;", "b", ";", "a;b"}, {"a", "b", ";", "a;b"},    {"a", "", ";", "a"},
        {"", "b", ";", "b"},     {"", "", ";", ""},         {"a, ", "b", ", ", "a, b"},
        {"aX", "b", "x", "aXb"},  // the separator test ignores case
    };
    for (auto& c : cases) {
        std::string s = c.s;
        AppendWithSeparator(s, c.part, c.sep);
        EXPECT_EQ(c.expect, s) << c.s << " + " << c.part;
        EXPECT_EQ(c.expect, JoinWithSeparator(c.s, c.part, c.sep));
        // The call below passes a fixed ";", so only the rows with that separator fit it; the "x"
        // row also has one character but expects something else.
        if (std::string_view(c.sep).size() == 1 && c.sep[0] == ';') {
            EXPECT_EQ(c.expect, JoinWithSeparatorChar(c.s, c.part, ';'));
        }
    }
}

TEST(Strings, SplitToArray) {
    using V = std::vector<std::string>;
    // The number of items is the number of delimiters plus one. Empty items are kept, and empty
    // text gives one empty item rather than an empty array.
    EXPECT_EQ((V{"a", "", "b"}), SplitToArray("a,,b", ','));
    EXPECT_EQ((V{""}), SplitToArray("", ','));
    EXPECT_EQ((V{"a", ""}), SplitToArray("a,", ','));
    EXPECT_EQ((V{"a", "b"}), SplitToArray(" a ,\tb\n", ',', true));
    EXPECT_EQ((V{std::string("\0a", 2)}), SplitToArray(std::string("\0a ", 3), ',', true));  // zero byte kept
}

TEST(Strings, SplitByDelimSequence) {
    using V = std::vector<std::string>;
    V parts;
    EXPECT_TRUE(SplitByDelimSequence("name (value)", "()", parts, true));
    // Each character of the sequence is looked for once, in order, and the result has one part
    // more than the sequence has characters.
    EXPECT_EQ((V{"name", "value", ""}), parts);
    EXPECT_TRUE(SplitByDelimSequence("name (value) x", "()", parts, false));
    EXPECT_EQ((V{"name ", "value", " x"}), parts);
    EXPECT_FALSE(SplitByDelimSequence("name (value", "()", parts, true));
    // After a failure the array keeps its three parts: the text before "(" is there, but "value"
    // is not reported, since its closing character was not found.
    EXPECT_EQ((V{"name", "", ""}), parts);
    EXPECT_FALSE(SplitByDelimSequence(") name (", "()", parts, true));  // ')' must follow '('
    EXPECT_EQ((V{") name", "", ""}), parts);
    EXPECT_FALSE(SplitByDelimSequence("abc", "", parts));
    // An empty sequence also clears the array, which still held three parts from the call before.
    EXPECT_TRUE(parts.empty());
}

TEST(Strings, OtherRoutines) {
    // The end position is exclusive by default, so 1 to 3 copies two characters. With true it is
    // inclusive and copies three; an end beyond the text is cut to its length.
    EXPECT_EQ("bc", CopyFromTo("abcd", 1, 3));
    EXPECT_EQ("bcd", CopyFromTo("abcd", 1, 3, true));
    EXPECT_EQ("bcd", CopyFromTo("abcd", 1, 99, true));
    EXPECT_EQ("", CopyFromTo("abcd", 3, 1));

    // The array has no terminating zero, so the count is the only limit when no zero byte comes
    // first. Copying ends at whichever is reached earlier.
    const char buf[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ("ab", BufToStr(buf, 4));
    EXPECT_EQ("a", BufToStr(buf, 1));
    EXPECT_EQ("", BufToStr(buf, 0));
    EXPECT_EQ("", BufToStr(buf, -3));
    EXPECT_EQ("", BufToStr(nullptr, 3));
    const char16_t wbuf[] = {u'a', 0x00E9, 0, u'c'};
    EXPECT_EQ("a\xC3\xA9", WideBufToStr(wbuf, 4));
    EXPECT_EQ("a", WideBufToStr(wbuf, 1));

    struct {
        // The first break in the text decides: 0 stands for LF, 1 for CR LF and 2 for CR. The
        // default 7 is none of these, so a row that expects it shows that no break was found.
        std::string text;
        int expect;
    } breaks[] = {{"a\r\nb\n", 1}, {"a\rb\r\n", 2}, {"a\nb\r\n", 0}, {"ab", 7}, {"", 7}, {std::string("a\0\n", 3), 7},
                  {"a\r", 2}};
    for (auto& b : breaks) EXPECT_EQ(b.expect, DetectLineBreak(b.text, 7)) << b.text;

    EXPECT_EQ("a/", IncludeTrailingSlash("a"));
    EXPECT_EQ("a/", IncludeTrailingSlash("a/"));
    EXPECT_EQ("/", IncludeTrailingSlash(""));
    EXPECT_EQ("a/b/c", BackslashesToSlashes("a\\b/c"));
    EXPECT_EQ("a\\b\\c", SlashesToBackslashes("a\\b/c"));
}

TEST(Strings, CharacterEditing) {
    const std::string s = "\xC3\xA9t\xC3\xA9";  // 3 characters, 5 bytes
    EXPECT_EQ(3u, LengthUTF8(s));
    EXPECT_EQ("X" + s, InsertUTF8("X", s, 0));
    // Positions count characters. Position 1 lies behind the first é, which is byte offset 2; used
    // as a byte offset it would split that character.
    EXPECT_EQ("\xC3\xA9X" "t\xC3\xA9", InsertUTF8("X", s, 1));
    EXPECT_EQ(s + "X", InsertUTF8("X", s, 3));
    EXPECT_EQ(s + "X", InsertUTF8("X", s, 50));
    std::string r = s;
    ReplaceRangeUTF8("ab", r, 1, 1);
    EXPECT_EQ("\xC3\xA9" "ab\xC3\xA9", r);
    r = s;
    // A count that runs past the end removes what is there, while a start past the end, as in the
    // next call, appends.
    ReplaceRangeUTF8("", r, 1, 10);
    EXPECT_EQ("\xC3\xA9", r);
    r = s;
    ReplaceRangeUTF8("z", r, 9, 1);
    EXPECT_EQ(s + "z", r);
}

TEST(Strings, WideConversions) {
    struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.wide, UTF8ToWide(c.utf8));
        EXPECT_EQ(c.utf8, WideToUTF8(c.wide));
    }
    // Ill-formed input becomes U+FFFD rather than being dropped or read past.
    EXPECT_EQ(u"a\uFFFDb", UTF8ToWide("a\xFF" "b"));
    // The cut-off sequence has two bytes but yields a single replacement character, not one for
    // each byte.
    EXPECT_EQ(u"a\uFFFD", UTF8ToWide("a\xE2\x82"));
    EXPECT_EQ(u"\uFFFD", UTF8ToWide("\xC0\x80"));  // overlong
    EXPECT_EQ("a\xEF\xBF\xBD", WideToUTF8(std::u16string{u'a', char16_t(0xD800)}));
}

TEST(Strings, HexToInt) {
    // A leading "$" is optional, and reading ends at the first character that is no hex digit, so
    // "1G" gives 1. Only the low 32 bits are kept: "FFFFFFFF" becomes -1, and nine digits lose the
    // first.
    struct {
        const char* s;
        int32_t v;
    } cases[] = {{"$1F", 31}, {"1f", 31}, {"1G", 1},  {"", 0}, {"$", 0}, {"G", 0},
                 {"FFFFFFFF", -1}, {"123456789", 0x23456789}, {"00e9", 0xE9}};
    for (auto& c : cases) EXPECT_EQ(c.v, HexToInt(c.s)) << c.s;
}

TEST(Strings, RandomStringUsesItsAlphabetAndDoesNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string s = RandomString(12);
        ASSERT_EQ(12u, s.size());
        // The digit 1 is ruled out separately because the alphabet in the next check still lists
        // it.
        EXPECT_EQ(NPOS, s.find('1'));
        for (char c : s) EXPECT_NE(NPOS, std::string_view("qwertyuiopasdfghjklzxcvbnm_0987654321").find(c));
        // The insertion reports false for a value that is already in the set. Making 200 strings
        // without a pause would expose a generator that is seeded anew from a coarse clock on each
        // call.
        EXPECT_TRUE(seen.insert(s).second) << "repeated within a tight loop: " << s;
    }
    std::string u = RandomString(64, true);
    for (char c : u) EXPECT_FALSE(c >= 'a' && c <= 'z');
    EXPECT_EQ("", RandomString(0));
}

TEST(Strings, GetWordCountsWordsAndKeepsQuotedTextWhole) {
    // The index counts from 1, so 0 finds nothing. The extra field adds delimiters to the blanks;
    // inside quotes neither kind ends the word, and an unclosed quote runs to the end of the text.
    struct Case {
        const char* text;
        int index;
        const char* extra;
        bool found;
        const char* word;
    } cases[] = {
        {"from pkg import", 2, "", true, "pkg"},
        {"  from   pkg  ", 1, "", true, "from"},
        {"from\tpkg", 2, "", true, "pkg"},
        {"from#pkg import", 2, "#", true, "pkg"},
        {"from 'a b' import", 2, "#", true, "'a b'"},
        {"from \"a#b\" import", 2, "#", true, "\"a#b\""},
        {"from 'open", 2, "", true, "'open"},
        {"one two", 3, "", false, ""},
        {"one", 0, "", false, ""},
        {"", 1, "", false, ""},
    };
    for (const Case& c : cases) {
        // The old content must be gone after a failure too, since the rows that find nothing
        // expect an empty word.
        std::string word = "stale";
        EXPECT_EQ(GetWord(c.text, word, c.index, c.extra), c.found) << c.text;
        EXPECT_EQ(word, c.word) << c.text;
    }
}
