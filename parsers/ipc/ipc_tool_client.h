// The window's side of the tool processes: making sure the process of a kind runs, one synchronous
// request, ending a tool process, and the tools whose script is watched for changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/core/base.h"
#include "foundation/net/simple_ipc.h"
#include "foundation/system/process.h"

namespace orvik {

// Messages between the window and its tool processes may be this long (a reply is about 14 bytes
// per byte of source); a longer request is not sent.
inline constexpr uint32_t IpcToolMaxMessageSize = 512u << 20;

// Limits and the program started; tests lower the limits and name the program.
struct TIpcToolHooks {
    uint32_t StartTimeoutMs = 10000;   // a started tool process must answer within this
    uint32_t AnswerTimeoutMs = 30000;  // a request must be answered within this
    std::string Program;               // the program started with "-ipc <id>"; empty: this program
    uint32_t MaxMessageSize = IpcToolMaxMessageSize;  // longer requests are not sent
};
TIpcToolHooks& IpcToolHooks();
// The executable a tool process runs (the hooks' program, else this program's).
std::string IpcToolProgramFile();

// The client of one request; its reply server goes with it.
class TIPCToolClient : public TSimpleIPCClient {
public:
    std::unique_ptr<TSimpleIPCServer> ReplyServer;
};

// True when a server of Id answers.
bool IpcServerRunning(const std::string& id);

// Waits up to TimeoutMs for a message of Server, blocking on it at most 1 ms at a time; with DoRead
// the message is read. False at the time-out, when the program is ending, as soon as Job (when
// given) has no live leader, or once Stop (when given) says so.
bool WaitIpcMessage(TSimpleIPCServer& server, uint32_t timeoutMs, bool doRead, const TJobHandle& job = nullptr,
                    const std::function<bool()>& stop = nullptr);

// Starts the tool process of the client's id unless it answers. With NoWait true at once; otherwise
// true when it answers within the start limit, false as soon as the started process ended or could
// not be started. Job receives the tool process's job when this process started it.
bool EnsureIpcToolServer(TSimpleIPCClient& client, bool noWait, TJobHandle* job = nullptr);

// Told on the waiting thread when a request waits for the tool process of ServerId to start
// (Starting true) and when that wait ends (false), so that the user sees why an answer is late.
// Requests on several threads may wait at once: each is told.
using TIpcToolStartingProc = std::function<void(const std::string& serverId, bool starting)>;
void SetIpcToolStartingHook(TIpcToolStartingProc hook);

// One request: true when the tool process answered; Result is its answer ("__empty__" made empty).
// Refused (false, nothing sent) when FileName or Text holds the field separator or the message is
// over the size limit. Stop (when given) gives up the wait for the answer; the tool process stays, and
// the late answer goes to an endpoint that is gone.
bool IpcToolRequest(uint8_t kind, const std::string& fileName, const std::string& text, std::string& result,
                    int mode, const std::string& options, const std::function<bool()>& stop = nullptr);

// Ends the tool process of Kind (the one this process started). False while the program ends.
bool ResetIpcTool(uint8_t kind);
// Ends Job (a tool process of Kind); the record of Kind's process is dropped only when it is Job,
// so a newer process of the kind stays.
bool ResetIpcToolJob(uint8_t kind, const TJobHandle& job);
// The job of the tool process of Kind that this process started, or nil.
TJobHandle IpcToolJob(uint8_t kind);
// Drops the record of a tool process (its server ended).
void ForgetIpcToolJob(const std::string& id);

// A tool whose work runs in a tool process, with its script file watched: a new time stamp ends
// the tool process, so the next request starts one that loads the new script.
class TCustomIPCTool : public TObject {
public:
    explicit TCustomIPCTool(uint8_t kind) : Kind(kind) {}

    const uint8_t Kind;
    void SetFileName(const std::string& fileName);
    const std::string& FileName() const { return FFileName; }
    // True when the script's time stamp changed (then the tool process was ended).
    bool CheckScriptChanged();

private:
    std::string FFileName;
    double FFileDate = 0;
};

}  // namespace orvik
