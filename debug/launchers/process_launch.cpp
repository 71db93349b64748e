/*
 * Starts a program in one of three ways and then follows it through the same three fields,
 * Process, ProcessId and Job. A redirected start adds a sink and a pipe thread that frees itself,
 * so later calls reach that thread through the sink. A followed terminal start first holds the
 * terminal and swaps in the program once TakeRecordedPid has read its id, so a caller must keep
 * asking until the answer is not 0. Release forgets the process but leaves the sink, whose output
 * can still arrive.
 */
#include "debug/launchers/process_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "debug/launchers/terminal_start.h"
#include "foundation/core/helpers.h"

namespace orvik {

namespace {
// How long a terminal may take to run the start script.
constexpr uint64_t kRecordedPidLimitMs = 10000;
}  // namespace

// Kept from a followed terminal start until TakeRecordedPid settles it; Deadline is on the
// GetTickCount64Safe clock.
struct TPendingTerminal {
    TTerminalStart Start;
    std::string Program;
    uint64_t Deadline = 0;
};

std::string NoTerminalLine(const std::string& program) {
    return "No terminal program found: " + program +
           " runs without a window; switch Redirect Output on to see its output here";
}

bool ResolveLaunchProgram(const std::string& exe, std::string& program, int& errorCode) {
    errorCode = 0;
    program = exe;
    // Without the size test a lone quote character would count as both ends, and size() - 2 would
    // wrap around.
    if (program.size() >= 2 && program.front() == '"' && program.back() == '"')
        program = program.substr(1, program.size() - 2);
    if (program.empty()) {
        errorCode = ENOENT;
        return false;
    }
    // Only a name without a slash is searched for: "tool" goes to ResolveProgramPath, while
    // "./tool" is checked as a path from the current folder.
    if (program.find('/') == std::string::npos) {
        std::string found = ResolveProgramPath(program);
        if (found.empty()) {
            errorCode = ENOENT;
            return false;
        }
        program = found;
        return true;
    }
    struct stat st;
    if (::stat(program.c_str(), &st) != 0) {
        errorCode = errno;
        return false;
    }
    // Folders usually carry the execute bit, so access alone would let one through.
    if (S_ISDIR(st.st_mode)) {
        errorCode = EACCES;
        return false;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        errorCode = errno;
        return false;
    }
    return true;
}

namespace {

void SetUnbuffered(TSpawnOptions& o) {
    // python3 block-buffers a pipe: a loop's lines or a prompt would show only at its end
    static const std::string name = "PYTHONUNBUFFERED";
    // A setting in this process or in o.Env wins. The comparison includes the equals sign, so
    // PYTHONUNBUFFEREDX=1 does not count as one.
    if (std::getenv(name.c_str())) return;
    for (const std::string& e : o.Env)
        if (e.compare(0, name.size() + 1, name + "=") == 0) return;
    o.Env.push_back(name + "=1");
}

// Tries the most telling cause first: a program that does not resolve, then errno, then the
// spawn's own text. Callers clear errno before SpawnProcess so that an old value is not reported.
std::string SpawnError(const TSpawnOptions& o, const std::string& spawnError) {
    std::string program;
    int code = 0;
    if (!ResolveLaunchProgram(o.Program, program, code)) return GetOSErrorMessage(code);
    if (errno != 0) return GetOSErrorMessage(errno);
    return spawnError;
}

// The child shell stops itself, then becomes the program (same process id).
bool WrapStopped(TSpawnOptions& o, std::string& error) {
    std::string program;
    int code = 0;
    // Resolved before wrapping, because /bin/sh itself would start well and a missing program
    // would then show only in the shell's exit code.
    if (!ResolveLaunchProgram(o.Program, program, code)) {
        error = GetOSErrorMessage(code);
        return false;
    }
    // After -c and its text, "sh" becomes $0 and the program $1, so "$@" is the program with its
    // arguments, each still one word.
    std::vector<std::string> args = {"-c", "kill -STOP $$; exec \"$@\"", "sh", program};
    args.insert(args.end(), o.Args.begin(), o.Args.end());
    o.Program = "/bin/sh";
    o.Args = std::move(args);
    return true;
}

}  // namespace

TProcessLaunch::~TProcessLaunch() {
    // a target that still points at the launcher's owner must not outlive it
    if (Sink && !FDetached) Detach([](const std::string&, bool) { return -1; }, false);
}

bool TProcessLaunch::StartRedirected(TSpawnOptions o, bool runInJob, bool direct, TTarget target,
                                     bool answerPrompts, std::string& error, bool stopped) {
    error.clear();
    if (stopped && !WrapStopped(o, error)) return false;
    auto sink = std::make_shared<TLauncherLineSink>();
    sink->Direct = direct;
    sink->SetTarget(std::move(target), answerPrompts);
    // The thread is created before the child because it holds the pipe ends that the child is
    // given.
    auto* thread = new TLauncherRedirectThread(sink);
    {
        std::lock_guard lock(thread->Lock);
        o.StdIn = thread->StdInRead;
        o.StdOut = thread->StdOutWrite;
        o.StdErr = thread->StdErrWrite;
    }
    SetUnbuffered(o);
    // The job is made from the child's id, so the child must lead a group of its own; a caller's
    // NewGroup is kept without a job.
    o.NewGroup = o.NewGroup || runInJob;
    std::string spawnError;
    errno = 0;
    // A negative StdOut means there is no pipe, so nothing is spawned and the failure path below
    // frees the thread.
    TProcessHandle p = o.StdOut >= 0 ? SpawnProcess(o, &spawnError) : nullptr;
    if (!p) {
        error = SpawnError(o, spawnError);
        delete thread;  // never started: nothing to pump
        return false;
    }
    Process = p;
    ProcessId = p->Pid();
    if (runInJob) Job = MakeIntf<TJob>(p->Pid(), p);
    // These settings come before Start: the thread frees itself when it ends, so the raw pointer
    // must not be used afterwards.
    thread->SetProcess(p, Job);
    thread->SetFreeOnTerminate(true);
    Sink = sink;
    thread->Start();
    return true;
}

bool TProcessLaunch::StartDirect(TSpawnOptions o, bool runInJob, std::string& error, bool stopped) {
    error.clear();
    if (stopped && !WrapStopped(o, error)) return false;
    o.NewGroup = o.NewGroup || runInJob;
    std::string spawnError;
    errno = 0;
    TProcessHandle p = SpawnProcess(o, &spawnError);
    if (!p) {
        error = SpawnError(o, spawnError);
        return false;
    }
    Process = p;
    ProcessId = p->Pid();
    if (runInJob) Job = MakeIntf<TJob>(p->Pid(), p);
    return true;
}

bool TProcessLaunch::StartInTerminal(const TSpawnOptions& o, bool follow, const std::string& folder,
                                     bool& noTerminal, std::string& error) {
    noTerminal = false;
    error.clear();
    std::string program;
    int code = 0;
    // Checked here so that a missing program gives the caller an error and no terminal window
    // opens.
    if (!ResolveLaunchProgram(o.Program, program, code)) {
        error = GetOSErrorMessage(code);
        return false;
    }
    TTerminalStart start;
    if (!orvik::StartInTerminal(folder, program, o.Args, o.WorkDir, start, error)) {
        noTerminal = error.empty();
        return false;
    }
    TerminalScript = start.Script;
    if (!follow) return true;
    // the terminal is followed until the program's id is there
    Process = start.Terminal;
    ProcessId = Process->Pid();
    // start is moved from here, so Process had to take the terminal first. With the clock at 5000
    // the deadline is 15000.
    FPending = std::make_shared<TPendingTerminal>(
        TPendingTerminal{std::move(start), program, GetTickCount64Safe() + kRecordedPidLimitMs});
    std::string ignored;
    TakeRecordedPid(ignored);
    return true;
}

int TProcessLaunch::TakeRecordedPid(std::string& error) {
    error.clear();
    if (!FPending) return 1;
    const pid_t pid = ReadRecordedPid(FPending->Start);
    // Only 0 waits for the deadline; -1 goes on at once.
    if (pid == 0 && GetTickCount64Safe() < FPending->Deadline) return 0;
    // Moving it out ends the waiting whatever follows, so later calls answer 1 at once.
    const std::shared_ptr<TPendingTerminal> pending = std::move(FPending);
    if (pid <= 0) {
        // the terminal did not run the script: follow the terminal itself while it runs
        if (pending->Start.Terminal && pending->Start.Terminal->IsRunning()) return 1;
        error = "The terminal did not start " + pending->Program;
        Release();
        return -1;
    }
    ProcessId = pid;
    Process = OpenProcessById(pid);
    // with job control the program leads its own group, which then is its job
    if (::getpgid(pid) == pid) Job = MakeIntf<TJob>(pid, Process);
    return 1;
}

bool TProcessLaunch::IsRunning() {
    bool alive = false;
    // The job is asked as well as the process, since children in the group can outlive the program
    // itself.
    if (Job && Job->IsActive()) alive = true;
    else if (Process && Process->IsRunning()) alive = true;
    if (alive) return true;
    if (Sink) {
        if (!Sink->Done()) return true;  // what the program wrote last is still being read
        Sink->Flush();
    }
    return false;
}

bool TProcessLaunch::Kill(int exitCode) {
    if (ProcessId <= 0 && !Process) return false;
    if (Job) return Job->Terminate(exitCode);
    // The id is tested again because Process may be set without one.
    if (ProcessId > 0) return TerminateProcessTree(ProcessId, exitCode);
    return false;
}

void TProcessLaunch::Release() {
    FPending.reset();
    Process = nullptr;
    Job = nullptr;
    ProcessId = 0;
}

void TProcessLaunch::Detach(TTarget target, bool keepPumping) {
    if (!Sink) return;
    FDetached = true;
    // A null target leaves the lines going where they went before.
    if (target) Sink->SetTarget(std::move(target), true);
    if (!keepPumping)
        Sink->WithThread([](TProcessRedirectThread& t) {
            // Set before Terminate, so that the thread finds it when it stops.
            t.FlushOnStop = false;
            t.Terminate();
        });
}

bool TProcessLaunch::WriteInput(const std::string& text, bool addLineBreak) {
    bool ok = false;
    if (Sink) Sink->WithThread([&](TProcessRedirectThread& t) { ok = t.WriteInput(text, addLineBreak); });
    return ok;
}

void TProcessLaunch::FlushOutput() {
    if (Sink) Sink->Flush();
}

}  // namespace orvik
