// The help-index map.
#include "codemodel/scriptlangs/help_index_map.h"

#include "foundation/text/strings.h"

#include <mutex>
#include <utility>
#include <vector>

namespace orvik {

namespace {
// Keeps a small process-wide table from help name to suffix and falls back to a default suffix for
// names it does not hold. The functions that touch the table take MapLock themselves, while Find
// and Map rely on the caller holding it. HelpTableSuffix and IsScriptHelpIndexed go through
// GetHelpIndexSuffix, so they must be called without the lock.
std::mutex MapLock;
std::vector<std::pair<std::string, std::string>>& Map() {
    // Allocated once and never deleted, so the table stays usable while other statics are being
    // destroyed at exit.
    static auto* map = new std::vector<std::pair<std::string, std::string>>();
    return *map;
}
// Help names compare without regard to case, as the settings that name them do.
std::vector<std::pair<std::string, std::string>>::iterator Find(const std::string& name) {
    auto& m = Map();
    for (auto it = m.begin(); it != m.end(); ++it)
        if (SameText(it->first, name)) return it;
    return m.end();
}
}  // namespace

void SetHelpIndexEntry(const std::string& name, const std::string& suffix) {
    if (suffix.empty()) {
        // Delegates before taking the lock: std::mutex is not recursive and RemoveHelpIndexEntry
        // locks it itself.
        RemoveHelpIndexEntry(name);
        return;
    }
    std::lock_guard lock(MapLock);
    auto it = Find(name);
    if (it != Map().end()) it->second = suffix;
    else Map().emplace_back(name, suffix);
}

void RemoveHelpIndexEntry(const std::string& name) {
    std::lock_guard lock(MapLock);
    auto it = Find(name);
    if (it != Map().end()) Map().erase(it);
}

bool GetHelpIndexSuffix(const std::string& name, std::string& suffix) {
    std::lock_guard lock(MapLock);
    auto it = Find(name);
    suffix = it != Map().end() ? it->second : std::string();
    return !suffix.empty();
}

std::string HelpTableSuffix(const std::string& helpName) {
    std::string suffix;
    return GetHelpIndexSuffix(helpName, suffix) ? suffix : std::string(".h.dbf");
}

bool IsScriptHelpIndexed() {
    std::string suffix;
    return GetHelpIndexSuffix("script56", suffix) && SameText(suffix, ".1h.dbf");
}

void ClearHelpIndexMap() {
    std::lock_guard lock(MapLock);
    Map().clear();
}

}  // namespace orvik
