/*
 * Exercises the functions that tie an item record to others by store and index: links, base
 * references, parent, class name and type index. A tie into another store is also entered in the
 * owning store's linked items list and keeps that store alive. A refused value shows as -1, an
 * empty text or a false result. The last test lets a thread read the link and base references
 * while the main thread adds items and relinks.
 */
#include "codemodel/items/item_links.h"

#include "codemodel/items/encoded_texts.h"

#include "foundation/lists/containers.h"
#include "support/code_model_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class ItemLinksTest : public CodeModelTest {};

TEST_F(ItemLinksTest, SetItemLinkCases) {
    IPtr<ILangsFileItems> own = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/other.js"));
    own->AddItem("t", -1, CaseOpts(), ikVar);
    other->AddItem("t", -1, CaseOpts(), ikVar);
    struct Case {
        const char* what;
        bool intoOther;
        int32_t index;
        int32_t linkIndex;
        bool crossFlag;
        int linkedStores;
    } cases[] = {
        {"index outside the target", true, 7, -1, false, 0},
        {"own store", false, 0, 0, false, 0},
        {"other store", true, 0, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t i = own->AddItem("x", -1, CaseOpts(), ikVar);
        TLangsVarInfRec& item = *own->GetItem(i);
        // A leftover link kind, so the refused case can show that SetItemLink resets it to 0
        // instead of just not setting it.
        item.EditAlias().LinkKind = 14;
        own->GetObject()->GetLinkedItemsList()->Clear();
        // Each store has its target t at index 0, so 7 is refused for the other store: index -1,
        // no cross-file flag, no list entry. A link within the own store sets neither flag nor
        // entry.
        SetItemLink(item, own.get(), c.intoOther ? other : own, c.index);
        EXPECT_EQ(item.LinkIndex(), c.linkIndex);
        EXPECT_EQ((item.Flags & ifCrossFile) != 0, c.crossFlag);
        EXPECT_EQ(own->GetObject()->GetLinkedItemsList()->Count(), c.linkedStores);
        if (c.linkIndex < 0) {
            EXPECT_EQ(item.Alias().LinkItems, nullptr);
            EXPECT_EQ(item.Alias().LinkKind, 0);
        }
    }
}

TEST_F(ItemLinksTest, LinkIntoAnotherStoreKeepsItAlive) {
    IPtr<ILangsFileItems> own = Items(NewFile("/nowhere/own.js"));
    // Made without a file, so once other is reset nothing but the link and own's list still holds
    // it.
    IPtr<ILangsFileItems> other = TILangsFileItems::Create(nullptr);
    other->GetObject()->ReadOnly = false;
    other->AddItem("target", -1, CaseOpts(), ikVar);
    const void* raw = other->GetObject();
    int32_t i = own->AddItem("x", -1, CaseOpts(), ikVar);
    SetItemLink(*own->GetItem(i), own.get(), other, 0);
    other.reset();
    EXPECT_TRUE(IsLiveItems(raw));
    TLangsVarInfRec* target;
    IPtr<ILangsFileItems> linked;
    GetItemLinkedItems(*own->GetItem(i), linked);
    ASSERT_TRUE(linked);
    ASSERT_TRUE(linked->TryGetItem(0, target));
    EXPECT_EQ(target->Name, "target");
    // This reference counts too and would keep the store alive through the last check.
    linked.reset();
    // Dropping the link and the list lets it go.
    SetItemLink(*own->GetItem(i), own.get(), nullptr, -1);
    own->GetObject()->GetLinkedItemsList()->Clear();
    EXPECT_FALSE(IsLiveItems(raw));
}

TEST_F(ItemLinksTest, LinkMarksTheLinkedFileEntry) {
    IPtr<ILangsFileItems> own = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFile> otherFile = NewFile("/nowhere/other.js");
    IPtr<ILangsFileItems> other = Items(otherFile);
    other->AddItem("t", -1, CaseOpts(), ikVar);
    ASSERT_EQ(own->LinkFile(otherFile, false), 0);
    int32_t i = own->AddItem("x", -1, CaseOpts(), ikVar);
    SetItemLink(*own->GetItem(i), own.get(), other, 0);
    TLangsLinkedFileRec rec;
    ASSERT_TRUE(own->GetLinkedFileRec(otherFile, rec));
    EXPECT_TRUE(rec.Parsing);
}

TEST_F(ItemLinksTest, BaseRefs) {
    IPtr<ILangsFileItems> own = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/other.js"));
    own->AddItem("a", -1, CaseOpts(), ikVar);
    own->AddItem("b", -1, CaseOpts(), ikVar);
    other->AddItem("base", -1, CaseOpts(), ikClass);
    TLangsVarInfRec& item = *own->GetItem(1);
    EXPECT_FALSE(AddItemBaseRef(item, own.get(), other, 1));  // its own index, whatever the store
    EXPECT_TRUE(AddItemBaseRef(item, own.get(), other, 0));
    // A holder of this array keeps what it got: it still has one entry after the second add and
    // after the clear.
    TLangsRefrenceArray before = GetItemBaseRefs(item);
    EXPECT_TRUE(AddItemBaseRef(item, own.get(), other, 0));
    ASSERT_EQ(before->size(), 1u);  // handed out before: unchanged
    ASSERT_EQ(GetItemBaseRefs(item)->size(), 2u);
    TLangsRefrence ref;
    EXPECT_FALSE(GetItemBaseRef(item, ref, -1));
    EXPECT_EQ(ref.Index, -1);
    EXPECT_FALSE(GetItemBaseRef(item, ref, 2));
    EXPECT_EQ(ref.Index, -1);
    TLangsVarInfRec* base;
    ASSERT_TRUE(TryGetItemBaseRec(item, 1, base));
    EXPECT_EQ(base->Name, "base");
    // Adding the same base twice made two references but one list entry.
    EXPECT_EQ(own->GetObject()->GetLinkedItemsList()->Count(), 1);
    ClearItemBaseRefs(item);
    EXPECT_EQ(before->size(), 1u);
    EXPECT_FALSE(GetItemBaseRefs(item));
}

TEST_F(ItemLinksTest, ParentClassNameAndTypeIndex) {
    IPtr<ILangsFile> f = NewFile("/nowhere/own.js");
    IPtr<ILangsFileItems> own = Items(f);
    int32_t i = own->AddItem("Foo", -1, CaseOpts(), ikVar);
    TLangsVarInfRec& item = *own->GetItem(i);
    // An item cannot be its own parent; that index turns into -1, while 3 is taken although the
    // store was given one item.
    SetItemParent(item, i);
    EXPECT_EQ(item.ParentIndex, -1);
    SetItemParent(item, 3);
    EXPECT_EQ(item.ParentIndex, 3);
    SetItemParent(item, -1);
    EXPECT_EQ(item.ParentIndex, -1);

    // Differs from the item's name Foo in case alone, so it counts as the item itself and is
    // dropped.
    SetItemClassName(item, "FOO", own.get());
    EXPECT_EQ(item.Alias().ClassName, "");
    SetItemClassName(item, "Bar", own.get());
    EXPECT_EQ(item.Alias().ClassName, "Bar");
    IPtr<ILangsFile> otherFile = NewFile("/nowhere/other.js");
    std::string ref;
    // A reference with a file id in front tells equal names apart: Foo in other.js is another
    // class and is kept.
    EncodeItemRef('m', otherFile->GetId(), ref);
    SetItemClassName(item, ref + "_Foo", own.get());
    EXPECT_EQ(item.Alias().ClassName, ref + "_Foo");
    // With its own file's id the same text means the item itself. The name set just before is
    // emptied, not left standing.
    EncodeItemRef('m', f->GetId(), ref);
    SetItemClassName(item, ref + "_Foo", own.get());
    EXPECT_EQ(item.Alias().ClassName, "");

    SetItemTypeIndex(item, 4, own.get());
    EXPECT_EQ(item.TypeIndex(), 4);
    EXPECT_TRUE(own->GetInfo().TypedItems.empty());  // outside a fill
    f->SetParsing(true);
    // During a fill the type indexes are noted in order of first use: 5, 4, 5 gives {5, 4}.
    SetItemTypeIndex(item, 5, own.get());
    SetItemTypeIndex(item, 4, own.get());
    SetItemTypeIndex(item, 5, own.get());
    EXPECT_EQ(own->GetInfo().TypedItems, (TIntArray{5, 4}));
    f->SetParsing(false);
}

}  // namespace

