/*
 * Checks the routines that scan text for lines, blanks, tokens, words and bracket pairs, along
 * with some helpers for delimited lists and string lists. Many of these routines take a position
 * or pointer that is both the starting point and the result, so the tests reset it before a call
 * or rely on purpose on where the last call left it. Outputs are often preset to a junk value to
 * show that a failure overwrites them. Ends of ranges are exclusive, and the expected numbers are
 * byte offsets that can be counted off in the literals.
 */
#include "foundation/text/text_scan.h"

#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/delimited.h"
#include "foundation/core/helpers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvik;

namespace {
constexpr size_t NPOS = std::string::npos;
const TCharSet kNone;  // empty set: the default word delimiters
}  // namespace

TEST(TextScan, LineBreaks) {
    EXPECT_EQ("\n", LineBreakStr(0));
    EXPECT_EQ("\r\n", LineBreakStr(1));
    EXPECT_EQ("\r", LineBreakStr(2));
    // A number without a style of its own falls back to CR LF, and so does text without any line
    // break in LineBreakStrOf below.
    EXPECT_EQ("\r\n", LineBreakStr(9));
    EXPECT_EQ(2, LineBreakLength(1));
    EXPECT_EQ(1, LineBreakLength(0));
    // The first break decides, so the CR LF at the end does not count.
    EXPECT_EQ("\n", LineBreakStrOf("a\nb\r\n"));
    EXPECT_EQ("\r", LineBreakStrOf("a\rb"));
    EXPECT_EQ("\r\n", LineBreakStrOf("ab"));
}

TEST(TextScan, TabsTable) {
    // Full groups of leading spaces become tabs, but two spaces alone stay as they are. Behind a
    // tab, two spaces are dropped and three make another tab. Trailing spaces disappear. A width
    // of 0 works like 1: two spaces give two tabs.
    struct {
        const char* s;
        int width;
        const char* expect;
    } spacesToTabs[] = {
        {"    b", 4, "\tb"},       {"a    b", 4, "a\tb"},   {"\t  b", 4, "\tb"},     {"\t   b", 4, "\t\tb"},
        {"a   ", 4, "a"},          {"b    ", 4, "b"},       {"  b", 4, "  b"},       {"        x", 4, "\t\tx"},
        {"a b", 4, "a b"},         {"  b", 0, "\t\tb"},      {"", 4, ""},             {"     b", 4, "\tb"},
    };
    for (auto& c : spacesToTabs) EXPECT_EQ(c.expect, SpacesToTabs(c.s, c.width)) << "'" << c.s << "'";
    // Each tab becomes a fixed number of spaces and is not aligned to a tab stop: the one behind
    // "a" still gives four. A negative width is raised to one space.
    EXPECT_EQ("a    b    ", TabsToSpaces("a\tb\t", 4));
    EXPECT_EQ("a b", TabsToSpaces("a\tb", -2));
}

TEST(TextScan, LineColToCharIndex) {
    // Lines of "ab\r\ncde\nf": "ab" at 0, "cde" at 4, "f" at 8.
    const std::string t = "ab\r\ncde\nf";
    struct {
        int line, col;
        unsigned flags;
        bool ok;
        int index;
    } cases[] = {
        {1, 1, 0, true, 0},
        {1, 3, 0, true, 2},               // column at the line end
        {1, 99, 0, true, 2},              // clamped to the line's end
        {2, 10, 0, true, 7},              // second line of 3 characters: its end
        {2, 2, 0, true, 5},
        {3, 1, 0, true, 8},               // last line without a line break
        {3, 2, 0, true, 9},               // ... its end
        {4, 1, 0, false, -1},
        {0, 1, 0, false, -1},
        {1, 0, lcZeroBased, true, 4},     // zero-based line and column
        {2, 0, lcZeroBased, true, 8},
        {2, 1, lcIndexFromOne, true, 5},  // 1-based index
        {1, 1, lcZeroBased | lcIndexFromOne, true, 6},
    };
    for (auto& c : cases) {
        // The preset value differs from every expected index, so the failing rows prove that -1 is
        // really written.
        int index = 123;
        EXPECT_EQ(c.ok, LineColToCharIndex(t, c.line, c.col, c.flags, index)) << c.line << ":" << c.col;
        EXPECT_EQ(c.index, index) << c.line << ":" << c.col << " flags " << c.flags;
    }
    int index = 0;
    EXPECT_FALSE(LineColToCharIndex("", 1, 1, 0, index));
    EXPECT_EQ(-1, index);
    EXPECT_TRUE(LineColToCharIndex("a\n\rb", 2, 1, 0, index));  // LF CR is one break
    EXPECT_EQ(3, index);
    EXPECT_TRUE(LineColToCharIndex("a\r\rb", 3, 1, 0, index));  // CR CR is two
    EXPECT_EQ(3, index);
    EXPECT_FALSE(LineColToCharIndex(std::string("a\0\nb", 4), 2, 1, 0, index));  // a zero byte ends the text
    EXPECT_EQ(5, LineColPointToCharIndex(t, 2, 2, 0));
    EXPECT_EQ(-1, LineColPointToCharIndex(t, 1, 7, 0));
}

