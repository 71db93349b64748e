// The lines a run reports in the Output window about its program's end, and about a request that
// found no command.
#pragma once

#include <string>

namespace orvik {

// The line that gives the exit code of a program that ended by itself with a code other than 0;
// "   --- script failed ---" follows it.
inline std::string ExitCodeLine(int code) { return "   exit code " + std::to_string(code); }
inline constexpr const char* ScriptFailedLine = "   --- script failed ---";

// What a run or debug request without a command for its file says.
inline constexpr const char* rsNoRunCommand =
    "Nothing was run: no run command serves this file (Customize in the menu of the Run button adds one)";
inline constexpr const char* rsNoDebugCommand =
    "Nothing was started: no debug command serves this file (Customize in the menu of the Debug button adds one)";

}  // namespace orvik
