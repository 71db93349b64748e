/*
 * Reads and edits environment variables in the running process and in the stored keys reached
 * through the registry calls. The functions that change the store write it first and touch the
 * process only when that worked. Path lists are plain text split at ":"; entries of the process
 * list are matched as written, those of the stored list after expanding their %NAME% references.
 * Expansion reads the process variables, so these decide how stored entries compare.
 * CollapseEnvVars goes the other way, taking its names from the store, HOME and a lock-guarded
 * list of preferred names.
 */
#include "foundation/system/environment.h"

#include <mutex>
#include <vector>

#include "foundation/system/system_helpers.h"
#include "foundation/system/system_calls.h"
#include "foundation/lists/string_lists.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

extern char** environ;

namespace orvik {

constexpr size_t npos = std::string::npos;

namespace {

std::string PathVarName(const std::string& varName) { return varName.empty() ? std::string("PATH") : varName; }

std::string WithoutTrailingSlash(const std::string& s) {
    return s.size() > 1 && s.back() == '/' ? s.substr(0, s.size() - 1) : s;
}

std::string JoinList(const std::vector<std::string>& parts) {
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) r += EnvPathSep;
        r += parts[i];
    }
    return r;
}

std::mutex gCollapseLock;
std::vector<std::string> gCollapseNames;

}  // namespace

// ---- path lists ----

size_t PathListItemPos(const std::string& item, const std::string& list, char sepChar) {
    // Whole entries only: "/x/bin" must not match the end of "/opt/x/bin", or adding would report a
    // folder as present that is not, and removing would cut another entry apart.
    std::string i = WithoutTrailingSlash(item);
    // An empty item would otherwise match an empty entry, as in "/a::/b", and RemovePathListItem
    // would take that entry out.
    if (i.empty()) return npos;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(sepChar, pos);
        if (end == npos) end = list.size();
        std::string_view entry(list.data() + pos, end - pos);
        if (entry == i || (entry.size() == i.size() + 1 && entry.back() == '/' && entry.substr(0, i.size()) == i))
            return pos;
        if (end == list.size()) break;
        pos = end + 1;
    }
    return npos;
}

// Takes out the first matching entry only. From "/a:/b:/c", removing "/b" finds offset 3, leaves
// "/a::/c" and then drops the separator at 3, giving "/a:/c"; removing "/c" leaves "/a:/b:" and
// drops the separator before the gap.
bool RemovePathListItem(const std::string& item, std::string& list, char sepChar) {
    size_t p = PathListItemPos(item, list, sepChar);
    if (p == npos) return false;
    size_t end = list.find(sepChar, p);
    if (end == npos) end = list.size();
    list.erase(p, end - p);
    if (p < list.size() && list[p] == sepChar) list.erase(p, 1);
    // The last entry takes its separator along too: an empty entry in PATH means the current folder.
    else if (p > 0 && p == list.size() && list[p - 1] == sepChar) list.erase(p - 1, 1);
    return true;
}

// ---- the running process ----

bool GetEnvVar(const std::string& name, std::string& value) {
    // An empty name is answered here without asking the system. A variable set to "" is reported
    // the same way as a missing one, so callers cannot tell the two apart.
    value = name.empty() ? std::string() : GetEnvVarUTF8(name);
    return !value.empty();
}

bool SetEnvVar(const std::string& name, const std::string& value) { return SetEnvVarUTF8(name, value); }

bool DeleteEnvVar(const std::string& name) { return DeleteEnvVarUTF8(name); }

bool AddFolderToEnvPath(const std::string& folder, const std::string& varName) {
    std::string name = PathVarName(varName);
    std::string v;
    GetEnvVar(name, v);
    if (v.empty() || PathListItemPos(folder, v) == npos) return SetEnvVar(name, JoinWithSeparatorChar(v, folder, EnvPathSep));
    return true;
}

bool AddFoldersToEnvPath(const std::string& folders, char sepChar, const std::string& varName) {
    bool result = false;
    // Expansion comes before the split, so a variable that itself holds a list gives several
    // folders: with L set to "/a:/b" and ":" as separator, "%L%" adds "/a" and "/b".
    for (const std::string& item : SplitToArray(ExpandEnvVars(folders), sepChar, true))
        if (AddFolderToEnvPath(item, varName)) result = true;
    return result;
}

