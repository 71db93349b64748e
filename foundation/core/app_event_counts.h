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
// An event that comes routinely, whether or not anything changed (a check that starts at every
// tick), leaves the serial as it is too; whoever fires it says so once (and takes it back when the
// number goes), and calls NoteAppStateChanged when the work it announces did change something.
void SetAppEventRoutine(int id, bool routine = true);
void NoteAppStateChanged();

namespace detail {
// Test support: how many handlers of Obj the lists hold (what tells UnregisterAppEventObject that
// it has nothing to remove).
int AppEventHandlersOf(const void* obj);
}  // namespace detail

}  // namespace orvik
