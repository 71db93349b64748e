// The program-wide registry of tool processes that must not outlive the program. Each runs as a
// job (a process group); the registry tells its exit handlers when a job has no live process left,
// and ends the jobs still running when it is destroyed at the program's end.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/lists/containers.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/system/process.h"

namespace orvik {

struct TChildProcessInfo {
    TJobHandle Handle;
    bool IsJob = true;
};

// An exit handler is a method called as (TJob* job, bool isJob); make it with
// MethodOf<&TFoo::OnChildExit>(foo) from a member void OnChildExit(TJob*, bool).
class TChildProcesses {
public:
    static constexpr uint32_t DefaultReapInterval = 10000;

    explicit TChildProcesses(uint32_t reapIntervalMs = DefaultReapInterval);
    // Ends every job that still has a live process (exit code 0) and reports each entry.
    ~TChildProcesses();
    TChildProcesses(const TChildProcesses&) = delete;
    TChildProcesses& operator=(const TChildProcesses&) = delete;

    void AddJob(const TJobHandle& handle, const TMethod& handler = TMethod());
    // Stops watching the last entry of Handle (if any) and unregisters Handler when given.
    void RemoveJob(const TJobHandle& handle, const TMethod& handler = TMethod());
    // Unregisters Handler, ends the job (exit code 1) and, when that worked, stops watching it.
    bool TerminateJob(const TJobHandle& handle, const TMethod& handler = TMethod());
    void RemoveExitHandler(const TMethod& handler);

    // The timer's work: reports and drops every job without a live process. Runs on the main thread.
    void Reap();

    bool Active() const noexcept { return FActive; }
    size_t Count();
    bool TimerEnabled();

private:
    void CallExitHandlers(TJob* job);

    bool FActive = false;
    std::recursive_mutex FItemsLock;
    std::vector<TChildProcessInfo> FItems;
    IPtr<IFPTimer> FTimer;
    TThreadMethodList FExitHandlers;
};

// The one instance, made on the first call (from any thread) and destroyed at the program's end.
TChildProcesses& ChildProcesses();
// Destroys the instance now (the program's shutdown); a later ChildProcesses() makes a new one.
void FreeChildProcesses();

}  // namespace orvik
