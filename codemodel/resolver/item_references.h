// Following an alias item to what it stands for, as the current item of a lookup context.
#pragma once

#include <cstdint>

namespace orvik {

struct TLangsItemInfo;
struct TLangsVarInfRec;

// Alias link codes (TLangsVarInfRec::AliasMode); 0 or more is an item of the current file.
constexpr int32_t alNone = -1, alTypeName = -2, alChain = -3, alExpression = -4, alDirectType = -5,
                  alModule = -6;

// Follows Item (an alias, or a value linked to another item) and makes its target the located
// item of ItemInfo. Depth above 3 answers false at once. KeepPath keeps the context's path; Mode 1
// follows a chain one step, Mode 2 stops at the located item itself when it has members.
bool ResolveItemReference(const TLangsVarInfRec* item, TLangsItemInfo& itemInfo, int32_t depth, bool keepPath,
                          uint8_t mode);

}  // namespace orvik
