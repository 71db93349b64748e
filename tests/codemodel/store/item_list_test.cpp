#include "codemodel/store/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvik;

namespace {

std::string NameOf(int i) { return "n" + std::to_string(i); }

// Past its first items the list finds a record by its position in a shared block: records keep their
// addresses while the list grows over several blocks, and a replaced record is found wherever it lies.
TEST(ItemList, FindsRecordsByPositionAndReplacedOnesByIndex) {
    TLangsVarInfList list;
    std::vector<TLangsVarInfRec*> recs;
    for (int i = 0; i < 3000; ++i) {
        const int index = list.AppendItem();
        ASSERT_EQ(index, i);
        list.GetItem(index)->Name = NameOf(i);
        recs.push_back(list.GetItem(index));
    }
    for (int i = 3000; i < 5000; ++i) list.GetItem(list.AppendItem())->Name = NameOf(i);
    ASSERT_EQ(list.ItemCount(), 5000);
    for (int i = 0; i < 3000; ++i) EXPECT_EQ(list.GetItem(i), recs[size_t(i)]) << i;
    EXPECT_EQ(list.ItemOrNull(-1), nullptr);
    EXPECT_EQ(list.ItemOrNull(5000), nullptr);
    EXPECT_EQ(list.ItemOrNull(4999), list.GetItem(4999));

    // Out of order, at the first shared slot, the last one, and one twice.
    THeldVarInfRecs held;
    const std::vector<int> replaced = {4999, 1024, 10, 2047, 2048, 1024};
    for (int index : replaced) {
        TLangsVarInfRec fresh;
        fresh.Name = "new" + std::to_string(index);
        list.ReplaceItem(index, fresh, held);
    }
    EXPECT_EQ(held.Count(), replaced.size());
    for (int i = 0; i < 5000; ++i) {
        const bool isReplaced = i == 10 || i == 1024 || i == 2047 || i == 2048 || i == 4999;
        ASSERT_EQ(list.GetItem(i)->Index, i);
        EXPECT_EQ(list.GetItem(i)->Name, isReplaced ? "new" + std::to_string(i) : NameOf(i)) << i;
        if (i < 3000 && !isReplaced) {
            EXPECT_EQ(list.GetItem(i), recs[size_t(i)]) << i;
        }
    }
    EXPECT_EQ(recs[1024]->Name, NameOf(1024));  // the held record keeps its content

    // A list cleared and filled again starts from cleared records.
    list.Clear();
    EXPECT_EQ(list.ItemCount(), 0);
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(list.AppendItem(), i);
    EXPECT_TRUE(list.GetItem(1200)->Name.empty());
    EXPECT_EQ(list.GetItem(1200)->Index, 1200);
    EXPECT_EQ(list.GetItem(1200)->ParentIndex, -1);
    EXPECT_GE(list.GetCapacity(), 1500);
}

}  // namespace
