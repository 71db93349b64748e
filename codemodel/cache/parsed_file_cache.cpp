// The parsed-file cache. Lock order: the cache lock, then a model's lock, never the reverse; loading
// a model's state, parses and library checks run after the cache lock is left.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/items_observer.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <charconv>

namespace orvik {

namespace {

using TGuard = std::lock_guard<std::recursive_mutex>;

// Owns the installed cache; GCacheLock guards the pointer, while the cache's contents have their
// own lock.
std::unique_ptr<TLangsFilesList> GCache;
std::mutex GCacheLock;

// Strips spaces and control characters from both ends. The unsigned cast matters: as signed chars,
// UTF-8 bytes from 0x80 up would compare below a space and be cut off.
std::string Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// Masks are separated by commas and trimmed: "*.js, *.ts" tries "*.js" and then "*.ts". Empty
// pieces are skipped, so an empty list matches no name.
bool MatchesOneOf(const std::string& name, const std::string& masks) {
    size_t start = 0;
    while (start <= masks.size()) {
        size_t end = masks.find(',', start);
        if (end == std::string::npos) end = masks.size();
        std::string mask = Trimmed(std::string_view(masks).substr(start, end - start));
        if (!mask.empty() && MatchesMask(name, mask)) return true;
        start = end + 1;
    }
    return false;
}

// Gives null for a null file, which lets callers test the result alone.
IPtr<ILangsFileItems> ItemsOf(const IPtr<ILangsFile>& file) {
    IPtr<ILangsFileItems> items;
    if (file) file->GetItems(items);
    return items;
}

}  // namespace

// Being registered is not enough: the procedure found must also be callable.
bool HasGlobalFileProc(const std::string& fileName) {
    TLangsFileProc proc;
    return !fileName.empty() && GetLangsGlobalProcs()->FindFileProc(fileName, proc) && proc;
}

// Lookups by name go through this one cleaning, so different spellings of a path can meet at the
// same entry.
std::string CacheFileName(const std::string& fileName) { return CleanPathOrUrl(fileName); }

// ---- TLangsFilesList ----

TLangsFilesList::TLangsFilesList() : RecheckQueue(NewInterfaceList()), ReleaseQueue(NewInterfaceList()) {
    RegisterEventHandlers();
}

TLangsFilesList::~TLangsFilesList() {
    // Handlers go first, so that events stop reaching a list that is being taken apart.
    UnregisterEventHandlers();
    ReleaseQueue.reset();
    RecheckQueue.reset();
    std::vector<IPtr<ILangsFile>> files;
    {
        TGuard g(FLock);
        // A copy for the saving below, which runs without the cache lock. FFiles itself stays
        // filled, because SaveFileState discards a file's items just when it still finds the file
        // there.
        files = FFiles;
        // The observer is told before SaveFileState discards the items, while they are still
        // whole.
        if (IItemsObserver* observer = GetItemsObserver())
            for (const IPtr<ILangsFile>& f : files)
                if (IPtr<ILangsFileItems> items = ItemsOf(f)) observer->ItemsReleasing(items);
    }
    // Passes the position along, which spares a search by name for each file.
    for (int i = int(files.size()) - 1; i >= 0; --i) SaveFileState(files[size_t(i)], i);
    TGuard g(FLock);
    FActiveFile.reset();
    FActiveFileName.clear();
    FTextProvider = nullptr;
    FFiles.clear();
}

// A binary search that relies on FFiles being sorted by CompareFileNames; the caller must hold
// FLock. On a miss, index is the place to insert. Among a, c, e a search for d looks at c, then e,
// and leaves index at 2.
bool TLangsFilesList::Search(const std::string& name, int& index) {
    int low = 0, high = int(FFiles.size()) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int c = CompareFileNames(FFiles[size_t(middle)]->GetFileName(), name);
        if (c < 0) {
            low = middle + 1;
        } else if (c > 0) {
            high = middle - 1;
        } else {
            index = middle;
            return true;
        }
    }
    index = low;
    return false;
}

void TLangsFilesList::GetActiveFileName(std::string& name) {
    TGuard g(FLock);
    name = FActiveFileName;
}

void TLangsFilesList::GetActiveFileIntf(IPtr<ILangsFile>& file) {
    TGuard g(FLock);
    file = FActiveFile;
}

