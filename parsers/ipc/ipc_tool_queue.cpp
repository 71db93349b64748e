/*
 * Runs tool requests one after another on a single worker thread that exists only while there is
 * work. Post puts a request into the queue and starts the worker if none is there; Execute takes
 * requests from the front, asks the tool process without holding the lock, and passes the answer
 * to the main thread. When the queue is empty or the program ends, the worker clears the shared
 * state and frees itself.
 */
#include "parsers/ipc/ipc_tool_queue.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "foundation/core/app_events.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "parsers/ipc/ipc_tool_client.h"

namespace orvik {

namespace {

constexpr size_t kWorkerStackSize = 4194304;

// The queue and the worker's global reference change together under this lock, so a request
// posted while the worker ends either reaches that worker or starts a new one.
std::mutex gLock;
std::unique_ptr<std::deque<std::pair<std::string, TIPCToolCacheInfo>>> gQueue;
// Not owned here: a started worker frees itself, so it clears this pointer before Execute returns.
TIPCToolAsync* gWorker = nullptr;

bool Ending() { return (AppState.load() & asTerminating) != 0; }

}  // namespace

TIPCToolAsync::TIPCToolAsync() : TThread(kWorkerStackSize) {
    SetFreeOnTerminate(true);
    RegisterAppEvent(AppEventTerminating, AppEventMethod(this, &TIPCToolAsync::OnTerminating), false);
}

TIPCToolAsync::~TIPCToolAsync() { UnregisterAppEventObject(this); }

void TIPCToolAsync::OnTerminating(void*, bool&, int&) { Terminate(); }

void TIPCToolAsync::Post(TIPCToolCacheInfo info, bool priority) {
    if (Ending()) return;
    std::lock_guard g(gLock);
    if (!gQueue) gQueue = std::make_unique<std::deque<std::pair<std::string, TIPCToolCacheInfo>>>();
    // "a.js" with kind 2 gives "a.js___2". The random text keeps requests without a file name from
    // replacing one another.
    std::string key = (info.FileName.empty() ? RandomString(20) : info.FileName) + "___" + std::to_string(info.Kind);
    auto& q = *gQueue;
    size_t pos = q.size();
    for (size_t i = 0; i < q.size(); ++i)
        if (q[i].first == key) {
            pos = i;
            break;
        }
    // With A, B, C waiting, a new B stays second, or with priority gives B, A, C. The replaced
    // request's callback is never called.
    if (pos == q.size()) {
        if (priority) q.emplace_front(std::move(key), std::move(info));
        else q.emplace_back(std::move(key), std::move(info));
    } else if (priority && pos > 0) {
        q.erase(q.begin() + long(pos));
        q.emplace_front(std::move(key), std::move(info));
    } else {
        q[pos].second = std::move(info);
    }
    if (!gWorker) {
        gWorker = new TIPCToolAsync();
        // The new thread waits for gLock until Post returns. If it can't start, the request stays
        // queued and the next Post tries again with a new worker.
        try {
            gWorker->Start();
        } catch (...) {
            LogCaught("Starting the code tool queue's thread");
            delete gWorker;
            gWorker = nullptr;
        }
    }
}

void TIPCToolAsync::Execute() {
    for (;;) {
        {
            std::lock_guard g(gLock);
            // On termination the requests still waiting are dropped without a callback.
            if (Terminated() || Ending() || !gQueue || gQueue->empty()) {
                gQueue.reset();
                gWorker = nullptr;
                return;
            }
            Request = std::move(gQueue->front().second);
            gQueue->pop_front();
        }
        Result.clear();
        Answered = IpcToolRequest(Request.Kind, Request.FileName, Request.Text, Result, Request.Mode, Request.Options);
        // The text (a whole document) is not kept while the answer waits for the main thread.
        std::string().swap(Request.Text);
        // Synchronize returns after the callback has run, so the next request can't overwrite
        // Result and Request while it reads them.
        if ((Answered || Request.ReportFailure) && Request.Callback && !Ending())
            Synchronize([this] { Request.Callback(this); });
    }
}

// ReportFailure keeps its default false, so the callback isn't called when no answer comes.
void IpcToolRequestAsync(uint8_t kind, const std::string& fileName, std::string text, TIPCToolCallback callback,
                         int mode, const std::string& options, bool priority) {
    TIPCToolCacheInfo info;
    info.Kind = kind;
    info.FileName = fileName;
    info.Text = std::move(text);
    info.Options = options;
    info.Callback = std::move(callback);
    info.Mode = mode;
    TIPCToolAsync::Post(std::move(info), priority);
}

std::vector<std::string> IpcToolQueueKeys() {
    std::lock_guard g(gLock);
    std::vector<std::string> keys;
    if (gQueue)
        for (auto& e : *gQueue) keys.push_back(e.first);
    return keys;
}

bool IpcToolWorkerRunning() {
    std::lock_guard g(gLock);
    return gWorker != nullptr;
}

}  // namespace orvik
