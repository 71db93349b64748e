// The file named by the text at the caret, for go-to-definition.
#pragma once

#include <string>

namespace orvik {

struct TLangsItemInfo;

// Asks the caret file's library data, then that of the located item's store, then resolves the
// text against the caret file's folder (adding the language's default extension when no such file
// exists). True with FileName when the file exists.
bool ResolveFileAtCaret(TLangsItemInfo& itemInfo, std::string& fileName);

}  // namespace orvik
