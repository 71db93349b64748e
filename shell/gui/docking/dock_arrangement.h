// The dock arrangement file ("orvikDI_2.ini"): per docked window (by its dock name) its site
// (left, right, bottom, floating), its book (the group of windows tabbed together) and order in
// it, whether it is shown, and its floating geometry; then Qt's own window state as one value,
// applied after the sections. Written with the program's ini code.
#pragma once

#include <string>

#include "foundation/core/base.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

class TDockMaster;

// A value that cannot be applied: an unknown site, a state Qt refuses, an unreadable file.
class EDockTreeError : public Exception {
public:
    using Exception::Exception;
};

// The shipped default arrangement: DefaultFiles/orvik/ + short name + "DI.ini" (the user's file is
// the foundation's GetDockLayoutFileName).
std::string GetDefaultDockLayoutFileName();

// Writes the docked windows of Master, named through its GetDockWindowName callback; windows
// without a name are left out (the callback notes them).
void SaveDockTreeToFile(TDockMaster& master, const std::string& fileName);
// Reads the file back, asking GetDockWindowByName for each section; unknown names are skipped.
// Raises EDockTreeError on a value that cannot be applied.
void LoadDockTreeFromFile(TDockMaster& master, const std::string& fileName);

}  // namespace orvik
