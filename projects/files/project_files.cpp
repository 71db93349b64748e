/*
 * Finds project files in the user's configured project folders and manages the projects kept for
 * plain folders. The first half caches one scan in a mutex-guarded optional: GetProjectFiles fills
 * it on first use, and writing the folder setting clears it. The second half maps each plain
 * folder to a project file through "list.txt", loading the whole list, changing it in memory and
 * saving it back. Folder names are stored with links resolved, so lookups must resolve theirs the
 * same way before comparing.
 */
#include "projects/files/project_files.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "codemodel/registries/project_hooks.h"
#include "foundation/core/identity.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

struct TProjectFilesCache {
    std::mutex Lock;
    // Empty means not scanned yet; a scan that found nothing is stored as an empty vector and
    // isn't repeated.
    std::optional<std::vector<std::string>> Files;
};

// Never destroyed: a background refill may still run while the program's statics are destroyed.
TProjectFilesCache& Cache() {
    static TProjectFilesCache& cache = *new TProjectFilesCache;
    return cache;
}

}  // namespace

bool ReadProjectsDirs(std::vector<std::string>& list) {
    // The list is emptied first, so an absent setting gives an empty list and false. The size test
    // below keeps a lone quote from counting as both the opening and the closing one.
    list.clear();
    std::string value = IniReadString(GetUserIniFileName(), "Common", "ProjectsDirs", "");
    // Written enclosed in quotes so that blanks at the ends survive the settings file.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    TStringList dirs;
    dirs.SetCommaText(value);
    for (int i = 0; i < dirs.Count(); ++i)
        if (!dirs[i].empty()) list.push_back(dirs[i]);
    return !list.empty();
}

void WriteProjectsDirs(const std::vector<std::string>& list) {
    TStringList dirs;
    for (const std::string& d : list) dirs.Add(d);
    IniWriteString(GetUserIniFileName(), "Common", "ProjectsDirs", "\"" + dirs.GetCommaText() + "\"");
    // Must follow the write: cleared earlier, the cache could be refilled from the old setting. A
    // scan already running holds the lock, so the clear waits for it and then drops its result.
    ClearProjectFilesCache();
}

bool GetProjectFiles(std::vector<std::string>* list, bool clear) {
    TProjectFilesCache& c = Cache();
    // Held for the whole scan, so a second caller waits and shares the result instead of scanning
    // again. Nothing called under it may take the cache lock, as ClearProjectFilesCache and
    // ProjectFilesCached do.
    std::lock_guard<std::mutex> lock(c.Lock);
    if (!c.Files) {
        std::vector<std::string> found;
        const std::string ext = GetProjectFileExt();
        namespace fs = std::filesystem;
        std::vector<std::string> dirs;
        ReadProjectsDirs(dirs);
        for (const std::string& dir : dirs) {
            // With an error code passed in, a folder that can't be opened gives an empty
            // iteration, and the scan goes on with the next one.
            std::error_code ec;
            std::vector<std::string> inDir;
            // The folder itself and its subfolders (one level deep).
            auto scan = [&](const fs::path& folder) {
                for (const auto& e : fs::directory_iterator(folder, ec))
                    if (e.is_regular_file() && HasFileExt(e.path().string(), ext)) inDir.push_back(e.path().string());
            };
            scan(dir);
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.is_directory()) scan(e.path());
            // Sorted within each configured folder only, so the folders keep the order of the
            // setting.
            std::sort(inDir.begin(), inDir.end());
            found.insert(found.end(), inDir.begin(), inDir.end());
        }
        c.Files = std::move(found);
    }
    if (list) {
        // Without clear, the files are appended to what the caller's list already holds.
        if (clear) list->clear();
        list->insert(list->end(), c.Files->begin(), c.Files->end());
    }
    return !c.Files->empty();
}

void FindProjectFiles(std::vector<std::string>& list) { GetProjectFiles(&list, true); }

void RefillProjectFilesInBackground() {
    // A null list makes the call only fill the cache. If the cache is already filled, no new scan
    // happens.
    RunAsyncProc([](void*) { GetProjectFiles(nullptr, false); }, nullptr, 0, false);
}

bool ProjectFilesCached() {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    return Cache().Files.has_value();
}

void ClearProjectFilesCache() {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    Cache().Files.reset();
}

std::string GetDefaultProjectsFolder() { return GetMyDocumentsFolder() + AppShortName + "/"; }

std::string GetFolderProjectsFolder() {
    return IncludeTrailingPathDelimiter(GetRoamingVendorFolder()) + "temp/" + AppShortName + "/projects/";
}

