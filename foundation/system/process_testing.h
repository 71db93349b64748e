// The test seam of the process layer.
#pragma once

#include "foundation/system/process.h"

#include <functional>

namespace orvik {

// Test hook: a set function replaces the signal sent to a process group (return false to fail).
struct ProcessHooks {
    std::function<bool(pid_t pgid, int signal)> KillGroup;
};
ProcessHooks& GetProcessHooks();

}  // namespace orvik
