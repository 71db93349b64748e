/*
 * Tests string lists, file name lists, lists with a data record per item, and the hashed list.
 * Join turns a list into one string, so order and content are checked in a single comparison, and
 * ErrorOf turns an EStringListError into its message. TCounted and THooks count objects and
 * records to show that each is created and freed exactly as often as it should be. The hashed list
 * is checked against a plain list that gets the same random steps. Sorted lists decide the place
 * of an item themselves, which is why several calls that work on unsorted lists raise there.
 */
#include "foundation/lists/string_lists.h"
#include "foundation/files/atomic_file.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace orvik;

namespace {

// Counts live instances so that tests see exactly which objects a list deleted.
struct TCounted : TObject {
    static inline int Live = 0;
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
};

// An empty list and a list with one empty item both give "", so tests that need the difference
// check Count as well.
std::string Join(const TStringList& l) {
    std::string out;
    for (int i = 0; i < l.Count(); ++i) out += (i ? "|" : "") + l[i];
    return out;
}

// Returns the message of the error, or "" when nothing was raised. Exceptions of other types pass
// through and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EStringListError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(StringList, AddIfMissingUnsorted) {
    TStringListUTF8 l;
    l.Add("b");
    l.Add("a");
    // The value -2 is neither an index nor the usual -1 for "not found", so it shows whether the
    // call has set the variable.
    int index = -2;
    EXPECT_TRUE(l.AddIfMissing("c", nullptr, index));
    EXPECT_EQ(2, index);
    // When the item is present, index gives its place: "B" matches "b" at 0.
    EXPECT_FALSE(l.AddIfMissing("B", nullptr, index)) << "case-insensitive by default";
    EXPECT_EQ(0, index);
    EXPECT_FALSE(l.AddIfMissing("a"));
    EXPECT_EQ("b|a|c", Join(l));
}

TEST(StringList, AddIfMissingSortedUnderEveryDuplicatesRule) {
    for (auto rule : {TDuplicates::dupIgnore, TDuplicates::dupAccept, TDuplicates::dupError}) {
        SCOPED_TRACE(int(rule));
        // The first flag makes the list sorted and the second makes it case-sensitive.
        TStringListUTF8 l(true, false);
        l.Duplicates = rule;
        for (auto s : {"delta", "alpha", "charlie"}) l.Add(s);
        int index = -2;
        EXPECT_TRUE(l.AddIfMissing("bravo", nullptr, index));
        // The list was alpha, charlie, delta, so "bravo" goes to 1 and moves "charlie" to 2, where
        // the next call finds it.
        EXPECT_EQ(1, index);
        EXPECT_FALSE(l.AddIfMissing("CHARLIE", nullptr, index)) << "present: nothing added, no error";
        EXPECT_EQ(2, index);
        EXPECT_TRUE(l.AddIfMissing("echo", nullptr, index));
        EXPECT_EQ(4, index);
        EXPECT_EQ("alpha|bravo|charlie|delta|echo", Join(l));
    }
}

TEST(StringList, SortedAddFollowsDuplicatesRule) {
    struct Case {
        TDuplicates rule;
        int result;  // -1: raises
        const char* items;
    } cases[] = {
        {TDuplicates::dupIgnore, 1, "a|b|c"},
        {TDuplicates::dupAccept, 1, "a|B|b|c"},
        {TDuplicates::dupError, -1, "a|b|c"},
    };
    // When ignored, adding "B" returns the index of the existing "b". When accepted, the new item
    // goes in front of its equals, so the index is 1 as well but the list grows.
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.rule));
        TStringListUTF8 l(true, false);
        l.Duplicates = c.rule;
        l.Add("c");
        l.Add("a");
        l.Add("b");
        if (c.result < 0) {
            EXPECT_EQ("String list does not allow duplicates", ErrorOf([&] { l.Add("B"); }));
        } else {
            EXPECT_EQ(c.result, l.Add("B"));
        }
        EXPECT_EQ(c.items, Join(l));
    }
}

