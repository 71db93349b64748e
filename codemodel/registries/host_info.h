// The host-kind registry: which program runs a file (by file-name masks, project-relative path
// masks and folders), the host folder of each host kind and the folders where a host's modules live.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvik {

class ILangsFile;
class TThreadStringListUTF8;

class THostInfo {
public:
    THostInfo();
    ~THostInfo();
    THostInfo(const THostInfo&) = delete;
    THostInfo& operator=(const THostInfo&) = delete;

    // A file whose name part matches Mask belongs to HostKind. An empty Mask adds nothing.
    void AddHostFileMask(const std::string& mask, uint8_t hostKind);
    // A file whose name relative to the active project folder matches Mask ("*" also spans "/").
    void AddHostPathMask(const std::string& mask, uint8_t hostKind);
    // A file anywhere below Folder belongs to HostKind; Folder is kept as given.
    void AddHostFileFolder(const std::string& folder, uint8_t hostKind);
    // A folder in which the host's modules live; stored with a trailing "/".
    void AddHostLibFolder(const std::string& folder, uint8_t hostKind);
    // The host folder of HostKind (with its trailing "/"); empty when there is none.
    void GetHostValue(uint8_t hostKind, std::string& value);
    // Sets or replaces the host folder of HostKind; an empty Value removes it.
    void SetHostValue(uint8_t hostKind, const std::string& value);
    // Drops the host folder and the library folders of HostKind; masks and file folders stay.
    void RemoveHost(uint8_t hostKind);
    // Folder := the host folder of HostKind; true when that folder exists.
    bool GetHostFolder(uint8_t hostKind, std::string& folder);
    // The host kind that the file masks, then the path masks, then the file folders give FileName.
    bool GetHostKindForFile(const std::string& fileName, uint8_t& hostKind);
    // The first existing file Name in the host folder, then in the library folders of HostKind.
    bool ResolveHostFile(const std::string& name, uint8_t hostKind, std::string& path);
    // FileName relative to the first folder of HostKind that holds it (no leading "/").
    bool GetHostRelativeName(const std::string& fileName, uint8_t hostKind, std::string& name);
    bool IsFileInHostFolder(const IPtr<ILangsFile>& file);

private:
    std::unique_ptr<TThreadStringListUTF8> FFileMasks, FPathMasks, FFileFolders, FHostFolders, FLibFolders;
};

// The one registry, made on first use.
THostInfo* GetHostInfo();
// Frees the registry (the code model's shutdown); a later GetHostInfo makes a new one.
void FreeHostInfo();

}  // namespace orvik
