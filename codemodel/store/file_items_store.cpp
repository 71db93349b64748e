// The file items store.
#include "codemodel/store/file_items_store.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/descriptions.h"
#include "codemodel/store/item_list.h"
#include "codemodel/store/items_dropped.h"
#include "codemodel/store/reference_list.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace orvik {

// ---- live stores ----

namespace {
std::mutex& StoresLock() {
    static auto* m = new std::mutex;  // outlives stores freed at exit
    return *m;
}
// The list holds plain addresses without references. The constructor adds a store and the
// destructor removes it, and every access in these functions is made under StoresLock.
std::vector<TILangsFileItems*>& Stores() {
    static auto* list = new std::vector<TILangsFileItems*>;
    return *list;
}

// Names fold for the case-insensitive order: ASCII directly, the rest through the Unicode mapping.
std::string FoldName(const std::string& s) {
    // A single non-ASCII byte sends the whole name through the Unicode mapping; otherwise the loop
    // below does the work, turning "abC" into "ABC".
    for (unsigned char c : s)
        if (c >= 0x80) return UpperCaseUTF8(s);
    std::string out = s;
    // Letters fold upwards, which also sets the sort order: '_' (95) comes after 'Z' (90). An
    // array sorted by folded names must be searched with this same fold.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}
}  // namespace

// Compares addresses without touching what p points to, so p may belong to a store that has
// already gone. The answer holds only for the moment of the call, because the lock is released on
// return.
bool IsLiveItems(const void* p) {
    if (!p) return false;
    std::lock_guard lock(StoresLock());
    return std::find(Stores().begin(), Stores().end(), p) != Stores().end();
}

// Turns a raw address into a counted reference. The search and the count happen under one lock,
// and a dying store needs that lock to leave the list, so a listed store cannot finish its
// destructor in between.
IPtr<ILangsFileItems> ItemsFromObject(const void* p) {
    if (!p) return nullptr;
    std::lock_guard lock(StoresLock());
    for (TILangsFileItems* s : Stores())
        if (s == p && s->TryAddRef()) {
            // The smart pointer takes its own reference before the one from TryAddRef is given
            // back. The count therefore stays above zero and no destructor can run here, where it
            // would wait for the lock this thread holds.
            IPtr<ILangsFileItems> items(s);
            s->Release();
            return items;
        }
    return nullptr;
}

// Adds a reference only while the count is above zero, so a store already being destroyed is not
// revived. If the count is 1 and another thread drops it to 0 first, the exchange fails, n is
// reloaded as 0 and the result is false.
bool TILangsFileItems::TryAddRef() noexcept {
    int n = FRefCount.load();
    while (n > 0)
        if (FRefCount.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

size_t TILangsFileItems::LiveCount() {
    std::lock_guard lock(StoresLock());
    return Stores().size();
}

// Gives exactly -1, 0 or 1. Without case sensitivity both names are folded first, so "abc" and
// "ABC" compare as 0.
int CompareItemNames(const std::string& a, const std::string& b, bool caseSensitive) {
    int c = caseSensitive ? a.compare(b) : FoldName(a).compare(FoldName(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- member arrays ----

TIntArray GetSortedChildIndexes(TVarNameIndexRec& rec, ILangsFileItems* items, bool caseSensitive) {
    // Only a store can sort, since sorting needs the item names. Without one the requested array
    // comes back as it is, even when just the other order has been filled.
    if (items) return items->GetObject()->SortedChildIndexes(rec, caseSensitive);
    return caseSensitive ? rec.Sensitive() : rec.Insensitive();
}

// Stores one order and empties the other. The emptied array is then shorter than the new one,
// which is what makes EditSortedChildIndexes rebuild it when it is next asked for.
void SetChildIndexes(TVarNameIndexRec& rec, bool caseSensitive, const TIntArray& arr) {
    // Setting nothing on a record that has no arrays yet leaves it that way.
    if (arr.empty() && !rec.Made()) return;
    if (caseSensitive) {
        rec.EditSensitive() = arr;
        if (!rec.Insensitive().empty()) rec.EditInsensitive().clear();
    } else {
        rec.EditInsensitive() = arr;
        if (!rec.Sensitive().empty()) rec.EditSensitive().clear();
    }
}

const TIntArray& GetChildIndexes(const TVarNameIndexRec& rec, bool& caseSensitive) {
    // The case-sensitive array wins when both are filled. When both are empty the flag comes back
    // false with an empty array.
    caseSensitive = !rec.Sensitive().empty();
    return caseSensitive ? rec.Sensitive() : rec.Insensitive();
}

// One order may be empty or behind the other until it is asked for, so the longer one gives the
// count: sizes 5 and 0 mean five children.
int GetChildIndexCount(const TVarNameIndexRec& rec) {
    return int(std::max(rec.Sensitive().size(), rec.Insensitive().size()));
}

const TIntArray& TILangsFileItems::SortedChildIndexes(TVarNameIndexRec& rec, bool caseSensitive) {
    if (!rec.Made()) return rec.Sensitive();  // nothing filed yet: the empty array, nothing made
    return EditSortedChildIndexes(rec, caseSensitive);
}

// Keeps the two orders in step on demand. Filing adds to one array only, so the other falls
// behind; with 12 sensitive and 10 insensitive entries, asking for the insensitive one copies the
// 12 and sorts them by folded name. Length is the only test, so arrays of equal length are taken
// to match.
TIntArray& TILangsFileItems::EditSortedChildIndexes(TVarNameIndexRec& rec, bool caseSensitive) {
    TIntArray& asked = caseSensitive ? rec.EditSensitive() : rec.EditInsensitive();
    const TIntArray& other = caseSensitive ? rec.Insensitive() : rec.Sensitive();
    if (asked.size() < other.size()) {
        std::lock_guard lock(FLock);
        // Tested again under the lock, because another thread may have rebuilt the array while
        // this one waited.
        if (asked.size() < other.size()) {
            // Sorting is done on a copy, so the source order stays as it was and the finished
            // array is put in place in one step.
            TIntArray copy = other;
            SortMemberIndexes(copy, caseSensitive);
            asked = std::move(copy);
        }
    }
    return asked;
}

// Builds each sort key once instead of folding names again at every comparison, then writes the
// indexes back in key order.
void TILangsFileItems::SortMemberIndexes(TIntArray& indexes, bool caseSensitive) {
    std::vector<std::pair<std::string, int32_t>> keyed;
    keyed.reserve(indexes.size());
    for (int32_t i : indexes) {
        TLangsVarInfRec* r;
        // An index without an item gets an empty key and so sorts to the front.
        std::string key = TryGetItem(i, r) ? r->Name : std::string();
        keyed.emplace_back(caseSensitive ? key : FoldName(key), i);
    }
    // A stable sort keeps items with equal keys in the order they had in the source array.
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) indexes[i] = keyed[i].second;
}

// ---- stores whose items went ----

namespace {

// Holds at most one handler per owner. Lock guards the list only; the handlers themselves are
// called after it has been released.
struct TDroppedHandlers {
    std::mutex Lock;
    std::vector<std::pair<const void*, TItemsDroppedHandler>> List;
};

TDroppedHandlers& DroppedHandlers() {
    static TDroppedHandlers handlers;
    return handlers;
}

}  // namespace

void AddItemsDroppedHandler(const void* owner, TItemsDroppedHandler handler) {
    TDroppedHandlers& h = DroppedHandlers();
    std::lock_guard lock(h.Lock);
    // An owner that registers again has its handler replaced in place and is not called twice.
    for (auto& entry : h.List)
        if (entry.first == owner) {
            entry.second = std::move(handler);
            return;
        }
    h.List.emplace_back(owner, std::move(handler));
}

// Stops later notifications. One that has already copied the list still calls the handler it
// copied.
void RemoveItemsDroppedHandler(const void* owner) {
    TDroppedHandlers& h = DroppedHandlers();
    std::lock_guard lock(h.Lock);
    std::erase_if(h.List, [owner](const auto& entry) { return entry.first == owner; });
}

// Tells the registered owners that a store's items have gone. It may be called from any thread,
// but the handlers run on the main one: a call from elsewhere queues itself and starts again
// there.
void NotifyItemsDropped(ILangsFileItems* items) {
    if (!items) return;
    std::vector<TItemsDroppedHandler> handlers;
    {
        TDroppedHandlers& h = DroppedHandlers();
        std::lock_guard lock(h.Lock);
        if (h.List.empty()) return;
        // The list is copied only on the main thread. On other threads it stays empty, and since
        // an empty registry has already returned above, an empty copy means that the call must be
        // queued.
        if (IsMainThread())
            for (const auto& entry : h.List) handlers.push_back(entry.second);
    }
    if (handlers.empty()) {
        // The holders live on the main thread; the store stays until they have been told.
        TThread::ForceQueue(nullptr, [keep = IPtr<ILangsFileItems>(items)] { NotifyItemsDropped(keep.get()); });
        return;
    }
    // Called without the lock, so a handler can add or remove handlers without blocking on itself.
    for (const TItemsDroppedHandler& handler : handlers) handler(items);
}

// ---- construction and lifetime ----

TILangsFileItems::TILangsFileItems(const IPtr<ILangsFile>& file)
    : FItemList(std::make_unique<TLangsVarInfList>()), FFile(file) {
    // The id becomes part of the function names made by NewFuncName, which keeps names from
    // different stores apart.
    FInstanceId = NewCodeModelId();
    FInstanceIdText = std::to_string(FInstanceId);
    if (file) FFileName = file->GetFileName();
    FChainFiles = NewInterfaceList();
    FLinkedItems = NewInterfaceList();
    FClassNames = NewThreadStringList(true, file && GetLangsOptsList()->IsCaseSensitiveKind(file->GetHighlighterKind()));
    InitCompletionEntry(FCompletionEntry);
    FDescriptions = std::make_unique<TLangsDescInfoList>();
    FDocTypeTexts = NewThreadStringList(false, false);
    FRefItems = std::make_unique<TRefItemList>(this);
    // Listed last, when the members above are set, because other threads can find the store from
    // here on.
    std::lock_guard lock(StoresLock());
    Stores().push_back(this);
}

IPtr<ILangsFileItems> TILangsFileItems::Create(const IPtr<ILangsFile>& file) {
    // The caller's reference exists before Clear binds the library data, so the data's reference is
    // never the only one while the store is being set up.
    IPtr<ILangsFileItems> items(new TILangsFileItems(file));
    items->GetObject()->Init(file);
    return items;
}

// A new store for a file that already has one takes over its links and chain files. Clear leaves
// both alone, so they survive the call below.
void TILangsFileItems::Init(const IPtr<ILangsFile>& file) {
    if (file) {
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        if (current && current.get() != this) {
            FLinkedFiles = current->GetLinkedFiles();
            FChainFiles->Assign(current->GetChainFiles());
        }
    }
    Clear();
    // The store starts closed to additions such as AddChildSorted and CopyFrom. Code that fills it
    // has to lift the flag first, as Clone does.
    ReadOnly = true;
}

// Library data go first, while the item list still exists. The store then leaves the live list,
// and the items are freed last.
TILangsFileItems::~TILangsFileItems() {
    FreeLibData();
    {
        std::lock_guard lock(StoresLock());
        auto& s = Stores();
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    FItemList.reset();
}

void TILangsFileItems::FreeLibData() {
    std::vector<TLibEntry> entries;
    {
        std::lock_guard lock(FLock);
        // The entries are swapped out under the lock and destroyed after it is released, so the
        // data's destructors do not run while this store is locked. A second call finds nothing
        // left to free.
        entries.swap(FLibEntries);
        FLib = nullptr;
        FLibData = nullptr;
    }
    entries.clear();
}

void TILangsFileItems::ReleaseHook() noexcept {
    // Only the library data still hold references: free them (once), then let the store go.
    Threshold.store(1000000);
    // This reference holds the store while the library data give up theirs. The Release at the end
    // may then be the last one.
    AddRef();
    FreeLibData();
    Release();
}

// Read under the lock because Discard resets the file there. After that the result is null, so
// callers such as FileLangKind test for it.
IPtr<ILangsFile> TILangsFileItems::GetFile() {
    std::lock_guard lock(FLock);
    return FFile.Get();
}

void* TILangsFileItems::GetFileObject() {
    IPtr<ILangsFile> f = GetFile();
    return f ? f->GetDataObject() : nullptr;
}

// FLib and FLibData point at the entry that AddLib handled last. Ownership of the data stays with
// FLibEntries, and both pointers are null once FreeLibData has run.
TCustomLangLib* TILangsFileItems::GetLib() {
    std::lock_guard lock(FLock);
    return FLib;
}

TCustomLangLibData* TILangsFileItems::GetLibData() {
    std::lock_guard lock(FLock);
    return FLibData;
}

TVarNameIndexRec TILangsFileItems::GetClassIndex() { return FInfo.Classes; }
TLangsGlobalVarsArray TILangsFileItems::GetGlobalVars() { return FInfo.GlobalVars; }
THLRangeArray TILangsFileItems::GetLangRanges() { return FInfo.LangRanges; }
TIntArray TILangsFileItems::GetModuleIndexes() { return FInfo.Modules; }
TIntArray TILangsFileItems::GetLinkItemIndexes() { return FInfo.LinkItems; }
TLangsFileItemsInfo TILangsFileItems::GetInfo() { return FInfo; }
TScopeRangeRecArray TILangsFileItems::GetScopes() { return FInfo.Scopes; }
int32_t TILangsFileItems::GetScopeCount() { return int32_t(FInfo.Scopes.size()); }
TIntArray TILangsFileItems::GetTopScopes() { return FInfo.TopScopes; }

// Hands out the store's own list, not a copy, so changes made through it reach the store.
IPtr<IFPInterfaceList> TILangsFileItems::GetChainFiles() { return FChainFiles; }
IPtr<IFPInterfaceList> TILangsFileItems::GetLinkedItemsList() { return FLinkedItems; }

TLangsLinkedFileArray TILangsFileItems::GetLinkedFiles() {
    std::lock_guard lock(FLock);
    return FLinkedFiles;
}

TLangsVarInfRec* TILangsFileItems::GetItem(int32_t index) { return FItemList->GetItem(index); }

int32_t TILangsFileItems::Count() { return FItemList->ItemCount(); }

bool TILangsFileItems::IsValidIndex(int32_t index) { return index >= 0 && index < Count(); }

// Takes any index and reports failure through a null record. Searches rely on this, since an index
// array can name an item that is no longer there.
bool TILangsFileItems::TryGetItem(int32_t index, TLangsVarInfRec*& rec) {
    rec = FItemList->ItemOrNull(index);
    return rec != nullptr;
}

bool TILangsFileItems::FindItemByFlags(uint32_t flags, TLangsVarInfRec*& rec) {
    // The whole flags word must be equal; this is not a bit test. Searching for 1 does not find an
    // item whose flags are 3. The lowest matching index wins.
    for (int32_t i = 0, n = Count(); i < n; ++i)
        if (GetItem(i)->Flags == flags) {
            rec = GetItem(i);
            return true;
        }
    rec = nullptr;
    return false;
}

// The pointer leads into the text the store holds now and stays valid only as long as that text
// does. Code that needs it beyond a SetSourceText or Discard should keep the result of
// GetSharedSourceText instead.
const char* TILangsFileItems::GetSourceChars() {
    std::lock_guard g(FSourceLock);
    return FSourceText ? FSourceText->c_str() : "";
}

std::string TILangsFileItems::GetSourceText() {
    std::shared_ptr<const std::string> text = GetSharedSourceText();
    return text ? *text : std::string();
}

std::shared_ptr<const std::string> TILangsFileItems::GetSharedSourceText() {
    std::lock_guard g(FSourceLock);
    return FSourceText;
}

void TILangsFileItems::SetSourceText(const std::string& text) {
    // The same text again changes neither the stamp nor the file's version. A missing text counts
    // as empty, so setting "" on a store without text also ends here.
    if (std::shared_ptr<const std::string> old = GetSharedSourceText(); old ? *old == text : text.empty()) return;
    // The copy is made before the lock is taken, which keeps the locked part down to a pointer
    // move. Readers that share the old text keep it.
    std::shared_ptr<const std::string> made = text.empty() ? nullptr : std::make_shared<const std::string>(text);
    {
        std::lock_guard g(FSourceLock);
        FSourceText = std::move(made);
    }
    FTextStamp = GetTickCount64Safe();
    // Done after the source lock is released, as this calls into the file.
    if (IPtr<ILangsFile> f = GetFile()) f->SetVersion(f->GetVersion() + 1);
}

uint8_t TILangsFileItems::FileLangKind() {
    IPtr<ILangsFile> f = GetFile();
    return f ? f->GetHighlighterKind() : 0;
}

TCustomLangOpts* TILangsFileItems::OptsOrDefault(TCustomLangOpts* opts) {
    return opts ? opts : GetLangsOptsList()->GetOpts(FileLangKind());
}

// Returns the store to its starting state: no items, one empty global entry and the base library.
// Links to other files and the chain files are kept.
void TILangsFileItems::Clear() {
    bool wasReadOnly = ReadOnly;
    // Lifted so that items can be added during the reset; the previous value is restored at the
    // end.
    ReadOnly = false;
    FClassNames->Clear();
    // Read before the list is emptied, so that handlers are told only when items really went.
    const bool hadItems = Count() > 0;
    FItemList->Clear();
    if (hadItems) NotifyItemsDropped(this);
    FLinkedItems->Clear();
    FFuncCounter = 0;
    // AnonIndex and FAnonRec both refer to items that have just been freed. Resetting them makes
    // the next request create new holders.
    AnonIndex = -1;
    FAnonRec = nullptr;
    FInfo = TLangsFileItemsInfo();
    // Entry 0 is the one for the file's own language, and SetFirstGlobalIndex depends on that
    // position.
    FInfo.GlobalVars.push_back(TLangsGlobalVarsRec{FileLangKind(), {}});
    FDescriptions->Clear();
    FDocTypeTexts->Clear();
    FRefItems->Clear();
    InitCompletionEntry(FCompletionEntry);
    TCustomLangLib* base = GetLangsLibList()->GetLib<TCustomLangLib>();
    AddLib(base, true);
    base->ResetItemCache();
    Cleared();
    // Counted after Cleared, so that items added there are included.
    FillStartCount = Count();
    ReadOnly = wasReadOnly;
}

// Cuts what the items refer to while leaving the items in the list, so stores that point at each
// other no longer keep each other alive through them. Names and positions remain, but the kinds
// become 0.
void TILangsFileItems::ReleaseReferences() {
    {
        std::lock_guard lock(FLock);
        FInfo = TLangsFileItemsInfo();
        FLinkedFiles.clear();
    }
    FRefItems->Clear();
    FDescriptions->Clear();
    InitCompletionEntry(FCompletionEntry);
    FLinkedItems->Clear();
    // The store's own lock has been released by now. GetItems copies records under this same lock,
    // so it does not see one that is half reset.
    std::lock_guard lock(CodeModelLock());
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        TLangsVarInfRec* r = GetItem(i);
        if (r->HasAlias()) r->EditAlias().LinkItems = nullptr;
        r->SetLinkIndex(-1);
        r->Kind = 0;
        r->ValueType = 0;
        // Only items that already have the rare part are touched.
        if (r->HasRare()) {
            TLangsVarInfRare& rare = r->EditRare();
            rare.BaseRefs.reset();
            rare.Attachment = nullptr;
        }
    }
}

void TILangsFileItems::TrimCapacity() {
    FItemList->TrimCapacity();
    std::lock_guard lock(FLock);
    FInfo.Scopes.shrink_to_fit();
    FInfo.TopScopes.shrink_to_fit();
}

// Empties the store for good, including its file and source text. With keepLibData the library
// data stay and are told to drop the store; otherwise the base library replaces the entries.
void TILangsFileItems::Discard(bool keepLibData) {
    IPtr<ILangsFileItems> self(this);  // the store outlives its own teardown
    {
        std::lock_guard g(FSourceLock);
        FSourceText = nullptr;
    }
    // The scratch record can hold references like any other record, so it is emptied too.
    FSpareRec = TLangsVarInfRec();
    {
        std::lock_guard lock(FLock);
        FInfo = TLangsFileItemsInfo();
        FLinkedFiles.clear();
    }
    FClassNames->Clear();
    // Has to come before the list is cleared, as it walks the items one by one.
    ReleaseReferences();
    const bool hadItems = Count() > 0;
    FItemList->Clear();
    if (hadItems) NotifyItemsDropped(this);
    FLinkedItems->Clear();
    {
        std::lock_guard lock(FLock);
        FFile.Reset();
    }
    FCompletionEntry = TCodeCompletionEntry();
    FChainFiles->Clear();
    if (keepLibData) {
        std::lock_guard lock(FLock);
        for (TLibEntry& e : FLibEntries)
            if (e.Data) e.Data->DropStore();
    } else {
        AddLib(GetLangsLibList()->GetLib<TCustomLangLib>(), true);
    }
}

void TILangsFileItems::SetFirstGlobalIndex(uint8_t langKind, const TIntArray& sensitive,
                                           const TIntArray& insensitive) {
    std::lock_guard lock(FLock);
    // ReleaseReferences and Discard leave no global entries, and then there is nothing to set.
    if (FInfo.GlobalVars.empty()) return;
    TLangsGlobalVarsRec& g = FInfo.GlobalVars[0];
    if (langKind != 0) g.LangKind = langKind;  // 0 names no language: the entry keeps the file's
    g.Index.EditSensitive() = sensitive;
    g.Index.EditInsensitive() = insensitive;
}

void TILangsFileItems::SetClassIndex(const TVarNameIndexRec& index) {
    std::lock_guard lock(FLock);
    FInfo.Classes = index;
}

// ---- libraries ----

void TILangsFileItems::AddLib(TCustomLangLib* lib, bool replace) {
    // New data are made before the store's lock is taken: setting them up asks the store's file,
    // and a file's lock is never taken under a store's.
    auto needsData = [&] {
        std::lock_guard lock(FLock);
        // A replacing call looks at entry 0 only, since that is the slot it will use.
        if (replace || FLibEntries.empty())
            return FLibEntries.empty() || FLibEntries[0].Lib != lib || !FLibEntries[0].Data;
        for (const TLibEntry& e : FLibEntries)
            if (e.Lib == lib) return !e.Data;
        return true;
    };
    std::unique_ptr<TCustomLangLibData> fresh;  // freed after the lock when another call was faster
    if (lib && needsData()) fresh = lib->CreateLibData(this);
    // Declared before the lock, so on return the lock is released first and the replaced data are
    // destroyed after it.
    std::unique_ptr<TCustomLangLibData> oldData;
    std::lock_guard lock(FLock);
    size_t n = 0;
    if (replace || FLibEntries.empty()) {
        // Drops the entries after the first but keeps the first with its data, which are reused
        // below when the library is the same.
        FLibEntries.resize(1);
    } else {
        // The size stands for "not found". With entries A and B, adding B gives n = 1 and adding C
        // gives n = 2, which appends a new entry.
        n = FLibEntries.size();
        for (size_t i = 0; i < FLibEntries.size(); ++i)
            if (FLibEntries[i].Lib == lib) n = i;
        if (n == FLibEntries.size()) FLibEntries.emplace_back();
    }
    TLibEntry& e = FLibEntries[n];
    if (e.Lib != lib || !e.Data) {
        oldData = std::move(e.Data);
        e.Lib = lib;
        // The data are made here, under the lock, only if needsData found some that another call
        // has since replaced. A null library gets none.
        e.Data = fresh ? std::move(fresh) : (lib ? lib->CreateLibData(this) : nullptr);
    }
    // The library just named becomes the current one, even when its entry was already there.
    FLib = e.Lib;
    FLibData = e.Data.get();
}

// ---- filing ----

TIntArray& TILangsFileItems::GlobalArray(uint8_t langKind, bool caseSensitive) {
    for (TLangsGlobalVarsRec& g : FInfo.GlobalVars)
        if (g.LangKind == langKind) return EditSortedChildIndexes(g.Index, caseSensitive);
    // A language seen for the first time gets an entry, even if the caller only wants to look
    // something up. Adding it can move the other entries, so do not hold the returned reference
    // across a call that may add a language.
    FInfo.GlobalVars.push_back(TLangsGlobalVarsRec{langKind, {}});
    return EditSortedChildIndexes(FInfo.GlobalVars.back().Index, caseSensitive);
}

TIntArray TILangsFileItems::GetGlobalIndex(TCustomLangOpts* opts) { return GlobalIndexRef(opts); }

const TIntArray& TILangsFileItems::GlobalIndexRef(TCustomLangOpts* opts) {
    opts = OptsOrDefault(opts);
    return GlobalArray(opts->LangKind, opts->CaseSensitive);
}

void TILangsFileItems::FileIndex(TIntArray& arr, int32_t itemIndex, bool caseSensitive, bool always) {
    int32_t pos;
    bool found = FindName(GetItem(itemIndex)->Name, pos, caseSensitive, arr);
    // Without the always flag the first item of a name stays the one filed, and later ones exist
    // in the item list only. With it, a duplicate goes in just before the match that was found.
    if (!found || always) arr.insert(arr.begin() + pos, itemIndex);
}

// Binary search over an array sorted in the same case mode. On success pos is a match, not
// necessarily the first of several equal names; on failure it is where the name belongs. In A, C,
// E the name D tests C, then E, and ends with pos = 2.
bool TILangsFileItems::FindName(const std::string& name, int32_t& pos, bool caseSensitive, const TIntArray& indexes) {
    std::string key = caseSensitive ? name : FoldName(name);
    int32_t low = 0, high = int32_t(indexes.size()) - 1;
    while (low <= high) {
        int32_t mid = (low + high) / 2;
        TLangsVarInfRec* r;
        // An index without an item ends the search as not found, with position 0.
        if (!TryGetItem(indexes[size_t(mid)], r)) {
            pos = 0;
            return false;
        }
        int c = caseSensitive ? r->Name.compare(key) : FoldName(r->Name).compare(key);
        if (c == 0) {
            pos = mid;
            return true;
        }
        if (c < 0) low = mid + 1;
        else high = mid - 1;
    }
    pos = low;
    return false;
}

int32_t TILangsFileItems::FindClassNamed(const std::string& name, bool last) {
    // Both lists are kept sorted (the second by folded name), so the names equal to Name once folded
    // lie together; among them only exact matches count.
    for (bool cs : {true, false}) {
        // The insensitive list is tried only when the sensitive one is empty or holds no exact
        // match.
        const TIntArray& list = cs ? FInfo.Classes.Sensitive() : FInfo.Classes.Insensitive();
        if (list.empty()) continue;
        int32_t pos;
        if (!FindName(name, pos, cs, list)) continue;
        const std::string key = cs ? name : FoldName(name);
        auto matchesKey = [&](int32_t i, bool exact) {
            TLangsVarInfRec* r;
            if (!TryGetItem(list[size_t(i)], r)) return false;
            return exact ? r->Name == name : (cs ? r->Name == key : FoldName(r->Name) == key);
        };
        // The search may land anywhere in a run of equal keys, so the run is widened both ways.
        // For Foo, FOO, foo it can stop at 1 and widen to 0..2; the name "foo" then matches
        // exactly at 2.
        int32_t lo = pos, hi = pos;
        while (lo > 0 && matchesKey(lo - 1, false)) --lo;
        while (hi + 1 < int32_t(list.size()) && matchesKey(hi + 1, false)) ++hi;
        int32_t found = -1;
        for (int32_t i = lo; i <= hi; ++i)
            if (matchesKey(i, true)) {
                found = list[size_t(i)];
                // With last set the loop goes on, so the final exact match of the run is returned.
                if (!last) break;
            }
        if (found >= 0) return found;
    }
    return -1;
}

bool TILangsFileItems::FindNameRec(const std::string& name, TLangsVarInfRec*& rec, bool caseSensitive,
                                   const TIntArray& indexes) {
    int32_t pos;
    rec = nullptr;
    if (!FindName(name, pos, caseSensitive, indexes)) return false;
    return TryGetItem(indexes[size_t(pos)], rec);
}

// Appends a record and files it by name according to its kind. Modules and classes have lists of
// their own, other top-level items go to the globals of their language, and the rest go to their
// parent's members.
int32_t TILangsFileItems::AddItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts, uint8_t kind,
                                  uint32_t flags, bool noIndex) {
    opts = OptsOrDefault(opts);
    if (TCustomLangLib* lib = GetLib()) lib->PrepareNewItem(this, parentIndex, kind, flags);
    int32_t index = FItemList->AppendItem();
    TLangsVarInfRec* rec = GetItem(index);
    rec->Name = name;
    // A parent equal to the new index would make the item its own parent. With 7 items in the list
    // the new index is 7, so a parentIndex of 7 is ignored.
    if (parentIndex != index) rec->ParentIndex = parentIndex;
    rec->Kind = kind;
    rec->ValueType = 0;
    rec->LangKind = opts->LangKind;
    if (kind == ikMethod || kind == ikFunction) rec->Params = "()";
    if (kind == ikExport) flags |= ifExport;
    rec->Flags = flags;
    bool cs = opts->CaseSensitive;
    bool always = (flags & ifAlwaysFiled) != 0;
    // These kinds are reached by index only and are not filed by name.
    if (kind >= ikConfig) {
        rec->Flags |= 0x18000000;
    } else if (kind == ikInstance) {
        rec->StartPos = posInstance;
        rec->Flags |= ifInternal;
    } else if (!noIndex) {
        if (kind == ikModule) {
            FileIndex(FInfo.Modules, index, cs, always);
        } else if (kind == ikClass) {
            FileIndex(EditSortedChildIndexes(FInfo.Classes, cs), index, cs, always);
        } else if (rec->ParentIndex < 0) {
            // Top-level items of a kind above ikClass are kept in the list without being filed.
            if (kind <= ikClass) FileIndex(GlobalArray(opts->LangKind, cs), index, cs, always);
        } else {
            TLangsVarInfRec* parent;
            if (TryGetItem(rec->ParentIndex, parent)) {
                if (parent->Flags & ifGlobalMembers) rec->Flags |= ifGlobalMember;
                FileIndex(EditSortedChildIndexes(parent->Members, cs), index, cs, always);
            }
        }
        // Such members are filed twice, under the parent and among the globals, so both FindMember
        // and FindGlobal reach them. Items without a parent were already filed as globals above.
        if ((rec->Flags & ifGlobalMember) && kind != ikClass && rec->ParentIndex >= 0)
            FileIndex(GlobalArray(opts->LangKind, cs), index, cs, always);
    }
    // Called after filing, so the library data see the record with its final flags.
    if (TCustomLangLibData* data = GetLibData()) data->ItemAdded(index, *rec);
    return index;
}

int32_t TILangsFileItems::AddAliasItem(const std::string& name, int32_t parentIndex, TCustomLangOpts* opts,
                                       int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems) {
    int32_t index = AddItem(name, parentIndex, opts, ikAlias);
    // Without a target store the target index refers to this one.
    MakeItemAliasByIndex(this, *GetItem(index), targetIndex, targetItems ? targetItems : IPtr<ILangsFileItems>(this));
    return index;
}

int32_t TILangsFileItems::FindOrAddClass(std::string& name, TCustomLangOpts* opts, int32_t parentIndex,
                                         uint32_t flags, bool inParent) {
    opts = OptsOrDefault(opts);
    TLangsVarInfRec* parent = nullptr;
    // An invalid parent index leaves parent null, and the name is then handled as a module-level
    // one.
    if (inParent) TryGetItem(parentIndex, parent);
    int32_t pos = 0;
    if (!parent) {
        std::string qualified;
        EncodeModuleQualifiedName(name, this, qualified);
        // The caller's string is changed too: it comes back as the qualified name.
        name = qualified;
    } else {
        const TIntArray& members = SortedChildIndexes(parent->Members, opts->CaseSensitive);
        // An existing member of that name is returned as it is; the flags passed in are not added
        // to it.
        if (FindName(name, pos, opts->CaseSensitive, members)) return members[size_t(pos)];
    }
    // With inParent set AddItem does not file the class. The position found above is used for that
    // below, which saves a second search.
    int32_t index = AddItem(name, parentIndex, opts, ikClass, flags, inParent);
    TLangsVarInfRec* rec = GetItem(index);
    rec->StartPos = posClassLookup;
    rec->EditRare().OwnerIndex = posClassLookup;
    TCustomLangLib* lib = GetLib();
    // Names made by NewFuncName carry this marker, so classes named after such functions are kept
    // internal.
    if ((lib && lib->HidesClasses()) || name.find("_@_func_") != std::string::npos) rec->Flags |= ifInternal;
    if (parent) {
        parent = GetItem(parentIndex);  // records keep their address; read again for clarity
        TIntArray& members = EditSortedChildIndexes(parent->Members, opts->CaseSensitive);
        members.insert(members.begin() + std::min<size_t>(size_t(pos), members.size()), index);
        std::string qualified;
        bool viaClass;
        BuildItemQualifiedName(*rec, this, false, true, qualified, viaClass);
        // FClassNames holds underscores in place of dots: A.B is entered as A_B, and
        // FindClassByQualifiedName has to be asked in that form.
        std::replace(qualified.begin(), qualified.end(), '.', '_');
        FClassNames->AddObject(qualified, IntToObj(index));
    }
    return index;
}

int32_t TILangsFileItems::FindOrAddModule(const std::string& name, TCustomLangOpts* opts, bool& found,
                                          int32_t parentIndex, uint32_t flags) {
    opts = OptsOrDefault(opts);
    TLangsVarInfRec* rec;
    found = FindNameRec(name, rec, opts->CaseSensitive, FInfo.Modules);
    if (found) {
        // An existing module gains the new flags and keeps those it had; parentIndex is used only
        // for a new one.
        rec->Flags |= flags;
        return rec->Index;
    }
    return AddItem(name, parentIndex, opts, ikModule, flags);
}

int32_t TILangsFileItems::AddExport(const std::string& name, int32_t startPos, TCustomLangOpts* opts,
                                    int32_t parentIndex, uint32_t flags) {
    int32_t index = AddItem(name, parentIndex, opts, ikExport, flags);
    GetItem(index)->StartPos = startPos;
    return index;
}

bool TILangsFileItems::AddChildByParent(int32_t itemIndex, int32_t parentIndex, bool caseSensitive) {
    TLangsVarInfRec* parent;
    if (ReadOnly || !IsValidIndex(itemIndex) || !TryGetItem(parentIndex, parent)) return false;
    return AddChildSorted(itemIndex, parent->Members, caseSensitive);
}

// Files an existing item under one more index without changing its own ParentIndex. The result is
// false when the store is read-only, the item index is invalid or the name is already there.
bool TILangsFileItems::AddChildSorted(int32_t itemIndex, TVarNameIndexRec& index, bool caseSensitive) {
    if (ReadOnly || !IsValidIndex(itemIndex)) return false;
    TIntArray& arr = EditSortedChildIndexes(index, caseSensitive);
    int32_t pos;
    if (FindName(GetItem(itemIndex)->Name, pos, caseSensitive, arr)) return false;
    arr.insert(arr.begin() + pos, itemIndex);
    return true;
}

void TILangsFileItems::AddChildrenSorted(TVarNameIndexRec& index, bool caseSensitive, const TIntArray& indexes) {
    if (ReadOnly) return;
    // Items that cannot be added are skipped without notice, and the others still go in.
    for (int32_t i : indexes) AddChildSorted(i, index, caseSensitive);
}

// ---- lookups ----

bool TILangsFileItems::FindGlobal(const std::string& name, TCustomLangOpts* opts, int32_t& index) {
    opts = OptsOrDefault(opts);
    TIntArray& arr = GlobalArray(opts->LangKind, opts->CaseSensitive);
    int32_t pos;
    index = -1;
    if (!FindName(name, pos, opts->CaseSensitive, arr)) return false;
    index = arr[size_t(pos)];
    return true;
}

bool TILangsFileItems::FindMember(const std::string& name, bool caseSensitive, const TLangsVarInfRec* parent,
                                  int32_t& index) {
    index = -1;
    if (!parent) return false;
    // The constness is cast away because a lookup may have to build the missing order in the
    // parent's arrays.
    const TIntArray& arr = SortedChildIndexes(const_cast<TLangsVarInfRec*>(parent)->Members, caseSensitive);
    int32_t pos;
    if (!FindName(name, pos, caseSensitive, arr)) return false;
    index = arr[size_t(pos)];
    return true;
}

bool TILangsFileItems::FindItem(const std::string& name, bool caseSensitive, int32_t& index, int32_t parentIndex) {
    // A global lookup follows the case setting of the file's language; the caseSensitive argument
    // applies to members only.
    if (parentIndex < 0) return FindGlobal(name, GetLangsOptsList()->GetOpts(FileLangKind()), index);
    TLangsVarInfRec* parent;
    index = -1;
    return TryGetItem(parentIndex, parent) && FindMember(name, caseSensitive, parent, index);
}

bool TILangsFileItems::FindPath(TLangsPathInfo& path, bool caseSensitive, int32_t startIndex, int32_t& index) {
    index = -1;
    if (path.SegmentCount() == 0) return false;
    int32_t cur = startIndex;
    for (int i = 0; i < path.SegmentCount(); ++i) {
        std::string name;
        path.GetSegmentName(i, name);
        // Each result becomes the parent of the next segment. From -1, a path of three names looks
        // up the first among the globals and the others among the members of the item just found.
        // The parent is passed by value, so overwriting cur does no harm.
        if (!FindItem(name, caseSensitive, cur, cur)) return false;
    }
    index = cur;
    return true;
}

bool TILangsFileItems::FindClassByQualifiedName(const std::string& name, TLangsVarInfRec*& rec) {
    rec = nullptr;
    int pos = FClassNames->IndexOf(name);
    if (pos < 0) return false;
    return TryGetItem(int32_t(ObjToInt(FClassNames->GetObject(pos))), rec);
}

// ---- anonymous holders, names, typed items ----

int32_t TILangsFileItems::GetAnonymousItem(bool isNew, TCustomLangOpts* opts, bool reset) {
    // The last argument keeps holders out of the name lists, so "###" is not found by a lookup.
    if (isNew) return AddItem("###", -1, opts, ikAnonymous, ifAnonymousHolder, true);
    // One holder is reused until Clear or until its index is no longer valid. Only a reused holder
    // is reset, as a new one is already empty.
    if (!IsValidIndex(AnonIndex)) AnonIndex = AddItem("###", -1, opts, ikAnonymous, ifAnonymousHolder, true);
    else if (reset) ResetVarInfRec(*GetItem(AnonIndex), ifAnonymousHolder);
    return AnonIndex;
}

TLangsVarInfRec* TILangsFileItems::GetAnonymousRec(bool isNew, TCustomLangOpts* opts, bool reset) {
    return GetItem(GetAnonymousItem(isNew, opts, reset));
}

TLangsVarInfRec* TILangsFileItems::GetSharedAnonymousRec(TCustomLangOpts* opts) {
    // Separate from the holder behind AnonIndex, so a reset there does not touch it. The language
    // options matter only on the first call.
    if (!FAnonRec) FAnonRec = GetAnonymousRec(true, opts, false);
    return FAnonRec;
}

void TILangsFileItems::NewFuncName(std::string& name) {
    ++FFuncCounter;
    // In the store with id 12 the third name is "_@_func_12_3". Clear sets the counter back, so
    // the names start again from 1 afterwards.
    name = "_@_func_" + FInstanceIdText + "_" + std::to_string(FFuncCounter);
}

void TILangsFileItems::AddLinkItem(int32_t itemIndex) {
    if (!ReadOnly) FInfo.LinkItems.push_back(itemIndex);
}

void TILangsFileItems::AddTypedItem(int32_t typeIndex) {
    if (!ReadOnly) AddIntToArrayUnique(FInfo.TypedItems, typeIndex);
}

bool TILangsFileItems::GetAllTypedItems(TIntArray& indexes) {
    indexes.clear();
    TLangsFileItemsArray stores;
    GetLinkedStores(FileLangKind(), stores);
    for (const IPtr<ILangsFileItems>& s : stores) {
        // This store's list is read directly, which avoids fetching the whole info record through
        // GetInfo.
        TIntArray typed = s.get() == this ? FInfo.TypedItems : s->GetInfo().TypedItems;
        for (int32_t i : typed) AddIntToArrayUnique(indexes, i);
    }
    return !indexes.empty();
}

// ---- linked files ----

int32_t TILangsFileItems::IndexOfLinkedFile(const IPtr<ILangsFile>& file) {
    if (!file) return -1;
    std::lock_guard lock(FLock);
    // Files are matched by their data object, so different interface pointers to one file count as
    // the same.
    void* obj = file->GetDataObject();
    for (size_t i = 0; i < FLinkedFiles.size(); ++i)
        if (FLinkedFiles[i].File && FLinkedFiles[i].File->GetDataObject() == obj) return int32_t(i);
    return -1;
}

bool TILangsFileItems::IsFileLinked(const IPtr<ILangsFile>& file) {
    std::lock_guard lock(FLock);
    // Takes FLock a second time on the same thread, so that lock must be re-entrant. The two
    // functions below depend on this as well.
    int32_t i = IndexOfLinkedFile(file);
    // Being in the list is not enough, since an entry can have another state.
    return i >= 0 && FLinkedFiles[size_t(i)].State == TLinkedFileState::Linked;
}

bool TILangsFileItems::GetLinkedFileRec(const IPtr<ILangsFile>& file, TLangsLinkedFileRec& rec) {
    std::lock_guard lock(FLock);
    int32_t i = IndexOfLinkedFile(file);
    if (i < 0) return false;
    rec = FLinkedFiles[size_t(i)];
    return true;
}

// Updates an entry that is already there and does not add one; LinkFile does that.
bool TILangsFileItems::SetLinkedFileRec(const TLangsLinkedFileRec& rec) {
    std::lock_guard lock(FLock);
    int32_t i = IndexOfLinkedFile(rec.File);
    if (i < 0) return false;
    FLinkedFiles[size_t(i)] = rec;
    return true;
}

// Returns the file's position in the link list, or -1 for a null file or one with this store's own
// file name.
int32_t TILangsFileItems::LinkFile(const IPtr<ILangsFile>& file, bool isExplicit) {
    if (!file || IsSameFileName(file->GetFileName(), FFileName)) return -1;
    bool added = false;
    int32_t i;
    // Read before this store's lock is taken: a file model's lock never nests inside a store's.
    bool parsing = file->GetParsing();
    double fillTime = file->GetFillTime();
    {
        std::lock_guard lock(FLock);
        i = IndexOfLinkedFile(file);
        if (i < 0) {
            FLinkedFiles.push_back(TLangsLinkedFileRec{file});
            i = int32_t(FLinkedFiles.size() - 1);
        }
        TLangsLinkedFileRec& e = FLinkedFiles[size_t(i)];
        // Linking a file that is already linked keeps its stamp and does not mark the links as
        // changed.
        if (e.State != TLinkedFileState::Linked) {
            e.State = TLinkedFileState::Linked;
            e.Order = FLinkOrder++;
            e.Stamp = fillTime;
            FLinksChanged = true;
            added = true;
        }
        if (isExplicit) {
            ++e.ExplicitCount;
            // Explicit links are numbered by their own counter, and each further explicit call
            // moves the file to the newest place in that order.
            e.Order = FExplicitLinkOrder++;
        }
        // Only ever set here; a later call for a file that has finished parsing does not clear it.
        if (parsing) e.Parsing = true;
    }
    // The other store's library is taken in outside this store's lock.
    if (added) {
        IPtr<ILangsFileItems> other;
        file->GetItems(other);
        AddLinkedStoreLib(other);
    }
    return i;
}

// ---- completion entries ----

void TILangsFileItems::LoadCompletionEntries(const std::vector<std::string>& lines, bool caseSensitive) {
    IPtr<ILangsFile> f = GetFile();
    LoadEntryLines(FCompletionEntry, f, f ? f->GetHostKind() : 0, caseSensitive, lines);
}

bool TILangsFileItems::FindCompletionEntry(const std::string& name, bool caseSensitive, bool& found,
                                           TCodeCompletionEntryTypeInfo& info) {
    IPtr<ILangsFile> f = GetFile();
    found = FindEntryTypeInfo(FCompletionEntry, name, caseSensitive, info, f ? f->GetHostKind() : 0);
    return found;
}

// ---- copying ----

void TILangsFileItems::CopyFrom(const IPtr<ILangsFileItems>& source) {
    if (ReadOnly || !source || source.get() == this) return;
    TLangsVarInfArray recs;
    source->GetItems(recs);
    for (TLangsVarInfRec& r : recs) {
        int32_t index = FItemList->AppendItem();
        TLangsVarInfRec* rec = GetItem(index);
        *rec = std::move(r);
        // The moved record still carries its index from the source and must be given its place in
        // this list.
        rec->Index = index;
    }
    // The indexes in the info, like the parent indexes in the records, are taken over unchanged.
    // They fit only if every record keeps its position, so the store should be empty beforehand:
    // with 3 items present, source item 0 would land at 3.
    FInfo = source->GetInfo();
}

void TILangsFileItems::Clone(IPtr<ILangsFileItems>& copy) {
    copy = Create(GetFile());
    TILangsFileItems* c = copy->GetObject();
    // Create returns a read-only store, and CopyFrom would do nothing on it.
    c->ReadOnly = false;
    c->CopyFrom(IPtr<ILangsFileItems>(this));
    c->ReadOnly = true;
}

// Replaces the records only; the index arrays in FInfo are left as they are.
void TILangsFileItems::SetItems(const TLangsVarInfArray& items) {
    if (ReadOnly) return;
    FItemList->Clear();
    for (const TLangsVarInfRec& r : items) {
        int32_t index = FItemList->AppendItem();
        *GetItem(index) = r;
        GetItem(index)->Index = index;
    }
}

void TILangsFileItems::GetItems(TLangsVarInfArray& items) {
    items.clear();
    // Held over the whole loop so that the records are copied as one consistent set.
    std::lock_guard lock(CodeModelLock());
    for (int32_t i = 0, n = Count(); i < n; ++i) items.push_back(*GetItem(i));
}

void TILangsFileItems::ReplaceItemRec(int32_t index, const TLangsVarInfRec& rec, THeldVarInfRecs& holder) {
    FItemList->ReplaceItem(index, rec, holder);
}

TLangsVarInfRec* TILangsFileItems::GetScratchItem(TCustomLangOpts* opts) {
    // The same record is used for every call, so a pointer from an earlier call sees its contents
    // wiped. Index -1 shows that it is not part of the item list.
    FSpareRec = TLangsVarInfRec();
    ResetVarInfRec(FSpareRec);
    FSpareRec.Index = -1;
    FSpareRec.ParentIndex = -1;
    if (opts) FSpareRec.LangKind = opts->LangKind;
    return &FSpareRec;
}

}  // namespace orvik