TEST(StringList, FindGivesLowestEqualIndexOrInsertionPoint) {
    TStringListUTF8 l(true, true);
    l.Duplicates = TDuplicates::dupAccept;
    // Sorted, the items are a, m, m, m, x.
    for (auto s : {"m", "x", "m", "a", "m"}) l.Add(s);
    int index = -1;
    EXPECT_TRUE(l.Find("m", index));
    EXPECT_EQ(1, index);
    EXPECT_FALSE(l.Find("n", index));
    // The insertion point lies after the last smaller item: "n" belongs between the three "m" and
    // "x".
    EXPECT_EQ(4, index);
    EXPECT_FALSE(l.Find("M", index)) << "case-sensitive list";
    // Upper-case letters come before lower-case ones here, so "M" would go in front of "a".
    EXPECT_EQ(0, index);
}

TEST(StringList, ErrorsOfTheBaseList) {
    TStringListUTF8 sorted(true, false);
    sorted.Add("a");
    // Even an index that would fit the order is refused, since the caller may not choose a place
    // in a sorted list.
    EXPECT_EQ("Operation not allowed on sorted list", ErrorOf([&] { sorted.Insert(0, "b"); }));
    EXPECT_EQ("Operation not allowed on sorted list", ErrorOf([&] { sorted.Put(0, "b"); }));
    EXPECT_EQ("List index (1) out of bounds", ErrorOf([&] { sorted.Get(1); }));
    EXPECT_EQ("List index (-1) out of bounds", ErrorOf([&] { sorted.Delete(-1); }));
    TStringListUTF8 l;
    // The list is empty, so only index 0 is valid for Insert.
    EXPECT_EQ("List index (2) out of bounds", ErrorOf([&] { l.Insert(2, "x"); }));
    l.Insert(0, "x");  // at Count is allowed
    EXPECT_EQ("x", l[0]);
}

TEST(StringList, Utf8CaseInsensitiveAndTrimCompare) {
    TStringListUTF8 l;
    l.Add("Ärger=1");
    // The blanks belong to the name: it is "  Name  " until SetTrimCompare makes the comparison
    // ignore them.
    l.Add("  Name  =2");
    EXPECT_EQ(0, l.IndexOf("äRGER=1"));
    EXPECT_EQ(-1, l.IndexOfName("Name")) << "spaces count without TrimCompare";
    l.SetTrimCompare(true);
    EXPECT_EQ(1, l.IndexOfName("Name"));
    // Trimming and ignoring case work together, so "name" finds "  Name  ".
    EXPECT_EQ("2", l.GetValue("name"));

    TStringListUTF8 cs(false, true);
    cs.Add("Ärger");
    EXPECT_EQ(-1, cs.IndexOf("ärger"));
    EXPECT_EQ(0, cs.IndexOf("Ärger"));
}

TEST(StringList, SortedOrderIsCaseInsensitiveUnicode) {
    TStringListUTF8 l(true, false);
    for (auto s : {"zeta", "Öl", "apple", "Banana", "éclair", "ÉCLAIRS"}) l.Add(s);
    // The order follows code points with case ignored, not a dictionary: é (U+00E9) and ö (U+00F6)
    // come after z (U+007A). The shorter "éclair" goes before "ÉCLAIRS".
    EXPECT_EQ("apple|Banana|zeta|éclair|ÉCLAIRS|Öl", Join(l));
    EXPECT_EQ(3, l.IndexOf("ÉCLAIR"));
}