TEST(TextScan, CharIndexToLineCol) {
    const std::string t = "ab\r\ncde\nf";
    struct {
        int index;
        unsigned flags;
        bool ok;
        int line, col;
    } cases[] = {
        {0, 0, true, 1, 1},               // the first character with 0-based indexes
        {1, 0, true, 1, 2},
        {2, 0, true, 1, 3},               // on the line break
        {3, 0, true, 1, 4},
        {4, 0, true, 2, 1},               // a line start
        {7, 0, true, 2, 4},
        {8, 0, true, 3, 1},               // last line, no final line break
        {9, 0, true, 3, 2},               // one past the last character
        {10, 0, false, 0, 0},
        {-1, 0, false, 0, 0},
        {1, lcIndexFromOne, true, 1, 1},
        {0, lcIndexFromOne, false, 0, 0},
        {9, lcIndexFromOne, true, 3, 1},  // the last character
        {10, lcIndexFromOne, true, 3, 2},
        {11, lcIndexFromOne, false, 0, 0},
        {5, lcZeroBased, true, 1, 1},
    };
    for (auto& c : cases) {
        // Failing rows expect 0 for both outputs, so they start with a value that cannot be
        // mistaken for it.
        int line = -5, col = -5;
        EXPECT_EQ(c.ok, CharIndexToLineCol(t, line, col, c.flags, c.index)) << c.index << " flags " << c.flags;
        EXPECT_EQ(c.line, line) << c.index << " flags " << c.flags;
        EXPECT_EQ(c.col, col) << c.index << " flags " << c.flags;
    }
    int line, col;
    // Offset 0 would be the end of the text and valid by the rule above, but empty text is
    // refused.
    EXPECT_FALSE(CharIndexToLineCol("", line, col, 0, 0));
    // Both conversions agree on every offset of a text.
    const std::string u = "x\n\nyz\r\nw";
    for (int i = 0; i <= int(u.size()); ++i) {
        ASSERT_TRUE(CharIndexToLineCol(u, line, col, 0, i)) << i;
        int back = -1;
        ASSERT_TRUE(LineColToCharIndex(u, line, col, 0, back));
        // The last offset equals the size, so it is limited to the final character before the
        // read.
        char at = u[std::min<size_t>(i, u.size() - 1)];
        if (at != '\n' && at != '\r') {
            EXPECT_EQ(i, back) << i;
        }
    }
}

TEST(TextScan, TextLineBounds) {
    const std::string t = "one\r\ntwo _\r\n  cont\nlast";
    std::string line;
    size_t s, e;
    GetTextLineBounds(t, 6, line, '\0', true, s, e);
    EXPECT_EQ("two _", line);
    EXPECT_EQ(5u, s);
    // The end is exclusive and leaves out the line break: "two _" fills offsets 5 to 9, and the CR
    // stands at 10.
    EXPECT_EQ(10u, e);
    GetTextLineBounds(t, 6, line, '_', true, s, e);  // a line ending in "_" goes on
    EXPECT_EQ("two _\r\n  cont", line);
    GetTextLineBounds(t, 14, line, '_', true, s, e);
    // Starting inside the continuation line leads back to the line that began it, so the start is
    // 5 and not 12.
    EXPECT_EQ(5u, s);
    // With false the line begins at the given position instead of its real start, which drops the
    // "t".
    GetTextLineBounds(t, 6, line, '\0', false, s, e);
    EXPECT_EQ("wo _", line);
    // The position just past the text belongs to no line and resets everything. To get the last
    // line, pass the offset of the last character, as the check of "last" below does.
    GetTextLineBounds(t, t.size(), line, '\0', true, s, e);
    EXPECT_EQ("", line);
    EXPECT_EQ(0u, s);
    EXPECT_EQ(0u, e);
    EXPECT_EQ("last", GetTextLineAt(t, t.size() - 1, true));
    EXPECT_EQ("one", GetTextLineAt(t, 3, true));  // on the CR
    EXPECT_EQ("", GetTextLineAt("", 0, true));
}

