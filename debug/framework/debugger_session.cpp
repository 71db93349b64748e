// The session life of a debugger: Run and Prepare, the poll timer and its watchdog, Stop,
// DoStopped and Refresh, and the session's temporary folders.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/files/parsed_file.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/framework/peer_activity.h"
#include "debug/framework/run_report.h"
#include "debug/model/html_pages.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

// ---- the watchdog ------------------------------------------------------------------------------------

class TWaitDebuggerConnectionThread;

namespace {

const char* const kTempDirSection = "TempDirToDel";

std::mutex gWatchdogsLock;
std::vector<TWaitDebuggerConnectionThread*> gWatchdogs;
std::atomic<bool> gQuestionShown{false};

void CloseWatchdogQuestion() {
    if (gQuestionShown.load() && DebugHooks().CloseDisconnectQuestion) DebugHooks().CloseDisconnectQuestion();
}

// A watchdog's question to the window: answered on the main thread; a watchdog that ends before it
// was shown withdraws it.
struct TWatchdogQuestion {
    std::atomic<int> Answer{0};
    std::atomic<bool> Withdrawn{false};
};

}  // namespace

namespace {
struct TPeerState {
    uint64_t Count = 0;
    std::function<bool()> Probe;
};
std::mutex& PeerLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<const TCustomDebugger*, TPeerState>& PeerStates() {
    // never destroyed: back-ends that outlive the other statics still remove their probes at exit
    static auto* states = new std::map<const TCustomDebugger*, TPeerState>;
    return *states;
}
}  // namespace

void NotePeerData(const TCustomDebugger* debugger) {
    std::lock_guard lock(PeerLock());
    ++PeerStates()[debugger].Count;
}

uint64_t PeerDataCount(const TCustomDebugger* debugger) {
    std::lock_guard lock(PeerLock());
    auto it = PeerStates().find(debugger);
    return it == PeerStates().end() ? 0 : it->second.Count;
}

void SetPeerDataProbe(const TCustomDebugger* debugger, std::function<bool()> probe) {
    std::lock_guard lock(PeerLock());
    if (probe) PeerStates()[debugger].Probe = std::move(probe);
    else PeerStates().erase(debugger);
}

bool PeerDataWaiting(const TCustomDebugger* debugger) {
    // asked under the lock: a back-end that removes its probe waits for a running one
    std::lock_guard lock(PeerLock());
    auto it = PeerStates().find(debugger);
    return it != PeerStates().end() && it->second.Probe && it->second.Probe();
}

