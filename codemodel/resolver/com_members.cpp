// COM and WMI members in a lookup context.
#include "codemodel/resolver/com_members.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

void ResolveTypeLibMember(TLangsItemInfo&, const std::string&, const std::string&, int) {}
void LocateWmiClassMember(int, TLangsItemInfo&, const std::string&, const std::string&) {}

}  // namespace orvik
