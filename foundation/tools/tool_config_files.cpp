/*
 * Finds the configuration file and text that apply to an edited file, keeps the last text read,
 * and watches the files it has met for changes. ResolveConfig does the lookup for the public
 * getters: the package member first, then a dedicated file in the folder or its parents, then the
 * user-level file. What it finds by search goes into a sorted watch list, which the timer tick
 * compares with the times on disk. A changed file loses its cached text and is reported on the
 * main thread first, then on the timer thread. FLock guards this shared state and is released
 * before listeners run.
 */
#include "foundation/tools/tool_config_files.h"

#include <algorithm>

#include "foundation/core/active_project.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Turns a mask into a name that can be created: ".eslintrc*" gives ".eslintrc". Only the end is
// cut, so a "*" further in stays.
std::string WithoutMaskTail(std::string name) {
    while (!name.empty() && (name.back() == '*' || name.back() == '?')) name.pop_back();
    return name;
}

// The name goes in as plain text, so a "%" in it is not read as a format. Only the first "%s" is
// filled; a text without one comes back unchanged.
std::string FillName(const char* fmt, const std::string& name) {
    std::string s = fmt;
    size_t p = s.find("%s");
    if (p != std::string::npos) s.replace(p, 2, name);
    return s;
}

// The whole file as it is; empty when missing.
std::string ReadWhole(const std::string& fileName) {
    std::string text;
    if (fileName.empty() || !ReadFileBytes(fileName, text)) text.clear();
    return text;
}

// A tool's file names may be several masks separated by ";" (ESLint reads ".eslintrc*" and
// "eslint.config.*"); the first one names the file the program creates.
std::vector<std::string> SplitMasks(const std::string& names) {
    std::vector<std::string> masks;
    size_t start = 0;
    // For ".eslintrc*;eslint.config.*" (26 characters) the first part ends at 10 and the next
    // starts at 11; the second ends at 26, which puts start at 27 and ends the loop.
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        // Empty parts are dropped, so a doubled or trailing ";" adds no mask. An empty mask would
        // make the parent search below test the folder itself.
        if (end > start) masks.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    return masks;
}

std::string FirstMask(const std::string& names) {
    auto masks = SplitMasks(names);
    return masks.empty() ? std::string() : masks.front();
}

// The first entry matching a mask in the active project's folder; nothing while no project is open.
bool FindInActiveProject(const std::string& names, std::string& fileName) {
    fileName.clear();
    std::string dir = ActiveProjectDir();
    if (dir.empty() || names.empty()) return false;
    for (const std::string& mask : SplitMasks(names))
        if (FindFirstFileInDir(mask, dir, fileName) && CheckFileExists(fileName)) return true;
    // A match that failed CheckFileExists may have left its name here; a false result goes with an
    // empty name.
    fileName.clear();
    return false;
}

// The nearest folder from Dir up holding a file of one of the masks; the masks in order per folder.
bool FindConfigInParentFolders(const std::string& names, const std::string& dir, std::string& fileName) {
    const auto masks = SplitMasks(names);
    // A single mask needs no loop of its own. With several, all are tried in one folder before
    // going up, so a near file of the second mask wins over a parent's file of the first.
    if (masks.size() <= 1) return !masks.empty() && FindFileInParentFolders(masks.front(), dir, fileName);
    fileName.clear();
    std::string folder = ExcludeTrailingPathDelimiter(dir);
    // The climb stops before the root folder, which is not searched.
    while (!folder.empty() && folder != "/") {
        for (const std::string& mask : masks) {
            std::string found;
            if (mask.find_first_of("*?") != std::string::npos) {
                if (FindFirstFileInDir(mask, folder, found)) {
                    fileName = found;
                    return true;
                }
            } else if (CheckFileExists(folder + "/" + mask)) {
                fileName = folder + "/" + mask;
                return true;
            }
        }
        const size_t len = folder.size();
        folder = GetFileDir(folder);
        folder = ExcludeTrailingPathDelimiter(folder);
        // A parent no shorter than its folder means that the path cannot be climbed further;
        // without this test the loop would not end.
        if (folder.size() >= len) break;
    }
    return false;
}

}  // namespace

