// The program's termination event: set when the program starts ending (application event 6), so
// that every timed wait of the program (the waits of foundation/threads/waits, the application
// timer, the background pauses) ends at once instead of sleeping its time out.
#pragma once

#include "foundation/threads/thread.h"

namespace orvik {

// Manual reset; never destroyed (threads may wait on it while the program ends).
TEvent& AppTerminationEvent();
bool AppTerminationSet();

}  // namespace orvik
