// What the project model tells the code model through application events: the numbers of the
// project events, the data of a scan step and of a change on disk, the root folder recorded when
// a project loads, and the project filter's lists of excluded folder names and path masks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/app_event_ids.h"

namespace orvik {

// Event 30: one entry found by a project scan, or the end of the scan.
struct ScanStepData {
    std::string FileName;
    uint32_t Attributes = 0;  // bit 4: a folder
    bool EndOfScan = false;
};

// Event 31: a change on disk.
struct FilesChangedData {
    int32_t ChangeKind = 0;  // 1 added, 5 renamed to (the kinds the code model reacts to)
    std::string FileName;
};

// The root folder recorded when a project is loaded (with its "/"; empty without a project).
std::string GetProjectRootFolder();
void SetProjectRootFolder(const std::string& folder);

// The project's file filter: folder names and path masks that the project leaves out. Each list is
// thread-safe; empty strings are ignored, a string already present is not added again.
class TProjectFileFilter {
public:
    void AddExcludedFolder(const std::string& name);
    void AddExcludedMask(const std::string& mask);
    std::vector<std::string> GetExcludedFolders();
    std::vector<std::string> GetExcludedMasks();
    // True when a step of the relative path (folders only) is an excluded folder name or the path
    // ("/" first) matches an excluded mask, both ignoring case.
    bool IsExcluded(const std::string& relativePath);
    void Clear();

private:
    std::mutex FLock;
    std::vector<std::string> FFolders;
    std::vector<std::string> FMasks;
};

}  // namespace orvik
