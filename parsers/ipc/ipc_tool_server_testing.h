// The test seam of the tool servers: the settings every new server starts with.
#pragma once

#include "parsers/ipc/ipc_tool_server.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvik {

// Test settings of new servers: the tick interval and the tool server's request count.
struct TIpcToolServerHooks {
    uint32_t TimerIntervalMs = 1000;
    int32_t RequestLimit = 1000;
    // After a request whose text and reply together reach this size, the script engine collects.
    size_t CollectAfterBytes = 1u << 20;
    // After a request whose text reaches this size, the collection also drops the engine's compiled
    // code: compiling it again costs the next request far less than the large parse took.
    size_t DropCodeAfterBytes = 2u << 20;
    // Memory freed by a smaller collected request goes back to the system once the server has been
    // idle this long (at its next tick); after a request that drops the code, at once.
    uint32_t TrimAfterIdleMs = 1000;
    // Hands freed memory back to the system (TrimScriptMemory when empty).
    std::function<void()> Trim;
};
TIpcToolServerHooks& IpcToolServerHooks();

}  // namespace orvik
