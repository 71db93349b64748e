// How the debugger framework tells the windows about a session: numbered debug events sent to the
// main window (`MainCmdDebugEvent` with the code; its answer to event 1 may veto a start) and then to the
// listeners, events posted from any thread (`MainCmdPostDebugEvent`), and the run-time application events of the
// session states and of the run and debug choices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TCustomDebugger;
struct TDebugMessage;

// Debug event codes.
inline constexpr int deBeforeStart = 1;  // a window's non-zero answer cancels the start
inline constexpr int deStarted = 2;
inline constexpr int deConnected = 4;
inline constexpr int deStepInto = 5;
inline constexpr int deStepOver = 6;
inline constexpr int deEntryPoint = 9;
inline constexpr int dePaused = 10;
inline constexpr int deResumed = 11;
inline constexpr int deContinue = 12;
inline constexpr int dePausedOnException = 13;
inline constexpr int deValueEdited = 14;
inline constexpr int deUIClosed = 29;
inline constexpr int deStopped = 30;
inline constexpr int deStop = 31;
inline constexpr int deRefreshEditors = 50;

// Unless muted: the main window first (its answer is the result), then every listener in
// registration order. Off the main thread it posts instead (and answers 0).
int NotifyDebugEvent(int code);
// Posts the event to the main window (`MainCmdPostDebugEvent`) from any thread.
void PostDebugEvent(int code);
// The main window's answer to 3001: NotifyDebugEvent on the main thread, held while a back-end
// waits (see TDebugWaitScope).
void DeliverPostedDebugEvent(int code);

void SetDebugEventsMuted(bool muted);
bool DebugEventsMuted();

// A listener hears every event delivered, after the window, with the message {`MainCmdDebugEvent`, code}.
using TDebugEventListener = std::function<void(TDebugMessage& msg)>;
// The answer names the listener for RemoveDebugEventListener.
int AddDebugEventListener(TDebugEventListener listener);
void RemoveDebugEventListener(int id);
// End of program (and tests): the listeners go.
void ClearDebugEventListeners();

// Fired (data: TDebuggerStateData) by SetState. Allocated on first call.
int DebuggerStateEvent();

// The data of DebugChoiceEvent: a run or debug command chosen for a file type.
struct TDebugChoiceData {
    TCustomDebugger* Debugger = nullptr;
    int32_t CmdId = 0;
    bool NoDebug = false;
    int FileType = 0;
    bool Automatic = false;  // computed, not chosen by the user
    std::string DebuggerId;  // the command's engine name, else the debugger's Name
    std::string Program;     // the command's program
};
// Fired (data: TDebugChoiceData) when a choice is stored. Allocated on first call.
int DebugChoiceEvent();

}  // namespace orvik
