// Debug events to the main window and the listeners; the session-state and choice events.
#include "debug/framework/debug_events.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "debug/framework/debug_types.h"
#include "debug/framework/message_window.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

std::atomic<bool> gMuted{false};
std::mutex gListenersLock;
std::vector<std::pair<int, TDebugEventListener>> gListeners;
int gLastListenerId = 0;

}  // namespace

int NotifyDebugEvent(int code) {
    if (!IsMainThread()) {
        PostDebugEvent(code);
        return 0;
    }
    if (gMuted.load()) return 0;
    const int result = int(SendMainFormMessage(WM_USER, MainCmdDebugEvent, TMsgParam(intptr_t(code))));
    std::vector<std::pair<int, TDebugEventListener>> listeners;
    {
        std::lock_guard lock(gListenersLock);
        listeners = gListeners;
    }
    for (auto& [id, listener] : listeners) {
        TDebugMessage msg;
        msg.WParam = MainCmdDebugEvent;
        msg.LParam = TMsgParam(intptr_t(code));
        if (listener) listener(msg);
    }
    return result;
}

void PostDebugEvent(int code) { PostMainFormMessage(WM_USER, MainCmdPostDebugEvent, TMsgParam(intptr_t(code))); }

void DeliverPostedDebugEvent(int code) {
    RunOrHold([code] { NotifyDebugEvent(code); });
}

void SetDebugEventsMuted(bool muted) { gMuted.store(muted); }
bool DebugEventsMuted() { return gMuted.load(); }

int AddDebugEventListener(TDebugEventListener listener) {
    std::lock_guard lock(gListenersLock);
    gListeners.emplace_back(++gLastListenerId, std::move(listener));
    return gLastListenerId;
}

void RemoveDebugEventListener(int id) {
    std::lock_guard lock(gListenersLock);
    std::erase_if(gListeners, [id](const auto& l) { return l.first == id; });
}

void ClearDebugEventListeners() {
    std::lock_guard lock(gListenersLock);
    gListeners.clear();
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
