// How the process launcher starts and follows its program here: an argument vector (never a
// shell), the child's folder, redirected pipes with their line sink, a process group as the job,
// a terminal window for console programs, and ending the group or the process with its children.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/launchers/launcher_output.h"
#include "foundation/system/process.h"

namespace orvik {

struct TPendingTerminal;

// The line a console program started without a terminal adds to the Output window.
std::string NoTerminalLine(const std::string& program);

// Program as it is started: enclosing double quotes dropped, a bare name found on PATH (never in
// the current folder). False with the system's error code when there is no such executable file.
bool ResolveLaunchProgram(const std::string& exe, std::string& program, int& errorCode);

class TProcessLaunch {
public:
    using TTarget = TLauncherLineSink::TTarget;

    TProcessLaunch() = default;
    // Ends nothing; a pipe thread still running goes on into Detached's target.
    ~TProcessLaunch();
    TProcessLaunch(const TProcessLaunch&) = delete;
    TProcessLaunch& operator=(const TProcessLaunch&) = delete;

    // Starts O's program with its output and error in one pipe read by a pipe thread; lines go to
    // Target (on the pipe thread when Direct, else queued to the main thread). PYTHONUNBUFFERED=1
    // is set in the child's environment unless the program's own sets it.
    bool StartRedirected(TSpawnOptions o, bool runInJob, bool direct, TTarget target, bool answerPrompts,
                         std::string& error, bool stopped = false);
    // Starts O's program with the program's own output, in a process group of its own with RunInJob.
    // Stopped: the child stops itself before its program runs (a SIGCONT to it or its group goes on).
    bool StartDirect(TSpawnOptions o, bool runInJob, std::string& error, bool stopped = false);
    // Runs O's program in a terminal window through a start script in Folder. Follow: the terminal
    // is followed until TakeRecordedPid finds the program's recorded process id (then that process,
    // and its group when it leads one). False with NoTerminal set when no terminal is installed,
    // else with Error. Never waits.
    bool StartInTerminal(const TSpawnOptions& o, bool follow, const std::string& folder, bool& noTerminal,
                         std::string& error);
    // A followed terminal start whose program's id has not been taken yet.
    bool AwaitingPid() const { return FPending != nullptr; }
    // Looks once for the recorded id (for up to 10 s after the start): 0 not yet; 1 followed (the
    // program, or the terminal itself when no id came and it still runs; also when nothing was
    // awaited); -1 nothing followed, Error says why.
    int TakeRecordedPid(std::string& error);

    // The process lives, or its group has a live process, or its output is still being read.
    // Before answering false the queued output lines are handed on.
    bool IsRunning();
    // Ends the group (with a job), else the process and its direct children. Nothing without a
    // process: never a signal to process id 0 or below.
    bool Kill(int exitCode);
    // Forgets the process without ending it.
    void Release();
    // The launcher goes: the pipe thread (when still running) sends its lines to Target and, unless
    // KeepPumping, is asked to stop after reading what is left.
    void Detach(TTarget target, bool keepPumping);
    // Writes to the program's input (redirected starts); false when there is no pipe.
    bool WriteInput(const std::string& text, bool addLineBreak);
    // Hands queued output lines on now (main thread).
    void FlushOutput();

    TProcessHandle Process;
    TJobHandle Job;
    pid_t ProcessId = 0;
    std::shared_ptr<TLauncherLineSink> Sink;
    std::string TerminalScript;

private:
    bool FDetached = false;
    std::shared_ptr<TPendingTerminal> FPending;
};

}  // namespace orvik
