// The completion settings helper: the program's, the user's and the active project's completion
// settings files together with a file's own entries; answers which type a name has at a place and
// stores the user's choice. One process-wide object.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class ILangsFileItems;
class TCodeCompletionFile;
class TJSONConfig;
struct TLangsVarInfRec;

class TCodeCompletionHelper : public TObject {
public:
    // Registers the handlers of the project's opened and saving events.
    TCodeCompletionHelper();
    // Unregisters every handler and frees the files (the temporary project file is deleted).
    ~TCodeCompletionHelper() override;
    TCodeCompletionHelper(const TCodeCompletionHelper&) = delete;
    TCodeCompletionHelper& operator=(const TCodeCompletionHelper&) = delete;

    uint8_t Language = 0;
    uint8_t Host = 0;
    std::unique_ptr<TCodeCompletionFile> ProgramFile, UserFile, ProjectFile;
    // [0] "lang:host", [1] "lang", [2] "host", [3] "lang_core"
    std::string SectionNames[4];
    bool CaseSensitive = false;

    // Makes the three files on first use and starts watching the timer tick.
    void EnsureFiles();
    void SetUserFileName(const std::string& fileName);
    void GetUserFileName(std::string& fileName);
    void GetProgramFileName(std::string& fileName);
    void GetProjectFileName(std::string& fileName);
    // The type that the settings give Name in Items (Language: the language at the place); Item gets
    // it as an object type, flag 0x40, the source level in Marker (1 the file's own entries, else the
    // file's level) and the type-library index in TypeIndex.
    bool FindEntryTypes(const std::string& name, TLangsVarInfRec& item, uint8_t language,
                        const IPtr<ILangsFileItems>& items);
    bool FindEntryTypeName(const std::string& name, std::string& typeName, uint8_t language,
                           const IPtr<ILangsFileItems>& items);
    // Stores NewType for Name at Level (2 project, 3 and 4 user); an empty NewType removes Name from
    // every section that applies.
    void SetEntryType(uint8_t level, const IPtr<ILangsFileItems>& items, uint8_t language, const std::string& newType,
                      const std::string& name, const IPtr<ILangsFileItems>& contextItems);

    void SetLanguage(uint8_t language);
    void SetHost(uint8_t host);

    // The project's settings were loaded: its completion settings go into the project file.
    void ProjectOpened(TJSONConfig* config);
    // The project is being saved: the project file's text goes into its settings.
    void ProjectSaving(TJSONConfig* config);
    // Reloads the files changed on disk; when any was reloaded every cached model is marked for a
    // full parse. True when a file was reloaded. Main thread.
    bool CheckFilesChanged();

private:
    // Name has a type-library line in "TypeLib" and the current host looks that section up.
    bool HasTypeLibEntry(const std::string& name);
    void RemoveEntryType(TCodeCompletionFile* target, const IPtr<ILangsFileItems>& items, const std::string& name);
    void OnTimerTick(void* data, bool& stop, int& result);

    std::recursive_mutex FLock;
    // Expires with the helper: a tick check queued for the main thread looks at it first.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    bool FFilesMade = false;
    bool FTickRegistered = false;
};

// The project-settings key that holds the project's completion settings.
inline constexpr const char* CodeCompProjectKey = "ini/codecompletion";

// The one helper (nil before CreateCodeCompletionHelper and after FreeCodeCompletionHelper).
TCodeCompletionHelper* GetCodeCompletionHelper();
void CreateCodeCompletionHelper();
void FreeCodeCompletionHelper();

}  // namespace orvik
