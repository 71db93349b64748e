// The reference list of a store.
#include "codemodel/store/reference_list.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_links.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Records how items are referred to: usages, imports, declarations and type names, told apart by
// Kind and tied to an item by its index, or -1 for no item. New records are made by one helper
// under the list's lock, which also marks the list as changed unless the caller asks otherwise.
// Usages and imports additionally flag the item itself as cross-file, after the lock is released.
// Searches scan the list from the front.
TRefItemList::TRefItemList(ILangsFileItems* owner)
    : TGThreadRecordStringList<TRefItemRec>(false, false, [](TRefItemRec& r) { r.ItemIndex = -1; }), Owner(owner) {}

namespace {
// The result refers to the record inside the list, so callers must fill in its remaining fields
// before they release the lock.
TRefItemRec& Append(TRefItemList& list, const TLangsVarInfRec* item, bool noChange, uint8_t kind) {
    // Called under the list's lock.
    TRefItemRec rec;
    rec.ItemIndex = item ? item->Index : -1;
    rec.Kind = kind;
    int i = list.Add("", nullptr, rec);
    if (!noChange) list.Changed = true;
    return *list.Record(i);
}
}  // namespace

TRefItemRec AddUsageRec(TRefItemList& list, const TLangsVarInfRec* item, bool noChange, uint8_t kind) {
    auto locked = list.Locked();
    // The returned copy is made before the lock is released.
    return Append(list, item, noChange, kind);
}

bool FindUsage(TRefItemList& list, int32_t itemIndex, uint8_t kind, TRefItemRec& rec) {
    auto locked = list.Locked();
    for (int i = 0, n = list.Count(); i < n; ++i) {
        const TRefItemRec* r = list.Record(i);
        if (r->ItemIndex == itemIndex && r->Kind == kind) {
            rec = *r;
            return true;
        }
    }
    // A miss resets rec, so the caller never sees values left from an earlier search.
    rec = TRefItemRec();
    return false;
}

// Returns false when nothing was recorded. An alias counts only if its linked store exists and is
// not the list's owner. Other items need a path text, path flag 256 and a current store, and a
// file with flag 6 refuses them unless path flag 512 is set. A null item skips these tests and is
// recorded with index -1.
bool AddItemUsage(TRefItemList& list, TLangsItemInfo& itemInfo, TLangsVarInfRec* item, bool noChange, uint8_t kind) {
    const TLangsPathInfo& path = *itemInfo.Path;
    if (item) {
        if (item->Flags & ifNoUsage) return false;
        if (item->Kind == ikAlias) {
            IPtr<ILangsFileItems> linked;
            GetItemLinkedItems(*item, linked);
            if (!linked || linked.get() == list.Owner) return false;
        } else {
            if (path.Text.empty() || !(path.Flags & 256)) return false;
            ILangsFileItems* store = itemInfo.CurLocate ? itemInfo.CurLocate->Items.get() : nullptr;
            if (!store) return false;
            IPtr<ILangsFile> f = store->GetFile();
            if (!(path.Flags & 512) && f && f->HasFlag(6)) return false;
        }
    }
    {
        auto locked = list.Locked();
        Append(list, item, noChange, kind).Text = path.Text;
    }
    if (item) item->Flags |= ifCrossFile;
    return true;
}

// Unlike AddItemUsage this applies no tests, so even an item marked ifNoUsage is recorded and
// flagged.
void AddItemReference(TRefItemList& list, const IPtr<ILangsFile>& file, uint8_t style, const std::string& text,
                      TLangsVarInfRec* item, bool noChange) {
    {
        auto locked = list.Locked();
        TRefItemRec& r = Append(list, item, noChange, rkImport);
        r.File = file;
        r.Value = style;
        r.Text = text;
    }
    if (item) item->Flags |= ifCrossFile;
}

void AddItemDeclaration(TRefItemList& list, TLangsItemInfo&, const TLangsVarInfRec& item, bool noChange) {
    // Items with parent -1 or 0 get no declaration record.
    if (item.ParentIndex > 0) AddUsageRec(list, &item, noChange, rkDeclaration);
}

// Keeps one type-names record per item and extends its text: adding "A" and then "B" leaves "A,B".
// No second comma is added when the text already ends in one.
void AddItemTypeNames(TRefItemList& list, const std::string& text, const TLangsVarInfRec& item, bool noChange) {
    if (text.empty()) return;
    auto locked = list.Locked();
    TRefItemRec* rec = nullptr;
    for (int i = 0, n = list.Count(); i < n && !rec; ++i)
        if (list.Record(i)->ItemIndex == item.Index && list.Record(i)->Kind == rkTypeNames) rec = list.Record(i);
    // Append marks the change for a new record, so only the branch for an existing one has to do
    // it.
    if (!rec) rec = &Append(list, &item, noChange, rkTypeNames);
    else if (!noChange) list.Changed = true;
    if (!rec->Text.empty() && rec->Text.back() != ',') rec->Text += ',';
    rec->Text += text;
}

// A result of -1 means either an empty list or a last record that has no item.
int32_t LastUsageItemIndex(TRefItemList& list) {
    auto locked = list.Locked();
    int n = list.Count();
    return n > 0 ? list.Record(n - 1)->ItemIndex : -1;
}

}  // namespace orvik