TEST(StringList, TextSplitsAtEveryLineBreakStyle) {
    struct Case {
        const char* text;
        const char* items;
        int count;
    } cases[] = {
        {"", "", 0},
        {"a", "a", 1},
        {"a\r\nb\nc\rd", "a|b|c|d", 4},
        {"a\n", "a", 1},
        {"\n", "", 1},
        {"a\n\nb\r\n", "a||b", 3},
        {"a\r\r\nb", "a||b", 3},
    };
    // A break ends a line instead of starting a new one, so "a\n" is one item and "\n" is one
    // empty item. In "a\r\r\nb" the first \r stands alone and \r\n is the second break, which
    // leaves an empty item between them.
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        TStringListUTF8 l;
        l.SetTextStr(c.text);
        // The count is needed beside Join because the rows "" and "\n" both join to "".
        EXPECT_EQ(c.count, l.Count());
        EXPECT_EQ(c.items, Join(l));
    }
    TStringListUTF8 l;
    l.SetTextStr("x\ny");
    // The last item gets a line break too, although the text that was set had none at its end.
    EXPECT_EQ("x\ny\n", l.GetTextStr());
    l.SetTextLineBreakStyle(TTextLineBreakStyle::tlbsCRLF);
    EXPECT_EQ("x\r\ny\r\n", l.GetTextStr());
}

TEST(StringList, CommaTextRoundTripsAndParses) {
    struct Case {
        const char* in;
        const char* items;
        const char* out;
    } cases[] = {
        {"a,b,c", "a|b|c", "a,b,c"},
        {"a b,c", "a|b|c", "a,b,c"},  // a blank separates items unless StrictDelimiter
        {"\"a b\",\"x\"\"y\"", "a b|x\"y", "\"a b\",\"x\"\"y\""},
        {"\"\"", "", "\"\""},
        {"a,b,", "a|b|", "a,b,"},
        {"  a , b ", "a|b", "a,b"},
        {"\"unterminated", "unterminated", "unterminated"},
        {"\"\",x", "|x", ",x"},
    };
    // Each row is parsed and written again, and the written form may differ from the input. A
    // single empty item is written as two quotes, since an empty text would read back as no items;
    // with a second item the comma is enough. A missing end quote takes the rest of the text as
    // the item.
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        TStringListUTF8 l;
        l.SetCommaText(c.in);
        EXPECT_EQ(c.items, Join(l));
        EXPECT_EQ(c.out, l.GetCommaText());
    }
}

TEST(StringList, DelimitedTextEndsAtAZeroByte) {
    for (bool strict : {false, true}) {
        TStringListUTF8 l;
        l.StrictDelimiter = strict;
        // The length 7 keeps the zero byte and the "c,d" behind it in the string; the parser has
        // to stop at the zero by itself.
        l.SetCommaText(std::string("a,b\0c,d", 7));
        EXPECT_EQ("a|b", Join(l));
    }
}

TEST(StringList, DelimitedTextWithOwnSettings) {
    TStringListUTF8 l;
    l.Delimiter = ';';
    l.QuoteChar = '\'';
    // With StrictDelimiter only the delimiter separates, so the blank in "a b" stays and needs no
    // quotes when written.
    l.StrictDelimiter = true;
    l.SetDelimitedText("a b;'c;d';e,f");
    EXPECT_EQ("a b|c;d|e,f", Join(l));
    EXPECT_EQ("a b;'c;d';e,f", l.GetDelimitedText());
    // Comma text uses a comma and double quotes whatever the list's own settings are, so now "e,f"
    // needs quotes and "c;d" does not.
    EXPECT_EQ("a b,c;d,\"e,f\"", l.GetCommaText());
    EXPECT_EQ(';', l.Delimiter) << "comma text leaves the settings alone";
}

TEST(StringList, NamesAndValues) {
    TStringListUTF8 l;
    l.SetTextStr("a=1\nb=x=y\nplain\n");
    // The name ends at the first "=", so the value of "b=x=y" is "x=y".
    EXPECT_EQ("x=y", l.GetValue("B"));
    EXPECT_EQ("", l.GetValue("plain"));
    EXPECT_EQ("b", l.GetName(1));
    EXPECT_EQ("", l.GetName(2));
    // An item without "=" has no name, and reading it by index gives the whole item. GetValue
    // searches by name and therefore gives "" for it.
    EXPECT_EQ("plain", l.GetValueFromIndex(2));
    EXPECT_EQ("", l.GetValueFromIndex(-1));
    l.SetValue("a", "2");
    l.SetValue("c", "3");
    // Setting an empty value removes the item, while a name that is not there yet is appended, as
    // "c" was.
    l.SetValue("b", "");
    EXPECT_EQ("a=2|plain|c=3", Join(l));
    l.RemoveName("A");
    EXPECT_EQ("plain|c=3", Join(l));

    TStringListUTF8 sorted(true, false);
    sorted.Add("m=1");
    sorted.Add("z=1");
    // Changing a value must work on a sorted list although Put is refused there, and a new name
    // goes to its sorted place: "a=0" ends up first.
    sorted.SetValue("m", "9");
    sorted.SetValue("a", "0");
    sorted.SetValueFromIndex(2, "5");
    EXPECT_EQ("a=0|m=9|z=5", Join(sorted));
}

