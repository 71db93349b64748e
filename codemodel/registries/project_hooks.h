// What the code model asks of the project model, which lives in a higher layer and installs
// itself here: the active project, its containment test and root folder, the project file's
// extension. Without a project model no project is active.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class TProjectItemFilter;

// The project as the layers below the project model see it: the project model's TCustomProject
// takes it as its second base. Its data (file name, root folder, folders, busy flag, filter) is set
// by the project model; the operations may be replaced by a subclass.
class TProjectBase {
public:
    TProjectBase();
    virtual ~TProjectBase();
    // True when FileName lies under the project's root and the project's filter does not exclude
    // its relative path ("/" and the rest).
    virtual bool ContainsFile(const std::string& fileName);
    // The root folder with its trailing "/".
    virtual std::string GetRootDir();
    virtual void SetModified(bool value) {}
    // The project's folders; the project's own folder (with its "/") when it lists none.
    virtual std::vector<std::string> GetFolders();
    virtual std::string GetFileName();
    // The folder tools run in (with its trailing "/"): the root folder unless one was set.
    virtual std::string GetWorkingDir();
    // True while the project loads or saves.
    virtual bool IsBusy();

    // Under the root: RelPath is the rest of the name, ProjectDir the root part without its "/",
    // true. Otherwise RelPath is the whole name, ProjectDir empty, false.
    bool SplitProjectPath(const std::string& fileName, std::string& relPath, std::string& projectDir);
    TProjectItemFilter& GetFilter() { return *FFilter; }

    void SetFileName(const std::string& value);
    void SetRootDir(const std::string& value);
    void SetFolders(const std::vector<std::string>& value);
    void SetWorkingDir(const std::string& value);
    void SetBusy(bool value) { FBusy = value; }

private:
    mutable std::mutex FLock;
    std::string FFileName;
    std::string FRootDir;
    std::string FWorkingDir;
    std::vector<std::string> FFolders;
    std::atomic<bool> FBusy{false};
    std::unique_ptr<TProjectItemFilter> FFilter;
};

// The active project (nil when none), read and set under the shared-variable lock.
std::shared_ptr<TProjectBase> GetActiveProject();
void SetActiveProject(std::shared_ptr<TProjectBase> project);

// The extension of project files of the program's project class (".prj" until one is installed).
std::string GetProjectFileExt();
void SetProjectFileExt(const std::string& ext);

}  // namespace orvik
