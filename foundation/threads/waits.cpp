#include "foundation/threads/waits.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/core/base.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/termination_event.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {
// How long a main-thread wait blocks on the call queue between two looks at the watched value:
// short enough to notice the value at once, long enough not to spin.
constexpr uint32_t kMainThreadPollMs = 1;
constexpr int kWorkerPollMs = 10;

bool Terminating() { return (AppState.load() & asTerminating) != 0 || AppTerminationSet(); }

// One pause between two checks of a wait; a worker's pause ends when the program starts ending.
void WaitStep(bool ignoreTerminating) {
    if (IsMainThread(false))
        CheckSynchronize(kMainThreadPollMs);
    else if (ignoreTerminating)
        std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerPollMs));
    else
        AppTerminationEvent().WaitFor(kWorkerPollMs);
}
}  // namespace

TEvent& AppWakeEvent() {
    // Never destroyed: worker threads may still wait on it while the program ends.
    static auto* event = new TEvent(false, false);
    return *event;
}

bool IsMainThread(bool raiseIfNot) {
    bool result = GetCurrentThreadID() == ::getpid();
    if (!result && raiseIfNot) throw Exception("IsMainThread(): False");
    return result;
}

bool WaitForByteValue(uint32_t timeoutMs, const std::atomic<uint8_t>* b, uint8_t value, bool ignoreTerminating) {
    if (!b) return false;
    uint64_t deadline = GetTickCount64Safe() + timeoutMs;
    while (GetTickCount64Safe() < deadline) {
        if (b->load() == value) return true;
        if (!ignoreTerminating && Terminating()) break;
        WaitStep(ignoreTerminating);
    }
    return b->load() == value;
}

int32_t WaitForIntValue(uint32_t timeoutMs, const std::atomic<int32_t>* i, int32_t value, bool untilChanged,
                        bool ignoreTerminating) {
    if (!i) return value;
    uint64_t deadline = GetTickCount64Safe() + timeoutMs;
    while (GetTickCount64Safe() < deadline) {
        bool equal = i->load() == value;
        if (equal != untilChanged) break;
        if (!ignoreTerminating && Terminating()) break;
        WaitStep(ignoreTerminating);
    }
    return i->load();
}

TAsyncMethodThread::TAsyncMethodThread(TDataMethod method, TDataProc proc, void* data, int32_t delayMs,
                                       bool inMainThread)
    : TThread(16384), Method(std::move(method)), Proc(proc), Data(data), DelayMs(delayMs),
      InMainThread(inMainThread) {
    SetFreeOnTerminate(true);
}

void TAsyncMethodThread::Execute() {
    int32_t step = std::min<int32_t>(DelayMs, 1000);
    while (DelayMs > 0) {
        if (AppTerminationEvent().WaitFor(uint32_t(step))) break;
        DelayMs -= step;
        if (Terminating()) break;
    }
    auto call = [this] {
        if (Method)
            Method(Data);
        else if (Proc)
            Proc(Data);
    };
    if (InMainThread)
        Synchronize(call);
    else
        call();
}

namespace {
// A thread that could not be started never frees itself.
TAsyncMethodThread* StartSelfFreeing(TAsyncMethodThread* t) {
    TFailureGuard notStarted([t] { delete t; });
    t->Start();
    return t;
}
}  // namespace

TAsyncMethodThread* RunAsyncMethod(TDataMethod method, void* data, int32_t delayMs, bool inMainThread) {
    return StartSelfFreeing(new TAsyncMethodThread(std::move(method), nullptr, data, delayMs, inMainThread));
}

TAsyncMethodThread* RunAsyncProc(TDataProc proc, void* data, int32_t delayMs, bool inMainThread) {
    return StartSelfFreeing(new TAsyncMethodThread(nullptr, proc, data, delayMs, inMainThread));
}

}  // namespace orvik