TEST(StringList, SetCountAndSetMinCount) {
    TStringListUTF8 l;
    l.OwnsObjects = true;
    l.AddObject("a", new TCounted);
    l.AddObject("b", new TCounted);
    // A negative count is ignored and does not clear the list.
    l.SetCount(-1);
    EXPECT_EQ(2, l.Count());
    l.SetCount(4);
    EXPECT_EQ("a|b||", Join(l));
    // Shrinking deletes from the end: the two empty items and "b" go, and the object of "b" with
    // it.
    l.SetCount(1);
    EXPECT_EQ("a", Join(l));
    EXPECT_EQ(1, TCounted::Live) << "deleted items freed their owned objects";
    l.SetCount(0);
    EXPECT_EQ(0, l.Count());
    EXPECT_EQ(0, TCounted::Live);
    l.SetMinCount(3);
    EXPECT_EQ(3, l.Count());
    // SetMinCount only grows a list, so a smaller number leaves it at three.
    l.SetMinCount(2);
    EXPECT_EQ(3, l.Count());

    TStringListUTF8 sorted(true, false);
    sorted.Add("b");
    sorted.Add("a");
    sorted.SetCount(4);
    EXPECT_EQ("||a|b", Join(sorted)) << "empty items go to their sorted place";
    EXPECT_EQ(2, sorted.IndexOf("a"));
}

TEST(StringList, ExtractRemoveAndObjects) {
    TCounted::Live = 0;
    {
        TStringListUTF8 l;
        l.OwnsObjects = true;
        auto* kept = new TCounted;
        l.AddObject("a", kept);
        l.AddObject("b", new TCounted);
        l.AddObject("c", nullptr);
        std::string s;
        TObject* obj = nullptr;
        // A failed extraction returns false instead of raising, and leaves the string empty.
        EXPECT_FALSE(l.ExtractItem(5, s, obj));
        EXPECT_EQ("", s);
        EXPECT_TRUE(l.ExtractItem(0, s, obj));
        EXPECT_EQ("a", s);
        EXPECT_EQ(kept, obj);
        EXPECT_EQ(2, TCounted::Live) << "an extracted object goes to the caller, not freed";
        delete obj;
        // ExtractString hands out only the text, so the owned object of "b" has no new owner and
        // is freed by the list.
        EXPECT_TRUE(l.ExtractString(0, s));
        EXPECT_EQ("b", s);
        EXPECT_EQ(0, TCounted::Live);
        EXPECT_FALSE(l.ExtractString(-1, s));
        EXPECT_EQ("", s);
        EXPECT_TRUE(l.RemoveString("C"));
        EXPECT_FALSE(l.RemoveString("c"));
    }
    TStringListUTF8 l;
    TCounted marker;
    // strcmp gives 0 for equal strings, so the condition is false for "b" and "d", and those two
    // get the marker. The marker is a local variable, so this list must not own its objects.
    for (auto s : {"a", "b", "c", "d"}) l.AddObject(s, std::strcmp(s, "b") && std::strcmp(s, "d") ? nullptr : &marker);
    EXPECT_EQ((TStringDynArray{"b", "d"}), l.ToArrayOfObject(&marker));
    TObject* found = nullptr;
    EXPECT_TRUE(l.FindObject("D", found));
    EXPECT_EQ(&marker, found);
    EXPECT_FALSE(l.FindObject("x", found));
    // A failed search resets the output to nil, so the marker found before does not linger in it.
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(1, l.IndexOfObject(&marker));
    // Every item with this object goes, not just the first one at index 1.
    l.RemoveObject(&marker);
    EXPECT_EQ("a|c", Join(l));
    l.FromArray({});
    EXPECT_EQ(0, l.Count());
    l.FromArray({"x", "y"});
    EXPECT_EQ((TStringDynArray{"x", "y"}), l.ToArray());
}

