// Entering the scope range at the caret, and the root item of a module store.
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Points the current locate record of a lookup at an item: the one behind the scope range at the
// caret, the root item a module exports, or a member of that export. The paths end in SetItemRef
// with an item index, the items store that index belongs to and the store's position among the
// linked files. CurLocate must be set beforehand, and the code here writes to it only once the
// item is found.
bool TCustomLangLib::EnterScopeAt(TLangsItemInfo& itemInfo) {
    if (!itemInfo.FileItems) return false;
    TScopeRangeRec* scope = itemInfo.FileItems->FindScopeAt(itemInfo.CaretPos);
    return scope && EnterScope(itemInfo, *scope);
}

bool TCustomLangLib::EnterScope(TLangsItemInfo& itemInfo, const TScopeRangeRec& scope) {
    TLangsLocateRec& ref = *itemInfo.CurLocate;
    // A scope may name a store of its own; it then goes before the file's, because ItemIndex
    // counts in that store.
    IPtr<ILangsFileItems> items = scope.Rare().ScopeItems ? scope.Rare().ScopeItems : itemInfo.FileItems;
    if (!items) return false;
    switch (scope.Kind) {
        // Kind 10 takes ItemIndex without a check and sets Items itself; the kinds below need an
        // index that is valid in the store.
        case 10:
            SetItemRef(ref, scope.ItemIndex, items, itemInfo.IndexOfLinkedFile(items));
            ref.Items = items;
            break;
        case 2:
        case 8:
        case 9:
            if (!items->IsValidIndex(scope.ItemIndex)) return false;
            SetItemRef(ref, scope.ItemIndex, items, itemInfo.IndexOfLinkedFile(items));
            break;
        default:
            return false;
    }
    ref.ScopeRangeIndex = scope.Index;
    ref.ScopeRangeKind = scope.Kind;
    return true;
}

bool TCustomLangLibData::LocateRootItem(TLangsItemInfo& itemInfo) {
    TLangsVarInfRec* rec = GetExportItemRec();
    if (!rec) return false;
    IPtr<ILangsFileItems> items(GetItems());
    int32_t index = ExportIndex;
    if (rec->Kind == ikAlias && rec->Alias().AliasMode == amLinked) {
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        // Store and index change together, as an index means nothing in another store. When the
        // target is not found, the alias item itself stays the root.
        if (GetAliasTarget(*rec, target, targetItems) && target && targetItems) {
            items = targetItems;
            index = target->Index;
        }
    }
    SetItemRef(*itemInfo.CurLocate, index, items, itemInfo.IndexOfLinkedFile(items));
    return true;
}

bool TCustomLangLibData::LocateWordInRoot(TLangsItemInfo& itemInfo, const std::string& word) {
    IPtr<ILangsFileItems> items;
    int32_t index;
    // Without options the word is looked up regardless of case.
    bool caseSensitive = itemInfo.Opts && itemInfo.Opts->CaseSensitive;
    if (!FindExportMember(word, caseSensitive, items, index)) return false;
    SetItemRef(*itemInfo.CurLocate, index, items, itemInfo.IndexOfLinkedFile(items));
    return true;
}

}  // namespace orvik
