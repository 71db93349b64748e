#include "foundation/threads/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "foundation/core/shared_lock.h"
#include "foundation/core/base.h"
#include "foundation/threads/thread_registry.h"
#include "foundation/threads/waits.h"

namespace orvik {

TThreadID GetCurrentThreadID() { return static_cast<TThreadID>(::syscall(SYS_gettid)); }

// ---- TEvent ----

TEvent::TEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FSignaled(initialState) {}

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignaled = true;
    }
    if (FManualReset)
        FCond.notify_all();
    else
        FCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignaled = false;
}

bool TEvent::WaitFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(FMutex);
    auto ready = [this] { return FSignaled; };
    if (timeoutMs == INFINITE)
        FCond.wait(lock, ready);
    else if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return false;
    if (!FManualReset) FSignaled = false;
    return true;
}

// ---- the main thread's call queue ----

namespace {

struct SyncState {
    bool Done = false;
    std::exception_ptr Error;
};

struct QueueEntry {
    TThread* Thread = nullptr;
    TThreadMethod Method;
    std::shared_ptr<SyncState> Sync;  // set for a call that someone waits for
};

struct MainQueue {
    std::mutex Mutex;
    std::condition_variable Arrived;  // the main thread waits for calls
    std::condition_variable Done;     // synchronising threads wait for their call
    std::deque<QueueEntry> Entries;
    uint64_t Pokes = 0;  // wakes a waiting main thread without a call (a thread has finished)
    std::mutex HookMutex;
    std::function<void()> WakeHook;
};

// Never destroyed: threads and static destructors may still queue calls while the program ends.
MainQueue& GetMainQueue() {
    static auto* q = new MainQueue;
    return *q;
}

void WakeMainThread() {
    MainQueue& q = GetMainQueue();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(q.HookMutex);
        hook = q.WakeHook;
    }
    if (hook) hook();
}

void PostEntry(QueueEntry entry) {
    MainQueue& q = GetMainQueue();
    {
        std::lock_guard<std::mutex> lock(q.Mutex);
        q.Entries.push_back(std::move(entry));
    }
    q.Arrived.notify_all();
    WakeMainThread();
}

// Wakes the main thread if it waits in CheckSynchronize, so a WaitFor there notices a thread's end.
void PokeMainThread() {
    MainQueue& q = GetMainQueue();
    {
        std::lock_guard<std::mutex> lock(q.Mutex);
        ++q.Pokes;
    }
    q.Arrived.notify_all();
}

std::atomic<int> GRunningCount{0};
thread_local TThread* GCurrentThread = nullptr;

// The threads started and not yet ended: an object stays in the list while its Execute and
// OnTerminate run, and leaves it before Finished is set (so its owner may free it after that).
// Never destroyed: threads end after static objects go.
std::recursive_mutex& RegistryLock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
std::vector<TThread*>& Registered() {
    static auto* v = new std::vector<TThread*>;
    return *v;
}
void Unregister(TThread* t) {
    std::lock_guard lock(RegistryLock());
    std::erase(Registered(), t);
}

// The objects of threads that TThread did not start.
TThreadList& ExternalThreads() {
    static auto* list = new TThreadList;
    return *list;
}

}  // namespace

