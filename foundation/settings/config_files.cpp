// The configuration-file registry.
#include "foundation/settings/config_files.h"

#include <mutex>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// The whole spelling is compared first, and a record with a slash stops there, so it is never
// treated as a mask. Otherwise only the name part of the path counts: a record "*.cfg" meets
// "/a/b.cfg" as "b.cfg".
bool RecordMatches(const std::string& recordName, std::string_view fileName) {
    if (IsSameFileName(recordName, fileName)) return true;
    if (recordName.find('/') != std::string::npos) return false;
    const std::string namePart = GetFileName(fileName);
    return IsSameFileName(recordName, namePart) || MatchesMask(namePart, recordName);
}

}  // namespace

TConfigFileInfo* TConfigManager::Register(const std::string& fileName, const std::string& kind, uint8_t fileType,
                                          TConfigLibClass libClass) {
    auto rec = std::make_unique<TConfigFileInfo>();
    rec->FileName = fileName;
    rec->Kind = kind;
    rec->FileType = fileType;
    rec->LibClass = libClass;
    TConfigFileInfo* result = rec.get();
    // The record is complete before the lock is taken, so readers never meet a half-filled one.
    // Growing the vector moves the owning pointers, not the records, which keeps result valid.
    std::unique_lock lock(FLock);
    FItems.push_back(std::move(rec));
    return result;
}

int TConfigManager::IndexOfFile(std::string_view fileName) const {
    if (fileName.empty()) return -1;
    std::shared_lock lock(FLock);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (RecordMatches(FItems[i]->FileName, fileName)) return int(i);
    return -1;
}

bool TConfigManager::GetFileType(std::string_view fileName, uint8_t& fileType) const {
    TConfigFileInfo* info = nullptr;
    // FindInfo sets info in both outcomes, to null when nothing matches, so the test in the return
    // is sound.
    fileType = FindInfo(fileName, info) ? info->FileType : 0;
    return info != nullptr;
}

bool TConfigManager::FindInfo(std::string_view fileName, TConfigFileInfo*& info) const {
    // The lock is released between the two calls. The index still means the same record, because
    // records are only appended; -1 becomes null in GetItem.
    return GetItem(IndexOfFile(fileName), info);
}

bool TConfigManager::FindInfoByKind(std::string_view kind, TConfigFileInfo*& info) const {
    std::shared_lock lock(FLock);
    for (const auto& rec : FItems)
        if (SameTextUTF8(rec->Kind, kind)) {
            info = rec.get();
            return true;
        }
    info = nullptr;
    return false;
}

bool TConfigManager::GetItem(int index, TConfigFileInfo*& info) const {
    std::shared_lock lock(FLock);
    info = index >= 0 && size_t(index) < FItems.size() ? FItems[size_t(index)].get() : nullptr;
    return info != nullptr;
}

TConfigFileInfo* TConfigManager::GetInfo(int index) const {
    std::shared_lock lock(FLock);
    // A bad index throws std::out_of_range; a negative one turns into a huge size_t and throws as
    // well.
    return FItems.at(size_t(index)).get();
}

int TConfigManager::Count() const {
    std::shared_lock lock(FLock);
    return int(FItems.size());
}

TConfigManager& ConfigManager() {
    static TConfigManager manager;
    return manager;
}

void AddConfigFileEvents(TConfigFileInfo* info, const std::vector<int>& ids) {
    // A null info is ignored. Ids already present are added again.
    if (info) info->EventIds.insert(info->EventIds.end(), ids.begin(), ids.end());
}

}  // namespace orvik
