// The path manager of node sessions: where node's own modules are kept as files (the version data
// folder of the node that runs the script) and whether an extraction of them is running. The
// mapping itself is still the base class's.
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

    // File lies in the core folder.
    bool IsCoreFile(const std::string& fileName) const;
};

// Set while a core-source extraction runs (1), else 0.
std::atomic<int32_t>& NodeSourceExtractionRunning();

}  // namespace orvik
