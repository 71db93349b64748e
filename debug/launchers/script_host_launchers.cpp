/*
 * Turns a debugger's settings into a started program and mirrors the result in the launcher's own
 * fields. The process launcher's DoExecute drops the former process, picks the way of starting and
 * calls TakeProcess; for a followed terminal start, WhenStarted then polls and calls TakeProcess
 * again once the program replaces the terminal. Output lines run through a target that holds
 * copies of what it needs, because the pipe thread can outlast the launcher.
 */
#include "debug/launchers/script_host_launchers.h"

#include <chrono>
#include <thread>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "documents/browsers/ie_automation.h"
#include "foundation/core/helpers.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "platform/browser_windows/desktop_windows.h"

namespace orvik {

namespace {

constexpr uint8_t BatchFileType = 19;
constexpr int CreateNewConsole = 0x10;

std::string Unquoted(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Gives "/scripts" for "/scripts/run.bat", "/" for "/run.bat" and an empty string for a name
// without a slash, which leaves the working folder unset.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int AddOutputLine(const std::string& line, bool continued) {
    return DebuggerManager().AddLine(line, nullptr, continued);
}

}  // namespace

bool BringProcessWindowToFront(pid_t processId) {
    if (processId <= 0) return false;
    std::shared_ptr<IDesktopWindows> desktop = DesktopWindows();
    if (!desktop) return false;
    // Only the first window with this id is handled, and finding it is what counts as success,
    // whether or not it came to the front.
    for (TWinHandle w : desktop->TopLevelWindows()) {
        if (desktop->WindowProcessId(w) != static_cast<std::uint32_t>(processId)) continue;
        desktop->RestoreWindow(w);
        // Gives the restored window time to reach the foreground by itself; the calling thread
        // blocks for these 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!IsProcessInForeground(processId)) desktop->SetForegroundWindow(w);
        return true;
    }
    return false;
}

// ---- TMSSysCommand ------------------------------------------------------------------------------

TMSSysCommand::TMSSysCommand(TCustomDebugger* debugger) : TCustomSysCommand(debugger) {}

TMSSysCommand::~TMSSysCommand() {
    // keep decides two things: a kept program is not killed and its pipe goes on being read;
    // otherwise the program is ended and the pipe thread is told to stop.
    bool keep = Debugger && Debugger->Options.Has(TDebuggerOption::KeepProcess);
    if (!keep) KillProcess(0);
    // output still in the pipe (or, of a kept program, still to come) reaches the Output window
    FLaunch.Detach(&AddOutputLine, keep);
    OnOutputLine = nullptr;
}

TProcessLaunch::TTarget TMSSysCommand::LineTarget() {
    if (OnOutputLine) {
        auto handler = OnOutputLine;
        TCustomDebugger* debugger = Debugger;
        auto dropped = FHandlerDropped;
        // Does not capture this, since the launcher may be gone when a line arrives. dropped is
        // shared with FHandlerDropped and read for each line, so a drop also takes effect on a
        // program already running.
        return [handler, debugger, dropped](const std::string& line, bool continued) {
            return dropped->load() ? AddOutputLine(line, continued) : handler(line, debugger, continued);
        };
    }
    return &AddOutputLine;
}

void TMSSysCommand::DropOutputHandler() {
    // Stored first, so that the pipe thread turns to AddOutputLine before the base class does its
    // part.
    FHandlerDropped->store(true);
    TCustomSysCommand::DropOutputHandler();
}

// Must run after a change of process in FLaunch: these fields are copies and would otherwise go on
// naming the old one, for example the terminal in place of the program.
void TMSSysCommand::TakeProcess() {
    ProcessHandle = FLaunch.Process;
    ProcessId = FLaunch.ProcessId;
    Job = FLaunch.Job;
}

bool TMSSysCommand::StartConsole(const TSpawnOptions& options, bool follow, std::string& error) {
    bool noTerminal = false;
    std::string folder = Debugger ? Debugger->TempFolder : std::string();
    if (FLaunch.StartInTerminal(options, follow, folder, noTerminal, error)) return true;
    // Only a missing terminal leads to the direct start; after another failure the start ends here
    // with the error it was given.
    if (!noTerminal) return false;
    std::string program;
    int code = 0;
    // The result is ignored: even on failure program holds the unquoted name, which is enough for
    // the line, and StartDirect reports the failure itself.
    ResolveLaunchProgram(options.Program, program, code);
    AddOutputLine(NoTerminalLine(program.empty() ? options.Program : program), false);
    return FLaunch.StartDirect(options, RunInJob, error);
}

bool TMSSysCommand::DoExecute() {
    IsIE = Exe == "ie";
    // Forgets the last run first, so that a failed start leaves no old process to be followed or
    // killed.
    FLaunch.Release();
    ReleaseProcess();
    TCustomDebugger* d = Debugger;
    std::string workDir = d ? d->WorkDir : std::string();
    // a batch file runs in its own folder; the program's own current folder never changes
    if (d && workDir.empty() && d->Command.FileType == BatchFileType) workDir = FolderOf(Unquoted(d->StartUrl));
    std::string error;
    if (IsIE) {
        TProcessInformation info;
        TIELaunchInformation launch;
        launch.Size = 8;
        // A missing hook, a result other than 0 and a process id of 0 all count as not started,
        // with the text for ENOENT.
        if (!IELaunchURL || IELaunchURL(UTF8ToWide(Params), info, &launch) != 0 || info.ProcessId == 0) {
            ShowErrorBox(GetOSErrorMessage(ENOENT));
            return false;
        }
        FLaunch.ProcessId = static_cast<pid_t>(info.ProcessId);
        FLaunch.Process = OpenProcessById(FLaunch.ProcessId);
        TakeProcess();
        return true;
    }
    TSpawnOptions o;
    o.Program = Unquoted(Exe);
    o.Args = SplitCommandLine(Params);
    o.WorkDir = workDir;
    int flags = CreationFlags;
    // An override can change o, flags and Redirect, so the values that pick the way of starting
    // must be read after this call.
    PrepareStartup(o, flags);
    CreationFlags = flags;
    const bool console = (d && d->Command.Console) || (flags & CreateNewConsole) != 0;
    bool ok;
    const bool stopped = (flags & CREATE_SUSPENDED) != 0;
    // Redirect comes before the other ways, so a console program with captured output gets no
    // terminal. Prompts are answered only when no OnOutputLine handler is set.
    if (Redirect) {
        ok = FLaunch.StartRedirected(o, RunInJob, DirectOutput, LineTarget(), !OnOutputLine, error, stopped);
    } else if (NoDebug) {
        if (console) {
            // Not followed: a terminal leaves no process in FLaunch, while the direct start used
            // when there is no terminal does.
            ok = StartConsole(o, false, error);
        } else {
            // The desktop's opener takes Params as one string, not the split o.Args.
            ok = ShellOpen(o.Program, Params, workDir, false);
            if (!ok) error = GetOSErrorMessage(ENOENT);
            if (ok) return true;  // the desktop keeps no process for us
        }
    } else if (console && !stopped) {
        // A host started stopped runs directly: it is its own process that waits to be attached.
        ok = StartConsole(o, true, error);
    } else {
        ok = FLaunch.StartDirect(o, RunInJob, error, stopped);
    }
    if (!ok) {
        if (!error.empty()) {
            // Said where the run's output goes as well: a run that did not start is never silent.
            AddOutputLine("Cannot start " + o.Program + ": " + error, false);
            ShowErrorBox(error);
        }
        FLaunch.Release();
        return false;
    }
    TakeProcess();
    return true;
}

bool TMSSysCommand::IsRunning() { return FLaunch.IsRunning(); }

bool TMSSysCommand::KillProcess(int exitCode) { return FLaunch.Kill(exitCode); }

bool TMSSysCommand::DoTerminate(int exitCode) {
    if (IsIE) {
        if (Debugger) Debugger->BeforeReload();
        std::shared_ptr<IWebBrowser2> browser;
        // The browser's own Quit is tried first; the process is killed only when no browser object
        // is found for it.
        if (ProcessId > 0 && FindIEOfProcess(static_cast<std::uint32_t>(ProcessId), browser) == 0 && browser)
            browser->Quit();
        else
            KillProcess(exitCode);
        return true;
    }
    // The null target keeps the lines going where they went; the pipe thread is told to stop
    // before the program is ended.
    FLaunch.Detach(nullptr, false);
    KillProcess(exitCode);
    return true;
}

void TMSSysCommand::CloseHandles() {
    TCustomSysCommand::CloseHandles();
    // Drops references only; the program is not ended by this.
    FLaunch.Release();
}

bool TMSSysCommand::WriteInput(const std::string& text, bool addLineBreak) {
    return FLaunch.WriteInput(text, addLineBreak);
}

void TMSSysCommand::WhenStarted(std::function<void(bool ok)> started) {
    // An earlier wait is unhooked first, so that its callback is not called for this start.
    if (FPidTimer) FPidTimer->SetOnTimer(nullptr);
    FPidTimer = nullptr;
    const auto take = [this]() {
        std::string error;
        const int taken = FLaunch.TakeRecordedPid(error);
        if (taken == 0) return 0;
        // Also done after a failure: TakeRecordedPid has then released the process, and this
        // clears the copies.
        TakeProcess();
        if (taken < 0) {
            AddOutputLine("Cannot start " + Exe + ": " + error, false);
            ShowErrorBox(error);
        }
        return taken;
    };
    // A first look without the timer: with nothing awaited the answer is 1, and started runs
    // before this method returns.
    const int taken = take();
    if (taken != 0) {
        started(taken > 0);
        return;
    }
    // the timer goes with the launcher: a launcher freed meanwhile answers nothing
    FPidTimer = NewTimer(10, [this, take, started = std::move(started)](TObject*) {
        // An id written 35 ms after the timer began is found at about the fourth tick.
        const int now = take();
        if (now == 0) return;
        // Without this the next tick would get 1 again and post started a second time.
        FPidTimer->SetEnabled(false);
        // posted: what follows may free this launcher, whose timer runs this
        TThread::ForceQueue(nullptr, [started, ok = now > 0] { started(ok); });
    });
}

bool TMSSysCommand::BringToFront() {
    if (IsIE) {
        // While the debugger is refreshing or paused nothing is done, yet the answer is still
        // true.
        if (Debugger && !Debugger->Refreshing && !Debugger->Paused) RunIEActionsThread(ProcessId, 1);
        return true;
    }
    return BringProcessWindowToFront(ProcessId);
}

// ---- TMSEdgeSysCommand --------------------------------------------------------------------------

bool TMSEdgeSysCommand::IsRunning() { return !Stopping.load(); }

bool TMSEdgeSysCommand::DoExecute() {
    FLaunch.Release();
    ReleaseProcess();
    std::uint32_t pid = 0;
    if (!LaunchEdge(Params, pid)) return false;
    FLaunch.ProcessId = static_cast<pid_t>(pid);
    // An id of 0 still counts as started: there is then no process to follow, DoTerminate ends
    // nothing, and IsRunning goes by Stopping alone.
    FLaunch.Process = pid ? OpenProcessById(static_cast<pid_t>(pid)) : nullptr;
    TakeProcess();
    return true;
}

bool TMSEdgeSysCommand::DoTerminate(int exitCode) {
    if (ProcessId > 0) TerminateProcessById(ProcessId, exitCode);
    return true;
}

// ---- TDocSysCommand -----------------------------------------------------------------------------

bool TDocSysCommand::DoExecute() {
    if (Exe.empty()) {
        // Params is cleared once Exe has it, or the document would also be passed as its own
        // argument.
        Exe = Params;
        Params.clear();
    }
    std::string workDir = Debugger ? Debugger->WorkDir : std::string();
    bool ok;
    if (Debugger && Debugger->Command.Console) {
        // a console program gets a terminal window instead of no window at all
        TSpawnOptions o;
        o.Program = Unquoted(Exe);
        o.Args = SplitCommandLine(Params);
        o.WorkDir = workDir;
        bool noTerminal = false;
        std::string error;
        ok = FLaunch.StartInTerminal(o, false, Debugger->TempFolder, noTerminal, error);
        if (!ok && noTerminal) {
            std::string program;
            int code = 0;
            ResolveLaunchProgram(o.Program, program, code);
            AddOutputLine(NoTerminalLine(program.empty() ? o.Program : program), false);
            // Passing true for RunInJob gives the program its own group; Release below then
            // forgets it without ending it.
            ok = FLaunch.StartDirect(o, true, error);
        }
        if (!ok && !error.empty()) ShowErrorBox(error);
        FLaunch.Release();
    } else {
        TProcessHandle handle;
        ok = ShellOpenEx(Unquoted(Exe), Params, workDir, handle, true);
        handle = nullptr;
        if (!ok) ShowErrorBox(GetOSErrorMessage(ENOENT));
    }
    // Runs after a failure too: no process is kept, so the launcher is finished either way.
    Terminate(0);
    return ok;
}

}  // namespace orvik
