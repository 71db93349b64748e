/*
 * Answers the window's questions about project files by asking the current project class each
 * time, so a newly set class takes effect at once. The session object and folder lookup are passed
 * through.
 */
#include "projects/model/project_services.h"

#include "foundation/files/files.h"
#include "foundation/settings/shared_state.h"
#include "foundation/text/json.h"
#include "projects/files/project_files.h"
#include "projects/model/orvik_project.h"

namespace orvik {

IJsonObject& SessionSettings() {
    // The session object the projects module installs (made on first use before that).
    return *SharedStateObject();
}

std::string ProjectFileExtension() { return GetProjectClass().GetDefaultExt(); }

std::string ProjectDefaultExt() {
    std::string ext = ProjectFileExtension();
    // Drops one leading dot, so ".orvpr" gives "orvpr"; the empty test must come first because
    // ext[0] is read.
    return !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
}

std::string ProjectFileFilter() { return GetProjectClass().GetFileFilter(); }

bool IsProjectFile(const std::string& fileName) { return HasFileExt(fileName, ProjectFileExtension()); }

void RegisterProjectStandIns() { SetOrvikProjectClass(); }

bool GetFolderProjectFile(const std::string& folder, std::string& fileName) { return FindFolderProject(folder, fileName); }

}  // namespace orvik
