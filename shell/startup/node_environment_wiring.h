// The Node.js environment tied to the parts of the program above it: the debugger manager's
// choice of a command, and the files monitor that watches node and ".npmrc".
#pragma once

namespace orvik {

void InstallNodeEnvironmentWiring();
void RemoveNodeEnvironmentWiring();

}  // namespace orvik
