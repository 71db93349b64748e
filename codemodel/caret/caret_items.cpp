// Helpers of the caret questions.
#include "codemodel/caret/caret_items.h"

#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

// Fetches items by index with one null answer for each kind of miss, and guards the current locate
// record during side lookups.
TLangsVarInfRec* CaretItemOf(const IPtr<ILangsFileItems>& items, int32_t index) {
    TLangsVarInfRec* rec = nullptr;
    if (!items || index < 0 || !items->TryGetItem(index, rec)) return nullptr;
    return rec;
}

TLocateSaver::TLocateSaver(TLangsItemInfo& itemInfo)
    : FTarget(itemInfo.CurLocate), FSaved(std::make_unique<TLangsLocateRec>(*itemInfo.CurLocate)) {}

// Writes to the record that was current at construction, even if CurLocate points elsewhere by
// now.
TLocateSaver::~TLocateSaver() { *FTarget = *FSaved; }

}  // namespace orvik
