// The member expression that ends with the word at the caret ('a.b(1).foo' for the caret on foo),
// cut from the statement text before the caret-context scan.
#pragma once

namespace orvik {

struct TLangsItemInfo;

// Fills ItemInfo.CaretExpression from LineText, CaretCol (the 0-based caret offset in it) and the
// word at the caret (CaretLineText).
void ExtractCaretExpression(TLangsItemInfo& itemInfo);

}  // namespace orvik
