/*
 * Runs JavaScript tool requests one at a time on a worker thread, inside the shared Node context.
 * Both ways of running check on the caller's thread that the script and its package exist, then
 * queue a job. The worker turns the job into one script call and hands the string result back,
 * either by waking the waiting caller or by queueing the callback. A failure marks the tool's
 * kind, and later requests of that kind are refused until the marks are reset.
 */
#include "projects/tools/js_tools.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/script/node_context.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Held by shared_ptr on both sides, so the worker can still write its answer after the caller has
// given up waiting. Lock guards every other field.
struct TSyncAnswer {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    bool Ok = false;
    std::string Answer;
};

// When Sync is set the worker answers through it and leaves Callback alone.
struct TJob {
    TJsToolRequest Request;
    TJsToolCallback Callback;            // background run
    std::shared_ptr<TSyncAnswer> Sync;   // waiting caller
};

std::atomic<int> gWaitMs{30000};
std::mutex gStateLock;
// Indexed directly by the kind numbers 2 and 3, hence four slots; guarded by gStateLock.
bool gMissing[4] = {};  // told once per kind

bool IsToolKind(int kind) { return kind == JsToolJsHint || kind == JsToolBeautifier; }

const char* ToolName(int kind) { return kind == JsToolJsHint ? "jshint" : "js-beautify"; }

// Runs one request in the shared context; false when the engine failed.
bool RunInEngine(const TJsToolRequest& r, std::string& answer) {
    IPtr<IScriptContext> ctx;
    if (!GetSharedNodeContext(ctx) || !ctx) return false;
    // Declared before value, so the script value is also released while the context lock is still
    // held.
    std::lock_guard js(GetJsContextLock());
    // The options go into the call as script source, unescaped, unlike the text, so they must
    // already be a valid object literal.
    const std::string options = r.Options.empty() ? std::string("{}") : r.Options;
    // A beautifier request with text "a", no options and mode 2 becomes
    // require("...beautify_tool.js").run("a",{},2); JSHint's call ends after the options.
    std::string call = "require(\"" + JsonEscapeString(JsToolScript(r.Kind)) + "\").run(\"" +
                       JsonEscapeString(r.Text) + "\"," + options;
    if (r.Kind == JsToolBeautifier) call += "," + std::to_string(r.Mode);
    call += ")";
    IPtr<IScriptValue> value;
    if (!ctx->Execute(call, value) || !value || !value->IsString()) return false;
    answer = value->AsString();
    if (r.Kind == JsToolBeautifier && answer == "__empty__") answer.clear();
    return true;
}

// The mark is set under the lock but the box is shown after releasing it, so an open box does not
// block other threads asking IsMissing.
void TellMissingOnce(int kind, const std::string& what) {
    {
        std::lock_guard g(gStateLock);
        if (gMissing[kind]) return;
        gMissing[kind] = true;
    }
    ShowErrorBox("The code tool \"" + std::string(ToolName(kind)) + "\" cannot run: " + what);
}

bool IsMissing(int kind) {
    std::lock_guard g(gStateLock);
    return gMissing[kind];
}

// On the caller's thread: the script and its package are there (told once when not).
bool ToolAvailable(int kind) {
    // The kind test comes first because it keeps the index into gMissing within range.
    if (!IsToolKind(kind) || IsMissing(kind)) return false;
    if (!CheckFileExists(JsToolScript(kind))) {
        TellMissingOnce(kind, "missing script " + JsToolScript(kind));
        return false;
    }
    if (!CheckFileExists(JsToolPackage(kind))) {
        TellMissingOnce(kind, "missing package " + std::string(ToolName(kind)) + " (" + JsToolPackage(kind) + ")");
        return false;
    }
    return true;
}

