// Console programs in a terminal window of their own: a start script runs the program through a
// child shell that records its own process id and then becomes the program, so the recorded id is
// the program's; after it the script shows the exit code and waits for Enter, so the window keeps
// the output until the user closes it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "foundation/system/process.h"

namespace orvik {

struct TTerminalStart {
    std::string Script;   // the start script
    std::string PidFile;  // where the program's process id appears
    TProcessHandle Terminal;
};

// The text of the start script for Program with Args in WorkDir (none: the terminal's folder);
// every value quoted for the shell.
std::string TerminalStartScriptText(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& workDir, const std::string& pidFile);

// Writes the start script into Folder and starts it in the desktop's terminal. False with Error
// empty when no terminal program is installed, with Error set when the script or the terminal
// could not be started.
bool StartInTerminal(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, TTerminalStart& start, std::string& error);

// The recorded process id, looked at once: the id, 0 while none is there yet, -1 when none will
// come (the terminal failed without running the script).
pid_t ReadRecordedPid(const TTerminalStart& start);

}  // namespace orvik
