// The host-kind registry.
#include "codemodel/registries/host_info.h"

#include "codemodel/files/parsed_file.h"
#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/system/urls_and_programs.h"

#include <atomic>

namespace orvik {

namespace {

// Maps files to host kinds and host kinds to folders, using lists of text whose object slot
// carries the kind as a number. GetHostKindForFile tries file masks, path masks and file folders
// in that order, and the first matching row wins. ResolveHostFile and GetHostRelativeName go the
// other way, from a kind to its host folder and then its library folders. Lists are locked one at
// a time for the length of a walk or change, and the registry itself is made on first request.
TObject* KindObj(uint8_t hostKind) { return IntToObj(hostKind); }
uint8_t ObjKind(const TObject* obj) { return uint8_t(ObjToInt(obj)); }

std::unique_ptr<TThreadStringListUTF8> NewList() { return std::make_unique<TThreadStringListUTF8>(false, false); }

// Same test that each list walk of the host kinds does: the first entry whose text passes Test.
template <class F>
bool FirstMatch(TThreadStringListUTF8& list, F&& test, uint8_t& hostKind) {
    // Test runs with the list locked. hostKind is written just on a match, so the caller must set
    // it when no list matches.
    auto l = list.Locked();
    for (int i = 0; i < l->Count(); ++i)
        if (test(l->Get(i))) {
            hostKind = ObjKind(l->GetObject(i));
            return true;
        }
    return false;
}

// Name without its first Folder.size() characters when it lies in Folder.
bool CutFolder(const std::string& fileName, const std::string& folder, std::string& name) {
    if (!FileIsInFolder(fileName, folder)) return false;
    // Folder must end in its delimiter for the rest to start without one: "/sdk/lib/" has 9
    // characters, so "/sdk/lib/fs.js" gives "fs.js". The cap matters because substr throws when
    // its start lies past the end.
    name = fileName.substr(std::min(folder.size(), fileName.size()));
    return true;
}

}  // namespace

THostInfo::THostInfo()
    : FFileMasks(NewList()), FPathMasks(NewList()), FFileFolders(NewList()), FHostFolders(NewList()),
      FLibFolders(NewList()) {}

// Defined here because the header only declares the list type, and unique_ptr needs the complete
// type to delete it.
THostInfo::~THostInfo() = default;

void THostInfo::AddHostFileMask(const std::string& mask, uint8_t hostKind) {
    if (!mask.empty()) FFileMasks->Locked()->AddObject(mask, KindObj(hostKind));
}

void THostInfo::AddHostPathMask(const std::string& mask, uint8_t hostKind) {
    if (!mask.empty()) FPathMasks->Locked()->AddObject(mask, KindObj(hostKind));
}

void THostInfo::AddHostFileFolder(const std::string& folder, uint8_t hostKind) {
    if (!folder.empty()) FFileFolders->Locked()->AddObject(folder, KindObj(hostKind));
}

void THostInfo::AddHostLibFolder(const std::string& folder, uint8_t hostKind) {
    // The trailing delimiter is needed later: ResolveHostFile appends the file name directly to
    // the stored text.
    FLibFolders->Locked()->AddObject(IncludeTrailingPathDelimiter(folder), KindObj(hostKind));
}

void THostInfo::GetHostValue(uint8_t hostKind, std::string& value) {
    value.clear();
    auto l = FHostFolders->Locked();
    int i = l->IndexOfObject(KindObj(hostKind));
    if (i >= 0) value = l->Get(i);
}

void THostInfo::SetHostValue(uint8_t hostKind, const std::string& value) {
    auto l = FHostFolders->Locked();
    // Replacing the found row keeps one host folder per kind, which is what lets GetHostValue stop
    // at the first hit.
    int i = l->IndexOfObject(KindObj(hostKind));
    if (i >= 0) {
        if (value.empty()) l->Delete(i);
        else l->Put(i, IncludeTrailingPathDelimiter(value));
    } else if (!value.empty()) {
        l->AddObject(IncludeTrailingPathDelimiter(value), KindObj(hostKind));
    }
}

void THostInfo::RemoveHost(uint8_t hostKind) {
    SetHostValue(hostKind, std::string());
    auto l = FLibFolders->Locked();
    // Goes from the end because Delete shifts later rows down: with matches at 1 and 2, an upward
    // walk would delete 1 and step over the other.
    for (int i = l->Count() - 1; i >= 0; --i)
        if (ObjKind(l->GetObject(i)) == hostKind) l->Delete(i);
}

bool THostInfo::GetHostFolder(uint8_t hostKind, std::string& folder) {
    // Folder is filled even when the result is false, as it may name a directory that does not
    // exist.
    GetHostValue(hostKind, folder);
    return !folder.empty() && CheckDirExists(folder);
}

bool THostInfo::GetHostKindForFile(const std::string& fileName, uint8_t& hostKind) {
    std::string name = GetFileName(fileName);
    if (FirstMatch(*FFileMasks, [&](const std::string& mask) { return MatchesMask(name, mask); }, hostKind))
        return true;
    std::string rel = RemoveFileNamePrefix(fileName, ExcludeTrailingPathDelimiter(ActiveProjectDir()));
    if (FirstMatch(*FPathMasks, [&](const std::string& mask) { return MatchesMask(rel, mask); }, hostKind))
        return true;
    if (FirstMatch(*FFileFolders, [&](const std::string& folder) { return FileIsInFolder(fileName, folder); },
                   hostKind))
        return true;
    hostKind = 0;
    return false;
}

bool THostInfo::ResolveHostFile(const std::string& name, uint8_t hostKind, std::string& path) {
    std::string folder;
    if (GetHostFolder(hostKind, folder)) {
        path = folder + name;
        if (CheckFileExists(path)) return true;
    }
    {
        auto l = FLibFolders->Locked();
        for (int i = 0; i < l->Count(); ++i) {
            if (ObjKind(l->GetObject(i)) != hostKind) continue;
            path = l->Get(i) + name;
            if (CheckFileExists(path)) return true;
        }
    }
    // path served as the buffer for each candidate, so the last failed one is wiped before
    // reporting a miss.
    path.clear();
    return false;
}

bool THostInfo::GetHostRelativeName(const std::string& fileName, uint8_t hostKind, std::string& name) {
    name.clear();
    std::string folder;
    // The host folder goes first even when a library folder fits more closely: with "/sdk/" and
    // "/sdk/lib/", the file "/sdk/lib/fs.js" becomes "lib/fs.js".
    if (GetHostFolder(hostKind, folder) && CutFolder(fileName, folder, name)) return true;
    auto l = FLibFolders->Locked();
    for (int i = 0; i < l->Count(); ++i)
        if (ObjKind(l->GetObject(i)) == hostKind && CutFolder(fileName, l->Get(i), name)) return true;
    name.clear();
    return false;
}

bool THostInfo::IsFileInHostFolder(const IPtr<ILangsFile>& file) {
    if (!file) return false;
    std::string name;
    return GetHostRelativeName(file->GetFileName(), file->GetHostKind(), name);
}

namespace {
std::atomic<THostInfo*> GHostInfo{nullptr};
}

THostInfo* GetHostInfo() {
    THostInfo* info = GHostInfo.load();
    if (info) return info;
    // Made without a lock by its callers' design; a lost race frees the second copy.
    auto* fresh = new THostInfo;
    // On failure the exchange loads the winner's pointer into info, so the return below hands out
    // the shared object.
    if (GHostInfo.compare_exchange_strong(info, fresh)) return fresh;
    delete fresh;
    return info;
}

// The exchange makes a second call delete null, which does nothing. Pointers handed out earlier
// are invalid from here on.
void FreeHostInfo() { delete GHostInfo.exchange(nullptr); }

}  // namespace orvik
