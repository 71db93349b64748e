// The completion request's own lists.
#include "codemodel/completion/completion_request.h"

#include "codemodel/completion/completion_type_data.h"
#include "codemodel/items/code_items.h"
#include "foundation/lists/string_lists.h"

namespace orvik {

TCodeCompletionRec::TCodeCompletionRec()
    : TypeChooser(std::make_unique<TStringListUTF8>()),
      TypeChooserData(std::make_unique<TCodeCompletionTypeDataList>()),
      ExcludedNames(std::make_unique<TStringListUTF8>()) {
    // Names that differ only in letter case count as different here and in VisitedClasses.
    ExcludedNames->SetCaseSensitive(true);
    auto visited = MakeIntf<TIStringListUTF8>();
    visited->SetCaseSensitive(true);
    visited->SetSorted(true);
    VisitedClasses = visited;
}

// Defined here because the unique_ptr members need their complete types to delete them, and the
// header only declares those.
TCodeCompletionRec::~TCodeCompletionRec() = default;

TStringListUTF8& TCodeCompletionRec::List() {
    // A caller's list wins; the own one is made on first use and then kept, so repeated calls fill
    // the same list.
    if (TargetList) return *TargetList;
    if (!FOwnList) FOwnList = std::make_unique<TStringListUTF8>();
    return *FOwnList;
}

bool CompletionListCarriesData(const TStringListUTF8* list) {
    // The cast gives null for a null list as well as for one without records, so both answer
    // false.
    auto* data = dynamic_cast<const TDataStringList*>(list);
    return data && data->DataSize == int(sizeof(TCodeCompletionListData));
}

TCodeCompletionListData* CompletionListData(TStringListUTF8* list, int index) {
    // This test must come first: the static_cast below does no checking of its own.
    if (!CompletionListCarriesData(list)) return nullptr;
    return static_cast<TCodeCompletionListData*>(static_cast<TDataStringList*>(list)->GetData(index));
}

}  // namespace orvik
