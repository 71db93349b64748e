/*
 * Keeps one map entry per file name with two independent reasons to ignore it: a count of running
 * writes and the user's choice. An entry exists only while at least one of them holds, so Contains
 * needs no more than a lookup; every method that takes a reason away must erase the entry when
 * none is left.
 */
#include "shell/documents/ignore_list.h"

#include "foundation/files/files.h"

namespace orvik {

// Decides which spellings share an entry: names that CompareFileNames finds equal are one key.
bool TIgnoreList::TLess::operator()(std::string_view a, std::string_view b) const {
    return CompareFileNames(a, b) < 0;
}

void TIgnoreList::BeginIgnore(const std::string& fileName) { ++FEntries[fileName].Count; }

bool TIgnoreList::EndIgnore(const std::string& fileName) {
    auto it = FEntries.find(fileName);
    if (it == FEntries.end()) return false;
    // An EndIgnore without a matching begin can meet a name listed only by the user; the count
    // then stays at 0.
    if (it->second.Count > 0) --it->second.Count;
    if (it->second.Count == 0 && !it->second.User) FEntries.erase(it);
    return true;
}

void TIgnoreList::AddUserChoice(const std::string& fileName) { FEntries[fileName].User = true; }

bool TIgnoreList::Toggle(const std::string& fileName) {
    auto it = FEntries.find(fileName);
    if (it != FEntries.end() && it->second.User) {
        it->second.User = false;
        // While the program is still writing the file the entry stays, and the last EndIgnore
        // removes it.
        if (it->second.Count == 0) FEntries.erase(it);
        return false;
    }
    FEntries[fileName].User = true;
    return true;
}

bool TIgnoreList::Contains(const std::string& fileName) const { return FEntries.count(fileName) > 0; }

int TIgnoreList::Counter(const std::string& fileName) const {
    auto it = FEntries.find(fileName);
    return it == FEntries.end() ? -1 : it->second.Count;
}

std::vector<std::string> TIgnoreList::Names() const {
    std::vector<std::string> r;
    for (auto& e : FEntries) r.push_back(e.first);
    return r;
}

}  // namespace orvik
