#include "parsers/ipc/ipc_tool_server.h"

#include <map>
#include <mutex>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/containers.h"
#include "foundation/script/jsc_engine.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_server_testing.h"

namespace orvik {

namespace {

std::mutex gServersLock;
std::map<std::string, TIPCToolServer*> gServers;

}  // namespace

TIpcToolServerHooks& IpcToolServerHooks() {
    static TIpcToolServerHooks hooks;
    return hooks;
}

TCustomIPCToolServer::TCustomIPCToolServer()
    : RequestsLeft(0x7FFFFFFF), TimerInterval(IpcToolServerHooks().TimerIntervalMs) {
    Global = true;
    OnMessage = [this](TSimpleIPCServer&) { OnServerMessage(); };
}

TCustomIPCToolServer::~TCustomIPCToolServer() {
    if (FTimer) FTimer->SetEnabled(false);
    FTimer = nullptr;
    OnMessage = nullptr;
    try {
        StopServer();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    if (OnDestroy) {
        auto onDestroy = std::move(OnDestroy);
        try {
            onDestroy(this);
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }
}

void TCustomIPCToolServer::SetIdleTimeout(uint32_t seconds) {
    uint32_t ms = seconds * 1000;
    if (ms == IdleTimeout && (ms == 0 || FTimer)) return;
    IdleTimeout = ms;
    if (ms == 0) {
        if (FTimer) FTimer->SetEnabled(false);
        FTimer = nullptr;
        Deadline = 0;
        return;
    }
    if (!FTimer) FTimer = NewTimer(TimerInterval, [this](TObject*) { OnTimerTick(); });
    Deadline = GetTickCount64Safe() + IdleTimeout;
}

void TCustomIPCToolServer::OnServerMessage() {
    if (FShuttingDown) return;
    --RequestsLeft;
    Deadline = GetTickCount64Safe() + IdleTimeout;
    HandleMessage(TakeStringMessage());
}

void TCustomIPCToolServer::OnTimerTick() {
    if (FShuttingDown) return;
    bool due = (IdleTimeout > 0 && GetTickCount64Safe() > Deadline) || RequestsLeft < 0;
    // Work that arrived is done first: a sender must not lose its request to the tick.
    if (!due || Busy()) {
        IdleTick();
        return;
    }
    FShuttingDown = true;
    if (FTimer) FTimer->SetEnabled(false);
    try {
        StopServer();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    Stopping();
    // Freed at the next pass of the queue, not inside its own timer's handler.
    TThread::ForceQueue(nullptr, [this] { delete this; });
}

TIPCToolServer::TIPCToolServer() { RequestsLeft = IpcToolServerHooks().RequestLimit; }

TIPCToolServer::~TIPCToolServer() {
    Stopping();
    ForgetIpcToolJob(ServerID);
}

void TIPCToolServer::Stopping() {
    std::lock_guard g(gServersLock);
    auto it = gServers.find(ServerID);
    if (it != gServers.end() && it->second == this) gServers.erase(it);
}

bool TIPCToolServer::Busy() { return FRunning || !PendingMessages.empty() || TCustomIPCToolServer::Busy(); }

void TIPCToolServer::HandleMessage(std::string message) {
    PendingMessages.push_back(std::move(message));
    // A request that arrives while one runs (a wait inside it may run the queue) waits its turn.
    if (FRunning) return;
    FRunning = true;
    while (!PendingMessages.empty()) {
        std::string next = std::move(PendingMessages.front());
        PendingMessages.pop_front();
        HandleRequest(std::move(next));
    }
    FRunning = false;
    Deadline = GetTickCount64Safe() + IdleTimeout;
}

void TIPCToolServer::HandleRequest(std::string message) {
    // Message becomes the request's text.
    TIpcToolMessageFields f = SplitIpcToolMessageKeepText(message);
    uint8_t kind = IpcToolKindFromText(f.KindText);
    int32_t mode = 0;
    if (!TryParseInt(f.ModeText, mode)) mode = 0;
    TIPCToolProc proc;
    if (!GetIpcToolProc(kind, proc)) return;
    if (TLangsFilesList* files = GetLangsFilesList()) {
        IPtr<ILangsFile> file;
        try {
            files->GetFile(f.FileName, 0, file);
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }
    std::string reply;
    try {
        proc(message, f.FileName, reply, mode, f.Options);
    } catch (const std::exception& e) {
        // The sender hears of the failure at once instead of waiting for its time-out.
        reply = std::string(IpcToolErrorReply) + e.what();
    }
    const size_t handled = message.size() + reply.size();
    const bool dropCode = message.size() >= IpcToolServerHooks().DropCodeAfterBytes;
    std::string().swap(message);
    if (reply.empty()) reply = IpcToolEmptyReply;
    try {
        TSimpleIPCClient client;
        client.ServerID = f.ReplyId;
        client.ConnectRetryMs = 0;
        client.Connect();
        client.SendStringMessage(reply);
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    std::string().swap(reply);
    // The engine would keep the text and the tree of a request for a long while. After a large one
    // the process goes back to its resting size before the next request. What a smaller one freed
    // stays for the requests that follow (a window's burst of parses reuses it instead of touching
    // new pages) and goes back once the server has been idle a while.
    if (handled >= IpcToolServerHooks().CollectAfterBytes) {
        CollectScriptGarbage(dropCode, false);
        if (dropCode) TrimNow();
        else FTrimDue = GetTickCount64Safe() + IpcToolServerHooks().TrimAfterIdleMs;
    }
}

void TIPCToolServer::TrimNow() {
    FTrimDue = 0;
    if (IpcToolServerHooks().Trim) IpcToolServerHooks().Trim();
    else TrimScriptMemory();
}

void TIPCToolServer::IdleTick() {
    if (FTrimDue && !FRunning && PendingMessages.empty() && GetTickCount64Safe() >= FTrimDue) TrimNow();
}

TIPCToolServer* FindIpcToolServer(const std::string& id) {
    std::lock_guard g(gServersLock);
    auto it = gServers.find(id);
    return it == gServers.end() ? nullptr : it->second;
}

void RegisterIpcToolServer(const std::string& id, TIPCToolServer* server) {
    std::lock_guard g(gServersLock);
    gServers[id] = server;
}

void FreeIpcToolServers() {
    for (;;) {
        TIPCToolServer* s;
        {
            std::lock_guard g(gServersLock);
            if (gServers.empty()) return;
            s = gServers.begin()->second;
            gServers.erase(gServers.begin());
        }
        delete s;
    }
}

}  // namespace orvik
