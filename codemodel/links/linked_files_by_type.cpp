// Files linked into every model of a file type and host kind.
#include "codemodel/links/linked_files_by_type.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"

#include <memory>
#include <mutex>

namespace orvik {

namespace {

// Keeps entries that tie a file to a file type and host kind, and links those files into the items
// of matching models. Adding an entry has the cache invalidate the models concerned,
// ApplyLinkedFiles loads and links the files, and removal can take the links out again. FLock
// guards the entries and is released before the cache is called; GListLock guards only the making
// and freeing of the single list.
std::mutex GListLock;
std::unique_ptr<TLinkedFilesByFileTypeList> GList;

}  // namespace

TLinkedFilesByFileTypeList::TLinkedFilesByFileTypeList() {
    // The handler holds this, so the destructor has to unregister it before the list is gone.
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "clear", [this](void*, bool&, int&) { Clear(); }));
}

TLinkedFilesByFileTypeList::~TLinkedFilesByFileTypeList() { UnregisterAppEventObject(this); }

int TLinkedFilesByFileTypeList::AddLinkedFile(const IPtr<ILangsFile>& file, uint8_t fileType, uint8_t hostKind) {
    if (!file) return -1;
    int index;
    {
        std::lock_guard g(FLock);
        for (const TLinkedFilesByFileTypeData& e : FEntries)
            if (e.File.get() == file.get() && e.FileType == fileType && e.HostKind == hostKind) return -1;
        FEntries.push_back({fileType, hostKind, file->GetHighlighterKind(), file});
        // The index is good only until an entry is removed, since later entries then move down.
        index = int(FEntries.size()) - 1;
    }
    // The models are marked after the list's lock is left: marking takes the cache's lock.
    if (ILangsFilesList* cache = GetLangsFilesIntf()) cache->InvalidateFilesOfType(fileType, hostKind, true, true);
    return index;
}

int TLinkedFilesByFileTypeList::AddLinkedFileByName(const std::string& fileName, uint8_t fileType, uint8_t hostKind) {
    ILangsFilesList* cache = GetLangsFilesIntf();
    if (!cache) return -1;
    IPtr<ILangsFile> file;
    cache->GetFile(fileName, 0, file);
    return AddLinkedFile(file, fileType, hostKind);
}

void TLinkedFilesByFileTypeList::RemoveLinkedFile(const IPtr<ILangsFile>& file, bool unlink) {
    if (!file) return;
    bool found = false;
    {
        std::lock_guard g(FLock);
        // Runs from the end down, so an erase shifts only entries already looked at: erasing 2 of
        // 0..3 moves 3 to 2, and the loop goes on with 1.
        for (int i = int(FEntries.size()) - 1; i >= 0; --i)
            if (FEntries[size_t(i)].File.get() == file.get()) {
                FEntries.erase(FEntries.begin() + i);
                found = true;
            }
    }
    if (!found || !unlink || (AppState.load() & asTerminating)) return;
    ILangsFilesList* cache = GetLangsFilesIntf();
    if (!cache) return;
    for (const IPtr<ILangsFile>& f : cache->GetAllFiles()) {
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        // Only a model that did lose the link is marked changed, so the others are not parsed
        // again on this account.
        if (items && items->IsFileLinked(file) && items->UnlinkFile(file, false)) f->SetChanged(true);
    }
}

void TLinkedFilesByFileTypeList::RemoveLinkedFileByName(const std::string& fileName, bool unlink) {
    ILangsFilesList* cache = GetLangsFilesIntf();
    IPtr<ILangsFile> file;
    if (cache && cache->FindFile(fileName, file)) RemoveLinkedFile(file, unlink);
}

bool TLinkedFilesByFileTypeList::ApplyLinkedFiles(const IPtr<ILangsFileItems>& items) {
    IPtr<ILangsFile> file = items ? items->GetFile() : nullptr;
    ILangsFilesList* cache = GetLangsFilesIntf();
    if (!file || !cache || file->GetDefinition()) return false;
    uint8_t type = file->GetFileType(), host = file->GetHostKind();
    std::vector<IPtr<ILangsFile>> matching;
    {
        std::lock_guard g(FLock);
        // The copies hold references, so a file stays alive while it is being linked even if its
        // entry is removed meanwhile.
        for (const TLinkedFilesByFileTypeData& e : FEntries)
            if (e.FileType == type && e.HostKind == host) matching.push_back(e.File);
    }
    // Linking may parse: it runs outside the list's lock.
    for (const IPtr<ILangsFile>& f : matching) {
        IPtr<ILangsFile> linked;
        cache->LoadLinkedFile(f->GetFileName(), items, linked, true, false, false);
    }
    // True tells that an entry matched, not that its file could be loaded.
    return !matching.empty();
}

std::vector<TLinkedFilesByFileTypeData> TLinkedFilesByFileTypeList::GetEntries() {
    std::lock_guard g(FLock);
    return FEntries;
}

int TLinkedFilesByFileTypeList::Count() {
    std::lock_guard g(FLock);
    return int(FEntries.size());
}

void TLinkedFilesByFileTypeList::Clear() {
    // Declared before the guard and so destroyed after it: the file references are released once
    // FLock is free.
    std::vector<TLinkedFilesByFileTypeData> old;
    std::lock_guard g(FLock);
    old.swap(FEntries);
}

TLinkedFilesByFileTypeList* GetLinkedFilesByFileTypeList() {
    std::lock_guard g(GListLock);
    if (!GList) GList = std::make_unique<TLinkedFilesByFileTypeList>();
    return GList.get();
}

void FreeLinkedFilesByFileTypeList() {
    // The list is destroyed after GListLock is left, since its destructor calls the event
    // registry. A later GetLinkedFilesByFileTypeList makes a new, empty list.
    std::unique_ptr<TLinkedFilesByFileTypeList> list;
    {
        std::lock_guard g(GListLock);
        list = std::move(GList);
    }
}

}  // namespace orvik