TEST(StringList, FreeObjectsKeepsStrings) {
    TCounted::Live = 0;
    TStringListUTF8 l;
    l.AddObject("a", new TCounted);
    l.AddObject("b", new TCounted);
    // The objects are freed although OwnsObjects was not set here, and the slots become nil so
    // that no pointer to a deleted object remains.
    l.FreeObjects();
    EXPECT_EQ(0, TCounted::Live);
    EXPECT_EQ("a|b", Join(l));
    EXPECT_EQ(nullptr, l.GetObject(0));
}

TEST(StringList, MoveExchangeAndSortKeepObjects) {
    TStringListUTF8 l;
    // The items are d, c, b, a with the numbers 0 to 3 stored in place of object pointers. They
    // must not be deleted as objects; they only show that a number travels with its string.
    for (int i = 0; i < 4; ++i) l.AddObject(std::string(1, char('d' - i)), IntToObj(i));
    l.Move(0, 3);
    EXPECT_EQ("c|b|a|d", Join(l));
    EXPECT_EQ(0, ObjToInt(l.GetObject(3)));
    l.Exchange(0, 2);
    EXPECT_EQ("a|b|c|d", Join(l));
    EXPECT_EQ(3, ObjToInt(l.GetObject(0)));
    l.Sort();
    // The comparison gets the list and two indexes, not the strings. The minus sign turns the
    // order round.
    l.CustomSort([](const TStringList& list, int a, int b) { return -list[a].compare(list[b]); });
    EXPECT_EQ("d|c|b|a", Join(l));
    EXPECT_EQ(0, ObjToInt(l.GetObject(0)));
    // Switching sorting on sorts at once and drops the custom order.
    l.SetSorted(true);
    EXPECT_EQ("a|b|c|d", Join(l));
    EXPECT_EQ("Operation not allowed on sorted list", ErrorOf([&] { l.Move(0, 1); }));
}

TEST(StringList, LoadAndSaveFilesAsTheyAre) {
    TempDir dir;
    std::string f = dir.Path() + "/list.txt";
    // The text mixes a byte order mark, both kinds of line end and a lone 0xE9 that is not valid
    // UTF-8.
    ASSERT_TRUE(WriteFileAtomic(f, "\xEF\xBB\xBFone\r\ntwo\xE9\nthree"));
    TStringListUTF8 l;
    l.LoadFromFile(f);
    ASSERT_EQ(3, l.Count());
    EXPECT_EQ("\xEF\xBB\xBFone", l[0]) << "no mark detection, no conversion";
    EXPECT_EQ("two\xE9", l[1]);
    std::string out = dir.Path() + "/out.txt";
    ASSERT_TRUE(l.SaveToFile(out));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(out, bytes));
    // The bytes of the items are unchanged, but each line now ends in "\n", including the first,
    // which had "\r\n".
    EXPECT_EQ("\xEF\xBB\xBFone\ntwo\xE9\nthree\n", bytes);

    // A file that is not there empties the list and raises nothing.
    l.LoadFromFile(dir.Path() + "/missing.txt");
    EXPECT_EQ(0, l.Count());

    auto viaFactory = NewStringListUTF8(true, false, out);
    EXPECT_EQ(3, viaFactory->Count());
    // The order is "three", "two" and then the item that starts with the byte order mark, whose
    // code point lies above the letters.
    EXPECT_EQ("three", (*viaFactory)[0]) << "sorted on load";
}

