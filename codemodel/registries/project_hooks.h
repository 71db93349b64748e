// What the code model asks of the project model, which lives in a higher layer and installs
// itself here: the active project, its containment test and root folder, the project file's
// extension. Without a project model no project is active.
#pragma once

#include <memory>
#include <string>

namespace orvik {

class TCustomProject {
public:
    virtual ~TCustomProject() = default;
    // True when FileName lies under the project's root and the project's filter does not exclude it.
    virtual bool ContainsFile(const std::string& fileName) = 0;
    // The root folder with its trailing "/".
    virtual std::string GetRootDir() = 0;
    virtual void SetModified(bool value) = 0;
};

// The active project (nil when none), read and set under the shared-variable lock.
std::shared_ptr<TCustomProject> GetActiveProject();
void SetActiveProject(std::shared_ptr<TCustomProject> project);

// The extension of project files of the program's project class (".prj" until one is installed).
std::string GetProjectFileExt();
void SetProjectFileExt(const std::string& ext);

}  // namespace orvik
