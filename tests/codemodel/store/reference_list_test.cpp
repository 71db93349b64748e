/*
 * Checks the reference list that an item store keeps: type names joined into one record, usages,
 * imports and declarations, together with the rule for which languages see an item. The fixture
 * gives each test a file, its store and a lookup record bound to that store. Tests pass the
 * store's own list to free functions and then read records back by item index and kind.
 * AddItemUsage also reads the path and located store from the lookup record, so these must be set
 * before each call.
 */
#include "codemodel/store/reference_list.h"

#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace orvik;
using namespace orvik::test;

namespace {

class ReferenceListTest : public CodeModelTest {
protected:
    void SetUp() override {
        File = NewFile("/nowhere/r.js");
        Store = Items(File);
        Info.SetFileItems(Store);
    }
    // Returns the store's own list by reference, so a test sees what the store itself does to it,
    // such as emptying it on Clear.
    TRefItemList& List() { return Store->GetObject()->RefItems(); }
    IPtr<ILangsFile> File;
    IPtr<ILangsFileItems> Store;
    TLangsItemInfo Info;
};

// Adds names one at a time to one item and checks how the separators come out.
TEST_F(ReferenceListTest, TypeNamesJoinWithOneComma) {
    int32_t i = Store->AddItem("c", -1, CaseOpts(), ikClass);
    TLangsVarInfRec& rec = *Store->GetItem(i);
    AddItemTypeNames(List(), "A", rec, false);
    // An empty name adds neither text nor a comma, so the next name still follows A after a single
    // comma.
    AddItemTypeNames(List(), "", rec, false);
    AddItemTypeNames(List(), "B", rec, false);
    TRefItemRec found;
    ASSERT_TRUE(FindUsage(List(), i, rkTypeNames, found));
    EXPECT_EQ(found.Text, "A,B");
    // The comma at the end of this name serves as the separator before D, so no second one is
    // added.
    AddItemTypeNames(List(), "C,", rec, true);
    AddItemTypeNames(List(), "D", rec, true);
    ASSERT_TRUE(FindUsage(List(), i, rkTypeNames, found));
    EXPECT_EQ(found.Text, "A,B,C,D");
    // The five calls all worked on one record of the item and did not add one each.
    EXPECT_EQ(List().Count(), 1);
}

TEST_F(ReferenceListTest, UsageRecordsAndTheChangedFlag) {
    // An empty list has no last usage and answers -1.
    EXPECT_EQ(LastUsageItemIndex(List()), -1);
    int32_t i = Store->AddItem("v", -1, CaseOpts(), ikVar);
    // Passing true leaves the list's Changed flag alone; the later call with false sets it.
    AddUsageRec(List(), Store->GetItem(i), true, rkUsage2);
    EXPECT_FALSE(List().Changed);
    EXPECT_EQ(LastUsageItemIndex(List()), i);
    // A null item is still recorded, with item index -1, so the last usage then reads -1 just as
    // for an empty list.
    TRefItemRec rec = AddUsageRec(List(), nullptr, false, rkUsage);
    EXPECT_EQ(rec.ItemIndex, -1);
    EXPECT_TRUE(List().Changed);
    EXPECT_EQ(LastUsageItemIndex(List()), -1);
    TRefItemRec found;
    EXPECT_TRUE(FindUsage(List(), i, rkUsage2, found));
    // A record is found by item and kind together; the same item under another kind does not
    // match.
    EXPECT_FALSE(FindUsage(List(), i, rkUsage, found));
    // Clearing the store empties its list.
    Store->Clear();
    EXPECT_EQ(List().Count(), 0);
}

// Runs AddItemUsage over a table of items and lookup records. An item with ifNoUsage and an alias
// into the list's own store are refused even with path data that gets a plain item recorded. An
// alias into another store and a null item are recorded without any. A plain item needs path text,
// flag 256 and a located store, and a store whose file has flag 6 counts only together with flag
// 512.
TEST_F(ReferenceListTest, ItemUsageIsRecordedByTheRules) {
    IPtr<ILangsFile> otherFile = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> other = Items(otherFile);
    int32_t target = other->AddItem("t", -1, CaseOpts(), ikVar);
    int32_t ownTarget = Store->AddItem("own", -1, CaseOpts(), ikVar);
    IPtr<ILangsFile> dataFile = NewFile("/nowhere/data.js");
    dataFile->SetFlag(6, true);
    enum Item { Plain, NoUsage, AliasOut, AliasIn, Nil };
    struct Case {
        const char* what;
        Item item;
        const char* pathText;
        uint32_t pathFlags;
        int locateStore;  // 0 none, 1 the store, 2 a store of a file with flag 6
        bool recorded;
    } cases[] = {
        {"flag 0x2000000", NoUsage, "a.b", 256, 1, false},
        {"alias into another store", AliasOut, "", 0, 0, true},
        {"alias into the list's own store", AliasIn, "a.b", 256, 1, false},
        {"plain item with path text and flag 256", Plain, "a.b", 256, 1, true},
        {"plain item without flag 256", Plain, "a.b", 0, 1, false},
        {"plain item without path text", Plain, "", 256, 1, false},
        {"plain item, no store in the lookup record", Plain, "a.b", 256, 0, false},
        {"plain item, store of a file in the data folder", Plain, "a.b", 256, 2, false},
        {"plain item, data folder but flag 512", Plain, "a.b", 256 | 512, 2, true},
        {"nil item", Nil, "", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays -1 for the null item, which is also the index its record is expected to carry.
        int32_t index = -1;
        switch (c.item) {
            case Plain: index = Store->AddItem("p", -1, CaseOpts(), ikVar); break;
            case NoUsage: index = Store->AddItem("n", -1, CaseOpts(), ikVar, ifNoUsage); break;
            case AliasOut: index = Store->AddAliasItem("ao", -1, CaseOpts(), target, other); break;
            case AliasIn: index = Store->AddAliasItem("ai", -1, CaseOpts(), ownTarget, Store); break;
            case Nil: break;
        }
        TLangsVarInfRec* item = index >= 0 ? Store->GetItem(index) : nullptr;
        // Cleared so that the check after the call shows what AddItemUsage did and not what adding
        // the item may have set.
        if (item) item->Flags &= ~ifCrossFile;
        Info.Path->Text = c.pathText;
        Info.Path->Flags = c.pathFlags;
        Info.CurLocate->Items = c.locateStore == 0 ? nullptr : c.locateStore == 1 ? Store : Items(dataFile);
        int before = List().Count();
        EXPECT_EQ(AddItemUsage(List(), Info, item, false, rkUsage), c.recorded);
        EXPECT_EQ(List().Count(), before + (c.recorded ? 1 : 0));
        if (item) {
            // The cross-file flag and the record go together: a refused usage leaves the flag
            // clear.
            EXPECT_EQ((item->Flags & ifCrossFile) != 0, c.recorded);
        }
        if (c.recorded) {
            EXPECT_EQ(LastUsageItemIndex(List()), index);
            TRefItemRec last;
            List().GetRecord(List().Count() - 1, last);
            EXPECT_EQ(last.Text, c.pathText);
        }
    }
}

// An import stores its file, value and text under the imported item and marks that item as used
// across files.
TEST_F(ReferenceListTest, ImportsAndDeclarations) {
    IPtr<ILangsFile> module = NewFile("/nowhere/module.js");
    int32_t parent = Store->AddItem("o", -1, CaseOpts(), ikVar);
    int32_t imported = Store->AddItem("x", -1, CaseOpts(), ikVar);
    AddItemReference(List(), module, 2, "default", Store->GetItem(imported), false);
    EXPECT_TRUE(Store->GetItem(imported)->Flags & ifCrossFile);
    TRefItemRec rec;
    ASSERT_TRUE(FindUsage(List(), imported, rkImport, rec));
    EXPECT_EQ(rec.File.get(), module.get());
    EXPECT_EQ(rec.Value, 2);
    EXPECT_EQ(rec.Text, "default");
    // A declaration is recorded only for a member of an item above index 0.
    int32_t top = Store->AddItem("m0", parent, CaseOpts(), ikVar);
    // The parent of m0 has index 0 and the parent of m1 has index 1, so of the two only m1 gets a
    // declaration record.
    int32_t member = Store->AddItem("m1", imported, CaseOpts(), ikVar);
    AddItemDeclaration(List(), Info, *Store->GetItem(top), false);
    AddItemDeclaration(List(), Info, *Store->GetItem(member), false);
    EXPECT_FALSE(FindUsage(List(), top, rkDeclaration, rec));
    EXPECT_TRUE(FindUsage(List(), member, rkDeclaration, rec));
}

// Kinds 1, 5, 6 and 24 see each other in the pairs tried here, while kind 9 sees only itself.
TEST_F(ReferenceListTest, LanguageVisibility) {
    IPtr<ILangsFile> vbs = NewFile("/nowhere/v.vbs", 5);
    IPtr<ILangsFile> css = NewFile("/nowhere/s.css", 9);
    IPtr<ILangsFileItems> cssItems = Items(css);
    struct Case {
        uint8_t caretKind;
        uint8_t itemKind;
        bool allLanguages;
        bool visible;
    } cases[] = {
        {6, 5, false, true}, {6, 24, false, true}, {1, 6, false, true}, {24, 5, false, true},
        {6, 9, false, false}, {9, 9, false, true}, {9, 6, false, false}, {9, 6, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.caretKind) << " sees " << int(c.itemKind));
        IPtr<ILangsFile> caret = NewFile("/nowhere/caret", c.caretKind);
        TLangsItemInfo info;
        info.SetFileItems(Items(caret));
        // Belongs to no store; only its kind is set, and the store passed beside it supplies the
        // file whose flag is read.
        TLangsVarInfRec item;
        item.LangKind = c.itemKind;
        // Set in each round, to false as well, because the one file serves all cases. With flag 11
        // the pair 9 and 6 turns from hidden to visible.
        css->SetFlag(11, c.allLanguages);
        EXPECT_EQ(ItemVisibleInLanguage(info, item, cssItems.get()), c.visible);
    }
}

}  // namespace
