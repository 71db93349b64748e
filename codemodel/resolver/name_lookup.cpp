// Name lookup in scopes and files.
#include "codemodel/resolver/name_lookup.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"

namespace orvik {

bool FindInSortedMembers(int32_t, TLangsItemInfo&, const TIntArray&) { return false; }
bool FindNameInFileScope(const std::string&, int32_t, int32_t, bool, TLangsItemInfo&) { return false; }
bool FindNameInScopeChain(const std::string&, int32_t, const TScopeRangeRec*, TLangsItemInfo&) { return false; }
bool FindNameInScopeAt(const std::string&, int32_t, int32_t, TLangsItemInfo&) { return false; }
bool FindItemInScopeAt(const std::string&, const IPtr<ILangsFileItems>&, int32_t, TLangsVarInfRec*& item) {
    item = nullptr;
    return false;
}
bool ResolveNameAt(const std::string&, TLangsItemInfo&, int32_t, int32_t) { return false; }
bool FindDefinitionInFiles(const std::string&, TLangsItemInfo&, int32_t, int32_t, int32_t, TLangsLocateRec*, bool) {
    return false;
}

}  // namespace orvik
