// The file names whose changes on disk the window does not report: names the user chose to
// ignore, and names the program is writing itself (counted, as writes may nest).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class TIgnoreList {
public:
    // The program starts writing the file: the name is listed until the matching EndIgnore.
    void BeginIgnore(const std::string& fileName);
    // Ends one BeginIgnore; the name goes when no write is left and the user did not choose it.
    // False when the name is not listed.
    bool EndIgnore(const std::string& fileName);
    // The user's choice to ignore the file (kept through the program's own writes).
    void AddUserChoice(const std::string& fileName);
    // The user's toggle: true when the name is listed afterwards.
    bool Toggle(const std::string& fileName);
    bool Contains(const std::string& fileName) const;
    // Writes under way; -1 when the name is not listed.
    int Counter(const std::string& fileName) const;
    std::vector<std::string> Names() const;
    void Clear() { FEntries.clear(); }

private:
    struct TLess {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct TEntry {
        int Count = 0;
        bool User = false;
    };
    std::map<std::string, TEntry, TLess> FEntries;
};

}  // namespace orvik
