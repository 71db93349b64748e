// What the window asks of the project model beside the project class: whether a file is a project
// file, the project's file dialogs' filter and extension, the session object, and the folder
// project of a folder.
#pragma once

#include <string>

namespace orvik {

class IJsonObject;

// The session object (SharedStateObject, installed by the projects module): flags that readers of
// the configuration files see while they are set, e.g. "PatchedVer" during the re-read after an
// update. Main thread.
IJsonObject& SessionSettings();

// The project class's extension (".orvpr"), the same without its dot for file dialogs, and the
// dialogs' filter.
std::string ProjectFileExtension();
std::string ProjectDefaultExt();
std::string ProjectFileFilter();
bool IsProjectFile(const std::string& fileName);
// The program's project class, also for the layers below.
void RegisterProjectStandIns();

// The folder project of a folder (FindFolderProject).
bool GetFolderProjectFile(const std::string& folder, std::string& fileName);

}  // namespace orvik
