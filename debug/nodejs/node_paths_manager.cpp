#include "debug/nodejs/node_paths_manager.h"

#include <filesystem>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

std::atomic<int32_t>& NodeSourceExtractionRunning() {
    static std::atomic<int32_t> running{0};
    return running;
}

TNodeJsPathManager::TNodeJsPathManager(const std::string& mainFile, const std::string& nodeExe) {
    std::string folder = GetFileDir(mainFile);
    while (!folder.empty() && !CheckDirExists(folder)) {
        const std::string up = GetFileDir(folder);
        if (up == folder) break;
        folder = up;
    }
    if (!folder.empty() && ResolvePathLinks(folder, RealFolder)) GivenFolder = folder;
    else if (!folder.empty() && CheckDirExists(folder)) {
        GivenFolder = folder;
        RealFolder = folder;
    }
    std::string core;
    if (IsSameFileName(ExtractFileNameOnly(nodeExe), "node")) GetNodeVersionDataFolderOf(nodeExe, core);
    else GetNodeVersionDataFolder(core);
    if (!core.empty()) {
        core = std::filesystem::path(core).lexically_normal().string();
        CoreFolder = IncludeTrailingPathDelimiter(core);
    }
    int major = 0, minor = 0;
    std::string version;
    if (!nodeExe.empty()) GetNodeVersionOf(nodeExe, version, major, minor);
    FileUrls = major > 10 || (major == 10 && minor > 11);
}

bool TNodeJsPathManager::IsCoreFile(const std::string& fileName) const {
    if (CoreFolder.empty() || fileName.empty()) return false;
    const std::string normal = std::filesystem::path(fileName).lexically_normal().string();
    return FileNameStartsWith(CoreFolder, normal);
}

}  // namespace orvik
