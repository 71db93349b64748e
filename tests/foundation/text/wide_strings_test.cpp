/*
 * Checks a list of UTF-16 strings, a locking wrapper around it, and free routines that search,
 * quote, replace and change case in such text. Many of the tests run a table of inputs through one
 * or two calls and compare whole results, so a new edge case is often just another row. List
 * content travels as line text, as delimited text with quotes, or as bytes in a stream, and some
 * tests feed saved output back in to show that nothing is lost. The helpers render a list as
 * UTF-8, wrap raw bytes in a stream and supply one character that takes two UTF-16 units.
 */
#include "foundation/text/wide_strings.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/text/strings.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orvik;

namespace {

// Puts "|" before each item but the first, so a trailing "|" means an empty last item. An empty
// list and a list holding one empty item both give "", which is why the tables also compare
// Count().
std::string Join(const TWideStringList& l) {
    std::string out;
    for (int i = 0; i < l.Count(); ++i) out += (i ? "|" : "") + WideToUTF8(l[i]);
    return out;
}

// Takes a std::string rather than a C string so that zero bytes inside UTF-16 data survive.
std::istringstream Bytes(const std::string& b) {
    return std::istringstream(b, std::ios::in | std::ios::binary);
}

// "😀" (U+1F600) as a UTF-16 pair.
const TWideString Smile = u"\U0001F600";

}  // namespace

TEST(WideStringList, OutOfRangeReadsAndWritesDoNothing) {
    TWideStringList l;
    l.AddObject(u"a", IntToObj(5));
    EXPECT_EQ(u"", l.Get(1));
    EXPECT_EQ(u"", l.Get(-1));
    EXPECT_EQ(nullptr, l.GetItemObject(3));
    // Writing past the end must not grow the list; the checks below expect one item that still
    // carries the object 5.
    l.SetItemObject(3, IntToObj(9));
    l.DeleteItem(-1);
    l.DeleteItem(1);
    EXPECT_EQ(1, l.Count());
    EXPECT_EQ(5, ObjToInt(l.GetItemObject(0)));
    EXPECT_EQ(u"", l.GetValueFromIndex(-1));
    EXPECT_EQ(u"", l.GetName(7));
}

TEST(WideStringList, SortedDuplicatesRules) {
    struct Case {
        TDuplicates rule;
        int count;
    } cases[] = {{TDuplicates::dupIgnore, 3}, {TDuplicates::dupError, 3}, {TDuplicates::dupAccept, 4}};
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.rule));
        TWideStringList l;
        l.SetSorted(true);
        l.Duplicates = c.rule;
        l.Add(u"pear");
        l.Add(u"Apple");
        l.Add(u"fig");
        // The sorted order is Apple, fig, pear, and "APPLE" equals "Apple" when case is ignored.
        // Index 0 is therefore right under each rule: dupIgnore and dupError leave three items,
        // while dupAccept inserts a fourth at the front.
        EXPECT_EQ(0, l.Add(u"APPLE")) << "existing index, and no error for rule 2";
        EXPECT_EQ(c.count, l.Count());
    }
}

TEST(WideStringList, LocaleCollationOrdersAndFinds) {
    TWideStringList l;
    for (auto s : {u"zeta", u"\u00c9clair", u"eclair", u"Apple", u"apple"}) l.Add(s);
    l.SetSorted(true);
    // Letters with accents sort with their base letter, not after "z"; case is ignored.
    EXPECT_EQ(u"zeta", l[l.Count() - 1]);
    EXPECT_LT(l.IndexOf(u"eclair"), l.IndexOf(u"zeta"));
    EXPECT_NE(-1, l.IndexOf(u"\u00e9CLAIR"));
    EXPECT_NE(-1, l.IndexOf(u"APPLE"));
    l.CaseSensitive = true;
    l.SetSorted(false);
    // With case significant, neither "Apple" nor "apple" matches, so the same search that
    // succeeded above now fails.
    EXPECT_EQ(-1, l.IndexOf(u"APPLE"));
}

