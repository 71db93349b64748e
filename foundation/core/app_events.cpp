#include "foundation/core/app_events.h"
#include "foundation/core/app_event_counts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "foundation/core/shared_lock.h"
#include "foundation/threads/thread.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

bool Terminating() { return (AppState.load() & asTerminating) != 0; }

// How many handlers each object has in all lists: removing the handlers of an object that has
// none (most objects that unregister at their end) looks at no list.
struct TObjectCounts {
    std::mutex Lock;
    std::unordered_map<const void*, int> Counts;

    void Change(const void* obj, int delta) {
        if (delta == 0) return;
        std::lock_guard lock(Lock);
        auto it = Counts.try_emplace(obj, 0).first;
        it->second += delta;
        if (it->second <= 0) Counts.erase(it);
    }
    int Of(const void* obj) {
        std::lock_guard lock(Lock);
        auto it = Counts.find(obj);
        return it == Counts.end() ? 0 : it->second;
    }
};

// One handler list of one event. Every operation takes the list's lock for its own step only, so
// no lock is held while a handler runs. Removing a handler waits until no other thread is inside
// it any more, so that its object may be freed right after (a handler removing itself from its
// own call does not wait for itself).
template <class H>
class TAppMethodList {
public:
    explicit TAppMethodList(std::shared_ptr<TObjectCounts> counts) : FCounts(std::move(counts)) {}

    struct TEntry {
        explicit TEntry(const H& h) : Handler(h) {}
        H Handler;
        std::mutex CallLock;  // guards Removed's change and Callers
        std::condition_variable CallEnded;
        std::atomic<bool> Removed{false};
        std::vector<std::thread::id> Callers;  // the threads inside Handler now

        bool Enter() {
            std::lock_guard lock(CallLock);
            if (Removed.load()) return false;
            Callers.push_back(std::this_thread::get_id());
            return true;
        }
        void Leave() {
            {
                std::lock_guard lock(CallLock);
                auto it = std::find(Callers.begin(), Callers.end(), std::this_thread::get_id());
                if (it != Callers.end()) Callers.erase(it);
            }
            CallEnded.notify_all();
        }
        void MarkRemoved() {
            std::lock_guard lock(CallLock);
            Removed = true;
        }
        void WaitForOtherCallers() {
            const std::thread::id self = std::this_thread::get_id();
            std::unique_lock lock(CallLock);
            auto othersInside = [&] {
                return std::any_of(Callers.begin(), Callers.end(), [&](std::thread::id id) { return id != self; });
            };
            while (othersInside()) {
                if (IsMainThread()) {
                    // A handler on another thread may wait for the main thread's queue.
                    lock.unlock();
                    CheckSynchronize(1);
                    lock.lock();
                } else {
                    CallEnded.wait_for(lock, std::chrono::milliseconds(10));
                }
            }
        }
    };

    void Add(const H& handler, bool asLast) {
        std::lock_guard lock(FLock);
        auto it = std::find_if(FEntries.begin(), FEntries.end(),
                               [&](const auto& e) { return e->Handler.SameAs(handler); });
        std::shared_ptr<TEntry> entry;
        if (it != FEntries.end()) {
            entry = *it;
            FEntries.erase(it);
        } else {
            entry = std::make_shared<TEntry>(handler);
            FCounts->Change(handler.Obj, 1);  // under the list's lock: a count never runs behind its list
        }
        if (asLast)
            FEntries.push_back(std::move(entry));
        else
            FEntries.insert(FEntries.begin(), std::move(entry));
    }