TCustomConfigFile::TCustomConfigFile(const std::string& toolName, const std::string& fileName)
    : FFileName(fileName), FToolName(toolName) {
    if (fileName.empty()) return;
    std::string profile = IncludeTrailingPathDelimiter(GetUserProfileFolder());
    std::string user;
    bool found = false;
    for (const std::string& mask : SplitMasks(fileName))
        if ((found = FindFirstFileInDir(mask, profile, user))) break;
    // With no file there yet, the user-level file still gets the path it would have:
    // ".eslintrc*;eslint.config.*" gives ".eslintrc" in the profile folder.
    if (!found) user = profile + WithoutMaskTail(FirstMask(fileName));
    SetUserFile(user);
    SetWatching(true);
}

TCustomConfigFile::~TCustomConfigFile() {
    std::lock_guard g(FLock);
    // The base class's own: a descendant's override is gone by now.
    TCustomConfigFile::SetWatching(false);
    FFiles.clear();
}

void TCustomConfigFile::SetWatching(bool value) {
    std::lock_guard g(FLock);
    // A repeated call with the same value stops here, so the handlers are not registered twice.
    if (value == FWatching) return;
    FWatching = value;
    // Built anew on each call, for registering and unregistering alike. The lambdas cannot be
    // compared, so the owner and the name have to stay the same for both.
    TAppEventHandler opened = AppEventProc(this, "config-project-opened", [this](void*, bool&, int&) {
        OnProjectOpened();
    });
    TAppEventHandler tick = AppEventProc(this, "config-timer-tick", [this](void* data, bool&, int&) {
        OnTimerTick(data);
    });
    if (value) {
        RegisterAppEvent(AppEventProjectOpened, opened);
        RegisterAppEvent(AppEventTimerTick, tick);
    } else {
        UnregisterAppEvent(AppEventProjectOpened, opened);
        UnregisterAppEvent(AppEventTimerTick, tick);
    }
}

bool TCustomConfigFile::Watching() {
    std::lock_guard g(FLock);
    return FWatching;
}

std::string TCustomConfigFile::UserFile() {
    std::lock_guard g(FLock);
    return FUserFile;
}

std::string TCustomConfigFile::ProjectFile() {
    std::lock_guard g(FLock);
    return FProjectFile;
}

std::string TCustomConfigFile::ChangedFile() {
    std::lock_guard g(FLock);
    return FChangedFile;
}

std::string TCustomConfigFile::PackageKey() {
    std::lock_guard g(FLock);
    return FPackageKey;
}

void TCustomConfigFile::SetPackageKey(const std::string& key) {
    std::lock_guard g(FLock);
    FPackageKey = key;
}

std::string TCustomConfigFile::DocFile() {
    std::lock_guard g(FLock);
    return FDocFile;
}

void TCustomConfigFile::SetDocFile(const std::string& fileName) {
    std::lock_guard g(FLock);
    FDocFile = fileName;
}

std::vector<std::string> TCustomConfigFile::WatchedFiles() {
    std::lock_guard g(FLock);
    std::vector<std::string> names;
    for (const TWatchedFile& f : FFiles) names.push_back(f.Name);
    return names;
}

void TCustomConfigFile::BeforeCheck(TThread*) {}
void TCustomConfigFile::FileChanged(const std::string&) {}
void TCustomConfigFile::FileChangedSync(const std::string&) {}

// Binary search, which relies on FFiles being sorted by CompareFileNames. When the name is absent,
// the result is the position where AddFile must insert it to keep that order.
int TCustomConfigFile::IndexOfFile(const std::string& name, bool& found) const {
    auto it = std::lower_bound(FFiles.begin(), FFiles.end(), name, [](const TWatchedFile& f, const std::string& n) {
        return CompareFileNames(f.Name, n) < 0;
    });
    found = it != FFiles.end() && CompareFileNames(it->Name, name) == 0;
    return int(it - FFiles.begin());
}

