// Counts of the application event hub, apart from its header so that the many users of the hub do
// not depend on them.
#pragma once

#include <cstdint>

namespace orvik {

// Grows each time the handlers of an event other than the timer's tick have run (on any thread),
// and each time a typed subscriber's copy has run on the main thread: whoever shows state that
// follows the program's events compares it with the value it last saw. The tick is left out: it
// comes twice a second whatever happens.
uint64_t AppEventsHandledSerial();

namespace detail {
// Test support: how many handlers of Obj the lists hold (what tells UnregisterAppEventObject that
// it has nothing to remove).
int AppEventHandlersOf(const void* obj);
}  // namespace detail

}  // namespace orvik
