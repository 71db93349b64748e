// Reading and writing the watch groups of a project.
#include "debug/watches/watch_groups.h"

#include "foundation/settings/json_settings.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Names and texts as pairs: the i-th "name=text" entry starts with the i-th name, so a name that
// holds "=" is not cut.
bool ReadGroupsAt(TJSONConfig& store, const std::string& key, TWatchGroups& out) {
    // Opened without creating it, just to learn whether the key exists; the reads below use full
    // paths.
    if (!store.TryOpenKey(key, false)) return false;
    store.CloseKey();
    out.Active = int(store.ReadInteger(key + "/active", 0));
    std::vector<std::string> names, entries;
    store.ReadValueNames(key + "/tabs", names, false);
    store.ReadValueNames(key + "/tabs", entries, true);
    for (size_t i = 0; i < names.size() && i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        // The name's length plus one skips the "=". Name "a=b" with entry "a=b=x=1" gives "x=1";
        // an entry no longer than its name gives an empty text.
        const std::string text = entry.size() > names[i].size() ? entry.substr(names[i].size() + 1) : std::string();
        out.Groups.push_back({names[i], Trim(text)});
    }
    return true;
}

}  // namespace

TWatchGroups ReadWatchGroups(TJSONConfig& store) {
    TWatchGroups out;
    try {
        if (!ReadGroupsAt(store, "/debug/watch", out)) {
            out = TWatchGroups();
            // The result can be ignored: with neither key present Groups stays empty and the
            // default below steps in.
            ReadGroupsAt(store, "/watch", out);
        }
    } catch (...) {
        // Puts the store back at its root before the exception goes on to the caller.
        store.CloseKey();
        throw;
    }
    store.CloseKey();
    if (out.Groups.empty()) {
        out.Groups.push_back({"Default", std::string()});
        out.Active = 0;
    }
    // Runs after the default group is added, so index 0 exists. With two groups, 2 or -1 becomes
    // 0.
    if (out.Active < 0 || out.Active >= int(out.Groups.size())) out.Active = 0;
    return out;
}

void WriteWatchGroups(TJSONConfig& store, const TWatchGroups& groups) {
    try {
        store.CloseKey();
        store.DeletePath("/watch");
        store.DeletePath("/debug/watch/tabs");
        store.OpenKey("/debug/watch", true);
        store.WriteInteger("active", groups.Active);
        // This path is relative to "/debug/watch", so "active" must be written before it is opened
        // or it would land among the groups.
        store.OpenKey("tabs", true);
        for (const TWatchGroup& g : groups.Groups)
            if (IsValidWatchGroupName(g.Name)) store.WriteString(g.Name, g.Text);
    } catch (...) {
        store.CloseKey();
        throw;
    }
    store.CloseKey();
}

// A "/" separates levels in the store's paths, so "a/b" would not stand for a single member.
bool IsValidWatchGroupName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

}  // namespace orvik
