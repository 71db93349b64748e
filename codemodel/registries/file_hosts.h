// The host kind of a file: the default of its file type, the host kinds chosen per file type (kept
// with the project) and per file ("FilesInfo.ini"), how a file's host kind is derived when it gets
// its type and how the host menu's choice is applied.
#pragma once

#include "foundation/core/base.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class TJSONConfig;

// The host kind a file type gets when nothing else decides: HTML for the web types, the script
// host for its script types, Python for Python; 0 for the rest.
uint8_t DefaultHostKind(uint8_t fileType);

// Host kinds per file type that differ from the default, saved with the project.
class TFileTypesHostsList {
public:
    uint8_t GetHostKind(uint8_t fileType);
    // Records HostKind for FileType; the default removes the entry.
    void SetHostKind(uint8_t fileType, uint8_t hostKind);
    uint8_t DefaultHostKind(uint8_t fileType) { return orvik::DefaultHostKind(fileType); }
    // Reads the value names under Key ("name": "host-kind name"); an older file's plain string at
    // Key gives one entry for "js" when it names the script host or Node.js.
    void Load(TJSONConfig& config, const std::string& key);
    void Save(TJSONConfig& config, const std::string& key);
    int Count();

private:
    struct TEntry {
        std::string Name;
        uint8_t HostKind = 0;
        uint8_t FileType = 0;
    };
    std::mutex FLock;
    std::vector<TEntry> FEntries;
};

// The one list, made on first use; freed by the code model's shutdown.
TFileTypesHostsList* FileTypesHosts();
void FreeFileTypesHosts();

uint8_t DefaultHostKindForFileType(uint8_t fileType);
// Derives File's host kind: the host-kind registry's masks and folders first (that kind is then
// fixed), else the project's choice for its type (a file of the project), else "FilesInfo.ini", the
// project file above it, the default of its type. A file whose host kind is fixed is left alone.
void InitFileHostKind(const IPtr<ILangsFile>& file);
// The host menu's choice for File: kept for its file type in the project (and given to the other
// files of that type) for a file of the active project, else in "FilesInfo.ini".
void SetFileHostKind(const IPtr<ILangsFile>& file, uint8_t hostKind);

// The per-file state file in the user folder.
std::string GetFilesInfoIniName();

// The resolver's check of a file's library and source-map links after its host kind changed;
// installed by the parsed-file cache.
using TCheckFileLibrariesHook = std::function<void(const IPtr<ILangsFile>& file, bool force)>;
extern TCheckFileLibrariesHook CheckFileLibrariesHook;

}  // namespace orvik
