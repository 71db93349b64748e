// The completion item list.
#include "editor/completion/completion_list.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/store/file_items_intf.h"
#include "editor/completion/completion_item_text.h"

#include <new>

namespace orvik {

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
    const int index = AddObjectData(text, nullptr, nullptr);
    if (data) *ListData(index) = *data;
    return index;
}

void TqxCompletionList::SetSortKind(int kind) {
    const bool changed = kind != FSortKind;
    FSortKind = kind;
    if (changed && kind != cskNone) Sort();
}

int TqxCompletionList::DoCompareText(std::string_view a, std::string_view b) const {
    if (FSortKind == cskByName) {
        a = CompletionItemFromName(a);
        b = CompletionItemFromName(b);
    }
    return TStringListUTF8::DoCompareText(a, b);
}

}  // namespace orvik
