// The COM and WMI operations that write into a lookup context (the rest is platform/com).
#pragma once

#include <string>

namespace orvik {

struct TLangsItemInfo;

// Describes a member of a type-library type in the context: ItemKind, HasParams, and the hint,
// help text and result type (see resolver_hooks.h for where they go).
void ResolveTypeLibMember(TLangsItemInfo& itemInfo, const std::string& typeName, const std::string& memberName,
                          int libIndex);
// The same for a WMI class property or method.
void LocateWmiClassMember(int connIndex, TLangsItemInfo& itemInfo, const std::string& className,
                          const std::string& memberName);

}  // namespace orvik
