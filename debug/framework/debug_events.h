// How the debugger framework tells the program about its sessions: the numbered debug events
// sent to the main window (which may veto a start), the listeners that hear them too, and the
// run-time application event of the session states.
#pragma once

#include <string>

#include <cstdint>
#include <functional>

namespace orvik {

class TCustomDebugger;

// Debug event codes.
inline constexpr int deBeforeStart = 1;     // the window's result 1 vetoes the start
inline constexpr int deStarted = 2;
inline constexpr int dePaused = 10;
inline constexpr int deResumed = 11;
inline constexpr int dePausedOnException = 13;
inline constexpr int deStopped = 30;
inline constexpr int deRefreshEditors = 50;

// The active debugger of the manager (none without a registered back-end).
TCustomDebugger* GetActiveDebugger();
// The active debugger runs a session (its running flag).
bool IsDebugSessionRunning();
inline bool DebugSessionRunning() { return IsDebugSessionRunning(); }

// Unless events are muted, sends the code to the main window and then to every listener; the
// window's answer (0 without a window).
int NotifyDebugEvent(int code);
// While muted (a run for a debugger that is not the active one) nothing is sent.
void SetDebugEventsMuted(bool muted);
bool DebugEventsMuted();

// A listener hears every event sent, after the window; its handle removes it.
using TDebugEventListener = std::function<void(int code)>;
int AddDebugEventListener(TDebugEventListener listener);
void RemoveDebugEventListener(int handle);
void RemoveAllDebugEventListeners();

// The run-time application event fired with a TDebuggerStateData (the debugger and its new
// state) when a session state changes. Reserved on first call.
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

}  // namespace orvik
