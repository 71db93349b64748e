// The project model's hooks into the code model.
#include "codemodel/registries/project_hooks.h"

#include "codemodel/projects/project_events.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"

namespace orvik {

namespace {
// Holds the active project, the project-file extension and the data of TProjectBase. The two
// globals are read and replaced under TSharedVarsLock, which the accessor itself does not take, so
// its caller must. A project's names and folders sit behind its own FLock and are returned as
// copies. The setters give folders the trailing delimiter that SplitProjectPath counts on when it
// cuts a name.
std::shared_ptr<TProjectBase>& ActiveProject() {
    static auto* p = new std::shared_ptr<TProjectBase>;  // read by threads that may outlive statics
    return *p;
}
std::string& ProjectExt() {
    static auto* e = new std::string(".prj");
    return *e;
}
}  // namespace

// ---- TProjectBase ----

TProjectBase::TProjectBase() : FFilter(std::make_unique<TProjectItemFilter>()) {}

TProjectBase::~TProjectBase() = default;

std::string TProjectBase::GetRootDir() {
    std::lock_guard g(FLock);
    return FRootDir;
}

std::string TProjectBase::GetWorkingDir() {
    std::lock_guard g(FLock);
    return FWorkingDir.empty() ? FRootDir : FWorkingDir;
}

void TProjectBase::SetWorkingDir(const std::string& value) {
    std::lock_guard g(FLock);
    FWorkingDir = value.empty() ? std::string() : IncludeTrailingPathDelimiter(value);
}

std::string TProjectBase::GetFileName() {
    std::lock_guard g(FLock);
    return FFileName;
}

bool TProjectBase::IsBusy() { return FBusy.load(); }

std::vector<std::string> TProjectBase::GetFolders() {
    std::lock_guard g(FLock);
    if (!FFolders.empty()) return FFolders;
    // Reads the fields directly: GetRootDir and GetFileName would lock FLock again, and std::mutex
    // is not recursive.
    std::string dir = FFileName.empty() ? FRootDir : GetFilePath(FFileName);
    if (dir.empty()) return {};
    return {dir};
}

bool TProjectBase::ContainsFile(const std::string& fileName) {
    std::string relative, root;
    // The filter sees the path with a leading "/": under root "/w/app/", the file
    // "/w/app/src/a.js" is tested as "/src/a.js".
    return SplitProjectPath(fileName, relative, root) && !FFilter->IsExcluded("/" + relative);
}

bool TProjectBase::SplitProjectPath(const std::string& fileName, std::string& relPath, std::string& projectDir) {
    std::string dir = GetRootDir();
    // The name must be longer than the root, so the root folder itself does not count as inside.
    // With "/w/app/" (7 characters), "/w/app/src/a.js" splits into "/w/app" and "src/a.js".
    if (!dir.empty() && fileName.size() > dir.size() && FileNameStartsWith(dir, fileName)) {
        projectDir = fileName.substr(0, dir.size() - 1);
        relPath = fileName.substr(dir.size());
        return true;
    }
    relPath = fileName;
    projectDir.clear();
    return false;
}

void TProjectBase::SetFileName(const std::string& value) {
    std::lock_guard g(FLock);
    FFileName = value;
}

void TProjectBase::SetRootDir(const std::string& value) {
    std::lock_guard g(FLock);
    FRootDir = value.empty() ? std::string() : IncludeTrailingPathDelimiter(value);
}

void TProjectBase::SetFolders(const std::vector<std::string>& value) {
    std::lock_guard g(FLock);
    FFolders.clear();
    // Empty names are dropped; if none remain, GetFolders falls back to the project's own folder.
    for (const std::string& f : value)
        if (!f.empty()) FFolders.push_back(IncludeTrailingPathDelimiter(f));
}

// ---- the active project ----

std::shared_ptr<TProjectBase> GetActiveProject() {
    TSharedVarsLock lock;
    return ActiveProject();
}

void SetActiveProject(std::shared_ptr<TProjectBase> project) {
    // Outlives the locked block, so if this is the last reference the old project is destroyed
    // after the shared lock is released.
    std::shared_ptr<TProjectBase> old;
    {
        TSharedVarsLock lock;
        old = std::exchange(ActiveProject(), std::move(project));
    }
}

std::string GetProjectFileExt() {
    TSharedVarsLock lock;
    return ProjectExt();
}

void SetProjectFileExt(const std::string& ext) {
    TSharedVarsLock lock;
    ProjectExt() = ext;
}

}  // namespace orvik