TEST(StringList, SaveFailureKeepsFileAndList) {
    TempDir dir;
    std::string f = dir.Path() + "/keep.txt";
    ASSERT_TRUE(WriteFileAtomic(f, "old\n"));
    TStringListUTF8 l;
    l.Add("new");
    // The hook makes the write fail without touching permissions. It is global, so it is reset
    // before the first check and later tests can write again.
    GetAtomicFileHooks().CanOpenForWrite = [](const std::string&) { return false; };
    bool saved = l.SaveToFile(f);
    GetAtomicFileHooks().CanOpenForWrite = nullptr;
    EXPECT_FALSE(saved);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(f, bytes));
    EXPECT_EQ("old\n", bytes);
    EXPECT_EQ("new", l[0]);
}

TEST(StringList, FileNameListComparesNamesAsFiles) {
    TFileNameList l(true);
    // This setting has no effect on a file name list.
    l.SetCaseSensitive(false);
    l.Add("/tmp/B.js");
    l.Add("/tmp/a.js");
    l.Add("/tmp/b.js");
    EXPECT_EQ(3, l.Count()) << "names that differ in case are two files here";
    EXPECT_EQ(-1, l.IndexOf("/tmp/A.js"));
    // The order is by bytes: "B" (0x42) comes before "a" (0x61) and "b" (0x62), so a.js is at 1.
    EXPECT_EQ(1, l.IndexOf("/tmp/a.js"));
    EXPECT_EQ(" /tmp/a.js", " " + l[1]);
}

TEST(StringList, RemoveMissingKeepsFilesAndOptionallyFolders) {
    TempDir dir;
    std::string file = dir.Path() + "/f.txt", sub = dir.Path() + "/sub";
    ASSERT_TRUE(WriteFileAtomic(file, "x"));
    ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
    auto list = NewFileNameList(false);
    for (auto& n : {file, sub, dir.Path() + "/gone.txt", std::string()}) list->Add(n);
    // With true, existing folders stay beside the files; with false they go too. An empty name
    // counts as missing.
    list->RemoveMissing(true);
    EXPECT_EQ((TStringDynArray{file, sub}), list->ToArray());
    list->RemoveMissing(false);
    EXPECT_EQ((TStringDynArray{file}), list->ToArray());
}

TEST(StringList, InterfaceListsAreFreedWithLastReference) {
    TCounted::Live = 0;
    {
        auto l = NewStringListUTF8();
        l->Instance()->OwnsObjects = true;
        l->AddObject("x", new TCounted);
        IPtr<IFPStringListUTF8> second = l;
        // The second reference keeps the list and its object alive; both go when the block ends.
        l = nullptr;
        EXPECT_EQ(1, TCounted::Live);
        EXPECT_EQ(1, second->GetCount());
    }
    EXPECT_EQ(0, TCounted::Live);

    auto a = NewStringListUTF8();
    auto b = NewStringListUTF8();
    a->SetCommaText("1,2");
    b->SetCommaText("3");
    b->AddStrings(a, false);
    EXPECT_EQ("3,1,2", b->GetCommaText());
    // With true the list is emptied before the strings are added.
    b->AddStrings(a, true);
    EXPECT_EQ("1,2", b->GetCommaText());
    // Adding a list to itself must take the number of items first, otherwise it would read its own
    // additions without end.
    b->AddStrings(b, false);
    EXPECT_EQ("1,2,1,2", b->GetCommaText());
    IPtr<IFPFileNameList> files = QueryIntf<IFPFileNameList>(a);
    // Asking for an interface that the object does not have gives an empty pointer and no
    // exception.
    EXPECT_FALSE(files);
}

// ---- Data lists ------------------------------------------------------------------------------

