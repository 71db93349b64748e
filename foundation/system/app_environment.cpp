/*
 * Lays three lists of name=value lines over the process environment: the section for all projects,
 * the one for the project type, then the project's own lines, so that a later list wins.
 * ApplyLines notes in Saved what a variable held before its first change, and RestoreSaved plays
 * that map back before the next apply. Changed settings go to the user's ini file first and are
 * then read back from it by the apply. The lock in the state is recursive because functions that
 * hold it call others that take it again.
 */
#include "foundation/system/app_environment.h"

#include <map>
#include <mutex>
#include <optional>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/environment.h"
#include "foundation/system/system_calls.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

const char* const kTag = "app environment";

struct TState {
    std::recursive_mutex Lock;
    std::vector<std::string> ProjectEnvironment;
    // The value each changed variable had before the program changed it; none: it did not exist.
    std::map<std::string, std::optional<std::string>> Saved;
    std::string ProjectType;
};

// The state is never destroyed, so it can still be used while the program's statics are torn down.
// Its address also serves as the owner under which the event handlers are registered and removed.
TState& State() {
    static auto* s = new TState;
    return *s;
}

// The value is copied while the environment lock is held, because a later change of the
// environment may invalidate the pointer from getenv. An unset variable gives nullopt and one set
// to nothing gives "", so that a restore can tell them apart.
std::optional<std::string> ProcessValue(const std::string& name) {
    std::lock_guard<std::mutex> lock(EnvironmentLock());
    const char* v = ::getenv(name.c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Only the first '=' separates: "OPTS=-Dx=1" gives the name OPTS and the value "-Dx=1". A line
// without '=' is a name with an empty value.
void SplitLine(const std::string& line, std::string& name, std::string& value) {
    const size_t eq = line.find('=');
    name = eq == std::string::npos ? line : line.substr(0, eq);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// The lines are copied out so that the ini file is unlocked again before any variable is changed.
std::vector<std::string> SectionLines(const std::string& section) {
    std::vector<std::string> lines;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    if (!ini) return lines;
    IPtr<IFPIniFileUTF8> file = ini->LockIni();
    IPtr<IFPStringListUTF8> values = file->ReadSectionValues(section);
    ini->UnlockIni();
    if (values)
        for (int i = 0; i < values->Count(); ++i) lines.push_back((*values)[i]);
    return lines;
}

// Applies the lines; a "PATH" line is kept in Path for the end.
void ApplyLines(const std::vector<std::string>& lines, std::optional<std::string>& path) {
    TState& s = State();
    for (const std::string& line : lines) {
        std::string name, value;
        SplitLine(line, name, value);
        name = Trim(name);
        if (name.empty()) continue;
        // Only the first change is noted. If X was "1" at start, a section sets "2" and the
        // project "3", Saved keeps "1"; noting it again would make the program's own "2" the value
        // to restore.
        if (!s.Saved.count(name)) s.Saved[name] = ProcessValue(name);
        if (SameText(name, "PATH")) {
            // A PATH line from a later list takes the place of an earlier one; the folders of the
            // two are not joined.
            path = value;
            continue;
        }
        SetEnvVar(name, value);
    }
}

// Expects the previous apply to be undone already; otherwise folders added to PATH before would
// still be there.
void ApplyCurrent() {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    std::optional<std::string> path;
    ApplyLines(SectionLines("Environment"), path);
    if (!s.ProjectType.empty()) ApplyLines(SectionLines("Environment_" + s.ProjectType), path);
    ApplyLines(s.ProjectEnvironment, path);
    // PATH comes last, so its text is expanded after the variables of all three lists have been
    // set.
    if (path) {
        // ApplyLines saves under the line's own spelling, so after a line such as "Path=..." the
        // real PATH must be noted here before it changes.
        if (!s.Saved.count("PATH")) s.Saved["PATH"] = ProcessValue("PATH");
        for (const std::string& folder : SplitToArray(ExpandEnvVars(*path), EnvPathSep, true))
            if (!Trim(folder).empty()) AddFolderToEnvPath(Trim(folder));
    }
}

// The caller holds the state's lock. Clearing the map lets the next apply note the restored values
// afresh.
void RestoreSaved() {
    TState& s = State();
    for (const auto& [name, value] : s.Saved) {
        if (value) SetEnvVar(name, *value);
        else DeleteEnvVar(name);
    }
    s.Saved.clear();
}

}  // namespace

std::string GetEnvSectionName(int kind, const std::string& typeName) {
    return kind == 2 ? "Environment_" + typeName : std::string("Environment");
}

bool SetAppEnvVar(const std::string& name, const std::string& value, int kind, const std::string& typeName) {
    if (kind == 1) return true;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    {
        IPtr<IFPIniFileUTF8> file = ini->LockIni();
        file->WriteString(GetEnvSectionName(kind, typeName), name, value);
        file->UpdateFile();
        ini->UnlockIni();
    }
    // Applied after UnlockIni, since SectionLines locks the same ini file to read the new value
    // back.
    ApplyAppEnvironment();
    return true;
}

void AddAppEnvPath(const std::string& folder, int kind, const std::string& typeName) {
    if (kind == 1 || folder.empty()) return;
    const std::string section = GetEnvSectionName(kind, typeName);
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    {
        IPtr<IFPIniFileUTF8> file = ini->LockIni();
        std::string path = file->ReadString(section, "PATH", std::string());
        // A folder already listed ends the call with nothing written and nothing applied.
        if (PathListItemPos(folder, path) != std::string::npos) {
            ini->UnlockIni();
            return;
        }
        // An empty PATH gets the folder alone, without a leading separator.
        file->WriteString(section, "PATH", path.empty() ? folder : path + EnvPathSep + folder);
        file->UpdateFile();
        ini->UnlockIni();
    }
    ApplyAppEnvironment();
}

void ApplyAppEnvironment() {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    // Not RestoreProcessEnvironment, which would also empty the active project's list that
    // ApplyCurrent is about to use.
    RestoreSaved();
    ApplyCurrent();
}

void ApplyAppEnvironmentFor(TJSONConfig* project) {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    // This empties the project's list as well, so a project without an "Environment" array does
    // not inherit the lines of the one before it. With a null project the type becomes empty too,
    // and only the general section is applied.
    RestoreProcessEnvironment();
    s.ProjectType = project ? project->ReadString("/type", "") : std::string();
    if (project) {
        project->PushKey();
        if (project->OpenArray("/Environment", false)) project->ReadArrayStrings(s.ProjectEnvironment);
        project->PopKey();
    }
    ApplyCurrent();
}

void RestoreProcessEnvironment() {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    s.ProjectEnvironment.clear();
    RestoreSaved();
}

std::vector<std::string> GetProjectEnvironment() {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    return s.ProjectEnvironment;
}

// Only stores the lines; the process sees them at the next ApplyAppEnvironment.
void SetProjectEnvironment(const std::vector<std::string>& lines) {
    TState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.Lock);
    s.ProjectEnvironment = lines;
}

void RegisterAppEnvironmentEvents() {
    RegisterAppEvent(AppEventProjectSettingsLoaded, AppEventProc(&State(), kTag, [](void* data, bool&, int&) {
                         ApplyAppEnvironmentFor(static_cast<TJSONConfig*>(data));
                     }));
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(&State(), kTag, [](void* data, bool&, int&) {
                         auto* store = static_cast<TJSONConfig*>(data);
                         const std::vector<std::string> lines = GetProjectEnvironment();
                         if (!store || lines.empty()) return;
                         store->PushKey();
                         if (store->OpenArray("/Environment", true)) store->AddArrayStrings(lines);
                         store->PopKey();
                     }));
}

void UnregisterAppEnvironmentEvents() {
    // The handlers go first, so that no event can apply variables again after the restore.
    UnregisterAppEventObject(&State());
    RestoreProcessEnvironment();
}

}  // namespace orvik
