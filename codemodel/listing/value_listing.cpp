// Value lists for completion.
#include "codemodel/listing/value_listing.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/lookup/item_info.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

void FillValueList(const std::string& spec, TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void CompleteArgumentValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void CompleteAssignedValue(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {}
void LoadActiveXList(TStringListUTF8& list, bool addParent) { list.Clear(); }
std::string GetActiveXListFileName() { return GetVendorCommonFolder(false) + "ActiveX.txt"; }

}  // namespace orvik
