// The parsed-file model, the live-models list, the file-state event and the file lookup.
#include "codemodel/files/parsed_file.h"

#include "codemodel/files/source_map.h"
#include "codemodel/fill/items_cache_hook.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/loading_files.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/shared_lock.h"
#include "foundation/core/time_compare.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

#include <algorithm>

namespace orvik {

// Keeps the model of one parsed file: its identity record, its flags, the item store that a parse
// fills and the states it announces, together with the list of live models and the lookup of a
// model by name. The record and the store pointers are guarded by the model's recursive lock;
// setters whose change has consequences take it and call a Do... method that expects it held. A
// finished parse enters through SetNewItems, which parks the store in FPendingItems, and
// ApplyNewItems swaps it in. Counted references decide the lifetime, so the live list and the weak
// handles, which hold plain pointers, go through TryAddRef to get one.
TFindFileHook FindFileHook;

// fetch_add returns the old value, so the first id is 0 + 1 = 1 and 0 is not handed out at the
// start. The atomic counter keeps two threads from getting the same id.
uint64_t NewCodeModelId() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

namespace {

std::mutex& ModelsLock() {
    static auto* m = new std::mutex;  // outlives models freed at exit
    return *m;
}
// The entries are plain pointers without a reference. Use one only under ModelsLock, and take a
// reference with TryAddRef before carrying it past the lock.
std::vector<TILangsFile*>& Models() {
    static auto* list = new std::vector<TILangsFile*>;
    return *list;
}

TThread* GCheckDefsThread = nullptr;  // under the shared-variable lock

// n must be below 32, as a wider shift is undefined; HasFlag and SetFlag test that before they
// call it. Bit(4) is 0x10.
constexpr uint32_t Bit(uint8_t n) { return 1u << n; }

void PutFlag(uint32_t& flags, uint8_t bit, bool value) {
    if (value) flags |= Bit(bit);
    else flags &= ~Bit(bit);
}

// A posted file-state event owns a reference to its file until it was delivered or dropped.
struct TPostedFileState : TObject {
    TLangsFileStateData Data;
    IPtr<ILangsFile> Keep;
};

// The file's lock, held while the scope lives.
class TFileLock {
public:
    // The mutex is recursive because locked methods call other locking ones: DoSetFileType runs
    // under the lock and calls SetHighlighterKind, which takes it again.
    explicit TFileLock(std::recursive_mutex& m) : FLock(m) {}

private:
    std::lock_guard<std::recursive_mutex> FLock;
};

std::string JsonQuoted(const std::string& s) { return "\"" + JsonEscapeString(s) + "\""; }

// With the key the result is a member such as "position":{...}, to be placed inside an object;
// without it, it is the bare value. The key is written unescaped.
std::string WithMemberName(bool withKey, const char* key, std::string json) {
    return withKey ? "\"" + std::string(key) + "\":" + json : json;
}

}  // namespace

TLangsFileInfo::TLangsFileInfo() = default;
TLangsFileInfo::~TLangsFileInfo() = default;

// ---- weak handle ----

TILangsFile::TWeak::TWeak(const IPtr<ILangsFile>& file) {
    // The handle shares the anchor and not the model, so the anchor can outlive the model and tell
    // that it is gone. A nil file leaves the handle empty.
    if (file) FAnchor = file->GetObject()->FAnchor;
}

IPtr<ILangsFile> TILangsFile::TWeak::Get() const {
    if (!FAnchor) return nullptr;
    TILangsFile* file;
    {
        // The destructor clears File under this same lock before the members go, so a pointer read
        // here still names existing memory. TryAddRef then refuses a model whose count is already
        // 0.
        std::lock_guard lock(FAnchor->Lock);
        file = FAnchor->File;
        if (!file || !file->TryAddRef()) return nullptr;
    }
    // The counted reference is made outside the anchor's lock: a release may announce a state.
    IPtr<ILangsFile> p(file);
    // Gives back the reference that TryAddRef took; p holds its own by now.
    file->Release();
    return p;
}

// ---- construction and lifetime ----

TILangsFile::TILangsFile() : FAnchor(std::make_shared<TWeak::TAnchor>()) {
    FAnchor->File = this;
    FSettingsHolder = NewJsonArray();
    FSettings = FSettingsHolder->PutObject(NewJsonObject());
    FFileHelper = GetDefaultFileHelper();
    FInfo.Owner = this;
    FInfo.DefinitionPriority = 0;
    {
        std::lock_guard lock(ModelsLock());
        Models().push_back(this);
    }
    FInfo.DataObject = this;
    FInfo.Id = std::to_string(NewCodeModelId());
}

IPtr<ILangsFile> TILangsFile::Create(const std::string& fileName, int highlighterKind) {
    IPtr<ILangsFile> file(new TILangsFile());
    file->GetObject()->Init(fileName, highlighterKind);
    return file;
}

// The caller must already hold a reference, as Create does: the temporary counted references made
// here would otherwise delete the model when the last of them goes.
void TILangsFile::Init(const std::string& fileName, int highlighterKind) {
    IPtr<ILangsFile> self(this);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(self);
    {
        TFileLock lock(FLock);
        FItems = items;
        FActiveItems = items;
    }
    // Set before the name, because DoSetFileType posts no FileTypeChanged while the state is
    // Constructing.
    FState = TLangsFileState::Ready;
    TFileLock lock(FLock);
    DoSetFileName(fileName);
    // Has to follow DoSetFileName, which derives a kind from the file type and would overwrite
    // this one. A negative argument keeps the derived kind.
    if (highlighterKind >= 0) FInfo.HighlighterKind = uint8_t(highlighterKind);
    // The store was made before the file had its name and language: make it again for them.
    if (FInfo.HighlighterKind != 0 || !FInfo.FileName.empty()) {
        IPtr<ILangsFileItems> fresh = TILangsFileItems::Create(self);
        // The first store stays referenced by items, which is declared before the lock and
        // therefore lets go of it only after the lock is released.
        items = std::exchange(FItems, fresh);
        FActiveItems = fresh;
    }
}

// The model leaves the live list and clears its anchor before its members go, so neither a list
// search nor a weak handle can reach a half-destroyed object.
TILangsFile::~TILangsFile() {
    {
        std::lock_guard lock(ModelsLock());
        auto& m = Models();
        m.erase(std::remove(m.begin(), m.end(), this), m.end());
    }
    {
        std::lock_guard lock(FAnchor->Lock);
        FAnchor->File = nullptr;
    }
    TFileLock lock(FLock);
    FInfo.SourceMap.reset();
}

// Counts up only from a positive value. A plain increment could turn 0 into 1 and hand out a model
// that is already being deleted. A failed exchange reloads n, so the loop tests the fresh count.
bool TILangsFile::TryAddRef() noexcept {
    int n = FRefCount.load();
    while (n > 0)
        if (FRefCount.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

int TILangsFile::Release() noexcept {
    int count = FRefCount.load(std::memory_order_acquire);
    for (;;) {
        // FRefCount includes the caches' references. With 2 internal ones, a release at count 3
        // leaves 3 - 1 = 2 and announces; at count 4 it leaves 3 and only counts down.
        int internal = FInternalRefs.load();
        // Only the caches would remain: announce it while this reference still keeps the file
        // alive (the handlers may drop the caches' references), then give the reference back.
        // A handler's own short-lived references do not announce again.
        if (internal > 0 && count - 1 == internal && !FAnnouncingLast.exchange(true)) {
            SetState(TLangsFileState::OnlyInternalRefs, false);
            FAnnouncingLast.store(false);
            // The handlers may have changed the count, so the value read before the announcement
            // is stale and the decrement works on the current one.
            int n = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
            if (n == 0) delete this;
            return n;
        }
        // When another thread changed the count meanwhile, the exchange fails and reloads it, and
        // the loop decides anew whether this release has to announce.
        if (FRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) break;
    }
    // Nothing of this object is touched after the decrement unless it was the last reference:
    // another thread may free it at once.
    if (count - 1 == 0) delete this;
    return count - 1;
}

// This tally only says how many of the counted references belong to caches. It keeps nothing
// alive, so a cache needs an ordinary reference as well.
int32_t TILangsFile::AddInternalRef() { return FInternalRefs.fetch_add(1) + 1; }
int32_t TILangsFile::ReleaseInternalRef() { return FInternalRefs.fetch_sub(1) - 1; }

// The record may be used only until the matching Unlock, which must come from the same thread.
// Each Lock needs its own Unlock, as the mutex counts nested locks.
TLangsFileInfo& TILangsFile::Lock() {
    FLock.lock();
    return FInfo;
}

void TILangsFile::Unlock() { FLock.unlock(); }

// ---- plain fields ----

#define LOCKED_GET(type, name, expr) \
    type TILangsFile::name() {       \
        TFileLock lock(FLock);       \
        return expr;                 \
    }
// For fields whose change has no consequences in the model. Those that mark, clear or announce
// something have written-out setters below.
#define LOCKED_SET(type, name, field)    \
    void TILangsFile::name(type value) { \
        TFileLock lock(FLock);           \
        field = value;                   \
    }
// Copying an interface pointer under the lock takes a reference, so a store fetched here stays
// alive when another thread swaps it out right after.
#define LOCKED_OUT(type, name, field)     \
    void TILangsFile::name(type& value) { \
        TFileLock lock(FLock);            \
        value = field;                    \
    }
// The getters return copies, which stay valid after the lock is gone, but two calls in a row may
// see different states. Use Lock to read several fields together. IsHostKindFixed tests the same
// three fields that make DoSetHostKind refuse a change.
LOCKED_GET(std::string, GetLanguageId, FInfo.LanguageId)
LOCKED_GET(int64_t, GetVersion, FInfo.Version)
LOCKED_GET(bool, GetModified, FInfo.Modified)
LOCKED_GET(std::string, GetUserText, FInfo.UserText)
LOCKED_GET(double, GetFillTime, FInfo.FillTime)
LOCKED_GET(std::string, GetFileExt, FInfo.FileExt)
LOCKED_GET(std::string, GetFileName, FInfo.FileName)
LOCKED_GET(uint8_t, GetFileType, FInfo.FileType)
LOCKED_GET(std::string, GetLibName, FInfo.LibName)
LOCKED_GET(uint8_t, GetHighlighterKind, FInfo.HighlighterKind)
LOCKED_GET(uint8_t, GetHostKind, FInfo.HostKind)
LOCKED_GET(bool, GetHostKindFromMask, FInfo.HostKindFromMask)
LOCKED_GET(bool, GetFileExists, FInfo.FileExists)
LOCKED_GET(bool, GetParsing, FInfo.Parsing)
LOCKED_GET(bool, GetDefinition, FInfo.Definition)
LOCKED_GET(bool, GetLibraryDefinition, FInfo.LibraryDefinition)
LOCKED_GET(bool, IsHostKindFixed, FInfo.Definition || FInfo.LibraryDefinition || FInfo.HostKindFromMask)
LOCKED_GET(bool, GetChanged, FInfo.Changed)
LOCKED_GET(TModuleNameResolver, GetModuleNameResolver, FInfo.ModuleNameResolver)
LOCKED_GET(int32_t, GetDefinitionPriority, FInfo.DefinitionPriority)
LOCKED_GET(std::string, GetSourceMapFile, FInfo.SourceMapFile)
LOCKED_GET(uint32_t, GetFlags, FInfo.Flags)
LOCKED_GET(bool, GetFillFailed, FInfo.FillFailed)
LOCKED_SET(const std::string&, SetUserText, FInfo.UserText)
LOCKED_SET(double, SetFillTime, FInfo.FillTime)
LOCKED_SET(const std::string&, SetLibName, FInfo.LibName)
LOCKED_SET(bool, SetHostKindFromMask, FInfo.HostKindFromMask)
LOCKED_SET(bool, SetParsing, FInfo.Parsing)
LOCKED_SET(const IPtr<IJsonObject>&, SetSettings, FSettings)
LOCKED_SET(const std::string&, SetLanguageId, FInfo.LanguageId)
LOCKED_SET(int64_t, SetVersion, FInfo.Version)
LOCKED_SET(TModuleNameResolver, SetModuleNameResolver, FInfo.ModuleNameResolver)
LOCKED_SET(int32_t, SetDefinitionPriority, FInfo.DefinitionPriority)
LOCKED_SET(uint32_t, SetFlags, FInfo.Flags)
LOCKED_SET(const IPtr<IInterface>&, SetAttachment, FAttachment)
LOCKED_SET(bool, SetFillFailed, FInfo.FillFailed)
#undef LOCKED_GET
#undef LOCKED_SET

TLangsFileState TILangsFile::GetState() { return FState.load(); }

// Set once at construction: read without the lock, so stores may ask while they hold their own.
void* TILangsFile::GetDataObject() { return FInfo.DataObject; }
std::string TILangsFile::GetId() { return FInfo.Id; }

LOCKED_OUT(IPtr<IInterface>, GetAttachment, FAttachment)
LOCKED_OUT(IPtr<ILangsFileHelper>, GetFileHelper, FFileHelper)
LOCKED_OUT(IPtr<IJsonObject>, GetSettings, FSettings)
LOCKED_OUT(IPtr<ILangsFileItems>, GetItems, FItems)
LOCKED_OUT(IPtr<ILangsFileItems>, GetActiveItems, FActiveItems)
#undef LOCKED_OUT

void TILangsFile::SetActiveItems(const IPtr<ILangsFileItems>& items) {
    TFileLock lock(FLock);
    // Nil goes back to the model's own store. While both pointers are equal, a later swap moves
    // the active one along.
    FActiveItems = items ? items : FItems;
}

void TILangsFile::SetFileHelper(const IPtr<ILangsFileHelper>& helper) {
    IPtr<ILangsFileHelper> h = helper ? helper : GetDefaultFileHelper();
    TFileLock lock(FLock);
    if (h != FFileHelper) FFileHelper = h;
}

bool TILangsFile::HasFlag(uint8_t bit) {
    TFileLock lock(FLock);
    return bit < 32 && (FInfo.Flags & Bit(bit));
}

void TILangsFile::SetFlag(uint8_t bit, bool value) {
    if (bit >= 32) return;
    TFileLock lock(FLock);
    PutFlag(FInfo.Flags, bit, value);
}

// Takes a mask where SetFlag takes a bit number: a mask of 0x30 changes bits 4 and 5 in one step.
void TILangsFile::ChangeFlags(uint32_t mask, bool value) {
    TFileLock lock(FLock);
    if (value) FInfo.Flags |= mask;
    else FInfo.Flags &= ~mask;
}

void TILangsFile::SetHighlighterKind(uint8_t value) {
    TFileLock lock(FLock);
    if (value != FInfo.HighlighterKind) FInfo.HighlighterKind = value;
}

void TILangsFile::SetSourceMapFile(const std::string& value) {
    TFileLock lock(FLock);
    if (IsSameFileName(value, FInfo.SourceMapFile)) return;
    // The loaded map belongs to the old file. The next GetSourceMap makes one for the new name.
    FInfo.SourceMap.reset();
    FInfo.SourceMapFile = value;
}

// ---- the record's operations ----

void TILangsFile::SetFileName(const std::string& value) {
    TFileLock lock(FLock);
    DoSetFileName(value);
}

void TILangsFile::SetFileType(uint8_t value) {
    TFileLock lock(FLock);
    DoSetFileType(value);
}

void TILangsFile::SetHostKind(uint8_t value) {
    TFileLock lock(FLock);
    DoSetHostKind(value);
}

void TILangsFile::SetDefinition(bool value) {
    TFileLock lock(FLock);
    DoSetDefinition(value);
}

void TILangsFile::SetLibraryDefinition(bool value) {
    TFileLock lock(FLock);
    if (value == FInfo.LibraryDefinition) return;
    // Set before DoSetDefinition, which gives priority 90 only when this field is false; library
    // definitions get 80 below. Turning the field off resets the priority to 0 but leaves
    // Definition as it is.
    FInfo.LibraryDefinition = value;
    if (value) {
        DoSetDefinition(true);
        FInfo.DefinitionPriority = 80;
    } else {
        FInfo.DefinitionPriority = 0;
    }
}

void TILangsFile::SetModified(bool value) {
    TFileLock lock(FLock);
    DoSetModified(value);
}

void TILangsFile::SetChanged(bool value) {
    TFileLock lock(FLock);
    DoSetChanged(value);
}

// Runs under the lock and derives everything that depends on the name: existence, the project and
// folder flags, extension, helper and file type. The same name again returns at once, so nothing
// is derived anew, not even FileExists.
void TILangsFile::DoSetFileName(const std::string& value) {
    std::string clean = CleanPathOrUrl(value);
    if (IsSameFileName(clean, FInfo.FileName)) return;
    FInfo.FileName = clean;
    FInfo.FileExists = CheckFileExists(clean);
    // Without an active project, bits 4 and 5 keep their earlier values.
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) {
        PutFlag(FInfo.Flags, 4, project->ContainsFile(clean));
        PutFlag(FInfo.Flags, 5, FileIsInFolder(value, project->GetRootDir()));
        PutFlag(FInfo.Flags, 9, true);
    }
    if (FInfo.Flags & Bit(4)) {
        FInfo.Flags |= Bit(1);
    } else {
        std::string dir = GetFileDir(clean), found;
        // Bit 9 is also set when a parent folder holds a file with the project extension, even if
        // no project is open.
        if (!dir.empty() && FindFileInParentFolders("*" + GetProjectFileExt(), dir, found)) FInfo.Flags |= Bit(9);
        PutFlag(FInfo.Flags, 6, FileIsInFolder(value, GetDataFolder()));
    }
    FInfo.FileExt = orvik::GetFileExt(clean);
    IPtr<ILangsFile> self(this);
    IPtr<ILangsFileHelper> helper;
    if (GetLangsGlobalProcs()->CreateFileHelper(self, helper)) SetFileHelper(helper);
    // Needs FileExt, set above, because the highlighter kind is chosen from the type and the
    // extension.
    DoSetFileType(GetFileTypeByName(clean, false));
    // The content is read only as a last resort: the name gave type 0, the file is no definition
    // and it exists on disk.
    if (FInfo.FileType == 0 && !FInfo.Definition && FInfo.FileExists)
        DoSetFileType(DetectFileTypeByContent(LoadTextFile(clean)));
}

void TILangsFile::DoSetFileType(uint8_t value) {
    if (value == FInfo.FileType) return;
    FInfo.FileType = value;
    InitFileHostKind(IPtr<ILangsFile>(this));
    SetHighlighterKind(orvik::GetHighlighterKind(value, FInfo.FileExt));
    FInfo.LanguageId = FileTypeLanguageId(value);
    // The stored items were parsed as the former type and mean nothing for the new one.
    if (FItems) FItems->Clear();
    if (FState.load() != TLangsFileState::Constructing) PostState(TLangsFileState::FileTypeChanged);
}

void TILangsFile::DoSetHostKind(uint8_t value) {
    if (FInfo.Definition || FInfo.LibraryDefinition || FInfo.HostKindFromMask) return;
    if (value == FInfo.HostKind) return;
    FInfo.HostKind = value;
    // A host kind changed in the middle of a parse does not ask for another parse.
    if (!FInfo.Parsing) DoSetModified(true);
}

void TILangsFile::DoSetDefinition(bool value) {
    if (value == FInfo.Definition) return;
    FInfo.Definition = value;
    if (!FInfo.LibraryDefinition) FInfo.DefinitionPriority = 90;
}

// Setting the mark also sets Changed and drops what was derived from the old text; clearing it
// only changes the field.
void TILangsFile::DoSetModified(bool value) {
    if (value == FInfo.Modified) return;
    FInfo.Modified = value;
    if (!value) return;
    DoSetChanged(true);
    // The running parse is filling the stores, so they are left alone and bit 15 records that a
    // mark arrived meanwhile.
    if (FInfo.Parsing) {
        FInfo.Flags |= Bit(15);
        return;
    }
    FInfo.Flags &= ~Bit(15);
    if (FItems) {
        FItems->GetObject()->RefItems().Clear();
        FItems->GetObject()->GetLinkedItemsList()->Clear();
    }
    // Bit 8 is cleared together with the call to the items cache, so the cache is told to forget
    // this file only once.
    if (FInfo.Flags & Bit(8)) {
        FInfo.Flags &= ~Bit(8);
        if (IItemsCacheHook* hook = GetItemsCacheHook()) hook->Forget(IPtr<ILangsFile>(this));
    }
}

void TILangsFile::DoSetChanged(bool value) {
    if (value == FInfo.Changed) return;
    // A file that lives only in the editor is not marked changed once it has parsed items.
    if (FInfo.FileExists || !FItems || FItems->Count() <= FItems->GetObject()->FillStartCount)
        FInfo.Changed = value;
    // Tests the field and not value, since the condition above may have refused the change. A
    // FillTime of 0 differs from a nonzero stamp kept by files that link this one, so their
    // IsOutdated notices too.
    if (FInfo.Changed) FInfo.FillTime = 0;
    else FInfo.Flags &= ~Bit(2);
}

// Compares the fill time of each linked file with the stamp noted when it was linked. A model that
// is already changed, has bit 14, failed its fill or has no store gets its present mark back
// without that comparison.
bool TILangsFile::IsOutdated() {
    IPtr<ILangsFileItems> items;
    {
        TFileLock lock(FLock);
        if (FInfo.Changed || (FInfo.Flags & Bit(14)) || FInfo.FillFailed || !FItems) return FInfo.Changed;
        items = FItems;
    }
    // Each linked file is read under its own lock only, so two files that link each other never
    // wait for one another.
    IPtr<IFPInterfaceList> loading = GetLoadingFilesList();
    bool changed = false;
    for (const TLangsLinkedFileRec& e : items->GetLinkedFiles()) {
        // Files still being loaded are passed over, as their fill time is not settled.
        if (!e.File || loading->IndexOf(IPtr<IInterface>(e.File.get())) >= 0) continue;
        TLangsFileInfo& info = e.File->Lock();
        // A definition without a file on disk does not count as changed, whatever its stamp says.
        bool differs = (!info.Definition || info.FileExists) && !DateTimesEqual(info.FillTime, e.Stamp);
        e.File->Unlock();
        if (differs) {
            changed = true;
            break;
        }
    }
    TFileLock lock(FLock);
    // Only ever raises the mark, so one set by another thread during the loop survives. Writing
    // the field directly leaves FillTime alone, unlike DoSetChanged.
    if (changed) FInfo.Changed = true;
    return FInfo.Changed;
}

// ---- states and the store swap ----

void TILangsFile::SetState(TLangsFileState value, bool post) {
    FState = value;
    if (post) {
        PostState(value);
        return;
    }
    // The event data lies on the stack, so a handler may use it only during the call. The posted
    // form keeps its data on the heap instead.
    TLangsFileStateData data{this, value};
    FireAppEvent(LangsFileStateEvent(), &data);
}

void TILangsFile::PostState(TLangsFileState value) {
    auto posted = std::make_unique<TPostedFileState>();
    posted->Keep = IPtr<ILangsFile>(this);
    posted->Data = TLangsFileStateData{this, value};
    // Taken before the move. Moving the unique_ptr hands over ownership but leaves the object in
    // place, so the address stays good.
    void* data = &posted->Data;
    PostAppEventOwned(LangsFileStateEvent(), data, std::move(posted));
}

// The swap itself runs on the main thread: directly when called there, else through Synchronize of
// the calling thread's TThread. Without a thread argument the definitions checker is tried. If no
// TThread matches the caller, the store stays in FPendingItems and this call swaps nothing.
void TILangsFile::SetNewItems(const IPtr<ILangsFileItems>& items, TThread* thread) {
    TThreadID me = GetCurrentThreadID();
    if (!thread) {
        TSharedVarsLock lock;
        if (GCheckDefsThread && GCheckDefsThread->ThreadID() == me) thread = GCheckDefsThread;
    }
    {
        TFileLock lock(FLock);
        FPendingItems = items;
    }
    SetState(TLangsFileState::NewItems, false);
    if (IsMainThread()) {
        ApplyNewItems();
    } else if (thread && thread->ThreadID() == me) {
        // Other references may go while the main thread is awaited; this one keeps the model alive
        // until the swap is done.
        IPtr<ILangsFile> keep(this);
        thread->Synchronize([this] { ApplyNewItems(); });
    }
}

void TILangsFile::ApplyNewItems() {
    // Declared outside the locked block, so the stores released here lose these references only
    // after the lock is gone.
    IPtr<ILangsFileItems> fresh, old, dropped;
    {
        TFileLock lock(FLock);
        fresh = std::move(FPendingItems);
        // The pending store is already the current one; going on would mark it superseded and
        // release its references.
        if (fresh && fresh == FItems) return;
        // A missing store, or one made for another model, is replaced by an empty one, so FItems
        // is not left nil.
        if (!fresh || fresh->GetFileObject() != FInfo.DataObject) {
            dropped = std::move(fresh);
            fresh = TILangsFileItems::Create(IPtr<ILangsFile>(this));
        }
        old = FItems;
        if (old) {
            old->GetObject()->Superseded = true;
            old->ReleaseReferences();
        }
        // The active pointer follows only when it named the replaced store; a store chosen through
        // SetActiveItems stays.
        if (FActiveItems == old) FActiveItems = fresh;
        FItems = fresh;
    }
    // Fired after the lock is released, so handlers see the new store and do not run under this
    // call's lock.
    SetState(TLangsFileState::ItemsSwapped, false);
}

// Swaps on the calling thread, without a state event and without marking the old store superseded.
void TILangsFile::SetItemsDirect(const IPtr<ILangsFileItems>& items) {
    IPtr<ILangsFileItems> old = items;
    TFileLock lock(FLock);
    if (FActiveItems == FItems) FActiveItems = items;
    FItems.swap(old);  // the old store goes after the lock, so its teardown never runs under it
}

// Leaves the model without any store, which is why other methods test FItems for nil. The pointers
// are moved out under the lock and the store is discarded after it.
void TILangsFile::Close() {
    IPtr<ILangsFileItems> items, active, pending;
    {
        TFileLock lock(FLock);
        items = std::move(FItems);
        active = std::move(FActiveItems);
        pending = std::move(FPendingItems);
    }
    if (items) items->GetObject()->Discard(false);
}

// ---- source map, modules ----

bool TILangsFile::GetSourceMap(TCustomSourceMap*& map) {
    map = nullptr;
    TFileLock lock(FLock);
    bool mapFileExists = CheckFileExists(FInfo.SourceMapFile);
    if (FInfo.SourceMap) {
        // The file has gone since the map was loaded, so the map is dropped and no longer offered.
        if (!mapFileExists) {
            FInfo.SourceMap.reset();
            return false;
        }
        FInfo.SourceMap->Refresh();
        map = FInfo.SourceMap.get();
        return true;
    }
    TCustomLangLibData* data = FItems ? FItems->GetLibData() : nullptr;
    std::unique_ptr<TCustomSourceMap> created;
    if (!mapFileExists || !data || !data->CreateSourceMap(created) || !created) return false;
    FInfo.SourceMap = std::move(created);
    FInfo.SourceMap->Refresh();
    map = FInfo.SourceMap.get();
    return true;
}

// This is no mere test: it creates or refreshes the map as GetSourceMap does.
bool TILangsFile::HasSourceMap() {
    TCustomSourceMap* map;
    return GetSourceMap(map);
}

// On success index names the module item, which may be the parent: if item 12 lacks flag 0x100 and
// its parent 4 has it, index becomes 4. The move happens before the parent is tested, so index may
// have changed on false too.
bool TILangsFile::IsModuleItem(int32_t& index) {
    TFileLock lock(FLock);
    if (!FItems) return false;
    if (TCustomLangLib* lib = FItems->GetLib(); lib && lib->IsLibModuleItem(FItems.get(), index)) return true;
    TLangsVarInfRec* rec;
    if (!FItems->TryGetItem(index, rec)) return false;
    if (rec->Flags & 0x100) return true;
    if (rec->ParentIndex < 0) return false;
    index = rec->ParentIndex;
    TLangsVarInfRec* parent;
    return FItems->TryGetItem(index, parent) && (parent->Flags & 0x100);
}

bool TILangsFile::GetItemModule(int32_t index, std::string& moduleName, std::string& libName) {
    moduleName.clear();
    libName.clear();
    TFileLock lock(FLock);
    // index is this method's own copy, so IsModuleItem may move it to the parent without the
    // caller noticing. From here on it names the module item.
    if (!IsModuleItem(index) || !FItems) return false;
    if (TCustomLangLib* lib = FItems->GetLib(); lib && lib->GetItemModuleName(FItems.get(), index, moduleName, libName))
        return true;
    TLangsVarInfRec* rec;
    if (!FInfo.ModuleNameResolver || !FItems->TryGetItem(index, rec)) return false;
    std::string owner, member;
    // An item of kind 30 is the owner itself and leaves member empty. Any other gives its own name
    // as member and its parent's as owner, which stays empty without a parent.
    if (rec->Kind == 30) {
        owner = rec->Name;
    } else {
        member = rec->Name;
        TLangsVarInfRec* parent;
        if (rec->ParentIndex >= 0 && FItems->TryGetItem(rec->ParentIndex, parent)) owner = parent->Name;
    }
    // The resolver runs under the file's lock. An empty answer makes the result false, though
    // libName is filled by then.
    moduleName = FInfo.ModuleNameResolver(FItems->GetFile(), owner, member);
    libName = FInfo.LibName;
    return !moduleName.empty();
}

// ---- language-server texts ----

void TILangsFile::GetDocumentJson(bool withKey, std::string& json) {
    TFileLock lock(FLock);
    // The text comes from the store and not from disk, and is empty when the model has no store.
    std::string text = FItems ? FItems->GetSourceText() : std::string();
    json = WithMemberName(withKey, "textDocument",
                          "{\"uri\":" + JsonQuoted(FileNameToURL(FInfo.FileName)) +
                              ",\"languageId\":" + JsonQuoted(FInfo.LanguageId) +
                              ",\"version\":" + std::to_string(FInfo.Version) + ",\"text\":" + JsonQuoted(text) + "}");
}

void TILangsFile::GetDocumentIdJson(bool withKey, std::string& json) {
    TFileLock lock(FLock);
    json = WithMemberName(withKey, "textDocument", "{\"uri\":" + JsonQuoted(FileNameToURL(FInfo.FileName)) + "}");
}

// Line and character are written as given, with no shift of base. No field of the model is read,
// so no lock is needed.
void TILangsFile::GetPositionJson(int32_t line, int32_t character, std::string& json, bool withKey) {
    json = WithMemberName(withKey, "position",
                          "{\"line\":" + std::to_string(line) + ",\"character\":" + std::to_string(character) + "}");
}

// ---- module-level operations ----

std::vector<IPtr<ILangsFile>> GetAllFileModels() {
    std::vector<IPtr<ILangsFile>> out;
    {
        std::lock_guard lock(ModelsLock());
        // A model takes itself out of the list under this lock before its memory goes, so each
        // entry can be read here. Those whose count is already 0 are left out.
        for (TILangsFile* f : Models())
            if (f->TryAddRef()) out.emplace_back(IPtr<ILangsFile>(f));
    }
    // The temporary references are given back outside the list's lock: a release may announce.
    for (auto& f : out) f->Release();
    return out;
}

// Compares addresses and does not read obj, so a dangling pointer may be passed. The answer holds
// only for that moment, since no reference is taken.
bool IsFileModelAlive(const void* obj) {
    if (!obj) return false;
    std::lock_guard lock(ModelsLock());
    for (TILangsFile* f : Models())
        if (f == obj) return true;
    return false;
}

// On success file owns a reference of its own; the one that TryAddRef took under the list's lock
// is given back afterwards.
bool FindLiveFileById(const std::string& id, IPtr<ILangsFile>& file) {
    file = nullptr;
    TILangsFile* hit = nullptr;
    {
        std::lock_guard lock(ModelsLock());
        for (TILangsFile* f : Models())
            if (f->GetId() == id && f->TryAddRef()) {
                hit = f;
                break;
            }
    }
    if (!hit) return false;
    file = IPtr<ILangsFile>(hit);
    hit->Release();
    return true;
}

TThread* GetCheckDefsThread() {
    TSharedVarsLock lock;
    return GCheckDefsThread;
}

// The pointer is not owned, and SetNewItems calls through it, so it must be replaced or set to nil
// before the thread object is freed.
void SetCheckDefsThread(TThread* thread) {
    TSharedVarsLock lock;
    GCheckDefsThread = thread;
}

bool FindFileModel(const std::string& name, IPtr<ILangsFile>& file, uint8_t flag, uint8_t hostKind) {
    file = nullptr;
    if (!FindFileHook || name.empty()) return false;
    // Joining an absolute name to a folder would name another file here: it is tried as it stands.
    if (!IsAbsolutePath(name)) {
        std::string projectDir = ActiveProjectDir(), path;
        // The folder is joined without a separator and so has to end with one: "/p/" and "a.js"
        // give "/p/a.js". A file found in the project settles the search, even if the hook then
        // returns false.
        if (!projectDir.empty() && CheckFileExists(path = projectDir + name)) return FindFileHook(path, file, flag);
        if (GetHostInfo()->ResolveHostFile(name, hostKind, path)) return FindFileHook(path, file, flag);
        return false;
    }
    return CheckFileExists(name) && FindFileHook(name, file, flag);
}

// Tries the shortenings in order: the host's relative name for flag 3, the project folder, the
// data folder for existing definitions, and last the bare file name, which can be the same for
// files in different folders.
void GetFilePortableName(const IPtr<ILangsFile>& file, std::string& name) {
    name.clear();
    if (!file) return;
    std::string fileName = file->GetFileName();
    if (file->HasFlag(3)) {
        if (!GetHostInfo()->GetHostRelativeName(fileName, file->GetHostKind(), name)) name = fileName;
        return;
    }
    // A folder is cut only from a name that starts with it: the flags outlive a change of project,
    // and any definition file may come here.
    auto cut = [&](const std::string& folder) {
        // An empty folder would match any name and cut nothing. With the folder "/p/",
        // "/p/src/a.js" becomes "src/a.js".
        if (folder.empty() || !FileNameStartsWith(folder, fileName)) return false;
        name = fileName.substr(folder.size());
        return true;
    };
    if ((file->HasFlag(4) || file->HasFlag(5)) && cut(ActiveProjectDir())) return;
    if (file->GetDefinition() && file->GetFileExists() && cut(GetDataFolder())) return;
    name = orvik::GetFileName(fileName);
}

}  // namespace orvik
