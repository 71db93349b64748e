// The debugger back-end base: one object per back-end for the life of the program, holding what a
// session has in common (the command, the temporary folder, the launched program, the debugged
// files, the URL mapping, the poll timer and its watchdog, the session state) and the virtual
// protocol operations each back-end overrides. Run drives a session from the command to the
// connection; DoStopped ends it. The windows do not read these fields: they read the run's
// TDebugSession (debug_session.h) and ask through IDebugProtocol.
//
// Threads. The main thread owns the object: it runs every operation and is the only one to touch
// the fields, except these:
//   Running, Paused, State, TickCount, FilesChanged: atomics, read on any thread. The watchdog
//     thread reads Running and HasLauncher() and sets State to NotResponding; FilesChanged is set
//     by the project's files-changed event, which may come on another thread.
//   the watched folder: behind the shared-variable lock (SetWatchFolder, GetWatchFolder).
// A back-end's own threads (socket readers, start-up threads) hand what they read to the main
// thread (QueueDebugCall, PostDebugEvent) and leave the other fields alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/filetypes/run_commands.h"
#include "debug/model/debug_types.h"
#include "debug/framework/debug_protocol.h"
#include "debug/framework/sys_command.h"
#include "editor/debugging/debugger_services.h"
#include "foundation/core/base.h"

namespace orvik {

class IFPTimer;
class TBreakPoint;
class TCustomPathsManager;
class TDebugFilesList;
struct TDebugFileRec;
class TCustomSourceMap;
class TqxMenuItem;

// The data of DebuggerStateEvent.
struct TDebuggerStateData {
    TCustomDebugger* Debugger = nullptr;
    TDebuggerState State = TDebuggerState::Idle;
};

class TCustomDebugger : public TObject, public IEditorDebugger, public IDebugProtocol {
public:
    // The virtual constructor: a back-end's sets Name, its paths manager and its id names (the
    // manager's AddDebuggerName) after this one.
    TCustomDebugger();
    ~TCustomDebugger() override;
    TCustomDebugger(const TCustomDebugger&) = delete;
    TCustomDebugger& operator=(const TCustomDebugger&) = delete;
    // Location from BreakPointClass; the manager calls it when the back-end registers.
    void AfterConstruction();
    // The virtual constructor through an object: a new debugger of the same class (a side run while
    // a session goes on); null when the back-end makes none.
    virtual std::unique_ptr<TCustomDebugger> NewInstance() const { return nullptr; }

    // ---- fields ----
    bool Watching = false;
    bool Available = true;
    std::string Host;
    bool InStop = false;
    bool Interactive = false;
    int StepOverLine = -1;
    int StepOverFileIndex = -1;
    // The shared default unless a back-end installed its own (SetPathsManager).
    TCustomPathsManager* PathsManager = nullptr;
    int Port = 0;
    std::string ServerRoot;  // with a trailing "/"
    std::string ServerUrl;
    // "URL=folder/" entries; the URL part may be empty.
    std::vector<std::string> SourcePaths;
    std::string TempFolder;
    bool IsEmptyPage = false;
    bool UserTerminated = false;
    IPtr<IFPTimer> PollTimer;
    std::atomic<int> TickCount{0};
    uint8_t StepMode = smRun;
    std::atomic<bool> Paused{false};
    std::atomic<bool> Running{false};
    bool NoDebug = false;
    std::unique_ptr<TCustomSysCommand> Launcher;
    std::string WorkDir;
    std::unique_ptr<TDebugFilesList> DebugFiles;
    bool InTick = false;
    // 1 when a file in the watched folder changed since the last reload.
    std::atomic<int> FilesChanged{0};
    TDebuggerOptions Options;
    TDebuggerStatusSet Status;
    TCommandInfo Command;
    bool Refreshing = false;
    std::string Name;
    std::unique_ptr<TBreakPoint> Location;
    bool BreakRequested = false;
    bool Redirect = false;
    bool RunInJob = false;
    std::string StartUrl;
    std::string Url;
    std::string MainFile;
    std::string Exe;
    std::string Params;
    std::string UrlQuery;
    int CreationFlags = 0;
    int WatchdogLimit = 10;
    uint16_t DefaultPort = 19787;
    int AutoContinueCount = 0;
    std::atomic<TDebuggerState> State{TDebuggerState::Idle};
    // Why Connect failed, when the back-end knows better than "Cannot connect ..."; Run clears it.
    std::string ConnectError;

