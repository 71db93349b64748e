// The registry of the configuration files the program knows (its own definition files and the
// settings files of the tools it drives): for each, the file type to open it with, the library
// model that completes inside it and the event handler of a document showing it.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/core/types.h"

namespace orvik {

// A library model class, as the code model names it. The registry only stores and returns it.
using TConfigLibClass = const void*;

struct TConfigFileInfo {
    // A full path (matches only itself), a bare name or a bare mask with '*', '?' and sets.
    std::string FileName;
    std::string Kind;  // "FtCfg", "UICfg", "debug", "HtmlTidy" or empty
    uint8_t FileType = 0;
    TConfigLibClass LibClass = nullptr;
    TAppEventIdHandler Handler;
    TIntArray EventIds;
};

class TConfigManager {
public:
    TConfigManager() = default;
    TConfigManager(const TConfigManager&) = delete;
    TConfigManager& operator=(const TConfigManager&) = delete;

    // Appends a record (the same name again adds a second one); the pointer stays valid for the
    // registry's lifetime, so the caller can set Handler through it.
    TConfigFileInfo* Register(const std::string& fileName, const std::string& kind, uint8_t fileType,
                              TConfigLibClass libClass = nullptr);

    // The first record, in registration order, that matches FileName; -1 when none. A record with a
    // folder part matches only its own spelling (the file-name comparison); a bare name matches
    // the name part of FileName exactly, or as a mask with letter case ignored.
    int IndexOfFile(std::string_view fileName) const;
    bool IsConfigFile(std::string_view fileName) const { return IndexOfFile(fileName) >= 0; }
    // FileType := the matching record's type; 0 and false when none.
    bool GetFileType(std::string_view fileName, uint8_t& fileType) const;
    bool FindInfo(std::string_view fileName, TConfigFileInfo*& info) const;
    // The first record whose Kind equals Kind, letter case ignored.
    bool FindInfoByKind(std::string_view kind, TConfigFileInfo*& info) const;
    // Nil and false when Index is out of range.
    bool GetItem(int index, TConfigFileInfo*& info) const;
    // Index must be valid.
    TConfigFileInfo* GetInfo(int index) const;
    int Count() const;

private:
    // Records are never removed, so handed-out pointers stay valid.
    std::vector<std::unique_ptr<TConfigFileInfo>> FItems;
    // Filled at start-up and read later from any thread; the lock keeps a late registration safe.
    mutable std::shared_mutex FLock;
};

// The process-wide registry, made on first call.
TConfigManager& ConfigManager();

// Appends Ids to Info's EventIds.
void AddConfigFileEvents(TConfigFileInfo* info, const std::vector<int>& ids);

}  // namespace orvik