TEST(TextScan, Blanks) {
    EXPECT_EQ("\t ", GetLeadingBlanks("\t x"));
    EXPECT_EQ("  ", GetLeadingBlanks("  "));
    EXPECT_EQ("", GetLeadingBlanks("x "));
    EXPECT_EQ(2u, IndentWidth("  x"));
    // The result is the position of the first non-blank character and not a count from the start
    // offset: "y" stands at 5, only two places behind 3. Text of blanks alone gives 0, as the next
    // line shows.
    EXPECT_EQ(5u, IndentWidth("  x  y", 3));
    EXPECT_EQ(0u, IndentWidth("   "));

    char ch = 0;
    EXPECT_EQ(2u, NextNonBlankPos(" \tx y", ch, 0, false));
    EXPECT_EQ('x', ch);
    // The last argument tells the search to leave out the character at the start position. From 2
    // it passes over the "x" and finds "y" at 4.
    EXPECT_EQ(4u, NextNonBlankPos(" \tx y", ch, 2, true));
    EXPECT_EQ(NPOS, NextNonBlankPos("x  ", ch, 0, true));
    // After a miss the character output holds a blank, so it cannot be taken for a find.
    EXPECT_EQ(' ', ch);
    EXPECT_EQ(0u, NextNonBlankPos("\xC3\xA9", ch, 0));  // bytes from 128 up are not blank
    EXPECT_EQ('y', FirstNonBlankCharFrom(" x y", 2));
    EXPECT_EQ(1u, FirstNonBlankPos(" x"));
    EXPECT_EQ(' ', FirstNonBlankChar("   "));
    // A start beyond the end is moved back to the text, so 99 simply means searching from the end.
    EXPECT_EQ(2u, PrevNonBlankPos("a b ", ch, 99, false));
    EXPECT_EQ('b', ch);
    EXPECT_EQ(0u, PrevNonBlankPos("a b ", ch, 2, true));
    EXPECT_EQ(NPOS, PrevNonBlankPos("a b", ch, 0, true));
    EXPECT_EQ(NPOS, PrevNonBlankPos("", ch, 0, false));

    const char* buf = "  \t x";
    EXPECT_EQ(buf + 4, NextNonBlankChar(buf, 4));
    EXPECT_EQ(nullptr, NextNonBlankChar(buf, 3));  // examines MaxCount + 1 bytes
    EXPECT_EQ(nullptr, NextNonBlankChar("  ", 10));
    const char* q = nullptr;
    EXPECT_EQ('x', NextNonBlank(q, buf, 10));
    EXPECT_TRUE(IsNextNonBlank(buf, 'x'));
    EXPECT_FALSE(IsNextNonBlank(buf, 'y'));
    const char* text = "ab  cd";
    // The pointer marks the place to search back from, and the character it points to is not
    // examined: from "c" the result is "b" at 1. The second pointer is the limit that must not be
    // crossed.
    EXPECT_EQ(text + 1, PrevNonBlankChar(text + 4, text));
    EXPECT_EQ(text, PrevNonBlankChar(text + 1, text));
    EXPECT_EQ(nullptr, PrevNonBlankChar(text, text));
    EXPECT_EQ('b', PrevNonBlank(q, text + 4, text));
    EXPECT_TRUE(IsPrevNonBlank(text + 4, text, 'b'));
    const char withZero[] = {'a', '\0', ' ', 'b'};
    EXPECT_EQ(nullptr, PrevNonBlankChar(withZero + 3, withZero));  // stops at a zero byte
    int off = 7;
    EXPECT_TRUE(PrevNonBlankOffset("ab  ", 4, off));
    EXPECT_EQ(1, off);
    EXPECT_FALSE(PrevNonBlankOffset("   ", 3, off));
    EXPECT_EQ(-1, off);
    // This form ends the text at the first zero byte even though the length says 4. The "b" behind
    // it is not seen, and the "a" at 0 is the result.
    EXPECT_TRUE(PrevNonBlankOffset(withZero, 4, off));
    EXPECT_EQ(0, off);
    EXPECT_TRUE(IsBlankBuf(nullptr, 5));
    // The zero byte ends the buffer before the "x" is reached. IsBlankStr below differs: there a
    // zero byte counts as a character that is not blank.
    EXPECT_TRUE(IsBlankBuf(" \t\0x", 4));
    EXPECT_FALSE(IsBlankBuf(" x", 2));
    EXPECT_TRUE(IsBlankBuf(" x", 1));
    EXPECT_TRUE(IsBlankStr(""));
    EXPECT_TRUE(IsBlankStr(" \r\n"));
    EXPECT_FALSE(IsBlankStr(std::string(" \0", 2)));
    // A run of blanks at either end also shrinks to one space and is not removed, so this does not
    // replace a trim.
    EXPECT_EQ(" a b ", CollapseWhitespace(" \t a \r\n b  "));
    EXPECT_EQ("a b c", ReplaceCharSet("a,b;c", ",;"));
    const char* code = "foo ( a,\n  b )x";
    // Blanks in the text are passed over between the characters of the pattern, line breaks
    // included. The result points right behind the match, so a caller can go on reading from
    // there.
    EXPECT_STREQ("x", MatchIgnoringBlanks(code, "foo(a,b)"));
    EXPECT_EQ(nullptr, MatchIgnoringBlanks(code, "foo(b"));
    EXPECT_EQ(nullptr, MatchIgnoringBlanks("ab", "abc"));
    EXPECT_EQ(code, MatchIgnoringBlanks(code, ""));
}

TEST(TextScan, Searching) {
    const char* s = "aaaa";
    // After a match the search moves on by one character, so four letters hold "aa" at 0, 1 and 2.
    // Occurrences count from 1, and 0 finds nothing.
    EXPECT_EQ(s + 1, StrPosNth("aa", s, 2));  // overlapping occurrences count
    EXPECT_EQ(s + 2, StrPosNth("aa", s, 3));
    EXPECT_EQ(nullptr, StrPosNth("aa", s, 4));
    EXPECT_EQ(nullptr, StrPosNth("aa", s, 0));
    EXPECT_EQ(nullptr, StrPosNth("", s, 1));
    EXPECT_EQ(2u, PosNth("ab", "abab", 2));
    EXPECT_EQ(NPOS, PosNth("ab", "abab", 3));
    const char* p = "xx name y";
    // The number limits how much of the searched word is used: 4 takes "name" from "namesake",
    // while 5 takes "names", which the text does not contain.
    EXPECT_EQ(p + 3, StrLPos(p, "namesake", 4));
    EXPECT_EQ(nullptr, StrLPos(p, "names", 5));
    EXPECT_EQ(p + 2, StrScanSet(p, " y"));
    EXPECT_EQ(nullptr, StrScanSet(p, "z"));
    size_t pos = 0;
    EXPECT_TRUE(FindCharIn(pos, 'n', "xx name"));
    EXPECT_EQ(3u, pos);
    EXPECT_FALSE(FindCharIn(pos, 'z', "xx"));
    EXPECT_EQ(2u, PosOfAnyChar("ab;c,", ",;"));
    EXPECT_EQ(NPOS, PosOfAnyChar("abc", ",;"));
    EXPECT_EQ(NPOS, PosOfAnyChar("abc", ""));
    EXPECT_EQ(2u, PosInLowerCase("llo", "HeLLo"));

    // The first "a" starts a match that fails at the second. The search must then try again from
    // that second character; resuming behind it would miss the find.
    const char* buf = "aab";
    EXPECT_TRUE(FindStrInBuf("ab", buf, 0, 100));
    EXPECT_STREQ("ab", buf);  // the second character
    const char* spaced = "call  f (  x)";
    const char* q = spaced;
    EXPECT_TRUE(FindStrInBuf("f(x)", q, fsSkipBlanks, 100));
    EXPECT_EQ(spaced + 6, q);
    q = spaced;
    EXPECT_FALSE(FindStrInBuf("f(x)", q, 0, 100));
    // A failed search sets the pointer to null, so it has to be assigned again before each further
    // call. A null search text, tested last, leaves the pointer alone.
    EXPECT_EQ(nullptr, q);
    q = "aab";
    EXPECT_FALSE(FindStrInBuf("ab", q, 0, 2));  // MaxCount limits the bytes examined
    const char* none = nullptr;
    EXPECT_FALSE(FindStrInBuf("ab", none, 0, 10));
    q = "x";
    EXPECT_FALSE(FindStrInBuf(nullptr, q, 0, 10));
    EXPECT_STREQ("x", q);
}

