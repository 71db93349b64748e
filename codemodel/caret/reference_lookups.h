// Lookups the completion of a file reference and the caption type chooser ask of the code model:
// the file a reference string names, and the loaded type library that knows a type name.
#pragma once

#include <string>

namespace orvik {

struct TLangsItemInfo;

// The file the reference at the caret (the context's directive text) names, resolved against
// DocumentFolder: through the library data's module resolution when it finds the file, else as a
// path or URL. Empty when the context has no reference text.
std::string ResolveReferencedFile(TLangsItemInfo& itemInfo, const std::string& documentFolder);

// The index of a loaded type library that has a type of that name (compared ignoring case; a
// "Library.Type" name also by its last part); -1 when none.
int FindTypeLibraryForTypeName(const std::string& typeName);

}  // namespace orvik
