// The Node.js environment tied to the parts of the program above it: the debugger manager's
// choice of a command, the files monitor that watches node and ".npmrc", and the folder-tree
// monitor that watches the active project's "node_modules".
#pragma once

namespace orvik {

void InstallNodeEnvironmentWiring();
void RemoveNodeEnvironmentWiring();

}  // namespace orvik
