/*
 * Builds small item stores and checks how items are added, filed in sorted name arrays, found
 * again and let go. An item is known by its index, and names are filed as indexes in up to two
 * arrays, one in case-sensitive order and one in case-insensitive order. Lookups search these
 * arrays, so sorting and searching must agree on how names compare. Later tests cover the life of
 * a store: stable record pointers, clearing, cloning, links to other files and the order in which
 * library data and store are freed.
 */
#include "codemodel/store/file_items_store.h"

#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/item_list.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;
using namespace orvik::test;

namespace {

class FileItemsStoreTest : public CodeModelTest {};

// Filing is separate from adding: an item can exist in the store without standing in its parent's
// member array. Whether two spellings count as one name depends on the language options given to
// AddItem.
TEST_F(FileItemsStoreTest, SecondVariableOfOneNameIsFiledOnlyWithAlwaysFlag) {
    struct Case {
        const char* what;
        bool caseSensitive;
        const char* second;
        uint32_t secondFlags;
        size_t filed;          // entries in the parent's member array
        bool secondFirst;      // the second item stands before the first
    } cases[] = {
        {"same name, no flag", true, "a", 0, 1, false},
        {"same name, flag 0x4000", true, "a", 0x4000, 2, true},
        {"case-insensitive Foo/foo, no flag", false, "A", 0, 1, false},
        {"case-insensitive Foo/foo, flag 0x4000", false, "A", 0x4000, 2, true},
        {"case-sensitive Foo/foo are two names", true, "A", 0, 2, true},
    };
    // Kind 6 goes with the case-sensitive options and kind 5 with the others, so that file and
    // items agree on case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IPtr<ILangsFile> f = NewFile("/nowhere/t.js", c.caseSensitive ? 6 : 5);
        IPtr<ILangsFileItems> items = Items(f);
        TCustomLangOpts* opts = c.caseSensitive ? CaseOpts() : NoCaseOpts();
        int32_t parent = items->AddItem("p", -1, opts, ikVar);
        int32_t first = items->AddItem("a", parent, opts, ikVar);
        int32_t second = items->AddItem(c.second, parent, opts, ikVar, c.secondFlags);
        TIntArray members = GetSortedChildIndexes(items->GetItem(parent)->Members, items.get(), c.caseSensitive);
        ASSERT_EQ(members.size(), c.filed);
        // With the flag, the later item stands in front of the earlier one of the same name. In
        // the last case the order comes from the bytes instead: "A" is 65 and "a" is 97.
        if (c.filed == 2) {
            EXPECT_EQ(members[0], c.secondFirst ? second : first);
        }
        int32_t found;
        ASSERT_TRUE(items->FindItem("a", c.caseSensitive, found, parent));
        // With one entry filed, the search must give the first item. With two, the test asks only
        // that a match is found and leaves open which.
        if (c.filed == 1) {
            EXPECT_EQ(found, first);
        }
    }
}

TEST_F(FileItemsStoreTest, CaseSensitiveArrayIsBuiltFromTheOtherInByteOrder) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.vbs", 5));
    int32_t parent = items->AddItem("p", -1, NoCaseOpts(), ikVar);
    int32_t lower = items->AddItem("foo", parent, NoCaseOpts(), ikVar);
    int32_t upper = items->AddItem("Foo", parent, NoCaseOpts(), ikVar, 0x4000);
    TLangsVarInfRec* p = items->GetItem(parent);
    // Filing with case-insensitive options fills only that order. The other array stays empty
    // until somebody asks for it, as the next call does.
    EXPECT_TRUE(p->Members.Sensitive().empty());
    TIntArray cs = GetSortedChildIndexes(p->Members, items.get(), true);
    EXPECT_EQ(cs, (TIntArray{upper, lower}));  // "F" sorts before "f"
    int32_t found;
    // Neither item is spelled "FOO", so only a search that ignores case can find one.
    EXPECT_TRUE(items->FindItem("FOO", false, found, parent));
}

