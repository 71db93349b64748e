// The files that the parsed-file cache is loading or linking right now; checks of linked files
// skip them.
#pragma once

#include "foundation/core/base.h"

namespace orvik {

class IFPInterfaceList;

IPtr<IFPInterfaceList> GetLoadingFilesList();
// Lets the list go (the code model's shutdown); a later request makes a new one.
void ReleaseLoadingFilesList();

}  // namespace orvik
