// The project services the main window uses, in their simplest form until the project model
// comes: the project file type, opening a project file as the active project, the default empty
// project, saving and creating project files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/registries/project_hooks.h"
#include "foundation/core/base.h"

namespace orvik {

class IJsonObject;

// A project made from a project file or folder; its settings live in memory.
class TStandInProject : public TCustomProject {
public:
    explicit TStandInProject(const std::string& fileName);
    ~TStandInProject() override;
    std::string GetName() const { return FName; }
    IJsonObject* Settings() const { return FSettings.get(); }
    bool Modified() const { return FModified; }
    void SetModified(bool value) override { FModified = value; }
    // The being-closed flag: set on the old project while another one opens.
    bool Closing = false;
    std::string TypeName;
    // Flags of the opening (4: keep the debugger's output).
    int OpenFlags = 0;

private:
    std::string FName;
    IPtr<IJsonObject> FSettings;
    bool FModified = false;
};

// The program's own project class; new projects are made of the class set by SetNewProjectClass.
class TOrvikProject : public TStandInProject {
public:
    using TStandInProject::TStandInProject;
};
using TProjectClass = std::function<std::shared_ptr<TStandInProject>(const std::string& fileName)>;
// Unset (or cleared): TStandInProject.
void SetNewProjectClass(TProjectClass projectClass);

// The process-wide session settings object (flags that readers of the configuration files see
// while they are set, e.g. "PatchedVer" during the re-read after an update).
IJsonObject& SessionSettings();

// The active project as the stand-in (null when none or when another project class is active).
std::shared_ptr<TStandInProject> GetActiveStandInProject();

// ".orvpr", "orvpr" and "Project files (*.orvpr)|*.orvpr"; the extension is also given to the
// code model.
std::string ProjectFileExtension();
std::string ProjectDefaultExt();
std::string ProjectFileFilter();
void RegisterProjectStandIns();
bool IsProjectFile(const std::string& fileName);

// The registered project types (none here).
void GetProjectTypeList(std::vector<std::string>& dest, bool append);

// Asked before a project opens (the main window installs its CanOpenProject); unset: yes.
void SetProjectOpenQuery(std::function<bool()> query);
// Makes a project of FileName (a project file or a folder) the active one: event 17 for the old
// project, then 19 with the new one's settings and 20. False when refused or the file is gone.
bool OpenProjectFile(const std::string& fileName, const std::string& arg = std::string());
// The default empty project: no file.
void CreateDefaultEmptyProject();
// Closes the active project (event 17) and leaves none.
void CloseActiveProject();
// Saving writes nothing here; true.
bool SaveActiveProject(bool force);
bool SaveActiveProjectAs(const std::string& fileName);
// Writes an empty project file of the type; with Open it becomes the active project.
bool CreateProjectFile(const std::string& fileName, const std::string& typeName, bool open);
// The project file remembered for a folder: none here.
bool GetFolderProjectFile(const std::string& folder, std::string& fileName);

}  // namespace orvik