TEST(TextScan, FindInBufferAndTextPos) {
    const std::string buf = "foo food foo";
    size_t found = 0;
    EXPECT_TRUE(FindInBuffer(buf, 0, soDown | soMatchCase, found, "foo"));
    EXPECT_EQ(0u, found);
    EXPECT_TRUE(FindInBuffer(buf, 1, soDown | soMatchCase, found, "foo"));
    EXPECT_EQ(4u, found);
    // The "foo" at 4 is passed over because a "d" follows it, which leaves the one at 9.
    EXPECT_TRUE(FindInBuffer(buf, 1, soDown | soMatchCase | soWholeWord, found, "foo"));
    EXPECT_EQ(9u, found);
    EXPECT_TRUE(FindInBuffer(buf, buf.size(), soMatchCase, found, "foo"));  // backward
    EXPECT_EQ(9u, found);
    // Searching backward, a match must end at or before the start position. The one at 9 ends at
    // 12, past 11, so the result is 4.
    EXPECT_TRUE(FindInBuffer(buf, 11, soMatchCase, found, "foo"));
    EXPECT_EQ(4u, found);
    EXPECT_FALSE(FindInBuffer(buf, 2, soMatchCase, found, "foo"));
    EXPECT_EQ(NPOS, found);
    EXPECT_FALSE(FindInBuffer(buf, 0, soDown | soMatchCase, found, ""));
    EXPECT_FALSE(FindInBuffer(buf, 99, soDown | soMatchCase, found, "foo"));
    // An underscore counts as part of a word, so the "foo" in "x_foo" is not a whole word.
    EXPECT_TRUE(FindInBuffer("x_foo foo", 0, soDown | soMatchCase | soWholeWord, found, "foo"));
    EXPECT_EQ(6u, found);
    // This routine refuses a search that ignores case with an exception. FindTextPos, tested
    // below, accepts one.
    EXPECT_THROW(FindInBuffer(buf, 0, soDown, found, "foo"), Exception);

    size_t pos = 0;
    EXPECT_TRUE(FindTextPos("Foo FOO", "foo", 1, soDown, pos));
    EXPECT_EQ(4u, pos);
    EXPECT_FALSE(FindTextPos("Foo FOO", "foo", 1, soDown | soMatchCase, pos));
    EXPECT_EQ(NPOS, pos);
    // Lower-casing changes byte lengths before the match; Pos still refers to the original text.
    const std::string kelvin = "\xE2\x84\xAA";  // KELVIN SIGN, lower-cases to "k"
    const std::string dottedI = "\xC4\xB0";     // lower-cases to "i" + U+0307
    // The sign takes 3 bytes, the dotted letter 2 and the space 1, so the word starts at 6 in the
    // original text.
    EXPECT_TRUE(FindTextPos(kelvin + dottedI + " Word word", "word", 0, soDown, pos));
    EXPECT_EQ(6u, pos);
    EXPECT_TRUE(FindTextPos(kelvin + dottedI + " Word word", "WORD", 7, soDown, pos));
    EXPECT_EQ(11u, pos);
    EXPECT_TRUE(FindTextPos("a " + kelvin + "b", "KB", 0, soDown, pos));
    EXPECT_EQ(2u, pos);
    // The last "x" stands at 6 here but at 8 in the lower-cased text, because each of the two
    // dotted letters before it grows by one byte.
    EXPECT_TRUE(FindTextPos(dottedI + "x " + dottedI + "x", "X", 7, 0, pos));  // backward
    EXPECT_EQ(6u, pos);
    EXPECT_FALSE(FindTextPos(dottedI, "i", 0, soDown, pos));  // half a character
}

TEST(TextScan, ScanForCharSetKeepsItsResultsApart) {
    const std::string t = "a(b;c)d";
    // Forward scans examine the start position itself; backward scans begin one before it, so from
    // 3 the ";" at 3 does not stop the scan. After None the position is the last offset going
    // forward, or the start if that was already past it, and 0 going backward. A start of 99 is
    // cut to the length.
    struct {
        size_t pos;
        bool backward;
        const char* target;
        const char* stop;
        TScanResult result;
        size_t posAfter;
    } cases[] = {
        {0, false, ")", ";", TScanResult::Stopped, 3},
        {4, false, ")", ";", TScanResult::Found, 5},
        {0, false, "a", "", TScanResult::Found, 0},      // a target at offset 0 is a find, not a stop
        {6, false, "d", "", TScanResult::Found, 6},      // the last character is examined
        {0, false, "z", "", TScanResult::None, 6},
        {7, false, "d", "", TScanResult::None, 7},
        {6, true, "(", ";", TScanResult::Stopped, 3},
        {3, true, "(", ";", TScanResult::Found, 1},
        {1, true, "a", "", TScanResult::Found, 0},
        {0, true, "a", "", TScanResult::None, 0},
        {5, true, "z", "", TScanResult::None, 0},
        {99, true, "d", "", TScanResult::Found, 6},
    };
    for (auto& c : cases) {
        size_t pos = c.pos;
        EXPECT_EQ(c.result, ScanForCharSet(pos, t, c.target, c.stop, c.backward))
            << c.pos << (c.backward ? " back" : " fwd") << " " << c.target;
        EXPECT_EQ(c.posAfter, pos) << c.pos << (c.backward ? " back" : " fwd") << " " << c.target;
    }
    size_t pos = 0;
    EXPECT_EQ(TScanResult::None, ScanStrForCharSet("", pos, "a", false));
    pos = 2;
    EXPECT_EQ(TScanResult::Found, ScanStrForCharSet("x,y", pos, ",", true));
    EXPECT_EQ(1u, pos);
}

