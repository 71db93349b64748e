#include "projects/model/project_services.h"

#include <fstream>

#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {


std::function<bool()>& OpenQuery() {
    static std::function<bool()> query;
    return query;
}

}  // namespace

TStandInProject::TStandInProject(const std::string& fileName) : FSettings(NewJsonObject()) {
    bool folder = CheckDirExists(fileName);
    SetFileName(folder ? IncludeTrailingPathDelimiter(fileName) : fileName);
    SetRootDir(folder ? IncludeTrailingPathDelimiter(fileName) : GetFilePath(fileName));
    FName = fileName.empty() ? std::string() : ExtractFileNameOnly(ExcludeTrailingPathDelimiter(fileName));
}

TStandInProject::~TStandInProject() = default;

std::shared_ptr<TStandInProject> GetActiveStandInProject() {
    return std::dynamic_pointer_cast<TStandInProject>(GetActiveProject());
}

std::string ProjectFileExtension() { return ".orvpr"; }
std::string ProjectDefaultExt() { return "orvpr"; }
std::string ProjectFileFilter() { return "Project files (*.orvpr)|*.orvpr"; }
void RegisterProjectStandIns() { SetProjectFileExt(ProjectFileExtension()); }
bool IsProjectFile(const std::string& fileName) { return HasFileExt(fileName, ProjectFileExtension()); }

void GetProjectTypeList(std::vector<std::string>& dest, bool append) {
    if (!append) dest.clear();
}

void SetProjectOpenQuery(std::function<bool()> query) { OpenQuery() = std::move(query); }

void CloseActiveProject() {
    auto old = GetActiveProject();
    if (!old) return;
    if (auto s = std::dynamic_pointer_cast<TStandInProject>(old)) s->Closing = true;
    FireAppEvent(AppEventProjectClosing, old.get());
    SetActiveProject(nullptr);
    SetActiveProjectDir(std::string());
}

namespace {
TProjectClass& NewProjectClass() {
    static TProjectClass cls;
    return cls;
}
std::shared_ptr<TStandInProject> MakeProject(const std::string& fileName) {
    if (const TProjectClass& cls = NewProjectClass()) return cls(fileName);
    return std::make_shared<TStandInProject>(fileName);
}
}  // namespace

IJsonObject& SessionSettings() {
    static IPtr<IJsonObject> settings = NewJsonObject();
    return *settings;
}

void SetNewProjectClass(TProjectClass projectClass) { NewProjectClass() = std::move(projectClass); }

bool OpenProjectFile(const std::string& fileName, const std::string&) {
    if (!CheckFileExists(fileName) && !CheckDirExists(fileName)) return false;
    if (OpenQuery() && !OpenQuery()()) return false;
    CloseActiveProject();
    auto project = MakeProject(fileName);
    SetActiveProject(project);
    SetActiveProjectDir(project->GetRootDir());
    FireAppEvent(AppEventProjectSettingsLoaded, project->Settings());
    FireAppEvent(AppEventProjectOpened, project.get());
    return true;
}

void CreateDefaultEmptyProject() {
    CloseActiveProject();
    auto project = MakeProject(std::string());
    SetActiveProject(project);
    FireAppEvent(AppEventProjectSettingsLoaded, project->Settings());
    FireAppEvent(AppEventProjectOpened, project.get());
}

bool SaveActiveProject(bool) {
    if (auto p = GetActiveStandInProject()) p->SetModified(false);
    return true;
}

bool SaveActiveProjectAs(const std::string&) { return SaveActiveProject(true); }

bool CreateProjectFile(const std::string& fileName, const std::string&, bool open) {
    if (fileName.empty() || CheckDirExists(fileName)) return false;
    if (!ForceDirs(GetFileDir(fileName))) return false;
    {
        std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f << "{}\n";
    }
    return !open || OpenProjectFile(fileName);
}

bool GetFolderProjectFile(const std::string&, std::string& fileName) {
    fileName.clear();
    return false;
}

}  // namespace orvik
