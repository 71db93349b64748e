// What the project model tells the code model through application events: the numbers of the
// project events, the data of a scan step and of a change on disk, the active project's folder, and
// the project filter.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/app_event_ids.h"

namespace orvik {

// Event 30: one entry found by a project scan, or the end of the scan (the project scanner
// derives from it).
struct ScanStepData {
    std::string FullPath;    // folder + name of the entry
    uint32_t Attr = 0;       // 0x10: a folder
    bool Finished = false;   // the walk is over: the last step, with an empty Name
    std::string Name;        // the entry's file name
    std::string Dir;         // its folder, with "/"
    std::string Ext;         // the extension of Name
    bool IsDirectory() const { return (Attr & 0x10) != 0; }
};

// Event 31: a change on disk, as the directory monitor's notifier reports it.
struct FilesChangedData {
    std::string Dir;         // the watched folder
    uint8_t Action = 0;      // 1 added, 2 removed, 3 modified, 4 renamed (old name), 5 renamed (new name)
    std::string FullPath;    // Dir + "/" + RelName
    std::string FileName;    // the name part of RelName
    std::string RelName;     // the name below Dir, with "/"
};

// The active project's folder with its "/" (ActiveProjectDir; empty without a project).
std::string GetProjectRootFolder();

// What a project leaves out, asked with a path relative to the working folder that starts with "/".
// Three thread-safe lists, each sorted: file-name masks (initially "_*"), masks matched against the
// whole relative path (ignoring case), and exact relative paths (the program's file-name compare).
class TProjectItemFilter {
public:
    TProjectItemFilter();
    // Empty arguments are ignored; an entry already present is not added again.
    void AddNameMask(const std::string& mask);
    void AddPathMask(const std::string& mask);
    void AddExcludedPath(const std::string& path);
    void RemoveExcludedPath(const std::string& path);
    std::vector<std::string> GetNameMasks();
    std::vector<std::string> GetPathMasks();
    std::vector<std::string> GetExcludedPaths();
    bool IsExcluded(const std::string& relPath);

private:
    std::mutex FLock;
    std::vector<std::string> FNameMasks;
    std::vector<std::string> FPathMasks;
    std::vector<std::string> FExcludedPaths;
};

}  // namespace orvik
