/*
 * Exercises the general helpers: command line switches, integer and string arrays, flag masks,
 * number parsing, text ranges, message boxes, resources and error logging. Most tests run a table
 * of inputs and expected results through one or two functions, with out-of-range indexes and
 * malformed text among the rows. The command line parameters, message hooks, registered resources
 * and log hook are program-wide state. Tests that install hooks therefore remove them again before
 * they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "foundation/core/caught.h"
#include "foundation/files/atomic_file.h"
#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "support/test_util.h"

using namespace orvik;

// A switch matches only when the whole parameter equals the name or the name is followed by ":".
// That is why "-environment" does not match "-env", while "-env:" matches with an empty value.
TEST(CmdLineSwitch, Cases) {
    struct Case {
        std::vector<std::string> params;
        std::string name;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {{"-env"}, "-env", true, ""},
        {{"-env:x"}, "-env", true, "x"},
        {{"-environment"}, "-env", false, ""},
        {{"-ENV:Path=a:b"}, "-env", true, "Path=a:b"},  // case-insensitive; value is all after the first ":"
        {{"-Env"}, "-eNV", true, ""},
        {{"-environment", "-env:2"}, "-env", true, "2"},  // later parameters are looked at too
        {{"-env:1", "-env:2"}, "-env", true, "1"},        // the first match wins
        {{"-env:"}, "-env", true, ""},
        {{"x-env"}, "-env", false, ""},
        {{}, "-env", false, ""},
    };
    for (const Case& c : cases) {
        // The old text shows that value is overwritten on each call, even when the switch is
        // missing or carries no value.
        std::string value = "stale";
        EXPECT_EQ(FindCmdLineSwitch(c.name, value, c.params), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(CmdLineSwitch, ProgramParameters) {
    const char* argv[] = {"orvik", "-portable", "-env:A=1", "file.js"};
    // The lookups below that take no parameter list search what is stored here, so this call has
    // to come first. Four entries go in and three are kept.
    SetCmdLineParams(4, argv);
    EXPECT_EQ(GetCmdLineParams(), (std::vector<std::string>{"-portable", "-env:A=1", "file.js"}));
    EXPECT_TRUE(HasCmdLineSwitch("-portable"));
    EXPECT_TRUE(HasCmdLineSwitch("-ENV"));
    EXPECT_FALSE(HasCmdLineSwitch("orvik"));  // the program name is not a parameter
    std::string value;
    EXPECT_TRUE(FindCmdLineSwitch("-env", value));
    EXPECT_EQ(value, "A=1");
}

TEST(TickCount, AdvancesWithTime) {
    uint64_t a = GetTickCount64Safe();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint64_t b = GetTickCount64Safe();
    // The bound lies 5 ms under the sleep, which leaves room for a coarse clock tick.
    EXPECT_GE(b - a, 25u);
    EXPECT_GT(a, 0u);
}

TEST(IntArrays, InsertDeleteRemove) {
    struct Case {
        TIntArray start;
        int index;
        int value;
        TIntArray expected;
        int usedIndex;
    };
    // An insert index outside the array is clamped: -5 becomes 0, and 7 becomes 2, the end of a
    // two-element array. The return value is the index really used.
    const Case inserts[] = {
        {{1, 2}, -5, 9, {9, 1, 2}, 0},
        {{1, 2}, 7, 9, {1, 2, 9}, 2},
        {{1, 2}, 1, 9, {1, 9, 2}, 1},
        {{}, 0, 9, {9}, 0},
    };
    for (const Case& c : inserts) {
        TIntArray a = c.start;
        EXPECT_EQ(InsertIntToArray(a, c.index, c.value), c.usedIndex);
        EXPECT_EQ(a, c.expected);
    }

    TIntArray a{4, 5, 4};
    EXPECT_EQ(RemoveIntFromArray(a, 7), -1);
    EXPECT_EQ(a, (TIntArray{4, 5, 4}));
    EXPECT_EQ(RemoveIntFromArray(a, 4), 0);  // the first occurrence only
    EXPECT_EQ(a, (TIntArray{5, 4}));
    // Unlike inserting, deleting does not clamp. Indexes 2 and -1 lie outside the two elements, so
    // nothing is removed.
    DeleteFromIntArray(a, 2);
    DeleteFromIntArray(a, -1);
    EXPECT_EQ(a, (TIntArray{5, 4}));
    DeleteFromIntArray(a, 0);
    EXPECT_EQ(a, (TIntArray{4}));
    // 4 is already present, so its index comes back and nothing is added; 8 is new and goes to the
    // end at index 1.
    EXPECT_EQ(AddIntToArrayUnique(a, 4), 0);
    EXPECT_EQ(AddIntToArrayUnique(a, 8), 1);
    EXPECT_EQ(AddIntToArray(a, 4), 2);
    // The array is now 4, 8, 4, and the search reports the first of the equal values.
    EXPECT_EQ(IndexOfIntInArray(a, 4), 0);
    EXPECT_EQ(IndexOfIntInArray(a, 3), -1);
}

TEST(IntArrays, SortedSearchAndInsert) {
    TIntArray a{10, 20, 30};
    struct Case {
        int value;
        bool found;
        int index;
    };
    // For a missing value the index is its insertion point: 25 belongs between 20 and 30 and gives
    // 2, and 99 gives 3, the length of the array.
    const Case cases[] = {{5, false, 0}, {10, true, 0}, {25, false, 2}, {30, true, 2}, {99, false, 3}};
    for (const Case& c : cases) {
        int index = -1;
        EXPECT_EQ(FindInSortedIntArray(a, c.value, index), c.found) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
    int none = -1;
    EXPECT_FALSE(FindInSortedIntArray(TIntArray{}, 1, none));
    EXPECT_EQ(none, 0);
    EXPECT_EQ(AddIntToSortedArray(a, 25), 2);
    EXPECT_EQ(AddIntToSortedArray(a, 25), 2);  // already there: not added again
    EXPECT_EQ(a, (TIntArray{10, 20, 25, 30}));
}

TEST(IntArrays, SortAgreesWithStdSort) {
    // The fixed seed makes each run sort the same data, so a failure can be repeated.
    std::mt19937 rng(12345);
    for (int n : {0, 1, 2, 3, 7, 100, 1000}) {
        TIntArray a(n);
        // Values run from -25 to 24. The cast comes before the subtraction, because an unsigned
        // subtraction would wrap around instead of going negative.
        for (auto& v : a) v = static_cast<int32_t>(rng() % 50) - 25;  // many equal values
        TIntArray expected = a;
        std::sort(expected.begin(), expected.end());
        SortIntArray(a);
        EXPECT_EQ(a, expected) << n;

        // Descending, through the comparison with its data pointer.
        int calls = 0;
        // The comparison gets two indexes and the array, not two values. It returns -1 when the
        // element at i is the larger one, which puts larger values first, and otherwise 1 or 0
        // from the second test. The lambda captures nothing, so it reaches the counter through the
        // data pointer.
        SortIntArray(
            a,
            [](int i, int j, void* data, const TIntArray& arr) {
                ++*static_cast<int*>(data);
                return arr[j] < arr[i] ? -1 : arr[j] > arr[i];
            },
            &calls);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(a, expected) << n;
        // An array of zero or one element can be sorted without a single comparison, so the
        // counter is checked only from two on.
        if (n >= 2) {
            EXPECT_GT(calls, 0);
        }
    }
}

TEST(IntArrays, TextAndSequences) {
    TIntArray a(4);
    // The second argument is the first value and the third is the step, so four elements starting
    // at 5 with step -2 end at -1.
    FillIntArraySequence(a, 5, -2);
    EXPECT_EQ(a, (TIntArray{5, 3, 1, -1}));
    EXPECT_EQ(IntArrayToStr(a), "5,3,1,-1");
    EXPECT_EQ(IntArrayToStr({}), "");
    TIntArray b;
    // Blanks around a number and a leading plus are accepted. Items that are no 32-bit integer
    // ("x", the empty one, "4.5", 99999999999) are skipped, and parsing goes on after them.
    StrToIntArray(b, " 1, x ,2 ,,-3,4.5, +6 ,99999999999");
    EXPECT_EQ(b, (TIntArray{1, 2, -3, 6}));
    TIntArray c;
    CopyIntArray(c, b);
    EXPECT_EQ(c, b);
}

TEST(Flags, Table) {
    struct Case {
        uint32_t flags;
        uint32_t mask;
        uint32_t include, exclude, toggle, without;
    };
    // Toggling treats the mask as one unit. With flags 0x01 and mask 0x03 only one bit is set, yet
    // the result is 0x00, where a plain exclusive or would leave 0x02.
    const Case cases[] = {
        {0x0F, 0x05, 0x0F, 0x0A, 0x0A, 0x0A},
        {0x00, 0x05, 0x05, 0x00, 0x05, 0x00},
        {0x01, 0x03, 0x03, 0x00, 0x00, 0x00},  // toggling clears when any bit of the mask is set
        {0x04, 0x03, 0x07, 0x04, 0x07, 0x04},
    };
    for (const Case& c : cases) {
        uint32_t f = c.flags;
        IncludeFlags(f, c.mask);
        EXPECT_EQ(f, c.include);
        f = c.flags;
        ExcludeFlags(f, c.mask);
        EXPECT_EQ(f, c.exclude);
        f = c.flags;
        // ToggleFlags both changes its argument and returns the new value, so the two are checked
        // separately.
        EXPECT_EQ(ToggleFlags(f, c.mask), c.toggle);
        EXPECT_EQ(f, c.toggle);
        EXPECT_EQ(FlagsWithout(c.flags, c.mask), c.without);
        EXPECT_EQ(FlagsSetOrClear(c.flags, c.mask, true), c.include);
        EXPECT_EQ(FlagsSetOrClear(c.flags, c.mask, false), c.exclude);
        f = c.flags;
        SetFlagBits(f, c.mask, true);
        EXPECT_EQ(f, c.include);
        // The call before has set all mask bits in f, so clearing them leaves the original flags
        // without the mask.
        SetFlagBits(f, c.mask, false);
        EXPECT_EQ(f, c.flags & ~c.mask);
    }
    int objA = 0, objB = 0;
    void (*fnA)() = [] {};
    void (*fnB)() = [] {};
    // Two methods are the same only if both the function and the object match; changing either one
    // makes them differ.
    EXPECT_TRUE(SameMethod(TMethod{fnA, &objA}, TMethod{fnA, &objA}));
    EXPECT_FALSE(SameMethod(TMethod{fnA, &objA}, TMethod{fnA, &objB}));
    EXPECT_FALSE(SameMethod(TMethod{fnA, &objA}, TMethod{fnB, &objA}));
    EXPECT_EQ(IfThenInt(true, 1, 2), 1);
    EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
}

TEST(Numbers, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The whole text has to be a decimal number within 32 bits with at most one sign. Blanks, a
    // hexadecimal prefix or trailing letters make it fail, and 2147483648 fails as one above the
    // maximum.
    const Case cases[] = {
        {"0", true, 0},          {"-17", true, -17},      {"+17", true, 17},
        {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"", false, 0},         {" 1", false, 0},
        {"1 ", false, 0},        {"12a", false, 0},       {"+-1", false, 0},
        {"-", false, 0},         {"+", false, 0},         {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // This start value is looked at again only after a successful parse; the test fixes
        // nothing about v after a failed one.
        int32_t v = 12345;
        EXPECT_EQ(TryParseInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(StrToIntDefault(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
    EXPECT_EQ(IntToStrSafe(-42), "-42");
}

// Reading stops at the first character that is no hexadecimal digit, so "1G" gives 1 and "xyz"
// gives 0. There is no failure signal: "$" and the empty text give 0 as well. The leading "$" is
// optional.
TEST(HexToIntTable, Cases) {
    const std::pair<const char*, int32_t> cases[] = {
        {"$1F", 31}, {"1f", 31}, {"1G", 1}, {"", 0}, {"$", 0}, {"xyz", 0}, {"FF", 255}, {"$aBc", 0xABC},
    };
    for (auto [text, value] : cases) EXPECT_EQ(HexToInt(text), value) << text;
}

TEST(TextPoints, PointInTextRange) {
    struct Case {
        TPoint p, begin, end;
        bool inside;
    };
    const Case cases[] = {
        // one line: columns 3..8 of line 5
        {{3, 5}, {3, 5}, {8, 5}, true},
        {{8, 5}, {3, 5}, {8, 5}, true},
        {{9, 5}, {3, 5}, {8, 5}, false},  // after its end on that line
        {{2, 5}, {3, 5}, {8, 5}, false},
        {{5, 4}, {3, 5}, {8, 5}, false},
        // several lines: (3,5)..(8,7)
        {{1, 6}, {3, 5}, {8, 7}, true},  // a middle line, any column
        {{100, 5}, {3, 5}, {8, 7}, true},
        {{2, 5}, {3, 5}, {8, 7}, false},
        {{8, 7}, {3, 5}, {8, 7}, true},
        {{9, 7}, {3, 5}, {8, 7}, false},
        {{1, 8}, {3, 5}, {8, 7}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInTextRange(c.p, c.begin, c.end), c.inside) << c.p.X << "," << c.p.Y;
    EXPECT_TRUE(SamePoint({1, 2}, {1, 2}));
    EXPECT_FALSE(SamePoint({1, 2}, {2, 1}));
}

TEST(StrArrays, EditAndDuplicates) {
    TStrArray a;
    EXPECT_EQ(AddToStrArray(a, "b"), 0);
    // Insert positions are clamped as for integer arrays, -3 to the front and 99 to the end, while
    // the delete at index 5 below changes nothing.
    InsertToStrArray(a, -3, "a");
    InsertToStrArray(a, 99, "c");
    EXPECT_EQ(a, (TStrArray{"a", "b", "c"}));
    DeleteFromStrArray(a, 5);
    DeleteFromStrArray(a, 1);
    EXPECT_EQ(a, (TStrArray{"a", "c"}));

    // The first spelling of each text stays, in its original order. The case comparison covers
    // letters outside ASCII, so the three spellings with "Ä" count as one.
    TStrArray d{"Äpfel", "x", "äPFEL", "X", "y", "ÄPFEL"};
    RemoveDuplicatesFromStrArray(d);
    EXPECT_EQ(d, (TStrArray{"Äpfel", "x", "y"}));
}

TEST(StrArrays, IndexOfWithFlags) {
    const TStrArray plain{"Zeta", "Ärger", "alpha", "File.JS"};
    struct Case {
        const char* s;
        int flags;
        int index;
    };
    const Case cases[] = {
        {"ärger", 0, 1},                  // UTF-8 case-insensitive
        {"ärger", safCaseSensitive, -1},  // bytes
        {"Ärger", safCaseSensitive, 1},
        {"file.js", safFileNames, -1},  // file names differ by case on this platform
        {"File.JS", safFileNames, 3},
        {"beta", 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexOfStrInArray(c.s, c.flags, plain), c.index) << c.s << " " << c.flags;

    // With safSorted the array has to be in the order that matches the other flags: by upper-cased
    // bytes here, by plain bytes together with safCaseSensitive.
    const TStrArray sortedUpper{"ALPHA", "beta", "Gamma"};  // sorted by upper-cased bytes
    EXPECT_EQ(IndexOfStrInArray("GAMMA", safSorted, sortedUpper), 2);
    EXPECT_EQ(IndexOfStrInArray("Beta", safSorted, sortedUpper), 1);
    EXPECT_EQ(IndexOfStrInArray("delta", safSorted, sortedUpper), -1);
    const TStrArray sortedBytes{"B", "a", "b"};
    EXPECT_EQ(IndexOfStrInArray("a", safSorted | safCaseSensitive, sortedBytes), 1);
    int index = -1;
    // In byte order "Z" comes after "B" and before "a", which gives position 1.
    EXPECT_FALSE(FindInSortedStrArray(index, "Z", true, sortedBytes));
    EXPECT_EQ(index, 1);  // insertion point
}

TEST(StrArrays, DelimitedTextRoundTrip) {
    TStrArray a;
    StrToStrArray(a, "", ';', 0);
    EXPECT_TRUE(a.empty());
    // Quotes protect a delimiter inside an item, so "a;x" stays in one piece. Two delimiters in a
    // row give an empty item, and a blank does not split.
    StrToStrArray(a, "b b;\"a;x\";;C", ';', 0);
    EXPECT_EQ(a, (TStrArray{"b b", "a;x", "", "C"}));
    // Mode 1 sorts without regard to case and mode 3 by bytes, where the capital "C" comes before
    // "a". Mode 0 keeps the given order.
    StrToStrArray(a, "b;a;C", ';', 1);
    EXPECT_EQ(a, (TStrArray{"a", "b", "C"}));
    StrToStrArray(a, "b;a;C", ';', 3);
    EXPECT_EQ(a, (TStrArray{"C", "a", "b"}));

    // These items hold a blank, the delimiter and quotes. Only the result of reading the text back
    // is checked, so the exact quoting is left open.
    const TStrArray items{"one two", "semi;colon", "say \"hi\"", "z", "a"};
    std::string text = StrArrayToStr(';', 0, items);
    TStrArray back;
    StrToStrArray(back, text, ';', 0);
    EXPECT_EQ(back, items);
    EXPECT_EQ(StrArrayToStr(',', 1, {"b", "A", "c"}), "A,b,c");
    EXPECT_EQ(StrArrayToStr(',', 0, {}), "");
}

TEST(StrArrays, ToAndFromStringLists) {
    TStringList list;
    list.Add("old");
    // The old item is replaced, not added to. With true, the object slot of an item carries its
    // index as a number, which ObjToInt reads back; with false the slot stays null.
    StrArrayToStrings(list, true, {"x", "y"});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1), "y");
    EXPECT_EQ(ObjToInt(list.GetObject(1)), 1);
    StrArrayToStrings(list, false, {"p"});
    EXPECT_EQ(list.GetObject(0), nullptr);
    TStrArray a{"stale"};
    StringsToStrArray(a, list);
    EXPECT_EQ(a, (TStrArray{"p"}));
}

namespace {
// Restores the message hooks to "none" after a test.
struct HookReset {
    // The hooks capture locals of the test by reference, so they must not stay installed after it.
    // A destructor also runs when a failed ASSERT returns early.
    ~HookReset() {
        SetConfirmBoxHook(nullptr);
        SetErrorBoxHook(nullptr);
        SetInfoBoxHook(nullptr);
    }
};
}  // namespace

TEST(MessageBoxes, WithoutHooksNothingIsConfirmedAndTextGoesToTheLog) {
    HookReset reset;
    // Capturing has to start before the first box is shown, since the texts go to stderr when no
    // hook is set.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ShowConfirmBox("Delete it?", true));
    EXPECT_FALSE(ShowConfirmBox("Go on?", false));
    ShowErrorBox("It broke", "");
    ShowErrorBoxFmt("Cannot save file \"%s\"", {"a.txt"});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Delete it?"), std::string::npos);
    EXPECT_NE(log.find("Go on?"), std::string::npos);
    EXPECT_NE(log.find("Error: It broke"), std::string::npos);
    EXPECT_NE(log.find("Cannot save file \"a.txt\""), std::string::npos);
}

TEST(MessageBoxes, HooksGetTheTexts) {
    HookReset reset;
    std::vector<std::string> seen;
    // The hook's result is the user's answer. Returning yesNo makes the first question below come
    // back true and the second false, which shows that the answer is passed through.
    SetConfirmBoxHook([&](const std::string& m, bool yesNo) {
        seen.push_back(m + (yesNo ? "|yn" : "|oc"));
        return yesNo;
    });
    SetErrorBoxHook([&](const std::string& m, const std::string& c) { seen.push_back(c + "|" + m); });
    EXPECT_TRUE(ShowConfirmBox("q1", true));
    // The argument itself contains "%s", which has to arrive unchanged and not be filled in again.
    EXPECT_FALSE(ShowConfirmBoxFmt("Delete \"%s\"?", {"x%sy"}, false));
    ShowErrorBox("e1", "Cap");
    ShowExceptionBox(Exception("bad thing"));
    // errno is set directly before the call, because other library calls in between could change
    // it.
    errno = ENOENT;
    ShowLastOSError();
    EXPECT_EQ(seen, (std::vector<std::string>{"q1|yn", "Delete \"x%sy\"?|oc", "Cap|e1", "|bad thing",
                                              "|No such file or directory"}));
    EXPECT_EQ(GetOSErrorMessage(EACCES), "Permission denied");
    EXPECT_EQ(GetExceptionMessage(std::runtime_error("r")), "r");
    // Setting the confirm and error hooks leaves the info hook empty.
    EXPECT_FALSE(GetInfoBoxHook());
}

TEST(Resources, RegisteredAndFolderResources) {
    TempDir dir;
    // The explicit length keeps the zero byte and the "b" after it; built from the literal alone,
    // the string would end after "a".
    RegisterResource("Inject_Script", std::string("a\0b", 3));
    std::string text;
    EXPECT_TRUE(LoadResourceString("INJECT_SCRIPT", text));  // names compare without case
    EXPECT_EQ(text, std::string("a\0b", 3));
    // A resource registered without a module name is not found under another module.
    EXPECT_FALSE(LoadResourceString("INJECT_SCRIPT", text, "other-module"));

    const std::string folder = dir.Path() + "/res";
    std::filesystem::create_directory(folder);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is loaded.
    std::ofstream(folder + "/HELP_TEXT") << "from a file";
    std::ofstream(dir.Path() + "/OUTSIDE") << "x";
    SetResourceFolder(folder, "docs");
    EXPECT_TRUE(LoadResourceString("HELP_TEXT", text, "docs"));
    EXPECT_EQ(text, "from a file");
    EXPECT_FALSE(LoadResourceString("MISSING", text, "docs"));
    // A failed load empties the text, so the content of the previous resource does not linger.
    EXPECT_EQ(text, "");
    // A resource name never reaches outside the folder.
    EXPECT_FALSE(LoadResourceString("../OUTSIDE", text, "docs"));

    const std::string target = dir.Path() + "/out.bin";
    EXPECT_TRUE(SaveResourceToFile("inject_script", target));
    std::string written;
    ASSERT_TRUE(ReadFileBytes(target, written));
    EXPECT_EQ(written, std::string("a\0b", 3));
    // The two failures are reported differently: an unknown resource throws, while a target that
    // cannot be written returns false.
    EXPECT_THROW(SaveResourceToFile("NOPE", target), Exception);
    EXPECT_FALSE(SaveResourceToFile("inject_script", dir.Path() + "/no/such/folder/out.bin"));
}

TEST(LogCaught, LogsWhatFailedWithTheExceptionsMessage) {
    std::vector<std::string> logged;
    SetErrorLogHook([&](const std::string& text) { logged.push_back(text); });
    // It has no base class and so no message to read, which leads to the fixed text "an unknown
    // exception".
    struct TNotStandard {};
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // Only the description is passed. The message comes from the exception being handled, so
        // the call belongs inside a catch block.
        LogCaught("Saving the index");
    }
    try {
        throw TNotStandard{};
    } catch (...) {
        LogCaught("Reading the list");
    }
    // The hook refers to the local vector, so it is removed before the test ends.
    SetErrorLogHook(nullptr);
    EXPECT_EQ(logged, (std::vector<std::string>{"Saving the index: disk full",
                                                "Reading the list: an unknown exception"}));
}
