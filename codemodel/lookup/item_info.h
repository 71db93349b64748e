// The lookup context at the caret, as far as the store's and the library models' operations read
// it: the store and its file, the position and the language in force there with its options and
// linked stores, the current word of a request, the current member-access path and lookup record.
#pragma once

#include "codemodel/lookup/locate_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TLangsPathInfo;
class TCustomLangOpts;
struct TLangsVarInfRec;

struct TLangsItemInfo {
    TLangsItemInfo();
    ~TLangsItemInfo();
    TLangsItemInfo(const TLangsItemInfo&) = delete;
    TLangsItemInfo& operator=(const TLangsItemInfo&) = delete;

    int32_t CaretX = 0, CaretY = 0;      // editor column and line (from 1) of the lookup position
    int32_t RangeStart = 0, RangeEnd = 0;  // the language range at the caret; 0 for the file's own
    std::string ContextName;               // the current word of a request
    int32_t ContextPos = 0, ContextEnd = 0;
    int32_t ContextX = 0, ContextY = 0;
    uint32_t Flags = 0;                    // lookup flags of the request; bit 0: inside a string argument
    bool CaseSensitive = false;
    bool WideScope = false;
    int32_t CaretPos = 0;
    uint8_t LangKind = 0;
    IPtr<ILangsFileItems> FileItems;
    std::vector<IPtr<ILangsFileItems>> LinkedFiles;  // the stores a lookup may search, in order
    TCustomLangOpts* Opts;                           // the options of LangKind; never nil
    TLangsLocateRec Locate;
    std::unique_ptr<TLangsPathInfo> Path;  // owned; never nil
    IPtr<ILangsFile> File;
    TLangsLocateRec* CurLocate;  // where lookups leave their result; starts at Locate

    // Binds the context to a store and its file, at position 1.
    void SetFileItems(const IPtr<ILangsFileItems>& items);
    // CaretPos := Pos; the language, options and linked stores follow the language range there.
    void MoveTo(int32_t pos);
    // MoveTo with a full update; a negative Pos keeps the current position.
    void RefreshAt(int32_t pos);
    // The place of Items among LinkedFiles (by store identity); -1 when not there or nil.
    int32_t IndexOfLinkedFile(const IPtr<ILangsFileItems>& items) const;

private:
    void UpdateLanguage();
};

// Whether an item of a store is visible to the language at the caret.
bool ItemVisibleInLanguage(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items);

}  // namespace orvik