class TJsToolThread : public TThread {
public:
    TJsToolThread() : TThread(8 * 1024 * 1024) {}
    // Must stop and wait here: Execute uses the lock, the condition and the queue, which are
    // destroyed right after this body, and TerminatedSet is only reachable while this class still
    // exists.
    ~TJsToolThread() override {
        Terminate();
        WaitFor();
    }
    void Add(TJob job) {
        {
            std::lock_guard g(FLock);
            FJobs.push_back(std::move(job));
        }
        FWake.notify_one();
    }

protected:
    // Under the lock: a wake-up between the worker's test and its sleep would be lost.
    void TerminatedSet() override {
        std::lock_guard g(FLock);
        FWake.notify_all();
    }
    void Execute() override {
        for (;;) {
            TJob job;
            {
                std::unique_lock g(FLock);
                FWake.wait(g, [this] { return Terminated() || !FJobs.empty(); });
                // Termination wins over waiting jobs: those still queued are dropped without an
                // answer.
                if (Terminated()) return;
                // Moved out so the lock is free while the script runs, and Add does not wait for
                // it.
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            std::string answer;
            bool ok = false;
            // An exception counts as a failed run, so the loop lives on to serve the next job.
            try {
                ok = RunInEngine(job.Request, answer);
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok) {
                const int kind = job.Request.Kind;
                // Queued because the message belongs on the main thread; the kind is captured by
                // value since the job is gone by then.
                Queue([kind] { TellMissingOnce(kind, "the script failed in the script engine"); });
            }
            if (job.Sync) {
                std::lock_guard g(job.Sync->Lock);
                job.Sync->Finished = true;
                job.Sync->Ok = ok;
                job.Sync->Answer = std::move(answer);
                job.Sync->Done.notify_all();
            } else if (job.Callback) {
                Queue([cb = job.Callback, r = job.Request, answer, ok] { cb(r, answer, ok); });
            }
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
};

std::mutex gThreadLock;
std::unique_ptr<TJsToolThread> gThread;

// Starts the thread on the first request, and again on a request that follows StopJsTools.
TJsToolThread& Worker() {
    std::lock_guard g(gThreadLock);
    if (!gThread) {
        gThread = std::make_unique<TJsToolThread>();
        gThread->Start();
    }
    return *gThread;
}

}  // namespace

std::string JsToolScript(int kind) {
    return GetDataFolder() + (kind == JsToolJsHint ? "tools/jshint_tool.js" : "tools/beautify_tool.js");
}

std::string JsToolPackage(int kind) {
    return GetDataFolder() +
           (kind == JsToolJsHint ? "node_modules/jshint/dist/jshint.js" : "node_modules/js-beautify/js/index.js");
}

void SetJsToolWaitMs(int ms) { gWaitMs = ms; }
int JsToolWaitMs() { return gWaitMs; }

// Clears the marks left by script failures too, so such a tool is tried again.
void ResetJsToolState() {
    std::lock_guard g(gStateLock);
    for (bool& m : gMissing) m = false;
}

// The thread's destructor waits for the worker, so a script that is running finishes first.
void StopJsTools() {
    std::lock_guard g(gThreadLock);
    gThread.reset();
}

bool RunJsToolAsync(const TJsToolRequest& request, TJsToolCallback callback) {
    if (!ToolAvailable(request.Kind)) return false;
    Worker().Add(TJob{request, std::move(callback), nullptr});
    return true;
}

bool RunJsToolSync(const TJsToolRequest& request, std::string& answer) {
    answer.clear();
    if (!ToolAvailable(request.Kind)) return false;
    auto sync = std::make_shared<TSyncAnswer>();
    Worker().Add(TJob{request, nullptr, sync});
    std::unique_lock g(sync->Lock);
    // The limit covers time spent behind earlier jobs as well as the run itself. On a timeout the
    // answer stays empty, but the job is not cancelled.
    if (!sync->Done.wait_for(g, std::chrono::milliseconds(gWaitMs.load()), [&] { return sync->Finished; })) return false;
    answer = sync->Answer;
    return sync->Ok;
}

}  // namespace orvik
