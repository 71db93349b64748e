// The VBScript file filler: two passes of the statement reader over a file (or a VBScript range of
// a page) that build classes, procedures, properties, constants and variables with their scopes
// and value types; and the literal typing of VBScript expressions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TLangsFillFileItems;
struct TLangsFillFileItemsRec;

// The keep-running check that the shared editor services install: false while the program is
// closing. No check installed means keep running.
using TKeepRunningCheck = std::function<bool()>;
extern TKeepRunningCheck KeepRunningCheck;
bool KeepRunning();

// The fill procedure of VBScript files. The request gives the range start (Value1), the range
// length (TextLength; below 1 the whole text), the category offset (Value3) and the items. The
// answer is the keep-running answer at the end of the fill.
bool FillVbsFileItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler);

// The value type of a literal expression: String 4, Number 2, Boolean 3; false when none.
bool InferVbsValueType(const std::string& expr, uint8_t& valueType);

}  // namespace orvik
