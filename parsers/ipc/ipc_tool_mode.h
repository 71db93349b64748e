// The tool process side of the program's helper processes: whether this process is one, starting
// one for a tool kind, and starting its server.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TSimpleIPCServer;

// Set in a tool process ("-ipc"): JavaScript tool requests then run in this process.
extern std::atomic<bool> IpcToolMode;

// Starts the tool process of Kind unless it already runs, without waiting for it. True when a
// server is running or being started.
bool PrestartIpcTool(uint8_t kind);

// Called with the server when it stops.
using TIpcToolServerStopProc = std::function<void(TSimpleIPCServer*)>;

// In a tool process: serves Id until IdleSeconds pass without a request, then calls OnStop. True
// when a server of Id is active (this one or one that already answered).
bool StartIpcToolServer(const std::string& id, uint32_t idleSeconds, TIpcToolServerStopProc onStop);

}  // namespace orvik