bool CheckSynchronize(uint32_t timeoutMs) {
    if (!IsMainThread(false)) return false;
    MainQueue& q = GetMainQueue();
    std::deque<QueueEntry> batch;
    {
        std::unique_lock<std::mutex> lock(q.Mutex);
        if (q.Entries.empty() && timeoutMs > 0) {
            uint64_t pokes = q.Pokes;
            auto ready = [&q, pokes] { return !q.Entries.empty() || q.Pokes != pokes; };
            if (timeoutMs == INFINITE)
                q.Arrived.wait(lock, ready);
            else
                q.Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        batch.swap(q.Entries);
    }
    if (batch.empty()) return false;
    std::exception_ptr firstError;
    for (QueueEntry& e : batch) {
        std::exception_ptr error;
        try {
            if (e.Method) e.Method();
        } catch (...) {
            error = std::current_exception();
        }
        if (e.Sync) {
            {
                std::lock_guard<std::mutex> lock(q.Mutex);
                // moved, so the waiting thread holds the only reference and frees the exception itself
                e.Sync->Error = std::move(error);
                e.Sync->Done = true;
            }
            q.Done.notify_all();
        } else if (error && !firstError) {
            firstError = error;
        }
    }
    if (firstError) std::rethrow_exception(firstError);
    return true;
}

void SetWakeMainThreadHook(std::function<void()> hook) {
    MainQueue& q = GetMainQueue();
    std::lock_guard<std::mutex> lock(q.HookMutex);
    q.WakeHook = std::move(hook);
}

void TThread::Synchronize(TThread* thread, TThreadMethod method) {
    if (!method) return;
    if (IsMainThread(false)) {
        method();
        return;
    }
    auto state = std::make_shared<SyncState>();
    PostEntry(QueueEntry{thread, std::move(method), state});
    MainQueue& q = GetMainQueue();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(q.Mutex);
        q.Done.wait(lock, [&] { return state->Done; });
        error = std::move(state->Error);
    }
    if (error) std::rethrow_exception(error);
}

void TThread::Queue(TThread* thread, TThreadMethod method) {
    if (!method) return;
    if (IsMainThread(false)) {
        method();
        return;
    }
    PostEntry(QueueEntry{thread, std::move(method), nullptr});
}

void TThread::ForceQueue(TThread* thread, TThreadMethod method) {
    if (!method) return;
    PostEntry(QueueEntry{thread, std::move(method), nullptr});
}

void TThread::RemoveQueuedEvents(TThread* thread) {
    MainQueue& q = GetMainQueue();
    std::deque<QueueEntry> removed;  // destroyed after the lock is left
    std::lock_guard<std::mutex> lock(q.Mutex);
    auto it = std::stable_partition(q.Entries.begin(), q.Entries.end(),
                                    [thread](const QueueEntry& e) { return e.Sync || e.Thread != thread; });
    std::move(it, q.Entries.end(), std::back_inserter(removed));
    q.Entries.erase(it, q.Entries.end());
}

TThread* TThread::CurrentThread() { return GetCurrentThreadObject(); }

// ---- TThread ----

namespace {
constexpr size_t kMinStackSize = 1024 * 1024;
}

TThread::TThread(size_t stackSize) : FStackSize(stackSize) {}

TThread::TThread(ExternalTag) : FExternal(true) {
    FThreadID.store(GetCurrentThreadID());
    FStarted.store(true);
}

TThread::~TThread() {
    if (!FExternal && Started()) {
        if (pthread_equal(FHandle, pthread_self())) {
            // Freed by its own thread (FreeOnTerminate): nobody joins it.
            pthread_detach(FHandle);
        } else {
            if (!Finished()) {
                Terminate();
                WaitForNoThrow();
            }
            JoinOnce();
        }
    }
    RemoveQueuedEvents(this);
}

void TThread::Start() {
    if (FExternal) throw Exception("Cannot call Start on a thread that was not started by TThread");
    if (FStarted.exchange(true)) throw Exception("Cannot call Start on a running or finished thread");
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (FStackSize > 0) pthread_attr_setstacksize(&attr, std::max(FStackSize, kMinStackSize));
    GRunningCount.fetch_add(1);
    {
        std::lock_guard lock(RegistryLock());
        Registered().push_back(this);
    }
    int rc = pthread_create(&FHandle, &attr, &TThread::ThreadProc, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        Unregister(this);
        GRunningCount.fetch_sub(1);
        FStarted.store(false);
        throw Exception(std::string("Thread creation error: ") + std::strerror(rc));
    }
    // The id is known once Start returns. The new thread waits for FRunning before Execute, so a
    // thread that frees itself cannot be gone while this still uses the object; the notify is
    // made under the lock for the same reason.
    std::unique_lock<std::mutex> lock(FStateMutex);
    FStateCond.wait(lock, [this] { return FThreadID.load() != 0; });
    FRunning = true;
    FStateCond.notify_all();
}