int TLangsFilesList::GetCount() {
    TGuard g(FLock);
    return int(FFiles.size());
}

// An index outside the list gives a null file rather than an error, so a list that shrank since
// GetCount does no harm.
void TLangsFilesList::GetFileByIndex(int index, IPtr<ILangsFile>& file) {
    TGuard g(FLock);
    if (index >= 0 && index < int(FFiles.size())) {
        file = FFiles[size_t(index)];
    } else {
        file.reset();
    }
}

bool TLangsFilesList::FileHasFlag(const std::string& fileName, uint8_t bit) {
    IPtr<ILangsFile> file;
    return FindFile(fileName, file) && file->HasFlag(bit);
}

// Hands out a copy, so the provider can be called after the cache lock is left.
void TLangsFilesList::GetTextProvider(TLangsTextProvider& provider) {
    TGuard g(FLock);
    provider = FTextProvider;
}

// The name and the reference change together under one lock. A name that is not cached clears
// both; no model is created for it.
void TLangsFilesList::SetActiveFile(const std::string& fileName) {
    TGuard g(FLock);
    int index = 0;
    std::string name = CacheFileName(fileName);
    if (!name.empty() && Search(name, index)) {
        FActiveFileName = name;
        FActiveFile = FFiles[size_t(index)];
    } else {
        FActiveFileName.clear();
        FActiveFile.reset();
    }
}

void TLangsFilesList::SetTextProvider(TLangsTextProvider provider) {
    TGuard g(FLock);
    FTextProvider = std::move(provider);
}

// For callers that need several steps as one. The mutex is recursive, so the holder may go on
// calling the other methods; each Lock needs its Unlock on the same thread.
void TLangsFilesList::Lock() { FLock.lock(); }
void TLangsFilesList::Unlock() { FLock.unlock(); }

void TLangsFilesList::GetFile(const std::string& fileName, int32_t flags, IPtr<ILangsFile>& file) {
    GetFile(fileName, flags, file, false);
}

// Finds or creates the model under the cache lock, then does the slow part without it. A cached
// file gets the flags added, while a new one has its saved state loaded. An empty name gives a
// null file.
void TLangsFilesList::GetFile(const std::string& fileName, int32_t flags, IPtr<ILangsFile>& file, bool refresh) {
    file.reset();
    std::string name = CacheFileName(fileName);
    if (name.empty()) return;
    bool created = false;
    {
        TGuard g(FLock);
        int index = 0;
        if (Search(name, index)) {
            file = FFiles[size_t(index)];
        } else {
            // Created while the lock is held, so two threads asking for the same new name cannot
            // both insert a model.
            IPtr<ILangsFile> made = TILangsFile::Create(name);
            // File it under the name the model gave itself, so the order always holds.
            std::string own = made->GetFileName();
            if (own != name && Search(own, index)) {
                file = FFiles[size_t(index)];
            } else {
                // The slot must be the one for the model's own name. Inserting at the slot of the
                // requested name would break the sorting, and Search could then miss entries.
                if (own != name) Search(own, index);
                FFiles.insert(FFiles.begin() + index, made);
                file = made;
                created = true;
            }
        }
    }
    if (created) {
        // LoadFileState sets refresh to true, so a new file goes through the library check below
        // even when the caller passed false.
        LoadFileState(file, flags, refresh);
    } else {
        // 0x1000 is bit 12, so this is a cached file about to gain that flag. Its text is fetched
        // first: while the flag is still off GetFileText reads the disk, and once ChangeFlags has
        // set it the text provider would be asked.
        if (!file->HasFlag(12) && (flags & 0x1000)) {
            std::string text;
            if (GetFileText(file, nullptr, text))
                if (IPtr<ILangsFileItems> items = ItemsOf(file)) items->SetSourceText(text);
        }
        file->ChangeFlags(uint32_t(flags), true);
    }
    if (refresh) {
        IPtr<IJsonObject> settings;
        file->GetSettings(settings);
        // Old settings are emptied before the check, so the check does not start from leftovers.
        if (settings) settings->Clear();
        CheckFileLibraries(file, false);
    }
}

