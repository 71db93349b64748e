// The action lists whose shortcuts the user may change.
#pragma once

#include <vector>

namespace orvik {

class TActionList;

// Registers List once; it is also added to the main window's list of action lists (Owner), when
// given.
void AddKeyMapActionList(TActionList* list, std::vector<TActionList*>* owner = nullptr);
void RemoveKeyMapActionList(TActionList* list);
const std::vector<TActionList*>& KeyMapActionLists();

}  // namespace orvik