bool RemoveFolderFromEnvPath(const std::string& folder, const std::string& varName) {
    std::string name = PathVarName(varName);
    std::string v;
    if (GetEnvVar(name, v) && RemovePathListItem(folder, v)) return SetEnvVar(name, v);
    return false;
}

bool ListProcessEnvVars(TStringList& list) {
    list.Clear();
    for (char** e = environ; e && *e; ++e) list.Add(*e);
    return list.Count() > 0;
}

bool ListProcessEnvVars(IFPStringListUTF8* list) {
    if (!list) return false;
    return ListProcessEnvVars(*list->Instance());
}

// ---- the stored environment ----

namespace {

bool ReadStored(HKEY root, const char* path, const std::string& name, std::string& value) {
    value.clear();
    HKEY key = 0;
    if (!RegKeyOpenRead(path, key, root)) return false;
    RegValueReadStr(key, name, "", value);
    RegKeyClose(key);
    return !value.empty();
}

// Writes need the key; the user's is made when missing (a fresh store has none yet), the
// machine's cannot be made by the program.
bool WriteStored(HKEY root, const char* path, const std::string& name, const std::string& value, bool expand) {
    HKEY key = 0;
    if (!RegKeyCreate(path, key, root)) return false;
    bool ok = RegValueWriteStr(key, name, value, expand);
    RegKeyClose(key);
    return ok;
}

bool DeleteStored(HKEY root, const char* path, const std::string& name) {
    HKEY key = 0;
    if (!RegKeyOpenWrite(path, key, root)) return false;
    bool ok = RegValueDelete(key, name);
    RegKeyClose(key);
    return ok;
}

// The first entry of a stored list whose expanded folder is K.
size_t FindStoredEntry(const std::vector<std::string>& parts, const std::string& k) {
    // K must come in expanded and without a trailing slash, as both users of this search prepare
    // it, because only the stored side is converted here. The result is an index into parts, not a
    // text offset, though npos means absent in both cases.
    for (size_t i = 0; i < parts.size(); ++i)
        if (IsSameFileName(WithoutTrailingSlash(ExpandEnvVars(parts[i])), k)) return i;
    return npos;
}

// Merges V (the text to store) for the folder K into the stored list P; true when P changed.
bool MergeStoredPath(std::string& p, const std::string& v, const std::string& k) {
    if (p.empty()) {
        p = v;
        return true;
    }
    std::vector<std::string> parts = SplitToArray(p, EnvPathSep);
    size_t i = FindStoredEntry(parts, k);
    if (i != npos) {
        // The same folder may be stored under another spelling. With "/home/u/bin" stored and
        // "%HOME%/bin" to store, HOME being "/home/u", the entry is rewritten in place and keeps
        // its rank in the list. An identical spelling returns false, which spares the write.
        if (IsSameFileName(parts[i], v)) return false;
        parts[i] = v;
    } else {
        parts.push_back(v);
    }
    p = JoinList(parts);
    return true;
}

}  // namespace

bool GetRegistryEnvVar(const std::string& name, std::string& value, bool expand, int scope) {
    value.clear();
    bool found = false;
    if (scope == 0 || scope == 1) found = ReadStored(HKEY_CURRENT_USER, EnvUserKey, name, value);
    // Reached with scope 0 when the user's key gave nothing, an empty value included; a non-empty
    // user value hides the machine's.
    if (!found && (scope == 0 || scope == 2)) found = ReadStored(HKEY_LOCAL_MACHINE, EnvSystemKey, name, value);
    if (found && expand) value = ExpandEnvVars(value);
    return found;
}

std::string GetRegistryEnvVarDef(const std::string& name, bool expand, const std::string& defaultValue) {
    std::string value;
    return GetRegistryEnvVar(name, value, expand, 0) ? value : defaultValue;
}

bool SetRegistryEnvVar(const std::string& name, const std::string& value, bool allUsers, bool broadcast) {
    if (name.empty() || name.find('=') != npos) return false;
    bool ok = false;
    if (allUsers) {
        ok = WriteStored(HKEY_LOCAL_MACHINE, EnvSystemKey, name, value, false);
        // A user value of the same name would hide the machine's.
        if (ok) DeleteRegistryEnvVar(name, false, broadcast);
    }
    if (!ok) ok = WriteStored(HKEY_CURRENT_USER, EnvUserKey, name, value, false);
    if (ok) {
        // Has to follow the deletion of the user's value above, which also removes the variable
        // from the process.
        SetEnvVar(name, value);
        if (broadcast) BroadcastEnvChange();
    }
    return ok;
}

