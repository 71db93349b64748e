// The lookup context of one editor or one fill: the store in scope and the position in its text,
// the language in force there with its options and the stores a lookup may search, the
// member-access path being resolved (with a stack of saved paths), the lookup record that receives
// the item found and the definition record that receives a declaration or the call at the caret.
// Positions (CaretPos, LineStart, RangeStart, RangeEnd, ContextPos...) are 0-based byte offsets
// into the store's text; columns and lines keep the bases their comments give.
#pragma once

#include "codemodel/lookup/def_info.h"
#include "codemodel/lookup/locate_record.h"
#include "foundation/core/base.h"
#include "foundation/core/types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class TLangsPathInfo;
class TCustomLangOpts;
struct THLRangeRec;
struct TLangsVarInfRec;
using THLRangeArray = std::vector<THLRangeRec>;
using TLangsFileItemsArray = std::vector<IPtr<ILangsFileItems>>;

// The definition record (the caret-context record) empties: ClearDefInfo.
void ResetDefInfoRec(TLangsDefInfoRec& rec);

// Context flags of the statement at the caret.
enum : uint32_t {
    lifFileReference = 0x1,  // the statement is a file reference (directive comment or module string)
    lifModuleString = 0x4,   // ... the module string of an import
    lifTypesReference = 0x8, // ... a "types" reference comment
    lifHelpAvailable = 0x10,       // help is available for the word at the caret
    lifDeclarationPending = 0x100, // a declaration lookup is still to run
    lifBatchDeclaration = 0x2000,  // set by the batch-file declaration lookup
};

// An item found by a lookup at the caret, with the item's position.
struct TLangsItemRef {
    int32_t ItemIndex = -1;
    IPtr<ILangsFileItems> Items;
    int32_t Pos = 0;
};

// The item references that the resolver keeps for one request.
struct TLangsItemInfoRec {
    int32_t Value = 0;
    IPtr<ILangsFileItems> Items;
    bool Flag = false;
    TLangsItemRef First, Second;
};

struct TLangsItemInfo {
    // With Subscribe the context follows the store that a fill swaps into its file.
    explicit TLangsItemInfo(bool subscribe = false);
    ~TLangsItemInfo();
    TLangsItemInfo(const TLangsItemInfo&) = delete;
    TLangsItemInfo& operator=(const TLangsItemInfo&) = delete;

    // The text a request works on: the (logical) line, or the statement at the caret as the
    // language's statement reader cut it out.
    std::string LineText;
    std::string ResolverText1, ResolverText2, ResolverText3, ResolverText4;
    std::vector<std::string> ResolverList;
    std::string ResolverText5;
    uint8_t ResolverByte = 0;
    uint8_t ItemKind = 0;   // kind of an entry found that is no item of a store
    bool HasParams = false;
    bool InString = false;  // the caret stands inside a string literal
    // A file reference at the caret: the name, its source offsets (end exclusive) and the line
    // and column of its start, both counted from 1.
    std::string DirectiveText;
    int32_t DirectiveStart = -1, DirectiveEnd = -1;
    int32_t DirectiveLine = 0, DirectiveCol = 0;
    int32_t BeyondLineEnd = 0;
    int32_t LineStart = 0;  // where LineText starts
    int32_t CaretCol = 0;   // the caret's offset in LineText, from 0 (LineStart + CaretCol is the caret)
    int32_t EditorCol = 0, EditorLine = 0;  // from 0
    int32_t CaretX = 0, CaretY = 0;         // editor column and line (from 1) of the lookup position
    int32_t RangeStart = 0, RangeEnd = 0;   // the language range at the caret; 0 for the file's own
    std::string CaretLineText;              // the text the caller supplies, such as the word at the caret
    int32_t CaretTextEnd = 0;
    std::string ContextName;  // the current word of a request
    std::string FilterText;   // the text the completion list is filtered by (TakeCaretWord)
    int32_t ContextPos = 0, ContextEnd = 0;
    int32_t Mark = 0;
    int32_t ContextX = 0, ContextY = 0;
    std::string DocumentName;
    int32_t Position = 0;
    std::string ResolverText6;
    bool ResolverBool = false;
    uint32_t Flags = 0;  // lookup flags of the request (lif...; bit 0 also: inside a string argument)
    uint32_t DefaultFlags = 0;
    bool CaseSensitive = false;
    bool WideScope = false;
    int32_t ResolverInt = 0;
    int32_t CaretPos = 0;
    uint8_t LangKind = 0;
    IPtr<ILangsFileItems> FileItems;
    TLangsFileItemsArray LinkedFiles;  // the stores a lookup may search, in order
    TCustomLangOpts* Opts;             // the options of LangKind; never nil
    TLangsLocateRec Locate;
    // The current path; the context's own path or one a caller pushed.
    TLangsPathInfo* Path = nullptr;
    std::vector<TLangsPathInfo*> PathStack;
    std::atomic<bool> Busy{false};
    void* Filler = nullptr;  // the filler that owns this context during a fill
    IPtr<ILangsFile> File;
    int32_t ResolveDepth = 0;
    TLangsLocateRec* CurLocate;  // where lookups leave their result; starts at Locate
    TLangsDefInfoRec DefInfo;
    TLangsItemInfoRec ItemRec;