void TLangsFilesList::LoadFileState(const IPtr<ILangsFile>& file, int32_t flags, bool& refresh) {
    refresh = true;
    std::string name = file->GetFileName();
    // This lookup and the ini read come before the model is locked, so other threads do not wait
    // on the disk for it.
    bool globalProc = HasGlobalFileProc(name);
    std::string value = IniReadString(GetFilesInfoIniName(), name, LayoutKey, std::string());
    TLangsFileInfo& info = file->Lock();
    // info refers into the locked model, so it may be used until the guard unlocks at the end of
    // the function, also when something throws.
    TScopeGuard unlock([&file] { file->Unlock(); });
    {
        if (globalProc && !info.LibraryDefinition) file->SetLibraryDefinition(true);
        info.Loaded = true;
        info.Flags |= uint32_t(flags);
        // The saved value is a text with an optional number. "wide:3" gives "wide" and 3, while
        // "wide" alone gives "wide" and -1, as substr with npos takes the whole value.
        size_t colon = value.find(':');
        info.LayoutText = value.substr(0, colon);
        info.LayoutNumber = -1;
        if (colon != std::string::npos) {
            std::string number = Trimmed(std::string_view(value).substr(colon + 1));
            int32_t n = -1;
            auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
            // The number must use up the whole rest: "3x" parses a 3 but stops before the x, so
            // LayoutNumber stays -1.
            if (ec == std::errc() && end == number.data() + number.size()) info.LayoutNumber = n;
        }
    }
}

// Writes the layout back in the form LoadFileState reads, then discards the items if the file is
// still cached. An index of -1 means that the position is looked up by name.
void TLangsFilesList::SaveFileState(const IPtr<ILangsFile>& file, int index) {
    if (!file) return;
    std::string name, value;
    {
        // Name and value are copied under the model's lock, and the ini file is written after it
        // is left.
        TLangsFileInfo& info = file->Lock();
        name = info.FileName;
        value = info.LayoutText;
        // -1 stands for no number and leaves the colon out: "wide" with 3 is saved as "wide:3",
        // with -1 as "wide".
        if (info.LayoutNumber != -1) value += ":" + std::to_string(info.LayoutNumber);
        info.ReparseCause.reset();
        file->Unlock();
    }
    if (!name.empty()) {
        if (!value.empty()) {
            IniWriteString(GetFilesInfoIniName(), name, LayoutKey, value);
        } else {
            // With nothing to remember the key is removed, so an older layout does not come back
            // on the next load.
            IniDeleteKey(GetFilesInfoIniName(), name, LayoutKey);
        }
    }
    // Taken after the model's lock was released above; holding both in that order would turn the
    // lock order round.
    TGuard g(FLock);
    bool cached = false;
    if (index == -1) {
        int at = 0;
        // Compares the objects as well as the names, since another model may by now be cached
        // under the same name and its items must stay.
        cached = Search(name, at) && FFiles[size_t(at)].get() == file.get();
    } else {
        cached = index >= 0 && index < int(FFiles.size()) && FFiles[size_t(index)].get() == file.get();
    }
    if (cached) {
        if (IPtr<ILangsFileItems> items = ItemsOf(file)) items->GetObject()->Discard(true);
    }
}

// A pure lookup: it neither creates a model nor loads state, unlike GetFile. The file is null
// whenever the result is false.
bool TLangsFilesList::FindFile(const std::string& fileName, IPtr<ILangsFile>& file) {
    file.reset();
    if (fileName.empty()) return false;
    std::string name = CacheFileName(fileName);
    TGuard g(FLock);
    int index = 0;
    if (!Search(name, index)) return false;
    file = FFiles[size_t(index)];
    return true;
}

bool TLangsFilesList::TryFindFile(const std::string& fileName, IPtr<ILangsFile>& file) {
    file.reset();
    return FindFile(fileName, file);
}

bool TLangsFilesList::TryGetLiveFile(const void* p, IPtr<ILangsFile>& file) {
    file.reset();
    if (!p) return false;
    // The snapshot holds counted references, so P itself is never dereferenced.
    for (IPtr<ILangsFile>& f : GetAllFileModels())
        if (static_cast<const void*>(f->GetObject()) == p) {
            file = f;
            return true;
        }
    return false;
}

bool TLangsFilesList::IsLiveFile(const void* p) { return IsFileModelAlive(p); }

bool TLangsFilesList::IsLiveFileIntf(const IPtr<ILangsFile>& file) {
    return file && IsFileModelAlive(file->GetObject());
}