TEST(TextScan, FindCharPair) {
    const std::string t = "f(a(b)c)";
    size_t s = 0, e = 0;
    // Nesting is not counted: the second "(" restarts the pair, the first ")" closes it.
    EXPECT_TRUE(FindCharPair(s, e, t, 1, ')', '(', false));
    EXPECT_EQ(3u, s);
    EXPECT_EQ(6u, e);
    EXPECT_TRUE(FindCharPair(s, e, t, 0, ')', '(', false));
    EXPECT_EQ(3u, s);
    // Searching backward gives the same inner pair, although the ")" at 7 is nearer to the end:
    // the nearest "(" at 3 is paired with the first ")" behind it.
    EXPECT_TRUE(FindCharPair(s, e, t, t.size(), ')', '(', true));
    EXPECT_EQ(3u, s);
    EXPECT_EQ(6u, e);
    EXPECT_TRUE(FindCharPair(s, e, t, 7, ')', '(', true));
    EXPECT_EQ(3u, s);
    EXPECT_EQ(6u, e);
    EXPECT_FALSE(FindCharPair(s, e, t, t.size(), ')', '(', false));
    EXPECT_FALSE(FindCharPair(s, e, t, 0, ')', '(', true));
    // Both characters occur, but the closing one comes first, so they form no pair.
    EXPECT_FALSE(FindCharPair(s, e, "a)b(", 0, ')', '(', false));
    const std::string q = "say \"hi\" \"x";
    // One character may serve as both ends. The quotes stand at 4 and 7, and the end is one past
    // the second, which is 8.
    EXPECT_TRUE(FindCharPair(s, e, q, 0, '"', '"', false));
    EXPECT_EQ(4u, s);
    EXPECT_EQ(8u, e);
    std::string text;
    EXPECT_TRUE(ExtractBetweenChars(q, text, '"', '"', 0, false, false));
    EXPECT_EQ("\"hi\"", text);
    EXPECT_TRUE(ExtractBetweenChars(q, text, '"', '"', 0, false, true));
    EXPECT_EQ("hi", text);
    // A pair with nothing between its ends is a success with empty text, so the return value and
    // not the text tells whether a pair was found.
    EXPECT_TRUE(ExtractBetweenChars("[]", text, '[', ']', 0, false, true));
    EXPECT_EQ("", text);
    EXPECT_FALSE(ExtractBetweenChars("x", text, '[', ']', 0, false, true));
    EXPECT_EQ(')', ClosingBracket('('));
    EXPECT_EQ(']', ClosingBracket('['));
    EXPECT_EQ('}', ClosingBracket('{'));
    EXPECT_EQ('\0', ClosingBracket('<'));
}

TEST(TextScan, NextToken) {
    struct {
        const char* text;
        bool quoted, skip;
        const char* delims;
        size_t offset, len;
        bool ok;
    } cases[] = {
        {"a,b", false, false, ",", 0, 1, true},
        {",b", false, false, ",", 0, 0, true},        // an empty token on a non-blank delimiter
        {"  ab cd", false, true, "", 2, 2, true},     // leading blanks skipped
        {"  ab", false, false, "", 0, 0, true},       // ... unless asked not to
        {"\"a b\" c", true, true, "", 0, 5, true},    // a quoted section keeps its delimiters
        {"\"a b\" c", false, true, "", 0, 0, true},   // without Quoted the quote is a delimiter
        {"'a,b'x,y", true, false, ",'", 0, 6, true},
        {"\"open", true, false, "", 0, 5, true},
        {"x.y", false, false, "", 0, 1, true},
        {"", false, false, "", 0, 0, false},
    };
    for (auto& c : cases) {
        // The pointer is moved to the start of the token and the length is returned beside it. The
        // token is not cut off with a zero, so it must be read with that length.
        const char* p = c.text;
        size_t len = 99;
        EXPECT_EQ(c.ok, NextToken(p, len, c.quoted, TCharSet(c.delims), c.skip)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.offset, size_t(p - c.text)) << c.text;
            EXPECT_EQ(c.len, len) << c.text;
        }
    }
    std::string token;
    size_t offset = 9;
    GetFirstToken("  foo(bar)", token, offset, kNone, true, false);
    EXPECT_EQ("foo", token);
    EXPECT_EQ(2u, offset);
    GetFirstToken("", token, offset, kNone, true, false);
    EXPECT_EQ("", token);
    EXPECT_EQ(0u, offset);
}

TEST(TextScan, GetNthToken) {
    struct {
        const char* text;
        int n;
        const char* delims;
        const char* token;
        bool ok;
    } cases[] = {
        {"a b c", 2, " ", "b", true},
        {"a b c", 3, " ", "c", true},
        {"a b c", 4, " ", "", false},
        {"a b c", 0, " ", "", false},
        {"a,b", 2, ",", "", false},   // the "," that ended "a" is not consumed: an empty token
        {"\"x y\" z", 1, "", "\"x y\"", true},
        {"\"x y\" z", 2, "", "z", true},
    };
    for (auto& c : cases) {
        // The rows that fail expect an empty token, so the old content must be cleared.
        std::string token = "junk";
        EXPECT_EQ(c.ok, GetNthToken(c.text, token, c.n, TCharSet(c.delims))) << c.text << " #" << c.n;
        EXPECT_EQ(c.token, token) << c.text << " #" << c.n;
    }
}

