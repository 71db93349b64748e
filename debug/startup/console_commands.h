// The debugger's command-line services that run without a window: extracting the Node.js core
// module sources, and watching a debugged console for the debugger's disconnect notice.
#pragma once

#include <string>

namespace orvik {

// Starts a run that extracts the core module sources of the node program NodePath. 1 when the run
// started (it ends the application when done), 0 otherwise.
int ExtractNodeSources(const std::string& nodePath);

// 1 when the console of the process named by the second command-line argument shows the
// debugger's disconnect notice on its last line, 0 otherwise or on any failure.
int WatchDebuggerDisconnect();

}  // namespace orvik
