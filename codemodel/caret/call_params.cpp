// The parameter hint of the call at the caret.
#include "codemodel/caret/call_params.h"

#include "codemodel/lookup/item_info.h"

namespace orvik {

bool FindCallParamsAtCaret(TLangsItemInfo& itemInfo, bool force, bool withNames) { return false; }

}  // namespace orvik
