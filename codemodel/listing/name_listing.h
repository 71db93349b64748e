// Names for completion: the names visible at the caret (scopes inward out, then the files in
// scope), the global names of the files in scope, and the keywords of the caret's language.
#pragma once

namespace orvik {

struct TCodeCompletionRec;
struct TLangsItemInfo;

void ListScopeNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
// The members of the object before the caret when there is one, else the names in scope.
void ListTypeOrScope(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);
void ListGlobalNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request, bool namesOnly, bool firstFileOnly);
void CompleteKeywords(TLangsItemInfo& itemInfo, TCodeCompletionRec& request);

}  // namespace orvik
