// The completion item list.
#include "editor/completion/completion_list.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/completion/completion_item_text.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace orvik {

// The base class is told the record size and deals in untyped memory; DoInitData and DoFreeData
// construct and destroy the record in it.
TqxCompletionList::TqxCompletionList() : TDataStringList(int(sizeof(TCodeCompletionListData))) {
    SetSorted(false);
    SetCaseSensitive(false);
}

TqxCompletionList::~TqxCompletionList() {
    // The base destructor no longer reaches our record type: destroy the records here.
    for (auto& item : FItems)
        if (item.FData) static_cast<TCodeCompletionListData*>(item.FData)->~TCodeCompletionListData();
}

void TqxCompletionList::DoInitData(void* data) { new (data) TCodeCompletionListData(); }

void TqxCompletionList::DoFreeData(void* data) { static_cast<TCodeCompletionListData*>(data)->~TCodeCompletionListData(); }

int TqxCompletionList::AddItem(const std::string& text, const TCodeCompletionListData* data) {
    // The record must already be constructed here, because the next line assigns to it rather than
    // creating it.
    const int index = AddObjectData(text, nullptr, nullptr);
    if (data) *ListData(index) = *data;
    return index;
}

void TqxCompletionList::SetSortKind(int kind) {
    // Setting the current kind again does not sort, so items added since then stay at the end
    // until Sort is called. Going back to cskNone keeps the present order.
    const bool changed = kind != FSortKind;
    FSortKind = kind;
    if (changed && kind != cskNone) Sort();
}

void TqxCompletionList::Sort() {
    const size_t n = FItems.size();
    if (GetSorted() || n < 2) return;
    if (GetTrimCompare()) {
        TStringListUTF8::Sort();  // compares through DoCompareText
        return;
    }
    // Where each item's key starts: by name the text behind its name start.
    std::vector<uint32_t> from(n, 0);
    if (FSortKind == cskByName)
        for (size_t i = 0; i < n; ++i) {
            const std::string& text = FItems[i].FString;
            // An offset in bytes: kind text "var" with its 2-byte column mark and the 4-byte name
            // start gives 9. A text without a name start gives 0 and is compared whole.
            from[i] = uint32_t(text.size() - CompletionItemFromName(text).size());
        }
    auto key = [this, &from](int i) {
        return std::string_view(FItems[size_t(i)].FString).substr(from[size_t(i)]);
    };
    // Sort a permutation against the keys, then move the items in place along its cycles.
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = int(i);
    const bool caseSensitive = GetCaseSensitive();
    // Stable, so items with equal keys keep the order in which they stood.
    std::stable_sort(order.begin(), order.end(),
                     [&key, caseSensitive](int a, int b) { return CompareListStrings(key(a), key(b), caseSensitive) < 0; });
    // order[i] names the item that belongs at i. With items A, B, C and order {2, 0, 1}, A is
    // held, C moves to 0, B moves to 2, and the held A closes the cycle at 1: C, A, B.
    for (size_t i = 0; i < n; ++i) {
        if (order[i] < 0 || size_t(order[i]) == i) continue;
        TItem held = std::move(FItems[i]);
        size_t j = i;
        for (;;) {
            const size_t src = size_t(order[j]);
            // -1 marks the place as filled, so the outer loop does not run through the same cycle
            // again.
            order[j] = -1;
            if (src == i) {
                FItems[j] = std::move(held);
                break;
            }
            FItems[j] = std::move(FItems[src]);
            j = src;
        }
    }
    Changed();
}

// Must agree with the keys cut in Sort, since the trimming sort compares through this method and
// would otherwise order the items differently.
int TqxCompletionList::DoCompareText(std::string_view a, std::string_view b) const {
    if (FSortKind == cskByName) {
        a = CompletionItemFromName(a);
        b = CompletionItemFromName(b);
    }
    return TStringListUTF8::DoCompareText(a, b);
}

void FilterCompletionItems(const TqxCompletionList& items, std::string_view typed,
                           std::vector<TCompletionShownEntry>& shown) {
    shown.clear();
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        const std::string& item = items.Get(i);
        // The index leads back to the item's record through ListData, as positions in the filtered
        // list differ from those in the full one.
        if (typed.empty() || CompletionItemMatches(typed, item)) shown.push_back({item, i});
    }
}

}  // namespace orvik
