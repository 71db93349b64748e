// The VBScript statement reader and caret reader: logical statements of a line-oriented language
// (':' separates, " _" continues a line, "'" comments to the line end).
//
// Offsets are 0-based byte offsets, as in the JavaScript reader: Rec.Pos/Len bound what is read
// (Len exclusive), StartPos is the source offset of Text's first byte, EndPos the offset after the
// statement's last significant byte, and the caret's offset in Text counts the bytes before it.
#pragma once

#include "codemodel/scanners/statement_record.h"

#include <string_view>

namespace orvik {

struct TLangsItemInfo;

// Reads the next statement from Rec.Pos; false when nothing is left (Pos >= Len). With SkipEmpty
// empty statements are passed over.
bool GetVbsStatement(std::string_view text, TGetLangStringInfoRec& rec);

// The statement at the context's caret into LineText, LineStart and CaretCol (LineStart +
// CaretCol is the caret); false when the context has no text, no statement reaches the caret or
// the statement is empty.
bool GetVbsCaretStatement(TLangsItemInfo& itemInfo);

}  // namespace orvik
