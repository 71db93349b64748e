// The lookup context at the caret, as far as the store's and the library models' operations read
// it: the store and its file, the position and the language in force there with its options and
// linked stores, the current word of a request, the current member-access path and lookup record.
#pragma once

#include "codemodel/lookup/def_info.h"
#include "codemodel/lookup/locate_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TCustomLangOpts;
class TLangsPathInfo;
struct TLangsVarInfRec;

// Context flags of the statement at the caret.
enum : uint32_t {
    lifFileReference = 0x1,  // the statement is a file reference (directive comment or module string)
    lifModuleString = 0x4,   // ... the module string of an import
    lifTypesReference = 0x8, // ... a "types" reference comment
};

struct TLangsItemInfo {
    TLangsItemInfo();
    ~TLangsItemInfo();
    TLangsItemInfo(const TLangsItemInfo&) = delete;
    TLangsItemInfo& operator=(const TLangsItemInfo&) = delete;

    int32_t CaretX = 0, CaretY = 0;      // editor column and line (from 1) of the lookup position
    // The language range that holds the caret: offset of its first byte and the offset after its
    // last; both 0 when the file's own language is in force.
    int32_t RangeStart = 0, RangeEnd = 0;
    std::string ContextName;               // the current word of a request
    int32_t ContextPos = 0, ContextEnd = 0;
    int32_t ContextX = 0, ContextY = 0;
    // Lookup flags of the request; bit 0: nothing to look up (inside a string argument, or a file
    // reference: lif...).
    uint32_t Flags = 0;
    bool CaseSensitive = false;
    bool WideScope = false;
    // The statement at the caret, as the language's statement reader cut it out: its text, the
    // source offset of its first byte, and the caret's offset in it (the number of statement
    // bytes before the caret).
    std::string LineText;
    int32_t LineStart = 0;
    int32_t CaretCol = 0;
    // A file reference at the caret: the name, its source offsets (end exclusive) and the line
    // and column of its start, both counted from 1.
    std::string DirectiveText;
    int32_t DirectiveStart = -1, DirectiveEnd = -1;
    int32_t DirectiveLine = 0, DirectiveCol = 0;
    bool InString = false;       // the caret stands inside a string literal
    int32_t BeyondLineEnd = 0;   // columns the caret stands beyond its line's end; 0 or less within
    std::string CaretLineText;   // the text the caller presets for the request (the word at the caret)
    int32_t CaretPos = 0;        // offset of the lookup position in the store's text
    uint8_t LangKind = 0;
    IPtr<ILangsFileItems> FileItems;
    std::vector<IPtr<ILangsFileItems>> LinkedFiles;  // the stores a lookup may search, in order
    TCustomLangOpts* Opts;                           // the options of LangKind; never nil
    TLangsLocateRec Locate;
    std::unique_ptr<TLangsPathInfo> Path;  // owned; never nil
    IPtr<ILangsFile> File;
    TLangsLocateRec* CurLocate;  // where lookups leave their result; starts at Locate
    TLangsDefInfoRec DefInfo;    // the caret-context record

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
