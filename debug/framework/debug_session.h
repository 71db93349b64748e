// One run of the active debugger, from its start to its end: what the windows, the actions and
// the run target read of it (running, paused, the stop they show, the step mode, the state) and
// the commands they give it. The manager makes one when a run starts and ends it when the run has
// stopped; requests to the debuggee go through the back-end's IDebugProtocol.
//
// Threads: main thread only. The back-ends' threads never touch a session: what they learn reaches
// it as a debug event, which the session hears on the main thread before any window does. Running
// and Paused are the back-end's atomics, read when asked; everything else is the session's own.
#pragma once

#include <string>
#include <vector>

#include "debug/framework/debug_events.h"
#include "debug/model/debug_types.h"

namespace orvik {

class IDebugProtocol;
class TCustomDebugger;

class TDebugSession {
public:
    TDebugSession(TCustomDebugger& debugger, int number);
    TDebugSession(const TDebugSession&) = delete;
    TDebugSession& operator=(const TDebugSession&) = delete;

    // Runs are numbered from 1 in the order they started.
    int Number() const { return FNumber; }
    // Null once ended.
    TCustomDebugger* Debugger() const { return FDebugger; }
    IDebugProtocol& Protocol() const;
    bool Ended() const { return FDebugger == nullptr; }

    // A debug run (not a run without debugging) that has not stopped.
    bool Running() const;
    // The program's output goes to the Output window (a captured run).
    bool Captured() const;
    // The debuggee is paused.
    bool Paused() const;
    // The stop shown, as its event carried it; empty once resumed.
    const TStopLocation& Location() const { return FLocation; }
    uint8_t StepMode() const { return FStepMode; }
    TDebuggerState State() const { return FState; }
    TDebuggerStatusSet Status() const { return FStatus; }
    // The back-end's name ("python", "chrome", ...).
    const std::string& EngineName() const { return FEngineName; }
    // The files of the run the back-end knows (main thread, asked of the back-end's list).
    std::vector<std::string> DebuggedFiles() const;

    // ---- commands ----
    void StepInto();
    void StepOver();
    void StepOut();
    void Continue();
    void Pause();
    // Ends the run and its program.
    void Stop();
    // Leaves the program running (its output still reaches the Output window) and ends the run.
    void Detach();
    // The launched program's window comes to the front.
    void BringProgramToFront();
    bool CanPause() const;
    bool CanRefresh() const;
    void Refresh();

    // ---- fed by the framework (main thread) ----
    // A debug event, before the windows hear it.
    void Hear(const TDebugEventData& data);
    // A state the back-end went into.
    void NoteState(TDebuggerState state);
    // The run is over: the session forgets its back-end.
    void End();

private:
    // What the session copies of the back-end whenever it hears of it.
    void TakeBackEndState();

    TCustomDebugger* FDebugger;
    const int FNumber;
    std::string FEngineName;
    TStopLocation FLocation;
    uint8_t FStepMode = smRun;
    TDebuggerState FState = TDebuggerState::Starting;
    TDebuggerStatusSet FStatus;
};

// The live session of the active debugger; null when no run goes on (main thread).
TDebugSession* ActiveDebugSession();
// The session hears the event when it is about its debugger (called before the event is fired).
void HearDebugEvent(const TDebugEventData& data);

}  // namespace orvik
