// The tool process side of the program's helper processes: whether this process is one, starting
// one for a tool kind, starting its server, and the whole "-ipc" run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvik {

class TSimpleIPCServer;

// Set in a tool process ("-ipc"): JavaScript tool requests then run in this process.
extern std::atomic<bool> IpcToolMode;

// The executable that serves "-ipc" for Program: "<Program>-tool" beside it when that is an
// executable (the tool process without the window's libraries), else Program itself.
std::string IpcToolExecutable(const std::string& program);
// In that executable: the program's name it serves for (its own name without "-tool").
std::string IpcToolProgramName(const std::string& toolName);

// Starts the tool process of Kind unless it already runs, without waiting for it. True when a
// server is running or being started.
bool PrestartIpcTool(uint8_t kind);

// Called with the server when it stops.
using TIpcToolServerStopProc = std::function<void(TSimpleIPCServer*)>;

// In a tool process: serves Id until IdleSeconds pass without a request (or its request count is
// used up), then calls OnStop. True when a server of Id is active (this one or one that already
// answered).
bool StartIpcToolServer(const std::string& id, uint32_t idleSeconds, TIpcToolServerStopProc onStop);

// The end of a tool process's server: the application ends (events 4 and 6 fired, the program marked
// as ending).
void EndOfIpcToolServer(TSimpleIPCServer* server);

// The script engine's settings of the tool process that serves Id (by the tool kind the id ends
// with), as (environment variable, value) pairs made before the engine starts; a value the
// environment already has wins.
std::vector<std::pair<std::string, std::string>> IpcToolEngineSettings(const std::string& id);

// The "-ipc <id>" run of the program: marks the process as a tool process, starts the code model and
// the tool procedures, serves Id and runs the main-thread queue until the server ends. The exit code:
// 0 after serving, 1 without an id or when no server could be started.
int RunIpcToolProcess(const std::string& id);

}  // namespace orvik
