// The active project's folder, a process-wide value that the project model sets and the code model
// and the tool configuration files read from several threads.
#pragma once

#include <string>

namespace orvik {

// The folder with its trailing "/", or empty while no project is open. Returns a copy.
std::string ActiveProjectDir();
void SetActiveProjectDir(const std::string& dir);

}  // namespace orvik
