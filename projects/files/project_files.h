// Project folders and folder projects, in the least form the project model needs: the "ProjectsDirs"
// setting, the project files found in those folders, the documents folder of default projects, and
// the private folder where folder projects keep their project files.
#pragma once

#include <string>
#include <vector>

#include "projects/files/project_file_list.h"

namespace orvik {

// The folders of "ProjectsDirs" (section "Common" of the user's settings file); true when any.
bool ReadProjectsDirs(std::vector<std::string>& list);
// Writes them as one quoted comma text and forgets the cached project files.
void WriteProjectsDirs(const std::vector<std::string>& list);
// The project files (the project class's extension) in the folders of "ProjectsDirs" and in their
// direct subfolders, refilled when marked dirty (ClearProjectFilesCache marks it). List (may be
// null) receives them, cleared first with Clear; true when there are any.
bool GetProjectFiles(std::vector<std::string>* list, bool clear);
void FindProjectFiles(std::vector<std::string>& list);
void ClearProjectFilesCache();
// Fills the list on a thread of its own (the program's start does, so the first menu finds it
// filled); whether it is filled now.
void RefillProjectFilesInBackground();
bool ProjectFilesCached();
// The user's documents folder + the program's short name + "/".
std::string GetDefaultProjectsFolder();
// The folder where folder projects keep their project files (with its "/").
std::string GetFolderProjectsFolder();
// FileName lies directly in the folder-projects folder.
bool IsFolderProjectFile(const std::string& fileName);
// The folder-projects list, "list.txt": one line "folder=project file name" per folder project.
std::string GetFolderProjectsListName();
// Registers a new folder project for Dir (Name empty: the folder's own name): a unique project file
// name in the folder-projects folder, recorded in "list.txt".
void CreateFolderProject(const std::string& dir, const std::string& name, std::string& projectFile);
// The folder project of Dir; false (ProjectFile empty) when none is recorded or its file is gone.
bool FindFolderProject(const std::string& dir, std::string& projectFile);
// Drops the lines whose project file or folder is gone or whose folder now holds a project file of
// its own, deleting their project files; "list.txt" is written only when a line went.
void CleanProjectsList();


}  // namespace orvik