void TCustomConfigFile::AddFile(const std::string& name, TDateTime time) {
    bool found;
    int i = IndexOfFile(name, found);
    // A file already watched keeps its recorded time. ResolveConfig calls this on each lookup, and
    // taking the new time there would hide a change that the tick has not reported yet.
    if (!found) FFiles.insert(FFiles.begin() + i, TWatchedFile{name, time});
}

void TCustomConfigFile::RemoveFile(const std::string& name) {
    bool found;
    int i = IndexOfFile(name, found);
    if (found) FFiles.erase(FFiles.begin() + i);
}

void TCustomConfigFile::SetUserFile(const std::string& path) {
    std::lock_guard g(FLock);
    // The same path again leaves the entry alone; removing and adding it would record the present
    // time and lose a change not yet reported.
    if (!FUserFile.empty() && IsSameFileName(path, FUserFile)) return;
    if (!FUserFile.empty()) RemoveFile(FUserFile);
    FUserFile = path;
    if (CheckFileExists(path)) AddFile(path, GetFileDateTime(path));
}

// The cache holds one file. A lookup that gets the same file again returns the cached text without
// reading, until the timer tick sees a new file time and drops it.
void TCustomConfigFile::ResolveConfig(const std::string& editedFile, std::string& configFile, std::string& text) {
    std::lock_guard g(FLock);
    configFile.clear();
    text.clear();
    bool fromPackage = false;
    std::string dir = GetFileDir(editedFile);
    if (!FPackageKey.empty()) {
        std::string package;
        if (FindFileInParentFolders("package.json", dir, package)) {
            if (!FCachedFile.empty() && IsSameFileName(package, FCachedFile)) {
                text = FCachedText;
                configFile = package;
                fromPackage = true;
            } else {
                IPtr<IJSONData> member;
                // Not valid JSON, or without the member: passed over as if absent.
                if (JsonTextGetData(ReadWhole(package), FPackageKey, member) && member) {
                    text = member->FormatJSON(0, 2);
                    FCachedFile = package;
                    FCachedText = text;
                    configFile = package;
                    fromPackage = true;
                }
            }
        }
    }
    if (!fromPackage && !FFileName.empty()) {
        if (!FindConfigInParentFolders(FFileName, dir, configFile)) configFile.clear();
    }
    // A file found by the search is watched from here on; without a find, the user-level file
    // applies.
    if (!configFile.empty()) AddFile(configFile, GetFileDateTime(configFile));
    else configFile = FUserFile;
    if (!fromPackage) {
        if (!FCachedFile.empty() && IsSameFileName(configFile, FCachedFile)) {
            text = FCachedText;
        } else if (ReadFileBytes(configFile, text)) {
            FCachedFile = configFile;
            FCachedText = text;
        } else {
            // A missing file is not cached: nothing watches it, so its creation would go unseen.
            text.clear();
            FCachedFile.clear();
            FCachedText.clear();
        }
    }
}

std::string TCustomConfigFile::GetConfigFileFor(const std::string& fileName) {
    std::string config, text;
    ResolveConfig(fileName, config, text);
    return config;
}

std::string TCustomConfigFile::GetConfigTextFor(const std::string& fileName) {
    std::string config, text;
    ResolveConfig(fileName, config, text);
    return text;
}

bool TCustomConfigFile::HasProjectConfig(const std::string& folder) {
    // The name "s.f" is a mere placeholder: ResolveConfig uses only the folder of the edited file,
    // and the file need not exist.
    std::string config = GetConfigFileFor(IncludeTrailingPathDelimiter(folder) + "s.f");
    return !IsSameFileName(config, UserFile());
}

void TCustomConfigFile::AddThreadListener(const TAppEventHandler& handler, bool asLast) {
    {
        std::lock_guard g(FLock);
        // An id of 0 means that no listener was ever added, and the tick then fires no event. Once
        // allocated, the id is kept.
        if (FThreadEventId == 0) FThreadEventId = AllocAppEventIds(1);
    }
    RegisterAppEvent(FThreadEventId, handler, asLast);
}