    void Remove(const H& handler) {
        std::shared_ptr<TEntry> removed;
        {
            std::lock_guard lock(FLock);
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
                if ((*it)->Handler.SameAs(handler)) {
                    removed = *it;
                    removed->MarkRemoved();
                    FEntries.erase(it);
                    FCounts->Change(handler.Obj, -1);
                    break;
                }
            }
        }
        if (removed) removed->WaitForOtherCallers();
    }

    void RemoveObject(const void* obj) {
        std::vector<std::shared_ptr<TEntry>> removed;
        {
            std::lock_guard lock(FLock);
            for (size_t i = FEntries.size(); i-- > 0;) {
                if (FEntries[i]->Handler.Obj == obj) {
                    FEntries[i]->MarkRemoved();
                    removed.push_back(FEntries[i]);
                    FEntries.erase(FEntries.begin() + i);
                }
            }
            FCounts->Change(obj, -int(removed.size()));
        }
        for (const auto& entry : removed) entry->WaitForOtherCallers();
    }

    // Walks the handlers present at the start, from the last to the first. A handler removed before
    // its turn is skipped; one added meanwhile belongs to the next walk. Any change of the list
    // during the walk leaves the other handlers' turns as they were.
    template <class... Args>
    void CallHandlers(void* data, bool& stop, int& result, Args... idArg) {
        std::vector<std::shared_ptr<TEntry>> snapshot;
        {
            std::lock_guard lock(FLock);
            snapshot = FEntries;
        }
        for (size_t i = snapshot.size(); i-- > 0;) {
            TEntry& entry = *snapshot[i];
            if (Terminating() && !IsMainThread()) return;
            if (!entry.Enter()) continue;
            try {
                entry.Handler.Call(data, stop, result, idArg...);
            } catch (...) {
                // A handler's failure is its own business; the other handlers still get the event.
            }
            entry.Leave();
            if (stop) return;
        }
    }

private:
    std::shared_ptr<TObjectCounts> FCounts;
    std::mutex FLock;
    std::vector<std::shared_ptr<TEntry>> FEntries;
};

using TPlainList = TAppMethodList<TAppEventHandler>;
using TIdList = TAppMethodList<TAppEventIdHandler>;

struct TEventRec {
    std::shared_ptr<TPlainList> Plain;
    std::shared_ptr<TIdList> Ids;
};

// Item N belongs to event N (fixed registry) or to event 10000 + N (run-time registry).
struct TRegistry {
    std::recursive_mutex Lock;
    std::vector<TEventRec> Items;

    void SetMinCount(size_t n) {
        if (Items.size() < n) Items.resize(n);
    }
};

struct TRegistries {
    TRegistry Fixed;
    TRegistry RunTime;
    // Shared with the lists, which may outlive the registries in a walk.
    std::shared_ptr<TObjectCounts> Counts = std::make_shared<TObjectCounts>();
};

// Guarded by the shared-variable lock.
std::shared_ptr<TRegistries> GRegistries;
// Guarded by the run-time registry's lock.
int GNextRunTimeId = FirstRunTimeAppEventId;

std::atomic<uint64_t> GHandledSerial{0};
// The routine events' numbers (few: a fixed table read without a lock); 0 marks a free place.
std::array<std::atomic<int>, 8> GRoutineIds{};

bool IsRoutine(int id) {
    for (const auto& routine : GRoutineIds)
        if (routine.load(std::memory_order_relaxed) == id) return true;
    return false;
}

// Runs the end-of-program step at exit for programs that did not call FinalizeAppEvents. Made on
// the first use of the hub, so it runs before the statics made until then are destroyed.
struct TFinalizer {
    ~TFinalizer() { FinalizeAppEvents(); }
};
void EnsureFinalizer() { static TFinalizer finalizer; }

std::shared_ptr<TRegistries> GetRegistries(bool create) {
    TSharedVarsLock lock;
    if (!GRegistries && create) {
        EnsureFinalizer();
        GRegistries = std::make_shared<TRegistries>();
    }
    return GRegistries;
}

// The registry and index of Id.
TRegistry& Select(TRegistries& regs, int id, size_t& index) {
    if (id < 10000) {
        index = static_cast<size_t>(id);
        return regs.Fixed;
    }
    index = static_cast<size_t>(id - 10000);
    return regs.RunTime;
}

template <class H, class L>
void RegisterOne(int id, const H& handler, bool asLast, std::shared_ptr<L> TEventRec::*member) {
    if (id <= 0 || Terminating()) return;
    auto regs = GetRegistries(true);
    size_t index;
    TRegistry& reg = Select(*regs, id, index);
    std::shared_ptr<L> list;
    {
        std::lock_guard lock(reg.Lock);
        reg.SetMinCount(index + 1);
        auto& slot = reg.Items[index].*member;
        if (!slot) slot = std::make_shared<L>(regs->Counts);
        list = slot;
    }
    list->Add(handler, asLast);
}

template <class H, class L>
void UnregisterOne(int id, const H& handler, std::shared_ptr<L> TEventRec::*member) {
    if (id <= 0) return;
    auto regs = GetRegistries(false);
    if (!regs) return;
    size_t index;
    TRegistry& reg = Select(*regs, id, index);
    std::shared_ptr<L> list;
    {
        std::lock_guard lock(reg.Lock);
        if (index < reg.Items.size()) list = reg.Items[index].*member;
    }
    if (list) list->Remove(handler);
}

