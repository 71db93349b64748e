// How the debugger framework tells the windows about a session: one typed application event per
// debug event (the code, the debugger and the stop's location), heard first by the window's part
// (whose answer to event 1 may veto a start) and then by the windows and actions that subscribed;
// events posted from any thread; and the run-time application events of the session states and of
// the run and debug choices.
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

// Where a stop is: the place the windows show. It travels in the event, so a later change of the
// debugger's own fields does not move what the windows show for this event.
struct TStopLocation {
    std::string FileName;
    int Line = 0;
    int Column = 0;
    int FileIndex = -1;
    std::string FrameId;  // the top frame's id; empty without frames
};

// One debug event (application event AppEventDebug, typed as TDebugAppEvent). Main thread only.
struct TDebugEventData {
    int Code = 0;
    TCustomDebugger* Debugger = nullptr;  // the active debugger when the event was made
    TStopLocation Location;               // the debugger's location when the event was made
};

// The event for Code from the active debugger and its location now (main thread).
TDebugEventData MakeDebugEventData(int code);

// Unless muted: fires the typed event on the main thread; the window's part (the run target,
// subscribed first) answers, then the windows and the actions hear it in subscription order.
// Off the main thread it posts instead (and answers 0).
int NotifyDebugEvent(int code);
int NotifyDebugEvent(TDebugEventData& data);
// From any thread: the event (with the location at the call, when made on the main thread) is
// delivered on the main thread after what is queued there, through the main thread's queue.
void PostDebugEvent(int code);
// The main window's command 3001 (and 3000 when sent from elsewhere): the same typed event.
void DeliverPostedDebugEvent(int code);

void SetDebugEventsMuted(bool muted);
bool DebugEventsMuted();

// Subscribes to the debug events on the main thread. First: before the subscribers there are (the
// window's part, whose Result answers event 1); otherwise after them.
void SubscribeDebugEvents(const void* obj, const std::string& tag,
                          std::function<void(const TDebugEventData& data, int& result)> handler, bool first = false);
void UnsubscribeDebugEvents(const void* obj, const std::string& tag);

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
