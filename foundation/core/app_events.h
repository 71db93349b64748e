// The application event hub: the common channel between the program's modules.
//
// A module announces that something happened by firing an event number with a data pointer; the
// handlers registered for that number run in a fixed order, may stop the walk and may leave a
// result for the firer. Events are fired at once on the calling thread, or posted from any thread
// to the hub's delivery thread, which fires them one at a time in posting order. The hub never
// looks inside the data pointer and neither keeps it alive nor frees it.
//
// Numbers 1..9999 are fixed numbers chosen by the modules; run-time numbers come from
// AllocAppEventIds (10001 upward). 0 and negative numbers are never delivered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/base.h"

namespace orvik {

// A handler is an object plus a callable. Two handlers are the same handler when both the object
// and the function identity (Code) are equal; the object also serves removal of all its handlers.
template <class Sig>
struct TAppMethod {
    const void* Obj = nullptr;
    std::string Code;
    std::function<Sig> Call;

    bool SameAs(const TAppMethod& other) const { return Obj == other.Obj && Code == other.Code; }
};

// Plain handler: (Data, in/out Stop, in/out Result).
using TAppEventHandler = TAppMethod<void(void* data, bool& stop, int& result)>;
// Id-receiving handler: the same, followed by the number that was fired.
using TAppEventIdHandler = TAppMethod<void(void* data, bool& stop, int& result, int id)>;

namespace detail {
template <class M>
std::string MethodCode(M method) {
    return std::string(reinterpret_cast<const char*>(&method), sizeof method);
}
}  // namespace detail

// Handler from a member function of Obj.
template <class C>
TAppEventHandler AppEventMethod(C* obj, void (C::*method)(void*, bool&, int&)) {
    return {obj, detail::MethodCode(method), [obj, method](void* d, bool& s, int& r) { (obj->*method)(d, s, r); }};
}
template <class C>
TAppEventIdHandler AppEventIdMethod(C* obj, void (C::*method)(void*, bool&, int&, int)) {
    return {obj, detail::MethodCode(method),
            [obj, method](void* d, bool& s, int& r, int id) { (obj->*method)(d, s, r, id); }};
}
// Handler from any callable; Tag tells apart several handlers of one object.
inline TAppEventHandler AppEventProc(const void* obj, std::string tag,
                                     std::function<void(void*, bool&, int&)> call) {
    return {obj, std::move(tag), std::move(call)};
}
inline TAppEventIdHandler AppEventIdProc(const void* obj, std::string tag,
                                         std::function<void(void*, bool&, int&, int)> call) {
    return {obj, std::move(tag), std::move(call)};
}

// Adds Handler to the plain handlers of Id. AsLast: appended (or moved) to the end of the list, so
// it runs before the handlers already there; otherwise put at the front, so it runs after them.
// A list never holds the same handler twice. Ignored for Id <= 0 and while the program terminates.
void RegisterAppEvent(int id, const TAppEventHandler& handler, bool asLast = true);
// Adds Handler to the id-receiving handlers of each number in Ids, in order.
void RegisterAppEvents(const TAppEventIdHandler& handler, const std::vector<int>& ids, bool asLast = true);
void UnregisterAppEvent(int id, const TAppEventHandler& handler);
// An empty Ids means every number from 1 to the last one handed out.
void UnregisterAppEvents(const TAppEventIdHandler& handler, const std::vector<int>& ids);
void UnregisterAppEventsAll(const TAppEventIdHandler& handler);
// Removes every handler of Obj, of both kinds, from every event.
void UnregisterAppEventObject(const void* obj);

// Reserves Count consecutive run-time numbers and returns the last one (Count 0 reserves nothing
// and returns the number before the next free one).
int AllocAppEventIds(int count);
// Reserves one number per variable; the first variable gets the lowest. Returns the last number.
int AssignAppEventIds(const std::vector<int*>& vars);

// Calls the handlers of Id on the calling thread: the plain ones, then, unless one set Stop, the
// id-receiving ones; each list from the handler registered last (AsLast) to the first. Returns the
// Result that the handlers left (0 when there are none). Exceptions of handlers are discarded.
//
// The walk covers the handlers present when it began: one removed during the walk before its turn
// is not called, one added during the walk is not called in it. While the program terminates,
// walks on threads other than the main thread stop before their next handler.
int FireAppEvent(int id, void* data = nullptr);
// Queues the event for the hub's delivery thread and returns at once. Data must stay valid until
// the event is delivered (or dropped by the terminating event).
void PostAppEvent(int id, void* data = nullptr);
// The same, for data that must live until the handlers ran: Owner (which keeps Data valid) is
// freed on the delivery thread after the event was fired, or when the queue drops the event.
void PostAppEventOwned(int id, void* data, std::unique_ptr<TObject> owner);

namespace detail {
// For the typed facade: the main thread's check and its call queue (foundation/threads).
bool AppEventOnMainThread();
void QueueAppEventCall(std::function<void()> call);
}  // namespace detail

// Where a typed subscriber runs: on the thread that fires, or always on the main thread (a fire or
// a delivery on another thread hands the subscriber a copy of the data through the main thread's
// queue, in firing order).
enum class TAppEventThread { Caller, Main };

// A typed face of one event number: the data travels as TData, not as a void pointer. Declared
// beside its number in app_event_ids.h.
template <class TData, int Id>
class TAppEvent {
public:
    static constexpr int Number = Id;
    using THandler = std::function<void(TData& data, int& result)>;

    // At once on this thread; the result the handlers left.
    static int Fire(TData& data) { return FireAppEvent(Id, &data); }
    // Queued for the hub's delivery thread with a copy of Data, which lives until the handlers ran.
    static void Post(TData data) {
        auto owner = std::make_unique<TOwned>(std::move(data));
        void* p = &owner->Data;
        PostAppEventOwned(Id, p, std::move(owner));
    }
    // First: runs before the subscribers there are; otherwise after them (registration order).
    static void Subscribe(const void* obj, std::string tag, THandler handler,
                          TAppEventThread where = TAppEventThread::Main, bool first = false) {
        RegisterAppEvent(Id,
                         AppEventProc(obj, std::move(tag),
                                      [handler = std::move(handler), where](void* d, bool&, int& result) {
                                          if (!d || !handler) return;
                                          TData& data = *static_cast<TData*>(d);
                                          if (where == TAppEventThread::Caller || detail::AppEventOnMainThread()) {
                                              handler(data, result);
                                              return;
                                          }
                                          detail::QueueAppEventCall([handler, copy = data]() mutable {
                                              int ignored = 0;
                                              handler(copy, ignored);
                                          });
                                      }),
                         first);
    }
    static void Unsubscribe(const void* obj, std::string tag) {
        UnregisterAppEvent(Id, AppEventProc(obj, std::move(tag), nullptr));
    }

private:
    struct TOwned : TObject {
        explicit TOwned(TData data) : Data(std::move(data)) {}
        TData Data;
    };
};

// Takes Obj and frees it at the end of the program (at once when the program already terminates).
void FreeAtExit(std::unique_ptr<TObject> obj);

// The hub's end-of-program step: frees the objects given to FreeAtExit (the last given first) and
// the handler lists. Runs by itself at exit when nobody called it before; later fires deliver nothing.
void FinalizeAppEvents();

namespace detail {
// Test support: true while a delivery thread runs; the number of delivery threads started so far.
bool AppEventDeliveryThreadRunning();
int AppEventDeliveryThreadsStarted();
// Test support: back to the state of a fresh program (registries, counter, exit list, queue).
// Call only while no delivery thread runs.
void ResetAppEventsForTests();
}  // namespace detail

}  // namespace orvik
