// Link and base-reference operations on item records.
#include "codemodel/items/item_links.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/lists/containers.h"
#include "foundation/text/strings.h"

namespace orvik {

// Sets and reads the parts of an item that point to other items: its link, base references, class
// name, parent and type index. The link and base-reference functions work under one recursive
// lock, so a caller that already holds it can call them. A setter that stores a pointer to another
// store also passes it to RegisterItemLink, so the holding store keeps the other alive. Arrays of
// base references are shared between records and replaced whole here, not changed in place.
std::recursive_mutex& CodeModelLock() {
    static std::recursive_mutex lock;
    return lock;
}

// An item is not made its own parent; such a call leaves the former parent.
void SetItemParent(TLangsVarInfRec& item, int32_t parentIndex) {
    if (parentIndex != item.Index) item.ParentIndex = parentIndex;
}

void GetItemLinkedItems(const TLangsVarInfRec& item, IPtr<ILangsFileItems>& linkedItems) {
    std::lock_guard lock(CodeModelLock());
    linkedItems = item.Alias().LinkItems;
}

namespace {
// Folds only a to z, byte by byte: "tList" equals "TLIST", while bytes above 127 must match
// exactly.
bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}
}  // namespace

// Stores an empty class name when className only names the item itself: item "TNode" with class
// name "tnode" gets an empty one.
void SetItemClassName(TLangsVarInfRec& item, const std::string& className, ILangsFileItems* items) {
    if (className.empty()) {
        item.SetClassName({});
        return;
    }
    std::string itemName, name;
    DisplayName(item.Name, itemName);
    bool namesItself;
    std::string fileId;
    if (!items) {
        DisplayName(className, name);
        namesItself = SameTextAscii(itemName, name);
    } else if (ModuleRefFileId(className, fileId)) {
        IPtr<ILangsFile> own = items->GetFile();
        DisplayName(className, name);
        // The same name in another file is another class, so a module reference counts as the item
        // itself only when its file id is that of items.
        namesItself = own && own->GetId() == fileId && SameTextAscii(itemName, name);
    } else {
        namesItself = SameTextAscii(itemName, className);
    }
    if (namesItself) item.SetClassName({});
    else item.SetClassName(className);
}

void RegisterItemLink(ILangsFileItems* items, ILangsFileItems* otherItems) {
    if (!items || !otherItems || items == otherItems) return;
    items->GetObject()->GetLinkedItemsList()->AddIfMissing(IPtr<IInterface>(otherItems));
    IPtr<ILangsFile> f = otherItems->GetFile();
    TLangsLinkedFileRec rec;
    if (f && items->GetLinkedFileRec(f, rec) && !rec.Parsing) {
        rec.Parsing = true;
        // The record is a local copy, so it must be written back; an entry already marked is left
        // alone.
        items->SetLinkedFileRec(rec);
    }
}

void SetItemLink(TLangsVarInfRec& item, ILangsFileItems* items, const IPtr<ILangsFileItems>& linkItems,
                 int32_t linkIndex) {
    std::lock_guard lock(CodeModelLock());
    if (linkItems && linkItems->IsValidIndex(linkIndex)) {
        item.EditAlias().LinkItems = linkItems;
        item.SetLinkIndex(linkIndex);
        RegisterItemLink(items, linkItems.get());
        if (linkItems.get() != items) item.Flags |= ifCrossFile;
    } else {
        item.SetLinkIndex(-1);
        // Only an alias part that exists is reset; EditAlias would make one for an item that has
        // none.
        if (item.HasAlias()) {
            TLangsVarInfAlias& alias = item.EditAlias();
            alias.LinkItems = nullptr;
            alias.LinkKind = 0;
        }
    }
}

TLangsRefrenceArray GetItemBaseRefs(const TLangsVarInfRec& item) {
    std::lock_guard lock(CodeModelLock());
    return item.Rare().BaseRefs;
}

bool AddItemBaseRef(TLangsVarInfRec& item, ILangsFileItems* items, const IPtr<ILangsFileItems>& baseItems,
                    int32_t baseIndex) {
    if (baseIndex == item.Index) return false;
    std::lock_guard lock(CodeModelLock());
    // A new array each time: one handed out before stays as it was.
    const TLangsRefrenceArray& old = item.Rare().BaseRefs;
    auto refs = old ? std::make_shared<std::vector<TLangsRefrence>>(*old)
                    : std::make_shared<std::vector<TLangsRefrence>>();
    refs->push_back(TLangsRefrence{baseItems, baseIndex});
    item.EditRare().BaseRefs = std::move(refs);
    RegisterItemLink(items, baseItems.get());
    return true;
}

void ClearItemBaseRefs(TLangsVarInfRec& item) {
    std::lock_guard lock(CodeModelLock());
    if (item.HasRare()) item.EditRare().BaseRefs.reset();
}

void SetItemBaseRefs(TLangsVarInfRec& item, ILangsFileItems* items, const TLangsRefrenceArray& refs) {
    std::lock_guard lock(CodeModelLock());
    // An empty array is stored as null. Otherwise the array itself is shared, which works because
    // AddItemBaseRef builds a new one instead of adding to it.
    if (refs && !refs->empty()) item.EditRare().BaseRefs = refs;
    else if (item.HasRare()) item.EditRare().BaseRefs = nullptr;
    if (refs)
        for (const TLangsRefrence& r : *refs) RegisterItemLink(items, r.Items.get());
}

bool GetItemBaseRef(const TLangsVarInfRec& item, TLangsRefrence& ref, int32_t i) {
    std::lock_guard lock(CodeModelLock());
    if (item.Rare().BaseRefs && i >= 0 && size_t(i) < item.Rare().BaseRefs->size()) {
        ref = (*item.Rare().BaseRefs)[size_t(i)];
        return true;
    }
    ref = TLangsRefrence();
    return false;
}

bool TryGetItemBaseRec(const TLangsVarInfRec& item, int32_t i, TLangsVarInfRec*& rec) {
    TLangsRefrence ref;
    rec = nullptr;
    // The reference is a copy made under the lock; the lookup runs after the lock is released, on
    // the store that copy points to.
    if (!GetItemBaseRef(item, ref, i) || !ref.Items) return false;
    return ref.Items->TryGetItem(ref.Index, rec);
}

TIntArray GetItemSortedChildren(TLangsVarInfRec& item, ILangsFileItems* items, bool caseSensitive) {
    return GetSortedChildIndexes(item.Members, items, caseSensitive);
}

void SetItemTypeIndex(TLangsVarInfRec& item, int32_t typeIndex, ILangsFileItems* items) {
    if (typeIndex == item.TypeIndex()) return;
    item.SetTypeIndex(typeIndex);
    if (typeIndex < 0 || !items) return;
    IPtr<ILangsFile> f = items->GetFile();
    // Only types set while the file is parsing are noted; a negative index has returned before
    // this.
    if (f && f->GetParsing()) items->GetObject()->AddTypedItem(typeIndex);
}

}  // namespace orvik