void* TThread::ThreadProc(void* self) {
    auto* t = static_cast<TThread*>(self);
    GCurrentThread = t;
    {
        std::unique_lock<std::mutex> lock(t->FStateMutex);
        t->FThreadID.store(GetCurrentThreadID(), std::memory_order_release);
        t->FStateCond.notify_all();
        t->FStateCond.wait(lock, [t] { return t->FRunning; });
    }
    try {
        if (!t->Terminated()) t->Execute();
    } catch (...) {
        std::lock_guard<std::mutex> lock(t->FStateMutex);
        t->FFatalException = std::current_exception();
    }
    try {
        t->DoTerminate();
    } catch (...) {
        std::lock_guard<std::mutex> lock(t->FStateMutex);
        if (!t->FFatalException) t->FFatalException = std::current_exception();
    }
    // Read after DoTerminate: a thread whose last work runs there may decide it only then.
    bool freeIt = t->FreeOnTerminate();
    Unregister(t);
    {
        std::lock_guard<std::mutex> lock(t->FStateMutex);
        t->FFinished.store(true, std::memory_order_release);
        t->FStateCond.notify_all();
    }
    GCurrentThread = nullptr;
    if (freeIt) delete t;
    GRunningCount.fetch_sub(1);
    PokeMainThread();
    return nullptr;
}

void TThread::Terminate() {
    FTerminated.store(true, std::memory_order_release);
    TerminatedSet();
}

void TThread::DoTerminate() {
    if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

int TThread::WaitFor() {
    if (FExternal || !Started()) return ReturnValue();
    if (pthread_equal(FHandle, pthread_self())) throw Exception("A thread cannot wait for itself");
    if (IsMainThread(false)) {
        while (!Finished()) CheckSynchronize(10);
    } else {
        std::unique_lock<std::mutex> lock(FStateMutex);
        FStateCond.wait(lock, [this] { return Finished(); });
    }
    JoinOnce();
    return ReturnValue();
}

void TThread::WaitForNoThrow() noexcept {
    if (FExternal || !Started() || pthread_equal(FHandle, pthread_self())) return;
    // On the main thread the wait runs queued calls; an error of one of them must not leave a
    // destructor (that would abort the program). It is reported and the wait goes on.
    for (;;) {
        try {
            WaitFor();
            return;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvik: error in a queued call while a thread ended: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "orvik: error in a queued call while a thread ended\n");
        }
    }
}

void TThread::JoinOnce() {
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(FStateMutex);
        if (!FJoined) FJoined = join = true;
    }
    if (join) pthread_join(FHandle, nullptr);
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard<std::mutex> lock(FStateMutex);
    return FFatalException;
}

// ---- external threads and the registry ----

TExternalThread::TExternalThread() : TThread(ExternalTag{}) { ExternalThreads().Add(this); }

TExternalThread::~TExternalThread() { ExternalThreads().Remove(this); }

TThread* GetCurrentThreadObject() {
    if (!GCurrentThread) GCurrentThread = new TExternalThread;
    return GCurrentThread;
}

int RunningThreadCount() { return GRunningCount.load(); }

void WaitForThreads(int timeoutMs) {
    // The cap is measured on the clock: a step on the main thread ends early whenever a call
    // arrives, so counting steps would let a thread that keeps queuing calls cut the wait short.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (GRunningCount.load() > 0) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return;
        uint32_t step = static_cast<uint32_t>(std::min<decltype(left)>(left, 10));
        // On the main thread the step waits on the queue, so a synchronised call runs at once.
        if (IsMainThread(false))
            CheckSynchronize(step);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
}

namespace {

std::string ThreadName(TThread* t) {
    const char* raw = typeid(*t).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : raw;
    std::free(demangled);
    return name + " (thread " + std::to_string(t->ThreadID()) + ")";
}

std::vector<std::string> RegisteredNamesExcept(TThreadID self) {
    std::vector<std::string> names;
    std::lock_guard lock(RegistryLock());
    for (TThread* t : Registered())
        if (t->ThreadID() != self) names.push_back(ThreadName(t));
    return names;
}

}  // namespace

