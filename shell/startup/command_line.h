// The command-line pre-pass: the commands that run without a window ("-h", "-env", "-runas",
// "-ns", "-ndwd", "-jshint", "-ipc") and "-reg", which registers the project file type and lets
// the start go on.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvik {

// The event loop the command "-ns" runs in ("-ipc" serves on a main-thread queue loop of its
// own): Initialize makes the application object, Run runs its loop until Quit. The graphical layer
// installs its own; the default loop runs the main-thread queue.
struct TConsoleLoopHooks {
    std::function<void()> Initialize;
    std::function<int()> Run;
    std::function<void()> Quit;
};
void SetConsoleLoopHooks(TConsoleLoopHooks hooks);

// What "-jshint" runs over its file (RunJsHintOnFile unless replaced; null restores it).
using TJsHintFileRunner = std::function<bool(const std::string& fileName, std::string& report, const std::string& text)>;
void SetJsHintFileRunner(TJsHintFileRunner runner);

// Looks at the first of Args (the parameters without the program name). True when it named a
// command served here: the process then ends without a window, with ExitCode. Sets state bit
// asCommandLineMode while it works and leaves it set only for a served command; a served command
// also clears DeleteTempFilesAtExit, since a window of the program may use the temporary folder.
bool HandleCommandLine(const std::vector<std::string>& args, std::ostream& out, int& exitCode);

// Writes the usage lines; always true.
bool ShowUsage(std::ostream& out);

// "-env": edits the user's stored environment and this process's.
void EditEnvironment(const std::vector<std::string>& args);
// "-runas": runs a program as the administrator through pkexec; the exit code is 1 when pkexec
// is missing or fails (a line on standard error says why).
int RunElevated(const std::vector<std::string>& args);
// "-jshint -f:<file> -o:<report>".
void RunJsHintCommand(const std::vector<std::string>& args);

}  // namespace orvik
