/*
 * Creates one shared termination event on first use.
 */
#include "foundation/threads/termination_event.h"

namespace orvik {

TEvent& AppTerminationEvent() {
    static auto* event = new TEvent(true, false);
    return *event;
}

// Zero timeout just polls; manual reset keeps the signal.
bool AppTerminationSet() { return AppTerminationEvent().WaitFor(0); }

}  // namespace orvik