    // ---- virtual operations ----
    // Not responding, no launcher, or the launcher's process no longer runs.
    virtual bool IsDebuggeeGone();
    virtual void OnPollTick(TObject* sender) {}
    virtual void PrepareFileBreakpoints(int fileIndex, TDebugFileRec& rec) {}
    virtual void LoadFileBreakpoints(int fileIndex);
    // The self-addressed messages (WParam 3000): 5, 6, 9, 12, 29, 31.
    virtual void HandleMessage(TDebugMessage& msg);
    virtual void DoStepInto() {}
    virtual void DoStepOver() {}
    virtual void DoStepOut() {}
    virtual void DoPause() {}
    // Whether a running debuggee can be paused (the Pause action reads it).
    bool CanPause() override { return true; }
    virtual void DoResume(bool flag) {}
    virtual void AfterResumed() {}
    virtual void OnPageReloaded();
    virtual void DoSetBreakpointsActive(bool active) {}
    virtual bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) { return true; }
    virtual void DoRemoveBreakpoints(const std::string& fileName);
    virtual void DoEvaluateGlobal(const std::string& expr, std::string& text) { text.clear(); }
    virtual void DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text);
    virtual void DoEvaluateHint(const std::string& expr, TDebugPropertyInfo& info, TDebugPropertyInfoArray& children,
                                std::string& text);
    virtual void DoEvaluateToString(const std::string& expr, std::string& text);
    virtual void DoEvaluateById(int id, std::string& text);
    virtual bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
        return false;
    }
    virtual bool DoEvaluateByRef(int id, TDebugPropertyInfo& info, TDebugAsyncRequest* request) { return false; }
    virtual bool DoSetValue(const std::string& expr, const std::string& value);
    // The assignment of SetValueAsync: a back-end that answers later sets the request's Pending and
    // answers through its callback. By default the assignment is evaluated as an expression.
    virtual void DoSetValueLater(const std::string& expr, const std::string& value, TDebugAsyncRequest* request);
    virtual bool DoSetValueById(int id, const std::string& value) { return false; }
    virtual bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                                TDebugAsyncRequest* request) {
        return false;
    }
    virtual bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                                 TDebugAsyncRequest* request) {
        return false;
    }
    // The launcher class of a run (the module's default).
    virtual TSysCommandClass LauncherClass();
    // A new location object of the back-end's class.
    virtual std::unique_ptr<TBreakPoint> BreakPointClass();
    // Links resolved; a location that cannot be shown is stepped past (False).
    virtual bool MapLocation(std::string& fileName, int& line, int column);
    // A back-end reports every stop here.
    virtual void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException);
    virtual bool CheckPrerequisites() { return true; }
    // Main thread, before the command line is built: a back-end whose launch must first wait (for a
    // program's answer, for an earlier process's end) waits on a start-up thread and calls Ready on
    // the main thread later; Ready(false) starts nothing. By default Ready(true), at once.
    virtual void BeforeLaunchLater(std::function<void(bool ready)> ready) { ready(true); }
    virtual bool BuildCommandLine() { return true; }
    virtual bool Connect() { return false; }
    // The connection's start-up: Done(connected) runs on the main thread, inside the call or later
    // (a back-end whose start-up waits runs it on a start-up thread). By default Connect, at once.
    virtual void ConnectLater(std::function<void(bool connected)> done) { done(Connect()); }
    // Main thread: Run has returned and the launch or the connection is still under way.
    bool Connecting() const { return FConnecting; }
    // Main thread: the last start-up's outcome once it is over: 1 connected, 0 not; -1 while it goes on.
    int ConnectOutcome() const { return FConnecting ? -1 : FConnectOutcome; }
    // Main thread: runs Call now, or posts it once the start-up under way is over (a peer that
    // closes during the start-up ends the session after the start-up reported why).
    void AfterStartUp(std::function<void()> call);
    virtual void AfterConnect() {}
    virtual bool Disconnect() { return true; }
    virtual void AfterStop() {}
    virtual void AfterProcessEnd() {}
    virtual void Reload() {}
    virtual bool CanReload() { return false; }
    // Called by CheckCommand for every command the back-end owns.
    virtual void AdjustCommand(bool noDebug, TCommandInfo& cmd) {}
    // Starts a run (NoDebug) or a debug session of FileName with the command CmdId; False when it
    // did not start.
    virtual bool Run(const std::string& fileName, bool stepFirst, bool redirect, const std::string& args,
                     int32_t cmdId, bool noDebug, const std::string& msg, bool runInJob, bool interactive,
                     const std::string& workDir);
    virtual void BeforeReload() {}
    virtual bool SendFileBreakpoints(int fileIndex);
    virtual bool SendBreakpointsOfFile(const std::string& fileName);
    virtual void SendAllBreakpoints();
    // Appends the back-end's run (NoDebug) or debug commands, numbering new ones from NextId; with
    // Node (the definition file's element) it may write them there and set *Modified. The count added.
    virtual int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                            bool* modified) {
        return 0;
    }
    virtual bool GetToolControl(int32_t cmdId, void*& control) {
        control = nullptr;
        return false;
    }
    virtual bool IsSourceFileKnown(const std::string& fileName);
    // Stores the state and fires DebuggerStateEvent.
    virtual void SetState(TDebuggerState state);
    virtual bool UsesConsole(bool noDebug) { return false; }
    // The back-end runs files of the type in a console.
    virtual bool RunsInConsole(uint8_t fileType) { return false; }
    // An extra main-menu item for files of the type (owned by the back-end); none in the base.
    virtual TqxMenuItem* GetFileTypeMenu(uint8_t fileType, bool noDebug) { return nullptr; }

    // ---- the session ----
    bool Stop(int exitCode = 0);
    bool DoStopped();
    void Refresh(bool soft);
    bool CanRefresh();
    void PollTimerTick(TObject* sender);
    bool IsPolling();
    // Prepare of a run: the session's fields, the temporary folder, the debugged files, event 1.
    bool Prepare(std::string& fileName);
    void ParseArgs(const std::string& args);
    bool ReplaceParam(const std::string& token, const std::string& value, bool append, bool keepIfMissing);
    bool ReplaceUrlParam(const std::string& value, bool append);
    void AddSourcePath(const std::string& url, const std::string& folder);
    void ClearSourcePaths() { SourcePaths.clear(); }
    // Installs Manager (taking it unless it is the shared default); nil installs the shared default.
    void SetPathsManager(std::unique_ptr<TCustomPathsManager> manager);
    void UseDefaultPathsManager();
    void SetServerRoot(const std::string& folder);
    void SetServerUrl(const std::string& url) { ServerUrl = url; }
    void SetWatching(bool value);
    void SetWatchFolder(const std::string& folder);
    void GetWatchFolder(std::string& folder);
    void SetRunning(bool value) { Running.store(value); }
    void ClearOutput();
    // The launcher is there (read by the watchdog from its thread).
    bool HasLauncher() const { return FLauncherActive.load(); }
    void FreeLauncher();
    // A run that is not the active debugger's session (a tool or batch run through another back-end).
    bool IsSideRun() const;

    // ---- stops, stepping, evaluation ----
    void Pause();
    void Continue(bool repeatLastStep);
    void StepInto();
    void StepOver();
    void StepOut();
    void AfterResume();
    void EvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text);
    void EvaluateHint(const std::string& expr, std::string& text);
    void EvaluateToString(const std::string& expr, std::string& text);
    void EvaluateById(int id, std::string& text);
    bool Evaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request);
    bool EvaluateByRef(int id, TDebugPropertyInfo& info, TDebugAsyncRequest* request);
    bool SetValue(const std::string& expr, const std::string& value);
    bool SetValueById(int id, const std::string& value);
    bool GetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag, TDebugAsyncRequest* request);
    bool GetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag, TDebugAsyncRequest* request);

    // ---- the window's requests: they never wait; Done runs on the main thread when the answer came ----
    // The back-end answers evaluations and listings later through a request's callback (DoEvaluate,
    // DoEvaluateText and DoGetProperties with a request set Pending). Others answer at once.
    bool AnswersLater() override { return false; }
    // The hover hint's text of a value and its members: the value, then "name = value" for each
    // member with a value.
    virtual std::string HintText(const TDebugPropertyInfo& info, const TDebugPropertyInfoArray& children);
    // The hover hint's text ("" when not paused); at once for a back-end that answers at once.
    void EvaluateHintAsync(const std::string& expr, THintText done) override;
    // Sets a value, then reads it back as text; Done(the value read back equals Value, that text).
    void SetValueAsync(const std::string& expr, const std::string& value, TValueSet done) override;

    // ---- IDebugProtocol through the operations above (the back-ends override those) ----
    void StepAsync(TDebugStep step, TSent sent) override;
    void PauseAsync(TSent sent) override;
    void ResumeAsync(bool repeatLastStep, TSent sent) override;
    void SetBreakpointAsync(const std::string& fileName, int line, int column, bool enable,
                            TBreakpointSet done) override;
    void RemoveBreakpointsAsync(const std::string& fileName, TSent sent) override;
    void EvaluateAsync(const std::string& expr, TEvaluated done) override;
    void GetPropertiesAsync(const std::string& ref, const std::string& path, TListed done) override;

    // ---- debugged files ----
    void FillDebugFiles();
    int GetDebugFileIndex(const std::string& fileName, bool create, int context = -1);
    void GetDebugFileRec(int fileIndex, TDebugFileRec& rec);
    bool GetDebugFileRecByName(const std::string& fileName, TDebugFileRec& rec, bool create);
    void GetDebugFileName(int fileIndex, std::string& fileName);
    bool GetDebugFileNameChecked(int fileIndex, std::string& fileName);
    bool FindDebugFileByRemoteName(const std::string& remoteName, TDebugFileRec& rec);
    bool FindGeneratedFile(int context, const std::string& sourceName, std::string& fileName, int& fileIndex);
    // The map belongs to the file's model, which the record keeps alive.
    bool GetGeneratedFileSourceMap(int fileIndex, std::string& fileName, TCustomSourceMap*& sourceMap);
    std::vector<std::string> GetDebugFileNames(bool onlyUnmapped);
    std::vector<int> GetDebugFileIndexes();
    void ClearRemoteNames();
    // The copying forms: Entry.FileIndex is -1 when none.
    bool FindLineInfo(int fileIndex, int line, int column, TDebugDocLineInfoRec& entry);
    bool FindLineInfoByName(const std::string& fileName, int line, int column, TDebugDocLineInfoRec& entry);
    bool FindLineInfoByRemoteId(const std::string& remoteId, TDebugDocLineInfoRec& entry);
    // Appends an entry; false when the file is unknown.
    bool AddLineInfo(int fileIndex, int line, int column, TDebugDocLineInfoRec* added = nullptr);
    int FrameCount();

    // ---- breakpoints ----
    void ToggleBreakpoint(const std::string& fileName, int line, int column) override;
    void ClearFileBreakpoints(const std::string& fileName) override;
    // The debuggee placed a breakpoint elsewhere than it was set (a line without code moves to the
    // next statement): the entry (by RemoteId, else the active one of Line) moves to ToLine, and the
    // session store and the editors' marks follow; an entry whose new line has one already is
    // dropped, its remote id in Dropped. True when an entry moved.
    bool MoveBreakpoint(int fileIndex, int line, int toLine, int toColumn, const std::string& remoteId,
                        std::string* dropped = nullptr);
    void RemoveFileBreakpoints(const std::string& fileName);
    void RemoveAllBreakpoints();
    void ResendAllFileBreakpoints();

    // The start file or URL as one argument of a command line (quoted when it holds a blank or a
    // double quote, inner quotes doubled), for BuildCommandLine.
    static std::string QuoteStartUrl(const std::string& url) { return QuoteCommandLineArg(url); }

    // CheckCommand: ProgramMissing from the owner's AdjustCommand and the program search.
    static void CheckCommand(bool noDebug, TCommandInfo& cmd);