// Most items never get a member: looking one up makes no member index; filing one makes it.
TEST_F(FileItemsStoreTest, MemberIndexIsMadeByTheFirstMemberOnly) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js", 6));
    int32_t parent = items->AddItem("p", -1, CaseOpts(), ikVar);
    int32_t plain = items->AddItem("q", -1, CaseOpts(), ikVar);
    int32_t found = 0;
    // One lookup goes by parent index, the next by parent record, then the sorted list is read
    // directly. None of the three may make the index, or each failed lookup would cost memory on
    // items without members.
    EXPECT_FALSE(items->FindItem("a", true, found, plain));
    EXPECT_FALSE(items->FindMember("a", false, items->GetItem(plain), found));
    EXPECT_TRUE(GetSortedChildIndexes(items->GetItem(plain)->Members, items.get(), false).empty());
    EXPECT_FALSE(items->GetItem(plain)->Members.Made());
    int32_t a = items->AddItem("a", parent, CaseOpts(), ikVar);
    EXPECT_TRUE(items->GetItem(parent)->Members.Made());
    EXPECT_TRUE(items->FindMember("a", true, items->GetItem(parent), found));
    EXPECT_EQ(found, a);
    TLangsVarInfRec copy = *items->GetItem(parent);  // a copy has its own index
    // Files "q" in the copy alone. The copy then holds "a" and "q" in name order, while the
    // parent's own index still holds just "a".
    items->AddChildSorted(plain, copy.Members, true);
    EXPECT_EQ(copy.Members.Sensitive(), (TIntArray{a, plain}));
    EXPECT_EQ(items->GetItem(parent)->Members.Sensitive(), (TIntArray{a}));
}

// An index keeps the order it was first filed in, and the other order from when it is first written;
// either may come first, and a copy keeps both apart from the original's.
TEST(MemberIndex, EachOrderIsItsOwnArrayWhicheverComesFirst) {
    // Runs the same steps with the roles of the two orders swapped, so that neither depends on
    // being the one made first.
    for (bool firstSensitive : {true, false}) {
        SCOPED_TRACE(firstSensitive ? "case-sensitive first" : "case-insensitive first");
        auto edit = [](TVarNameIndexRec& rec, bool cs) -> TIntArray& {
            return cs ? rec.EditSensitive() : rec.EditInsensitive();
        };
        auto read = [](const TVarNameIndexRec& rec, bool cs) -> const TIntArray& {
            return cs ? rec.Sensitive() : rec.Insensitive();
        };
        TVarNameIndexRec rec;
        EXPECT_FALSE(rec.Made());
        EXPECT_TRUE(read(rec, true).empty());
        EXPECT_TRUE(read(rec, false).empty());
        edit(rec, firstSensitive) = {3, 1};
        EXPECT_TRUE(rec.Made());
        EXPECT_EQ(read(rec, firstSensitive), (TIntArray{3, 1}));
        EXPECT_TRUE(read(rec, !firstSensitive).empty());
        // Taken while only one order has been written. The writes below go to the original, so the
        // copy must keep {3, 1} and an empty second order.
        TVarNameIndexRec copy = rec;
        edit(rec, !firstSensitive).push_back(7);
        edit(rec, firstSensitive).push_back(5);
        EXPECT_EQ(read(rec, firstSensitive), (TIntArray{3, 1, 5}));
        EXPECT_EQ(read(rec, !firstSensitive), (TIntArray{7}));
        EXPECT_EQ(read(copy, firstSensitive), (TIntArray{3, 1}));
        EXPECT_TRUE(read(copy, !firstSensitive).empty());
        // Assigning over an index that already has content must replace both orders, including the
        // one the copy did not have before.
        copy = rec;
        EXPECT_EQ(read(copy, firstSensitive), (TIntArray{3, 1, 5}));
        EXPECT_EQ(read(copy, !firstSensitive), (TIntArray{7}));
    }
}

