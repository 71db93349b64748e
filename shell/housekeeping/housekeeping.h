// The start-up housekeeping: a thread that runs once per start beside the main thread and keeps
// the user's installation tidy (App Paths, old profile folders, the per-file state file, leftover
// temporary files, the help references' locations, the project file type). Each step is silent;
// the thread looks at the program's end between its steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/threads/thread.h"

namespace orvik {

// Entries of the per-file state file: a file that exists loses its section when it was last
// written more than Days ago; a file that is gone loses it after MissingDays. Nothing while the
// program ends. The ini file is written back at the end.
void PruneFilesInfo(const std::string& fileName, double days, double missingDays = 7);

// "profiles" of the per-user program folder moves to the vendor's folder, which then loses its
// "profiles" (a link loses only the link).
void RemoveOldProfiles();
// The program under the current user's "App Paths": its full path and folder.
void RegisterAppPaths();
// The scripting reference's location (when found) and the five built-in on-line references.
void UpdateHelpLocations(const std::string& scriptHelp);

// What the housekeeping calls of later parts (unset: nothing), and where it looks for the
// scripting reference.
struct THousekeepingHooks {
    std::function<void(bool loadSaved)> CleanupTempFiles;
    std::function<void()> PurgeDebuggerProfiles;
    std::function<void()> PruneFolderProjects;
    std::function<void()> RegisterProjectFileType;
    // Folders searched for "script56.chm" (unset: the "Help" folders of the Windows and program
    // files mappings).
    std::vector<std::string> ScriptHelpFolders;
};
THousekeepingHooks& HousekeepingHooks();

class TCheckHowAppEndThread : public TThread {
public:
    // A 4 MB stack; frees itself when it ends.
    TCheckHowAppEndThread();
    std::string ScriptHelpFile;
    // The steps run (tests read them).
    std::vector<int> StepsRun;
    // The steps themselves, on the calling thread.
    void RunSteps();

protected:
    void Execute() override;
};

// Starts the housekeeping thread (it frees itself) when enabled: the program enables it, windows
// made by tests run without it.
void StartHousekeeping();
void SetHousekeepingEnabled(bool enabled);

}  // namespace orvik
