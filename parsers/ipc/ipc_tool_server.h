// The tool process's side: a server that ends itself after an idle time or a number of requests,
// and the server that runs the requests with the registered tool procedures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "foundation/core/base.h"
#include "foundation/net/simple_ipc.h"

namespace orvik {

class IFPTimer;

class TCustomIPCToolServer : public TSimpleIPCServer {
public:
    TCustomIPCToolServer();
    ~TCustomIPCToolServer() override;

    // Called from the destructor with the server.
    std::function<void(TSimpleIPCServer*)> OnDestroy;
    uint32_t IdleTimeout = 0;  // ms; 0 = none
    uint64_t Deadline = 0;
    int32_t RequestsLeft;
    uint32_t TimerInterval;

    void SetIdleTimeout(uint32_t seconds);
    // True once the server has stopped serving (it frees itself at the next pass of the queue).
    bool ShuttingDown() const { return FShuttingDown; }

protected:
    virtual void IdleTick() {}
    virtual void HandleMessage(std::string message) {}
    // Whether work is queued or running: the server does not stop then.
    virtual bool Busy() { return PeekMessage(0, false); }
    // The server stopped serving; it is freed at the next pass of the main-thread queue.
    virtual void Stopping() {}

private:
    void OnServerMessage();
    void OnTimerTick();

    IPtr<IFPTimer> FTimer;
    bool FShuttingDown = false;
};

// Runs each request with the tool procedure of its kind, one at a time on the main thread, in the
// order they arrived; a request that arrives while another runs waits its turn.
class TIPCToolServer : public TCustomIPCToolServer {
public:
    TIPCToolServer();
    ~TIPCToolServer() override;

    std::deque<std::string> PendingMessages;

protected:
    void HandleMessage(std::string message) override;
    bool Busy() override;
    void Stopping() override;
    void IdleTick() override;

private:
    void HandleRequest(std::string message);
    void TrimNow();
    bool FRunning = false;
    uint64_t FTrimDue = 0;  // tick count at which freed memory goes back; 0 when none waits
};

// The servers of this process, by id.
TIPCToolServer* FindIpcToolServer(const std::string& id);
void RegisterIpcToolServer(const std::string& id, TIPCToolServer* server);
// Stops and frees every server of this process (the end of the program).
void FreeIpcToolServers();

}  // namespace orvik
