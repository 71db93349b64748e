// Completion gate, item filters and file captions.
#include "codemodel/items/completion_filters.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"

#include <map>
#include <mutex>

namespace orvik {

// Decides whether an item may appear in a completion list and keeps the captions under which files
// are shown. The filter tests flags before names and records a name only on acceptance, so calls
// for one list should share one name list. Captions live in one map for the whole process, read
// and changed under its lock.
bool FilterCompletionItem(const TLangsVarInfRec& item, bool hidePrivate, bool keepInterfaces,
                          TStringListUTF8* excludedNames, bool typeScriptMode) {
    uint32_t mask = ifInternal;
    if (hidePrivate) mask |= ifHidden1 | ifHidden2;
    if (!typeScriptMode) mask |= ifInterface | ifType;
    // Applied last, so interfaces pass even outside TypeScript mode while types stay hidden.
    if (keepInterfaces) mask &= ~uint32_t(ifInterface);
    if (item.Flags & mask) return false;
    if (excludedNames && excludedNames->IndexOf(item.Name) >= 0) return false;
    if ((item.Flags & ifUniqueName) && excludedNames) excludedNames->Add(item.Name);
    return true;
}

bool IsClassLikeItem(const TLangsVarInfRec& item) { return ItemHasMembers(item); }

bool IsFunctionOrClassItem(const TLangsVarInfRec& item) { return IsFunctionOrClass(item); }

bool IsObjectValueItem(const TLangsVarInfRec& item) { return IsObjectValue(item); }

namespace {

struct TCaptions {
    std::mutex Lock;
    // Keys are ordered by CompareFileNames, so spellings it treats as equal share one caption.
    std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> Map{
        [](const std::string& a, const std::string& b) { return CompareFileNames(a, b) < 0; }};
};

TCaptions& Captions() {
    static TCaptions captions;
    return captions;
}

}  // namespace

void GetFileDisplayName(const IPtr<ILangsFile>& file, std::string& name) {
    name.clear();
    if (!file) return;
    name = file->GetFileName();
    TCaptions& c = Captions();
    std::lock_guard lock(c.Lock);
    auto it = c.Map.find(name);
    // Without a registered caption the name keeps the file name set above.
    if (it != c.Map.end()) name = it->second;
}

void SetFileDisplayName(const std::string& fileName, const std::string& caption) {
    TCaptions& c = Captions();
    std::lock_guard lock(c.Lock);
    // An empty caption is never stored, so a lookup cannot return a blank name from here.
    if (caption.empty()) c.Map.erase(fileName);
    else c.Map[fileName] = caption;
}

}  // namespace orvik
