// File helpers and their registry.
#include "codemodel/registries/file_helpers.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/lazy_object.h"
#include "foundation/files/files.h"
#include "foundation/lists/thread_lists.h"

namespace orvik {

// Keeps a fill procedure and a helper factory together in one entry per definition-file name, so
// registering one leaves the other as it was. Both setters find or append the entry through
// EntryOf, whose caller must hold FLock because a later append can move the entries; lookups walk
// the same vector and add nothing. The registry, the global file list and the default helper are
// made on first request and let go by their own free functions.
TLangsGlobalProcs::TEntry& TLangsGlobalProcs::EntryOf(const std::string& fileName) {
    for (auto& e : FEntries)
        if (IsSameFileName(e.FileName, fileName)) return e;
    FEntries.push_back(TEntry{fileName, nullptr, nullptr});
    return FEntries.back();
}

void TLangsGlobalProcs::SetFileProc(const std::string& fileName, TLangsFileProc proc) {
    std::lock_guard lock(FLock);
    EntryOf(fileName).FillProc = std::move(proc);
}

void TLangsGlobalProcs::SetFileData(const std::string& fileName, TLangsFileHelperClass helperClass) {
    std::lock_guard lock(FLock);
    EntryOf(fileName).HelperClass = std::move(helperClass);
}

bool TLangsGlobalProcs::FindFileProc(const std::string& fileName, TLangsFileProc& proc) {
    std::lock_guard lock(FLock);
    proc = nullptr;
    // EntryOf keeps names unique, so the walk needs no early exit. An entry made by SetFileData
    // alone has an empty procedure and gives false.
    for (auto& e : FEntries)
        if (IsSameFileName(e.FileName, fileName)) proc = e.FillProc;
    return bool(proc);
}

bool TLangsGlobalProcs::CreateFileHelper(const IPtr<ILangsFile>& file, IPtr<ILangsFileHelper>& helper) {
    helper = nullptr;
    if (!file) return false;
    std::string name = file->GetFileName();
    TLangsFileHelperClass cls;
    {
        std::lock_guard lock(FLock);
        for (auto& e : FEntries)
            if (IsSameFileName(e.FileName, name)) cls = e.HelperClass;
    }
    if (cls) helper = cls(file);  // made outside the lock: a helper's constructor may mark its file
    return bool(helper);
}

namespace {
TLazyObject<TLangsGlobalProcs> GProcs;

// Unsorted; names are file names, so their letter case counts.
struct TGlobalFilesList : TThreadStringListUTF8 {
    TGlobalFilesList() : TThreadStringListUTF8(false, true) {}
};
TLazyObject<TGlobalFilesList> GGlobalFiles;
}  // namespace

TLangsGlobalProcs* GetLangsGlobalProcs() { return GProcs.Get(); }
void FreeLangsGlobalProcs() { GProcs.Free(); }

TThreadStringListUTF8* GetGlobalFilesList() { return GGlobalFiles.Get(); }
void FreeGlobalFilesList() { GGlobalFiles.Free(); }

namespace {
std::mutex GDefaultHelperLock;
IPtr<ILangsFileHelper> GDefaultHelper;
}  // namespace

IPtr<ILangsFileHelper> GetDefaultFileHelper() {
    std::lock_guard lock(GDefaultHelperLock);
    if (!GDefaultHelper) GDefaultHelper = new TILangsFileHelper(nullptr);
    return GDefaultHelper;
}

void ReleaseDefaultFileHelper() {
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // helper dies with the mutex already released.
    IPtr<ILangsFileHelper> helper;
    std::lock_guard lock(GDefaultHelperLock);
    helper.swap(GDefaultHelper);
}

}  // namespace orvik
