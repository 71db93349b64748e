// The VBScript statement reader and caret reader.
#include "codemodel/vbscript/vbs_statements.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

bool GetVbsStatement(std::string_view text, TGetLangStringInfoRec& rec) { return false; }
bool GetVbsCaretStatement(TLangsItemInfo& itemInfo) { return false; }

}  // namespace orvik
