// The project model's hooks into the code model.
#include "codemodel/registries/project_hooks.h"

#include "codemodel/projects/project_events.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"

namespace orvik {

namespace {
std::shared_ptr<TCustomProject>& ActiveProject() {
    static auto* p = new std::shared_ptr<TCustomProject>;  // read by threads that may outlive statics
    return *p;
}
std::string& ProjectExt() {
    static auto* e = new std::string(".prj");
    return *e;
}
}  // namespace

// ---- TCustomProject ----

TCustomProject::TCustomProject() : FFilter(std::make_unique<TProjectFileFilter>()) {}

TCustomProject::~TCustomProject() = default;

std::string TCustomProject::GetRootDir() {
    std::lock_guard g(FLock);
    return FRootDir;
}

std::string TCustomProject::GetWorkingDir() {
    std::lock_guard g(FLock);
    return FWorkingDir.empty() ? FRootDir : FWorkingDir;
}

void TCustomProject::SetWorkingDir(const std::string& value) {
    std::lock_guard g(FLock);
    FWorkingDir = value.empty() ? std::string() : IncludeTrailingPathDelimiter(value);
}

std::string TCustomProject::GetFileName() {
    std::lock_guard g(FLock);
    return FFileName;
}

bool TCustomProject::IsBusy() { return FBusy.load(); }

std::vector<std::string> TCustomProject::GetFolders() {
    std::lock_guard g(FLock);
    if (!FFolders.empty()) return FFolders;
    std::string dir = FFileName.empty() ? FRootDir : GetFilePath(FFileName);
    if (dir.empty()) return {};
    return {dir};
}

bool TCustomProject::ContainsFile(const std::string& fileName) {
    std::string relative, root;
    return SplitFileName(fileName, relative, root) && !FFilter->IsExcluded(relative);
}

bool TCustomProject::SplitFileName(const std::string& fileName, std::string& relative, std::string& root) {
    std::string dir = GetRootDir();
    if (!dir.empty() && fileName.size() > dir.size() && FileNameStartsWith(dir, fileName)) {
        root = dir;
        relative = fileName.substr(dir.size());
        return true;
    }
    relative = fileName;
    root.clear();
    return false;
}

void TCustomProject::SetFileName(const std::string& value) {
    std::lock_guard g(FLock);
    FFileName = value;
}

void TCustomProject::SetRootDir(const std::string& value) {
    std::lock_guard g(FLock);
    FRootDir = value.empty() ? std::string() : IncludeTrailingPathDelimiter(value);
}

void TCustomProject::SetFolders(const std::vector<std::string>& value) {
    std::lock_guard g(FLock);
    FFolders.clear();
    for (const std::string& f : value)
        if (!f.empty()) FFolders.push_back(IncludeTrailingPathDelimiter(f));
}

// ---- the active project ----

std::shared_ptr<TCustomProject> GetActiveProject() {
    TSharedVarsLock lock;
    return ActiveProject();
}

void SetActiveProject(std::shared_ptr<TCustomProject> project) {
    std::shared_ptr<TCustomProject> old;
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
