// Caret path evaluation.
#include "codemodel/resolver/path_evaluation.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool EvaluateCaretPath(TLangsItemInfo&, uint8_t, int32_t, uint32_t) { return false; }
bool EvaluatePath(TLangsItemInfo&, uint32_t) { return false; }
int32_t MapProgIdToTypeLib(const std::string&) { return -1; }
bool LookupTypeLibMember(TLangsItemInfo&, const std::string&, const std::string&) { return false; }
void CopyChildItems(ILangsFileItems*, int32_t, int32_t, int32_t, uint8_t, TCustomLangOpts*) {}
void MoveChildItems(ILangsFileItems*, int32_t, int32_t, int32_t, uint8_t, TCustomLangOpts*) {}

}  // namespace orvik