// ---- posting ----

class TNotifyAppEventThread;

// The queue and the delivery thread variable, guarded together by the shared-variable lock so that
// a post either reaches the running thread or starts a new one. Never destroyed: a delivery thread
// may outlive the statics.
struct TPostedEvent {
    int Id = 0;
    void* Data = nullptr;
    std::unique_ptr<TObject> Owner;  // keeps Data alive until the event was fired or dropped
};

struct TPostState {
    std::deque<TPostedEvent> Queue;
    TNotifyAppEventThread* Thread = nullptr;
    std::atomic<int> ThreadsStarted{0};
};

TPostState& Posts() {
    static auto* state = new TPostState;
    return *state;
}

class TNotifyAppEventThread : public TThread {
public:
    TNotifyAppEventThread() {
        SetFreeOnTerminate(true);
        // Events still waiting when the program terminates are not delivered any more.
        RegisterAppEvent(AppEventTerminating, AppEventProc(this, "clear-queue", [](void*, bool&, int&) {
                             std::deque<TPostedEvent> dropped;  // its owners are freed outside the lock
                             {
                                 TSharedVarsLock lock;
                                 dropped.swap(Posts().Queue);
                             }
                         }),
                         false);
    }
    ~TNotifyAppEventThread() override { UnregisterAppEventObject(this); }

protected:
    void Execute() override {
        for (;;) {
            TPostedEvent item;
            {
                TPostState& posts = Posts();
                TSharedVarsLock lock;
                if (posts.Queue.empty()) {
                    posts.Thread = nullptr;
                    return;
                }
                item = std::move(posts.Queue.front());
                posts.Queue.pop_front();
            }
            FireAppEvent(item.Id, item.Data);
        }
    }
};

// ---- exit list ----

std::vector<std::unique_ptr<TObject>>* GExitList = nullptr;  // guarded by the shared-variable lock

void FreeExitList() {
    std::vector<std::unique_ptr<TObject>>* list;
    {
        TSharedVarsLock lock;
        list = std::exchange(GExitList, nullptr);
    }
    if (!list) return;
    while (!list->empty()) list->pop_back();  // the last given is freed first
    delete list;
}

void FreeRegistries() {
    std::shared_ptr<TRegistries> regs;
    {
        TSharedVarsLock lock;
        regs = std::move(GRegistries);
    }
    if (!regs) return;
    for (TRegistry* reg : {&regs->Fixed, &regs->RunTime}) {
        std::lock_guard lock(reg->Lock);
        reg->Items.clear();
    }
}

}  // namespace

void RegisterAppEvent(int id, const TAppEventHandler& handler, bool asLast) {
    RegisterOne(id, handler, asLast, &TEventRec::Plain);
}

void RegisterAppEvents(const TAppEventIdHandler& handler, const std::vector<int>& ids, bool asLast) {
    for (int id : ids) RegisterOne(id, handler, asLast, &TEventRec::Ids);
}

void UnregisterAppEvent(int id, const TAppEventHandler& handler) { UnregisterOne(id, handler, &TEventRec::Plain); }

void UnregisterAppEvents(const TAppEventIdHandler& handler, const std::vector<int>& ids) {
    if (!ids.empty()) {
        for (int id : ids) UnregisterOne(id, handler, &TEventRec::Ids);
        return;
    }
    auto regs = GetRegistries(false);
    if (!regs) return;
    int last;
    {
        std::lock_guard lock(regs->RunTime.Lock);
        last = GNextRunTimeId - 1;
    }
    for (int id = 1; id <= last; ++id) UnregisterOne(id, handler, &TEventRec::Ids);
}

void UnregisterAppEventsAll(const TAppEventIdHandler& handler) { UnregisterAppEvents(handler, {}); }

void UnregisterAppEventObject(const void* obj) {
    auto regs = GetRegistries(false);
    if (!regs) return;
    if (regs->Counts->Of(obj) == 0) return;
    // The lists are taken under the registry's lock and emptied outside it: the removal waits for
    // handlers running on other threads, which may fire or register events meanwhile.
    std::vector<TEventRec> lists;
    for (TRegistry* reg : {&regs->Fixed, &regs->RunTime}) {
        std::lock_guard lock(reg->Lock);
        for (const TEventRec& rec : reg->Items)
            if (rec.Plain || rec.Ids) lists.push_back(rec);
    }
    for (const TEventRec& rec : lists) {
        if (rec.Plain) rec.Plain->RemoveObject(obj);
        if (rec.Ids) rec.Ids->RemoveObject(obj);
    }
}

