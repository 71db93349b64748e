// The completion item list: sorting by name or kind, records released with their items.
#include "editor/completion/completion_list.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_store.h"
#include "editor/completion/completion_item_text.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// Reads the names back in list order, so that expectations need not spell out marks and kind
// texts.
std::vector<std::string> Names(const TqxCompletionList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(GetCompletionItemName(list.Get(i)));
    return names;
}

// Setting the sort kind sorts the items already in the list and also changes what DoCompareText
// answers from then on.
TEST(CompletionList, SortByNameOrByKind) {
    TqxCompletionList list;
    list.AddItem(FormatCompletionItemEx("variable", "gamma", "", ""));
    list.AddItem(FormatCompletionItemEx("function", "beta", "", ""));
    list.AddItem(FormatCompletionItemEx("variable", "alpha", "", ""));
    list.AddItem(FormatCompletionItem("Delta", "", ""));  // no kind text
    EXPECT_EQ(Names(list), (std::vector<std::string>{"gamma", "beta", "alpha", "Delta"}));  // kind 0: as added

    list.SetSortKind(cskByName);  // sorts at once
    // Letter case is ignored: by plain byte values "Delta" would come before "alpha".
    EXPECT_EQ(Names(list), (std::vector<std::string>{"alpha", "beta", "Delta", "gamma"}));
    // The variable alpha before the function beta; by kind the function comes first.
    EXPECT_LT(list.DoCompareText(FormatCompletionItemEx("variable", "alpha", "", ""),
                                 FormatCompletionItemEx("function", "beta", "", "")),
              0);
    list.SetSortKind(cskByType);
    EXPECT_GT(list.DoCompareText(FormatCompletionItemEx("variable", "alpha", "", ""),
                                 FormatCompletionItemEx("function", "beta", "", "")),
              0);
    // A missing kind text counts as the smallest, so Delta leads. The function follows, and the
    // two variables are ordered among themselves by name.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Delta", "beta", "alpha", "gamma"}));
    EXPECT_EQ(list.GetSortKind(), cskByType);

    // With trimmed comparison the order comes through the list's comparison.
    TqxCompletionList trimmed;
    // Adds the items in reverse order, so the new list is not sorted to begin with.
    for (int i = 0; i < list.Count(); ++i) trimmed.AddItem(list.Get(list.Count() - 1 - i));
    // Set before the sort kind because that call sorts at once, and the sort has to use the
    // trimmed comparison already.
    trimmed.SetTrimCompare(true);
    trimmed.SetSortKind(cskByType);
    for (int i = 1; i < trimmed.Count(); ++i) EXPECT_LE(trimmed.DoCompareText(trimmed.Get(i - 1), trimmed.Get(i)), 0);

    // Kind 0 keeps the order; items added later stay where they were added.
    list.SetSortKind(cskNone);
    // By name "aaa" would come first; finding it last shows that nothing was sorted after the add.
    list.AddItem(FormatCompletionItem("aaa", "", ""));
    EXPECT_EQ(Names(list).back(), "aaa");
}

// No fixed place is expected for the accented names. The test asks that neighbours agree with the
// list's own comparison, so a sort that used a different order than DoCompareText would fail.
TEST(CompletionList, NonAsciiNamesSortByTheListsComparison) {
    TqxCompletionList list;
    for (const char* n : {"Zeta", "ärger", "apple", "Ödem", "oak"}) list.AddItem(FormatCompletionItem(n, "", ""));
    list.SetSortKind(cskByName);
    const auto names = Names(list);
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(list.DoCompareText(list.Get(int(i - 1)), list.Get(int(i))), 0) << names[i];
}

// 500 items are drawn from 15 names and 2 kind texts, 30 different texts at most, so many equal
// keys are certain. Each record holds its item's original position, which lets the sorted list be
// traced back to the order of adding.
TEST(CompletionList, SortIsStableAndRecordsTravelWithTheirItems) {
    for (int kind : {cskByName, cskByType}) {
        TqxCompletionList list;
        std::vector<std::string> originals;
        unsigned seed = 7;
        for (int i = 0; i < 500; ++i) {
            // A fixed starting seed and unsigned arithmetic, which wraps by definition, give the
            // same items in every run.
            seed = seed * 1103515245u + 12345u;
            const std::string name = std::string(1, char('a' + (seed >> 16) % 5)) + char('A' + (seed >> 8) % 3);
            const std::string text = FormatCompletionItemEx((seed >> 4) % 2 ? "var" : "function", name, "", "");
            originals.push_back(text);
            TCodeCompletionListData data;
            data.Index = i;
            // data lives for one pass of the loop while the records are read after the sort, so
            // the list has to keep its own copy.
            list.AddItem(text, &data);
        }
        list.SetSortKind(kind);
        ASSERT_EQ(list.Count(), 500);
        for (int i = 0; i < list.Count(); ++i) {
            const int original = list.ListData(i)->Index;
            // Text and record are compared as a pair: a sort that moved one without the other
            // fails here.
            EXPECT_EQ(list.Get(i), originals[size_t(original)]);
            if (i == 0) continue;
            const int c = list.DoCompareText(list.Get(i - 1), list.Get(i));
            EXPECT_LE(c, 0) << i;
            // Stability check: of two neighbours with equal keys, the one added earlier must stand
            // first.
            if (c == 0) EXPECT_LT(list.ListData(i - 1)->Index, original) << i;  // equal keys keep their order
        }
    }
}

// Each record holds a counted reference to the store, so the reference count shows when a record
// is released.
TEST(CompletionList, DeletingAnItemReleasesItsInterface) {
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(nullptr);
    auto* store = dynamic_cast<TInterfacedObject*>(items.get());
    ASSERT_NE(store, nullptr);
    // Taken while items already holds its reference; later counts are expressed as a distance from
    // this value.
    const int base = store->RefCount();
    {
        TqxCompletionList list;
        TCodeCompletionListData data;
        data.Items = items;
        data.Index = 42;
        list.AddItem(FormatCompletionItem("a", "", ""), &data);
        list.AddItem(FormatCompletionItem("b", "", ""), &data);
        list.AddItem(FormatCompletionItem("c", "", ""), &data);
        // The local record gives up its own reference, so the three left above base belong to the
        // list alone.
        data.Items = nullptr;
        EXPECT_EQ(store->RefCount(), base + 3);
        EXPECT_EQ(list.ListData(1)->Index, 42);
        list.Delete(0);
        EXPECT_EQ(store->RefCount(), base + 2);
        list.SetSortKind(cskByName);  // records travel with their items
        EXPECT_EQ(list.ListData(0)->Items.get(), items.get());
        list.Clear();
        EXPECT_EQ(store->RefCount(), base);
        // A null record pointer still gives the item a record, with no interface and Index -1, so
        // ListData can be read for it.
        list.AddItem("d", nullptr);
        EXPECT_EQ(list.ListData(0)->Items.get(), nullptr);
        EXPECT_EQ(list.ListData(0)->Index, -1);
        data.Items = items;
        list.AddItem("e", &data);
        // One reference is held by data and one by the new item's record; item "d" holds none.
        EXPECT_EQ(store->RefCount(), base + 2);
    }
    // The list's destruction releases the rest.
    EXPECT_EQ(store->RefCount(), base);
}

}  // namespace
}  // namespace orvik
