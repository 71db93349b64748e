/*
 * Watches started jobs until they end, then reports and closes them. AddJob lists a job and
 * switches the timer on, each tick runs Reap, and the timer goes off again when the list is empty.
 * The exit handlers belong to the whole object and not to one job: each registered handler is
 * called for every job that ends and gets the job's pointer to tell which it was. They run while
 * FItemsLock is held, so a slow handler holds up other threads that add or remove jobs.
 */
#include "foundation/system/child_processes.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace orvik {

TChildProcesses::TChildProcesses(uint32_t reapIntervalMs) {
    FActive = true;
    FTimer = NewTimer(reapIntervalMs, [this](TObject*) { Reap(); });
    FTimer->SetEnabled(false);  // nothing to watch yet
}

TChildProcesses::~TChildProcesses() {
    // Stopped first, so that no new tick starts a Reap on an object being taken down.
    if (FTimer) FTimer->SetEnabled(false);
    FTimer = nullptr;
    std::lock_guard lock(FItemsLock);
    for (TChildProcessInfo& item : FItems) {
        if (IsJobActive(item.Handle)) ::orvik::TerminateJob(item.Handle, 0);
        // This second handle is held across CloseJob, so the handlers still have a job to be told
        // about.
        TJobHandle job = item.Handle;
        CloseJob(item.Handle);
        CallExitHandlers(job.get());
    }
    FItems.clear();
}

// The handlers are copied out from last to first and then reversed. Each is looked up again just
// before its call, so one that an earlier handler removed is skipped, and one added meanwhile
// waits for the next job.
void TChildProcesses::CallExitHandlers(TJob* job) {
    // in registration order; a handler may unregister itself or others meanwhile
    std::vector<TMethod> methods;
    int index = FExitHandlers.Count();
    TMethod m;
    while (FExitHandlers.NextDownIndex(index, m)) methods.push_back(m);
    std::reverse(methods.begin(), methods.end());
    for (const TMethod& method : methods)
        if (FExitHandlers.Contains(method)) CallMethod<TJob*, bool>(method, job, true);
}

void TChildProcesses::AddJob(const TJobHandle& handle, const TMethod& handler) {
    std::lock_guard lock(FItemsLock);
    FItems.push_back({handle, true});
    if (handler) FExitHandlers.Add(handler);
    if (FTimer) FTimer->SetEnabled(true);
}

// Removes at most one entry, the latest with this handle. The handler is unregistered even when
// the job is not listed.
void TChildProcesses::RemoveJob(const TJobHandle& handle, const TMethod& handler) {
    std::lock_guard lock(FItemsLock);
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i].IsJob && FItems[i].Handle == handle) {
            FItems.erase(FItems.begin() + static_cast<long>(i));
            break;
        }
    if (handler) FExitHandlers.Remove(handler);
    if (FItems.empty() && FTimer) FTimer->SetEnabled(false);
}

// The handler goes first, so the caller is not notified of an end it asked for. If the job cannot
// be terminated it stays listed, and Reap still reports its end to the other handlers.
bool TChildProcesses::TerminateJob(const TJobHandle& handle, const TMethod& handler) {
    if (handler) FExitHandlers.Remove(handler);
    bool ok = ::orvik::TerminateJob(handle, 1);
    if (ok) RemoveJob(handle);
    return ok;
}

void TChildProcesses::RemoveExitHandler(const TMethod& handler) { FExitHandlers.Remove(handler); }

void TChildProcesses::Reap() {
    ReapAbandonedChildren();
    std::lock_guard lock(FItemsLock);
    for (size_t i = FItems.size(); i-- > 0;) {
        // If a handler at i = 4 leaves one entry, 3, 2 and 1 are skipped and 0 is still checked.
        if (i >= FItems.size()) continue;  // a handler removed entries
        if (IsJobActive(FItems[i].Handle)) continue;
        TJobHandle job = FItems[i].Handle;
        // The entry goes before the handlers run, so a RemoveJob from one of them cannot disturb
        // it, and the job is closed only after they have seen it.
        FItems.erase(FItems.begin() + static_cast<long>(i));
        CallExitHandlers(job.get());
        CloseJob(job);
    }
    if (FItems.empty() && FTimer) FTimer->SetEnabled(false);
}

size_t TChildProcesses::Count() {
    std::lock_guard lock(FItemsLock);
    return FItems.size();
}

bool TChildProcesses::TimerEnabled() {
    std::lock_guard lock(FItemsLock);
    return FTimer && FTimer->GetEnabled();
}

namespace {

std::mutex gInstanceLock;
std::unique_ptr<TChildProcesses> gInstance;
bool gAtExitSet = false;

}  // namespace

// The exit function is registered once, even if the instance is freed and made again later.
TChildProcesses& ChildProcesses() {
    std::lock_guard lock(gInstanceLock);
    if (!gInstance) {
        gInstance = std::make_unique<TChildProcesses>();
        // before the statics it relies on go, the jobs still running are ended
        if (!gAtExitSet) std::atexit(FreeChildProcesses);
        gAtExitSet = true;
    }
    return *gInstance;
}

// The instance is moved out under the lock but destroyed after its release. Its destructor calls
// exit handlers, and one that called ChildProcesses would otherwise block on gInstanceLock.
void FreeChildProcesses() {
    std::unique_ptr<TChildProcesses> instance;
    {
        std::lock_guard lock(gInstanceLock);
        instance = std::move(gInstance);
    }
}

}  // namespace orvik
