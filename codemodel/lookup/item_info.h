// The lookup context at the caret, as far as the store's operations read it: the store and its
// file, the language in force, the current member-access path and the current lookup record.
#pragma once

#include "codemodel/lookup/locate_record.h"

#include <cstdint>
#include <memory>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TLangsPathInfo;
struct TLangsVarInfRec;

struct TLangsItemInfo {
    TLangsItemInfo();
    ~TLangsItemInfo();
    TLangsItemInfo(const TLangsItemInfo&) = delete;
    TLangsItemInfo& operator=(const TLangsItemInfo&) = delete;

    int32_t CaretPos = 0;
    uint8_t LangKind = 0;
    IPtr<ILangsFileItems> FileItems;
    TLangsLocateRec Locate;
    std::unique_ptr<TLangsPathInfo> Path;  // owned; never nil
    IPtr<ILangsFile> File;
    TLangsLocateRec* CurLocate;  // where lookups leave their result; starts at Locate

    // Binds the context to a store and its file.
    void SetFileItems(const IPtr<ILangsFileItems>& items);
};

// Whether an item of a store is visible to the language at the caret.
bool ItemVisibleInLanguage(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items);

}  // namespace orvik