bool IsFolderProjectFile(const std::string& fileName) {
    // Only files directly in the folder count, not those in its subfolders.
    return FileIsDirectlyInFolder(fileName, ExcludeTrailingPathDelimiter(GetFolderProjectsFolder()));
}

namespace {

// "list.txt" as name=value lines, in file order.
using TLines = std::vector<std::pair<std::string, std::string>>;

TLines LoadList() {
    TLines lines;
    std::string text = LoadTextFile(GetFolderProjectsListName());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        // Splits at the first "=", so a value may contain more of them. Lines with no "=" or with
        // nothing before it are dropped, and the next SaveList leaves them out of the file.
        if (eq != std::string::npos && eq > 0) lines.push_back({line.substr(0, eq), line.substr(eq + 1)});
        start = end + 1;
    }
    return lines;
}

bool SaveList(const TLines& lines) {
    std::string text;
    for (const auto& [name, value] : lines) text += name + "=" + value + "\n";
    return SaveTextFile(GetFolderProjectsListName(), text, true);
}

// The folder with links resolved, without its trailing "/".
std::string ResolvedDir(const std::string& dir) {
    std::string real;
    std::string d = ExcludeTrailingPathDelimiter(dir);
    if (ResolvePathLinks(d, real) && !real.empty()) d = ExcludeTrailingPathDelimiter(real);
    return d;
}

}  // namespace

std::string GetFolderProjectsListName() { return GetFolderProjectsFolder() + "list.txt"; }

// Picks a free project file name for the folder and records it in the list; the project file
// itself isn't written here. An empty name falls back to the last part of the resolved folder.
void CreateFolderProject(const std::string& dir, const std::string& name, std::string& projectFile) {
    const std::string folder = GetFolderProjectsFolder();
    ForceDirs(folder);
    const std::string resolved = ResolvedDir(dir);
    std::string base = name.empty() ? GetFileName(resolved) : name;
    const std::string ext = GetProjectFileExt();
    TLines lines = LoadList();
    // A name another folder's line holds is taken too, also before its file is written.
    auto listed = [&](const std::string& fileName) {
        for (const auto& line : lines)
            if (IsSameFileName(line.second, fileName) && !IsSameFileName(line.first, resolved)) return true;
        return false;
    };
    // Numbering starts at 1: for base "site" with "site1" taken, the result is "site2". The
    // folder's own line doesn't block a name, so a name recorded for it earlier but never written
    // to disk can be chosen again.
    for (int n = 1;; ++n) {
        projectFile = folder + base + std::to_string(n) + ext;
        if (!CheckFileExists(projectFile) && !CheckDirExists(projectFile) && !listed(GetFileName(projectFile))) break;
    }
    // An existing line is changed in place, so a folder created again doesn't get a second line.
    bool replaced = false;
    for (auto& line : lines)
        if (IsSameFileName(line.first, resolved)) {
            line.second = GetFileName(projectFile);
            replaced = true;
        }
    if (!replaced) lines.push_back({resolved, GetFileName(projectFile)});
    SaveList(lines);
}

bool FindFolderProject(const std::string& dir, std::string& projectFile) {
    projectFile.clear();
    const std::string resolved = ResolvedDir(dir);
    // The first line for the folder decides. If its project file is gone, the result is false with
    // an empty projectFile, and the stale line stays until CleanProjectsList drops it.
    for (const auto& [name, value] : LoadList())
        if (IsSameFileName(name, resolved)) {
            projectFile = GetFolderProjectsFolder() + value;
            if (CheckFileExists(projectFile)) return true;
            projectFile.clear();
            return false;
        }
    return false;
}

void CleanProjectsList() {
    TLines lines = LoadList();
    bool dropped = false;
    const std::string folder = GetFolderProjectsFolder();
    const std::string mask = "*" + GetProjectFileExt();
    // Runs from the end so that erasing a line doesn't shift those still to be visited: with three
    // lines, i is 2, 1, 0.
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string file = folder + lines[i].second;
        std::string own;
        // A line stays only while its project file exists, its folder exists and that folder holds
        // no project file of its own. Otherwise both the file and the line go.
        if (CheckFileExists(file) && CheckDirExists(lines[i].first) && !FindFirstFileInDir(mask, lines[i].first, own))
            continue;
        DeleteFileMsg(file, false, false);
        lines.erase(lines.begin() + long(i));
        dropped = true;
    }
    // The list file is rewritten only when a line was dropped.
    if (dropped) SaveList(lines);
}


}  // namespace orvik