int AllocAppEventIds(int count) {
    auto regs = GetRegistries(true);
    std::lock_guard lock(regs->RunTime.Lock);
    GNextRunTimeId += count;
    int result = GNextRunTimeId - 1;
    if (result >= 10000) regs->RunTime.SetMinCount(static_cast<size_t>(result - 10000) + 1);
    return result;
}

int AssignAppEventIds(const std::vector<int*>& vars) {
    if (vars.empty()) return 0;
    int last = AllocAppEventIds(static_cast<int>(vars.size()));
    int id = last - static_cast<int>(vars.size()) + 1;
    for (int* v : vars) {
        if (v) *v = id;
        ++id;
    }
    return last;
}

int FireAppEvent(int id, void* data) {
    if (id <= 0) return 0;
    auto regs = GetRegistries(true);
    size_t index;
    TRegistry& reg = Select(*regs, id, index);
    TEventRec rec;
    {
        std::lock_guard lock(reg.Lock);
        if (index == 0 || index >= reg.Items.size()) return 0;
        rec = reg.Items[index];
    }
    bool stop = false;
    int result = 0;
    if (rec.Plain) rec.Plain->CallHandlers(data, stop, result);
    if (!stop && rec.Ids) rec.Ids->CallHandlers(data, stop, result, id);
    if (id != AppEventTimerTick && !IsRoutine(id)) ++GHandledSerial;
    return result;
}

void PostAppEvent(int id, void* data) { PostAppEventOwned(id, data, nullptr); }

void PostAppEventOwned(int id, void* data, std::unique_ptr<TObject> owner) {
    TPostState& posts = Posts();
    TSharedVarsLock lock;
    posts.Queue.push_back(TPostedEvent{id, data, std::move(owner)});
    if (posts.Thread) return;
    auto thread = std::make_unique<TNotifyAppEventThread>();
    thread->Start();
    posts.Thread = thread.release();  // frees itself when it ends
    ++posts.ThreadsStarted;
}

void FreeAtExit(std::unique_ptr<TObject> obj) {
    if (!obj) return;
    if (Terminating()) return;  // obj is freed here
    TSharedVarsLock lock;
    EnsureFinalizer();
    if (!GExitList) GExitList = new std::vector<std::unique_ptr<TObject>>();
    GExitList->push_back(std::move(obj));
}

void FinalizeAppEvents() {
    FreeExitList();
    FreeRegistries();
}

uint64_t AppEventsHandledSerial() { return GHandledSerial.load(); }

void SetAppEventRoutine(int id, bool routine) {
    if (id <= 0) return;
    if (!routine) {
        for (auto& place : GRoutineIds) {
            int expected = id;
            place.compare_exchange_strong(expected, 0);
        }
        return;
    }
    if (IsRoutine(id)) return;
    for (auto& place : GRoutineIds) {
        int expected = 0;
        if (place.compare_exchange_strong(expected, id)) return;
    }
    // More routine events than places: this one keeps counting, which costs only a needless update.
}

void NoteAppStateChanged() { ++GHandledSerial; }

namespace detail {

bool AppEventOnMainThread() { return IsMainThread(); }

void QueueAppEventCall(std::function<void()> call) {
    TThread::ForceQueue(nullptr, [call = std::move(call)] {
        call();
        ++GHandledSerial;
    });
}

bool AppEventDeliveryThreadRunning() {
    TSharedVarsLock lock;
    return Posts().Thread != nullptr;
}

int AppEventDeliveryThreadsStarted() { return Posts().ThreadsStarted.load(); }

int AppEventHandlersOf(const void* obj) {
    auto regs = GetRegistries(false);
    return regs ? regs->Counts->Of(obj) : 0;
}

void ResetAppEventsForTests() {
    FinalizeAppEvents();
    std::deque<TPostedEvent> dropped;
    {
        TSharedVarsLock lock;
        dropped.swap(Posts().Queue);
    }
    dropped.clear();
    for (auto& routine : GRoutineIds) routine = 0;
    TSharedVarsLock lock;
    GNextRunTimeId = FirstRunTimeAppEventId;
}

}  // namespace detail

}  // namespace orvik
