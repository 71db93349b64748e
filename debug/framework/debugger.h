// The debugger framework as the rest of the program sees it: a debugger back-end (running, paused,
// stop), the manager that knows the registered back-ends and the active one, the run-time event of
// a debugger's state change, and the debug events that go to the main window and the listeners.
// Back-ends register themselves with the manager; none is built in yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

// States a back-end reports through DebuggerStateEvent.
inline constexpr int dsStarting = 1;
inline constexpr int dsConnected = 5;
inline constexpr int dsRefreshBegin = 7;
inline constexpr int dsStopped = 9;

class TCustomDebugger;

// The data of DebuggerStateEvent.
struct TDebuggerStateData {
    TCustomDebugger* Debugger = nullptr;
    int State = 0;
};

// The run-time application event of a debugger's state change (reserved on first call).
int DebuggerStateEvent();

// The data of DebugChoiceEvent: the debug (or run) command chosen for a file type.
struct TDebugChoiceData {
    std::string DebuggerId;
    bool NoDebug = false;  // a run-only choice
    int FileType = 0;
    std::string Program;   // the command's program file
};

// The run-time application event of the manager's selection of a command (reserved on first call).
int DebugChoiceEvent();

class TCustomDebugger {
public:
    explicit TCustomDebugger(std::string id);
    virtual ~TCustomDebugger();
    TCustomDebugger(const TCustomDebugger&) = delete;
    TCustomDebugger& operator=(const TCustomDebugger&) = delete;

    const std::string& Id() const { return FId; }
    // A debug session runs (also while paused).
    bool Running() const { return FRunning.load(); }
    // Execution stands at a breakpoint or a step.
    bool Paused() const { return FPaused.load(); }
    // Ends the session; the base clears both flags and reports the stopped state.
    virtual void Stop();
    // The debugged program's window can be brought to the front by a launcher.
    virtual bool HasLauncher() { return false; }
    virtual void BringDebuggedWindowToFront() {}

    // For back-ends: sets the flags and reports the state.
    void SetRunning(bool running);
    void SetPaused(bool paused);
    void ReportState(int state);

private:
    std::string FId;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FPaused{false};
};

// A listener of debug events: (code) -> nothing; called after the main window.
using TDebugEventListener = std::function<void(int code)>;

class TDebuggerManager {
public:
    static TDebuggerManager& Instance();

    // Back-ends are owned by their makers; Unregister forgets one (also as the active one).
    void RegisterDebugger(TCustomDebugger* debugger);
    void UnregisterDebugger(TCustomDebugger* debugger);
    // The registered back-end whose id equals Name.
    bool FindDebugger(const std::string& name, TCustomDebugger*& debugger);
    TCustomDebugger* ActiveDebugger();
    void SetActiveDebugger(TCustomDebugger* debugger);

    // Drops remembered default commands whose command no longer exists; none are kept yet.
    void PurgeDefaultCommands() {}
    // Clears the output window (through its hook; unset: nothing).
    void DoClearOutput();
    std::function<void()> ClearOutputHook;

    // Debug events: the main window's handler (command 3000) and the listeners. Muted events
    // (a run of a debugger that is not the active one) reach nobody.
    int AddDebugEventListener(TDebugEventListener listener);
    void RemoveDebugEventListener(int id);
    std::atomic<bool> EventsMuted{false};
    std::vector<TDebugEventListener> Listeners();

    // Test support: forgets every back-end, listener and hook.
    void Reset();

private:
    TDebuggerManager() = default;
    std::recursive_mutex FLock;
    std::vector<TCustomDebugger*> FDebuggers;
    TCustomDebugger* FActive = nullptr;
    std::vector<std::pair<int, TDebugEventListener>> FListeners;
    int FNextListener = 1;
};

// The active debugger; none without one.
TCustomDebugger* GetActiveDebugger();
// A debug session runs in the active debugger.
bool DebugSessionRunning();
// Sends the main window command 3000 with Code (its answer is returned), then calls every listener.
int NotifyDebugEvent(int code);

}  // namespace orvik
