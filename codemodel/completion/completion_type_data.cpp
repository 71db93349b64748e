// The per-line data of the completion popup.
#include "codemodel/completion/completion_type_data.h"

#include "codemodel/files/parsed_file.h"

#include <new>

namespace orvik {

TCodeCompletionTypeDataList::TCodeCompletionTypeDataList() : TDataStringList(int(sizeof(TCodeCompletionTypeData))) {
    SetSorted(false);
    SetCaseSensitive(false);
}

TCodeCompletionTypeDataList::~TCodeCompletionTypeDataList() {
    // The base destructor no longer reaches our record type: destroy the records here.
    for (auto& item : FItems)
        if (item.FData) static_cast<TCodeCompletionTypeData*>(item.FData)->~TCodeCompletionTypeData();
}

void TCodeCompletionTypeDataList::DoInitData(void* data) { new (data) TCodeCompletionTypeData(); }

void TCodeCompletionTypeDataList::DoFreeData(void* data) {
    static_cast<TCodeCompletionTypeData*>(data)->~TCodeCompletionTypeData();
}

void ClearCodeCompletionTypeData(TCodeCompletionTypeData& data) { data = TCodeCompletionTypeData(); }

}  // namespace orvik
