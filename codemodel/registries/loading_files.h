// The files that the parsed-file cache is loading or linking right now; checks of linked files
// skip them.
#pragma once

#include "foundation/core/base.h"

namespace orvik {

class IFPInterfaceList;

IPtr<IFPInterfaceList> GetLoadingFilesList();

}  // namespace orvik
