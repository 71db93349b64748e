// The launcher base.
#include "debug/framework/sys_command.h"

#include <signal.h>

#include "debug/framework/custom_debugger.h"
#include "foundation/system/runner.h"

namespace orvik {

namespace {
// Holds the behaviour that launchers share: Execute stores the start parameters and hands over to
// the virtual DoExecute, SpawnChild records the process it starts, and Terminate drops those
// records once DoTerminate succeeds. Stopping is the state between them, cleared by Execute and
// set by Terminate. The default launcher class starts as the plain base, and setting null brings
// that back.
TSysCommandClass gDefaultLauncherClass = &NewSysCommand<TCustomSysCommand>;
}

TSysCommandClass DefaultLauncherClass() { return gDefaultLauncherClass; }
void SetDefaultLauncherClass(TSysCommandClass launcherClass) {
    gDefaultLauncherClass = launcherClass ? launcherClass : &NewSysCommand<TCustomSysCommand>;
}

TCustomSysCommand::TCustomSysCommand(TCustomDebugger* debugger) : Debugger(debugger) {}

TCustomSysCommand::~TCustomSysCommand() {
    // In a destructor the virtual CloseHandles resolves to this class's version, so a derived
    // launcher must release its own handles in its own destructor.
    if (ProcessHandle || Job) ReleaseProcess();
}

bool TCustomSysCommand::Execute(const std::string& exe, const std::string& params, bool noDebug, bool redirect,
                                int creationFlags, bool runInJob) {
    Stopping.store(false);
    Exe = exe;
    Params = params;
    NoDebug = noDebug;
    Redirect = redirect;
    CreationFlags = creationFlags;
    RunInJob = runInJob;
    return DoExecute();
}

bool TCustomSysCommand::Terminate(int exitCode) {
    // Set before DoTerminate, so IsRunning is already false while the process is being ended. It
    // stays set if that fails, but the handles are then kept.
    Stopping.store(true);
    const bool ok = DoTerminate(exitCode);
    if (ok) ReleaseProcess();
    return ok;
}

void TCustomSysCommand::ReleaseProcess() {
    // Comes first, while an override can still read the handles and ids cleared below.
    CloseHandles();
    ProcessHandle = nullptr;
    Job = nullptr;
    ProcessId = 0;
    ThreadId = 0;
}

bool TCustomSysCommand::IsRunning() { return !Stopping.load(); }
bool TCustomSysCommand::DoExecute() { return false; }
bool TCustomSysCommand::DoTerminate(int) { return true; }
void TCustomSysCommand::CloseHandles() {}
bool TCustomSysCommand::BringToFront() { return false; }

bool TCustomSysCommand::SpawnChild(const std::vector<std::string>& args, int stdIn, int stdOut, std::string* error) {
    TSpawnOptions options;
    options.Program = Exe;
    options.Args = args;
    if (Debugger) options.WorkDir = Debugger->WorkDir;
    options.StdIn = stdIn;
    options.StdOut = stdOut;
    // Errors share the output's descriptor, so both streams arrive in one place.
    options.StdErr = stdOut;
    options.NewGroup = RunInJob;
    TProcessHandle process = SpawnProcess(options, error);
    if (!process) return false;
    ProcessHandle = process;
    ProcessId = process->Pid();
    if (RunInJob) Job = MakeIntf<TJob>(process->Pid(), process);
    return true;
}

bool TCustomSysCommand::ResumeChild() {
    // A negative id signals the whole group: for group 4120 the call is kill(-4120, SIGCONT).
    if (Job) return ::kill(-Job->Pgid(), SIGCONT) == 0;
    // The check keeps out id 0, which would signal the editor's own process group.
    return ProcessId > 0 && ::kill(ProcessId, SIGCONT) == 0;
}

}  // namespace orvik
