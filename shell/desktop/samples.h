// The sample projects: unpacked into the user's projects folder once per program version and
// offered in the recent projects list; and, once, the folders of the recent projects added to the
// project folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class IFPIniFileUTF8;

// Program folder + "Samples/Samples.zip".
std::string GetSamplesArchiveName();

// When StoredVersion differs from Version: the archive is unpacked into a temporary folder, its
// tree copied into ProjectsFolder without overwriting the user's files ("html/Simple/Demo.hta" is
// always replaced), and the temporary folder removed. Returns the samples folder
// (ProjectsFolder + "Samples/") when the version differed, empty otherwise.
std::string UnpackSamples(const std::string& storedVersion, const std::string& version, const std::string& archive,
                          const std::string& projectsFolder);

// Appends the project files below SamplesFolder (sorted by name) to Recent, while it holds 50 or
// fewer entries, skipping ones it holds.
void AddSampleProjects(const std::string& samplesFolder, const std::string& projectExt, std::vector<std::string>& recent);

// Once ("chkLastPrjDirs" of "Common" set first): for each recent project but the default one, the
// folder above its folder goes to AddDir.
void MigrateProjectFolders(IFPIniFileUTF8& ini, const std::vector<std::string>& recent,
                           const std::string& defaultProject, const std::function<void(const std::string&)>& addDir);

}  // namespace orvik