bool DeleteRegistryEnvVar(const std::string& name, bool allUsers, bool broadcast) {
    bool deleted = false;
    if (allUsers && DeleteStored(HKEY_LOCAL_MACHINE, EnvSystemKey, name)) deleted = true;
    // The user's value goes in either mode; allUsers only adds the machine's. One successful
    // deletion is enough for the process variable to go.
    if (DeleteStored(HKEY_CURRENT_USER, EnvUserKey, name)) deleted = true;
    if (deleted) {
        DeleteEnvVar(name);
        if (broadcast) BroadcastEnvChange();
    }
    return deleted;
}

bool AddFolderToSystemPath(const std::string& folder, bool collapse, bool allUsers) {
    // Two forms of the folder are carried along: v is the text to store, possibly with a
    // reference, and k is the expanded folder used for comparing and for the process PATH.
    std::string v = folder;
    if (collapse) CollapseEnvVars(folder, v);
    const std::string k = WithoutTrailingSlash(ExpandEnvVars(folder));
    bool broadcastDue = false;
    // Reads, merges and writes the PATH of one store under one open key. The result is true also
    // when the list already had the folder in that spelling; broadcastDue records separately that
    // something was written.
    auto step = [&](HKEY root, const char* path) {
        HKEY key = 0;
        if (!RegKeyCreate(path, key, root)) return false;
        std::string p;
        RegValueReadStr(key, "PATH", "", p);
        bool ok = true;
        if (MergeStoredPath(p, v, k)) {
            ok = RegValueWriteStr(key, "PATH", p, true);
            if (ok) broadcastDue = true;
        }
        RegKeyClose(key);
        return ok;
    };
    bool ok = false;
    if (allUsers) {
        ok = step(HKEY_LOCAL_MACHINE, EnvSystemKey);
        // Drops the user's copy, which the machine's entry now covers. The call also takes the
        // folder out of the process PATH when it changed something, so AddFolderToEnvPath has to
        // come afterwards.
        if (ok) RemoveFolderFromSystemPath(folder, false);
    }
    if (!ok) ok = step(HKEY_CURRENT_USER, EnvUserKey);
    if (ok) {
        AddFolderToEnvPath(k, "PATH");
        if (broadcastDue) BroadcastEnvChange();
    }
    return ok;
}

bool RemoveFolderFromSystemPath(const std::string& folder, bool allUsers) {
    const std::string k = WithoutTrailingSlash(ExpandEnvVars(folder));
    bool changed = false;
    auto step = [&](HKEY root, const char* path) {
        HKEY key = 0;
        if (!RegKeyOpenWrite(path, key, root)) return;
        std::string p;
        RegValueReadStr(key, "PATH", "", p);
        if (!p.empty()) {
            std::vector<std::string> parts = SplitToArray(p, EnvPathSep);
            size_t i = FindStoredEntry(parts, k);
            if (i != npos) {
                parts.erase(parts.begin() + ptrdiff_t(i));
                if (RegValueWriteStr(key, "PATH", JoinList(parts), true)) changed = true;
            }
        }
        RegKeyClose(key);
    };
    if (allUsers) step(HKEY_LOCAL_MACHINE, EnvSystemKey);
    step(HKEY_CURRENT_USER, EnvUserKey);
    if (changed) {
        RemoveFolderFromEnvPath(k, "PATH");
        BroadcastEnvChange();
    }
    return changed;
}

bool ListRegistryEnvVars(TStringList& list) {
    list.Clear();
    // The user's variables come first, and a name stored in both places is listed twice.
    // CollapseEnvVars allows for that by deleting a preferred name in a loop.
    for (auto [root, path] : {std::pair<HKEY, const char*>{HKEY_CURRENT_USER, EnvUserKey},
                              std::pair<HKEY, const char*>{HKEY_LOCAL_MACHINE, EnvSystemKey}}) {
        HKEY key = 0;
        if (!RegKeyOpenRead(path, key, root)) continue;
        std::vector<std::string> lines;
        RegValueNames(key, lines, true, true);
        RegKeyClose(key);
        for (const std::string& line : lines) list.Add(line);
    }
    // Of the well-known folders of other systems, only the user's profile has a variable here.
    std::string home;
    if (GetEnvVar("HOME", home)) list.Add("HOME=" + home);
    return list.Count() > 0;
}

