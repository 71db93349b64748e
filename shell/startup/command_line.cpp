/*
 * Carries out the command-line modes that need no editor window. HandleCommandLine picks a handler
 * by the first argument in lower case and returns true when the process has done its work, or
 * false when the normal start should go on; the exit code stays 0 unless a handler sets it. The
 * console loop hooks and the JSHint runner can be replaced from outside: they share one lock, are
 * copied under it and are called after it is released.
 */
#include "shell/startup/command_line.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <ostream>

#include "debug/startup/console_commands.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "projects/tools/js_code_tools.h"
#include "shell/startup/project_file_type.h"

namespace orvik {

namespace {

std::mutex GHookLock;
TConsoleLoopHooks GLoop;
TJsHintFileRunner GJsHint;
std::atomic<bool> GDefaultLoopQuit{false};

// Each missing hook gets its default separately. The default Quit only sets the flag that the
// default Run polls, so a custom Run needs its own Quit to end it.
TConsoleLoopHooks LoopHooks() {
    std::lock_guard<std::mutex> lock(GHookLock);
    TConsoleLoopHooks hooks = GLoop;
    if (!hooks.Initialize) hooks.Initialize = [] {};
    if (!hooks.Run)
        hooks.Run = [] {
            GDefaultLoopQuit = false;
            while (!GDefaultLoopQuit) CheckSynchronize(100);
            return 0;
        };
    if (!hooks.Quit) hooks.Quit = [] { GDefaultLoopQuit = true; };
    return hooks;
}

// A missing argument reads as an empty string, so "-ipc" alone is passed on with an empty value.
std::string Arg(const std::vector<std::string>& args, size_t i) { return i < args.size() ? args[i] : std::string(); }

}  // namespace

void SetConsoleLoopHooks(TConsoleLoopHooks hooks) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GLoop = std::move(hooks);
}

void SetJsHintFileRunner(TJsHintFileRunner runner) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GJsHint = std::move(runner);
}

// Prints identity variables, so InitOrvikIdentity has to run first or the version and the closing
// line are not filled in.
bool ShowUsage(std::ostream& out) {
    out << "Pelmora Script Editor version " << AppVersionText << "\n"
        << "orvik [file] [options]\n"
        << "options:\n"
        << "---------\n"
        << "  -newWin       open editor in new window\n"
        << "  -h, /?        list the command line options\n"
        << "  -regserver    write the program's class entries to its own registry store\n"
        << "  -unregserver  remove the program's class entries from its own registry store\n"
        << "                (nothing outside the program reads that store)\n"
        << "---------\n"
        << AppIdentityTexts[0] << "\n";
    out.flush();
    return true;
}

// The second argument holds an action and its value, split at CmdLineSwitchValueSep. The action's
// case does not matter; an unknown action, or a missing value where one is needed, does nothing.
void EditEnvironment(const std::vector<std::string>& args) {
    if (args.size() < 2) return;
    std::string action, value;
    SplitAtChar(args[1], action, value, CmdLineSwitchValueSep, false, true);
    action = LowerCaseUTF8(action);
    if (action == "self") {
        const std::string home = ExcludeTrailingPathDelimiter(GetAppFolder());
        // The path entry refers to ORVIK_HOME by name, so it is added only once the variable has
        // been stored.
        if (SetRegistryEnvVar("ORVIK_HOME", home, false, false))
            AddFolderToSystemPath(EnvVarRef("ORVIK_HOME"), false, false);
    } else if (action == "-n") {
        BroadcastEnvChange();  // nothing to tell on this platform
    } else if (action == "pa") {
        if (!value.empty()) AddFolderToSystemPath(ExpandEnvVars(value), false, false);
    } else if (action == "pr") {
        if (!value.empty()) RemoveFolderFromSystemPath(value, false);
    } else if (action == "vs") {
        std::string name, text;
        // The value is itself a pair: "NAME=text" sets NAME to "text". Only an empty name is
        // refused.
        SplitAtChar(value, name, text, '=', false, true);
        if (!name.empty()) SetRegistryEnvVar(name, text, false, true);
    }
}

