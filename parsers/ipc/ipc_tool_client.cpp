#include "parsers/ipc/ipc_tool_client.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/core/scope_guard.h"
#include "foundation/files/files.h"
#include "foundation/system/child_processes.h"
#include "foundation/core/time_compare.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_protocol.h"

namespace orvik {

namespace {

std::mutex gJobsLock;
std::mutex gStartLock;  // held while a tool process starts
std::map<std::string, TJobHandle> gStarting;  // started without waiting, not yet seen serving (under gJobsLock)
std::map<std::string, TJobHandle> gJobs;  // tool jobs this process started, by server id

std::mutex gStartingHookLock;
TIpcToolStartingProc gStartingHook;

void NoteStarting(const std::string& serverId, bool starting) {
    TIpcToolStartingProc hook;
    {
        std::lock_guard g(gStartingHookLock);
        hook = gStartingHook;
    }
    if (hook) hook(serverId, starting);
}

// How often a wait for an answer looks at its stop condition and its tool process.
constexpr uint64_t kWaitSliceMs = 20;

bool Ending() { return (AppState.load() & asTerminating) != 0; }

std::string ToolProgram() {
    if (!IpcToolHooks().Program.empty()) return IpcToolExecutable(IpcToolHooks().Program);
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? IpcToolExecutable(std::string(buf, size_t(n))) : std::string();
}

bool LeaderRunning(const TJobHandle& job) { return job && job->Leader() && job->Leader()->IsRunning(); }

}  // namespace

std::string IpcToolProgramFile() { return ToolProgram(); }

void SetIpcToolStartingHook(TIpcToolStartingProc hook) {
    std::lock_guard g(gStartingHookLock);
    gStartingHook = std::move(hook);
}

TIpcToolHooks& IpcToolHooks() {
    static TIpcToolHooks hooks;
    return hooks;
}

bool IpcServerRunning(const std::string& id) { return IpcServerAnswers(id); }

bool WaitIpcMessage(TSimpleIPCServer& server, uint32_t timeoutMs, bool doRead, const TJobHandle& job,
                    const std::function<bool()>& stop) {
    uint64_t deadline = GetTickCount64Safe() + timeoutMs;
    for (;;) {
        // The wait ends the moment the answer arrives; the slice only paces the checks below, so
        // that a thread waiting for a long parse does not wake a thousand times a second.
        const uint64_t now = GetTickCount64Safe();
        const uint32_t slice = now >= deadline ? 0 : uint32_t(std::min<uint64_t>(kWaitSliceMs, deadline - now));
        if (server.PeekMessage(slice, doRead)) return true;
        if (Ending() || GetTickCount64Safe() >= deadline || (stop && stop())) return false;
        if (job && !LeaderRunning(job)) return server.PeekMessage(0, doRead);
    }
}

bool EnsureIpcToolServer(TSimpleIPCClient& client, bool noWait, TJobHandle* job) {
    if (job) *job = nullptr;
    if (Ending()) return false;
    // The server runs: the job that serves it, when this process started it.
    auto running = [&] {
        std::lock_guard g(gJobsLock);
        gStarting.erase(client.ServerID);  // it serves: no longer one to wait for
        auto it = gJobs.find(client.ServerID);
        // A record of a process that ended is stale: another process serves the id now.
        if (it != gJobs.end() && !LeaderRunning(it->second)) gJobs.erase(it);
        else if (it != gJobs.end() && job) *job = it->second;
        return true;
    };
    if (client.ServerRunning()) return running();
    // A request waits for the start, whichever thread makes it.
    if (!noWait) NoteStarting(client.ServerID, true);
    TScopeGuard noted([&] {
        if (!noWait) NoteStarting(client.ServerID, false);
    });
    // One start at a time: threads that find no server together wait for the same process. A
    // second process would find the id served and end, and a request tied to it would be lost.
    std::lock_guard start(gStartLock);
    if (client.ServerRunning()) return running();
    // A process started without waiting may still be on its way; else a new one.
    TJobHandle started;
    {
        std::lock_guard g(gJobsLock);
        if (auto it = gStarting.find(client.ServerID); it != gStarting.end()) {
            if (LeaderRunning(it->second)) started = it->second;
            gStarting.erase(it);
        }
    }
    if (!started) {
        TSpawnOptions o;
        o.Program = ToolProgram();
        o.Args = {"-ipc", client.ServerID};
        o.NewGroup = true;
        TProcessHandle p = o.Program.empty() ? nullptr : SpawnProcess(o);
        if (!p) return false;
        started = MakeIntf<TJob>(p->Pid(), p);
        ChildProcesses().AddJob(started);
        std::lock_guard g(gJobsLock);
        gJobs[client.ServerID] = started;
    }
    if (job) *job = started;
    if (noWait) {
        std::lock_guard g(gJobsLock);
        gStarting[client.ServerID] = started;
        return true;
    }
    uint64_t deadline = GetTickCount64Safe() + IpcToolHooks().StartTimeoutMs;
    for (;;) {
        if (client.ServerRunning()) return true;
        if (Ending() || GetTickCount64Safe() >= deadline || !LeaderRunning(started)) return client.ServerRunning();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool IpcToolRequest(uint8_t kind, const std::string& fileName, const std::string& text, std::string& result,
                    int mode, const std::string& options, const std::function<bool()>& stop) {
    result.clear();
    if (!IpcToolPayloadAcceptable(fileName, text)) return false;
    std::string replyId = IpcToolReplyId();
    // Bytes the engine reads as U+FFFD travel as U+FFFD: the channel carries UTF-8 only, and the
    // script sees the same characters (and offsets) either way.
    // The text goes out as it is unless the engine would read it otherwise: no copy of the bulk.
    const TIpcToolRequestParts message = BuildIpcToolRequestParts(replyId, kind, fileName, text, mode, options);
    if (message.Size() > IpcToolHooks().MaxMessageSize) return false;
    TIPCToolClient client;
    client.ServerID = IpcToolServerId(kind);
    TJobHandle job;
    if (!EnsureIpcToolServer(client, false, &job)) return false;
    try {
        client.Connect();
        if (!client.Active()) return false;
        client.ReplyServer = std::make_unique<TSimpleIPCServer>();
        client.ReplyServer->ServerID = replyId;
        client.ReplyServer->MaxMessageSize = IpcToolMaxMessageSize;
        client.ReplyServer->ReportRefusedFrames = true;
        client.ReplyServer->StartServer();
        client.SendMessageParts(mtString, {message.Head, message.TextPart(), message.Tail});
        if (WaitIpcMessage(*client.ReplyServer, IpcToolHooks().AnswerTimeoutMs, true, job, stop)) {
            // A refused answer is an error at once, not a wait for the time-out.
            if (client.ReplyServer->MsgType() != mtRefusedFrame) result = client.ReplyServer->TakeStringMessage();
        } else if (job && LeaderRunning(job) && !(stop && stop()))
            ResetIpcToolJob(kind, job);
    } catch (...) {
        LogCaught("Asking the code tool server");
        result.clear();
    }
    client.ReplyServer.reset();
    if (result.empty()) return false;
    if (result.rfind(IpcToolErrorReply, 0) == 0) {
        LogError("tool process: " + result.substr(IpcToolErrorReply.size()));
        result.clear();
        return false;
    }
    if (result == IpcToolEmptyReply) result.clear();
    return true;
}

bool ResetIpcToolJob(uint8_t kind, const TJobHandle& job) {
    if (Ending()) return false;
    TJobHandle target = job;
    {
        std::lock_guard g(gJobsLock);
        auto it = gJobs.find(IpcToolServerId(kind));
        if (it != gJobs.end() && (!job || it->second == job)) {
            target = it->second;
            gJobs.erase(it);
        }
    }
    if (!target) return true;
    ChildProcesses().TerminateJob(target);
    // The next request must not reach the ending process, whose endpoint may still take a connection.
    if (target->Leader()) target->Leader()->Wait(2000);
    return true;
}

bool ResetIpcTool(uint8_t kind) { return ResetIpcToolJob(kind, nullptr); }

TJobHandle IpcToolJob(uint8_t kind) {
    std::lock_guard g(gJobsLock);
    auto it = gJobs.find(IpcToolServerId(kind));
    return it == gJobs.end() ? nullptr : it->second;
}

void ForgetIpcToolJob(const std::string& id) {
    std::lock_guard g(gJobsLock);
    gJobs.erase(id);
}

void TCustomIPCTool::SetFileName(const std::string& fileName) {
    if (IsSameFileName(fileName, FFileName) && !FFileName.empty()) return;
    FFileName = fileName;
    FFileDate = GetFileDateTime(fileName);
}

bool TCustomIPCTool::CheckScriptChanged() {
    double now = GetFileDateTime(FFileName);
    if (DateTimesEqual(now, FFileDate)) return false;
    FFileDate = now;
    return ResetIpcTool(Kind);
}

}  // namespace orvik