TEST(TextScan, GetWordAtPos) {
    // A position inside a word, or right behind it, selects that word. Between blanks there is
    // none, and start and end both stay at the position. In line mode a quoted section counts as
    // one word with its quotes, here offsets 4 to 9.
    struct {
        std::string s;
        size_t pos;
        bool lineMode;
        bool ok;
        std::string word;
        size_t start, end;
    } cases[] = {
        {"foo.bar baz", 5, false, true, "bar", 4, 7},
        {"foo.bar baz", 4, false, true, "bar", 4, 7},
        {"foo.bar baz", 3, false, true, "foo", 0, 3},   // right after a word
        {"foo.bar baz", 11, false, true, "baz", 8, 11},  // at the very end
        {"foo.bar baz", 0, false, true, "foo", 0, 3},
        {"a  b", 2, false, false, "", 2, 2},            // between blanks: no word
        {"x = \"a b\" y", 6, true, true, "\"a b\"", 4, 9},  // quotes hold in line mode
        {"", 0, false, false, "", 0, 0},
        {"ab", 3, false, false, "", 3, 3},
        // Words never end inside a UTF-8 character: ç, ô, а and д share a byte with °, § and ´.
        {"fa\xC3\xA7" "ade x", 3, false, true, "fa\xC3\xA7" "ade", 0, 7},
        {"h\xC3\xB4tel", 1, false, true, "h\xC3\xB4tel", 0, 6},
        {"\xD0\xB4\xD0\xB0 x", 2, false, true, "\xD0\xB4\xD0\xB0", 0, 4},
        {"10\xC2\xB0" "C", 1, false, true, "10", 0, 2},        // the degree sign still delimits
        {"10\xC2\xB0" "C", 4, false, true, "C", 4, 5},
        {"a\xC2\xA7" "b\xC2\xB4" "c", 3, false, true, "b", 3, 4},
    };
    for (auto& c : cases) {
        // The start variable carries the position in and the start of the word out, so it has to
        // be set again for each row.
        size_t start = c.pos, end = 0;
        std::string word = "junk";
        EXPECT_EQ(c.ok, GetWordAtPos(c.s, start, end, word, kNone, c.lineMode)) << c.s << " @" << c.pos;
        EXPECT_EQ(c.word, word) << c.s << " @" << c.pos;
        EXPECT_EQ(c.start, start) << c.s << " @" << c.pos;
        EXPECT_EQ(c.end, end) << c.s << " @" << c.pos;
    }
    // A caller's own set is matched byte by byte.
    size_t start = 1, end = 0;
    std::string word;
    EXPECT_TRUE(GetWordAtPos("ab-cd", start, end, word, TCharSet("-"), false));
    EXPECT_EQ("ab", word);
}

TEST(TextScan, MultiByteCharactersAreNotSplitIntoDelimiters) {
    for (std::string w : {"fa\xC3\xA7" "ade", "h\xC3\xB4tel", "\xD0\xB4\xD0\xB0\xD0\xB4\xD0\xB0"}) {
        // Each word is measured forward from its start and then backward from its end. Both ways
        // must cover all its bytes; treating a continuation byte as a delimiter would give a
        // shorter length.
        const char* p = w.c_str();
        size_t len = 0;
        ASSERT_TRUE(NextToken(p, len, false, kNone, true));
        EXPECT_EQ(w.size(), len) << w;
        const char* e = w.c_str() + w.size();
        size_t plen = 0;
        EXPECT_TRUE(PrevWordStart(e, plen, w.c_str(), kNone));
        EXPECT_EQ(w.c_str(), e) << w;
        EXPECT_EQ(w.size(), plen);
    }
    // The degree sign is a delimiter of two bytes, and scanners have to step over both. Its second
    // byte alone is no delimiter, since the same byte also occurs inside letters.
    EXPECT_EQ(2u, DelimiterLengthAt("\xC2\xB0x", kNone));
    EXPECT_EQ(0u, DelimiterLengthAt("\xB0x", kNone));
    EXPECT_EQ(0u, DelimiterLengthAt("\xC3\xA7", kNone));
    EXPECT_FALSE(IsDelimiter('\xB0', kNone));
    EXPECT_TRUE(IsDelimiter('.', kNone));
    // Blanks delimit even when the caller's set does not list them, while the dot belongs only to
    // the default set.
    EXPECT_TRUE(IsDelimiter('\t', TCharSet(",")));
    EXPECT_FALSE(IsDelimiter('.', TCharSet(",")));
}

TEST(TextScan, PrevWordStart) {
    const std::string s = "obj.prop  ";
    const char* p = s.c_str() + s.size();
    size_t len = 0;
    EXPECT_TRUE(PrevWordStart(p, len, s.c_str(), kNone));  // trailing blanks are passed over
    // The two blanks at the end are skipped and the dot at 3 stops the walk, so the pointer lands
    // on "prop" at 4. The length covers the word without the blanks.
    EXPECT_EQ(s.c_str() + 4, p);
    EXPECT_EQ(4u, len);
    p = s.c_str() + 3;
    EXPECT_TRUE(PrevWordStart(p, len, s.c_str(), kNone));
    EXPECT_EQ(s.c_str(), p);
    p = s.c_str();
    EXPECT_FALSE(PrevWordStart(p, len, s.c_str(), kNone));
    const std::string d = "10\xC2\xB0";
    p = d.c_str() + d.size();
    EXPECT_TRUE(PrevWordStart(p, len, d.c_str(), kNone));
    // The degree sign behind the number is passed over like a trailing blank, with both of its
    // bytes, and the word is "10".
    EXPECT_EQ(d.c_str(), p);
    EXPECT_EQ(2u, len);
}