    // ---- answers of the caret questions: declaration, hint, call parameters ----
    bool SameCallAsBefore = false;  // the caret stays in the same innermost call as at the last scan
    std::string CaretExpression;    // the member expression that ends with the word at the caret
    std::string HintDescription;    // documentation text of the declared item
    std::string HintSignature;      // one-line signature of the declared item
    std::string ParamHint;          // signatures of the called function, "\r\n" between them
    std::vector<std::string> ParamNames;
    uint8_t DeclKind = 0;           // kind of a COM member found by the declaration lookup
    bool DeclHasParams = false;
    int32_t DeclPos = -1, DeclItem = -1;  // where the declaration lies (text position, item index)
    std::string DeclFile;
    int32_t OtherDeclItem = -1;
    std::string OtherDeclFile;
    std::string DeclWord;                  // the word at the caret at the time of the lookup
    int32_t DeclCaretCol = 0, DeclCaretLine = 0;
    // Empties the answers above (SameCallAsBefore stays).
    void ClearDeclResults();

    // Binds the context to a store and its file, at position 1.
    void SetFileItems(const IPtr<ILangsFileItems>& items);
    // CaretPos := Pos; the language, options and linked stores follow the language range there.
    void MoveTo(int32_t pos);
    // MoveTo with a full update; a negative Pos keeps the current position.
    void RefreshAt(int32_t pos);
    // Forces a language (0: the language at the position again).
    void SetLanguage(uint8_t langKind);
    void SetWideScope(bool value);
    TLangsFileItemsArray GetLinkedFiles() const;
    bool GetLinkedFile(int32_t index, IPtr<ILangsFileItems>& items) const;
    // The place of Items among LinkedFiles (by store identity); -1 when not there or nil.
    int32_t IndexOfLinkedFile(const IPtr<ILangsFileItems>& items) const;
    // Saves the current path; NewPath (still the caller's) becomes the current one when given.
    void PushPath(TLangsPathInfo* newPath);
    // The path saved last becomes the current one again.
    void PopPath();
    void ResetLocate(bool clearSegments);
    void GetLocatedSegmentArgs(std::string& text) const;
    // Clears the fields of a request.
    void Reset();
    // False when another request of this owner runs (after waiting up to 300 ms for it, without
    // taking the guard even when it ends meanwhile).
    bool BeginBusy();
    void EndBusy() { Busy = false; }
    void ClearItemRec();
    static void AppendLangRange(uint8_t langKind, int32_t start, int32_t end, int32_t extra, THLRangeArray& ranges);

    // The context's own path, whether it is current or on the stack.
    TLangsPathInfo* OwnPath() const { return FOwnPath.get(); }

private:
    void UpdateLanguage();
    void ApplyLanguage(uint8_t langKind);
    void FileStateChanged(void* data, bool& stop, int& result);

    std::unique_ptr<TLangsPathInfo> FOwnPath;
    uint8_t FForcedLang = 0;
    bool FSubscribed = false;
};

// Whether an item of a store is visible to the language at the caret.
bool ItemVisibleInLanguage(const TLangsItemInfo& itemInfo, const TLangsVarInfRec& item, ILangsFileItems* items);

}  // namespace orvik
