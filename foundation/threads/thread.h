// Threads of the program: the thread class, the queue that carries calls into the main thread,
// events, the registry that counts running threads, and thread lists kept in shared variables.
//
// Every thread of the program is started through TThread, so the registry counts it and
// GetCurrentThreadObject finds its object. The main thread is the process's initial thread.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik {

// The kernel's thread id (what gettid() returns).
using TThreadID = pid_t;
TThreadID GetCurrentThreadID();

// Time-out value meaning "wait for ever".
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// A system-event-like object. An auto-reset event releases one waiter per signal, and a signal
// given while nobody waits is kept for the next wait. A manual-reset event stays signalled until
// ResetEvent and releases every waiter.
class TEvent {
public:
    explicit TEvent(bool manualReset = false, bool initialState = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // True when signalled within TimeoutMs (INFINITE waits for ever).
    bool WaitFor(uint32_t timeoutMs);

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FManualReset;
    bool FSignaled;
};

using TThreadMethod = std::function<void()>;

class TThread {
public:
    // The thread is not running until Start. StackSize 0 uses the system default; a smaller
    // request than 1 MiB is raised to 1 MiB, since here the stack cannot grow past its size.
    explicit TThread(size_t stackSize = 0);
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // A thread that still runs is terminated and waited for; a class whose Execute uses its own
    // members should do that in its own destructor, before those members go.
    virtual ~TThread();

    // Starts the system thread; once only. Raises Exception when it cannot be started.
    void Start();
    // Asks Execute to stop: sets Terminated and calls TerminatedSet.
    void Terminate();
    bool Terminated() const noexcept { return FTerminated.load(std::memory_order_acquire); }
    bool Started() const noexcept { return FStarted.load(std::memory_order_acquire); }
    // True once Execute and OnTerminate are done.
    bool Finished() const noexcept { return FFinished.load(std::memory_order_acquire); }
    // Waits for the end and returns ReturnValue. On the main thread it keeps running queued calls
    // while it waits, so a thread that synchronises with the main thread can finish.
    int WaitFor();

    // The object deletes itself once the thread has ended. Such a thread must not be waited for
    // or deleted by anyone else.
    bool FreeOnTerminate() const noexcept { return FFreeOnTerminate.load(); }
    void SetFreeOnTerminate(bool value) noexcept { FFreeOnTerminate.store(value); }

    TThreadID ThreadID() const noexcept { return FThreadID.load(std::memory_order_acquire); }
    int ReturnValue() const noexcept { return FReturnValue.load(); }
    // An error that escaped Execute; null when none.
    std::exception_ptr FatalException() const;

    // Runs on the main thread (through Synchronize) after Execute, before Finished is set.
    std::function<void(TThread*)> OnTerminate;

    // Calls Method on the main thread and waits for it; on the main thread it runs at once. An
    // error raised by Method is raised again in the caller.
    void Synchronize(TThreadMethod method) { Synchronize(this, std::move(method)); }
    // Puts Method into the main thread's queue without waiting; on the main thread it runs at once.
    void Queue(TThreadMethod method) { Queue(this, std::move(method)); }

    // Thread may be null; queued calls of a thread can be taken back with RemoveQueuedEvents.
    static void Synchronize(TThread* thread, TThreadMethod method);
    static void Queue(TThread* thread, TThreadMethod method);
    // Like Queue, but always queued, also on the main thread (runs at the next CheckSynchronize).
    static void ForceQueue(TThread* thread, TThreadMethod method);
    // Drops the calls queued (not the ones being waited for) for Thread.
    static void RemoveQueuedEvents(TThread* thread);
    // The calling thread's object (GetCurrentThreadObject).
    static TThread* CurrentThread();

    // WaitFor for destructors: an error raised by a queued call that runs during the wait is
    // written to standard error instead of raised, and the wait goes on.
    void WaitForNoThrow() noexcept;

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate on the main thread when set.
    virtual void DoTerminate();
    // Called by Terminate (on the terminating thread), e.g. to wake a blocked Execute.
    virtual void TerminatedSet() {}
    void SetReturnValue(int value) noexcept { FReturnValue.store(value); }
    // For TExternalThread: an object that stands for the calling thread, starting nothing.
    struct ExternalTag {};
    explicit TThread(ExternalTag);

private:
    static void* ThreadProc(void* self);
    void JoinOnce();

    size_t FStackSize = 0;
    bool FExternal = false;
    pthread_t FHandle{};
    bool FJoined = false;
    bool FRunning = false;  // Start has seen the thread's id
    mutable std::mutex FStateMutex;
    std::condition_variable FStateCond;
    std::exception_ptr FFatalException;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FFreeOnTerminate{false};
    std::atomic<TThreadID> FThreadID{0};
    std::atomic<int> FReturnValue{0};
};

// Runs the calls queued for the main thread. On the main thread only (elsewhere it does nothing
// and returns false). When the queue is empty it first waits up to TimeoutMs for a call to come.
// True when at least one call ran. An error raised by a queued (not synchronised) call is raised
// here after the other calls have run.
bool CheckSynchronize(uint32_t timeoutMs = 0);

// Called (from any thread) whenever a call is put into the main thread's queue; the user interface
// installs a hook that makes its event loop call CheckSynchronize. Empty by default.
void SetWakeMainThreadHook(std::function<void()> hook);

// Stands for a thread that TThread did not start (the main thread, a foreign thread).
class TExternalThread : public TThread {
public:
    TExternalThread();
    ~TExternalThread() override;

protected:
    void Execute() override {}
};

// The calling thread's object; for a thread TThread did not start, a TExternalThread made on the
// first call and kept until the end of the program.
TThread* GetCurrentThreadObject();

// Number of threads started through TThread that have not yet ended.
int RunningThreadCount();

// Waits until no counted thread runs, at most about TimeoutMs, in steps of 10 ms; on the main
// thread each step runs queued calls.
void WaitForThreads(int timeoutMs);

// A locked list of untyped pointers; adding a pointer that is already there does nothing.
class TThreadList {
public:
    TThreadList() = default;
    TThreadList(const TThreadList&) = delete;
    TThreadList& operator=(const TThreadList&) = delete;

    void Add(void* item);
    void Remove(void* item);
    void Clear();
    // Locks the list and gives its items; every LockList needs an UnlockList.
    std::vector<void*>& LockList();
    void UnlockList();

private:
    std::recursive_mutex FLock;
    std::vector<void*> FList;
};

// Thread lists kept in shared variables, created and freed under the shared-variable lock.
// True when this call created the list.
bool AddToSharedThreadList(std::unique_ptr<TThreadList>& list, void* item);
// True when the list became empty and was freed, or when there was no list; false when items remain.
bool RemoveFromSharedThreadList(std::unique_ptr<TThreadList>& list, void* item);
// True with the locked items when the list exists (the caller calls list->UnlockList()).
bool LockSharedThreadList(const std::unique_ptr<TThreadList>& list, std::vector<void*>*& items);
// Index of Item, or -1 when absent or when there is no list.
int SharedThreadListIndexOf(const std::unique_ptr<TThreadList>& list, void* item);

}  // namespace orvik
