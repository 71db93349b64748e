/*
 * Runs requests against tool processes, either on the calling thread or through one background
 * worker. A request's module name leads to a tool id, the id to a client made on first use, and
 * the client starts its process if needed and sends the request under its own lock. Queued
 * requests take the same path from the worker, which then passes the answer to a callback on the
 * main thread. Registry, module list, queue and worker pointer are globals under the
 * shared-variable lock. A tool must be registered and a module name mapped to its id before a
 * request can reach it.
 */
#include "foundation/tools/external_tools.h"

#include <chrono>
#include <memory>
#include <thread>

#include "foundation/core/app_events.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/system/child_processes.h"
#include "foundation/system/runner.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

bool Ending() { return (AppState.load() & asTerminating) != 0; }

// One registered tool. Client only tells whether it has been made yet; ClientRef is the counted
// reference that keeps it alive.
struct TClientInfo {
    TExternalToolFactory Factory;
    TExternalToolClient* Client = nullptr;
    IPtr<IExternalTool> ClientRef;
};

using TToolRegistry = TGThreadRecordStringList<TClientInfo>;
using TRequestQueue = TGThreadRecordStringList<TExternalToolCacheInfo>;

// Starts at -1 because RegisterExternalTool increments before it reads: the first id is 0, the
// next 1.
std::atomic<int> gToolIdCounter{-1};
// Made with the first registration / module / request, under the shared-variable lock.
IPtr<TToolRegistry> gTools;
IPtr<TThreadStringListUTF8> gModules;
IPtr<TRequestQueue> gQueue;
// Not owning: the worker frees itself and clears this under the shared lock first, so use it only
// while holding that lock.
TExternalToolAsync* gWorker = nullptr;
std::atomic<bool> gWorkerRunning{false};

// Frees the clients (which stop their processes) in the event hub's end step, while the rest of
// the program still stands.
struct TToolsFinalizer : TObject {
    ~TToolsFinalizer() override { FinalizeExternalTools(); }
};

IPtr<TToolRegistry> Tools(bool create) {
    bool made = false;
    IPtr<TToolRegistry> tools;
    {
        TSharedVarsLock lock;
        if (!gTools && create) {
            gTools = MakeIntf<TToolRegistry>(false, true);
            made = true;
        }
        tools = gTools;
    }
    // Runs after the lock is released, and only in the call that created the registry, so each
    // registry gets one finalizer.
    if (made) FreeAtExit(std::make_unique<TToolsFinalizer>());
    return tools;
}

IPtr<TThreadStringListUTF8> Modules(bool create) {
    TSharedVarsLock lock;
    if (!gModules && create) {
        gModules = MakeIntf<TThreadStringListUTF8>(true, true);
        // Set while the shared lock is still held, so no name can be added before the duplicate
        // rule applies.
        gModules->Locked()->Duplicates = TDuplicates::dupError;
    }
    return gModules;
}

// The worker's application-event handlers: they reach the worker and the queue only through the
// shared variables, so they never touch a worker that has gone.
void RegisterWorkerEvents() {
    // Its address is the owner key of both handlers; being static, it is the same for every later
    // worker.
    static const char tag = 0;
    RegisterAppEvent(AppEventTerminating, AppEventProc(&tag, "tool-worker-stop", [](void*, bool&, int&) {
                         TSharedVarsLock lock;
                         if (gWorker) gWorker->Terminate();
                     }));
    // Drops only the requests that still wait; the one the worker has already taken out goes on.
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(&tag, "tool-worker-drop", [](void*, bool&, int&) {
                         TSharedVarsLock lock;
                         if (gQueue) gQueue->Clear();
                     }));
}

}  // namespace

TExternalToolTimeouts& ExternalToolTimeouts() {
    static TExternalToolTimeouts timeouts;
    return timeouts;
}

// ---- client base ---------------------------------------------------------------------------------

TExternalToolClient::~TExternalToolClient() {
    // The handler is bound to this object and must go before it does. The process is not stopped
    // here: a derived class does that in its own destructor, as TNodeWSClient does.
    ChildProcesses().RemoveExitHandler(MethodOf<&TExternalToolClient::OnChildExit>(this));
}

bool TExternalToolClient::GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env) {
    exe.clear();
    params.clear();
    env.clear();
    return false;
}

