// The base library model: preparing a store for a fill, the cache of predefined items and the
// operations that the completion resolver and the code explorer ask of every model.
#include "codemodel/libraries/lang_library.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/text_scan.h"

#include <cxxabi.h>

#include <cstdlib>

namespace orvik {

// Prepares an item store before a fill, keeps one copy of a model's predefined items for later
// stores, and answers lookups made during completion. InitFileItems runs first and FinishFill
// after the parse. In between, new items pass through PrepareNewItem, which relies on the module
// index that InitFileItems recorded. Questions go to the store's own library data where it exists,
// and several of them then fall back to a virtual method of the model. The model instance is
// shared between stores, so the item cache has its own lock, while indexes that differ per file
// live in the library data.
TEntryAtCaretHook EntryAtCaretHook;
TSharedDefinitionsLoader SharedDefinitionsLoader = nullptr;

// Demangles the type name and drops its namespaces. The search for "::" goes backwards from the
// first '<', so qualified template arguments survive: "orvik::TBox<orvik::TItem>" becomes
// "TBox<orvik::TItem>". A failed demangling falls back to the raw type name.
std::string LibClassNameOf(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // __cxa_demangle allocates its result with malloc, so it must go back through free; a null
    // pointer from a failed call is allowed here.
    std::free(demangled);
    size_t template_start = name.find('<');
    size_t cut = name.rfind("::", template_start);
    if (cut != std::string::npos) name.erase(0, cut + 2);
    return name;
}

TCustomLangLib::TCustomLangLib() = default;

// Taking both locks waits for a thread that still holds one. The guards end with the body, before
// the mutex members themselves are destroyed.
TCustomLangLib::~TCustomLangLib() {
    std::lock_guard lock(FLock);
    std::lock_guard cache(FCacheLock);
    FCachedItems.clear();
}

TCustomLangLib* TCustomLangLib::ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>&) {
    return GetLangsLibList()->GetLib(cls);
}

// False makes InitFileItems skip the item cache, the sequence numbers and the nameless item behind
// them. An override that returns true with an empty name has its items built by AddLibDefinitions.
bool TCustomLangLib::GetSharedDefinitions(ILangsFileItems*, uint8_t& kind, std::string& name) {
    kind = 0;
    name.clear();
    return false;
}

// Moves an item whose parent is below -1 under the module root: with ModuleIndex 0, parent -2
// becomes 0, while -1 stays top level. Classes, links and items with flag 0x4 keep their parent.
void TCustomLangLib::PrepareNewItem(ILangsFileItems* items, int32_t& parent, uint8_t kind, uint32_t& flags) {
    if (kind == ikClass || kind == ikLink || (flags & 0x4)) return;
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    // During InitFileItems the given parents must stand, since the predefined items are copied
    // with them into other stores.
    if (!data || data->Initialising) return;
    if (data->Enabled && parent < -1) {
        parent = data->ModuleIndex;
        flags |= 0x808000;
    }
}

bool TCustomLangLib::ResolveSpecialCall(TLangsItemInfo&, int32_t, uint8_t& kind) {
    kind = 0;
    return false;
}

int32_t TCustomLangLib::CompareItemOrder(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? -1 : 1); }

std::unique_ptr<TCustomLangLibData> TCustomLangLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TCustomLangLibData>(items);
}

// The data asked is that of the store the current lookup record points into, which can differ from
// itemInfo.FileItems.
bool TCustomLangLib::FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    ILangsFileItems* items = itemInfo.CurLocate->Items.get();
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    return data && data->FillSpecialCompletion(itemInfo, request);
}

void TCustomLangLib::CompleteStringArgument(TLangsItemInfo& itemInfo) {
    ILangsFileItems* items = itemInfo.CurLocate->Items.get();
    if (TCustomLangLibData* data = items ? items->GetLibData() : nullptr) data->HandleStringArg(itemInfo);
}

TIntArray TCustomLangLib::GetMemberIndexes(TLangsItemInfo& itemInfo) {
    const TLangsLocateRec& ref = *itemInfo.CurLocate;
    TLangsVarInfRec* rec;
    if (!ref.Items || !ref.Items->TryGetItem(ref.ItemIndex, rec)) return {};
    return GetSortedChildIndexes(rec->Members, ref.Items.get(), itemInfo.Opts->CaseSensitive);
}

// Zero until a first fill has built the cache. The lock is recursive, so a model may ask this from
// within its own build without blocking itself.
int32_t TCustomLangLib::GetCachedItemCount() {
    std::lock_guard lock(FCacheLock);
    return int32_t(FCachedItems.size());
}

