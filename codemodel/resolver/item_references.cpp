// Following aliases.
#include "codemodel/resolver/item_references.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool ResolveItemReference(const TLangsVarInfRec*, TLangsItemInfo&, int32_t, bool, uint8_t) { return false; }

}  // namespace orvik
