// Debug events to the main window and the listeners; the session-state and choice events.
#include "debug/framework/debug_events.h"

#include <atomic>

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_session.h"
#include "debug/model/debug_types.h"
#include "debug/framework/message_window.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// Atomic because any thread may set or read the switch, while NotifyDebugEvent tests it on the
// main thread.
std::atomic<bool> gMuted{false};

}  // namespace

TDebugEventData MakeDebugEventData(int code) {
    TDebugEventData data;
    data.Code = code;
    data.Debugger = GetActiveDebugger();
    if (IsMainThread() && data.Debugger && data.Debugger->Location) {
        const TBreakPoint& at = *data.Debugger->Location;
        data.Location.FileName = at.FileName;
        data.Location.Line = at.Line;
        data.Location.Column = at.Column;
        data.Location.FileIndex = at.FileIndex;
        if (!at.Frames.empty()) data.Location.FrameId = at.Frames.front().Id;
    }
    return data;
}

// Off the main thread the 0 comes back before any subscriber has heard the event, so a veto of
// deBeforeStart reaches only a caller on the main thread.
int NotifyDebugEvent(int code) {
    if (!IsMainThread()) {
        PostDebugEvent(code);
        return 0;
    }
    TDebugEventData data = MakeDebugEventData(code);
    return NotifyDebugEvent(data);
}

// Off the main thread only the code is passed on: PostDebugEvent makes new data, without a
// location.
int NotifyDebugEvent(TDebugEventData& data) {
    if (!IsMainThread()) {
        PostDebugEvent(data.Code);
        return 0;
    }
    // Tested at delivery, not at posting: an event queued before muting is dropped if muting is on
    // when its turn comes, and HearDebugEvent misses it too.
    if (gMuted.load()) return 0;
    // the run's session first: the windows that hear the event read it
    HearDebugEvent(data);
    return TDebugAppEvent::Fire(data);
}

void PostDebugEvent(int code) {
    // Made now: the location is the one of this moment, whatever the debugger does meanwhile.
    QueueDebugCall([data = MakeDebugEventData(code)]() mutable { NotifyDebugEvent(data); });
}

void DeliverPostedDebugEvent(int code) { NotifyDebugEvent(code); }

void SetDebugEventsMuted(bool muted) { gMuted.store(muted); }
bool DebugEventsMuted() { return gMuted.load(); }

void SubscribeDebugEvents(const void* obj, const std::string& tag,
                          std::function<void(const TDebugEventData& data, int& result)> handler, bool first) {
    TDebugAppEvent::Subscribe(
        obj, tag, [handler = std::move(handler)](TDebugEventData& data, int& result) { handler(data, result); },
        TAppEventThread::Main, first);
}

void UnsubscribeDebugEvents(const void* obj, const std::string& tag) { TDebugAppEvent::Unsubscribe(obj, tag); }

int DebuggerStateEvent() {
    // The static allocates the id once, on the first call; later calls return the same one.
    static const int id = AllocAppEventIds(1);
    return id;
}

int DebugChoiceEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

}  // namespace orvik
