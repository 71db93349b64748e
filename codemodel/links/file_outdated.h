// Marking a file model for a new parse by the definitions checker, whether or not the file is open.
#pragma once

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;

// With Value, and when its file exists, the model counts as changed and waits at the front of the
// checker's queue for a parse (state bit 2); without it the changed mark is taken back.
void SetOutdated(const IPtr<ILangsFile>& file, bool value);

}  // namespace orvik
