#include "parsers/ipc/ipc_tool_mode.h"

namespace orvik {

std::atomic<bool> IpcToolMode{false};

// No tool processes yet: the window does its parsing without them.
bool PrestartIpcTool(uint8_t) { return false; }

bool StartIpcToolServer(const std::string&, uint32_t, TIpcToolServerStopProc) { return false; }

}  // namespace orvik
