// The run-only back-end ("common"): runs a file's run command without debugging (an interpreter, a
// tool, a command script, or the document itself), owns every run command no other back-end
// claims, and runs the manager's command scripts.
#pragma once

#include "debug/framework/custom_debugger.h"

namespace orvik {

class TCommonDebugger : public TCustomDebugger {
public:
    // Becomes the owner of the commands the file types declare while it exists.
    TCommonDebugger();
    ~TCommonDebugger() override;

    // The batch command and the shell command of shell scripts (each added once) and ownership of every command without an owner; nothing for
    // the debug list.
    int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                    bool* modified) override;
    // Exe from the command; the start file (quoted when needed) is the program itself ("%url%") or
    // replaces "%url%" in the parameters, else goes in front of them.
    bool BuildCommandLine() override;
    // The process launcher with captured output or for a command script; else the document launcher.
    TSysCommandClass LauncherClass() override;
};

// The caption a user sees for the built-in command of command scripts (file type 19).
inline constexpr const char* BatchCommandCaption = "Shell script (sh)";
inline constexpr const char* BatchCommandShortCaption = "cmd";
inline constexpr const char* ShellCommandCaption = "Unix Shell";

// Creates the run-only back-end and registers it first; makes the process launcher the module's
// default launcher class.
void RegisterCommonDebugger();
TCommonDebugger* CommonDebugger();

}  // namespace orvik