namespace {

// Records the calls of the two data hooks. Init checks that the new record is all zeros and then
// fills it with 0x5A, so a test can see that the hook's writes stay. The returned functions keep a
// pointer to this object, so it has to outlive the list, and Size must be set before a record is
// made.
struct THooks {
    std::vector<void*> Inited, Freed;
    bool AllZeroOnInit = true;
    int Size = 0;
    TDataEvent Init() {
        return [this](void* d) {
            for (int i = 0; i < Size; ++i)
                if (static_cast<unsigned char*>(d)[i] != 0) AllZeroOnInit = false;
            Inited.push_back(d);
            std::memset(d, 0x5A, size_t(Size));
        };
    }
    TDataEvent Free() {
        return [this](void* d) { Freed.push_back(d); };
    }
};

}  // namespace

TEST(DataStringList, InitAndFreeHooksRunOncePerRecord) {
    THooks h;
    h.Size = 24;
    {
        TDataStringList l(h.Size, h.Free(), false, h.Init());
        l.Add("a");
        l.AddObject("b", IntToObj(7));
        l.Insert(1, "c");
        l.AddIfMissing("d");
        l.AddIfMissing("A");  // present: no record
        l.SetCount(6);
        // Four items were added and SetCount brought two more, six in all; the refused "A" made no
        // record.
        EXPECT_EQ(6u, h.Inited.size());
        EXPECT_TRUE(h.AllZeroOnInit);
        std::set<void*> records;
        for (int i = 0; i < l.Count(); ++i) records.insert(l.GetData(i));
        EXPECT_EQ(std::set<void*>(h.Inited.begin(), h.Inited.end()), records) << "one distinct record per item";
        // Insert(1, "c") moved "b" and its number from 1 to 2.
        EXPECT_EQ(7, ObjToInt(l.GetObject(2)));
        EXPECT_EQ(0x5A, static_cast<unsigned char*>(l.GetData(2))[23]);

        void* second = l.GetData(1);
        l.Delete(1);
        ASSERT_EQ(1u, h.Freed.size());
        EXPECT_EQ(second, h.Freed[0]);
        l.Clear();
        // One record was freed by Delete and the other five by Clear.
        EXPECT_EQ(6u, h.Freed.size());
        l.Add("again");
    }
    EXPECT_EQ(7u, h.Inited.size());
    EXPECT_EQ(7u, h.Freed.size()) << "the destructor frees the last record";
}

TEST(DataStringList, DataSizeZeroCallsNoHooks) {
    THooks h;
    auto l = NewDataStringList(0, h.Free(), true, h.Init());
    l->Add("x");
    l->Add("y");
    // With size 0 the items have no record at all.
    EXPECT_EQ(nullptr, l->GetData(0));
    l->Delete(0);
    l->Clear();
    EXPECT_TRUE(h.Inited.empty());
    EXPECT_TRUE(h.Freed.empty());
}

TEST(DataStringList, AddObjectDataOnPresentKey) {
    struct Case {
        TDuplicates rule;
        bool raises;
        int count;
    } cases[] = {
        {TDuplicates::dupIgnore, false, 1},
        {TDuplicates::dupError, true, 1},
        {TDuplicates::dupAccept, false, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.rule));
        THooks h;
        h.Size = 8;
        TDataStringList l(h.Size, h.Free(), true, h.Init());
        l.Duplicates = c.rule;
        l.Add("key");
        // AllocData gives a record that belongs to the caller until an add succeeds.
        void* mine = l.AllocData();
        bool raised = false;
        int index = -2;
        try {
            index = l.AddObjectData("KEY", nullptr, mine);
        } catch (const EStringListError& e) {
            raised = true;
            EXPECT_STREQ("String list does not allow duplicates", e.what());
        }
        EXPECT_EQ(c.raises, raised);
        EXPECT_EQ(c.count, l.Count());
        EXPECT_TRUE(h.Freed.empty()) << "the given record is never freed on a refused add";
        // The one initialised record is that of "key", so AllocData does not call the hook either.
        EXPECT_EQ(1u, h.Inited.size()) << "a given record is not initialised";
        if (c.count == 2) {
            // The accepted item is placed in front of its equal, and from then on the list frees
            // the record.
            EXPECT_EQ(0, index);
            EXPECT_EQ(mine, l.GetData(0));
        } else {
            if (!raised) {
                EXPECT_EQ(0, index);
            }
            // After a refused add, the old item keeps its own record.
            EXPECT_NE(mine, l.GetData(0));
            std::free(mine);  // still the caller's
        }
    }
}