TEST(SmallIntArray, GrowsCopiesAndComparesAsAVector) {
    TSmallIntArray arr;
    EXPECT_TRUE(arr.empty());
    EXPECT_EQ(arr.begin(), arr.end());
    TIntArray want;
    // The size is compared after each push, so a growth step that loses or doubles an element
    // shows at once. The values are three times the position, which makes the last one, at
    // position 36, equal to 108.
    for (int32_t i = 0; i < 37; ++i) {
        arr.push_back(i * 3);
        want.push_back(i * 3);
        ASSERT_EQ(arr.size(), want.size());
    }
    EXPECT_EQ(arr, want);
    EXPECT_EQ(arr[36], 108);
    TSmallIntArray copy = arr;
    // Changing the copy must not reach the original, which is compared with the vector again.
    copy.push_back(1);
    EXPECT_EQ(arr, want);
    EXPECT_FALSE(copy == arr);
    copy = {4, 5};
    EXPECT_EQ(copy, (TIntArray{4, 5}));
    arr = TIntArray();
    EXPECT_TRUE(arr.empty());
    // This type promises that a moved-from array is empty, which is checked below, so the source
    // can be used again as an empty array.
    arr = std::move(copy);
    EXPECT_EQ(arr.ToVector(), (TIntArray{4, 5}));
    EXPECT_TRUE(copy.empty());
}

// FindName does a search in an array handed to it, not in the store's own. The array must already
// be in the order that the case argument asks for, which is why the same two items are passed in
// different order below.
TEST_F(FileItemsStoreTest, FindNameGivesThePlaceOfAMissingName) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    int32_t a = items->AddItem("a", -1, CaseOpts(), ikVar, 0, true);
    int32_t c = items->AddItem("c", -1, CaseOpts(), ikVar, 0, true);
    int32_t ab = items->AddItem("a_b", -1, CaseOpts(), ikVar, 0, true);
    int32_t aab = items->AddItem("aab", -1, CaseOpts(), ikVar, 0, true);
    struct Case {
        const char* what;
        TIntArray indexes;
        std::string name;
        bool caseSensitive;
        bool found;
        int32_t pos;
    } cases[] = {
        {"empty array", {}, "a", true, false, 0},
        {"b between a and c", {a, c}, "b", true, false, 1},
        {"a found", {a, c}, "a", true, true, 0},
        {"A found without case", {a, c}, "A", false, true, 0},
        {"a_b, case-sensitive", {ab, aab}, "a_b", true, true, 0},
        {"aab, case-sensitive", {ab, aab}, "aab", true, true, 1},
        // Upper-cased, "_" sorts after the letters: AAB before A_B.
        {"a_b, case-insensitive", {aab, ab}, "a_b", false, true, 1},
        {"aab, case-insensitive", {aab, ab}, "aab", false, true, 0},
        {"an index that is no item ends the search", {99}, "a", true, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // No case expects -7, so a search that leaves the position unset would fail. For a missing
        // name the position is where it would have to be inserted: "b" between "a" and "c" gives
        // 1.
        int32_t pos = -7;
        EXPECT_EQ(items->FindName(k.name, pos, k.caseSensitive, k.indexes), k.found);
        EXPECT_EQ(pos, k.pos);
    }
}

// The underscore lies between the upper-case and the lower-case letters. "a_b" therefore comes
// before "aab" in lower case but after it in upper case, and a search that folds the other way
// than the sorting would look in the wrong half.
TEST_F(FileItemsStoreTest, SortingAndSearchUseTheSameFold) {
    // Filed through the case-insensitive order, both are found again whatever their bytes.
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.vbs", 5));
    int32_t ab = items->AddItem("a_b", -1, NoCaseOpts(), ikVar);
    int32_t aab = items->AddItem("aab", -1, NoCaseOpts(), ikVar);
    int32_t umlaut = items->AddItem("\xC3\xA4x", -1, NoCaseOpts(), ikVar);  // "äx"
    int32_t found;
    EXPECT_TRUE(items->FindGlobal("A_B", NoCaseOpts(), found));
    EXPECT_EQ(found, ab);
    EXPECT_TRUE(items->FindGlobal("AAB", NoCaseOpts(), found));
    EXPECT_EQ(found, aab);
    // The two spellings differ in their second byte, so the fold has to know letters beyond ASCII.
    EXPECT_TRUE(items->FindGlobal("\xC3\x84X", NoCaseOpts(), found));  // "ÄX"
    EXPECT_EQ(found, umlaut);
}