// Returns a copy holding counted references, so callers can walk it without the lock while the
// list changes.
TLangsFileArray TLangsFilesList::GetAllFiles() {
    TGuard g(FLock);
    return FFiles;
}

bool TLangsFilesList::GetFileSourceMap(const std::string& fileName, TCustomSourceMap*& map) {
    map = nullptr;
    IPtr<ILangsFile> file;
    return FindFile(fileName, file) && file->GetSourceMap(map);
}

namespace {
// In milliseconds; atomic, so it can be changed while workers read it.
std::atomic<uint32_t> GTextProviderTimeout{3000};

// The provider's answer, shared with the queued call, which may run after the worker gave up.
struct TProviderCall {
    // Guards the fields below; Finished is what the waiting thread tests.
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Result = false;
    std::string Text;
    std::exception_ptr Error;
};
}  // namespace

uint32_t GetTextProviderTimeout() { return GTextProviderTimeout.load(); }
void SetTextProviderTimeout(uint32_t ms) { GTextProviderTimeout = ms; }

// Picks the source of a file's text. With flag 12 set and a provider installed, the provider
// answers, on the main thread; otherwise the file is read from disk. A null file, a provider that
// refuses and a timeout give false.
bool TLangsFilesList::GetFileText(const IPtr<ILangsFile>& file, TThread* checker, std::string& text) {
    text.clear();
    if (!file) return false;
    TLangsTextProvider provider;
    if (file->HasFlag(12)) GetTextProvider(provider);
    if (provider) {
        // The provider reads an editor: only ever on the main thread.
        if (IsMainThread()) return provider(file, checker, text);
        auto call = std::make_shared<TProviderCall>();
        // The provider, the file and the shared answer are captured by value, so they still exist
        // if the call runs after the waiting function has returned.
        TThread::Queue(nullptr, [call, provider, file, checker] {
            bool result = false;
            std::string got;
            std::exception_ptr error;
            try {
                result = provider(file, checker, got);
            } catch (...) {
                // An exception cannot cross threads by itself; it is kept here and thrown again in
                // the thread that asked.
                error = std::current_exception();
            }
            // Locked after the provider has finished, not around it: the waiting thread needs this
            // lock to come back from wait_for, so holding it during a slow call would defeat the
            // timeout.
            std::lock_guard g(call->Lock);
            call->Result = result;
            call->Text = std::move(got);
            call->Error = error;
            call->Finished = true;
            call->Done.notify_all();
        });
        std::unique_lock g(call->Lock);
        // The predicate covers an answer that arrived before the wait began as well as spurious
        // wake-ups. On a timeout text is still empty from the clear at the top.
        if (!call->Done.wait_for(g, std::chrono::milliseconds(GetTextProviderTimeout()), [&] { return call->Finished; }))
            return false;
        if (call->Error) std::rethrow_exception(call->Error);
        text = std::move(call->Text);
        return call->Result;
    }
    std::string encoding;
    text = LoadTextFileUTF8(encoding, file->GetFileName(), false);
    return true;
}

// full chooses the mark: SetModified when true, SetChanged when false. The callers below run it
// over a copy of the list, outside the cache lock.
void TLangsFilesList::MarkFile(const IPtr<ILangsFile>& file, bool full) {
    if (full) {
        file->SetModified(true);
    } else {
        file->SetChanged(true);
    }
}

void TLangsFilesList::InvalidateAllFiles(bool full) {
    for (const IPtr<ILangsFile>& f : GetAllFiles()) MarkFile(f, full);
}

void TLangsFilesList::InvalidateFilesLinkingTo(const IPtr<ILangsFile>& file, const std::string& masks, bool full) {
    if (!file) return;
    for (const IPtr<ILangsFile>& f : GetAllFiles()) {
        IPtr<ILangsFileItems> items = ItemsOf(f);
        // Both must hold: the file links to the given one and its name fits a mask. Empty masks
        // therefore mark nothing.
        if (items && items->IndexOfLinkedFile(file) >= 0 && MatchesOneOf(f->GetFileName(), masks)) MarkFile(f, full);
    }
}

void TLangsFilesList::InvalidateFilesOfType(uint8_t fileType, uint8_t hostKind, bool full, bool onlyInProject) {
    for (const IPtr<ILangsFile>& f : GetAllFiles()) {
        if (f->GetFileType() != fileType) continue;
        uint8_t host = f->GetHostKind();
        // Host kind 0 passes whatever hostKind is asked for; another kind must be equal to it.
        if (host != 0 && host != hostKind) continue;
        if (onlyInProject && !f->HasFlag(4)) continue;
        MarkFile(f, full);
    }
}