// The copy is complete before the guard releases the lock, so the caller can read it while other
// threads fill stores.
TLangsVarInfArray TCustomLangLib::GetCachedItems() {
    std::lock_guard lock(FCacheLock);
    return FCachedItems;
}

// ---- preparing a store ----

namespace {

// Marks the data as being prepared for as long as the scope lives, also when an exception passes.
class TInitialisingMark {
public:
    explicit TInitialisingMark(TCustomLangLibData* data) : FData(data) {
        if (FData) FData->Initialising = true;
    }
    ~TInitialisingMark() {
        if (FData) FData->Initialising = false;
    }

private:
    TCustomLangLibData* FData;
};

}  // namespace

// Lays out the store in a fixed order: root, "export", "default", the anonymous item, predefined
// items, then the file's own. The cache is copied by position, so the steps before it must add the
// same number of items in each store of this model.
void TCustomLangLib::InitFileItems(TLangsItemInfo& itemInfo) {
    IPtr<ILangsFileItems> store = itemInfo.FileItems;
    if (!store) return;
    TILangsFileItems* obj = store->GetObject();
    TCustomLangLibData* data = store->GetLibData();
    TInitialisingMark mark(data);
    TCustomLangOpts* opts = itemInfo.Opts;
    if (data) data->InitData();

    // Bit 0x8000000 is left off the root only when the library data is enabled; a store without
    // data gets it too.
    uint32_t rootFlags = data && data->Enabled ? 0x10000000 : 0x18000000;
    IPtr<ILangsFile> file = store->GetFile();
    std::string rootName;
    EncodeItemRef('m', file ? file->GetId() : std::string(), rootName);
    int32_t root = store->AddItem(rootName, -1, opts, ikVar, rootFlags);
    int32_t exp = store->AddItem("export", -1, opts, ikExport, 0x18000000);
    if (TLangsVarInfRec* r = store->GetItem(exp)) {
        r->StartPos = r->EndPos = 1;
        r->ValueType = vtObject;
    }
    int32_t def = store->AddItem("default", -1, opts, 0, 0x18000000);
    // Recorded before BeforeFill and InitRootItem run, so that both can already find these three
    // items.
    if (data) {
        data->ModuleIndex = root;
        data->ExportIndex = exp;
        data->DefaultIndex = def;
    }
    obj->GetAnonymousItem(false, opts, true);
    BeforeFill(itemInfo);
    if (data) data->InitRootItem();

    uint8_t kind = 0;
    std::string name;
    if (GetSharedDefinitions(store.get(), kind, name)) {
        {
            // Built once: two first fills on two threads meet here and the second copies.
            std::lock_guard cache(FCacheLock);
            // Number of items the store made for itself. With 4 of them and 100 cached items, the
            // copy keeps positions 0 to 3 and takes 4 to 99 from the cache, which gives 100 again.
            int32_t own = store->Count();
            if (FCacheBuilt) {
                // By position: the store keeps its own first items (its root names its own file) and
                // takes the cached ones from there on, so parent and type indexes stay valid.
                TLangsVarInfArray recs;
                store->GetItems(recs);
                recs.resize(size_t(own));
                for (size_t i = size_t(own); i < FCachedItems.size(); ++i) recs.push_back(FCachedItems[i]);
                store->SetItems(recs);
                // The saved indexes fit this store because its item list now has the same layout
                // as the one they were taken from.
                obj->SetFirstGlobalIndex(kind, FCachedGlobalIndex1, FCachedGlobalIndex2);
                obj->SetClassIndex(FCachedClassIndex);
            } else {
                // A named set needs SharedDefinitionsLoader to be installed before the model's
                // first fill. Without it nothing is loaded here, and the cache still counts as
                // built afterwards.
                if (name.empty())
                    AddLibDefinitions(itemInfo);
                else if (SharedDefinitionsLoader)
                    SharedDefinitionsLoader(store, name, kind, true, false);
                // Runs before AddGlobalItems, so items added there keep the flags and positions
                // they are given.
                for (int32_t i = 0, n = store->Count(); i < n; ++i) {
                    TLangsVarInfRec* r = store->GetItem(i);
                    r->Flags |= 1;
                    r->StartPos = r->EndPos = 0;
                }
                AddGlobalItems(itemInfo);
                store->GetItems(FCachedItems);
                TLangsGlobalVarsArray globals = store->GetGlobalVars();
                FCachedGlobalIndex1 = globals.empty() ? TIntArray() : globals[0].Index.Sensitive();
                FCachedGlobalIndex2 = globals.empty() ? TIntArray() : globals[0].Index.Insensitive();
                FCachedClassIndex = store->GetClassIndex();
                // Set last: if an exception leaves the build earlier, the next fill builds the
                // cache again instead of copying a partial one.
                FCacheBuilt = true;
            }
        }
        // The largest 32-bit signed value puts predefined items behind numbered ones in
        // CompareItemsBySequence.
        if (data) data->SequenceNumbers.assign(size_t(store->Count()), 0x7FFFFFFF);
        // Added after the cache was taken, so it is not part of the copied items and each store
        // makes its own.
        store->AddItem("", -1, GetLangsOptsList()->GetOpts(24), 0, 0x8000000);
    }
    if (data) {
        // Taken before InitSpecialItems, so whatever that call adds lies at or above
        // FirstOwnIndex.
        data->FirstOwnIndex = store->Count();
        data->InitSpecialItems();
    }
}

