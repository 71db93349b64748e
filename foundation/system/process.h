// Starting other programs and dealing with their handles: opening a document or URL with the
// desktop's opener, running a program and collecting its output, querying and ending processes
// and jobs. A job is a process group whose leader is the started child; ending a job kills the
// whole group. Programs start from argument vectors, never through a shell, and inherit only the
// three standard descriptors.
#pragma once

#include <sys/types.h>

#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

// What the exit-code queries give for a process that has not ended yet (never a real exit code).
inline constexpr int ProcessStillRunning = INT_MIN;

// A process the program started (its own child, reaped here and nowhere else) or one opened by id.
class TProcess : public TInterfacedObject {
public:
    pid_t Pid() const noexcept { return FPid; }
    bool IsOwnChild() const noexcept { return FOwnChild; }
    // True until the process has ended. A child that has exited is reaped here, so a zombie does
    // not count as running.
    bool IsRunning();
    // Waits up to TimeoutMs (negative: no limit); true when the process has ended.
    bool Wait(int timeoutMs);
    // The exit code once ended, else ProcessStillRunning. A child killed through Terminate reports
    // the code given there; one killed by another signal reports 128 + the signal number; a process
    // that is not our child reports 0 (its code cannot be read) unless we ended it.
    int ExitCode();
    // Kills this one process (SIGKILL). False when it has already ended or cannot be signalled.
    bool Terminate(int exitCode);
    // A descriptor that becomes readable when the process ends, or -1.
    int WaitFd() const noexcept { return FPidFd; }

protected:
    ~TProcess() override;

private:
    friend struct TProcessFactory;
    TProcess(pid_t pid, bool ownChild, int pidFd);
    bool PollLocked();

    std::mutex FLock;
    pid_t FPid;
    bool FOwnChild;
    int FPidFd;
    bool FEnded = false;
    int FExitCode = ProcessStillRunning;
    bool FKillRequested = false;
    int FRequestedCode = 0;
};
using TProcessHandle = IPtr<TProcess>;

// A process group started for one child: ending the job ends every process of the group,
// grandchildren included.
class TJob : public TInterfacedObject {
public:
    TJob(pid_t pgid, TProcessHandle leader) : FPgid(pgid), FLeader(std::move(leader)) {}
    pid_t Pgid() const noexcept { return FPgid; }
    const TProcessHandle& Leader() const noexcept { return FLeader; }
    // True while a process of the group is alive (zombies do not count).
    bool IsActive();
    // Kills the whole group. True when it was signalled or had already ended.
    bool Terminate(int exitCode);

private:
    std::mutex FLock;
    pid_t FPgid;
    TProcessHandle FLeader;
    bool FEnded = false;
};
using TJobHandle = IPtr<TJob>;

// How a program is started.
struct TSpawnOptions {
    std::string Program;             // a path, or a bare name looked up on PATH (never the current folder)
    std::vector<std::string> Args;   // the arguments after the program name
    std::string WorkDir;             // empty: the current folder
    int StdIn = -1;                  // descriptors for the child; -1: /dev/null for input,
    int StdOut = -1;                 //   the program's own for output and error
    int StdErr = -1;
    bool NewGroup = false;           // the child leads a new process group (a job)
    // "NAME=value" entries set in the child's environment on top of the program's own; a way to
    // hand a child a secret without putting it on its command line.
    std::vector<std::string> Env;
};

// Starts a program directly; null on failure with the reason in Error (when given).
TProcessHandle SpawnProcess(const TSpawnOptions& options, std::string* error = nullptr);
// A bare name looked up in the absolute folders of PATH; a name with "/" is made absolute against
// the current folder. Empty when there is no such executable file.
std::string ResolveProgramPath(const std::string& program);

// Splits comma text the way the string lists read it: commas and blanks (bytes up to space)
// separate items, a part in double quotes keeps blanks and commas, a doubled quote inside it stands
// for one, a trailing comma adds an empty item. Strict: only commas separate and blanks are kept.
std::vector<std::string> SplitCommaText(const std::string& text, bool strict = false);
// Splits a command line: blanks separate, double quotes group, two quotes inside quotes give one.
std::vector<std::string> SplitCommandLine(const std::string& text);
// One argument for a command line that SplitCommandLine reads back as exactly that argument:
// enclosed in double quotes when it is empty or holds a blank, a control character or a double
// quote, each inner double quote doubled.
std::string QuoteCommandLineArg(const std::string& arg);

// Opens a document, folder or URL with the desktop's opener (xdg-open); an executable file is run
// with Params (a command line). Dir defaults to FileName's folder. With UseEx, ProcessHandle
// receives the started process.
bool ShellOpen(const std::string& fileName, const std::string& params, const std::string& dir, bool useEx);
bool ShellOpenEx(const std::string& fileName, const std::string& params, const std::string& dir,
                 TProcessHandle& processHandle, bool useEx);

// Runs FileName with Params (comma text) in Dir (default: FileName's folder), output and error in
// one pipe. TimeoutSec > 0 limits the silence: the time without output. Returns the exit code;
// -1 when the program cannot be started or the program is ending; -2 when killed (with its whole
// group) after the time-out with KillOnTimeout; ProcessStillRunning when it timed out and was left.
int RunProgramCaptureOutput(const std::string& fileName, const std::string& params,
                            std::vector<std::string>* output, int timeoutSec, const std::string& dir,
                            bool killOnTimeout);
// The same; Output is all lines joined with CR LF, trimmed.
int RunProgramGetOutput(const std::string& fileName, const std::string& params, std::string& output,
                        int timeoutSec, const std::string& dir, bool killOnTimeout);

// A handle to a running process, or null. Our own child gives the same object we hold.
TProcessHandle OpenProcessById(pid_t processId);
// Drops the handle; true when there was one.
bool CloseHandleSafe(TProcessHandle& handle);
bool CloseJob(TJobHandle& job);
bool TerminateProcessHandle(const TProcessHandle& handle, int exitCode);
bool TerminateProcessById(pid_t processId, int exitCode);
// Ends the direct children of ProcessId (not theirs), then the process; the result of the last step.
bool TerminateProcessTree(pid_t processId, int exitCode);
bool IsProcessRunning(const TProcessHandle& handle);
// True when the process has ended, with its exit code.
bool GetProcessExitCode(const TProcessHandle& handle, int& exitCode);
bool IsJobActive(const TJobHandle& job);
bool TerminateJob(const TJobHandle& job, int exitCode);
// Whether the process owns the desktop's foreground window: there are no window queries of other
// processes here, so always false.
bool IsProcessInForeground(pid_t processId);

// Reaps children whose handles were dropped while they still ran. Runs on every start and from
// the child-process registry's timer.
void ReapAbandonedChildren();

// One process of the system's process table.
struct TProcessEntry {
    pid_t Pid = 0;
    pid_t ParentPid = 0;
    pid_t Group = 0;
    char State = '?';  // 'Z' for a zombie
};
std::vector<TProcessEntry> ListProcesses();

}  // namespace orvik