bool TExternalToolClient::Request(const std::string&, const std::string&, const std::string&, std::string& answer,
                                  void*, const std::string&, TToolAnswerStatus& status) {
    answer.clear();
    status = TToolAnswerStatus::tasNotRun;
    return false;
}

// Copies the handle under FProcessLock and not under Lock, since OnChildExit can clear the field
// while a request holds Lock.
TJobHandle TExternalToolClient::Process() const {
    std::lock_guard g(FProcessLock);
    return FProcess;
}

bool TExternalToolClient::StartToolProcess() {
    std::string exe, params;
    std::vector<std::string> env;
    if (!GetCommandLine(exe, params, env)) return false;
    TJobHandle job;
    if (StartProcess(exe, params, "", 0, 0, nullptr, &job, nullptr, nullptr, &env) < 0 || !job) return false;
    {
        std::lock_guard g(FProcessLock);
        FProcess = job;
    }
    // FProcess has to be set before this call: OnChildExit ignores a job that is not the current
    // one, so an exit reported earlier would be lost.
    ChildProcesses().AddJob(job, MethodOf<&TExternalToolClient::OnChildExit>(this));
    return true;
}

void TExternalToolClient::StopToolProcess() {
    ChildProcesses().RemoveExitHandler(MethodOf<&TExternalToolClient::OnChildExit>(this));
    TJobHandle job;
    {
        // The handle is moved out under the small mutex and the slow ending runs without it, so
        // Process() is not held up. A second call finds null and returns.
        std::lock_guard g(FProcessLock);
        job = std::move(FProcess);
        FProcess = nullptr;
    }
    if (!job) return;
    ChildProcesses().RemoveJob(job);
    TerminateJob(job, 0);
    // Reap the leader now, so that the group is gone when this returns.
    if (job->Leader()) job->Leader()->Wait(2000);
}

// Waits for a request in progress on another thread, because ExecuteRequest holds Lock until its
// answer is in.
void TExternalToolClient::Stop() {
    std::lock_guard g(Lock);
    StopToolProcess();
}

void TExternalToolClient::OnChildExit(TJob* job, bool isJob) {
    std::lock_guard g(FProcessLock);
    // A late report about a process that has since been replaced fails the pointer comparison and
    // leaves the new handle alone.
    if (!isJob || !job || job != FProcess.get()) return;
    ChildProcesses().RemoveExitHandler(MethodOf<&TExternalToolClient::OnChildExit>(this));
    FProcess = nullptr;
}

// More than a query: Connect opens the connection, and an override may replace the process, as the
// Node client does when its connection has dropped. It is tried only while the job runs.
bool TExternalToolClient::IsReady() {
    TJobHandle job = Process();
    return job && IsJobActive(job) && Connect();
}

