// Host kinds of files and file types.
#include "codemodel/registries/file_hosts.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/items/code_items.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/lazy_object.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"

#include <algorithm>

namespace orvik {

// Derives the host kind of a file and applies a new choice. InitFileHostKind asks the host
// registry first; a file without flag 4 then tries its ini entry and perhaps a project file above
// it, and what is still undecided falls to the per-type list and from there to the built-in
// default. SetFileHostKind stores the choice where that search will find it again: in the per-type
// list for flag 4, in the ini otherwise. The list has its own lock, and files are locked just long
// enough to copy what is needed.
TCheckFileLibrariesHook CheckFileLibrariesHook;

uint8_t DefaultHostKind(uint8_t fileType) {
    switch (fileType) {
    case 3: case 4: case 5: case 6: case 11: case 13: case 14:
        return 1;
    case 7: case 8: case 10:
        return 3;
    case 17:
        return 5;
    default:
        return 0;
    }
}

// ---- host kinds per file type ----

uint8_t TFileTypesHostsList::GetHostKind(uint8_t fileType) {
    std::lock_guard lock(FLock);
    for (const TEntry& e : FEntries)
        if (e.FileType == fileType) return e.HostKind;
    return orvik::DefaultHostKind(fileType);
}

void TFileTypesHostsList::SetHostKind(uint8_t fileType, uint8_t hostKind) {
    std::lock_guard lock(FLock);
    auto it = std::find_if(FEntries.begin(), FEntries.end(), [&](const TEntry& e) { return e.FileType == fileType; });
    // A kind equal to the built-in default is stored as no entry at all. Type 11 defaults to 1:
    // setting 3 adds an entry, and setting 1 afterwards erases it.
    if (hostKind == orvik::DefaultHostKind(fileType)) {
        if (it != FEntries.end()) FEntries.erase(it);
    } else if (it != FEntries.end()) {
        it->HostKind = hostKind;
    } else {
        FEntries.push_back(TEntry{GetFileTypeName(fileType), hostKind, fileType});
    }
}

int TFileTypesHostsList::Count() {
    std::lock_guard lock(FLock);
    return int(FEntries.size());
}

void TFileTypesHostsList::Load(TJSONConfig& config, const std::string& key) {
    std::vector<std::string> values;
    try {
        config.ReadValueNames(key, values, true);
    } catch (const Exception&) {
        values.clear();  // a value without text (an array, null) is no host kind
    }
    // The new entries are built aside and swapped in under the lock, so a concurrent GetHostKind
    // sees the old list or the new one, not a half-filled one. Whatever the list held before is
    // dropped.
    std::vector<TEntry> entries;
    if (values.empty()) {
        uint8_t hostKind = ParseHostKind(config.ReadString(key, "hoHTML"));
        if (hostKind == 3 || hostKind == 4) entries.push_back(TEntry{"js", hostKind, 11});
    } else {
        for (const std::string& v : values) {
            size_t eq = v.find('=');
            // Splits at the first "=". Without one, eq is npos, so the whole text becomes the name
            // and the value stays empty.
            std::string name = v.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string() : v.substr(eq + 1);
            entries.push_back(TEntry{name, ParseHostKind(value), FileTypeIdByName(name)});
        }
    }
    std::lock_guard lock(FLock);
    FEntries.swap(entries);
}

void TFileTypesHostsList::Save(TJSONConfig& config, const std::string& key) {
    std::vector<TEntry> entries;
    {
        // Works on a copy, so the list is not locked while the config is written.
        std::lock_guard lock(FLock);
        entries = FEntries;
    }
    if (entries.empty()) return;
    config.OpenKey(key, true);
    for (const TEntry& e : entries)
        if (!e.Name.empty() && e.HostKind != 0) config.WriteString(e.Name, HostKindName(ClampHostKind(e.HostKind)));
    config.CloseKey();
}

namespace {
TLazyObject<TFileTypesHostsList> GFileTypesHosts;

// Masks for a file's Flags: Bit(4) is 16 and Bit(9) is 512.
constexpr uint32_t Bit(uint8_t n) { return 1u << n; }

// The host kind that the project file above FileName chooses for the file type; the type's
// default when the project file names none; 0 when there is no readable project file.
uint8_t ProjectFileHostKind(const std::string& fileName, uint8_t fileType) {
    std::string found;
    std::string dir = GetFileDir(fileName);
    if (dir.empty() || !FindFileInParentFolders("*" + GetProjectFileExt(), dir, found)) return 0;
    IPtr<IJsonObject> obj;
    if (!JsonParseObject(LoadTextFile(found), obj, false) || !obj) return 0;
    std::string text;
    // Answers with the built-in default, not the per-type list. For type 11 that is 1, which ends
    // the caller's search; for a type whose default is 0 the caller goes on to the list.
    if (!obj->TryGetPathString("host/" + GetFileTypeName(fileType), text)) return DefaultHostKind(fileType);
    return ParseHostKind(text);
}

}  // namespace

TFileTypesHostsList* FileTypesHosts() { return GFileTypesHosts.Get(); }
void FreeFileTypesHosts() { GFileTypesHosts.Free(); }

uint8_t DefaultHostKindForFileType(uint8_t fileType) { return FileTypesHosts()->GetHostKind(fileType); }

std::string GetFilesInfoIniName() { return GetUserAppFolder() + "FilesInfo.ini"; }

// ---- host kinds of files ----

void InitFileHostKind(const IPtr<ILangsFile>& file) {
    if (!file) return;
    uint8_t fileType;
    uint32_t flags;
    std::string name;
    {
        TLockedFile locked(file);
        if (file->IsHostKindFixed()) return;
        uint8_t hostKind = 0;
        // Once a kind has come from the registry the lookup is skipped; the mark set below records
        // that.
        if (!locked.Info.HostKindFromMask && GetHostInfo()->GetHostKindForFile(locked.Info.FileName, hostKind)) {
            file->SetHostKind(hostKind);
            file->SetHostKindFromMask(true);
            return;
        }
        fileType = locked.Info.FileType;
        flags = locked.Info.Flags;
        name = locked.Info.FileName;
    }
    uint8_t def = DefaultHostKindForFileType(fileType);
    uint8_t hostKind = def;
    if (!(flags & Bit(4)) && !name.empty()) {
        // 0 stands for "not decided" here: a missing ini entry reads as 0 and lets the next source
        // try.
        hostKind = ClampHostKind(IniReadInteger(GetFilesInfoIniName(), name, "host", 0));
        if (hostKind == 0 && (flags & Bit(9))) hostKind = ProjectFileHostKind(name, fileType);
        if (hostKind == 0) hostKind = def;
    }
    file->SetHostKind(hostKind);
}

void SetFileHostKind(const IPtr<ILangsFile>& file, uint8_t hostKind) {
    if (!file) return;
    uint8_t fileType;
    bool inProject;
    std::string name;
    {
        TLockedFile locked(file);
        if (file->IsHostKindFixed()) return;
        fileType = locked.Info.FileType;
        inProject = (locked.Info.Flags & Bit(4)) != 0;
        name = locked.Info.FileName;
        file->SetHostKind(hostKind);
    }
    // Called after the file lock is released, and skipped when no hook is installed.
    if (CheckFileLibrariesHook) CheckFileLibrariesHook(file, false);
    if (inProject) {
        if (std::shared_ptr<TProjectBase> project = GetActiveProject()) project->SetModified(true);
        // Recorded before the other files are visited, so a file that derives its kind meanwhile
        // already finds the new choice.
        FileTypesHosts()->SetHostKind(fileType, hostKind);
        for (const IPtr<ILangsFile>& other : GetAllFileModels()) {
            if (other == file || other->GetFileType() != fileType) continue;
            // Flag 9 without flag 4 marks the files for which InitFileHostKind consults a project
            // file above them, so the active project's choice is not pushed onto them.
            if (!other->HasFlag(4) && other->HasFlag(9)) continue;
            other->SetHostKind(hostKind);
            if (CheckFileLibrariesHook) CheckFileLibrariesHook(other, false);
        }
    } else if (!name.empty()) {
        // InitFileHostKind reads this same key back. A stored 0 counts as no entry there.
        IniWriteInteger(GetFilesInfoIniName(), name, "host", hostKind);
    }
}

}  // namespace orvik
