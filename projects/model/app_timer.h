// The application timer: a thread of its own that fires application event 32 (AppEventTimerTick,
// with the timer thread as data) every half second once the program has started, and once a
// minute after the program spent five minutes in the background (a key press or mouse input in the
// program wakes it at once). No tick while a project is being opened, none between a project's
// closing (event 17) and the next opening (event 20), none while the program ends. The handlers
// (files monitor, tool configuration files, the Node.js models...) run on that thread; what touches
// plug-in or window state registers a main-thread tick instead (RegisterMainThreadTick).
//
// Also here: objects freed after a delay (FreeAsync), processed at every round of the timer, and
// TAppEvents: the timer started at the first idle moment (event 11) and the program's termination
// event set at event 6.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orvik {

class TObject;

inline constexpr int AppTimerIntervalMs = 500;
inline constexpr int AppTimerBackgroundIntervalMs = 60000;
inline constexpr int AppTimerBackgroundThresholdMs = 300000;

// The three intervals (tests lower them).
struct TAppTimerIntervals {
    uint32_t TickMs = AppTimerIntervalMs;
    uint32_t BackgroundMs = AppTimerBackgroundIntervalMs;
    int32_t ThresholdMs = AppTimerBackgroundThresholdMs;
};
TAppTimerIntervals& AppTimerIntervals();

// What the user interface tells the timer (installed by projects/gui): whether the program is the
// active application (true when unset), and a one-shot call at the next key or mouse input.
struct TAppTimerHooks {
    std::function<bool()> IsApplicationActive;
    std::function<void(std::function<void()> wake)> WakeOnUserInput;
};
TAppTimerHooks& AppTimerHooks();

// Whether a tick is fired in the program state State (the AppState flags).
bool AppTimerFiresIn(uint16_t state);

// Starts the timer thread (nothing when it runs); StopAppTimer ends it and waits for a tick that is
// being delivered. Both on the main thread.
void StartAppTimer();
void StopAppTimer();
bool AppTimerRunning();
// The time counted in the background (ms), and whether ticks are fired (tests).
int32_t AppTimerBackgroundTime();

// Ticks of the application timer for Owner on the main thread. OnTimerThread (may be empty) runs
// first where the tick was fired: stat work on inputs it copied, nothing the main thread owns. A tick
// of the timer's thread then posts OnTick, at most one call waiting at a time, with the number of
// ticks it stands for; a tick fired on the main thread runs it at once. Unregister (main thread)
// before Owner goes: a posted call that has not run yet is then dropped.
void RegisterMainThreadTick(const void* owner, std::function<void(int ticks)> onTick,
                            std::function<void()> onTimerThread = nullptr);
void UnregisterMainThreadTick(const void* owner);

// Frees Obj after about DelayMs, in steps of the timer's rounds (500 ms); at once while the program
// ends. Objects must be safe to free on the timer's thread.
void FreeAsync(std::unique_ptr<TObject> obj, int32_t delayMs);
// One round of the delayed-free list (All: everything is freed); the entries waiting.
void ProcessAsyncFree(bool all);
int AsyncFreeCount();

// TAppEvents: registers for event 6 (sets the termination event, AppTerminationEvent) and event 11
// (starts the timer). The stop also ends the timer and frees what waits in the delayed-free list.
void StartAppEvents();
void StopAppEvents();

// TAppEvents' idle handler, first in the application's idle list (projects/gui puts it there):
// nothing until the main window was shown; then it removes itself (RemoveHandler), adds "started"
// to the application state and fires event 11 with the application object.
void AppEventsIdle(void* application, const std::function<void()>& removeHandler);

}  // namespace orvik
