// The debugger framework's least form: back-ends, the manager, the state event and debug events.
#include "debug/framework/debugger.h"

#include <algorithm>

#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"

namespace orvik {

// Keeps a list of back-ends, one of them active at most, and tells the program when a back-end's
// state changes or a debug event occurs. The list holds plain pointers: RegisterDebugger puts one
// in and the back-end's destructor takes it out. State changes go out as an app event, debug
// events to the main form first and then to the listeners. The manager's lock covers its lists and
// the active pointer, but is released before a hook or listener runs. Event ids are allocated on
// first use and then stay the same.
int DebuggerStateEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

int DebugChoiceEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

TCustomDebugger::TCustomDebugger(std::string id) : FId(std::move(id)) {}

TCustomDebugger::~TCustomDebugger() { TDebuggerManager::Instance().UnregisterDebugger(this); }

void TCustomDebugger::Stop() {
    // The exchange lets only the call that really ended the run report it; a second Stop, or one
    // racing with it, reports nothing.
    bool was = FRunning.exchange(false);
    FPaused = false;
    if (was) ReportState(dsStopped);
}

void TCustomDebugger::SetRunning(bool running) {
    // Setting the value it already has ends here, so listeners hear one report for each change.
    if (FRunning.exchange(running) == running) return;
    if (!running) FPaused = false;
    ReportState(running ? dsStarting : dsStopped);
}

void TCustomDebugger::SetPaused(bool paused) { FPaused = paused; }

void TCustomDebugger::ReportState(int state) {
    TDebuggerStateData data{this, state};
    FireAppEvent(DebuggerStateEvent(), &data);
}

TDebuggerManager& TDebuggerManager::Instance() {
    static TDebuggerManager manager;
    return manager;
}

void TDebuggerManager::RegisterDebugger(TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    if (debugger && std::find(FDebuggers.begin(), FDebuggers.end(), debugger) == FDebuggers.end())
        FDebuggers.push_back(debugger);
}

void TDebuggerManager::UnregisterDebugger(TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    FDebuggers.erase(std::remove(FDebuggers.begin(), FDebuggers.end(), debugger), FDebuggers.end());
    // The active pointer must go with the entry, or ActiveDebugger would hand out a destroyed
    // back-end.
    if (FActive == debugger) FActive = nullptr;
}

bool TDebuggerManager::FindDebugger(const std::string& name, TCustomDebugger*& debugger) {
    std::lock_guard lock(FLock);
    debugger = nullptr;
    for (TCustomDebugger* d : FDebuggers)
        if (d->Id() == name) {
            debugger = d;
            return true;
        }
    return false;
}

TCustomDebugger* TDebuggerManager::ActiveDebugger() {
    std::lock_guard lock(FLock);
    return FActive;
}

void TDebuggerManager::SetActiveDebugger(TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    FActive = debugger;
}

void TDebuggerManager::DoClearOutput() {
    std::function<void()> hook;
    {
        std::lock_guard lock(FLock);
        // Called from a copy after the lock is released, so the hook may use the manager, even
        // replace itself.
        hook = ClearOutputHook;
    }
    if (hook) hook();
}

int TDebuggerManager::AddDebugEventListener(TDebugEventListener listener) {
    std::lock_guard lock(FLock);
    FListeners.emplace_back(FNextListener, std::move(listener));
    // The id returned is the one just stored. Reset does not restart the count, so an id from
    // before it cannot remove a later listener.
    return FNextListener++;
}

void TDebuggerManager::RemoveDebugEventListener(int id) {
    std::lock_guard lock(FLock);
    FListeners.erase(std::remove_if(FListeners.begin(), FListeners.end(), [id](auto& l) { return l.first == id; }),
                     FListeners.end());
}

std::vector<TDebugEventListener> TDebuggerManager::Listeners() {
    std::lock_guard lock(FLock);
    std::vector<TDebugEventListener> out;
    for (auto& l : FListeners) out.push_back(l.second);
    return out;
}

void TDebuggerManager::Reset() {
    std::lock_guard lock(FLock);
    FDebuggers.clear();
    FActive = nullptr;
    FListeners.clear();
    ClearOutputHook = nullptr;
    EventsMuted = false;
}

TCustomDebugger* GetActiveDebugger() { return TDebuggerManager::Instance().ActiveDebugger(); }

bool DebugSessionRunning() {
    TCustomDebugger* d = GetActiveDebugger();
    return d && d->Running();
}

int NotifyDebugEvent(int code) {
    TDebuggerManager& manager = TDebuggerManager::Instance();
    if (manager.EventsMuted.load()) return 0;
    int result = int(SendMainFormMessage(WM_USER, 3000, TMsgParam(intptr_t(code))));
    // Listeners returns a copy, so one may add or remove listeners while being called; the change
    // counts from the next event.
    for (auto& listener : manager.Listeners()) listener(code);
    return result;
}

}  // namespace orvik
