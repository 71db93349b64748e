// The program's own project file type (".orvpr") and its registration with the desktop.
#pragma once

#include "foundation/system/file_association.h"

namespace orvik {

inline constexpr char ProjectFileExt[] = ".orvpr";

// The registration record: title, description, the title without blanks, the extension, the
// program file, the type's description and its key, the open command, the icon, the verb's
// caption and the verb.
TAppReg MakeProjectAppReg();

// Registers the type for all users, else for the current user. Failures are not reported.
void RegisterProjectFileType();

}  // namespace orvik
