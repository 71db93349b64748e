// What parse requests need of the document frames' shared editor services, which install these
// when they are created: whether parsing is allowed now, and the definitions checker's busy flag.
#pragma once

#include "foundation/core/base.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace orvik {

class ILangsFile;

// False while the program shuts down, while parsing is suspended or while the checker is told to
// stop. Parsing is allowed while none is installed.
using TParseAllowedHook = std::function<bool(const IPtr<ILangsFile>& file)>;
extern TParseAllowedHook ParseAllowedHook;
bool ParseAllowed(const IPtr<ILangsFile>& file);

// Set (1) by the definitions checker while it works through its queue, 0 while it is idle.
extern std::atomic<uint8_t> CheckerBusy;
// The definitions check runs; the check is asked to stop as soon as it can.
extern std::atomic<bool> CheckRunning;
extern std::atomic<bool> CheckStopRequested;

// How long a priority parse on the main thread waits for the checker to go idle (5000 ms; tests
// shorten it).
uint32_t GetPriorityWaitTimeout();
void SetPriorityWaitTimeout(uint32_t ms);

}  // namespace orvik
