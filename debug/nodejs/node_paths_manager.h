// The path manager of node sessions: node's own modules ("node:fs", "fs.js") are files of the
// version data folder of the node that runs the script, and the user's files are named the way node
// names them: by their real path (links resolved), as a "file:///" URL from node 10.12 on and as
// the plain path before. Also the flag of a running core-source extraction.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "debug/paths/paths_manager.h"

namespace orvik {

class TNodeJsPathManager : public TCustomPathsManager {
public:
    TNodeJsPathManager(const std::string& mainFile, const std::string& nodeExe);

    std::string GivenFolder;  // the nearest existing folder on the main file's path
    std::string RealFolder;   // the same with its links resolved; both empty when that fails
    std::string CoreFolder;   // with a trailing "/", ".." resolved
    bool FileUrls = false;
    bool CoreUrls = false;

    void MapUrlToFile(const std::string& url, std::string& fileName) override;
    void MapFileToUrl(const std::string& fileName, std::string& url) override;

    // File lies in the core folder.
    bool IsCoreFile(const std::string& fileName) const;
};

// The "file:///" URL of a path exactly as node's inspector names a script it loaded from it.
std::string NodePathToFileUrl(const std::string& path);
// A URL's decoded path names the file: the same name, or the name with its backslashes read as
// the separators a URL makes of them.
bool SameFileAsUrlPath(const std::string& decodedPath, const std::string& fileName);

// Set while a core-source extraction runs (1), else 0.
std::atomic<int32_t>& NodeSourceExtractionRunning();

}  // namespace orvik
