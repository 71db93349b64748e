// What the window asks of the active project about files, until the project model answers itself.
#pragma once

#include <string>

namespace orvik {

// The active project's file-existence test: true when the file exists (or, with a project model,
// belongs to the project). Flags are the project model's; none are used here.
bool ProjectFileExists(const std::string& fileName, int flags = 0);

}  // namespace orvik
