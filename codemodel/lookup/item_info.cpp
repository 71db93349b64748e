// The lookup context at the caret.
#include "codemodel/lookup/item_info.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/store/file_items_intf.h"

namespace orvik {

TLangsItemInfo::TLangsItemInfo()
    : Opts(GetLangsOptsList()->Default), Path(std::make_unique<TLangsPathInfo>()), CurLocate(&Locate) {
    ClearLangsLocateRec(Locate);
}

TLangsItemInfo::~TLangsItemInfo() = default;

void TLangsItemInfo::SetFileItems(const IPtr<ILangsFileItems>& items) {
    if (items == FileItems && items) return;
    FileItems = items;
    File = items ? items->GetFile() : nullptr;
    RefreshAt(1);
}

void TLangsItemInfo::MoveTo(int32_t pos) {
    CaretPos = pos;
    UpdateLanguage();
}

void TLangsItemInfo::RefreshAt(int32_t pos) {
    LangKind = 0;
    MoveTo(pos < 0 ? CaretPos : pos);
}

int32_t TLangsItemInfo::IndexOfLinkedFile(const IPtr<ILangsFileItems>& items) const {
    if (!items) return -1;
    uint64_t id = items->GetInstanceId();
    for (size_t i = 0; i < LinkedFiles.size(); ++i)
        if (LinkedFiles[i] && LinkedFiles[i]->GetInstanceId() == id) return int32_t(i);
    return -1;
}

void TLangsItemInfo::UpdateLanguage() {
    if (!FileItems) {
        LangKind = 0;
        Opts = GetLangsOptsList()->Default;
        LinkedFiles.clear();
        CaseSensitive = false;
        return;
    }
    uint8_t candidate;
    const THLRangeRec* range = nullptr;
    if (FileItems->FindLangRange(CaretPos, range) && range) {
        RangeStart = range->StartPos;
        RangeEnd = range->EndPos;
        candidate = range->LangKind;
    } else {
        RangeStart = RangeEnd = 0;
        candidate = File ? File->GetHighlighterKind() : 0;
    }
    if (candidate == LangKind && LangKind != 0) return;
    LangKind = candidate;
    Opts = GetLangsOptsList()->GetOpts(LangKind);
    CaseSensitive = Opts->CaseSensitive;
    LinkedFiles.clear();
    if (WideScope) FileItems->GetLanguageStores(LangKind, LinkedFiles);
    else FileItems->GetLinkedStores(LangKind, LinkedFiles);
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