void BroadcastEnvChange() {}

void ApplyStoredUserEnvironment() {
    HKEY key = 0;
    if (!RegKeyOpenRead(EnvUserKey, key, HKEY_CURRENT_USER)) return;
    std::vector<std::string> names;
    RegValueNames(key, names, false, true);
    for (const std::string& name : names) {
        TRegValue v;
        if (name.empty() || RegQueryValue(key, name, v) != ERROR_SUCCESS) continue;
        if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ) continue;
        std::string text = v.Text.substr(0, v.Text.find('\0'));
        if (SameText(name, "PATH")) {
            // The stored list adds to the process PATH; it never replaces the system folders.
            for (const std::string& entry : SplitToArray(text, EnvPathSep))
                if (!entry.empty()) AddFolderToEnvPath(ExpandEnvVars(entry), "PATH");
        } else {
            // Variables are set in the order in which the key lists them, so a reference to
            // another stored variable sees its stored value only if that variable was set earlier
            // in this loop.
            SetEnvVar(name, v.Type == REG_EXPAND_SZ ? ExpandEnvVars(text) : text);
        }
    }
    RegKeyClose(key);
}

// ---- references ----

std::string EnvVarRef(const std::string& name) { return "%" + name + "%"; }

// Scans s but edits r, so an inserted value is not scanned again and a variable that refers to
// itself cannot loop. With HOME as "/home/u", "%HOME%/bin" has close at 5 and i at 0, and those
// six characters give way to the value: "/home/u/bin".
bool TryExpandEnvVars(const std::string& s, std::string& r) {
    r = s;
    bool result = false;
    size_t close = npos;
    // From the end: a replacement changes R only at and after I, so the offsets still to come stay valid.
    for (size_t i = s.size(); i-- > 0;) {
        if (s[i] != '%') continue;
        if (close == npos) {
            close = i;
            continue;
        }
        std::string value;
        if (close > i + 1 && GetEnvVar(s.substr(i + 1, close - i - 1), value)) {
            r.replace(i, close - i + 1, value);
            result = true;
        }
        // Both signs of a failed pair are used up. In "%A%B%" with only A set, "%B%" is tried
        // first and fails, the remaining "%" finds no partner, and nothing is replaced.
        close = npos;
    }
    return result;
}

std::string ExpandEnvVars(const std::string& s) {
    std::string r;
    TryExpandEnvVars(s, r);
    return r;
}

void RegisterCollapseVarName(const std::string& name) {
    std::lock_guard<std::mutex> lock(gCollapseLock);
    gCollapseNames.push_back(name);
}

void ClearCollapseVarNames() {
    std::lock_guard<std::mutex> lock(gCollapseLock);
    gCollapseNames.clear();
}

namespace {

bool TryCollapse(const std::string& name, const std::string& value, std::string& r) {
    std::string f = ExpandEnvVars(WithoutTrailingSlash(value));
    // The root folder would turn every "/" into a reference.
    if (f.size() <= 1 || !CheckDirExists(f) || r.find(f) == npos) return false;
    r = StringReplaceUTF8(r, f, EnvVarRef(name), rfReplaceAll);
    return true;
}

}  // namespace

bool CollapseEnvVars(const std::string& path, std::string& r) {
    // Set before the first return, so r is usable even when nothing fits; AddFolderToSystemPath
    // ignores the result and stores r as it stands.
    r = path;
    TStringListUTF8 candidates(false, true);
    if (!ListRegistryEnvVars(candidates)) return false;
    std::vector<std::string> preferred;
    {
        std::lock_guard<std::mutex> lock(gCollapseLock);
        preferred = gCollapseNames;
    }
    for (const std::string& name : preferred) {
        std::string value;
        if (GetEnvVar(name, value) && TryCollapse(name, value, r)) return true;
        // A preferred name that did not fit is taken out of the candidates with all its entries,
        // so the second loop does not try it again with a stored value.
        for (int i = candidates.IndexOfName(name); i >= 0; i = candidates.IndexOfName(name)) candidates.Delete(i);
    }
    for (int i = 0; i < candidates.Count(); ++i) {
        std::string name, value;
        candidates.GetNameValue(i, name, value);
        // PATH holds a list of folders, not one folder that a reference could stand for.
        if (name.empty() || SameText(name, "PATH")) continue;
        if (TryCollapse(name, value, r)) return true;
    }
    return false;
}

}  // namespace orvik
