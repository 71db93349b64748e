// The debugger's command-line services that run without a window: extracting the Node.js core
// module sources ("-ns"), and watching a debugged console for the debugger's disconnect notice
// ("-ndwd").
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class IConsoleReader;

// Starts a run that extracts the core module sources of the node program NodePath. 1 when the run
// started: the caller then runs its event loop until the extraction calls Quit, and ends with
// NodeSourceExtractionExitCode(). 0 otherwise.
int ExtractNodeSources(const std::string& nodePath, std::function<void()> quit = nullptr);
// 1 the sources were extracted, 0 nothing was, 2 (node 8 and later) the script ended but the
// session did not.
int NodeSourceExtractionExitCode();

// Args: the parameters without the program name ("-ndwd", the debuggee's process id). 1 when the
// debuggee's console shows the debugger's disconnect notice on the line above its cursor, 0
// otherwise or on any failure. Reader: the platform's unless given.
int WatchDebuggerDisconnect(const std::vector<std::string>& args, IConsoleReader* reader = nullptr);

}  // namespace orvik
