// The state and result of one statement scan, shared by the statement readers of the script
// languages. Offsets are 0-based byte offsets into the source text.
#pragma once

#include "codemodel/scanners/inline_doc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvik {

struct TLangsItemInfo;

enum : uint32_t {
    gsoKeepVarGroups = 0x200,  // bracket groups of var statements stay in the text as read
};

// The longest statement text a reader produces, in bytes.
constexpr int32_t MaxStatementTextLen = 10000;

struct TGetLangStringInfoRec {
    int32_t Pos = 0;       // in: where reading begins; out: the offset after the last byte read
    int32_t Len = 0;       // the end of what may be read (exclusive): the end of the language range
    int32_t CaretPos = 0;  // in: the caret's offset in the source; out: its offset in Text
    bool SkipEmpty = false;
    uint32_t Options = 0;  // gso... bits
    int32_t StartPos = 0;  // the source offset of Text's first byte
    int32_t EndPos = 0;    // the source offset after the statement's last byte
    int32_t TextLen = 0;   // the statement's length in the source, leading blanks included
    std::string Text;
    char CurChar = '\0';   // the byte read last
    bool IsVar = false;    // begins with "var" or "const"
    bool IsIf = false, IsFor = false, IsTry = false, IsElse = false;  // a header of that keyword
    bool IsDirective = false;     // a file reference (directive comment or module string)
    bool InModuleString = false;  // ... the module string of an import or export
    bool IsTypesRef = false;      // ... a reference comment with "types"
    bool ReadThrough = false;     // in: ';', '{' and '}' do not end the statement
    bool IsCase = false;
    bool HasDoc = false;          // a documentation comment opened the statement
    int32_t DocStart = 0, DocLen = 0;  // the comment's body, between "/**" and "*/"
    TInlineDoc Doc;
};

// Empties the result: Text, CurChar, the flags (ReadThrough too), StartPos, EndPos, TextLen, the
// documentation fields and Doc. Pos, Len, CaretPos, SkipEmpty and Options stay.
void ResetStatementRec(TGetLangStringInfoRec& rec);

// Fills Rec.Doc from the comment body at DocStart/DocLen of Text.
void ParseInlineDoc(std::string_view text, TGetLangStringInfoRec& rec);

// What a caret reader reads: the context's text, its caret within the text, and the language
// range (the whole text when the context has none), RangeEnd one past its last byte.
struct TCaretSource {
    std::shared_ptr<const std::string> Keep;  // holds Text's bytes, the store's own
    std::string_view Text;
    int32_t Caret = 0, RangeStart = 0, RangeEnd = 0;
};
// False when the context has no text.
bool GetCaretSource(const TLangsItemInfo& info, TCaretSource& source);

// Writes the statement at the caret into the context: LineText, LineStart and CaretCol (0 for an
// empty statement), then the blank the caret stands on beyond the line end. False for an empty
// statement.
bool SetCaretStatement(TLangsItemInfo& info, const TGetLangStringInfoRec& rec, int32_t caretCol);

}  // namespace orvik