// Watches a debug session's poll ticks from its own thread; after WatchdogLimit silent checks it
// asks the user whether to disconnect. It holds the process and job of the launch, never the
// launcher, and frees itself.
class TWaitDebuggerConnectionThread : public TThread {
public:
    TWaitDebuggerConnectionThread(TCustomDebugger* debugger, TProcessHandle process, TJobHandle job)
        : FDebugger(debugger), FProcess(std::move(process)), FJob(std::move(job)) {
        SetFreeOnTerminate(true);
        std::lock_guard lock(gWatchdogsLock);
        gWatchdogs.push_back(this);
    }
    ~TWaitDebuggerConnectionThread() override {
        std::lock_guard lock(gWatchdogsLock);
        std::erase(gWatchdogs, this);
    }
    TCustomDebugger* Debugger() const { return FDebugger; }

protected:
    void TerminatedSet() override { FWake.SetEvent(); }
    void Execute() override {
        int seen = 0, silent = 0;
        uint64_t seenData = 0;
        bool wasRunning = false;
        while (!Terminated()) {
            FWake.WaitFor(uint32_t(std::max(1, DebugHooks().WatchdogIntervalMs)));
            wasRunning = wasRunning || FDebugger->Running.load();
            if ((AppState.load() & asTerminating) || Terminated() || !FDebugger->HasLauncher() ||
                (wasRunning && !FDebugger->Running.load()) || Gone())
                break;
            const int ticks = FDebugger->TickCount.load();
            const uint64_t data = PeerDataCount(FDebugger);
            // a peer that sent something, or whose bytes wait for the program, is not silent
            if (ticks != seen || data != seenData || PeerDataWaiting(FDebugger)) {
                seen = ticks;
                seenData = data;
                silent = 0;
                continue;
            }
            if (++silent < FDebugger->WatchdogLimit) continue;
            // asked through the main thread's queue: the watchdog never waits on the window, and
            // ends without it
            auto question = std::make_shared<TWatchdogQuestion>();
            TThread::Queue(nullptr, [question] {
                int answer = dbgMrCancel;
                if (!question->Withdrawn.load() && DebugHooks().AskDisconnect) {
                    gQuestionShown.store(true);
                    answer = DebugHooks().AskDisconnect(s_dbg_not_responding, "Disconnect");
                    gQuestionShown.store(false);
                }
                question->Answer.store(answer);
            });
            while (question->Answer.load() == 0 && !Terminated() && FDebugger->HasLauncher())
                FWake.WaitFor(20);
            question->Withdrawn.store(true);
            const int answer = question->Answer.load();
            if (answer == 0) break;
            if (answer == dbgMrOk) {
                if (FDebugger->HasLauncher()) {
                    FDebugger->State.store(TDebuggerState::NotResponding);
                    if (FJob) FJob->Terminate(1);
                    else if (FProcess) FProcess->Terminate(1);
                }
                // the session notices the end at a tick of its own, on the main thread
                TThread::Queue(nullptr, [debugger = FDebugger] {
                    if (IsLiveDebugger(debugger) && debugger->HasLauncher() && !(AppState.load() & asTerminating))
                        debugger->PollTimerTick(nullptr);
                });
                break;
            }
            silent = 0;
        }
    }

private:
    bool Gone() {
        if (FDebugger->State.load() == TDebuggerState::NotResponding) return true;
        if (FJob) return !FJob->IsActive();
        return FProcess && !FProcess->IsRunning();
    }

    TCustomDebugger* FDebugger;
    TProcessHandle FProcess;
    TJobHandle FJob;
    TEvent FWake;
};

void TCustomDebugger::StartWatchdog() {
    TProcessHandle process = Launcher ? Launcher->ProcessHandle : nullptr;
    TJobHandle job = Launcher ? Launcher->Job : nullptr;
    auto* thread = new TWaitDebuggerConnectionThread(this, std::move(process), std::move(job));
    thread->Start();
}

