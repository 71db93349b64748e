/*
 * Runs the tidying steps of a start in a fixed order. StartHousekeeping makes the thread if
 * enabled, and its RunSteps calls the functions here, the installed hooks and a folder search
 * whose result is passed to UpdateHelpLocations. The program's end is read from the shared
 * AppState flags between steps, so a closing program skips the later ones. Exceptions while the
 * ini files are edited or written are logged and do not stop the following steps. Hooks run on the
 * thread that calls RunSteps, so they must be set before the start and be able to work off the
 * main thread.
 */
#include "shell/housekeeping/housekeeping.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "documents/text/file_state.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/system_helpers.h"
#include "platform/registry/registry.h"
#include "shell/help/help_system.h"
#include "ui/help/help_locations.h"

namespace orvik {

namespace {

bool Ending() { return (AppState.load() & asTerminating) != 0; }

// Uses lstat, which looks at the link itself; stat would follow it and report the target. A path
// that does not exist gives false.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

THousekeepingHooks& HousekeepingHooks() {
    static THousekeepingHooks hooks;
    return hooks;
}

// With 70 and 7 days, a section written 10 days ago stays if its file exists (10 is not over 70)
// and goes if the file is missing (10 is over 7).
void PruneFilesInfo(const std::string& fileName, double days, double missingDays) {
    if (Ending()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(fileName);
    if (!ini) return;
    const double now = NowAsDayCount();
    try {
        // The loop walks this separate list of names, so erasing sections from the ini does not
        // shift its index.
        IPtr<IFPStringListUTF8> sections = NewStringListUTF8(false, false);
        ini->ReadSections(sections.get());
        for (int i = 0; i < sections->GetCount(); ++i) {
            const std::string name = sections->Get(i);
            // Each entry by its own file's state: a missing file does not shorten the others' time.
            const double limit = CheckFileExists(name) ? days : missingDays;
            // A limit of zero or less turns pruning off for that group of files.
            if (limit <= 0) continue;
            // A section without "DT" counts as written on day 0 and so is far over an ordinary
            // limit.
            const double written = ini->ReadFloat(name, "DT", 0);
            if (now - written > limit) ini->EraseSection(name);
        }
    } catch (const std::exception& e) {
        LogError("Pruning " + fileName + ": " + e.what());
    }
    // A try of its own, so that sections erased before a failure above are still written back.
    try {
        ini->UpdateFile();
    } catch (const std::exception& e) {
        LogError("Pruning " + fileName + ": " + e.what());
    }
}

void RemoveOldProfiles() {
    const std::string own = GetRoamingAppFolder() + "profiles";
    const std::string vendor = GetRoamingVendorFolder() + "profiles";
    auto drop = [](const std::string& folder) {
        // The link test comes first, so that for a link only the link is removed and the folder it
        // points to keeps its contents.
        if (IsLink(folder)) ::unlink(folder.c_str());
        else if (CheckDirExists(folder)) DeleteDir(folder);
    };
    // The move cannot land on a folder that is there: the vendor's goes first, as it would after.
    if (IsLink(own)) {
        ::unlink(own.c_str());
    } else if (CheckDirExists(own)) {
        drop(vendor);
        RenameFileMsg(own, vendor);
    }
    // Runs on every path: after a move it deletes the folder that was just moved, so the old
    // profiles do not remain at the new place either.
    drop(vendor);
}

void RegisterAppPaths() {
    std::string exe = GetFullPath("/proc/self/exe");
    // The /proc entry is a link to the running program; the key name and both values need the real
    // path behind it.
    ResolvePathLinksInPlace(exe);
    HKEY key = 0;
    const std::string path = "Software/Microsoft/Windows/CurrentVersion/App Paths/" + GetFileName(exe);
    if (RegCreateKey(HKEY_CURRENT_USER, path, KEY_WRITE, key) != 0) return;
    TRegValue value;
    value.Type = REG_SZ;
    value.Text = exe;
    RegSetValue(key, value);
    // The same structure is reused, so the type stays REG_SZ and only name and text change for the
    // second value.
    value.Name = "Path";
    value.Text = ExcludeTrailingPathDelimiter(GetFileDir(exe));
    RegSetValue(key, value);
    RegCloseKey(key);
}

void UpdateHelpLocations(const std::string& scriptHelp) {
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetVendorCommonIniFileName());
    if (!ini) return;
    try {
        if (!scriptHelp.empty()) {
            AppendHelpHistory("script56", scriptHelp, *ini);
            // The found path goes into the history each time but becomes the setting only where
            // none is stored, so a chosen location is not overwritten.
            if (ini->ReadString("Help", "Script56", "").empty()) ini->WriteString("Help", "script56", scriptHelp);
        }
        for (const char* name : {"htm4.01", "css2.1", "extjs", "jquery", "jqueryui"})
            SetDefaultHelpPath(name, *ini);
    } catch (const std::exception& e) {
        LogError("Help locations: " + std::string(e.what()));
    }
    try {
        ini->UpdateFile();
    } catch (const std::exception& e) {
        LogError("Help locations: " + std::string(e.what()));
    }
}

TCheckHowAppEndThread::TCheckHowAppEndThread() : TThread(4 * 1024 * 1024) { SetFreeOnTerminate(true); }

void TCheckHowAppEndThread::Execute() { RunSteps(); }

// StepsRun shows how far a run came: 1 to 4 when the program was ending at the first check, 1 to 5
// after a full run. A number means the step was passed, even if its hook was unset.
void TCheckHowAppEndThread::RunSteps() {
    THousekeepingHooks& hooks = HousekeepingHooks();
    RegisterAppPaths();
    StepsRun.push_back(1);
    RemoveOldProfiles();
    StepsRun.push_back(2);
    PruneFilesInfo(GetFilesInfoFileName(), 70);
    StepsRun.push_back(3);
    if (hooks.PruneFolderProjects) hooks.PruneFolderProjects();
    StepsRun.push_back(4);
    if (Ending()) return;
    if (hooks.CleanupTempFiles) hooks.CleanupTempFiles(true);
    if (hooks.PurgeDebuggerProfiles) hooks.PurgeDebuggerProfiles();
    // This platform counts as version 10 or later: no MSDN lookup.
    std::vector<std::string> folders = hooks.ScriptHelpFolders;
    if (folders.empty()) folders = {IncludeTrailingPathDelimiter(GetWindowsFolder()) + "Help",
                                      IncludeTrailingPathDelimiter(GetProgramFilesFolder()) + "Help"};
    TScriptHelpSearch search;
    for (const std::string& folder : folders) {
        // The first folder that yields a result ends the search, so the order of the folders is
        // their priority.
        if (Ending() || !search.Result.empty()) break;
        if (!CheckDirExists(folder)) continue;
        TPelmoraEnumFiles e;
        e.MaxDepth = 5;
        e.AddDir(folder);
        e.EnumWithProc(IsScriptHelpFile, &search);
    }
    ScriptHelpFile = search.Result;
    if (Ending()) return;
    // An empty path is fine here: the scripting reference is then skipped and the other references
    // still get their defaults.
    UpdateHelpLocations(ScriptHelpFile);
    if (hooks.RegisterProjectFileType) hooks.RegisterProjectFileType();
    StepsRun.push_back(5);
}

namespace {
std::atomic<bool> GHousekeepingEnabled{false};
}

void SetHousekeepingEnabled(bool enabled) { GHousekeepingEnabled = enabled; }

// The thread frees itself, so the pointer must not be used after Start. Each call while enabled
// starts another thread.
void StartHousekeeping() {
    if (!GHousekeepingEnabled.load()) return;
    auto* thread = new TCheckHowAppEndThread();
    thread->Start();
}

}  // namespace orvik
