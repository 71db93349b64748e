#include "projects/model/app_timer.h"

#include <memory>
#include <mutex>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

class TAppTimerThread : public TThread {
protected:
    void Execute() override {
        while (!Terminated()) {
            FWake.WaitFor(AppTimerIntervalMs);
            if (Terminated()) break;
            if (AppTimerFiresIn(AppState.load())) FireAppEvent(AppEventTimerTick, this);
        }
    }
    void TerminatedSet() override { FWake.SetEvent(); }

private:
    TEvent FWake;
};

std::mutex gTimerLock;
std::unique_ptr<TAppTimerThread> gTimer;

}  // namespace

bool AppTimerFiresIn(uint16_t state) {
    return (state & asStarted) && !(state & (asProjectOpening | asTerminating));
}

void StartAppTimer() {
    std::lock_guard lock(gTimerLock);
    if (gTimer) return;
    gTimer = std::make_unique<TAppTimerThread>();
    gTimer->Start();
}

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

}  // namespace orvik