#include "foundation/lists/containers.h"

#include <atomic>
#include <memory>

namespace {

TEST_F(ItemLinksTest, ReaderSeesWholeLinksWhileItemsAreAddedAndLinked) {
    IPtr<ILangsFileItems> own = Items(NewFile("/nowhere/own.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/other.js"));
    other->AddItem("t0", -1, CaseOpts(), ikVar);
    other->AddItem("t1", -1, CaseOpts(), ikVar);
    int32_t first = own->AddItem("first", -1, CaseOpts(), ikVar);
    TLangsVarInfRec* rec = own->GetItem(first);
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> reads{0};
    auto reader = std::make_unique<TAnonymousThread>(nullptr, nullptr, false, false,
        [&](TAnonymousThread*, void*) {
            // Reads at least once even if the writer has finished before this thread starts, which
            // the last expectation needs.
            while (!done.load() || reads.load() == 0) {
                IPtr<ILangsFileItems> linked;
                GetItemLinkedItems(*rec, linked);
                // Null is a fair answer, as every third turn unlinks. Any other pointer than other
                // means a half-written link was seen.
                if (linked && linked.get() != other.get()) ++bad;
                TLangsRefrenceArray refs = GetItemBaseRefs(*rec);
                if (refs)
                    for (const TLangsRefrence& r : *refs)
                        if (r.Items.get() != other.get()) ++bad;
                // Records must not move while the store grows by 3000 items, since rec is held all
                // along.
                if (own->GetItem(first) != rec) ++bad;
                ++reads;
            }
        });
    for (int i = 0; i < 3000; ++i) {
        own->AddItem("v" + std::to_string(i), -1, CaseOpts(), ikVar);
        // i = 0 unlinks, 1 links to t1, 2 links to t0, 3 unlinks again.
        SetItemLink(*rec, own.get(), i % 3 ? other : nullptr, i % 2);
        if (i % 100 == 0) AddItemBaseRef(*rec, own.get(), other, 1);
    }
    done = true;
    reader.reset();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