TEST(TextScan, EnclosedText) {
    const char* src = "  (a b) rest";
    const char* p = src;
    std::string s;
    EXPECT_TRUE(ExtractEnclosedFrom(p, '(', ')', s));
    EXPECT_EQ("a b", s);
    EXPECT_STREQ(" rest", p);
    p = src;
    EXPECT_FALSE(ExtractEnclosedFrom(p, '[', ']', s));
    // On failure the pointer stays at its old place, before the blanks, so a caller can try
    // another kind of bracket from there.
    EXPECT_EQ(src, p);
    const char* open = " (never closed";
    p = open;
    EXPECT_FALSE(ExtractEnclosedFrom(p, '(', ')', s));
    EXPECT_EQ(open, p);
    EXPECT_STREQ(" rest", ExtractEnclosed('(', ')', src, s));
    // This form returns the place behind the closing character, and null when the text is not
    // enclosed, so the source pointer itself does not change.
    EXPECT_EQ(nullptr, ExtractEnclosed('(', ')', open, s));

    std::string text;
    // The position lies inside the wanted text, and the search runs from there in both directions
    // to the nearest delimiters.
    EXPECT_TRUE(ExtractBetweenDelims("say 'hello world' now", text, 8, "'"));
    EXPECT_EQ("hello world", text);
    EXPECT_TRUE(ExtractBetweenDelims("a b c", text, 2, " "));
    EXPECT_EQ("b", text);
    EXPECT_TRUE(ExtractBetweenDelims("abc d", text, 1, " "));  // no delimiter before: from the start
    EXPECT_EQ("abc", text);
    EXPECT_TRUE(ExtractBetweenDelims("<x>", text, 1, "<", ">"));
    EXPECT_EQ("x", text);

    EXPECT_EQ("abc", RemoveOuterChars("(abc)", '(', ')'));
    // Each end is checked by itself, so a missing closing character does not keep the opening one.
    // A text of one quote, tested below, is removed once and not cut twice.
    EXPECT_EQ("abc", RemoveOuterChars("(abc", '(', ')'));
    EXPECT_EQ("abc", RemoveOuterChar("\"abc", '"'));
    EXPECT_EQ("", RemoveOuterChar("\"", '"'));
    EXPECT_EQ("", RemoveOuterChar("\"\"", '"'));
    EXPECT_EQ("", RemoveOuterChars("", '(', ')'));

    std::string html = "<DIV Class=X><!DOCTYPE><?XML?></SPAN>Text<";
    // Only the tag names change: the attribute keeps its case, and tags that begin with "!" or "?"
    // are left alone. The single "<" at the end checks that reading stops with the text.
    LowerCaseTagNames(html);
    EXPECT_EQ("<div Class=X><!DOCTYPE><?XML?></span>Text<", html);
    EXPECT_EQ("ab  c", StripTags("a<b>b <i x='1'> c"));
    // A tag that is never closed swallows the rest of the text.
    EXPECT_EQ("a", StripTags("a<b"));
}

TEST(TextScan, DelimitedItemLists) {
    EXPECT_TRUE(ListHasItem("*.js;*.ts", "*.ts", ";"));
    EXPECT_FALSE(ListHasItem("*.js;*.ts", "*.TS", ";"));
    EXPECT_FALSE(ListHasItem("", "", ";"));
    // A separator inside quotes does not divide the list, so the quoted text is one item and is
    // compared with its quotes.
    EXPECT_TRUE(ListHasItem("a;\"b;c\"", "\"b;c\"", ";"));
    EXPECT_EQ("a;b", IncludeListItem("a", "b", ";"));
    EXPECT_EQ("a;b", IncludeListItem("a;b", "b", ";"));
    // A separator already at the end is used and not doubled, and an item that is present is not
    // added again.
    EXPECT_EQ("a;b", IncludeListItem("a;", "b", ";"));
    EXPECT_EQ("b", IncludeListItem("", "b", ";"));
    std::string list = "x";
    IncludeListItemVar(list, "y", ",");
    EXPECT_EQ("x,y", list);
    // All equal items are removed and not just the first, and no stray separator is left at either
    // end.
    EXPECT_EQ("b", ExcludeListItem("a;b;a", "a", ";"));
    EXPECT_EQ("a;a", ExcludeListItem("a;b;a", "b", ";"));
    EXPECT_EQ(3u, CountListItems("a;b;c", ";"));
    EXPECT_EQ(2u, CountListItems("a;b;", ";"));
    EXPECT_EQ(0u, CountListItems("", ";"));

    std::string s = "key=value;x", token;
    // Each call takes one token and the delimiter behind it off the front of the list, so repeated
    // calls walk through it until it is empty.
    CutToken(s, "=;", token);
    EXPECT_EQ("key", token);
    EXPECT_EQ("value;x", s);
    CutToken(s, "=;", token);
    EXPECT_EQ("value", token);
    CutToken(s, "=;", token);
    EXPECT_EQ("x", token);
    EXPECT_EQ("", s);

    std::vector<std::string> parts;
    std::vector<size_t> positions;
    SplitStrWithPos("a, \"b,c\" ,d", ",", parts, positions, "\"", dsTrimBlanks);
    EXPECT_EQ((std::vector<std::string>{"a", "\"b,c\"", "d"}), parts);
    // A position points to the item after its blanks are trimmed: the quoted one starts at 3,
    // behind the space at 2.
    EXPECT_EQ((std::vector<size_t>{0, 3, 10}), positions);
    SplitStrWithPos("a, \"b,c\" ,d", ",", parts, positions, "", dsTrimBlanks);  // no quote characters
    EXPECT_EQ((std::vector<std::string>{"a", "\"b", "c\"", "d"}), parts);
    SplitStrWithPos("", ",", parts, positions);
    EXPECT_EQ((std::vector<std::string>{""}), parts);
    EXPECT_EQ((std::vector<size_t>{0}), positions);
    SplitStr(";;", ";", parts, "\"", dsSkipEmpty);
    // When skipping empty items would leave nothing, the whole text is returned as the one item.
    EXPECT_EQ((std::vector<std::string>{";;"}), parts);
}