bool TExternalToolClient::EnsureRunning(int timeoutMs) {
    std::lock_guard g(Lock);
    if (IsReady()) return true;
    if (Process()) StopToolProcess();
    if (!StartToolProcess()) return false;
    // With no time to wait, true means only that the process was started, not that it can be
    // talked to.
    if (timeoutMs <= 0) return true;
    uint64_t deadline = GetTickCount64Safe() + uint64_t(timeoutMs);
    // Counts early exits: the first ten each bring a new start, the eleventh ends the wait with
    // false even if time is left.
    int restarts = 0;
    // The deadline is checked between polls only: with 10000 ms, a Connect begun at 9900 ms still
    // runs to its own limit.
    while (GetTickCount64Safe() < deadline) {
        if (Ending()) return false;
        if (IsReady()) return true;
        TJobHandle job = Process();
        if (!job || !IsJobActive(job)) {
            // It ended before it was ready: another program may have taken its port between the
            // choice and its start. A new start chooses again.
            if (++restarts > 10) return false;
            StopToolProcess();
            if (!StartToolProcess()) return false;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool TExternalToolClient::ExecuteRequest(const std::string& module, const std::string& fileName,
                                         const std::string& text, std::string& answer, void* data,
                                         const std::string& options, TToolAnswerStatus* status) {
    // Held from the start check to the answer, so no other thread can stop the tool in between. It
    // is recursive because EnsureRunning takes it again.
    std::lock_guard g(Lock);
    answer.clear();
    TToolAnswerStatus st = TToolAnswerStatus::tasNotRun;
    bool ok = false;
    if (!Ending() && EnsureRunning(ExternalToolTimeouts().StartMs.load()))
        ok = Request(module, fileName, text, answer, data, options, st);
    if (status) *status = st;
    return ok;
}

// ---- registry ------------------------------------------------------------------------------------

void RegisterExternalTool(TExternalToolFactory factory, int& id) {
    id = ++gToolIdCounter;
    TClientInfo info;
    info.Factory = std::move(factory);
    // The id is stored as the entry's object, which is what GetExternalTool searches by.
    Tools(true)->Add("", IntToObj(id), info);
}

bool GetExternalTool(int id, IPtr<IExternalTool>& client, bool stopProcess) {
    client = nullptr;
    IPtr<TToolRegistry> tools = Tools(false);
    if (!tools) return false;
    {
        // Lookup and creation share one list lock, so two threads asking for the same id at once
        // get the same client. The info pointer below is used only while this lock is held.
        auto list = tools->Locked();
        int i = list->IndexOfObject(IntToObj(id));
        if (i < 0) return false;
        TClientInfo* info = tools->Record(i);
        if (!info->Client && info->Factory) {
            IPtr<TExternalToolClient> made = info->Factory();
            info->Client = made.get();
            info->ClientRef = IPtr<IExternalTool>(made.get());
        }
        client = info->ClientRef;
    }
    // Done outside the list lock: Stop may wait for a whole running request, and lookups of other
    // tools must not wait with it.
    if (stopProcess && client) client->GetObject()->Stop();
    return bool(client);
}

void PreloadExternalTool(int id) {
    // Stopping can block on a running request and then on the process's end, too long for the main
    // thread. The id is captured by value because the lambda outlives this call.
    auto run = [id](void*) {
        IPtr<IExternalTool> client;
        GetExternalTool(id, client, true);
    };
    if (IsMainThread()) RunAsyncMethod(run, nullptr, 0, false);
    else run(nullptr);
}

// The id is not checked here; an unknown one shows up later, when GetExternalTool returns false
// for a request.
void RegisterExternalToolModule(int id, const std::string& moduleName) {
    Modules(true)->AddObject(moduleName, IntToObj(id));
}

void UnregisterExternalToolModule(const std::string& moduleName) {
    if (moduleName.empty()) return;
    if (IPtr<TThreadStringListUTF8> modules = Modules(false)) modules->RemoveString(moduleName);
}

// ---- requests ------------------------------------------------------------------------------------

bool RunExternalToolRequest(const std::string& module, const std::string& fileName, const std::string& text,
                            std::string& answer, void* data, const std::string& options, TToolAnswerStatus* status) {
    // Reset first, because the early returns below leave these as the result: an unmapped module
    // gives false, an empty answer and tasNotRun.
    answer.clear();
    if (status) *status = TToolAnswerStatus::tasNotRun;
    IPtr<TThreadStringListUTF8> modules = Modules(false);
    TObject* obj = nullptr;
    if (!modules || !modules->FindObject(module, obj)) return false;
    // This reference keeps the client alive during the request even if FinalizeExternalTools drops
    // the registry meanwhile.
    IPtr<IExternalTool> client;
    if (!GetExternalTool(int(ObjToInt(obj)), client, false)) return false;
    return client->GetObject()->ExecuteRequest(module, fileName, text, answer, data, options, status);
}

void QueueExternalToolRequest(TExternalToolCallback callback, const std::string& module, const std::string& fileName,
                              const std::string& text, void* data, const std::string& options, bool toFront) {
    if (Ending()) return;
    TExternalToolCacheInfo rec;
    rec.Module = module;
    rec.FileName = fileName;
    rec.Text = text;
    rec.Options = options;
    rec.Callback = callback;
    rec.Data = data;
    // File a.js and module lint give a.js___lint, so a second request for the pair finds the
    // first. Without a file name the random prefix keeps requests apart, so they do not replace
    // each other.
    std::string key = (fileName.empty() ? RandomString(20) : fileName) + "___" + module;

    TExternalToolAsync* start = nullptr;
    {
        // The worker decides to end under this lock too, so a request added here is either taken
        // by the running worker or gets a new one.
        TSharedVarsLock shared;
        if (!gQueue) gQueue = MakeIntf<TRequestQueue>(false, true);
        {
            auto list = gQueue->Locked();
            int i = list->IndexOf(key);
            // A waiting request keeps its place and only gets the new record, unless it must move
            // to the front and is not there yet; then it is deleted and inserted again at 0.
            if (i < 0 || (toFront && i != 0)) {
                if (toFront) {
                    if (i >= 0) list->Delete(i);
                    list->Insert(0, key);
                    i = 0;
                } else {
                    i = list->Add(key);
                }
            }
            gQueue->SetRecord(i, rec);
        }
        if (!gWorker) {
            RegisterWorkerEvents();
            gWorker = new TExternalToolAsync();
            start = gWorker;
        }
    }
    // Started outside the lock, which Execute needs at once. The pointer is still good, as a
    // worker that has not run cannot have freed itself.
    if (start) start->Start();
}

TExternalToolAsync::TExternalToolAsync() : TThread(4u << 20) { SetFreeOnTerminate(true); }

TExternalToolAsync::~TExternalToolAsync() = default;

void TExternalToolAsync::Execute() {
    gWorkerRunning = true;
    // Tells the two ways out apart: true when the queue ran empty and the globals were given up in
    // the loop, false when the worker was told to stop and the block after the loop must do it.
    bool cleared = false;
    while (!Terminated() && !Ending()) {
        {
            TSharedVarsLock shared;
            if (!gQueue || gQueue->Count() == 0) {
                gQueue = nullptr;
                if (gWorker == this) gWorker = nullptr;
                cleared = true;
            } else {
                // Copied out and removed, so a new request for the same file and module is queued
                // anew and does not alter the one in progress.
                gQueue->GetRecord(0, Request);
                gQueue->Delete(0);
            }
        }
        if (cleared) break;
        Answer.clear();
        Status = TToolAnswerStatus::tasNotRun;
        bool ok = false;
        // An exception costs only this request. Status is still tasNotRun then, since
        // ExecuteRequest writes it last, so the callback is skipped.
        try {
            ok = RunExternalToolRequest(Request.Module, Request.FileName, Request.Text, Answer, Request.Data,
                                        Request.Options, &Status);
        } catch (const std::exception&) {
            LogCaught("Running the tool " + Request.Module + " on " + Request.FileName);
            ok = false;
        }
        // A time-out still reaches the callback (with the empty answer), so the caller can clean up.
        if ((ok || Status == TToolAnswerStatus::tasNoAnswer) && !Terminated() && !Ending()) {
            try {
                // The worker waits here until the main thread has run the callback, so Answer,
                // Status and Request hold still while it reads them. Ending is tested again
                // because the state can change while the call is queued.
                Synchronize([this] {
                    if (!Ending() && Request.Callback) Request.Callback(this);
                });
            } catch (const std::exception& e) {
                LogError(std::string("A tool answer's handler failed: ") + e.what());
            }
        }
    }
    if (!cleared) {
        TSharedVarsLock shared;
        if (gWorker == this) {
            gQueue = nullptr;
            gWorker = nullptr;
        }
    }
    gWorkerRunning = false;
}

// Asks the worker to stop but does not wait for it. A repeated call finds the globals null and
// does nothing.
void FinalizeExternalTools() {
    {
        TSharedVarsLock shared;
        if (gQueue) gQueue->Clear();
        if (gWorker) gWorker->Terminate();
    }
    // Declared outside the locked block so that the clients are released after it: their
    // destructors stop processes and wait, which must not happen under the shared lock.
    IPtr<TToolRegistry> tools;
    IPtr<TThreadStringListUTF8> modules;
    {
        TSharedVarsLock shared;
        tools = std::move(gTools);
        modules = std::move(gModules);
    }
}

namespace detail {
// Both signs are needed: gWorker is set before the thread has begun, and gWorkerRunning stays true
// after Execute has cleared gWorker.
bool ExternalToolWorkerRunning() { return gWorkerRunning.load() || !LockedIsNil(gWorker); }

void ResetExternalToolsForTests() {
    FinalizeExternalTools();
    // Only after the registry is gone, or new ids from 0 would collide with old entries.
    gToolIdCounter = -1;
}
}  // namespace detail

}  // namespace orvik
