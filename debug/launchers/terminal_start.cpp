/*
 * Writes a shell script that records the program's process id in a file, opens it in a terminal,
 * and later reads the id back. StartInTerminal fills a TTerminalStart, and ReadRecordedPid needs
 * that same object, since it holds both the file's name and the terminal's process.
 */
#include "debug/launchers/terminal_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/system/runner.h"

namespace orvik {

namespace {

std::atomic<int> ScriptCounter{0};

}  // namespace

// In the inner shell the first word after the -c text becomes $0, the id file, and the rest "$@",
// the program and its arguments.
std::string TerminalStartScriptText(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& workDir, const std::string& pidFile) {
    std::string text = "#!/bin/sh\n";
    if (!workDir.empty()) text += "cd " + ShellQuote(workDir) + " || exit 1\n";
    // With job control the program leads a process group of its own (and still owns the terminal).
    text += "set -m 2>/dev/null\n";
    // The child shell writes its own id, then becomes the program: the id is the program's.
    text += "/bin/sh -c 'echo $$ >\"$0\"; exec \"$@\"' " + ShellQuote(pidFile) + " " +
            ShellQuote(program);
    for (const std::string& a : args) text += " " + ShellQuote(a);
    // Saved at once, because the next echo would overwrite $?.
    text += "\ncode=$?\n";
    text += "echo\necho \"[exit code $code] Press Enter to close\"\nread answer\n";
    return text;
}

bool StartInTerminal(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, TTerminalStart& start, std::string& error) {
    error.clear();
    start = TTerminalStart();
    std::string dir = folder.empty() ? GetAppTempFolder(true) : folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    ForceDirs(dir);
    int n = ++ScriptCounter;
    std::string base = dir + "/run" + std::to_string(::getpid()) + "_" + std::to_string(n);
    start.Script = base + ".sh";
    // A file left by an earlier process with the same id would be read as this program's id, so it
    // is removed.
    start.PidFile = base + ".pid";
    ::unlink(start.PidFile.c_str());
    // Asked before the script is written; error is still empty, which tells the caller that no
    // terminal is there.
    std::vector<std::string> cmd = TerminalCommandFor(start.Script);
    if (cmd.empty()) return false;
    if (!WriteFileAtomic(start.Script, TerminalStartScriptText(program, args, workDir, start.PidFile)) ||
        ::chmod(start.Script.c_str(), 0700) != 0) {
        error = std::strerror(errno);
        return false;
    }
    TSpawnOptions o;
    o.Program = cmd[0];
    o.Args.assign(cmd.begin() + 1, cmd.end());
    o.WorkDir = workDir.empty() ? dir : workDir;
    o.NewGroup = true;
    start.Terminal = SpawnProcess(o, &error);
    if (!start.Terminal) {
        // An empty error would be taken for a missing terminal.
        if (error.empty()) error = std::strerror(ENOENT);
        return false;
    }
    return true;
}

pid_t ReadRecordedPid(const TTerminalStart& start) {
    const auto read = [&start]() -> pid_t {
        std::ifstream in(start.PidFile);
        long pid = 0;
        // The shell creates the file before it writes the id; an empty one reads as 0, not yet.
        return in >> pid && pid > 0 ? static_cast<pid_t>(pid) : 0;
    };
    if (const pid_t pid = read()) return pid;
    // a terminal that failed ends without ever running the script
    if (start.Terminal && !start.Terminal->IsRunning() && start.Terminal->ExitCode() != 0) {
        // The script may have written the id between the first look and the terminal's end.
        const pid_t pid = read();
        return pid > 0 ? pid : -1;
    }
    // A terminal that ended with code 0 may have passed the window to another process, so the wait
    // goes on.
    return 0;
}

}  // namespace orvik
