// The launcher base: what a debug session starts (a script host, a browser, the document itself),
// with its start parameters and the process and job it started. The base starts nothing; the
// launchers of the back-ends derive from it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/system/process.h"

namespace orvik {

class TCustomDebugger;
class TProcessRedirectThread;

// Creation flags that mean something here.
inline constexpr int CREATE_SUSPENDED = 0x4;  // the child stops itself before it runs its program

class TCustomSysCommand {
public:
    // The virtual constructor: stores the owner.
    explicit TCustomSysCommand(TCustomDebugger* debugger);
    // The owner's Launcher reference is the owner's to clear; the process handles are released.
    virtual ~TCustomSysCommand();
    TCustomSysCommand(const TCustomSysCommand&) = delete;
    TCustomSysCommand& operator=(const TCustomSysCommand&) = delete;

    // Stopping := False, stores the arguments, then DoExecute.
    bool Execute(const std::string& exe, const std::string& params, bool noDebug, bool redirect, int creationFlags,
                 bool runInJob);
    // Stopping := True; when DoTerminate succeeds, ReleaseProcess.
    bool Terminate(int exitCode);
    // CloseHandles, then the process and job references and ids are dropped.
    void ReleaseProcess();

    // not Stopping.
    virtual bool IsRunning();
    // Starts nothing: False.
    virtual bool DoExecute();
    virtual bool DoTerminate(int exitCode);
    virtual void CloseHandles();
    // No top-level window of another process can be raised here: False.
    virtual bool BringToFront();
    virtual void AfterConnect() {}
    virtual void OnPollTick(TObject* sender) {}
    // Main thread: Started(ok) once the program Execute started can be followed (a terminal start
    // learns the program's process id later; ok false: it never started). At once by default.
    virtual void WhenStarted(std::function<void(bool ok)> started) { started(true); }

    // Starts Exe with Args the way a launcher does: in a process group of its own (the job) when
    // RunInJob, with its output to Redirect's pipes when given, in the owner's WorkDir; with
    // CREATE_SUSPENDED in CreationFlags the child stops itself before its program runs (ResumeJob
    // continues it). Stores ProcessHandle, ProcessId and Job. False with the reason in Error.
    bool SpawnChild(const std::vector<std::string>& args, int stdIn, int stdOut, std::string* error = nullptr);
    // Continues a child started stopped (its whole group).
    bool ResumeChild();

    TCustomDebugger* Debugger;
    // When set, captured output lines go here instead of the Output window.
    std::function<int(const std::string& line, TCustomDebugger* debugger, bool flag)> OnOutputLine;
    // The program's further output goes to the Output window (a program the session let run on).
    virtual void DropOutputHandler() { OnOutputLine = nullptr; }
    TProcessRedirectThread* RedirectThread = nullptr;
    std::atomic<bool> Stopping{false};
    TProcessHandle ProcessHandle;
    pid_t ProcessId = 0;
    int ThreadId = 0;
    TJobHandle Job;
    std::string Exe;
    std::string Params;
    bool Redirect = false;
    bool DirectOutput = false;
    bool NoDebug = false;
    int CreationFlags = 0;
    bool RunInJob = false;
};

// A launcher class: makes a launcher for a debugger.
using TSysCommandClass = std::unique_ptr<TCustomSysCommand> (*)(TCustomDebugger* debugger);
template <class T>
std::unique_ptr<TCustomSysCommand> NewSysCommand(TCustomDebugger* debugger) {
    return std::make_unique<T>(debugger);
}

// The module's default launcher class (the plain base until a back-end's module sets another).
TSysCommandClass DefaultLauncherClass();
void SetDefaultLauncherClass(TSysCommandClass launcherClass);

}  // namespace orvik