TEST_F(FileItemsStoreTest, ModuleAddedTwiceReturnsTheFirstWithFlagsOred) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    bool found;
    int32_t first = items->FindOrAddModule("fs", CaseOpts(), found, -1, 0x1);
    EXPECT_FALSE(found);
    int32_t again = items->FindOrAddModule("fs", CaseOpts(), found, -1, 0x40);
    EXPECT_TRUE(found);
    EXPECT_EQ(again, first);
    // The second call finds the module and adds its flags to those already there: 0x1 and 0x40
    // give 0x41. The count shows that no second item was made.
    EXPECT_EQ(items->GetItem(first)->Flags, 0x41u);
    EXPECT_EQ(items->Count(), first + 1);
}

TEST_F(FileItemsStoreTest, TryGetItemAndFindItemByFlags) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    items->AddItem("x", -1, CaseOpts(), ikVar, 0x3);
    // A pointer value that is not null and is not read, so that the check can tell whether a
    // failed call sets it to null.
    TLangsVarInfRec* rec = reinterpret_cast<TLangsVarInfRec*>(1);
    EXPECT_FALSE(items->TryGetItem(-1, rec));
    EXPECT_EQ(rec, nullptr);
    rec = reinterpret_cast<TLangsVarInfRec*>(1);
    // The count is one past the last index and thus the first invalid one.
    EXPECT_FALSE(items->TryGetItem(items->Count(), rec));
    EXPECT_EQ(rec, nullptr);
    // The item has flags 0x3. Sharing the bit 0x1 is not enough for a match; asking for 0x3 finds
    // it.
    EXPECT_FALSE(items->FindItemByFlags(0x1, rec));
    EXPECT_EQ(rec, nullptr);
    ASSERT_TRUE(items->FindItemByFlags(0x3, rec));
    EXPECT_EQ(rec->Name, "x");
}

// The kind decides what an item gets at birth and where it is filed. A function has "()" as its
// parameters even if none are given, and an export entry gets its flag without the caller passing
// it.
TEST_F(FileItemsStoreTest, AddItemFilesByKind) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    TCustomLangOpts* o = CaseOpts();
    int32_t fn = items->AddItem("f", -1, o, ikFunction);
    int32_t cls = items->AddItem("C", -1, o, ikClass);
    int32_t exp = items->AddItem("e", -1, o, ikExport);
    int32_t inst = items->AddItem("i", -1, o, ikInstance);
    int32_t cfg = items->AddItem("k", -1, o, ikConfig);
    int32_t global = items->AddItem("g", -1, o, ikVar, ifGlobalMembers);
    // The parent carries ifGlobalMembers, so this member is marked as global and listed among the
    // globals as well, although it has a parent.
    int32_t member = items->AddItem("m", global, o, ikVar);
    EXPECT_EQ(items->GetItem(fn)->Params, "()");
    EXPECT_EQ(items->GetItem(exp)->Flags & ifExport, ifExport);
    EXPECT_EQ(items->GetItem(inst)->StartPos, -1);
    EXPECT_EQ(items->GetItem(inst)->Flags, ifInternal);
    EXPECT_EQ(items->GetItem(cfg)->Flags, 0x18000000u);
    EXPECT_EQ(items->GetItem(member)->Flags & ifGlobalMember, ifGlobalMember);
    EXPECT_EQ(items->GetClassIndex().Sensitive(), (TIntArray{cls}));
    // Globals: kinds up to 30 without a parent, and members of a global-members item; not the
    // class, the export entry, the instance or the config entry.
    EXPECT_EQ(items->GetGlobalIndex(o), (TIntArray{fn, global, member}));
}

