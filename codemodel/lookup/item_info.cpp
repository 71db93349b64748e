// The lookup context at the caret.
#include "codemodel/lookup/item_info.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

TLangsItemInfo::TLangsItemInfo() : Path(std::make_unique<TLangsPathInfo>()), CurLocate(&Locate) {
    ClearLangsLocateRec(Locate);
}

TLangsItemInfo::~TLangsItemInfo() = default;

void TLangsItemInfo::SetFileItems(const IPtr<ILangsFileItems>& items) {
    FileItems = items;
    File = items ? items->GetFile() : nullptr;
    LangKind = File ? File->GetHighlighterKind() : 0;
}

bool ItemVisibleInLanguage(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items) {
    IPtr<ILangsFile> itemFile = items ? items->GetFile() : nullptr;
    if (itemFile && itemFile->HasFlag(11)) return true;
    uint8_t caretKind = itemInfo.File ? itemInfo.File->GetHighlighterKind() : itemInfo.LangKind;
    switch (caretKind) {
        case 1: case 5: case 6: case 24:
            return item.LangKind == 5 || item.LangKind == 6 || item.LangKind == 24;
        default:
            return item.LangKind == caretKind;
    }
}

}  // namespace orvik