TEST(TextScan, PaddingAndConversions) {
    // An align of 0 centers the text, 1 pads on the left and 2 on the right. Centering puts the
    // same number on both sides: with 3 missing it adds one to each, so the result has 4
    // characters. Text longer than the width is not cut.
    struct {
        const char* s;
        size_t width;
        int align;
        const char* expect;
    } pads[] = {
        {"ab", 5, 0, "*ab*"},  // odd difference: Width - 1
        {"ab", 6, 0, "**ab**"}, {"ab", 4, 1, "**ab"}, {"ab", 4, 2, "ab**"}, {"abc", 2, 1, "abc"}, {"", 2, 2, "**"},
    };
    for (auto& c : pads) EXPECT_EQ(c.expect, PadChars('*', c.s, c.width, c.align)) << c.s;
    EXPECT_EQ("  x", PadSpaces("x", 3, 1));

    // Only the low byte of a number is kept, so 256 gives 00 and -1 gives FF. One item that is
    // empty or not a number makes the whole result empty.
    struct {
        const char* list;
        const char* hex;
    } toHex[] = {
        {"1, 255,16", "01FF10"}, {"256,-1", "00FF"}, {"\"7\" 8", "0708"}, {"1,x,2", ""}, {"", ""}, {"1,,2", ""},
    };
    for (auto& c : toHex) EXPECT_EQ(c.hex, ByteListToHex(c.list)) << c.list;
    // Digits are read in pairs. In "01F" the single "F" has no partner and is dropped.
    struct {
        const char* hex;
        const char* list;
    } toList[] = {{"01ff10", "1,255,16"}, {"01F", "1"}, {"0G", ""}, {"", ""}};
    for (auto& c : toList) EXPECT_EQ(c.list, HexToByteList(c.hex)) << c.hex;
    EXPECT_EQ("d", DefaultIfEmpty("", "d"));
    EXPECT_EQ("s", DefaultIfEmpty("s", "d"));
}

namespace {
// Counts live instances in a variable of the test, so that a missed or double deletion shows up in
// the number. The reference requires that variable to outlive every instance.
struct TCounted : TObject {
    explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
    ~TCounted() override { --Alive; }
    int& Alive;
};
}  // namespace

TEST(TextScan, StringListRoutines) {
    std::vector<std::string> errors;
    // Error messages are collected here instead of being shown. The hook refers to the local
    // vector, so it must be taken out again before the test ends.
    SetErrorBoxHook([&](const std::string& m, const std::string&) { errors.push_back(m); });
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        int alive = 0;
        {
            // The list lives in an inner block, so its destructor runs while the counter still
            // exists and the count can be checked afterwards.
            TStringList list;
            list.OwnsObjects = true;
            list.SetSorted(sorted);
            list.Add("b");
            auto* first = new TCounted(alive);
            EXPECT_TRUE(ListAddOrReplace(list, "A", first, false, true));
            EXPECT_EQ(2, list.Count());
            auto* second = new TCounted(alive);
            EXPECT_TRUE(ListAddOrReplace(list, "a", second, false, true));  // the list ignores case
            EXPECT_EQ(2, list.Count());
            EXPECT_EQ(1, alive) << "the replaced object that the list owned is freed";
            TObject* found = nullptr;
            EXPECT_TRUE(ListFindObject(list, "A", found));
            EXPECT_EQ(second, found);
            // Replacing an entry also takes over the new spelling: "A" was added first, and now it
            // is stored as "a".
            EXPECT_EQ("a", list.Get(list.IndexOf("A")));
            // Old and new object are the same here. Freeing the old one as in a normal replacement
            // would leave the list with a dead pointer.
            EXPECT_TRUE(ListAddOrReplace(list, "a", second, false, false));  // the same object again
            EXPECT_EQ(1, alive);
            auto* third = new TCounted(alive);
            EXPECT_FALSE(ListAddOrReplace(list, "A", third, true, true));
            // A refused object does not pass to the list, so the caller still owns it and has to
            // delete it.
            delete third;
            EXPECT_FALSE(ListFindObject(list, "b", found));
            // The entry "b" exists but has no object. That counts as not found, and the output is
            // set to null.
            EXPECT_EQ(nullptr, found);
            EXPECT_FALSE(ListFindObject(list, "zz", found));
        }
        EXPECT_EQ(0, alive);
    }
    SetErrorBoxHook(nullptr);
    // Each of the two passes, unsorted and sorted, reports the refused duplicate once.
    EXPECT_EQ((std::vector<std::string>{"\"A\" is already exists.", "\"A\" is already exists."}), errors);

    TStringList src, dest;
    dest.Add("old");
    // An empty source copies nothing and returns false, and the destination keeps its old entry
    // even though a copy was asked for.
    EXPECT_FALSE(CopyListStrings(src, dest, true));
    EXPECT_EQ(1, dest.Count());
    src.Add("x");
    src.Add("y");
    EXPECT_TRUE(CopyListStrings(src, dest, true));
    // With true the entries are appended, so 1 and 2 make 3. With false the destination is emptied
    // first, which leaves the 2 copied ones.
    EXPECT_EQ(3, dest.Count());
    EXPECT_TRUE(CopyListStrings(src, dest, false));
    EXPECT_EQ(2, dest.Count());
    EXPECT_EQ("x", dest.Get(0));

    TPoint pt;
    pt.X = 2;
    pt.Y = 2;
    EXPECT_EQ(4, LineColPointToCharIndex("ab\ncd", pt, 0));
}