// Ends the watchdogs of Debugger (every one when null) and waits until they are gone: woken by
// their end, they leave at once and need nothing of the main thread.
void EndDebuggerWatchdogs(TCustomDebugger* debugger) {
    CloseWatchdogQuestion();
    for (;;) {
        bool any = false;
        {
            std::lock_guard lock(gWatchdogsLock);
            for (TWaitDebuggerConnectionThread* w : gWatchdogs)
                if (!debugger || w->Debugger() == debugger) {
                    w->Terminate();
                    any = true;
                }
        }
        if (!any) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- temporary folders -----------------------------------------------------------------------------

namespace {

std::atomic<uint64_t> gLastTempTick{0};

// True when Folder lies in the temporary folder of another running instance ("<name>.<pid>").
bool InOtherRunningInstance(const std::string& folder) {
    const std::string own = ExcludeTrailingPathDelimiter(GetAppTempFolder(false));
    const std::string parent = GetFileDir(own);
    const std::string ownName = GetFileName(own);
    const size_t dot = ownName.rfind('.');
    if (dot == std::string::npos || !FileIsInFolder(folder, IncludeTrailingPathDelimiter(parent))) return false;
    std::string rest = folder.substr(IncludeTrailingPathDelimiter(parent).size());
    std::string top = rest.substr(0, rest.find('/'));
    if (top == ownName || top.compare(0, dot + 1, ownName, 0, dot + 1) != 0) return false;
    const std::string pidText = top.substr(dot + 1);
    if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) return false;
    const pid_t pid = pid_t(std::stol(pidText));
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool DeleteListedTempDir(const IPtr<IFPThreadIniFileUTF8>& ini, const std::string& folder) {
    if (InOtherRunningInstance(folder)) return false;
    if (CheckDirExists(folder) && !DeleteDir(folder)) return false;
    ini->DeleteKey(kTempDirSection, folder);
    return true;
}

// A start that reached no session: not running, deStopped (unless muted), state Stopped.
void EndFailedStart(TCustomDebugger& debugger, bool muted) {
    debugger.Running.store(false);
    debugger.Redirect = false;
    if (!muted) NotifyDebugEvent(deStopped);
    debugger.SetState(TDebuggerState::Stopped);
}

}  // namespace

void DeleteLeftoverTempFolders() {
    if (AppState.load() & asCommandLineMode) return;  // see Prepare
    const std::string iniName = GetUserIniFileName();
    if (iniName.empty()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(iniName);
    if (!ini) return;
    IPtr<IFPStringListUTF8> keys = ini->ReadSection(kTempDirSection);
    for (int i = 0; keys && i < keys->GetCount(); ++i) DeleteListedTempDir(ini, keys->Get(i));
    ini->UpdateFile();
}

// ---- Run ---------------------------------------------------------------------------------------------

bool TCustomDebugger::Run(const std::string& fileName, bool stepFirst, bool redirect, const std::string& args,
                          int32_t cmdId, bool noDebug, const std::string& msg, bool runInJob, bool interactive,
                          const std::string& workDir) {
    if (Running.load() || !Available) return false;
    // A captured run still going on: its program is not killed by a second run.
    if (Redirect) {
        PollTimerTick(nullptr);
        if (Redirect) return false;
    }
    ClearOutput();
    PollTimerTick(nullptr);
    UserTerminated = false;
    ConnectError.clear();
    SetPathsManager(nullptr);
    TDebuggerManager& manager = DebuggerManager();
    TCommandInfo cmd;
    if (!manager.GetCommand(noDebug, GetFileTypeByName(fileName, false), this, cmdId, cmd)) return false;
    Command = cmd;
    CheckCommand(noDebug, Command);
    if (!Command.WorkingDir.empty()) WorkDir = ExpandEnvVars(Command.WorkingDir);
    else if (!workDir.empty()) WorkDir = workDir;
    else WorkDir = GetFileDir(fileName);
    Interactive = interactive;
    NoDebug = noDebug;
    BreakRequested = stepFirst;
    RunInJob = runInJob;
    StepMode = stepFirst ? smStepOver : smRun;
    // Electron: the package's own program instead of the npm prefix's script.
    if (LowerCase(ExtractFileNameOnly(Command.Exe)) == "electron") {
        std::string program = Command.Exe, prefix;
        if ((IsAbsolutePath(program) || FindProgramFile(program, program)) && GetNpmPrefix(prefix) && !prefix.empty()) {
            const std::string bin = IncludeTrailingPathDelimiter(prefix) + "bin/";
            const std::string dist =
                IncludeTrailingPathDelimiter(prefix) + "lib/node_modules/electron/dist/electron";
            if (IsSameFileName(GetFilePath(program), bin) && CheckFileExists(dist)) Command.Exe = dist;
        }
    }
    Exe = Command.Exe;
    if (std::string full; !Exe.empty() && Exe[0] != '%' && FindProgramFile(Exe, full)) Exe = full;
    // A run of another back-end than the active one is muted from its start: its event 1 must not
    // act on the running session's debugger, nor may its events reach the session's windows.
    const bool muted = IsSideRun();
    const bool wasMuted = DebugEventsMuted();
    if (muted) SetDebugEventsMuted(true);
    SetState(TDebuggerState::Starting);
    manager.BeginUpdate();
    bool ok = false;
    try {
        if (!noDebug) Running.store(true);
        std::string file = fileName;
        if (Prepare(file)) {
            if (Port < 1) Port = DefaultPort;
            if (Host.empty()) Host = "127.0.0.1";
            Redirect = redirect && Command.Console;
            if (!Command.RunOnServer) Url = file;
            else if (IsEmptyPage) Url = ServerUrl;
            else PathsManager->MapFileToUrl(file, Url);
            ParseArgs(args);
            manager.DoClearOutput();
            if (!msg.empty()) manager.AddLine(msg, this, false);
            NotifyDebugEvent(deStarted);
            FreeLauncher();
            Launcher = LauncherClass()(this);
            FLauncherActive.store(Launcher != nullptr);
            if (Launcher) {
                // A launch that waits first (for a program's answer, an earlier process's end)
                // follows later, on the main thread; Run returns meanwhile.
                const uint64_t run = ++FRunCount;
                auto inRun = std::make_shared<bool>(true);
                auto atOnce = std::make_shared<int>(-1);
                FConnecting = true;
                BeforeLaunchLater([this, run, muted, inRun, atOnce](bool ready) {
                    if (*inRun) *atOnce = ready ? 1 : 0;
                    else LaunchLater(run, ready, muted);
                });
                *inRun = false;
                if (*atOnce < 0) {
                    ok = true;
                } else {
                    FConnecting = false;
                    ok = *atOnce == 1 && LaunchAndConnect(muted);
                }
            }
        }
    } catch (...) {
        LogCaught("Starting the debug session");
        ok = false;
    }
    if (!ok && FConnecting) EndConnecting(false);
    if (!ok) EndFailedStart(*this, muted);
    manager.EndUpdate();
    if (muted) SetDebugEventsMuted(wasMuted);
    return ok;
}

bool TCustomDebugger::LaunchAndConnect(bool muted) {
    if (!BuildCommandLine()) return false;
    SetState(TDebuggerState::CommandLineBuilt);
    DebuggerManager().AddLine(Exe + " " + Params, nullptr, false);
    bool ok = Launcher->Execute(Exe, Params, NoDebug, Redirect, CreationFlags, RunInJob);
    if (ok) {
        SetState(TDebuggerState::Launched);
        if (NoDebug) {
            if (Redirect) SetState(TDebuggerState::Connected);
            PollTimer->SetEnabled(Redirect);
        } else {
            StartWatchdog();
            // A start-up that waits ends later, on the main thread; Run returns meanwhile.
            const uint64_t run = ++FRunCount;
            auto inRun = std::make_shared<bool>(true);
            auto atOnce = std::make_shared<int>(-1);
            FConnecting = true;
            const auto connected = [this, run, muted, inRun, atOnce](bool ok) {
                if (*inRun) *atOnce = ok ? 1 : 0;
                else ConnectFinishedLater(run, ok, muted);
            };
            // a program in a terminal is followed once its process id came
            Launcher->WhenStarted([this, run, connected](bool started) {
                if (run != FRunCount || !FConnecting) return;  // stopped or run again meanwhile
                if (started) ConnectLater(connected);
                else connected(false);
            });
            *inRun = false;
            if (*atOnce >= 0) {
                ok = ConnectFinished(*atOnce == 1);
                EndConnecting(ok);
            }
        }
    }
    return ok;
}

void TCustomDebugger::LaunchLater(uint64_t run, bool ready, bool muted) {
    // a session stopped (or run again) meanwhile launches nothing
    if (run != FRunCount || !FConnecting) return;
    if (!NoDebug && !Running.load()) {
        EndConnecting(false);
        return;
    }
    TDebuggerManager& manager = DebuggerManager();
    const bool wasMuted = DebugEventsMuted();
    if (muted) SetDebugEventsMuted(true);
    manager.BeginUpdate();
    FConnecting = false;
    bool ok = false;
    try {
        ok = ready && Launcher && LaunchAndConnect(muted);
    } catch (...) {
        LogCaught("Starting the debug session");
        ok = false;
    }
    // a start-up still under way ends through ConnectFinishedLater
    if (!ok || !FConnecting) EndConnecting(ok);
    if (!ok) EndFailedStart(*this, muted);
    manager.EndUpdate();
    if (muted) SetDebugEventsMuted(wasMuted);
}

bool TCustomDebugger::ConnectFinished(bool connected) {
    FConnectOutcome = connected ? 1 : 0;
    if (connected) {
        AfterConnect();
        if (Launcher) Launcher->AfterConnect();
        NotifyDebugEvent(deConnected);
        SetState(TDebuggerState::Connected);
        PollTimer->SetEnabled(true);
        return true;
    }
    DebuggerManager().AddLine(
        ConnectError.empty() ? "Cannot connect to the debugger at " + Host + ":" + std::to_string(Port) : ConnectError,
        nullptr, false);
    if (Launcher && !Options.Has(TDebuggerOption::KeepProcess)) Launcher->Terminate(10);
    FreeLauncher();
    CloseWatchdogQuestion();
    return false;
}

void TCustomDebugger::ConnectFinishedLater(uint64_t run, bool connected, bool muted) {
    // a session stopped (or run again) meanwhile has no start-up left to end
    if (run != FRunCount || !FConnecting) return;
    if (!Running.load()) {
        EndConnecting(false);
        return;
    }
    TDebuggerManager& manager = DebuggerManager();
    const bool wasMuted = DebugEventsMuted();
    if (muted) SetDebugEventsMuted(true);
    manager.BeginUpdate();
    bool ok = false;
    try {
        ok = ConnectFinished(connected);
    } catch (...) {
        LogCaught("Connecting the debug session");
    }
    if (!ok) EndFailedStart(*this, muted);
    manager.EndUpdate();
    if (muted) SetDebugEventsMuted(wasMuted);
    EndConnecting(ok);
}

void TCustomDebugger::EndConnecting(bool connected) {
    FConnecting = false;
    FConnectOutcome = connected ? 1 : 0;
    std::vector<std::function<void()>> held;
    held.swap(FAfterStartUp);
    for (auto& call : held) QueueDebugCall(std::move(call));
}

void TCustomDebugger::AfterStartUp(std::function<void()> call) {
    if (!call) return;
    if (FConnecting) FAfterStartUp.push_back(std::move(call));
    else call();
}

bool TCustomDebugger::Prepare(std::string& fileName) {
    Options = {TDebuggerOption::IgnoreExceptions};
    Status = {TDebuggerStatus::SkipToMainFile, TDebuggerStatus::ReloadPending};
    TickCount.store(0);
    AutoContinueCount = 0;
    StepOverLine = -1;
    StepOverFileIndex = -1;
    Paused.store(false);
    CreationFlags = 0;
    ServerUrl.clear();
    ServerRoot.clear();
    SetWatching(false);
    Port = Command.Port;
    Host = Command.Host;
    // A command-line run (the "-ns" extraction) leaves the user's settings file alone: a window of the
    // program reads its desktop back from that file, and this process's copy of it is stale.
    const std::string iniName = (AppState.load() & asCommandLineMode) ? std::string() : GetUserIniFileName();
    IPtr<IFPThreadIniFileUTF8> ini = iniName.empty() ? nullptr : GetCachedIniFile(iniName);
    if (ini && !TempFolder.empty()) DeleteListedTempDir(ini, ExcludeTrailingPathDelimiter(TempFolder));
    const std::string tempRoot = GetAppTempFolder(true);
    uint64_t tick = GetTickCount64Safe();
    // Two sessions in one millisecond (or a clock that stands) still get folders of their own.
    for (uint64_t last = gLastTempTick.load();;) {
        if (tick <= last) tick = last + 1;
        if (gLastTempTick.compare_exchange_weak(last, tick)) break;
    }
    TempFolder = tempRoot + std::to_string(tick);
    if (ini) {
        ini->WriteString(kTempDirSection, TempFolder, "1");
        ini->UpdateFile();
    }
    const std::string emptyPage = GetEmptyHtmlFile();
    IsEmptyPage = !emptyPage.empty() && IsSameFileName(fileName, emptyPage);
    if (IsEmptyPage) {
        ForceDirs(TempFolder);
        fileName = TempFolder + "/dummy.html";
        CopyFileWithFlags(emptyPage, fileName, 0);
    }
    MainFile = fileName;
    SourcePaths.clear();
    FillDebugFiles();
    if (CheckPrerequisites() && NotifyDebugEvent(deBeforeStart) == 0) {
        SetState(TDebuggerState::Prepared);
        return true;
    }
    return false;
}

// ---- the poll timer ----------------------------------------------------------------------------------

void TCustomDebugger::PollTimerTick(TObject* sender) {
    if (PollTimer) PollTimer->SetEnabled(false);
    InTick = true;
    ++TickCount;
    CloseWatchdogQuestion();
    bool keep = false;
    try {
        if (Launcher && Launcher->IsRunning()) {
            keep = true;
            Launcher->OnPollTick(sender);
        } else if (Launcher) {
            AfterProcessEnd();
            DoStopped();
            FreeLauncher();
        }
        OnPollTick(sender);
    } catch (...) {
        InTick = false;
        if (PollTimer) PollTimer->SetEnabled(keep);
        throw;
    }
    if (PollTimer) PollTimer->SetEnabled(keep);
    InTick = false;
}

bool TCustomDebugger::IsPolling() { return (PollTimer && PollTimer->GetEnabled()) || InTick; }

// ---- ending --------------------------------------------------------------------------------------------

namespace {

// The exit code of the launcher's process once it has ended; false while it runs or when it is no
// child of the program's own (a terminal's process opened by its id has no code to read).
bool LauncherExitCode(TCustomSysCommand& launcher, int& code) {
    code = ProcessStillRunning;
    if (!launcher.ProcessHandle || !launcher.ProcessHandle->IsOwnChild()) return false;
    code = launcher.ProcessHandle->ExitCode();
    return code != ProcessStillRunning;
}

}  // namespace

bool TCustomDebugger::Stop(int exitCode) {
    if (!Running.load() && !Redirect) return true;
    UserTerminated = true;
    if (!DoStopped()) return false;
    if (Launcher) {
        if (!Options.Has(TDebuggerOption::KeepProcess)) Launcher->Terminate(exitCode);
        FreeLauncher();
    }
    AfterStop();
    AfterProcessEnd();
    return true;
}

bool TCustomDebugger::DoStopped() {
    if (!Running.load() && !Redirect) return true;
    if (InStop) return false;
    InStop = true;
    // a start-up still under way ends here; the back-end's Disconnect cancels its waits
    if (FConnecting) EndConnecting(false);
    bool ok = false;
    try {
        ok = Running.load() ? Disconnect() : true;
        if (ok) {
            // A side run's end must not clear the paused session's marks.
            if (!IsSideRun()) NotifyDebugEvent(deStopped);
            SetState(TDebuggerState::Stopping);
            Running.store(false);
            Paused.store(false);
            SetState(TDebuggerState::Stopped);
            if (Redirect || Options.Has(TDebuggerOption::ReportScriptEnd)) {
                // A program that ended by itself with a code other than 0 failed (a script that
                // could not be opened, an error): its code is shown and it is never "completed".
                int code = 0;
                const bool failed = !UserTerminated && Launcher && LauncherExitCode(*Launcher, code) && code != 0;
                if (failed) DebuggerManager().AddLine(ExitCodeLine(code), nullptr, false);
                DebuggerManager().AddLine(UserTerminated ? "   --- script terminated ---"
                                          : failed       ? ScriptFailedLine
                                                         : "   --- script completed ---",
                                          nullptr, false);
            }
            Redirect = false;
            DebugFiles->Clear();
        }
    } catch (...) {
        InStop = false;
        throw;
    }
    InStop = false;
    return ok;
}

// ---- refresh -------------------------------------------------------------------------------------------

void TCustomDebugger::Refresh(bool soft) {
    if (Refreshing || !Launcher) return;
    Refreshing = true;
    try {
        if (!soft) Status.Include(TDebuggerStatus::ReloadPending);
        RemoveAllBreakpoints();
        SetState(TDebuggerState::RefreshBegin);
        if (!TempFolder.empty()) {
            if (CheckDirExists(TempFolder)) DeleteDir(TempFolder, true);
            if (IsEmptyPage && !CheckFileExists(MainFile)) {
                ForceDirs(GetFileDir(MainFile));
                CopyFileWithFlags(GetEmptyHtmlFile(), MainFile, 0);
            }
            FillDebugFiles();
        } else if (Options.Has(TDebuggerOption::RefreshResendsBreakpoints)) {
            ResendAllFileBreakpoints();
        } else {
            FillDebugFiles();
        }
        SetState(TDebuggerState::RefreshFilesPrepared);
        if (!soft) {
            if (Launcher) Launcher->BringToFront();
            if (!(Watching && FilesChanged.load() != 0)) Reload();
        }
    } catch (...) {
        Refreshing = false;
        throw;
    }
    Refreshing = false;
}

bool TCustomDebugger::CanRefresh() { return !Refreshing && Running.load() && CanReload(); }

}  // namespace orvik
