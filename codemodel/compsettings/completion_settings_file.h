// One completion settings file ("codecomp.ini") in memory: its sections, each a completion entry
// whose lines give types to names, looked up by section and name and rewritten when the user
// picks another type for a name.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

struct TCodeCompletionEntry;
struct TCodeCompletionEntryTypeInfo;

// The host kind under which a section's file references are resolved: "lang:host" names the host
// ("ho" + host, ignoring case), "vbs..." and "wsh" the script host, "nodejs", "html", "python"
// theirs, "js" the default host of JavaScript files; 0 for any other name.
uint8_t CodeCompSectionHostKind(const std::string& section);

class TCodeCompletionFile : public TObject {
public:
    // Owner is not used. Loads the file at once when it exists.
    TCodeCompletionFile(TObject* owner, const std::string& fileName, uint8_t level);
    ~TCodeCompletionFile() override;
    TCodeCompletionFile(const TCodeCompletionFile&) = delete;
    TCodeCompletionFile& operator=(const TCodeCompletionFile&) = delete;

    std::string FileName;
    double FileTime = 0;  // the file's time when last loaded
    uint8_t Level = 0;    // 4 program defaults, 3 user, 2 project

    // A new name is stored and, when that file exists, loaded (forced).
    void SetFileName(const std::string& fileName);
    // False when the file is missing, or (without Force) has not changed since the last load.
    bool Load(bool force);
    // Looks Name up in Section; a pending entry is parsed again first. FoundLevel = Level.
    bool FindEntry(const std::string& section, const std::string& name, uint8_t& foundLevel,
                   TCodeCompletionEntryTypeInfo& entry, bool caseSensitive);
    // The type text of the line that lists Name in Section, as the file writes it.
    bool FindEntryLine(const std::string& section, const std::string& name, bool caseSensitive,
                       std::string& typeKey);
    // Moves Name to the line NewType of Section (an empty NewType only removes it), writes the file
    // and loads it again.
    void SetEntryType(const std::string& newType, const std::string& name, bool caseSensitive,
                      const std::string& section);
    // The section names in their sorted order.
    std::vector<std::string> GetSectionNames() const;
    // The file's whole text ("" when it does not exist).
    std::string GetText() const;

private:
    struct TSection;
    TSection* FindSection(const std::string& name) const;

    std::vector<std::unique_ptr<TSection>> Sections;  // sorted by name, ignoring case
};

}  // namespace orvik
