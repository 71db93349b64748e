// Completion list filling.
#include "codemodel/listing/completion_filling.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/lookup/item_info.h"
#include "foundation/lists/string_lists.h"

namespace orvik {

void FillResolverCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) { request.List().Clear(); }
bool CompleteImportNames(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) { return false; }
bool ListItemNamesOfKind(ILangsFileItems* items, TStringListUTF8& list, uint8_t kind, const std::string& prefix) {
    return false;
}
void DecorateAcceptedName(std::string& text, int32_t& caretBack, TLangsItemInfo& itemInfo, char key, char nextChar) {
    caretBack = 0;
}

}  // namespace orvik
