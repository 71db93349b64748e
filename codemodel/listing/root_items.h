// The root items of a store as the listings take them: its top-level names and its top-level
// classes (which the store files apart), sorted by name.
#pragma once

#include "foundation/core/types.h"

#include <cstdint>

namespace orvik {

class ILangsFileItems;

// LangKind 0: the names of every language, group by group; else only that language's group.
TIntArray GetRootItemIndexes(ILangsFileItems* items, uint8_t langKind, bool caseSensitive);

}  // namespace orvik
