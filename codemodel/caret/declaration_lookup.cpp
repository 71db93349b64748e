// Declaration lookup and item hints.
#include "codemodel/caret/declaration_lookup.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

bool ShowOwnedItems = false;

bool FindDeclarationAtCaret(TLangsItemInfo& itemInfo) { return true; }

void FillItemHintInfo(TLangsItemInfo& itemInfo, int32_t itemIndex, const IPtr<ILangsFileItems>& items) {}

void ItemSignatureLine(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text) {
    text.clear();
}

void ItemDocText(const IPtr<ILangsFileItems>& items, const TLangsVarInfRec& item, std::string& text) { text.clear(); }

void FillDeclarationLocation(TLangsItemInfo& itemInfo, const IPtr<ILangsFileItems>& items, int32_t item) {}

void MarkHelpAvailable(TLangsItemInfo& itemInfo, bool memberOfWord) {}

}  // namespace orvik
