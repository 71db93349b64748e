// Tool clients that run a long-lived tool process (a Node.js process for the JavaScript code tools)
// and send it requests: the registry of clients by numeric id, the module names that map to them,
// the client base class that starts, watches and stops its process, and the background worker that
// runs queued requests one at a time and hands each answer to a callback on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"

namespace orvik {

class TExternalToolClient;
class TExternalToolAsync;

// The waits of the tool clients, in milliseconds; tests lower them.
struct TExternalToolTimeouts {
    std::atomic<int> StartMs{10000};    // the tool process starts and accepts its client
    std::atomic<int> ConnectMs{5000};   // one connection attempt, handshake included
    std::atomic<int> AnswerMs{30000};   // the answer to one request
};
TExternalToolTimeouts& ExternalToolTimeouts();

// How a request ended.
enum class TToolAnswerStatus {
    tasNotRun,     // the tool could not be started or reached; nothing was sent
    tasAnswered,   // the tool answered
    tasNoAnswer,   // no answer came: time-out, the tool went away, or the wait was cut short
    tasToolError,  // the tool reported an error (the answer is empty)
};

class IExternalTool : public virtual IInterface {
public:
    virtual TExternalToolClient* GetObject() = 0;
};

// The base of a client: starts its tool process on demand in a job of its own, waits until it
// answers, sends requests one at a time and stops the process when asked.
class TExternalToolClient : public TInterfacedObject, public virtual IExternalTool {
public:
    TExternalToolClient() = default;
    ~TExternalToolClient() override;

    TExternalToolClient* GetObject() override { return this; }

    // For work on the tool itself; nothing here.
    virtual void DebugHelper() {}
    // The program, its command line and what to add to its environment; false when the tool
    // cannot run.
    virtual bool GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env);
    // True when the client can talk to the running tool.
    virtual bool Connect() { return false; }
    // Sends one request and waits for its answer; Status says how it ended.
    virtual bool Request(const std::string& module, const std::string& fileName, const std::string& text,
                         std::string& answer, void* data, const std::string& options, TToolAnswerStatus& status);

    bool StartToolProcess();
    void StopToolProcess();
    // StopToolProcess under the client's lock.
    void Stop();
    bool IsReady();
    bool EnsureRunning(int timeoutMs);
    // Under the lock: false while the program ends; otherwise EnsureRunning, then Request.
    bool ExecuteRequest(const std::string& module, const std::string& fileName, const std::string& text,
                        std::string& answer, void* data, const std::string& options,
                        TToolAnswerStatus* status = nullptr);

    // The job of the running tool process, or null.
    TJobHandle Process() const;

protected:
    // Serialises starting, stopping and requests.
    std::recursive_mutex Lock;

private:
    void OnChildExit(TJob* job, bool isJob);

    mutable std::mutex FProcessLock;
    TJobHandle FProcess;
};

// Makes a client: the class reference of the registry.
using TExternalToolFactory = std::function<IPtr<TExternalToolClient>()>;
template <class T>
TExternalToolFactory ExternalToolFactory() {
    return [] { return IPtr<TExternalToolClient>(new T()); };
}

// Registry: ids count from 0.
void RegisterExternalTool(TExternalToolFactory factory, int& id);
// The client of Id, made on first use; with StopProcess its tool process is stopped afterwards.
bool GetExternalTool(int id, IPtr<IExternalTool>& client, bool stopProcess);
// Makes sure the client exists and stops its process, so the next request starts a fresh one. On the
// main thread this runs on a thread of its own and returns at once.
void PreloadExternalTool(int id);
// A name registered twice raises EStringListError.
void RegisterExternalToolModule(int id, const std::string& moduleName);
void UnregisterExternalToolModule(const std::string& moduleName);

// Runs on the main thread with the worker, whose Answer, Status and Request it reads.
using TExternalToolCallback = void (*)(TExternalToolAsync* worker);

// One queued request.
struct TExternalToolCacheInfo {
    std::string Module;
    std::string FileName;
    std::string Text;
    std::string Options;
    TExternalToolCallback Callback = nullptr;
    void* Data = nullptr;
};

// Queues a request for the worker. A newer request for the same file and module replaces one that
// still waits; ToFront puts it before all others.
void QueueExternalToolRequest(TExternalToolCallback callback, const std::string& module, const std::string& fileName,
                              const std::string& text, void* data, const std::string& options, bool toFront);
// Serves one request on the calling thread. False when the module has no tool, the tool cannot be
// reached, or no answer came (Status tells these apart).
bool RunExternalToolRequest(const std::string& module, const std::string& fileName, const std::string& text,
                            std::string& answer, void* data, const std::string& options,
                            TToolAnswerStatus* status = nullptr);

// The worker: exists while requests are queued and frees itself when the queue is empty.
class TExternalToolAsync : public TThread {
public:
    TExternalToolAsync();
    ~TExternalToolAsync() override;

    std::string Answer;
    TToolAnswerStatus Status = TToolAnswerStatus::tasNotRun;
    TExternalToolCacheInfo Request;

protected:
    void Execute() override;
};

// The end-of-program step: drops the queue, tells the worker to stop and frees the clients (which
// stop their processes).
void FinalizeExternalTools();

namespace detail {
bool ExternalToolWorkerRunning();
// Back to the state of a fresh program (no worker may run).
void ResetExternalToolsForTests();
}  // namespace detail

}  // namespace orvik