private:
    void OnFileChanged(void* data);
    void StartWatchdog();

    std::unique_ptr<TCustomPathsManager> FOwnPathsManager;
    std::string FWatchFolder;  // under the shared-variable lock
    std::atomic<bool> FLauncherActive{false};
    // The end of Run once the back-end is connected or gave up; True when connected.
    bool ConnectFinished(bool connected);
    // The command line, the launch and the connection's start-up; False when nothing runs.
    bool LaunchAndConnect(bool muted);
    void LaunchLater(uint64_t run, bool ready, bool muted);
    void ConnectFinishedLater(uint64_t run, bool connected, bool muted);
    void EndConnecting(bool connected);
    bool FConnecting = false;
    int FConnectOutcome = 0;
    std::vector<std::function<void()>> FAfterStartUp;
    uint64_t FRunCount = 0;

    friend class TWaitDebuggerConnectionThread;
    bool FConstructed = false;
};

// The do-nothing debugger: active whenever no other one is; starts nothing.
class TDefaultDebugger : public TCustomDebugger {
public:
    TDefaultDebugger() { Name = "default"; }
    TSysCommandClass LauncherClass() override;
};

// The active debugger (the default debugger is made active when none is).
TCustomDebugger* GetActiveDebugger();
void SetActiveDebugger(TCustomDebugger* debugger);
// The default debugger (made by the framework's initialisation, or on first use).
TCustomDebugger* DefaultDebugger();
// The active debugger runs a session.
bool IsDebugSessionRunning();
inline bool DebugSessionRunning() { return IsDebugSessionRunning(); }

// The file name of the session breakpoint store and of the persistent one.
std::string SessionBreakpointStoreName();
std::string PersistentBreakpointStoreName();

}  // namespace orvik