// The argument after the program is taken as the working folder only if such a directory exists.
// "-runas /opt/t /tmp x" runs /opt/t in /tmp with the one parameter x; if /tmp were no directory,
// both would be passed as parameters.
int RunElevated(const std::vector<std::string>& args) {
    if (args.size() < 2) return 0;
    const std::string program = GetFullPath(args[1]);
    if (!CheckFileExists(program)) return 0;
    std::string folder;
    size_t first = 2;
    if (args.size() > 2 && CheckDirExists(args[2])) {
        folder = GetFullPath(args[2]);
        first = 3;
    }
    const std::string pkexec = ResolveProgramPath("pkexec");
    if (pkexec.empty()) {
        std::cerr << "orvik: pkexec was not found on PATH; \"" << program << "\" cannot run as administrator\n";
        return 1;
    }
    TSpawnOptions options;
    options.Program = pkexec;
    // pkexec starts in a folder of its own choosing, so the folder is set by env inside it.
    if (!folder.empty()) {
        std::string env = ResolveProgramPath("env");
        options.Args = {env.empty() ? std::string("/usr/bin/env") : env, "--chdir=" + folder};
    }
    options.Args.push_back(program);
    // Every parameter stays one argument, as it was given.
    for (size_t i = first; i < args.size(); ++i) options.Args.push_back(args[i]);
    std::string error;
    TProcessHandle process = SpawnProcess(options, &error);
    if (!process) {
        std::cerr << "orvik: cannot start pkexec: " << error << "\n";
        return 1;
    }
    process->Wait(-1);
    int code = process->ExitCode();
    if (code != 0) {
        std::cerr << "orvik: \"" << program << "\" did not run as administrator (pkexec exit code " << code << ")\n";
        return 1;
    }
    return 0;
}

void RunJsHintCommand(const std::vector<std::string>& args) {
    std::string source, target;
    // Both "-f" and "-o" must be there with a value; otherwise nothing is read or written.
    if (!FindCmdLineSwitch("-f", source, args) || !FindCmdLineSwitch("-o", target, args)) return;
    if (source.empty() || target.empty()) return;
    TJsHintFileRunner runner;
    {
        // Copied so that the check runs without the lock; a runner that calls SetJsHintFileRunner
        // would otherwise block on it.
        std::lock_guard<std::mutex> lock(GHookLock);
        runner = GJsHint;
    }
    std::string report;
    bool ok = runner ? runner(source, report, std::string()) : RunJsHintOnFile(source, report);
    // Leaving before the save keeps an existing target file untouched when the check fails.
    if (!ok) return;
    ForceDirs(GetFileDir(GetFullPath(target)));
    SaveTextFile(target, report, false);
}

bool HandleCommandLine(const std::vector<std::string>& args, std::ostream& out, int& exitCode) {
    exitCode = 0;
    if (args.empty()) return false;
    // Set before the dispatch so the handlers already run in command-line mode; it is cleared at
    // the end when the start goes on.
    AppState.fetch_or(asCommandLineMode);
    const std::string command = LowerCaseUTF8(args[0]);
    bool served = true;
    if (command == "/?" || command == "-h") {
        ShowUsage(out);
    } else if (command.empty() || command[0] != '-') {
        served = false;  // the file to open
    } else if (command == "-runas") {
        exitCode = RunElevated(args);
    } else if (command == "-env") {
        EditEnvironment(args);
    } else if (command == "-ns") {
        DeleteTempFilesAtExit = false;
        if (args.size() >= 2) {
            TConsoleLoopHooks loop = LoopHooks();
            loop.Initialize();
            exitCode = ExtractNodeSources(RemoveOuterChar(args[1], '"'), loop.Quit);
            // The value 1 means the extraction is still under way: the loop runs until the
            // extraction calls the Quit hook it was given, and the real exit code is read
            // afterwards. Other values are final.
            if (exitCode == 1) {
                loop.Run();
                exitCode = NodeSourceExtractionExitCode();
            }
        }
    } else if (command == "-ndwd") {
        exitCode = WatchDebuggerDisconnect(args);
    } else if (command == "-jshint") {
        RunJsHintCommand(args);
    } else if (command == "-ipc") {
        // The tool procedures must be registered before the process begins to serve requests for
        // them.
        RegisterJsCodeToolProcs();
        exitCode = RunIpcToolProcess(Arg(args, 1));
    } else if (command == "-reg") {
        RegisterProjectFileType();
        // Registering the file type does not end the process; the normal start follows.
        served = false;
    } else {
        served = false;  // a switch the window reads ("-newWin" and the like)
    }
    if (served) DeleteTempFilesAtExit = false;
    else AppState.fetch_and(static_cast<uint16_t>(~asCommandLineMode));
    return served;
}

}  // namespace orvik
