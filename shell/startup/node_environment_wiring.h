// The Node.js environment tied to the parts of the program above it: the debugger manager's
// choice of a command, the files monitor that watches node and ".npmrc", and a directory monitor
// (TFSMonitor, with its subfolders) that watches the active project's "node_modules".
#pragma once

namespace orvik {

void InstallNodeEnvironmentWiring();
void RemoveNodeEnvironmentWiring();

// The "node_modules" monitors that run, and the end of the program, which frees them all.
int ModulesMonitorCount();
void StopModulesMonitors();

}  // namespace orvik
