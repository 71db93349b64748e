// Debug events to the main window and the listeners; the session-state event.
#include "debug/framework/debug_events.h"

#include <map>
#include <mutex>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"

namespace orvik {

namespace {

struct TListeners {
    std::mutex Lock;
    std::map<int, TDebugEventListener> Items;
    int Next = 1;
};
TListeners& Listeners() {
    static TListeners l;
    return l;
}

}  // namespace

TCustomDebugger* GetActiveDebugger() { return DebuggerManager().ActiveDebugger(); }

bool IsDebugSessionRunning() {
    TCustomDebugger* d = GetActiveDebugger();
    return d && d->IsRunning();
}

int NotifyDebugEvent(int code) {
    if (DebuggerManager().EventsMuted.load()) return 0;
    int result = int(SendMainFormMessage(WM_USER, MainCmdDebugEvent, TMsgParam(intptr_t(code))));
    std::map<int, TDebugEventListener> copy;
    {
        std::lock_guard lock(Listeners().Lock);
        copy = Listeners().Items;
    }
    for (auto& [handle, listener] : copy)
        if (listener) listener(code);
    return result;
}

void SetDebugEventsMuted(bool muted) { DebuggerManager().EventsMuted.store(muted); }
bool DebugEventsMuted() { return DebuggerManager().EventsMuted.load(); }

int AddDebugEventListener(TDebugEventListener listener) {
    std::lock_guard lock(Listeners().Lock);
    int h = Listeners().Next++;
    Listeners().Items[h] = std::move(listener);
    return h;
}

void RemoveDebugEventListener(int handle) {
    std::lock_guard lock(Listeners().Lock);
    Listeners().Items.erase(handle);
}

void RemoveAllDebugEventListeners() {
    std::lock_guard lock(Listeners().Lock);
    Listeners().Items.clear();
}

int DebuggerStateEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

int DebugChoiceEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

}  // namespace orvik