// Special items are located first, so AfterFill can use them. AfterFill runs even when there is no
// store or library data.
void TCustomLangLib::FinishFill(TLangsItemInfo& itemInfo) {
    if (itemInfo.FileItems)
        if (TCustomLangLibData* data = itemInfo.FileItems->GetLibData()) data->LocateSpecialItems();
    AfterFill(itemInfo);
}

// ---- the code explorer and the completion resolver ----

bool TCustomLangLib::GetItemListOwner(ILangsFileItems* items, const TLangsVarInfRec& item, uint32_t flags,
                                      int32_t& owner) {
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    if (!data) {
        owner = item.ParentIndex;
        return true;
    }
    if (data->Enabled) {
        if (item.Index == data->ModuleIndex) return false;
        if (item.ParentIndex == data->ModuleIndex) {
            owner = data->GetItemCategory(item);
            return true;
        }
    }
    return data->GetItemOwner(item, owner, flags);
}

// Smaller numbers come first, the reverse of CompareItemOrder: sequence numbers 7 and 3 give 1.
// While SequenceCounter is 0 the item indexes themselves are compared.
int32_t TCustomLangLib::CompareItemsBySequence(ILangsFileItems* items, int32_t a, int32_t b) {
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    if (data && data->SequenceCounter != 0) {
        auto seq = [&](int32_t i) {
            // An index outside the list counts as 0 and so sorts ahead of items with positive
            // numbers.
            return i >= 0 && size_t(i) < data->SequenceNumbers.size() ? data->SequenceNumbers[size_t(i)] : 0;
        };
        a = seq(a);
        b = seq(b);
    }
    return a == b ? 0 : (a < b ? -1 : 1);
}

// Finds the argument text around the caret and stores it as the lookup's context word, with its
// offsets and screen position.
void TCustomLangLib::PrepareStringArgCompletion(TLangsItemInfo& itemInfo) {
    itemInfo.Flags |= 1;
    int32_t pos = itemInfo.CaretPos;
    std::string text = itemInfo.FileItems ? itemInfo.FileItems->GetSourceText() : std::string();
    // Right behind a quote the search starts one byte further: with a quote at offset 4 and
    // CaretPos 5, it starts from 6.
    if (pos > 0 && size_t(pos) <= text.size() && (text[size_t(pos) - 1] == '"' || text[size_t(pos) - 1] == '\''))
        ++pos;
    // Clamps to the text, so a negative caret gives 0 and one past the end gives the text size.
    size_t start = std::min(size_t(std::max(pos, 0)), text.size()), end = start;
    std::string word;
    // Blank, dot and slash are absent, unlike in BaseLangDelimiters, so an argument such as a path
    // is not split at them.
    static const TCharSet delims("(),\"''");
    GetWordAtPos(text, start, end, word, delims, false);
    int32_t wordStart = int32_t(start);
    itemInfo.ContextName = word;
    itemInfo.ContextPos = wordStart;
    itemInfo.ContextEnd = int32_t(end);
    // Moves the column back by the distance to the word start: CaretX 20, CaretPos 105 and a start
    // of 100 give 15. This counts bytes and takes the word to start on the caret's line.
    itemInfo.ContextX = itemInfo.CaretX - (itemInfo.CaretPos - wordStart);
    itemInfo.ContextY = itemInfo.CaretY;
}

