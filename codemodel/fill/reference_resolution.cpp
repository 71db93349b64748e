// The re-resolve pass of a fill (a file whose text did not change gets its recorded references
// resolved again, record by record, instead of a parse) and the binding of imports.
#include "codemodel/fill/file_items_filler.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/item_links.h"
#include "codemodel/libraries/lib_data.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/item_list.h"
#include "codemodel/store/reference_list.h"

#include <vector>

namespace orvik {

namespace {
constexpr uint32_t ifHiddenInternal = 0x19000000;
constexpr uint32_t ifHidden = 0x10000000;
constexpr int32_t ReplacedRecordsDelayMs = 30000;

// The replaced records, kept readable for the threads that may still hold them.
class THeldRecordsObject : public TObject {
public:
    THeldVarInfRecs Recs;
};
}  // namespace

bool TLangsFillFileItems::ReResolveReferences(TLangsFillFileItemsRec&) {
    auto held = std::make_unique<THeldRecordsObject>();
    if (!(Flags & ffKeepTimes) && LoadLinkedFileHook) {
        for (const TLangsLinkedFileRec& rec : Items->GetLinkedFiles()) {
            if (rec.State != TLinkedFileState::Linked || !rec.File) continue;
            IPtr<ILangsFile> file;
            LoadLinkedFileHook(rec.File->GetFileName(), Items, file, true, false, false);
        }
    }
    // The entries are taken under the list's lock and worked through after it: resolving moves the
    // lookup context, which asks the file for its language, and a file's lock is never taken under
    // a lock of one of its stores.
    std::vector<TRefItemRec> entries;
    if (RefItems) {
        auto locked = RefItems->Locked();
        int count = RefItems->Count();
        entries.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            TRefItemRec ref;
            if (RefItems->GetRecord(i, ref)) entries.push_back(std::move(ref));
        }
    }
    // every entry, the first one too
    for (const TRefItemRec& ref : entries) {
        if (ref.ItemIndex < 0 || !Items->IsValidIndex(ref.ItemIndex)) continue;
        TLangsVarInfRec copy;
        {
            std::lock_guard lock(CodeModelLock());
            copy = *Items->GetItem(ref.ItemIndex);
        }
        SetCurrentPos(copy.StartPos);
        bool bound = BindImport(ref, copy);
        bool changed = ReResolveEntry(ref, copy);
        if (changed || bound) ItemsObject->ReplaceItemRec(ref.ItemIndex, copy, held->Recs);
    }
    if (held->Recs.Count() > 0) AsyncFreeObject(std::move(held), ReplacedRecordsDelayMs);
    return true;
}

bool TLangsFillFileItems::ReResolveEntry(const TRefItemRec& ref, TLangsVarInfRec& copy) {
    uint8_t kind = ref.Kind;
    if (kind == rkUsage && (copy.Flags & 0x20) && copy.ParentIndex > 0) kind = rkDeclaration;
    switch (kind) {
        case rkDeclaration: {
            SetItemRef(*CurrentRef, copy.ParentIndex, Items, 0);
            bool resolved = DeclarationResolver && DeclarationResolver(*ItemInfo, copy.Name, false);
            if (resolved && ItemInfo->CurLocate->Scope != 0) {
                // the owner is a local of an inner scope
                if (!(copy.Flags & ifHidden)) {
                    copy.Flags |= ifHiddenInternal;
                    return true;
                }
            } else if (!resolved && (copy.Flags & ifHidden)) {
                copy.Flags &= ~ifHiddenInternal;
                return true;
            }
            return false;
        }
        case rkTypeNames:
            ClearItemBaseRefs(copy);
            AddItemBaseTypesFromText(ref.Text, copy);
            return true;
        default:
            return false;
    }
}

bool TLangsFillFileItems::BindImport(const TRefItemRec& ref, TLangsVarInfRec& item) {
    if (ref.Kind != rkImport) return false;
    IPtr<ILangsFileItems> module;
    if (ref.File) ref.File->GetItems(module);
    TCustomLangLibData* data = module ? module->GetLibData() : nullptr;
    if (!data) return true;
    IPtr<ILangsFileItems> targetItems;
    int32_t index = -1;
    switch (ref.Value) {
        case 1:
            if (data->FindExportMember(ref.Text, true, targetItems, index))
                MakeItemAliasByIndex(Items.get(), item, index, targetItems);
            break;
        case 2:
            if (data->GetDefaultExport(index, targetItems)) MakeItemAliasByIndex(Items.get(), item, index, targetItems);
            break;
        case 3:
            if (module->IsValidIndex(data->ExportIndex)) MakeItemAliasByIndex(Items.get(), item, data->ExportIndex, module);
            break;
        case 4: {
            TIntArray members;
            if (!data->GetRootMembers(members, targetItems, true) || !targetItems) break;
            for (int32_t member : members) {
                TLangsVarInfRec* target;
                if (!targetItems->TryGetItem(member, target)) continue;
                std::string name = target->Name;
                int32_t added = Items->AddItem(name, -1, Options, ikVar, 0x8000000);
                if (TLangsVarInfRec* rec = Items->GetItem(added))
                    MakeItemAliasByIndex(Items.get(), *rec, member, targetItems);
            }
            break;
        }
        default:
            break;
    }
    return true;
}

}  // namespace orvik
