// The application timer in its least form: a thread of its own that fires application event 32
// (AppEventTimerTick, with the timer thread as data) every AppTimerIntervalMs, once the program
// has started and not while a project is being opened or the program ends. The handlers (files
// monitor, tool configuration files, the Node.js models...) run on that thread.
#pragma once

#include <cstdint>

namespace orvik {

inline constexpr int AppTimerIntervalMs = 500;

// Whether a tick is fired in the program state State (the AppState flags).
bool AppTimerFiresIn(uint16_t state);

// Starts the timer thread (nothing when it runs); StopAppTimer ends it and waits for a tick that is
// being delivered. Both on the main thread.
void StartAppTimer();
void StopAppTimer();
bool AppTimerRunning();

}  // namespace orvik