// A valid target in the context decides which store's data is asked, ahead of items. The model's
// own CustomizeItem gets its turn only when that data is absent or declines.
bool TCustomLangLib::CustomizeNewItem(ILangsFileItems* items, TObject* data, const void* node,
                                      const TCustomizeContext* context) {
    TCustomLangLibData* libData = nullptr;
    if (context && context->TargetItems && context->TargetItems->IsValidIndex(context->TargetIndex))
        libData = context->TargetItems->GetLibData();
    else if (items)
        libData = items->GetLibData();
    if (libData && libData->CustomizeItem(data, node, context)) return true;
    return CustomizeItem(data, node, context);
}

// Points the current lookup record at what the entry stands for. The model's SelectCompletionEntry
// comes before the store cases, so a model can take over any entry except a plain word.
bool TCustomLangLib::SelectEntry(TLangsItemInfo& itemInfo, const TCodeCompletionListData* entry) {
    if (!entry) return false;
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    if (entry->Kind == cePlainWord) {
        ref.Entry = entry;
        // A plain word has no item, so index and scope are -1, yet the selection counts as
        // successful.
        SetItemRef(ref, -1, itemInfo.FileItems, -1);
        return true;
    }
    if (SelectCompletionEntry(itemInfo, entry)) {
        ref.Entry = entry;
        return true;
    }
    if (entry->Kind == ceStoreItem) {
        if (!itemInfo.FileItems || !itemInfo.FileItems->IsValidIndex(entry->Index)) return false;
        ref.Entry = entry;
        SetItemRef(ref, entry->Index, itemInfo.FileItems, itemInfo.IndexOfLinkedFile(itemInfo.FileItems));
        return true;
    }
    if (entry->Kind == ceLinkedItem || entry->Kind == ceLinkedItem2) {
        IPtr<ILangsFileItems> items = entry->Items;
        int32_t index = entry->Index;
        TLangsVarInfRec* rec;
        if (!items || !items->TryGetItem(index, rec)) return false;
        // The record then points at the alias's target and the target's store, while ref.Entry
        // stays the entry that was listed. An alias without a target is selected itself.
        if (rec->Kind == ikAlias) {
            TLangsVarInfRec* target;
            IPtr<ILangsFileItems> targetItems;
            if (GetAliasTarget(*rec, target, targetItems) && target) {
                items = targetItems;
                index = target->Index;
            }
        }
        ref.Entry = entry;
        SetItemRef(ref, index, items, itemInfo.IndexOfLinkedFile(items));
        return true;
    }
    return false;
}

// Without an installed hook the entry is null and the result is false.
bool TCustomLangLib::SelectEntryAtCaret(TLangsItemInfo& itemInfo) {
    return SelectEntry(itemInfo, EntryAtCaretHook ? EntryAtCaretHook(itemInfo) : nullptr);
}

// Selects the item that stands for a module's exports. The store must be among the lookup's linked
// files. If it lists no modules, its "export" item is taken whatever moduleName says; otherwise
// the name must match.
bool TCustomLangLib::SelectModuleExports(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items,
                                         const std::string& moduleName) {
    int32_t scope = itemInfo.IndexOfLinkedFile(items);
    if (scope == -1 || !items) return false;
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    auto select = [&](int32_t index) {
        TLangsVarInfRec* rec;
        if (!items->TryGetItem(index, rec)) return false;
        SetItemRef(ref, index, items, scope);
        if (rec->Kind != ikFunction) ref.Value = false;
        return true;
    };
    TIntArray modules = items->GetModuleIndexes();
    if (modules.empty()) {
        TCustomLangLibData* data = items->GetLibData();
        return data && select(data->ExportIndex);
    }
    for (int32_t index : modules) {
        TLangsVarInfRec* rec;
        if (!items->TryGetItem(index, rec)) continue;
        bool same = itemInfo.Opts->CaseSensitive ? rec->Name == moduleName
                                                 : CompareItemNames(rec->Name, moduleName, false) == 0;
        // The first module with a matching name settles the result; later ones are not tried.
        if (same) return select(index);
    }
    return false;
}

// Asks the store's library data first and the model second. The base ResolveSpecialCall resets
// kind to 0, so a kind left by data that declined is lost there.
bool TCustomLangLib::ResolveCallKind(TLangsItemInfo& itemInfo, int32_t pos) {
    uint8_t kind = 0;
    ILangsFileItems* items = itemInfo.CurLocate->Items.get();
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    bool accepted = data && data->GetSpecialContext(itemInfo, pos, kind);
    if (!accepted) accepted = ResolveSpecialCall(itemInfo, pos, kind);
    // Depends on kind, not on accepted: an accepted call with kind 0 leaves the path as it was.
    if (kind != 0 && itemInfo.Path) itemInfo.Path->SetSegmentCallKind(pos, kind);
    return accepted;
}

}  // namespace orvik
