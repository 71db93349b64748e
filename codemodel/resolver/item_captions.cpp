// Captions and the declaration test.
#include "codemodel/resolver/item_captions.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

TCommonOptsTest CommonOptsTest;

void LangsItemTypeText(const TLangsVarInfRec&, bool, std::string& text) { text.clear(); }
void LangsItemCaption(const TLangsVarInfRec&, bool, std::string& text) { text.clear(); }
void LangsItemTypeName(const TLangsVarInfRec&, bool, std::string& text) { text.clear(); }
void LangsItemDescription(const TLangsVarInfRec&, std::string& text) { text.clear(); }
bool IsDeclarationStatement(TLangsItemInfo&) { return false; }

}  // namespace orvik