TEST(DataStringList, IndexOfDataUsesTheCompareHandler) {
    TDataStringList l(sizeof(int));
    // Add returns the index of the new item, which leads straight to its record.
    for (int v : {5, 9, 5}) *static_cast<int*>(l.GetData(l.Add("x" + std::to_string(v)))) = v;
    int probe = 5;
    EXPECT_EQ(-1, l.IndexOfData(&probe)) << "no handler: nothing found";
    // The handler returns 0 for equal records, so they are matched by content: probe is a local
    // variable and not a record of the list.
    l.OnCompareData = [](void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); };
    EXPECT_EQ(0, l.IndexOfData(&probe));
    probe = 9;
    EXPECT_EQ(1, l.IndexOfData(&probe));
    probe = 1;
    EXPECT_EQ(-1, l.IndexOfData(&probe));
}

TEST(DataStringList, OwnedObjectsAndRecordsFreedOnceEach) {
    TCounted::Live = 0;
    int freed = 0;
    {
        TDataStringList l(4, [&](void*) { ++freed; });
        l.OwnsObjects = true;
        l.AddObject("a", new TCounted);
        l.AddObject("b", new TCounted);
        l.Delete(0);
        EXPECT_EQ(1, TCounted::Live);
    }
    EXPECT_EQ(0, TCounted::Live);
    // Delete freed the record of "a" and the destructor that of "b".
    EXPECT_EQ(2, freed);
}

TEST(DataStringList, RecordsFollowTheirItemsWhenSorted) {
    TDataStringList l(sizeof(int), nullptr, false);
    for (int v : {3, 1, 2}) *static_cast<int*>(l.GetData(l.Add(std::to_string(v)))) = v;
    l.SetSorted(true);
    // After sorting, "1", "2", "3" stand at 0 to 2, so each record must hold its index plus one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i + 1, *static_cast<int*>(l.GetData(i)));
}

// ---- Hashed list -----------------------------------------------------------------------------

TEST(StringListHashed, AgreesWithLinearIndexOf) {
    // The fixed seed gives the same steps on each run, so a failure can be repeated.
    std::mt19937 rng(42);
    const char* words[] = {"alpha", "Alpha", "ÄRGER", "ärger", "beta", "", "x=1", "Gamma"};
    for (bool cs : {false, true}) {
        TStringListHashed h;
        TStringList plain;
        h.SetCaseSensitive(cs);
        plain.SetCaseSensitive(cs);
        for (int step = 0; step < 200; ++step) {
            const char* w = words[rng() % 8];
            // Two of the four cases add, so the lists tend to grow and come to hold duplicates.
            switch (rng() % 4) {
                case 0:
                case 1:
                    h.Add(w);
                    plain.Add(w);
                    break;
                case 2:
                    // The check on Count also prevents a division by zero in the next line.
                    if (h.Count()) {
                        int i = int(rng() % unsigned(h.Count()));
                        h.Delete(i);
                        plain.Delete(i);
                    }
                    break;
                case 3:
                    if (h.Count() > 1) {
                        // Exchange changes positions without changing the count, so the hashed
                        // list has to notice more than growing and shrinking.
                        h.Exchange(0, h.Count() - 1);
                        plain.Exchange(0, plain.Count() - 1);
                    }
                    break;
            }
            for (auto q : words) {
                // With duplicates, the hashed search must give the lowest index, as the linear one
                // does. All words are asked after each step, which also covers words that are
                // absent at that moment.
                ASSERT_EQ(plain.IndexOf(q), h.IndexOf(q)) << q << " step " << step;
                int index;
                ASSERT_EQ(plain.IndexOf(q) >= 0, h.Find(q, index));
            }
        }
    }
}