// The class lookup searches the sorted lists; it must give what a walk over the lists gives:
// first or last exact match of the case-sensitive list, else of the other one.
TEST_F(FileItemsStoreTest, ClassByNameIsTheOneAWalkOfTheClassIndexFinds) {
    // Spellings that differ only in case fall together in one order and apart in the other.
    // "Element" is also the end of "HTMLElement", which a search by part of a name would confuse.
    const char* names[] = {"Node", "node", "NODE", "Element", "element", "HTMLElement", "Event", "a", "A", "b"};
    for (bool caseSensitive : {true, false}) {
        for (bool askOther : {false, true}) {
            SCOPED_TRACE(std::string(caseSensitive ? "case-sensitive" : "case-insensitive") +
                         (askOther ? ", other list built" : ""));
            IPtr<ILangsFile> f = NewFile("/nowhere/t.js", caseSensitive ? 6 : 5);
            IPtr<ILangsFileItems> items = Items(f);
            TCustomLangOpts* opts = caseSensitive ? CaseOpts() : NoCaseOpts();
            // Each name three times: once plainly, twice filed beside the first.
            for (int round = 0; round < 3; ++round)
                for (const char* n : names) items->AddItem(n, -1, opts, ikClass, round == 0 ? 0 : ifAlwaysFiled);
            // Covers lookups with only one order present and with both.
            if (askOther) {
                // This is a copy, so the order built in it has to be put back into the store;
                // otherwise lookups would still see one list.
                TVarNameIndexRec index = items->GetClassIndex();
                GetSortedChildIndexes(index, items.get(), !caseSensitive);
                items->GetObject()->SetClassIndex(index);
            }
            TVarNameIndexRec index = items->GetClassIndex();
            // The plain model to compare with: it goes through the case-sensitive list first and
            // turns to the other only if that gave nothing. Names must match exactly in both. With
            // last set, later matches overwrite earlier ones, otherwise the first stays.
            auto walk = [&](const std::string& name, bool last) {
                for (const TIntArray* list : {&index.Sensitive(), &index.Insensitive()}) {
                    int32_t found = -1;
                    for (int32_t i : *list)
                        if (items->GetItem(i)->Name == name && (last || found < 0)) found = i;
                    if (found >= 0) return found;
                }
                return -1;
            };
            // Mixes names that exist with near misses. "nOde" matches only when case is ignored,
            // so it must not be found; "Nod" and "Nodes" stand right beside a real name in the
            // order, and the empty name comes before them all.
            for (const char* n : {"Node", "node", "NODE", "nOde", "Element", "HTMLElement", "Event", "a", "A", "b",
                                  "B", "c", "", "Nod", "Nodes"}) {
                SCOPED_TRACE(n);
                EXPECT_EQ(items->FindClassNamed(n, false), walk(n, false));
                EXPECT_EQ(items->FindClassNamed(n, true), walk(n, true));
            }
            // Guards the comparison itself: if both sides gave -1 for each name, the checks above
            // would pass without testing anything.
            EXPECT_GE(items->FindClassNamed("Node", true), 0);
        }
    }
}

// A class under a parent can be reached in two ways: through the member index of its direct parent
// and through a name made of its parents' names.
TEST_F(FileItemsStoreTest, NestedClassIsFiledInItsParentAndListedByQualifiedName) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    TCustomLangOpts* o = CaseOpts();
    int32_t root = items->AddItem("root", -1, o, ikVar);
    int32_t ns = items->AddItem("ns", root, o, ikVar);
    int32_t inner = items->AddItem("inner", ns, o, ikVar);
    std::string name = "K";
    int32_t k = items->FindOrAddClass(name, o, inner, 0, true);
    EXPECT_EQ(items->GetItem(k)->StartPos, -2);
    EXPECT_EQ(items->GetItem(k)->Rare().OwnerIndex, -2);
    EXPECT_EQ(GetSortedChildIndexes(items->GetItem(inner)->Members, items.get(), true), (TIntArray{k}));
    TLangsVarInfRec* byName;
    // The name joins "ns", "inner" and "K" with underscores; the outermost item "root" is not part
    // of it.
    ASSERT_TRUE(items->GetObject()->FindClassByQualifiedName("ns_inner_K", byName));
    EXPECT_EQ(byName->Index, k);
    int32_t count = items->Count();
    // Asking again with the same name and parent must give the same class and leave the count as
    // it was.
    EXPECT_EQ(items->FindOrAddClass(name, o, inner, 0, true), k);
    EXPECT_EQ(items->Count(), count);
}

