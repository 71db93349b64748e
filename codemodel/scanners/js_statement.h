// The statement reader of JavaScript and the languages that share its syntax (C/C++, Dart): it
// cuts the statement that holds the caret out of a script, and recognises the file references
// that completion treats specially ("//@require", the triple-slash "<reference" comment and the
// module string of an import or export).
//
// Offsets are 0-based byte offsets. A statement's text maps to the source one to one: comments
// and skipped groups are written as blanks, so StartPos + offset is the source offset.
#pragma once

#include "codemodel/scanners/statement_record.h"

#include <string_view>

namespace orvik {

struct TLangsItemInfo;

// Reads one statement from Rec.Pos. False only when nothing is left to read (Pos >= Len).
bool GetJsStatement(std::string_view text, TGetLangStringInfoRec& rec);

// Cuts out the statement at the context's caret and writes LineText, LineStart and CaretCol; for a
// file reference also Flags and the directive fields. False when the context has no text, the
// caret stands in a block comment, no statement reaches the caret, or the statement is empty.
bool GetJsCaretStatement(TLangsItemInfo& itemInfo);

}  // namespace orvik
