// The help-index map: per help name, the suffix of the help table that serves it (".1h.dbf" for
// an indexed script help). Process-wide and thread-safe.
#pragma once

#include <string>

namespace orvik {

// Sets Name = Suffix; an empty Suffix removes the entry.
void SetHelpIndexEntry(const std::string& name, const std::string& suffix);
void RemoveHelpIndexEntry(const std::string& name);
// The suffix held for Name; false (Suffix empty) when none.
bool GetHelpIndexSuffix(const std::string& name, std::string& suffix);
// The help table suffix of a help name: the map's entry, or ".h.dbf".
std::string HelpTableSuffix(const std::string& helpName);
// True when the map's value for "script56" is ".1h.dbf" (any case).
bool IsScriptHelpIndexed();
// Empties the map (the resolver's finalisation).
void ClearHelpIndexMap();

}  // namespace orvik