TEST_F(FileItemsStoreTest, RecordPointersSurviveAppendsAndClearResetsTheStore) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    int32_t first = items->AddItem("first", -1, CaseOpts(), ikVar);
    TLangsVarInfRec* rec = items->GetItem(first);
    // Enough appends to make a store that moves its records on growth fail. Code that holds a
    // record pointer while adding items relies on this.
    for (int i = 0; i < 5000; ++i) items->AddItem("v" + std::to_string(i), -1, CaseOpts(), ikVar);
    EXPECT_EQ(rec, items->GetItem(first));
    EXPECT_EQ(rec->Name, "first");
    // Writing through the old pointer and reading through the index shows that both mean one
    // record, not two equal ones.
    rec->Name = "changed";
    EXPECT_EQ(items->GetItem(first)->Name, "changed");

    // Makes the shared anonymous item first, so that AnonIndex has a value for Clear to reset to
    // -1.
    items->GetObject()->GetAnonymousItem(false, CaseOpts(), false);
    items->Clear();
    TILangsFileItems* obj = items->GetObject();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->GetGlobalVars().size(), 1u);
    EXPECT_EQ(items->GetGlobalVars()[0].LangKind, 6);
    EXPECT_EQ(obj->AnonIndex, -1);
    ASSERT_NE(items->GetLib(), nullptr);
    // Compares the exact type: a library derived from the base class would not pass. After Clear
    // the store has the plain library and data for it, not null pointers.
    EXPECT_EQ(typeid(*items->GetLib()), typeid(TCustomLangLib));
    EXPECT_NE(items->GetLibData(), nullptr);
}

TEST_F(FileItemsStoreTest, ReplacedRecordStaysReadableInTheHoldingList) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    int32_t i = items->AddItem("old", -1, CaseOpts(), ikVar);
    TLangsVarInfRec* oldRec = items->GetItem(i);
    TLangsVarInfRec fresh;
    // Only the name is set here. The index of the new record is filled in by the replacement,
    // since a record must know its own place in the store.
    fresh.Name = "new";
    THeldVarInfRecs held;
    // The old record moves into the holding list instead of being freed, so pointers taken earlier
    // can still be read while that list lives.
    items->GetObject()->ReplaceItemRec(i, fresh, held);
    EXPECT_EQ(items->GetItem(i)->Name, "new");
    EXPECT_EQ(items->GetItem(i)->Index, i);
    EXPECT_EQ(oldRec->Name, "old");
    EXPECT_EQ(held.Count(), 1u);
}

TEST_F(FileItemsStoreTest, PathLookupNeedsEverySegment) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    int32_t a = items->AddItem("a", -1, CaseOpts(), ikVar);
    int32_t b = items->AddItem("b", a, CaseOpts(), ikVar);
    TLangsPathInfo path;
    int32_t found;
    // An empty path names no item and must fail rather than give the start of the search.
    EXPECT_FALSE(items->FindPath(path, true, -1, found));
    path.AssignCommaText("a,b");
    ASSERT_TRUE(items->FindPath(path, true, -1, found));
    EXPECT_EQ(found, b);
    // "a" exists but has no member "x". The item reached so far is no result.
    path.AssignCommaText("a,x");
    EXPECT_FALSE(items->FindPath(path, true, -1, found));
}

