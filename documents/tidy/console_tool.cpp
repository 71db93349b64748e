/*
 * Runs external command-line programs on files in the background and hands the report each one
 * writes to a temporary file to the requester's callback on the main thread. Execute turns a
 * pattern and a file into a request, and Enqueue places it in the one process-wide queue or merges
 * it with an earlier request of the same key. The timer's Tick then starts, polls, kills and
 * removes entries, so a request moves on only from tick to tick. The queue's entries, their states
 * and the worker's registration are touched only under the queue's lock. A tool must take its own
 * entries out before it goes, since they point to it.
 */
#include "documents/tidy/console_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/base.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/tool_config_files.h"

namespace orvik {

namespace {

// One pass, so a path that holds a placeholder's text is not replaced again.
std::string ReplacePlaceholders(const std::string& s, const std::string& config, const std::string& output,
                                const std::string& src) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // Near the end of the string compare takes only what is left, so a cut-off placeholder
        // simply does not match and is copied as it stands.
        if (s.compare(i, 8, "%config%") == 0) {
            out += config;
            i += 8;
        } else if (s.compare(i, 8, "%output%") == 0) {
            out += output;
            i += 8;
        } else if (s.compare(i, 5, "%src%") == 0) {
            out += src;
            i += 5;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Empty names and failed deletions are ignored, so the clean-up paths can pass names that were
// never made or are already deleted.
void DeleteQuietly(const std::string& name) {
    if (!name.empty()) ::unlink(name.c_str());
}

// The id becomes part of the queue key, which keeps requests of two tools for the same file apart.
std::atomic<uint64_t> GNextToolId{1};

// One entry of the queue.
struct TRequest {
    // Not owned. The tool's destructor erases its entries under the queue's lock, so the pointer
    // holds for as long as the entry is queued.
    TConsoleTool* Tool = nullptr;
    std::string Key;
    std::string FileName;
    // The entry owns this file and SrcFile: whoever drops or replaces the entry deletes both.
    // SrcFile stays empty when the program reads the document's own file.
    std::string OutFile;
    std::string SrcFile;
    std::vector<std::string> Args;
    std::string WorkDir;
    TConsoleToolResultProc ResultProc;
    intptr_t UserData = 0;
    // Normal course 0, 1, 4. A restart goes 2, 0, 1, and a cancelled or timed-out run goes 3, 4.
    // Only state 4 is removed from the queue.
    uint8_t State = 0;  // 0 pending, 1 running, 2 restart, 3 cancel, 4 finished
    IPtr<TProcess> Process;
    // Tick count after which a running entry is cancelled; set anew at each start.
    uint64_t Deadline = 0;
};

// The queue and its worker: made with the first request, freed when the queue has become empty.
struct TQueue {
    std::recursive_mutex Lock;
    std::vector<std::shared_ptr<TRequest>> Entries;
    bool WorkerActive = false;
    // 1 while a Tick is under way. Atomic because Terminate watches it without holding the lock.
    std::atomic<uint8_t> Busy{0};
    bool Terminated = false;
};

TQueue& Queue() {
    static TQueue q;
    return q;
}

// Only its address matters: the same one is passed when the handlers are registered and when they
// are unregistered.
const char kWorker = 0;

void WorkerTick(void*, bool&, int&) { ConsoleTools::Tick(false); }
void WorkerTerminate(void*, bool&, int&) { ConsoleTools::Terminate(); }

// Under the queue's lock.
void StartWorker() {
    TQueue& q = Queue();
    if (q.WorkerActive) return;
    q.WorkerActive = true;
    RegisterAppEvent(AppEventTimerTick, AppEventProc(&kWorker, "ConsoleToolTick", WorkerTick));
    RegisterAppEvent(AppEventTerminating, AppEventProc(&kWorker, "ConsoleToolTerminate", WorkerTerminate));
}

// Called under the queue's lock, like StartWorker; the flag makes a second call harmless.
void StopWorker() {
    TQueue& q = Queue();
    if (!q.WorkerActive) return;
    q.WorkerActive = false;
    UnregisterAppEvent(AppEventTimerTick, AppEventProc(&kWorker, "ConsoleToolTick", WorkerTick));
    UnregisterAppEvent(AppEventTerminating, AppEventProc(&kWorker, "ConsoleToolTerminate", WorkerTerminate));
}

// Ends the program if it still runs and drops the process. State and temporary files are left to
// the caller, which either restarts or removes the entry.
void KillRun(TRequest& r) {
    if (r.Process && r.Process->IsRunning()) {
        IPtr<TJob> job(new TJob(r.Process->Pid(), r.Process));
        job->Terminate(1);
        r.Process->Wait(2000);
    }
    r.Process = nullptr;
}

void Enqueue(std::shared_ptr<TRequest> req, bool front) {
    TQueue& q = Queue();
    std::lock_guard<std::recursive_mutex> lock(q.Lock);
    // The request already owns its temporary files, and no entry will be left to clean them up, so
    // they go here.
    if (q.Terminated || (AppState & asTerminating)) {
        DeleteQuietly(req->OutFile);
        DeleteQuietly(req->SrcFile);
        return;
    }
    // Entries in state 3 or 4 are on their way out and cannot be reused; a new request with their
    // key gets an entry of its own.
    std::shared_ptr<TRequest> existing;
    size_t pos = 0;
    for (size_t i = 0; i < q.Entries.size(); ++i)
        if (q.Entries[i]->Key == req->Key && q.Entries[i]->State != 3 && q.Entries[i]->State != 4) {
            existing = q.Entries[i];
            pos = i;
            break;
        }
    // Example: A is at place 0 and B at place 1. A front request for B cancels the old B and
    // inserts a new one at 0; a front request for A, or a plain one for B, reuses the entry where
    // it is.
    if (!existing || (front && pos != 0)) {
        if (existing) {
            // Cancelled: killed and removed by the worker.
            existing->State = 3;
            DeleteQuietly(existing->OutFile);
            DeleteQuietly(existing->SrcFile);
            // Cleared so that the worker, when it removes the cancelled entry, does not delete
            // these names a second time.
            existing->OutFile.clear();
            existing->SrcFile.clear();
        }
        req->State = 0;
        if (front) q.Entries.insert(q.Entries.begin(), req);
        else q.Entries.push_back(req);
    } else {
        // The entry runs again with the new request (killed first when it runs).
        DeleteQuietly(existing->OutFile);
        DeleteQuietly(existing->SrcFile);
        // The assignment below overwrites the whole entry, and the new request has no process.
        // Without this copy the running program would be lost and could not be killed before the
        // restart.
        IPtr<TProcess> process = existing->Process;
        *existing = *req;
        existing->Process = process;
        existing->State = process ? 2 : 0;
    }
    StartWorker();
}

}  // namespace

// ---- the tool ------------------------------------------------------------------------------------------

TConsoleTool::TConsoleTool(const std::string& exeFile, int timeoutMs, TCustomConfigFile* configFile)
    : Timeout(timeoutMs), FId(GNextToolId++) {
    SetExeFile(exeFile);
    SetConfigFile(configFile);
    RegisterAppEvent(AppEventTimerTick, AppEventMethod(this, &TConsoleTool::TimerTick));
}

TConsoleTool::~TConsoleTool() {
    // Expires the weak pointers held by calls TimerTick has queued, so they do nothing when they
    // run later.
    FAlive.reset();
    UnregisterAppEvent(AppEventTimerTick, AppEventMethod(this, &TConsoleTool::TimerTick));
    SetConfigFile(nullptr);
    // Runs of a tool that goes are ended now: nothing may call it afterwards.
    TQueue& q = Queue();
    // Tick calls into the tool only under this lock, so no run of this tool can start while its
    // entries are being taken out.
    std::lock_guard<std::recursive_mutex> lock(q.Lock);
    for (auto it = q.Entries.begin(); it != q.Entries.end();) {
        if ((*it)->Tool == this) {
            KillRun(**it);
            DeleteQuietly((*it)->OutFile);
            DeleteQuietly((*it)->SrcFile);
            it = q.Entries.erase(it);
        } else {
            ++it;
        }
    }
}

void TConsoleTool::ExeChanged() {
    if (OnExeChanged) OnExeChanged();
}

void TConsoleTool::SetExeFile(const std::string& fileName) {
    if (IsSameFileName(fileName, FExeFile) && !FExeFile.empty()) return;
    // Read before the lock is taken, so the lock is not held during file access. Name and date are
    // then stored together, and TimerTick never sees one without the other.
    const double date = GetFileDateTime(fileName);
    {
        std::lock_guard<std::mutex> lock(FExeLock);
        FExeFile = fileName;
        FExeDate = date;
    }
    ExeChanged();
}

// Null detaches the tool, as the destructor does. The listener leaves the old object before the
// pointer changes, and setting the same object again does not add it twice.
void TConsoleTool::SetConfigFile(TCustomConfigFile* config) {
    if (config == FConfigFile) return;
    if (FConfigFile) FConfigFile->RemoveListener(AppEventMethod(this, &TConsoleTool::ConfigFileChanged));
    FConfigFile = config;
    if (FConfigFile) FConfigFile->AddListener(AppEventMethod(this, &TConsoleTool::ConfigFileChanged));
}

void TConsoleTool::TimerTick(void*, bool&, int&) {
    std::string exe;
    {
        std::lock_guard<std::mutex> lock(FExeLock);
        exe = FExeFile;
    }
    const double date = GetFileDateTime(exe);
    {
        std::lock_guard<std::mutex> lock(FExeLock);
        // A name set meanwhile brought its own time stamp.
        if (exe != FExeFile || date == FExeDate) return;
        // Storing the new date makes each change of the program file count once, not again on
        // every later tick.
        FExeDate = date;
    }
    // Queued, not waited for: the main thread may be waiting for this very tick (stopping the
    // timer); a tool freed meanwhile is not called.
    std::weak_ptr<bool> alive = FAlive;
    TThread::Queue(nullptr, [this, alive] {
        if (alive.lock()) ExeChanged();
    });
}

void TConsoleTool::ConfigFileChanged(void* data, bool&, int&) {
    auto* config = static_cast<TCustomConfigFile*>(data);
    if (!config) config = FConfigFile;
    if (!config) return;
    const std::string changed = config->ChangedFile();
    // Runs that used the changed configuration are out of date. A pending one is marked finished
    // and removed without having started; a running one is cancelled, so its result is not
    // delivered.
    TQueue& q = Queue();
    std::lock_guard<std::recursive_mutex> lock(q.Lock);
    for (auto& e : q.Entries) {
        if (e->Tool != this || !IsSameFileName(config->GetConfigFileFor(e->FileName), changed)) continue;
        if (e->State == 0) e->State = 4;
        else if (e->State == 1 || e->State == 2) e->State = 3;
    }
}

// Bypasses the queue, so neither Timeout nor the limit on parallel runs applies. The program works
// in its own directory, and blanks around its output are cut.
int TConsoleTool::RunSync(const std::string& args, std::string& output) {
    const int code = RunProgramGetOutput(FExeFile, args, output, 15, GetFileDir(FExeFile), true);
    output = Trim(output);
    return code;
}

bool TConsoleTool::ExecuteAsync(const std::string&, IPtr<TProcess>& process, const std::vector<std::string>& args,
                                const std::string& workDir) {
    TSpawnOptions options;
    options.Program = FExeFile;
    options.Args = args;
    options.WorkDir = workDir;
    options.NewGroup = true;
    // The report goes to the output file; what the program prints is not wanted.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.StdOut = null;
    options.StdErr = null;
    process = SpawnProcess(options);
    // The descriptor served only the spawn; kept open, it would cost one descriptor per run.
    if (null >= 0) ::close(null);
    return bool(process);
}

bool TConsoleTool::Execute(TConsoleTool* tool, const std::string& fileName, TConsoleToolResultProc resultProc,
                           const std::string& pattern, const std::string& workDir, intptr_t userData, bool front,
                           const std::string* text, const std::string& srcExt) {
    // Checked before any temporary file exists, so the throw leaves nothing to clean up.
    if (pattern.find("%output%") == std::string::npos) throw Exception("TConsoleTool.ExecuteAsync: No Pattern");
    auto req = std::make_shared<TRequest>();
    if (!CreateTempFile(req->OutFile, nullptr, ".txt", "", "contool")) return false;
    const std::string config = tool->FConfigFile ? tool->FConfigFile->GetConfigFileFor(fileName) : std::string();
    std::string src = fileName;
    // Given text goes into a temporary file that the program reads in place of the document, so
    // the text need not be saved. It is written before returning, so the pointer is not needed
    // afterwards.
    if (text) {
        if (!CreateTempFile(req->SrcFile, nullptr, srcExt.empty() ? std::string_view(".tmp") : std::string_view(srcExt)) ||
            !SaveTextFile(req->SrcFile, *text)) {
            DeleteQuietly(req->OutFile);
            DeleteQuietly(req->SrcFile);
            return false;
        }
        src = req->SrcFile;
    }
    req->Tool = tool;
    req->FileName = fileName;
    // The file "a.pas" with tool id 7 gives the key "a.pas7", so a newer request replaces an older
    // one of the same tool. Requests without a file name get a random key to keep them from
    // replacing each other.
    req->Key = (fileName.empty() ? RandomString(20) : fileName) + std::to_string(tool->Id());
    req->Args = ExpandToolArguments(pattern, config, req->OutFile, src);
    req->WorkDir = workDir;
    req->ResultProc = std::move(resultProc);
    req->UserData = userData;
    Enqueue(std::move(req), front);
    // True means the request was handed to the queue, not that the program was started.
    return true;
}

bool TConsoleTool::Run(const std::string& fileName, const std::string& argPattern, const std::string& text,
                       const std::string& srcExt, TConsoleToolCallback callback, void* data) {
    auto proc = [callback](const TConsoleToolResult& r) {
        // The caller's pointer travels through the queue as the integer UserData and is turned
        // back here.
        if (callback) callback(r.ExitCode, r.Output, reinterpret_cast<void*>(r.UserData));
    };
    return Execute(this, fileName, proc, argPattern, std::string(), reinterpret_cast<intptr_t>(data), false, &text,
                   srcExt);
}

std::unique_ptr<IConsoleTool> CreateConsoleTool(const std::string& program, int timeoutMs, TCustomConfigFile* config) {
    return std::make_unique<TConsoleTool>(program, timeoutMs, config);
}

// Splits at commas first and replaces afterwards, so a comma in a path does not split an argument.
// "-c,%config%,,-o%output%" with "/e/a,b.cfg" and "/t/1.txt" gives "-c", "/e/a,b.cfg" and
// "-o/t/1.txt". Empty items are dropped, but an item whose placeholder expands to nothing stays as
// an empty argument.
std::vector<std::string> ExpandToolArguments(const std::string& argPattern, const std::string& config,
                                             const std::string& output, const std::string& src) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start <= argPattern.size()) {
        const std::size_t comma = argPattern.find(',', start);
        std::string item = argPattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) args.push_back(ReplacePlaceholders(item, config, output, src));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return args;
}