void TCustomConfigFile::RemoveThreadListener(const TAppEventHandler& handler) {
    int id;
    {
        std::lock_guard g(FLock);
        id = FThreadEventId;
    }
    if (id != 0) UnregisterAppEvent(id, handler);
}

void TCustomConfigFile::AddListener(const TAppEventHandler& handler, bool asLast) {
    {
        std::lock_guard g(FLock);
        if (FMainEventId == 0) FMainEventId = AllocAppEventIds(1);
    }
    RegisterAppEvent(FMainEventId, handler, asLast);
}

void TCustomConfigFile::RemoveListener(const TAppEventHandler& handler) {
    int id;
    {
        std::lock_guard g(FLock);
        id = FMainEventId;
    }
    if (id != 0) UnregisterAppEvent(id, handler);
}

std::string TCustomConfigFile::UserEditText() { return FillName(rs_config_user_edit, GetFileName(UserFile())); }

std::string TCustomConfigFile::ProjectMenuText() {
    std::string found;
    if (FindInActiveProject(FFileName, found)) return FillName(rs_config_project_edit, GetFileName(found));
    return FillName(rs_config_project_create, WithoutMaskTail(FirstMask(FFileName)));
}

void TCustomConfigFile::OnProjectOpened() {
    std::lock_guard g(FLock);
    // Nothing to look at while no project is open.
    if (ActiveProjectDir().empty()) return;
    if (!FProjectFile.empty()) RemoveFile(FProjectFile);
    FProjectFile.clear();
    std::string found;
    if (FindInActiveProject(FFileName, found)) {
        FProjectFile = found;
        // Recorded with its present time, so opening a project does not in itself count as a
        // change; a file that turns up later is added by the tick with time 0.
        AddFile(found, GetFileDateTime(found));
    }
}

// Runs on the timer thread in three steps: bring the project file up to date, collect the changed
// files under the lock, then report them one by one without it.
void TCustomConfigFile::OnTimerTick(void* data) {
    TThread* thread = static_cast<TThread*>(data);
    {
        std::lock_guard g(FLock);
        if (!ActiveProjectDir().empty()) {
            std::string found;
            bool exists = FindInActiveProject(FFileName, found);
            if (exists && FProjectFile.empty()) {
                FProjectFile = found;
                AddFile(found, 0);  // time 0: this tick reports it
            } else if (!exists && !FProjectFile.empty()) {
                RemoveFile(FProjectFile);
                FProjectFile.clear();
            }
        }
    }
    BeforeCheck(thread);
    // Leaves before any file time is updated and before Synchronize, which needs the main thread
    // to answer.
    if (AppState.load() & asTerminating) return;
    std::vector<std::string> changed;
    int mainId, threadId;
    {
        std::lock_guard g(FLock);
        for (TWatchedFile& f : FFiles) {
            TDateTime now = GetFileDateTime(f.Name);
            if (DateTimesEqual(now, f.Time)) continue;
            // The new time is stored before reporting, so one change is reported once.
            f.Time = now;
            changed.push_back(f.Name);
            // The cached text goes before any listener runs, so a listener that asks for the
            // configuration text gets the new one.
            if (!FCachedFile.empty() && IsSameFileName(f.Name, FCachedFile)) {
                FCachedFile.clear();
                FCachedText.clear();
            }
        }
        mainId = FMainEventId;
        threadId = FThreadEventId;
    }
    for (const std::string& file : changed) {
        {
            std::lock_guard g(FLock);
            FChangedFile = file;
        }
        // FLock must be free here: this thread waits for the main thread, whose listeners may call
        // methods that take the lock. Being recursive does not help, as that works only within one
        // thread.
        TThread::Synchronize(thread, [this, &file, mainId] {
            FileChangedSync(file);
            if (mainId > 0) FireAppEvent(mainId, this);
        });
        FileChanged(file);
        if (threadId > 0) FireAppEvent(threadId, this);
        // The name is held only while this file's listeners run, on both threads; the next file
        // sets its own.
        std::lock_guard g(FLock);
        FChangedFile.clear();
    }
}

}  // namespace orvik