TEST_F(FileItemsStoreTest, ReadOnlyStoreIgnoresIndexAndCopyChanges) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    int32_t p = items->AddItem("p", -1, CaseOpts(), ikVar);
    int32_t x = items->AddItem("x", -1, CaseOpts(), ikVar, 0, true);
    items->GetObject()->ReadOnly = true;
    // The same call succeeds below once the flag is off, so the refusal here comes from the flag
    // and not from the arguments.
    EXPECT_FALSE(items->AddChildByParent(x, p, true));
    items->AddLinkItem(x);
    EXPECT_TRUE(items->GetLinkItemIndexes().empty());
    items->GetObject()->ReadOnly = false;
    EXPECT_TRUE(items->AddChildByParent(x, p, true));
    EXPECT_FALSE(items->AddChildByParent(x, p, true));  // already filed
}

TEST_F(FileItemsStoreTest, CloneCopiesItemsAndIndexes) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    items->AddItem("a", -1, CaseOpts(), ikVar);
    items->AddItem("b", -1, CaseOpts(), ikVar);
    IPtr<ILangsFileItems> copy;
    items->Clone(copy);
    ASSERT_EQ(copy->Count(), 2);
    // Item 1 has the same name in the copy, so indexes stored elsewhere keep their meaning there.
    // The clone itself comes back read-only.
    EXPECT_EQ(copy->GetItem(1)->Name, "b");
    EXPECT_EQ(copy->GetGlobalIndex(CaseOpts()).size(), 2u);
    EXPECT_TRUE(copy->GetObject()->ReadOnly);
    copy->GetObject()->Discard(false);
}

// False as the first argument asks for the one shared holder of the store, whose index is kept in
// AnonIndex; true asks for a separate one. The last argument has the shared holder reset before it
// is given out.
TEST_F(FileItemsStoreTest, AnonymousHolders) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    TILangsFileItems* obj = items->GetObject();
    int32_t shared = obj->GetAnonymousItem(false, CaseOpts(), false);
    EXPECT_EQ(obj->AnonIndex, shared);
    TLangsVarInfRec* rec = items->GetItem(shared);
    EXPECT_EQ(rec->Name, "###");
    EXPECT_EQ(rec->Flags, 0x1A000000u);
    EXPECT_TRUE(items->GetGlobalIndex(CaseOpts()).empty());  // never filed
    // Gives the holder a member and an extra flag, so that the reset two lines on has something to
    // remove.
    items->AddItem("m", shared, CaseOpts(), ikVar);
    rec->Flags |= 0x1;
    EXPECT_EQ(obj->GetAnonymousItem(false, CaseOpts(), true), shared);
    EXPECT_EQ(rec->Flags, 0x1A000000u);
    EXPECT_EQ(GetChildIndexCount(rec->Members), 0);
    EXPECT_NE(obj->GetAnonymousItem(true, CaseOpts(), false), shared);
    TLangsVarInfRec* cached = obj->GetSharedAnonymousRec(CaseOpts());
    EXPECT_EQ(obj->GetSharedAnonymousRec(CaseOpts()), cached);
    // The cached record is not the one of the shared item: changing one does not touch the other.
    EXPECT_NE(cached, rec);
}

TEST_F(FileItemsStoreTest, NewFuncNamesAreNumberedPerStore) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/t.js"));
    std::string a, b;
    items->NewFuncName(a);
    items->NewFuncName(b);
    // The number starts at 1 and counts within the store. The instance id in front keeps names
    // from two stores apart, even where both have reached the same number.
    EXPECT_EQ(a, "_@_func_" + items->GetInstanceIdText() + "_1");
    EXPECT_EQ(b, "_@_func_" + items->GetInstanceIdText() + "_2");
}

