// What the caret questions ask of later parts: the completion settings' stored type of a name, the
// help that a file knows for its items, and the definition file of a type library. Each is unset
// until that part installs it; unset means "nothing known".
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class ILangsFileItems;
struct TLangsVarInfRec;

// The completion settings' type of Name (language kind Language, file items Items) given to Item:
// its type name (and type-library index); false when the settings do not know Name.
using TFindEntryTypesHook = std::function<bool(const std::string& name, TLangsVarInfRec& item, uint8_t language,
                                               const IPtr<ILangsFileItems>& items)>;
extern TFindEntryTypesHook FindEntryTypesHook;

// Whether the file of Items knows help for Item, and the help topic it gives the item.
using TItemHasHelpHook = std::function<bool(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item)>;
using TItemHelpTopicHook =
    std::function<bool(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic)>;
extern TItemHasHelpHook ItemHasHelpHook;
extern TItemHelpTopicHook ItemHelpTopicHook;

// The kind of type library LibIndex (1: its help items come from the code model) and the items of
// its own definition file; false when the library has none.
using TTypeLibDefinitionHook = std::function<bool(int32_t libIndex, int32_t& kind, IPtr<ILangsFileItems>& items)>;
extern TTypeLibDefinitionHook TypeLibDefinitionHook;

// The calls through the hooks (false / nothing when unset).
bool ItemHasHelp(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item);
bool ItemHelpTopic(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& topic);

}  // namespace orvik
