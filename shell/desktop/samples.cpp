/*
 * Installs the sample projects after a version change and feeds the recent projects list and the
 * project folders. The path returned by UnpackSamples suits AddSampleProjects, which does nothing
 * for the empty path of an unchanged version. File system errors go into error codes, so a failed
 * step skips work instead of throwing.
 */
#include "shell/desktop/samples.h"

#include <algorithm>
#include <filesystem>

#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"

namespace fs = std::filesystem;

namespace orvik {

std::string GetSamplesArchiveName() { return GetProgramFolder() + "Samples/Samples.zip"; }

std::string UnpackSamples(const std::string& storedVersion, const std::string& version, const std::string& archive,
                          const std::string& projectsFolder) {
    if (storedVersion == version) return {};
    const std::string unpack = GetAppTempFolder(true) + "Samples";
    std::error_code ec;
    // Leftovers must go first: create_directories returns false for a folder that already exists,
    // which would skip the unpacking below.
    fs::remove_all(unpack, ec);
    if (CheckFileExists(archive) && fs::create_directories(unpack, ec) && UnzipToFolder(archive, unpack)) {
        ForceDirs(projectsFolder);
        CopyDirTree(unpack, projectsFolder, cfFailIfExists);
        const std::string demo = "Samples/html/Simple/Demo.hta";
        // The tree copy above keeps existing files, so this one is copied again with flags 0 to
        // replace the user's copy.
        if (CheckFileExists(IncludeTrailingPathDelimiter(unpack) + demo))
            CopyFileWithFlags(IncludeTrailingPathDelimiter(unpack) + demo, IncludeTrailingPathDelimiter(projectsFolder) + demo,
                              0);
    }
    fs::remove_all(unpack, ec);
    return IncludeTrailingPathDelimiter(projectsFolder) + "Samples/";
}

void AddSampleProjects(const std::string& samplesFolder, const std::string& projectExt, std::vector<std::string>& recent) {
    if (samplesFolder.empty()) return;
    std::vector<std::string> found;
    std::error_code ec;
    // A missing folder or a failed step ends the walk; the files found until then are still used.
    for (auto it = fs::recursive_directory_iterator(samplesFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && HasFileExt(it->path().string(), projectExt)) found.push_back(it->path().string());
    // Directory iteration has no defined order, so sorting makes it predictable which projects get
    // in before the limit.
    std::sort(found.begin(), found.end());
    for (const std::string& f : found) {
        // Tested before each addition, so a list of 50 still takes one more and ends at 51.
        if (recent.size() > 50) break;
        if (std::find(recent.begin(), recent.end(), f) == recent.end()) recent.push_back(f);
    }
}

void MigrateProjectFolders(IFPIniFileUTF8& ini, const std::vector<std::string>& recent,
                           const std::string& defaultProject, const std::function<void(const std::string&)>& addDir) {
    if (ini.ReadBool("Common", "chkLastPrjDirs", false)) return;
    // Written before the loop, so the folders are not added again on a later call even if this one
    // stops halfway.
    ini.WriteBool("Common", "chkLastPrjDirs", true);
    for (const std::string& project : recent) {
        if (IsSameFileName(project, defaultProject)) continue;
        const std::string folder = GetFileDir(project);
        // For "/w/site/a.prj" the project's folder is "/w/site", and "/w" is what gets added.
        const std::string above = GetFileDir(folder);
        if (!above.empty() && addDir) addDir(above);
    }
}

}  // namespace orvik