TEST_F(FileItemsStoreTest, LinkingAFileKeepsOneEntryAndNeverTheOwnFile) {
    IPtr<ILangsFile> f = NewFile("/nowhere/own.js");
    IPtr<ILangsFile> other = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> items = Items(f);
    EXPECT_EQ(items->LinkFile(f, false), -1);
    // Linking the same file again gives the same position, 0. Only the count of explicit links
    // rises, to 2 below.
    EXPECT_EQ(items->LinkFile(other, true), 0);
    EXPECT_EQ(items->LinkFile(other, true), 0);
    EXPECT_TRUE(items->IsFileLinked(other));
    EXPECT_TRUE(items->GetLinksChanged());
    TLangsLinkedFileRec rec;
    ASSERT_TRUE(items->GetLinkedFileRec(other, rec));
    EXPECT_EQ(rec.ExplicitCount, 2);
    EXPECT_EQ(rec.State, TLinkedFileState::Linked);
    // A new store of the file starts with the linked files of the current one.
    IPtr<ILangsFileItems> next = TILangsFileItems::Create(f);
    EXPECT_TRUE(next->IsFileLinked(other));
    next->GetObject()->Discard(false);
}

// A library whose data log their end, to see the order in which a store lets go.
struct TLog {
    std::vector<std::string> Lines;
    // A bare pointer on purpose: a counted reference here would keep alive the very store whose
    // end is being watched. It serves only to ask whether the store is still live.
    const void* Store = nullptr;
};
TLog* g_log = nullptr;

class TLoggingData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    // Runs when the library data are freed and notes whether the store still exists at that
    // moment. With g_log null it stays silent.
    ~TLoggingData() override {
        if (g_log) g_log->Lines.push_back(IsLiveItems(g_log->Store) ? "data freed, store alive" : "data freed late");
    }
};
class TLoggingLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TLoggingData>(items);
    }
};

TEST_F(FileItemsStoreTest, LastOutsideReferenceFreesLibraryDataThenStore) {
    TLog log;
    g_log = &log;
    IPtr<ILangsFile> f = NewFile("/nowhere/t.js");
    // Created directly, so that the test itself decides when the outside references end.
    IPtr<ILangsFileItems> store = TILangsFileItems::Create(f);
    store->AddLib(GetLangsLibList()->GetLib<TLoggingLib>(), true);
    // The interface pointer and the object pointer are kept separately, as the two lookups at the
    // end take one each.
    const void* raw = store.get();
    log.Store = store->GetObject();
    // One reference is counted as internal. It must not keep the store alive once the outside ones
    // are gone, which the rest of the test shows.
    EXPECT_EQ(store->GetObject()->InternalRefs(), 1);
    IPtr<ILangsFileItems> second = store;  // two outside references: dropping one keeps all
    second.reset();
    EXPECT_TRUE(log.Lines.empty());
    store.reset();
    // A single line means that the data were freed once, and its text that this happened before
    // the store ended. Data that use their store while closing down depend on that order.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"data freed, store alive"}));
    EXPECT_FALSE(IsLiveItems(log.Store));
    EXPECT_FALSE(ItemsFromObject(raw));
    // The log is a local variable, so the global must stop pointing at it before the test returns.
    g_log = nullptr;
}

TEST_F(FileItemsStoreTest, IdentitiesAreNeverReused) {
    // Declared outside the block because the reference text has to outlive the file it names.
    std::string ref;
    {
        IPtr<ILangsFile> gone = TILangsFile::Create("/nowhere/gone.js", 6);
        EncodeItemRef('m', gone->GetId(), ref);
        IPtr<ILangsFile> check;
        ASSERT_TRUE(IsModuleRef(ref, check));
        // IsModuleRef has put a counted reference to the file into this variable. It is dropped
        // before the file is closed.
        check = nullptr;
        gone->GetObject()->Close();
    }
    // Lets events that are still posted run first, so that the old file is gone before new ones
    // are made.
    WaitForPostedEvents();
    // New models, possibly at the freed one's address, never answer its reference.
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        IPtr<ILangsFile> f = NewFile("/nowhere/new" + std::to_string(i) + ".js");
        ids.push_back(f->GetId());
        IPtr<ILangsFile> found;
        EXPECT_FALSE(IsModuleRef(ref, found)) << i;
    }
    // std::unique only drops equal neighbours, so the ids must be sorted for it to find a
    // duplicate.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_NE(Items(FFiles[0])->GetInstanceIdText(), Items(FFiles[1])->GetInstanceIdText());
}

}  // namespace
