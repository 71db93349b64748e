#include "foundation/lists/containers.h"

#include "foundation/core/helpers.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace orvik {

namespace {

[[noreturn]] void IndexError(int index) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "List index (%d) out of bounds", index);
    throw EStringListError(buf);
}

[[noreturn]] void CountError(int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "List count (%d) out of bounds", n);
    throw EStringListError(buf);
}

}  // namespace

// ---- TqxList ---------------------------------------------------------------------------------

void TqxList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
}

int TqxList::Add(void* item) {
    FItems.push_back(item);
    return Count() - 1;
}

void TqxList::Clear() {
    FItems.clear();
    FItems.shrink_to_fit();
}

void TqxList::Delete(int index) {
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TqxList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void* TqxList::Extract(void* item) {
    int i = IndexOf(item);
    if (i < 0) return nullptr;
    FItems.erase(FItems.begin() + i);
    return item;
}

void* TqxList::First() const {
    return Get(0);
}

void* TqxList::Get(int index) const {
    CheckIndex(index);
    return FItems[size_t(index)];
}

int TqxList::IndexOf(const void* item) const {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TqxList::Insert(int index, void* item) {
    if (index < 0 || index > Count()) IndexError(index);
    FItems.insert(FItems.begin() + index, item);
}

void* TqxList::Last() const {
    return Get(Count() - 1);
}

void TqxList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void* item = FItems[size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

void TqxList::Put(int index, void* item) {
    CheckIndex(index);
    FItems[size_t(index)] = item;
}

int TqxList::Remove(const void* item) {
    int i = IndexOf(item);
    if (i >= 0) FItems.erase(FItems.begin() + i);
    return i;
}

void TqxList::Pack() {
    std::erase(FItems, nullptr);
}

void TqxList::SetCapacity(int n) {
    if (n < Count()) CountError(n);
    if (size_t(n) > FItems.capacity())
        FItems.reserve(size_t(n));
    else
        FItems.shrink_to_fit();
}

void TqxList::SetCount(int n) {
    if (n < 0) CountError(n);
    FItems.resize(size_t(n), nullptr);
}

void TqxList::Sort(const TListSortCompare& compare) {
    if (!compare) return;
    std::stable_sort(FItems.begin(), FItems.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

int TqxList::AddIfMissing(void* item) {
    int i = IndexOf(item);
    return i >= 0 ? i : Add(item);
}

void TIFPList::AddList(const IPtr<IFPList>& list) {
    if (!list) return;
    int n = list->GetCount();  // the same list may be given: add its items once
    for (int i = 0; i < n; ++i) Add(list->Get(i));
}

IPtr<IFPList> NewList() {
    return IPtr<IFPList>(new TIFPList());
}

// ---- TqxInterfaceList ------------------------------------------------------------------------

using TGuard = std::lock_guard<std::recursive_mutex>;

TqxInterfaceList::~TqxInterfaceList() {
    TGuard g(FLock);
    FItems.clear();
}

void TqxInterfaceList::CheckIndex(int index) const {
    if (index < 0 || index >= int(FItems.size())) IndexError(index);
}

IFPInterfaceList::TItem TqxInterfaceList::Get(int index) const {
    TGuard g(FLock);
    CheckIndex(index);
    return FItems[size_t(index)];
}

int TqxInterfaceList::GetCapacity() const {
    TGuard g(FLock);
    return int(FItems.capacity());
}

int TqxInterfaceList::GetCount() const {
    TGuard g(FLock);
    return int(FItems.size());
}

void TqxInterfaceList::Put(int index, const TItem& item) {
    TItem old;  // released after the lock is left
    TGuard g(FLock);
    CheckIndex(index);
    old = std::exchange(FItems[size_t(index)], item);
}

void TqxInterfaceList::SetCapacity(int n) {
    TGuard g(FLock);
    if (n < int(FItems.size())) CountError(n);
    if (size_t(n) > FItems.capacity()) FItems.reserve(size_t(n));
}

void TqxInterfaceList::SetCount(int n) {
    std::vector<TItem> dropped;
    TGuard g(FLock);
    if (n < 0) CountError(n);
    if (size_t(n) < FItems.size()) {
        dropped.assign(std::make_move_iterator(FItems.begin() + n), std::make_move_iterator(FItems.end()));
    }
    FItems.resize(size_t(n));
}

void TqxInterfaceList::Clear() {
    std::vector<TItem> dropped;
    TGuard g(FLock);
    dropped.swap(FItems);
}

void TqxInterfaceList::Delete(int index) {
    TItem old;
    TGuard g(FLock);
    CheckIndex(index);
    old = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
}

void TqxInterfaceList::Exchange(int index1, int index2) {
    TGuard g(FLock);
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

IFPInterfaceList::TItem TqxInterfaceList::First() const {
    return Get(0);
}

IFPInterfaceList::TItem TqxInterfaceList::Last() const {
    TGuard g(FLock);
    return Get(int(FItems.size()) - 1);
}

int TqxInterfaceList::IndexOf(const TItem& item) const {
    TGuard g(FLock);
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item) return int(i);
    return -1;
}

int TqxInterfaceList::Add(const TItem& item) {
    TGuard g(FLock);
    FItems.push_back(item);
    return int(FItems.size()) - 1;
}

void TqxInterfaceList::Insert(int index, const TItem& item) {
    TGuard g(FLock);
    if (index < 0 || index > int(FItems.size())) IndexError(index);
    FItems.insert(FItems.begin() + index, item);
}

int TqxInterfaceList::Remove(const TItem& item) {
    TItem old;
    TGuard g(FLock);
    int i = IndexOf(item);
    if (i >= 0) {
        old = std::move(FItems[size_t(i)]);
        FItems.erase(FItems.begin() + i);
    }
    return i;
}

void TqxInterfaceList::Assign(const IPtr<IFPInterfaceList>& list) {
    if (list.get() == this) return;
    // A snapshot of the source taken under its own lock, then swapped in under this one: never
    // both locks at once, so two lists assigned to each other cannot deadlock.
    std::vector<TItem> items;
    if (list) items = list->ToArray();
    std::vector<TItem> dropped;
    TGuard g(FLock);
    dropped.swap(FItems);
    FItems = std::move(items);
}

int TqxInterfaceList::AddIfMissing(const TItem& item) {
    TGuard g(FLock);
    int i = IndexOf(item);
    return i >= 0 ? i : Add(item);
}

std::vector<IFPInterfaceList::TItem> TqxInterfaceList::ToArray() const {
    TGuard g(FLock);
    return FItems;
}

IPtr<IFPInterfaceList> NewInterfaceList() {
    return IPtr<IFPInterfaceList>(new TqxInterfaceList());
}

// ---- Timers ----------------------------------------------------------------------------------

using TClock = std::chrono::steady_clock;

// Shared by a timer, the scheduler and the ticks in the main thread's queue, so that a tick that
// outlives its timer finds it dead instead of touching freed memory.
struct TITimer::TState {
    std::recursive_mutex RunLock;  // held while the handler runs and while the timer dies
    bool Alive = true;             // under RunLock
    TNotifyEvent OnTimer;          // under RunLock
    TITimer* Owner = nullptr;
    // Under the scheduler's mutex:
    uint32_t Interval = 0;
    bool Enabled = false;
    bool Pending = false;  // a tick waits in the main thread's queue
    TClock::time_point Due;
};

namespace {

// One thread for all timers: it sleeps until the next due time and queues the ticks into the main
// thread. It ends when no timer is running and is started again by the next one.
class TTimerScheduler {
public:
    using TStatePtr = std::shared_ptr<TITimer::TState>;

    // Never destroyed: timers may still be used by other objects' exit steps, in any order.
    static TTimerScheduler& Get() {
        static TTimerScheduler* scheduler = [] {
            auto* s = new TTimerScheduler;
            std::atexit([] { Get().Stop(); });
            return s;
        }();
        return *scheduler;
    }

    std::mutex Mutex;

    // Call with Mutex held after a timer's Enabled, Interval or life changed.
    void Update(const TStatePtr& state, std::unique_lock<std::mutex>& lock) {
        if (state->Enabled && state->Interval > 0 && state->Alive) {
            state->Due = TClock::now() + std::chrono::milliseconds(state->Interval);
            FActive.insert(state);
            if (!FThreadRunning && !FStopping) {
                FThreadRunning = true;
                TFailureGuard notRunning([this] { FThreadRunning = false; });
                auto* thread = new TTimerThread(*this);
                thread->SetFreeOnTerminate(true);
                thread->Start();
            }
        } else {
            FActive.erase(state);
        }
        FChanged.notify_all();
    }

    // Ran by a tick in the main thread, with Mutex not held.
    static void Tick(const TStatePtr& state) {
        std::unique_lock<std::recursive_mutex> run(state->RunLock);
        {
            std::lock_guard<std::mutex> lock(Get().Mutex);
            state->Pending = false;
            if (!state->Enabled) return;
        }
        if (!state->Alive || !state->OnTimer) return;
        TNotifyEvent handler = state->OnTimer;  // the handler may replace itself
        handler(state->Owner);
    }

private:
    class TTimerThread : public TThread {
    public:
        explicit TTimerThread(TTimerScheduler& owner) : FOwner(owner) {}

    protected:
        void Execute() override { FOwner.Run(*this); }
        // The end of the program stops and joins every thread: the wait in Run must notice it.
        void TerminatedSet() override { FOwner.Wake(); }

    private:
        TTimerScheduler& FOwner;
    };

    // Without Mutex: the thread registry's lock is held here, and a timer that starts this thread
    // holds Mutex while the thread registers, so taking it could deadlock. A wake that falls between
    // Run's check and its wait is lost, which costs at most Run's 250 ms step.
    void Wake() { FChanged.notify_all(); }

    // At the end of the program: stop the thread so that the thread registry does not wait.
    void Stop() {
        std::unique_lock<std::mutex> lock(Mutex);
        FStopping = true;
        FChanged.notify_all();
        FChanged.wait_for(lock, std::chrono::seconds(5), [this] { return !FThreadRunning; });
    }

    // Ends when no timer runs, at the program's end, or when the thread is asked to stop; the
    // next timer that starts then starts a new thread.
    void Run(const TThread& self) {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;) {
            if (FStopping || FActive.empty() || (AppState.load() & asTerminating) || self.Terminated()) break;
            auto now = TClock::now();
            auto next = TClock::time_point::max();
            for (const auto& state : FActive) {
                if (state->Due <= now) {
                    if (!state->Pending) {
                        state->Pending = true;
                        TStatePtr keep = state;
                        TThread::Queue(nullptr, [keep] { Tick(keep); });
                    }
                    // A late tick is not made up for: the next one comes an interval from now.
                    state->Due = now + std::chrono::milliseconds(state->Interval);
                }
                next = std::min(next, state->Due);
            }
            // Wake at least every 250 ms to notice the end of the program.
            next = std::min(next, now + std::chrono::milliseconds(250));
            FChanged.wait_until(lock, next);
        }
        FThreadRunning = false;
        FChanged.notify_all();
    }

    std::condition_variable FChanged;
    std::set<TStatePtr> FActive;
    bool FThreadRunning = false;
    bool FStopping = false;
};

}  // namespace

TITimer::TITimer(uint32_t interval, TNotifyEvent onTimer) : FState(std::make_shared<TState>()) {
    FState->Owner = this;
    FState->OnTimer = std::move(onTimer);
    auto& scheduler = TTimerScheduler::Get();
    std::unique_lock<std::mutex> lock(scheduler.Mutex);
    FState->Interval = interval;
    FState->Enabled = true;
    scheduler.Update(FState, lock);
}

TITimer::~TITimer() {
    // Waits for a handler that runs on another thread; on the handler's own thread (a handler that
    // releases its timer) the lock is re-entrant.
    std::unique_lock<std::recursive_mutex> run(FState->RunLock);
    FState->Alive = false;
    FState->OnTimer = nullptr;
    auto& scheduler = TTimerScheduler::Get();
    std::unique_lock<std::mutex> lock(scheduler.Mutex);
    FState->Enabled = false;
    scheduler.Update(FState, lock);
}

bool TITimer::GetEnabled() const {
    std::lock_guard<std::mutex> lock(TTimerScheduler::Get().Mutex);
    return FState->Enabled;
}

uint32_t TITimer::GetInterval() const {
    std::lock_guard<std::mutex> lock(TTimerScheduler::Get().Mutex);
    return FState->Interval;
}

TNotifyEvent TITimer::GetOnTimer() const {
    std::lock_guard<std::recursive_mutex> run(FState->RunLock);
    return FState->OnTimer;
}

void TITimer::SetEnabled(bool value) {
    auto& scheduler = TTimerScheduler::Get();
    std::unique_lock<std::mutex> lock(scheduler.Mutex);
    if (FState->Enabled == value) return;
    FState->Enabled = value;
    scheduler.Update(FState, lock);
}

void TITimer::SetInterval(uint32_t ms) {
    auto& scheduler = TTimerScheduler::Get();
    std::unique_lock<std::mutex> lock(scheduler.Mutex);
    if (FState->Interval == ms) return;
    FState->Interval = ms;
    scheduler.Update(FState, lock);
}

void TITimer::SetOnTimer(TNotifyEvent handler) {
    std::lock_guard<std::recursive_mutex> run(FState->RunLock);
    FState->OnTimer = std::move(handler);
}

IPtr<IFPTimer> NewTimer(uint32_t interval, TNotifyEvent onTimer) {
    return IPtr<IFPTimer>(new TITimer(interval, std::move(onTimer)));
}

// ---- TAnonymousThread ------------------------------------------------------------------------

TAnonymousThread::TAnonymousThread(TProc proc, void* data, bool freeOnTerminate, bool createSuspended,
                                   TMethodProc method)
    : TThread(4 * 1024 * 1024), Proc(proc), Method(std::move(method)), Data(data) {
    SetFreeOnTerminate(freeOnTerminate);
    if (!createSuspended) Start();
}

TAnonymousThread::~TAnonymousThread() {
    // Execute uses Proc, Method and Data: wait here, before they go.
    if (Started() && !Finished() && !FreeOnTerminate()) WaitForNoThrow();
}

void TAnonymousThread::Execute() {
    if (Proc)
        Proc(this, Data);
    else if (Method)
        Method(this, Data);
}

TAnonymousThread* RunAnonymousThread(TAnonymousThread::TMethodProc method, void* data, bool freeOnTerminate,
                                     bool createSuspended) {
    return new TAnonymousThread(nullptr, data, freeOnTerminate, createSuspended, std::move(method));
}

}  // namespace orvik
