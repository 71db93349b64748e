// Test support of the application event hub, apart from its header so that the many users of the
// hub do not depend on it.
#pragma once

namespace orvik::detail {

// How many handlers of Obj the lists hold (what tells UnregisterAppEventObject that it has nothing
// to remove).
int AppEventHandlersOf(const void* obj);

}  // namespace orvik::detail
