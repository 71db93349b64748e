// Help texts of the batch files' built-in commands. There is no command processor here to ask, so
// a command-help source answers (the default one knows nothing); the help script is written for the
// help system to show, never run by this program.
#pragma once

#include "foundation/core/base.h"

#include <string>

namespace orvik {

class ICommandHelpSource : public virtual IInterface {
public:
    // The help text of a command; false (Text empty) when it knows none.
    virtual bool GetCommandHelp(const std::string& command, std::string& text) = 0;
};

// Installs the help source (nil: the default, which answers nothing).
void SetCommandHelpSource(const IPtr<ICommandHelpSource>& source);
IPtr<ICommandHelpSource> GetCommandHelpSource();

// A command name the help script may hold: one word of letters, digits and '_'.
bool IsValidCommandName(const std::string& command);

// Writes a new uniquely named ".cmd" file (created exclusively) in the process's private temporary
// folder with "@ECHO OFF", Command + " /?" and, with WithPause, "@ECHO --- END ---" and "PAUSE".
// False (FileName empty) for a name that is not one word, or when the file cannot be made.
bool WriteCommandHelpScript(const std::string& command, bool withPause, std::string& fileName);

// The help text of Command from the help source; empty when it answers nothing.
void GetCommandHelpText(const std::string& command, std::string& text);

}  // namespace orvik