// Outside quotes a space separates items just as a comma does, and a trailing comma adds an empty
// item. Writing back quotes only what needs it: "a b, \"c,d\"" comes out with plain commas and
// quotes around "c,d" alone.
TEST(WideStringList, CommaTextRules) {
    struct Case {
        const char16_t* in;
        const char* items;
        int count;
        const char16_t* out;
    } cases[] = {
        {u"\"\"", "", 1, u"\"\""},
        {u"a,b,", "a|b|", 3, u"a,b,"},
        {u"a b, \"c,d\"", "a|b|c,d", 3, u"a,b,\"c,d\""},
        {u"\"x\"\"y\"", "x\"y", 1, u"\"x\"\"y\""},
        {u"\"open", "ope", 1, u"ope"},  // an unterminated quote loses its last character
        {u"", "", 0, u""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(WideToUTF8(c.in));
        TWideStringList l;
        l.SetCommaText(c.in);
        EXPECT_EQ(c.count, l.Count());
        EXPECT_EQ(c.items, Join(l));
        EXPECT_EQ(c.out, l.GetCommaText());
    }
    // A single empty item is written as a pair of quotes; written as nothing, it would read back
    // as a list with no items.
    TWideStringList one;
    one.Add(u"");
    EXPECT_EQ(u"\"\"", one.GetCommaText());
    TWideStringList back;
    back.SetCommaText(one.GetCommaText());
    EXPECT_EQ(1, back.Count());
    EXPECT_EQ(u"", back[0]);

    TWideStringList strict;
    // In strict mode only the delimiter splits, so the space and the tab stay inside their items
    // and are written back without quotes. The final ";" still yields an empty third item.
    strict.StrictDelimiter = true;
    strict.Delimiter = u';';
    strict.SetDelimitedText(u"a b;c\td;");
    EXPECT_EQ("a b|c\td|", Join(strict));
    EXPECT_EQ(u"a b;c\td;", strict.GetDelimitedText());
    TWideStringList zero;
    // The explicit length of 5 keeps the zero character and the "c" in the string; without it the
    // constructor itself would stop at the zero.
    zero.SetCommaText(TWideString(u"a,b\0c", 5));
    EXPECT_EQ("a|b", Join(zero)) << "the text ends at a zero character";
}

TEST(WideStringList, SurrogatePairsSurvive) {
    TWideStringList l;
    TWideString item = u"x" + Smile + u"y";
    // The unquoted space after the second pair splits off "z" as an item of its own, which makes
    // four items and puts the quoted pair at index 3.
    l.SetCommaText(item + u"," + Smile + u" z,\"" + Smile + u"\"");
    ASSERT_EQ(4, l.Count());
    EXPECT_EQ(item, l[0]);
    EXPECT_EQ(Smile, l[1]);
    EXPECT_EQ(Smile, l[3]);
    std::ostringstream out(std::ios::binary);
    l.SaveToStream(out);
    TWideStringList back;
    auto in = Bytes(out.str());
    back.LoadFromStream(in);
    EXPECT_EQ(l.GetText(), back.GetText());
    TStringListUTF8 utf8;
    l.AssignToStrings(utf8);
    EXPECT_EQ("x\xF0\x9F\x98\x80y", utf8[0]);
}

TEST(WideStringList, StreamsWithAndWithoutMarks) {
    // With detection on, a mark selects UTF-16 in either byte order or UTF-8, and no mark means a
    // single-byte legacy page, where 0x80 reads as U+20AC. With detection off, the bytes are taken
    // as little-endian UTF-16, so FE FF 00 61 becomes U+FFFE U+6100. A last byte without a partner
    // is dropped.
    struct Case {
        const char* name;
        std::string bytes;
        bool detect;
        TWideString text;
    } cases[] = {
        {"le mark", std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0", 10), true, u"a\r\n\u00e9\r\n"},
        {"be mark", std::string("\xFE\xFF\0a\0\r\0\n\0\xE9", 10), true, u"a\r\n\u00e9\r\n"},
        {"be mark not detected", std::string("\xFE\xFF\0a", 4), false, u"\uFFFE\u6100\r\n"},
        {"utf8 mark", "\xEF\xBB\xBF" "a\n\xC3\xA9", true, u"a\r\n\u00e9\r\n"},
        {"no mark: legacy page", "caf\xE9\n\x80", true, u"caf\u00e9\r\n\u20ac\r\n"},
        {"odd byte dropped", std::string("\xFF\xFE" "a\0b", 5), true, u"a\r\n"},
        {"one byte", "\xFF", false, u""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWideStringList l;
        auto in = Bytes(c.bytes);
        l.LoadFromStreamEx(in, c.detect);
        // GetText ends each item with CR LF, the last one included, whatever line ends the input
        // had.
        EXPECT_EQ(c.text, l.GetText());
    }
}

TEST(WideStringList, ReadsFromTheStreamPositionAndSavesLittleEndian) {
    TempDir dir;
    std::string f = dir.Path() + "/w.txt";
    {
        std::ofstream out(f, std::ios::binary);
        out << "HEADER";
        TWideStringList l;
        l.SetText(u"one\ntwo");
        l.SaveToStream(out);
    }
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(f, bytes));
    // The length is spelled out because the literal contains zero bytes: 6 for the header, 2 for
    // the mark, and 20 for ten UTF-16 units, five per line with its CR LF.
    EXPECT_EQ(std::string("HEADER\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0\r\0\n\0", 6 + 2 + 20), bytes);
    std::ifstream in(f, std::ios::binary);
    // Loading starts at the current position, so the mark is looked for right after the header,
    // not at the start of the file.
    in.seekg(6);
    TWideStringList back;
    back.LoadFromStream(in);
    EXPECT_EQ("one|two", Join(back));

    std::ostringstream noMark(std::ios::binary);
    back.SaveToStreamEx(noMark, false);
    EXPECT_EQ(std::string("o\0n\0e\0\r\0\n\0t\0w\0o\0\r\0\n\0", 20), noMark.str());
}

// A complete mark is consumed, leaving the position just behind it. A partial one such as EF BB
// gives 0 and the position goes back to the start.
TEST(WideStringList, DetectStreamBOMLeavesThePosition) {
    struct Case {
        std::string bytes;
        int result;
        std::streamoff pos;
    } cases[] = {
        {"\xFF\xFEx", 1, 2}, {"\xFE\xFF", 2, 2}, {"\xEF\xBB\xBFx", 3, 3}, {"\xEF\xBB", 0, 0}, {"ab", 0, 0}, {"", 0, 0},
    };
    for (auto& c : cases) {
        auto in = Bytes(c.bytes);
        EXPECT_EQ(c.result, DetectStreamBOM(in));
        // tellg returns -1 on a failed stream, so expecting 0 for the empty input also shows that
        // hitting the end leaves the stream usable.
        EXPECT_EQ(c.pos, std::streamoff(in.tellg()));
    }
}

TEST(WideStringList, NamesValuesTextAndCopies) {
    TWideStringList l;
    l.SetText(u"Key=v=1\r\nplain\r\n\r\nlast\n");
    // The blank line counts as an item, but the line end after "last" does not start a fifth one.
    EXPECT_EQ(4, l.Count());
    EXPECT_EQ(0, l.IndexOfName(u"KEY"));
    // The name ends at the first "=", so later ones belong to the value.
    EXPECT_EQ(u"v=1", l.GetValueFromIndex(0));
    EXPECT_EQ(u"", l.GetValueFromIndex(1)) << "an item without a separator has no value";
    EXPECT_EQ(u"", l.ExtractName(u"plain"));
    EXPECT_EQ(u"Key=v=1\r\nplain\r\n\r\nlast\r\n", l.GetText());
    TStringListUTF8 dest;
    dest.Add("old");
    l.CopyToStrings(dest, true);
    // "old" is gone because passing true makes the copy replace what the target held.
    EXPECT_EQ("Key=v=1,plain,,last", dest.GetCommaText());
    // Orders by length, longest first: 7, 5, 4, 0. That puts the empty item last.
    l.CustomSort([](const TWideStringList& list, int a, int b) { return int(list[b].size()) - int(list[a].size()); });
    EXPECT_EQ(u"Key=v=1", l[0]);
    EXPECT_EQ(u"", l[3]);
}

TEST(WideStringList, CapacityGrowsInSteps) {
    TWideStringList l;
    std::vector<int> caps;
    for (int i = 0; i < 100; ++i) {
        l.Add(u"x");
        if (caps.empty() || caps.back() != l.GetCapacity()) caps.push_back(l.GetCapacity());
    }
    // Steps are 4 up to a capacity of 12, then 16 up to 76, then a quarter of the current capacity
    // rounded down: 76 + 19 = 95 and 95 + 23 = 118.
    EXPECT_EQ((std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}), caps);
}

TEST(ThreadWideStringList, LockListIsReentrant) {
    TThreadWideStringList t(true);
    TWideStringList* l = t.LockList();
    l->Add(u"b");
    // The second lock is taken by the thread that already holds the first; a lock that cannot nest
    // would block here forever. Each LockList needs its own UnlockList.
    TWideStringList* again = t.LockList();
    again->Add(u"a");
    t.UnlockList();
    t.UnlockList();
    // "a" was added after "b" yet is read at index 0, so the list put it in order on insertion.
    EXPECT_EQ(u"a", t.LockList()->Get(0));
    t.UnlockList();
}

// ---- Routines --------------------------------------------------------------------------------

TEST(WideRoutines, SearchingAndCounting) {
    // Searches return pointers into the text they were given, so the expected addresses must be
    // built from this same pointer. In "aaaa", counting "aa" finds places 0 and 2, while the N-th
    // search steps by one and finds 0, 1 and 2.
    const WideChar* text = u"aaaa";
    EXPECT_EQ(2, WideStrCount(u"aa", text)) << "occurrences do not overlap";
    EXPECT_EQ(text + 2, WideStrPosNth(u"aa", text, 3)) << "but the N-th search does";
    EXPECT_EQ(nullptr, WideStrPosNth(u"aa", text, 4));
    EXPECT_EQ(2u, WidePosNth(u"aa", u"aaaa", 3));
    EXPECT_EQ(TWideString::npos, WidePosNth(u"b", u"aaaa", 1));
    EXPECT_EQ(0, WideStrCount(u"", text));
    EXPECT_EQ(4u, WideStrLen(text));
    EXPECT_EQ(text + 4, WideStrEnd(text));
    EXPECT_EQ(nullptr, WideStrScan(u"abc", u'x'));
    const WideChar* abc = u"abcabc";
    EXPECT_EQ(abc + 1, WideStrScan(abc, u'b'));
    EXPECT_EQ(abc + 1, WideStrPos(abc, u"bc"));
    EXPECT_EQ(nullptr, WideStrPos(abc, u""));
    EXPECT_EQ(nullptr, WideStrPos(nullptr, u"a"));
    // The limit applies to where a match starts, and that place itself is allowed: a match at abc
    // + 1 passes although it ends beyond the limit. A null limit means no limit.
    EXPECT_EQ(abc + 1, WideStrPosBefore(abc, u"bc", abc + 1));
    EXPECT_EQ(nullptr, WideStrPosBefore(abc, u"bc", abc));
    EXPECT_EQ(abc + 1, WideStrPosBefore(abc, u"bc", nullptr));
    EXPECT_EQ(0, WideStrComp(u"abc", u"abc"));
    EXPECT_EQ(int(u'c') - int(u'x'), WideStrComp(u"abc", u"abx"));
    EXPECT_LT(WideStrComp(u"ab", u"abc"), 0);
}

TEST(WideRoutines, QuotingTrimmingAndAppending) {
    EXPECT_EQ(u"'it''s'", WideQuotedStr(u"it's", u'\''));
    const WideChar* p = u"'it''s' rest";
    // The pointer is moved past the closing quote, so a caller can go on parsing from there, and a
    // doubled quote inside yields one.
    EXPECT_EQ(u"it's", WideExtractQuotedStr(p, u'\''));
    EXPECT_EQ(u" rest", TWideString(p));
    p = u"'unterminated";
    // Without a closing quote the last character is lost and the pointer stops on the terminating
    // zero.
    EXPECT_EQ(u"unterminate", WideExtractQuotedStr(p, u'\''));
    EXPECT_EQ(0, *p);
    p = u"''";
    EXPECT_EQ(u"", WideExtractQuotedStr(p, u'\''));
    p = u"x'";
    EXPECT_EQ(u"", WideExtractQuotedStr(p, u'\''));
    // Text that does not open with the quote gives an empty result and leaves the pointer where it
    // was.
    EXPECT_EQ(u'x', *p);

    EXPECT_EQ(u"abc", WideDequote(u"\"abc\"", u'"'));
    // Each end is trimmed on its own: the "(" goes although no ")" matches it.
    EXPECT_EQ(u"abc\"", WideTrimChars(u"(abc\"", u'(', u')'));
    EXPECT_EQ(u"", WideDequote(u"\"", u'"'));

    // The separator goes in only when both sides have text and the left one does not already end
    // with it. That last test ignores case, so "a AND" with separator "and" gets no second one.
    struct Case {
        const char16_t* s;
        const char16_t* text;
        const char16_t* sep;
        const char16_t* result;
    } cases[] = {
        {u"", u"b", u"; ", u"b"},      {u"a", u"", u"; ", u"a"},          {u"a", u"b", u"; ", u"a; b"},
        {u"a; ", u"b", u"; ", u"a; b"}, {u"a AND", u"b", u"and", u"a ANDb"}, {u"a", u"b", u"", u"ab"},
    };
    for (auto& c : cases) {
        TWideString s = c.s;
        WideAppendWithSeparator(s, c.text, c.sep);
        EXPECT_EQ(c.result, s);
    }
    EXPECT_TRUE(WideEndsText(u"TXT", u"file.txt"));
    EXPECT_TRUE(WideEndsText(u"\u00c9", u"caf\u00e9"));
    // An empty ending counts as no match, unlike the usual convention for suffix tests.
    EXPECT_FALSE(WideEndsText(u"", u"file"));
    EXPECT_FALSE(WideEndsText(u"longer", u"ger"));
}

// Without wrfReplaceAll only the first match changes. Inserted text is not searched again, so
// "aaa" with "a" to "aa" stops at six characters, and an empty search text leaves the input as it
// is.
TEST(WideRoutines, ReplaceAndCase) {
    struct Case {
        const char16_t* s;
        const char16_t* from;
        const char16_t* to;
        int flags;
        const char16_t* result;
    } cases[] = {
        {u"aXbxc", u"x", u"-", 0, u"aXb-c"},
        {u"aXbxc", u"x", u"-", wrfIgnoreCase, u"a-bxc"},
        {u"aXbxc", u"x", u"-", wrfIgnoreCase | wrfReplaceAll, u"a-b-c"},
        {u"aaa", u"a", u"aa", wrfReplaceAll, u"aaaaaa"},
        {u"abc", u"", u"z", wrfReplaceAll, u"abc"},
        {u"\u00e9t\u00c9", u"\u00e9", u"e", wrfIgnoreCase | wrfReplaceAll, u"ete"},
        {u"", u"a", u"b", wrfReplaceAll, u""},
    };
    for (auto& c : cases) EXPECT_EQ(c.result, WideStringReplace(c.s, c.from, c.to, c.flags)) << WideToUTF8(c.s);

    EXPECT_EQ(u'A', WideUpCase(u'a'));
    EXPECT_EQ(u'\u00c9', WideUpCase(u'\u00e9'));
    // Half of a surrogate pair has no case of its own and must come back unchanged, or the
    // character would be corrupted.
    EXPECT_EQ(Smile[0], WideUpCase(Smile[0]));
    TCharSet set("a");
    set.Include(200);
    EXPECT_TRUE(WideCharInSet(u'a', set));
    EXPECT_TRUE(WideCharInSet(WideChar(200), set));
    // 256 + 'a' has the same low byte as 'a', so this fails if the character is cut to eight bits
    // before the lookup.
    EXPECT_FALSE(WideCharInSet(WideChar(256 + 'a'), set));

    // The zero in third place ends the swap, so the buffer must be zero-terminated; the unit
    // behind it shows that nothing further is touched.
    WideChar buf[] = {0x1234, 0x00FF, 0, 0x1234};
    WideSwapBytes(buf);
    EXPECT_EQ(0x3412, buf[0]);
    EXPECT_EQ(0xFF00, buf[1]);
    EXPECT_EQ(0x1234, buf[3]) << "stops at the zero character";
    EXPECT_EQ(u"b.txt", WideExtractFileName(u"/a/b.txt"));
    EXPECT_EQ(u"b.txt", WideExtractFileName(u"b.txt"));
}

// Only the name right after "<" or "</" is raised, up to a space, line break, "/" or ">", so
// attributes keep their case. "<!" and "<?" are passed over, as is a "<" followed by a space or by
// the end of the text.
TEST(WideRoutines, UpperCaseHtmlTagNames) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"<a href=\"x\">text</a>", u"<A href=\"x\">text</A>"},
        {u"<!doctype html><?xml v?><br/>", u"<!doctype html><?xml v?><BR/>"},
        {u"<div\nclass=a><span>", u"<DIV\nclass=a><SPAN>"},
        {u"a < b", u"a < b"},
        {u"x<", u"x<"},
        {u"<\u00e9l>", u"<\u00c9L>"},
    };
    for (auto& c : cases) {
        TWideString s = c.in;
        UpperCaseHtmlTagNames(s);
        EXPECT_EQ(c.out, s);
    }
}
