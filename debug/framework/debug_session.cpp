// A run's session: what it hears of its back-end, and the commands the windows give it.
#include "debug/framework/debug_session.h"

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"

namespace orvik {

// Ties one run to its back-end through FDebugger, a plain pointer that End sets to null; from then
// on the back-end's queries answer false or empty and the commands do nothing. HearDebugEvent
// passes on the events of the session's own back-end. Hear and NoteState copy its step mode and
// status, so those two can lag until the next event or state, while Running, Captured and Paused
// are read from the back-end when asked.
TDebugSession::TDebugSession(TCustomDebugger& debugger, int number)
    : FDebugger(&debugger), FNumber(number), FEngineName(debugger.Name) {
    TakeBackEndState();
}

IDebugProtocol& TDebugSession::Protocol() const {
    // An ended session still answers, through the default debugger, which does nothing.
    return FDebugger ? *FDebugger : *DefaultDebugger();
}

void TDebugSession::TakeBackEndState() {
    if (!FDebugger) return;
    FStepMode = FDebugger->StepMode;
    FStatus = FDebugger->Status;
}

bool TDebugSession::Running() const { return FDebugger && FDebugger->Running.load(); }

bool TDebugSession::Captured() const { return FDebugger && FDebugger->Redirect; }

bool TDebugSession::Paused() const { return FDebugger && FDebugger->Paused.load(); }

std::vector<std::string> TDebugSession::DebuggedFiles() const {
    return FDebugger ? FDebugger->GetDebugFileNames(false) : std::vector<std::string>();
}

void TDebugSession::Hear(const TDebugEventData& data) {
    if (!FDebugger) return;
    // Taken for every event code, even those that leave the location alone, so that a window
    // reading the step mode after the event sees the current one.
    TakeBackEndState();
    switch (data.Code) {
        case dePaused:
        case dePausedOnException:
            FLocation = data.Location;
            break;
        case deResumed:
        case deStopped:
            FLocation = TStopLocation{};
            break;
        default:
            break;
    }
}

void TDebugSession::NoteState(TDebuggerState state) {
    FState = state;
    TakeBackEndState();
}

void TDebugSession::End() {
    // Nothing is asked of the back-end here, so this also works when it is already being
    // destroyed.
    FLocation = TStopLocation{};
    FState = TDebuggerState::Stopped;
    FDebugger = nullptr;
}

// The commands copy what they need first: the back-end may end the session (and the manager free
// an earlier one) before they return.

void TDebugSession::StepInto() {
    if (FDebugger) FDebugger->StepAsync(TDebugStep::Into, nullptr);
}

void TDebugSession::StepOver() {
    if (FDebugger) FDebugger->StepAsync(TDebugStep::Over, nullptr);
}

void TDebugSession::StepOut() {
    if (FDebugger) FDebugger->StepAsync(TDebugStep::Out, nullptr);
}

void TDebugSession::Continue() {
    if (FDebugger) FDebugger->ResumeAsync(false, nullptr);
}

void TDebugSession::Pause() {
    if (FDebugger) FDebugger->PauseAsync(nullptr);
}

void TDebugSession::Stop() {
    if (TCustomDebugger* d = FDebugger) d->Stop(0);
}

void TDebugSession::Detach() {
    TCustomDebugger* d = FDebugger;
    if (!d) return;
    // The breakpoints go before the resume, or the program would stop at the next one with no
    // session left to continue it.
    d->RemoveAllBreakpoints();
    // The resume may end the session and clear FDebugger, so the steps from here on use the local
    // pointer.
    if (d->Paused.load()) d->ResumeAsync(false, nullptr);
    if (d->Launcher) d->Launcher->DropOutputHandler();
    d->DoStopped();
}

void TDebugSession::BringProgramToFront() {
    if (FDebugger && FDebugger->Launcher) FDebugger->Launcher->BringToFront();
}

bool TDebugSession::CanPause() const { return FDebugger && FDebugger->CanPause(); }

bool TDebugSession::CanRefresh() const { return FDebugger && FDebugger->CanRefresh(); }

void TDebugSession::Refresh() {
    if (TCustomDebugger* d = FDebugger) d->Refresh(false);
}

TDebugSession* ActiveDebugSession() {
    if (!DebuggerManagerExists()) return nullptr;
    TDebugSession* session = DebuggerManager().Session();
    // A session whose back-end is no longer the active one counts as none, so callers never
    // command a debugger that is not selected.
    return session && session->Debugger() == GetActiveDebugger() ? session : nullptr;
}

void HearDebugEvent(const TDebugEventData& data) {
    if (!DebuggerManagerExists()) return;
    TDebugSession* session = DebuggerManager().Session();
    // An event that names no debugger, or another one such as a side run's, is dropped.
    if (session && data.Debugger && session->Debugger() == data.Debugger) session->Hear(data);
}

}  // namespace orvik