std::vector<std::string> RunningThreadNames() { return RegisteredNamesExcept(0); }

std::vector<std::string> StopAndJoinThreads(int timeoutMs) {
    const TThreadID self = GetCurrentThreadID();
    {
        // Under the lock: a thread that ends meanwhile leaves the list before its object can go.
        std::lock_guard lock(RegistryLock());
        for (TThread* t : Registered())
            if (t->ThreadID() != self) t->Terminate();
    }
    auto others = [self] {
        std::lock_guard lock(RegistryLock());
        return std::any_of(Registered().begin(), Registered().end(), [self](TThread* t) { return t->ThreadID() != self; });
    };
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (others() && Clock::now() < end) {
        if (!IsMainThread(false)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A thread that ends may still hand a call to the main thread; its error must not stop the wait.
        try {
            CheckSynchronize(10);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvik: error in a queued call while threads ended: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "orvik: error in a queued call while threads ended\n");
        }
    }
    return RegisteredNamesExcept(self);
}

namespace {
// At the end of the program: free the external thread objects, then give the running threads
// up to 10 seconds to end.
struct ThreadRegistryFinalizer {
    ~ThreadRegistryFinalizer() {
        TThreadList& list = ExternalThreads();
        std::vector<void*>& items = list.LockList();
        while (!items.empty()) delete static_cast<TExternalThread*>(items.back());
        list.UnlockList();
        GCurrentThread = nullptr;
        // An error of a queued call must not escape a static destructor (that would abort the
        // program at its end); it is reported and the wait goes on for the rest of its time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            try {
                WaitForThreads(static_cast<int>(std::max<int64_t>(left.count(), 0)));
                return;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "orvik: error in a queued call at exit: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "orvik: error in a queued call at exit\n");
            }
        }
    }
} GThreadRegistryFinalizer;
}  // namespace

// ---- TThreadList ----

void TThreadList::Add(void* item) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (std::find(FList.begin(), FList.end(), item) == FList.end()) FList.push_back(item);
}

void TThreadList::Remove(void* item) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    auto it = std::find(FList.begin(), FList.end(), item);
    if (it != FList.end()) FList.erase(it);
}

void TThreadList::Clear() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FList.clear();
}

std::vector<void*>& TThreadList::LockList() {
    FLock.lock();
    return FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }

bool AddToSharedThreadList(std::unique_ptr<TThreadList>& list, void* item) {
    TSharedVarsLock lock;
    bool created = false;
    if (!list) {
        list = std::make_unique<TThreadList>();
        created = true;
    }
    if (item) list->Add(item);
    return created;
}

bool RemoveFromSharedThreadList(std::unique_ptr<TThreadList>& list, void* item) {
    std::unique_ptr<TThreadList> freed;  // freed after the shared-variable lock is left
    {
        TSharedVarsLock lock;
        if (!list) return true;
        std::vector<void*>& items = list->LockList();
        if (item) {
            auto it = std::find(items.begin(), items.end(), item);
            if (it != items.end()) items.erase(it);
        }
        bool empty = items.empty();
        list->UnlockList();
        if (!empty) return false;
        freed = std::move(list);
    }
    return true;
}

bool LockSharedThreadList(const std::unique_ptr<TThreadList>& list, std::vector<void*>*& items) {
    TSharedVarsLock lock;
    if (!list) {
        items = nullptr;
        return false;
    }
    items = &list->LockList();
    return true;
}

int SharedThreadListIndexOf(const std::unique_ptr<TThreadList>& list, void* item) {
    std::vector<void*>* items = nullptr;
    if (!LockSharedThreadList(list, items)) return -1;
    auto it = std::find(items->begin(), items->end(), item);
    int index = it == items->end() ? -1 : static_cast<int>(it - items->begin());
    list->UnlockList();
    return index;
}

}  // namespace orvik
