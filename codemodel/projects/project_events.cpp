// The project data the code model receives: the recorded root folder and the project filter.
#include "codemodel/projects/project_events.h"

#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"

#include <algorithm>

namespace orvik {

namespace {

std::string& RootFolder() {
    static auto* s = new std::string;  // read by threads that may outlive statics
    return *s;
}

void AddUnique(std::mutex& lock, std::vector<std::string>& list, const std::string& s) {
    if (s.empty()) return;
    std::lock_guard g(lock);
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

}  // namespace

std::string GetProjectRootFolder() {
    TSharedVarsLock lock;
    return RootFolder();
}

void SetProjectRootFolder(const std::string& folder) {
    TSharedVarsLock lock;
    RootFolder() = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

void TProjectFileFilter::AddExcludedFolder(const std::string& name) { AddUnique(FLock, FFolders, name); }

void TProjectFileFilter::AddExcludedMask(const std::string& mask) { AddUnique(FLock, FMasks, mask); }

std::vector<std::string> TProjectFileFilter::GetExcludedFolders() {
    std::lock_guard g(FLock);
    return FFolders;
}

std::vector<std::string> TProjectFileFilter::GetExcludedMasks() {
    std::lock_guard g(FLock);
    return FMasks;
}

bool TProjectFileFilter::IsExcluded(const std::string& relativePath) {
    std::string path = relativePath;
    if (path.empty() || path[0] != '/') path = "/" + path;
    std::vector<std::string> folders = GetExcludedFolders(), masks = GetExcludedMasks();
    // Every folder step of the path (the last step is the file's own name).
    size_t start = 1;
    for (size_t slash = path.find('/', start); slash != std::string::npos; slash = path.find('/', start)) {
        std::string step = path.substr(start, slash - start);
        for (const std::string& f : folders)
            if (!step.empty() && SameText(step, f)) return true;
        start = slash + 1;
    }
    for (const std::string& m : masks)
        if (MatchesMask(path, m)) return true;
    return false;
}

void TProjectFileFilter::Clear() {
    std::lock_guard g(FLock);
    FFolders.clear();
    FMasks.clear();
}

}  // namespace orvik
