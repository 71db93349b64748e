// Project breakpoints: the session store's sections written into the project file under
// "debug/breakpoints" (one object per file, named relative to the project folder) and into the
// persistent store, and read back when the project loads.
#include "debug/breakpoints/breakpoint_projects.h"

#include <algorithm>

#include "codemodel/registries/project_hooks.h"
#include "debug/actions/server_paths.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"

namespace orvik {

namespace {

constexpr const char* kKey = "/debug/breakPoints";

// The closing "/" keeps prefix tests to whole folder names: "/srv/app/" does not match
// "/srv/app2/a.js", as "/srv/app" would. An empty folder stays empty, because a lone "/" would
// mean the root.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Returns a copy of the names, so callers can erase sections while they loop over it.
std::vector<std::string> Sections(IFPIniFileUTF8& ini) {
    std::vector<std::string> names;
    IPtr<IFPStringListUTF8> list = ini.ReadSections();
    for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->Get(i));
    return names;
}

// Splits at the first "=", so a condition may contain more of them: "12=1,3,a==b" gives the key
// "12" and the value "1,3,a==b". Items without "=" are dropped.
std::vector<std::pair<std::string, std::string>> SectionValues(IFPIniFileUTF8& ini, const std::string& section) {
    std::vector<std::pair<std::string, std::string>> values;
    IPtr<IFPStringListUTF8> list = ini.ReadSectionValues(section);
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const std::string item = list->Get(i);
        const size_t eq = item.find('=');
        if (eq != std::string::npos) values.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return values;
}

}  // namespace

// Empty when there is neither an active root nor a file name, as with a project not saved yet; the
// callers then work with the file names as they stand.
std::string ProjectBreakpointsFolder(TJSONConfig& project) {
    if (auto active = GetActiveProject()) {
        const std::string root = active->GetRootDir();
        if (!root.empty()) return WithSlash(root);
    }
    const std::string& file = project.GetFilename();
    return file.empty() ? std::string() : WithSlash(GetFileDir(file));
}

void SaveProjectBreakpoints(TJSONConfig& project, const std::string& projectFolder) {
    const std::string folder = WithSlash(projectFolder);
    TBreakpointStore session;
    // Both stores stay locked until the function returns. LoadProjectBreakpoints locks them in the
    // same order, session first; keep it so, or two threads could wait for each other.
    TBreakpointStore persistent(PersistentBreakpointStoreName());
    const std::vector<std::string> files = Sections(session.Ini());
    // The key is written whole each time, so breakpoints removed since the last save stay removed;
    // so do the persistent store's sections of the project's files that the session no longer has.
    project.CloseKey();
    project.DeletePath(kKey);
    // Without a folder there is no way to tell which stored files belong to the project, so old
    // sections are left alone.
    if (!folder.empty())
        for (const std::string& old : Sections(persistent.Ini()))
            if (FileNameStartsWith(folder, old) && std::find(files.begin(), files.end(), old) == files.end())
                persistent.Ini().EraseSection(old);
    for (const std::string& file : files) {
        const auto values = SectionValues(session.Ini(), file);
        // Emptied before the rewrite, so lines that lost their breakpoint do not survive among the
        // new ones.
        persistent.Ini().EraseSection(file);
        // The full path is opened again for each file because OpenMember has moved into the object
        // of the previous one.
        project.OpenKey(kKey, true);
        project.OpenMember(folder.empty() ? file : RelativeToFolder(file, folder), true);
        for (const auto& [key, value] : values) {
            project.WriteString(key, value);
            persistent.Ini().WriteString(file, key, value);
        }
    }
    project.CloseKey();
    // Flushed once, after all sections are in place.
    persistent.Ini().UpdateFile();
}

void LoadProjectBreakpoints(TJSONConfig& project, const std::string& projectFolder) {
    const std::string folder = WithSlash(projectFolder);
    TBreakpointStore session;
    // Done before any source is looked at, so breakpoints of the project loaded before are gone
    // even when this one has none.
    for (const std::string& s : Sections(session.Ini())) session.Ini().EraseSection(s);
    project.CloseKey();
    // The key decides by being there, not by its contents: an empty one means no breakpoints, and
    // the persistent store is not consulted.
    if (project.TryOpenKey(kKey, false)) {
        std::vector<std::string> names;
        project.ReadSubKeyNames(names);
        for (const std::string& name : names) {
            // A project file made on Windows names its files with "\".
            std::string rel = name;
            std::replace(rel.begin(), rel.end(), '\\', '/');
            // With the folder "/srv/app/", the name "js\a.js" becomes "/srv/app/js/a.js". Absolute
            // names, and all names when there is no folder, are used unresolved.
            const std::string file = IsAbsolutePath(rel) || folder.empty() ? rel : ResolveRelativeFileName(rel, folder);
            // A skipped file does not get into the session store, so the next save no longer
            // writes it to the project either.
            if (!CheckFileExists(file)) continue;
            project.OpenKey(kKey, false);
            // Opened by the name as it is spelled in the project, since the converted one would
            // not find a member written with "\".
            if (!project.OpenMember(name, false)) continue;
            for (const auto& [key, value] : project.ReadMemberValues()) session.Ini().WriteString(file, key, value);
        }
        project.CloseKey();
        return;
    }
    // An empty prefix could not restrict the persistent store to this project's files.
    if (folder.empty()) return;
    TBreakpointStore persistent(PersistentBreakpointStoreName());
    for (const std::string& file : Sections(persistent.Ini()))
        if (FileNameStartsWith(folder, file))
            for (const auto& [key, value] : SectionValues(persistent.Ini(), file)) session.Ini().WriteString(file, key, value);
}

void SaveProjectBreakpoints(TJSONConfig& project) { SaveProjectBreakpoints(project, ProjectBreakpointsFolder(project)); }

void LoadProjectBreakpoints(TJSONConfig& project) { LoadProjectBreakpoints(project, ProjectBreakpointsFolder(project)); }

// Each handler calls the overload that works out the folder itself, so the folder is the one valid
// at the time of the event, not at installation.
void InstallProjectBreakpoints() {
    DebuggerManager().OnSaveProject = [](TJSONConfig& project) { SaveProjectBreakpoints(project); };
    DebuggerManager().OnLoadProject = [](TJSONConfig& project) { LoadProjectBreakpoints(project); };
}

}  // namespace orvik
