// Member lookup.
#include "codemodel/resolver/member_lookup.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool LocateMember(TLangsItemInfo&) { return false; }
bool LocateContextName(TLangsItemInfo&, uint8_t) { return false; }
bool LocateName(TLangsItemInfo&, const std::string&, bool) { return false; }
bool ResolveItemElsewhere(const TLangsVarInfRec*, TLangsItemInfo&, uint8_t, int32_t& itemIndex,
                          IPtr<ILangsFileItems>& items) {
    itemIndex = -1;
    items = nullptr;
    return false;
}
void GetCollectionItemType(TLangsItemInfo&, std::string& typeName) { typeName.clear(); }

}  // namespace orvik
