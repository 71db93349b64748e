#include "codemodel/items/item_text.h"

#include "codemodel/items/code_items.h"
#include "codemodel/store/item_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>
#include <vector>

using namespace orvik;

namespace {

TEST(ItemText, ReadsAndChangesAsAString) {
    TItemText t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t, "");
    EXPECT_EQ(t.str(), std::string());
    t = std::string("Base:Widget");
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t, "Base:Widget");
    EXPECT_EQ(t, std::string("Base:Widget"));
    EXPECT_EQ(t.size(), 11u);
    EXPECT_EQ(t.find(':'), 4u);
    EXPECT_EQ(t.substr(5), "Widget");
    EXPECT_EQ("x." + t + "!", "x.Base:Widget!");
    t += '.';
    t += "k";
    EXPECT_EQ(t, "Base:Widget.k");
    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), "Base:Widget.k");
    t = "";
    EXPECT_TRUE(t.empty());
    t = "a";
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_STREQ(t.c_str(), "");
}

// A copied record shares its texts with the original; changing either leaves the other as it was.
TEST(ItemText, CopiesShareTheTextUntilOneChanges) {
    TLangsVarInfRec a;
    a.EditAlias().AliasText = "Widget";
    a.EditAlias().ClassName = "Base";
    TLangsVarInfRec b = a;
    EXPECT_EQ(a.Alias().AliasText.c_str(), b.Alias().AliasText.c_str());
    b.EditAlias().AliasText += "2";
    EXPECT_EQ(a.Alias().AliasText, "Widget");
    EXPECT_EQ(b.Alias().AliasText, "Widget2");
    a = TLangsVarInfRec();
    EXPECT_TRUE(a.Alias().ClassName.empty());
    EXPECT_EQ(b.Alias().ClassName, "Base");
    TItemText moved = std::move(b.EditAlias().ClassName);
    EXPECT_EQ(moved, "Base");
    EXPECT_TRUE(b.Alias().ClassName.empty());
}

TEST(ItemText, TheItemListKeepsItsRecordsWhenItGivesBackRoom) {
    TLangsVarInfList list;
    for (int i = 0; i < 100; ++i) {
        int index = list.AppendItem();
        list.GetItem(index)->Name = "n" + std::to_string(i);
        list.GetItem(index)->EditRare().DefText = "d" + std::to_string(i);
    }
    TLangsVarInfRec* first = list.GetItem(0);
    list.TrimCapacity();
    EXPECT_EQ(list.GetCapacity(), 100);
    ASSERT_EQ(list.ItemCount(), 100);
    EXPECT_EQ(list.GetItem(0), first);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(list.GetItem(i)->Index, i);
        EXPECT_EQ(list.GetItem(i)->Name, "n" + std::to_string(i));
        EXPECT_EQ(list.GetItem(i)->Rare().DefText, "d" + std::to_string(i));
    }
}

// While a pool lives on a thread, equal texts set there share one block; they keep their text after
// the pool ends, and texts set without a pool, or on another thread, get blocks of their own.
TEST(ItemText, EqualTextsShareABlockWhileAPoolLives) {
    TLangsVarInfRec a, b, c, d, e;
    {
        TItemTextPool pool;
        a.Name = std::string("width");
        b.TypeName = "width";
        {
            TItemTextPool inner;  // pools nest: the outer one goes on
            c.Params = std::string_view("width");
        }
        d.Name = "height";
        std::thread([&e] { e.Name = "width"; }).join();
        EXPECT_EQ(a.Name.c_str(), b.TypeName.c_str());
        EXPECT_EQ(a.Name.c_str(), c.Params.c_str());
        EXPECT_NE(a.Name.c_str(), d.Name.c_str());
        EXPECT_NE(a.Name.c_str(), e.Name.c_str());
        a.Name = "";
        EXPECT_TRUE(a.Name.empty());
    }
    EXPECT_EQ(b.TypeName, "width");
    EXPECT_EQ(c.Params, "width");
    EXPECT_EQ(d.Name, "height");
    EXPECT_EQ(e.Name, "width");
    TLangsVarInfRec f;
    f.Name = "width";
    EXPECT_NE(f.Name.c_str(), b.TypeName.c_str());
    b = TLangsVarInfRec();
    EXPECT_EQ(c.Params, "width");
}

// A literal reads where a name does: a choice between the two gives a string.
TEST(ItemText, ChoosesBetweenATextAndALiteral) {
    TLangsVarInfRec r;
    for (bool named : {false, true}) {
        if (named) r.Name = "run";
        std::string text = named ? r.Name : "anonymous";
        EXPECT_EQ(text, named ? "run" : "anonymous");
    }
}

// Past its first items the list makes records in shared blocks: a replaced record, in a block of its
// own or in a shared one, stays readable while its holder lives, even after the list is gone.
TEST(ItemText, ReplacedRecordsOutliveTheList) {
    THeldVarInfRecs held;
    TLangsVarInfRec* early;
    TLangsVarInfRec* late;
    {
        TLangsVarInfList list;
        for (int i = 0; i < 3000; ++i) list.GetItem(list.AppendItem())->Name = "n" + std::to_string(i);
        early = list.GetItem(5);
        late = list.GetItem(2500);
        for (int index : {5, 2500, 2500}) {
            TLangsVarInfRec fresh;
            fresh.Name = "new" + std::to_string(index);
            list.ReplaceItem(index, fresh, held);
        }
        for (int i = 0; i < 3000; ++i) {
            EXPECT_EQ(list.GetItem(i)->Index, i);
            if (i != 5 && i != 2500) EXPECT_EQ(list.GetItem(i)->Name, "n" + std::to_string(i));
        }
        EXPECT_EQ(list.GetItem(5)->Name, "new5");
        EXPECT_EQ(list.GetItem(2500)->Name, "new2500");
        list.Clear();
        EXPECT_EQ(list.ItemCount(), 0);
        list.AppendItem();
    }
    EXPECT_EQ(held.Count(), 3u);
    EXPECT_EQ(early->Name, "n5");
    EXPECT_EQ(late->Name, "n2500");
}

// A text's block goes back to its pool with the last copy, also after the copies went to other
// threads, and not before.
TEST(ItemText, TheLastCopyGivesTheBlockBack) {
    TItemText("warm");  // the pool has a free block from here on
    size_t idle = TSlotPoolBase::IdleBytes();
    auto text = std::make_unique<TItemText>(std::string(40, 'w'));
    EXPECT_LT(TSlotPoolBase::IdleBytes(), idle);
    size_t held = TSlotPoolBase::IdleBytes();
    std::vector<TItemText> copies(4, *text);
    text.reset();
    EXPECT_EQ(TSlotPoolBase::IdleBytes(), held);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([copy = std::move(copies[i])]() mutable {
            EXPECT_EQ(copy, std::string(40, 'w'));
            copy.clear();
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(TSlotPoolBase::IdleBytes(), held);
    EXPECT_EQ(copies[3], std::string(40, 'w'));
    copies.clear();
    EXPECT_EQ(TSlotPoolBase::IdleBytes(), idle);
}

}  // namespace
