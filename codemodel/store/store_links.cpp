// The file items store: bound libraries, linked files and the stores that take part in a lookup,
// and the moving of links out of superseded stores.
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/caught.h"
#include "foundation/lists/containers.h"

#include <algorithm>
#include <typeindex>

namespace orvik {

namespace {
// Maintains what one store knows of the libraries and files around it. A file link is a counted
// record that goes from Linked to Released once no explicit use is left; PackLinkedFiles then
// drops it and sorts the rest. Releasing a link sets FLinksChanged, which makes GetLinkedStores
// sort before it lists the stores for a lookup. FLock guards the library and link lists, while the
// item records walked by FindLinkTo and RelinkSuperseded are covered by the code model lock.
bool SameClass(const TCustomLangLib* lib, const std::type_info& cls) {
    return lib && std::type_index(typeid(*lib)) == std::type_index(cls);
}
}  // namespace

// ---- libraries ----

TCustomLangLib* TILangsFileItems::GetLibForLanguage(uint8_t langKind) {
    {
        // A library entered in this store wins over the global one for the same language. The
        // block ends before the options list is asked, so that call runs without FLock.
        std::lock_guard lock(FLock);
        for (const TLibEntry& e : FLibEntries)
            if (e.Lib && e.Lib->LangKind == langKind) return e.Lib;
    }
    return GetLangsOptsList()->GetLibOfKind(langKind);
}

int32_t TILangsFileItems::GetCachedItemCount() {
    TCustomLangLib* lib = GetLib();
    return lib ? lib->GetCachedItemCount(this) : 0;
}

void TILangsFileItems::AddLinkedStoreLib(const IPtr<ILangsFileItems>& items) {
    if (!items || items.get() == this) return;
    TCustomLangLib* otherLib = items->GetLib();
    IPtr<ILangsFile> otherFile = items->GetFile();
    // The primary library hears of the linked store even when that store has no library or one
    // that is already listed, so otherLib can be null here. The call is made before this method
    // takes FLock.
    if (TCustomLangLib* primary = GetLib()) primary->LinkedFileAdded(this, otherLib, otherFile);
    if (!otherLib) return;
    std::lock_guard lock(FLock);
    // Libraries are compared by class, so two objects of one class count as the same library.
    // HasLibClass takes FLock again while it is held here, so the lock has to stay re-entrant.
    if (HasLibClass(typeid(*otherLib))) return;
    FLibs.push_back(otherLib);
    // The text comes with the library, so it is listed once as well.
    if (!otherLib->Text1.empty()) FInfo.LibTexts.push_back(otherLib->Text1);
}

// The match is on the exact dynamic class; a derived library does not answer for its base. The
// primary library is tried first, then FLibs in the order of adding, and the first hit ends the
// loop. Without a primary library the answer is false and lib is null.
bool TILangsFileItems::FindLibByClass(const std::type_info& libClass, TCustomLangLib*& lib) {
    std::lock_guard lock(FLock);
    lib = nullptr;
    if (!FLib) return false;
    if (SameClass(FLib, libClass)) lib = FLib;
    for (size_t i = 0; !lib && i < FLibs.size(); ++i)
        if (SameClass(FLibs[i], libClass)) lib = FLibs[i];
    return lib != nullptr;
}

bool TILangsFileItems::HasLibClass(const std::type_info& libClass) {
    TCustomLangLib* lib;
    return FindLibByClass(libClass, lib);
}

std::vector<TCustomLangLib*> TILangsFileItems::GetSecondaryLibs() {
    std::lock_guard lock(FLock);
    // The caller gets a copy, so ResolveModuleName can call into the libraries without holding
    // FLock.
    return FLibs;
}

bool TILangsFileItems::ResolveModuleName(const std::string& name, std::string& text) {
    // The default text is put in place first: "pkg.mod" becomes "pkg_mod". Each library gets the
    // untouched name beside it, and the first one that answers true ends the search.
    text = name;
    std::replace(text.begin(), text.end(), '.', '_');
    IPtr<ILangsFile> file = GetFile();
    for (TCustomLangLib* lib : GetSecondaryLibs())
        if (lib->ResolveModuleName(name, text, file)) return true;
    return false;
}

bool TILangsFileItems::GetLibTexts(std::vector<std::string>& texts) {
    std::lock_guard lock(FLock);
    texts = FInfo.LibTexts;
    return !texts.empty();
}

// ---- linked files ----

bool TILangsFileItems::UnlinkFile(const IPtr<ILangsFile>& file, bool isExplicit) {
    // Finding the index and releasing the record happen under one hold of the lock, so the index
    // cannot go stale in between. A file without a link gives a negative index, which UnlinkFileAt
    // rejects.
    std::lock_guard lock(FLock);
    return UnlinkFileAt(IndexOfLinkedFile(file), isExplicit);
}

bool TILangsFileItems::UnlinkFileAt(int32_t index, bool isExplicit) {
    std::lock_guard lock(FLock);
    if (index < 0 || size_t(index) >= FLinkedFiles.size()) return false;
    TLangsLinkedFileRec& e = FLinkedFiles[size_t(index)];
    // An explicit unlink gives back one use: with a count of 2 the first call leaves 1 and the
    // link stays Linked, the second releases it. A call that is not explicit changes the state
    // only when the count is already 0. The record stays in the list, so the other indexes remain
    // valid until the list is packed or sorted.
    if (isExplicit && e.ExplicitCount > 0) --e.ExplicitCount;
    if (e.ExplicitCount == 0 && e.State == TLinkedFileState::Linked) {
        e.State = TLinkedFileState::Released;
        FLinksChanged = true;
    }
    // True says that the index was valid, not that the link was released.
    return true;
}

void TILangsFileItems::RefreshLinkStamps() {
    // Fill times are gathered before FLock is taken, because they come from the file models.
    std::vector<std::pair<const void*, double>> times;
    for (const TLangsLinkedFileRec& e : GetLinkedFiles())
        if (e.State == TLinkedFileState::Linked && e.File)
            times.emplace_back(e.File->GetDataObject(), e.File->GetFillTime());
    std::lock_guard lock(FLock);
    // Records are matched by data object and not by position, since the list may have changed
    // between the two steps. A link added in that gap keeps the stamp it has.
    for (TLangsLinkedFileRec& e : FLinkedFiles)
        for (auto& [obj, time] : times)
            if (e.State == TLinkedFileState::Linked && e.File && e.File->GetDataObject() == obj) e.Stamp = time;
}

void TILangsFileItems::SortLinkedFiles() {
    // The files' priorities are read without this store's lock: a file model's lock is never
    // taken while a store's is held.
    std::vector<std::pair<const void*, int32_t>> priorities;
    for (const TLangsLinkedFileRec& e : GetLinkedFiles())
        if (e.State == TLinkedFileState::Linked && e.File)
            priorities.emplace_back(e.File->GetDataObject(), e.File->GetDefinitionPriority());
    // A file that was linked after the priorities were gathered has no entry and sorts as 0.
    auto priorityOf = [&priorities](const TLangsLinkedFileRec& e) {
        const void* obj = e.File ? e.File->GetDataObject() : nullptr;
        for (auto& [o, p] : priorities)
            if (o == obj) return p;
        return 0;
    };
    std::lock_guard lock(FLock);
    TCustomLangLib* lib = FLib;
    std::vector<std::pair<int32_t, TLangsLinkedFileRec>> keyed;
    keyed.reserve(FLinkedFiles.size());
    // The std::move is only a cast at this point; the record moves while the pair is built, after
    // priorityOf has read it, so the order of the arguments does not matter.
    for (TLangsLinkedFileRec& e : FLinkedFiles)
        keyed.emplace_back(e.State == TLinkedFileState::Linked ? priorityOf(e) : 0, std::move(e));
    // Linked records come first, then lower priorities, then the library's item order. Linked
    // files of priority 5 and 1 and one released record end up as 1, 5, released. Without a
    // library ties compare equal, and the stable sort keeps their present order.
    std::stable_sort(keyed.begin(), keyed.end(), [lib](const auto& a, const auto& b) {
        bool linkedA = a.second.State == TLinkedFileState::Linked, linkedB = b.second.State == TLinkedFileState::Linked;
        if (linkedA != linkedB) return linkedA;
        if (linkedA && a.first != b.first) return a.first < b.first;
        return lib && lib->CompareItemOrder(a.second.Order, b.second.Order) < 0;
    });
    // The lock has been held since the records were moved out, so both lists still have the same
    // length.
    for (size_t i = 0; i < keyed.size(); ++i) FLinkedFiles[i] = std::move(keyed[i].second);
    FLinksChanged = false;
}

bool TILangsFileItems::PackLinkedFiles() {
    bool released = false;
    TLangsLinkedFileArray freed;  // the file references go after the lock
    {
        std::lock_guard lock(FLock);
        // Linked records keep their order in the new list and released ones move to freed. A
        // record in another state goes to neither and disappears when the list is replaced.
        TLangsLinkedFileArray kept;
        for (TLangsLinkedFileRec& e : FLinkedFiles) {
            if (e.State == TLinkedFileState::Linked) {
                kept.push_back(std::move(e));
            } else if (e.State == TLinkedFileState::Released) {
                freed.push_back(std::move(e));
                e = TLangsLinkedFileRec();
                e.State = TLinkedFileState::PackedAway;
                released = true;
            }
        }
        FLinkedFiles = std::move(kept);
    }
    // Sorting has to wait until the block above has let go of FLock, as it reads priorities from
    // the file models. It runs even when nothing was released.
    SortLinkedFiles();
    return released;
}

void TILangsFileItems::ReleaseChainLinks() {
    if (ReadOnly) return;
    // Counted references are taken first, so the files stay alive after FChainFiles is cleared.
    // Entries that are not files are left out.
    std::vector<IPtr<ILangsFile>> chain;
    for (int i = 0, n = FChainFiles->GetCount(); i < n; ++i)
        if (auto* f = dynamic_cast<ILangsFile*>(FChainFiles->Get(i).get())) chain.emplace_back(f);
    // One other store's lock at a time, this store's own last.
    for (size_t j = 1; j < chain.size(); ++j) {
        IPtr<ILangsFileItems> items;
        chain[j]->GetItems(items);
        // This store is skipped here because its own links are handled after the loop.
        if (!items || items.get() == this) continue;
        TILangsFileItems* other = items->GetObject();
        std::lock_guard lock(other->FLock);
        // Each store gives up its links to the files before it in the chain. For A, B, C the store
        // of B releases A, and the store of C releases A and B.
        for (size_t i = 0; i < j; ++i) {
            int32_t k = other->IndexOfLinkedFile(chain[i]);
            if (k < 0) continue;
            TLangsLinkedFileRec& e = other->FLinkedFiles[size_t(k)];
            if (e.ExplicitCount > 0) --e.ExplicitCount;
            if (e.ExplicitCount == 0 && e.State == TLinkedFileState::Linked) {
                e.State = TLinkedFileState::Released;
                other->FLinksChanged = true;
            }
        }
    }
    FChainFiles->Clear();
    std::lock_guard lock(FLock);
    FLinkOrder = 0;
    for (TLangsLinkedFileRec& e : FLinkedFiles) {
        // In this store only links without an explicit use are released; the counts are not
        // lowered here.
        if (e.State != TLinkedFileState::PackedAway && e.ExplicitCount == 0 && e.State != TLinkedFileState::Released) {
            e.State = TLinkedFileState::Released;
            FLinksChanged = true;
        }
        // The parsing mark goes from every record, including the links that stay.
        e.Parsing = false;
    }
}

bool TILangsFileItems::FindLinkTo(int32_t targetIndex, const IPtr<ILangsFileItems>& targetItems,
                                  int32_t& itemIndex) {
    itemIndex = -1;
    if (!targetItems) return false;
    // An item of this store needs no link item, so its own index is the answer.
    if (targetItems.get() == this) {
        itemIndex = targetIndex;
        return true;
    }
    // Stores are compared by instance id rather than by pointer. The first link item with the same
    // store and target index wins.
    uint64_t id = targetItems->GetInstanceId();
    std::lock_guard lock(CodeModelLock());
    for (int32_t i : FInfo.LinkItems) {
        TLangsVarInfRec* r;
        if (TryGetItem(i, r) && r->Alias().LinkItems && r->Alias().LinkItems->GetInstanceId() == id && r->LinkIndex() == targetIndex) {
            itemIndex = i;
            return true;
        }
    }
    return false;
}

bool TILangsFileItems::GetLinkedStores(uint8_t langKind, TLangsFileItemsArray& stores) {
    stores.clear();
    // This store is put in before anything that can fail, so it is first in the result.
    stores.emplace_back(this);
    try {
        if (GetLinksChanged()) SortLinkedFiles();
        std::vector<IPtr<ILangsFile>> files;
        {
            std::lock_guard lock(FLock);
            for (const TLangsLinkedFileRec& e : FLinkedFiles)
                if (e.State == TLinkedFileState::Linked && e.File) files.push_back(e.File);
        }
        // The stores are fetched from counted copies after FLock is released, because GetItems
        // calls into other file models.
        for (const IPtr<ILangsFile>& f : files) {
            uint8_t kind = f->GetHighlighterKind();
            // A file without a definition passes whatever its language. One with a definition is
            // skipped only when flag 11 is missing and its kind is neither langKind nor 24.
            if (f->GetDefinition() && !f->HasFlag(11) && kind != langKind && kind != 24) continue;
            IPtr<ILangsFileItems> items;
            f->GetItems(items);
            if (items) stores.push_back(items);
        }
    } catch (...) {
        LogCaught("Listing the linked stores");
        // A half-built list is thrown away, so after a failure the lookup still works on this
        // store alone, and the method returns true.
        stores.clear();
        stores.emplace_back(this);
    }
    return true;
}

bool TILangsFileItems::GetVisibleStores(int32_t pos, TLangsFileItemsArray& stores) {
    return GetLinkedStores(GetLanguageKindAt(pos), stores);
}

bool TILangsFileItems::GetLanguageStores(uint8_t langKind, TLangsFileItemsArray& stores) {
    stores.clear();
    IPtr<ILangsFile> own = GetFile();
    void* ownObj = own ? own->GetDataObject() : nullptr;
    uint8_t ownHost = own ? own->GetHostKind() : 0;
    for (const IPtr<ILangsFile>& f : GetAllFileModels()) {
        uint8_t kind = f->GetHighlighterKind(), host = f->GetHostKind();
        // Four ways in: the store's own file, a library definition with the same host, a
        // definition of the language whose host is 0 or the same, or a file of the language with
        // flag 3, 4 or 5.
        bool take = f->GetDataObject() == ownObj ||
                    (f->GetLibraryDefinition() && host == ownHost) ||
                    (f->GetDefinition() && kind == langKind && (host == 0 || host == ownHost)) ||
                    (kind == langKind && (f->HasFlag(3) || f->HasFlag(4) || f->HasFlag(5)));
        if (!take) continue;
        IPtr<ILangsFileItems> items;
        f->GetItems(items);
        if (items) stores.push_back(items);
    }
    // The store itself is not added up front as in GetLinkedStores; it appears only if its file is
    // among the file models, so the list can be empty.
    return !stores.empty();
}

// ---- links into superseded stores ----

namespace {
// The current store of a superseded store's file and the record at Index there, when it still
// stands for the same target.
bool FindRelinkTarget(const IPtr<ILangsFileItems>& old, int32_t index, IPtr<ILangsFileItems>& current) {
    if (!old || !old->GetObject()->Superseded) return false;
    IPtr<ILangsFile> f = old->GetFile();
    if (!f) return false;
    f->GetItems(current);
    TLangsVarInfRec *was, *now;
    if (!current || current.get() == old.get() || !old->TryGetItem(index, was) || !current->TryGetItem(index, now))
        return false;
    // The same index may hold another item after a new fill. If record 12 was "Foo" and is now
    // "Bar", the names differ and the link stays with the old store. Aliases are compared by their
    // alias text.
    return was->Kind == ikAlias ? now->Alias().AliasText == was->Alias().AliasText : now->Name == was->Name;
}
}  // namespace

void TILangsFileItems::RelinkSuperseded() {
    if (Superseded) return;
    std::lock_guard lock(CodeModelLock());
    for (int32_t i = 0, n = Count(); i < n; ++i) {
        TLangsVarInfRec* r = GetItem(i);
        IPtr<ILangsFileItems> current;
        // A linked alias or value carries its target in the alias part, so its base references are
        // not looked at.
        if ((r->Kind == ikAlias && r->Alias().AliasMode == amLinked) || r->ValueType == vtLinked) {
            if (FindRelinkTarget(r->Alias().LinkItems, r->LinkIndex(), current)) SetItemLink(*r, this, current, r->LinkIndex());
            continue;
        }
        TLangsRefrenceArray refs = GetItemBaseRefs(*r);
        if (!refs) continue;
        // The array is shared, so the changes go into a copy and other holders keep what they
        // have. The copy is set on the item only if at least one reference moved; the indexes stay
        // the same.
        auto moved = std::make_shared<std::vector<TLangsRefrence>>(*refs);
        bool changed = false;
        for (TLangsRefrence& ref : *moved)
            if (FindRelinkTarget(ref.Items, ref.Index, current)) {
                ref.Items = current;
                changed = true;
            }
        if (changed) SetItemBaseRefs(*r, this, moved);
    }
}

}  // namespace orvik
