// Names for completion.
#include "codemodel/listing/name_listing.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

void ListScopeNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void ListTypeOrScope(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void ListGlobalNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool namesOnly, bool firstFileOnly) {}
void CompleteKeywords(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}

}  // namespace orvik