bool TLangsFilesList::GetActiveFile(IPtr<ILangsFile>& file) {
    TGuard g(FLock);
    file = FActiveFile;
    return bool(file);
}

bool TLangsFilesList::GetActiveFileItems(IPtr<ILangsFileItems>& items) {
    TGuard g(FLock);
    items = ItemsOf(FActiveFile);
    return bool(items);
}

bool TLangsFilesList::FindFileItems(const std::string& fileName, IPtr<ILangsFileItems>& items) {
    items.reset();
    IPtr<ILangsFile> file;
    if (!FindFile(fileName, file)) return false;
    items = ItemsOf(file);
    return bool(items);
}

// Differs from FindFileItems in asking the model object for its active items instead of calling
// GetItems.
bool TLangsFilesList::FindFilePublishedItems(const std::string& fileName, IPtr<ILangsFileItems>& items) {
    items.reset();
    IPtr<ILangsFile> file;
    if (!FindFile(fileName, file)) return false;
    file->GetObject()->GetActiveItems(items);
    return bool(items);
}

// Does nothing unless reset is true and the file is cached.
void TLangsFilesList::MarkFileChangedByName(const std::string& fileName, bool reset) {
    TGuard g(FLock);
    int index = 0;
    std::string name = CacheFileName(fileName);
    if (name.empty() || !reset || !Search(name, index)) return;
    IPtr<ILangsFile> file = FFiles[size_t(index)];
    // With flag 12 off GetFileText goes to the disk instead of the provider, and the source text
    // held so far is emptied below.
    file->SetFlag(12, false);
    if (IPtr<ILangsFileItems> items = ItemsOf(file)) items->SetSourceText(std::string());
}

// ---- the installed cache ----

TLangsFilesList* GetLangsFilesList() {
    // The lock covers reading the pointer, not its later use: the caller must be done with it
    // before FreeLangsFilesList runs. Null when no cache is installed.
    std::lock_guard g(GCacheLock);
    return GCache.get();
}

void InstallLangsFilesList(std::unique_ptr<TLangsFilesList> list) {
    // The old cache goes first, because freeing clears the hooks; done later, it would wipe those
    // set below. A null list thus simply uninstalls.
    FreeLangsFilesList();
    TLangsFilesList* cache = list.get();
    {
        std::lock_guard g(GCacheLock);
        GCache = std::move(list);
    }
    if (!cache) return;
    SetLangsFilesIntf(cache);
    // The hooks hold a plain pointer to the cache, so they must be cleared before it is destroyed.
    // A non-zero flag creates the model on demand; zero just looks it up.
    FindFileHook = [cache](const std::string& name, IPtr<ILangsFile>& file, uint8_t flag) {
        if (flag) {
            cache->GetFile(name, 0, file);
            return bool(file);
        }
        return cache->FindFile(name, file);
    };
    CheckFileLibrariesHook = [cache](const IPtr<ILangsFile>& file, bool force) {
        cache->CheckFileLibraries(file, force);
    };
    LoadLinkedFileHook = [cache](const std::string& name, const IPtr<ILangsFileItems>& fromItems,
                                 IPtr<ILangsFile>& file, bool linkItems, bool noParse, bool withLibs) {
        return cache->LoadLinkedFile(name, fromItems, file, linkItems, noParse, withLibs);
    };
}

void CreateLangsFilesList() { InstallLangsFilesList(std::make_unique<TLangsFilesList>()); }

void FreeLangsFilesList() {
    std::unique_ptr<TLangsFilesList> cache;
    {
        std::lock_guard g(GCacheLock);
        // Moved out under the lock and destroyed after it, since the destructor saves files and
        // should not hold up GetLangsFilesList, which gives null from here on.
        cache = std::move(GCache);
    }
    if (!cache) return;
    SetLangsFilesIntf(nullptr);
    FindFileHook = nullptr;
    CheckFileLibrariesHook = nullptr;
    LoadLinkedFileHook = nullptr;
    // Comes last, when the interface and the three hooks no longer lead to the cache.
    cache.reset();
}

}  // namespace orvik