// ---- the worker ----------------------------------------------------------------------------------------

namespace ConsoleTools {

// One pass starts pending entries, the next polls or kills, the last removes finished ones. As
// starting comes first, a restarted entry is killed in one tick and started again in the next.
void Tick(bool terminating) {
    TQueue& q = Queue();
    q.Busy = 1;
    std::vector<TConsoleToolResult> results;
    std::vector<TConsoleToolResultProc> procs;
    {
        std::lock_guard<std::recursive_mutex> lock(q.Lock);
        // Only the first MaxParallel + 1 entries are started or polled: with MaxParallel 2 and
        // five entries, the first three.
        const size_t count = q.Entries.size();
        // Terminating: every run ends, whatever its place.
        const size_t window = terminating ? count : std::min<size_t>(size_t(MaxParallel) + 1, count);
        if (terminating) {
            for (auto& e : q.Entries) e->State = 3;
        } else {
            for (size_t i = 0; i < window; ++i) {
                TRequest& r = *q.Entries[i];
                if (r.State != 0) continue;
                IPtr<TProcess> process;
                if (r.Tool && r.Tool->ExecuteAsync(r.FileName, process, r.Args, r.WorkDir)) {
                    r.Process = process;
                    r.State = 1;
                    r.Deadline = GetTickCount64Safe() + uint64_t(std::max(0, r.Tool->Timeout));
                } else {
                    // The program could not be started: the entry is removed below and no result
                    // is delivered.
                    r.State = 4;
                }
            }
        }
        for (size_t i = 0; i < window; ++i) {
            TRequest& r = *q.Entries[i];
            if (r.State == 1) {
                if (!r.Process || !r.Process->IsRunning()) {
                    TConsoleToolResult res;
                    res.FileName = r.FileName;
                    res.ExitCode = r.Process ? r.Process->ExitCode() : -1;
                    res.UserData = r.UserData;
                    // Read before the file is deleted; a program that wrote no report gives an
                    // empty Output.
                    if (CheckFileExists(r.OutFile)) res.Output = LoadTextFile(r.OutFile);
                    DeleteQuietly(r.OutFile);
                    r.Process = nullptr;
                    r.State = 4;
                    results.push_back(std::move(res));
                    procs.push_back(r.ResultProc);
                } else if (GetTickCount64Safe() > r.Deadline) {
                    // Killed by the next tick, not this one. Only runs that end by themselves
                    // produce a result.
                    r.State = 3;
                }
            } else if (r.State == 2 || r.State == 3) {
                KillRun(r);
                r.State = r.State == 2 ? 0 : 4;
            }
        }
        // Walks backwards, so erasing an entry does not shift those still to be visited. It covers
        // the whole queue, since ConfigFileChanged can finish entries beyond the window.
        for (size_t i = q.Entries.size(); i-- > 0;) {
            TRequest& r = *q.Entries[i];
            if (r.State != 4) continue;
            DeleteQuietly(r.OutFile);
            DeleteQuietly(r.SrcFile);
            q.Entries.erase(q.Entries.begin() + std::ptrdiff_t(i));
        }
        if (q.Entries.empty()) StopWorker();
    }
    // The producers hear of their runs on the main thread, after the queue's lock is released;
    // queued, since the main thread may be waiting for this tick to end.
    for (size_t i = 0; i < results.size(); ++i)
        if (procs[i] && !terminating) {
            // Copies, because the queued call may run after this function and its vectors are
            // gone.
            TConsoleToolResultProc proc = procs[i];
            TConsoleToolResult res = results[i];
            TThread::Queue(nullptr, [proc, res] { proc(res); });
        }
    q.Busy = 0;
}

// Includes cancelled and finished entries the worker has not removed yet.
int Count() {
    TQueue& q = Queue();
    std::lock_guard<std::recursive_mutex> lock(q.Lock);
    return int(q.Entries.size());
}

// Key and state of each entry in queue order, copied under the lock so the caller can walk them
// freely.
std::vector<std::pair<std::string, int>> Snapshot() {
    TQueue& q = Queue();
    std::lock_guard<std::recursive_mutex> lock(q.Lock);
    std::vector<std::pair<std::string, int>> r;
    for (auto& e : q.Entries) r.emplace_back(e->Key, e->State);
    return r;
}

void Terminate() {
    TQueue& q = Queue();
    {
        std::lock_guard<std::recursive_mutex> lock(q.Lock);
        StopWorker();
    }
    // Waits with the lock released, because a tick under way needs it to finish. Only then does
    // the last Tick cancel, kill and remove whatever is left.
    WaitForByteValue(5000, &q.Busy, 0, true);
    Tick(true);
}

}  // namespace ConsoleTools

}  // namespace orvik
