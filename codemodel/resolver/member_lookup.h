// Finding a member of the value a locate record holds: its own members, its classes and bases,
// and later files that continue a declaration.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <string>

namespace orvik {

class ILangsFileItems;
struct TLangsItemInfo;
struct TLangsVarInfRec;

// The member named in the locate record (Text, bracket in Mode) of the located value.
bool LocateMember(TLangsItemInfo& itemInfo);
// A name of the caret context as a member: Which 1 the assigned name, 2 the called name of the
// innermost open call (with '('), else the word at the caret with its bracket.
bool LocateContextName(TLangsItemInfo& itemInfo, uint8_t which);
// Name as a member of the located value; with Preserve the locate record is put back afterwards.
bool LocateName(TLangsItemInfo& itemInfo, const std::string& name, bool preserve);
// Follows Item's reference in a private locate record; the target's index and store.
bool ResolveItemElsewhere(const TLangsVarInfRec* item, TLangsItemInfo& itemInfo, uint8_t mode, int32_t& itemIndex,
                          IPtr<ILangsFileItems>& items);
// For a located COM value: the type of its member "Item"; empty otherwise.
void GetCollectionItemType(TLangsItemInfo& itemInfo, std::string& typeName);

}  // namespace orvik
