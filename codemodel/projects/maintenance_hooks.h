// What the project-driven maintenance of the parsed-file cache asks of the layers above: the idle
// list of the user interface (one handler is called on every idle pass until it removes itself)
// and the millisecond clock. Tests install their own of both.
#pragma once

#include <cstdint>
#include <functional>

namespace orvik {

using TIdleProc = std::function<void()>;

// Key identifies the handler: adding it again keeps one entry; Remove may run from inside the
// handler. Without an installed hook handlers never run.
struct TIdleHook {
    std::function<void(const void* key, TIdleProc proc)> Add;
    std::function<void(const void* key)> Remove;
};
void SetIdleHook(TIdleHook hook);
void AddIdleHandler(const void* key, TIdleProc proc);
void RemoveIdleHandler(const void* key);

// Milliseconds since the system started; GetTickCount64Safe unless a hook is installed.
using TTickHook = std::function<uint64_t()>;
void SetTickHook(TTickHook hook);
uint64_t GetMaintenanceTick();

}  // namespace orvik
