/*
 * Runs a background thread that wakes at intervals, frees objects whose delay has passed and fires
 * the timer tick event, whose handlers run on that same thread. Main-thread ticks are built on
 * that event: a handler passes the tick on through a posted call, merging those a busy main thread
 * missed. StartAppEvents registers the handlers that start the timer at the first idle moment and
 * signal termination; AppEventsIdle fires the former. StopAppEvents undoes this in a fixed order.
 * The thread, the free list and the tick handlers each have a lock of their own.
 */
#include "projects/model/app_timer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/core/base.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/termination_event.h"
#include "foundation/threads/waits.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {

// Either signal is enough: the state flag or the termination event.
bool Ending() { return (AppState.load() & asTerminating) != 0 || AppTerminationSet(); }

// ---- the delayed-free list ----

struct TAsyncFreeEntry {
    int32_t RemainingMs;
    std::unique_ptr<TObject> Obj;
};

// Allocated once and never destroyed, as is the list, so a late FreeAsync during exit still finds
// both.
std::mutex& FreeLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<TAsyncFreeEntry>& FreeList() {
    static auto* l = new std::vector<TAsyncFreeEntry>;
    return *l;
}

// ---- the timer thread ----

class TAppTimerThread : public TThread {
public:
    // Shared so that the wake callback can hold it weakly: input arriving after the thread object
    // is gone then does nothing.
    TAppTimerThread() : FWake(std::make_shared<TEvent>()) {
        RegisterAppEvent(AppEventTerminating, AppEventProc(this, "timer", [this](void*, bool&, int&) { Terminate(); }));
        RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "timer", [this](void*, bool&, int&) { FActive = false; }));
        RegisterAppEvent(AppEventProjectOpened, AppEventProc(this, "timer", [this](void*, bool&, int&) { FActive = true; }));
    }
    ~TAppTimerThread() override { UnregisterAppEventObject(this); }

    // Stops growing just past the threshold, so it can't overflow however long the program stays
    // in the background.
    std::atomic<int32_t> BackgroundTime{0};

protected:
    void Execute() override {
        while (!Terminated() && !Ending()) {
            // Copied anew each round, so changed intervals apply from the next wait.
            const TAppTimerIntervals in = AppTimerIntervals();
            uint32_t wait = in.TickMs;
            if (BackgroundTime.load() > in.ThresholdMs) {
                wait = in.BackgroundMs;
                // The first key or mouse input in the program wakes the timer.
                if (const auto& hook = AppTimerHooks().WakeOnUserInput) {
                    std::weak_ptr<TEvent> weak = FWake;
                    hook([weak] {
                        if (auto e = weak.lock()) e->SetEvent();
                    });
                }
            }
            FWake->WaitFor(wait);
            // Comes before the tick checks, so delayed objects are freed even while ticks are held
            // back.
            ProcessAsyncFree(false);
            // Checked again because termination may have come during the wait, and no tick may
            // follow it.
            if (Terminated() || Ending()) break;
            if (!AppTimerFiresIn(AppState.load()) || !FActive) continue;
            if (auto project = GetActiveCustomProject(); project && (project->State & psOpening)) continue;
            const auto& active = AppTimerHooks().IsApplicationActive;
            // With the default values, 600 background ticks bring the count to exactly 300000,
            // which isn't yet above the threshold; the 601st makes it 300500 and the next wait is
            // the long one. An active application resets it to 0.
            if (!active || active()) BackgroundTime = 0;
            else if (BackgroundTime.load() <= in.ThresholdMs) BackgroundTime += int32_t(in.TickMs);
            FireAppEvent(AppEventTimerTick, this);
        }
        // If the timer was stopped without the program ending, this is an ordinary round and
        // entries not yet due stay in the list.
        ProcessAsyncFree(Ending());
    }
    void TerminatedSet() override { FWake->SetEvent(); }

private:
    std::shared_ptr<TEvent> FWake;
    // True from the start, so ticks also run before a first project is opened.
    std::atomic<bool> FActive{true};
};

std::mutex gTimerLock;
std::unique_ptr<TAppTimerThread> gTimer;

// ---- main-thread ticks ----

struct TMainTick {
    std::function<void(int)> OnTick;
    std::function<void()> OnTimerThread;
    std::atomic<int> Waiting{0};  // ticks since the posted call was made; 0: none posted
};

// Its address identifies the main-thread tick handlers as a group; the owner's address, written as
// the handler's name, tells them apart.
const char kMainTickTag = 0;
// The handlers by owner (the posted calls hold them weakly).
std::mutex gMainTicksLock;
std::map<const void*, std::shared_ptr<TMainTick>>& MainTicks() {
    static auto* m = new std::map<const void*, std::shared_ptr<TMainTick>>;
    return *m;
}
std::string MainTickName(const void* owner) { return std::to_string(reinterpret_cast<uintptr_t>(owner)); }

// ---- TAppEvents ----

const char kAppEventsTag = 0;
bool gAppEventsStarted = false;

}  // namespace

TAppTimerIntervals& AppTimerIntervals() {
    static TAppTimerIntervals i;
    return i;
}

TAppTimerHooks& AppTimerHooks() {
    static TAppTimerHooks h;
    return h;
}

bool AppTimerFiresIn(uint16_t state) {
    return (state & asStarted) && !(state & (asProjectOpening | asTerminating));
}

void StartAppTimer() {
    std::lock_guard lock(gTimerLock);
    if (gTimer) return;
    gTimer = std::make_unique<TAppTimerThread>();
    gTimer->Start();
}

