// The watch groups of a project as its settings store keeps them: "debug/watch" holds "active"
// (the index of the active group) and "tabs" (one string member per group: its name and its group
// text). Files of older versions kept the same object as "watch" at the root.
#pragma once

#include <string>
#include <vector>

namespace orvik {

class TJSONConfig;

struct TWatchGroup {
    std::string Name;
    std::string Text;  // the group text (watch_names.h)
};

struct TWatchGroups {
    std::vector<TWatchGroup> Groups;
    int Active = 0;
};

// "debug/watch" when the store has it, else "watch". No group: one empty "Default"; an active
// index out of range: 0. The store's current key is the root again afterwards.
TWatchGroups ReadWatchGroups(TJSONConfig& store);
// Writes "debug/watch" with "tabs" made anew (groups deleted or renamed since do not come back)
// and removes an older "watch". The current key is the root again afterwards.
void WriteWatchGroups(TJSONConfig& store, const TWatchGroups& groups);

// A name the store can hold as a member of "tabs": not empty, no "/".
bool IsValidWatchGroupName(const std::string& name);

}  // namespace orvik
