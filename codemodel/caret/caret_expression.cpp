// The expression at the caret.
#include "codemodel/caret/caret_expression.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

void ExtractCaretExpression(TLangsItemInfo& itemInfo) { itemInfo.CaretExpression = itemInfo.CaretLineText; }

}  // namespace orvik
