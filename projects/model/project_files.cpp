/*
 * Passes the existence question to CheckFileExists; flags has no effect.
 */
#include "projects/model/project_files.h"

#include "foundation/files/files.h"

namespace orvik {

bool ProjectFileExists(const std::string& fileName, int flags) { return CheckFileExists(fileName); }

}  // namespace orvik