// The thread object is moved out under the lock but waited for without it, so a tick handler that
// calls AppTimerRunning or AppTimerBackgroundTime can't deadlock with the stop.
void StopAppTimer() {
    std::unique_ptr<TAppTimerThread> timer;
    {
        std::lock_guard lock(gTimerLock);
        timer = std::move(gTimer);
    }
    if (!timer) return;
    timer->Terminate();
    // A handler of the tick may be waiting for the main thread.
    timer->WaitForNoThrow();
}

bool AppTimerRunning() {
    std::lock_guard lock(gTimerLock);
    return bool(gTimer);
}

int32_t AppTimerBackgroundTime() {
    std::lock_guard lock(gTimerLock);
    return gTimer ? gTimer->BackgroundTime.load() : 0;
}

// Registering an owner again replaces its handlers. The map holds the lasting strong reference, so
// removing the entry disarms both the event handler and a posted call. The onTick function must
// not be empty, as it is called unchecked.
void RegisterMainThreadTick(const void* owner, std::function<void(int)> onTick, std::function<void()> onTimerThread) {
    UnregisterMainThreadTick(owner);
    auto tick = std::make_shared<TMainTick>();
    tick->OnTick = std::move(onTick);
    tick->OnTimerThread = std::move(onTimerThread);
    {
        std::lock_guard lock(gMainTicksLock);
        MainTicks()[owner] = tick;
    }
    std::weak_ptr<TMainTick> weak = tick;
    RegisterAppEvent(AppEventTimerTick, AppEventProc(&kMainTickTag, MainTickName(owner), [weak](void*, bool&, int&) {
                         auto t = weak.lock();
                         if (!t) return;
                         if (t->OnTimerThread) t->OnTimerThread();
                         if (IsMainThread()) {
                             t->OnTick(1);
                             return;
                         }
                         // A main thread that is busy gets one call for the ticks it missed.
                         if (t->Waiting.fetch_add(1) > 0) return;
                         // Reached only by the tick that raised Waiting from 0. If three ticks
                         // come while the main thread is busy, the first posts and the others just
                         // count; the call then runs OnTick(3).
                         TThread::ForceQueue(nullptr, [weak] {
                             auto t = weak.lock();
                             if (!t) return;
                             // The count is reset before OnTick runs, so a tick arriving meanwhile
                             // posts a new call. The local reference keeps the entry alive even if
                             // OnTick unregisters its owner.
                             t->OnTick(t->Waiting.exchange(0));
                         });
                     }));
}

void UnregisterMainThreadTick(const void* owner) {
    UnregisterAppEvent(AppEventTimerTick, AppEventProc(&kMainTickTag, MainTickName(owner), nullptr));
    std::shared_ptr<TMainTick> gone;  // freed outside the lock
    // Declared after the pointer above and therefore released first; destructors of captured
    // objects may then call back into these functions.
    std::lock_guard lock(gMainTicksLock);
    if (auto it = MainTicks().find(owner); it != MainTicks().end()) {
        gone = std::move(it->second);
        MainTicks().erase(it);
    }
}

// A null object is ignored. Even a delay of 0 waits for the next round, unless the program is
// ending, when the destructor runs on the calling thread.
void FreeAsync(std::unique_ptr<TObject> obj, int32_t delayMs) {
    if (!obj) return;
    if (Ending()) return;  // freed here, at once
    std::lock_guard lock(FreeLock());
    FreeList().push_back({delayMs, std::move(obj)});
}

void ProcessAsyncFree(bool all) {
    std::vector<std::unique_ptr<TObject>> due;
    {
        std::lock_guard lock(FreeLock());
        auto& list = FreeList();
        // Runs backwards so that erasing an entry doesn't shift those still to be visited.
        for (size_t i = list.size(); i-- > 0;) {
            // Each round counts as 500 ms, however long the wait was. A delay of 1200 goes to 700,
            // 200 and -300, so the object is freed in the third round.
            list[i].RemainingMs -= AppTimerIntervalMs;
            if (!all && list[i].RemainingMs > 0) continue;
            due.push_back(std::move(list[i].Obj));
            list.erase(list.begin() + std::ptrdiff_t(i));
        }
    }
    // Freed outside the lock: a destructor may hand over another object.
    due.clear();
}

int AsyncFreeCount() {
    std::lock_guard lock(FreeLock());
    return int(FreeList().size());
}

void StartAppEvents() {
    if (gAppEventsStarted) return;
    gAppEventsStarted = true;
    // Clears a signal left from before, which would otherwise make the timer thread end at once.
    AppTerminationEvent().ResetEvent();
    RegisterAppEvent(AppEventTerminating, AppEventProc(&kAppEventsTag, "terminating", [](void*, bool&, int&) {
                         AppTerminationEvent().SetEvent();
                     }));
    RegisterAppEvent(AppEventFirstIdle, AppEventProc(&kAppEventsTag, "started", [](void*, bool&, int&) {
                         StartAppTimer();
                     }));
}

void AppEventsIdle(void* application, const std::function<void()>& removeHandler) {
    if (!(AppState.load() & asMainFormUp)) return;
    // Removed before the event fires, so that an idle round during its handlers can't fire it a
    // second time.
    if (removeHandler) removeHandler();
    // Set before the event, so its handlers already see the program as started; AppTimerFiresIn
    // allows no tick without this flag.
    AppState.fetch_or(asStarted);
    FireAppEvent(AppEventFirstIdle, application);
}

void StopAppEvents() {
    if (!gAppEventsStarted) return;
    gAppEventsStarted = false;
    // Unregistered first, so that a first-idle event can't start the timer again after the stop.
    UnregisterAppEventObject(&kAppEventsTag);
    StopAppTimer();
    // With the thread gone, no other round of the timer will come for the entries still waiting.
    ProcessAsyncFree(true);
    // The program is over; a process that goes on (tests) waits normally again.
    AppTerminationEvent().ResetEvent();
}

}  // namespace orvik
