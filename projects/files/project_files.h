// The least forms of the project model's file services that the main window's Go to Anything
// reads: the project files of the projects folders, the default project file, and the files of
// the active project.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// The project files (the project file extension) one folder level deep in the folders of the
// comma list "ProjectsDirs" of section "Common" of the user's settings file; cached after the
// first call (ClearProjectFilesCache forgets them).
void FindProjectFiles(std::vector<std::string>& list);
void ClearProjectFilesCache();
// The projects folder: the user's documents folder + the program's short name + "/".
std::string GetProjectsFolder();
// The projects folder, "default" and the project file extension.
std::string GetDefaultProjectFileName();
// Adds Folder to the comma list "ProjectsDirs" of section "Common" of the user's settings file
// (sorted, no duplicates).
void AddProjectsDir(const std::string& folder);

// The files of the active project (below its root folder, its filter applied), in a stable order.
class TProjectFiles {
public:
    static std::vector<std::string> GetFiles();
};

}  // namespace orvik
