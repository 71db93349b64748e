// The parameter hint: the innermost call around the caret and the signatures of what it calls.
#pragma once

namespace orvik {

struct TLangsItemInfo;

// Fills ParamHint (and ParamNames with WithNames) for the innermost call at the caret. Without
// Force nothing changes while the caret stays in the same call. True once the called name is found.
bool FindCallParamsAtCaret(TLangsItemInfo& itemInfo, bool force, bool withNames);

}  // namespace orvik
