/*
 * Runs child programs and moves their output, input and end between the child, a pump thread and
 * the caller. TProcessRedirectThread owns two pipes; a starter copies the child's ends into
 * TSpawnOptions, spawns, then calls SetProcess so that the thread can see the child end. Two locks
 * divide the shared state: Lock guards the descriptors, receivers and process handles, FFreeLock
 * guards the Finished flag together with the decision who frees the thread. The later functions
 * build on this, or on SpawnProcess and RunProgramGetOutput directly, to run a program with a
 * time-out, open a script in a terminal, or collect output on a worker thread.
 */
#include "foundation/system/runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "foundation/system/system_helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

// While set, it answers every ConfirmAction call in place of the message box. It is read without a
// lock, so set it before other threads can ask.
TConfirmActionHook ConfirmActionHook;

namespace {

bool Terminating() { return (AppState.load() & asTerminating) != 0; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Sleeps; on the main thread it runs queued calls meanwhile, so that a redirect thread that hands
// its output to the main thread is not stuck while the main thread waits for it.
void SleepServicingMainThread(int ms) {
    // Queued calls belong to the main thread, so any other thread just sleeps.
    if (!IsMainThread()) {
        SleepMs(ms);
        return;
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The rest is computed anew on each turn because CheckSynchronize may come back before its
        // time is up. Less than a whole millisecond counts as 0 and ends the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        CheckSynchronize(static_cast<uint32_t>(left));
    }
}

// Gives "/a" for "/a/b", "/" for "/x", and an empty string for a bare "x", which SpawnProcess
// takes as the current folder.
std::string FolderOf(const std::string& fileName) {
    size_t slash = fileName.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : fileName.substr(0, slash);
}

// Resetting to -1 makes a second call harmless. CloseHandles relies on this: it runs at the end of
// Run and again in the destructor, when the number may already belong to another open file.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The flag is added to those already set. It is used on this program's pipe ends only; the child's
// ends keep blocking reads and writes, as ordinary programs expect.
void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// ---- TProcessRedirectThread ---------------------------------------------------------------------

TProcessRedirectThread::TProcessRedirectThread(bool createSuspended, TProcessOutputEvent onOutput,
                                               std::vector<std::string>* outputLines, int32_t tag, size_t stackSize)
    : TThread(stackSize), Tag(tag), FOnOutput(std::move(onOutput)), FOutputLines(outputLines) {
    // Private pipes, closed on exec: a child gets only the ends it is given as 0, 1 and 2.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) == 0) {
        StdInRead = in[0];
        StdInWrite = in[1];
        if (::pipe2(out, O_CLOEXEC) == 0) {
            StdOutRead = out[0];
            StdOutWrite = out[1];
            StdErrWrite = StdOutWrite;
            // Reads and writes are made while Lock is held, so a blocking call on either end would
            // stall everyone else who needs the lock.
            SetNonBlocking(StdOutRead);
            SetNonBlocking(StdInWrite);
        } else {
            // It is both pipes or none: with the first pipe closed again, the object looks the
            // same whichever of the two calls failed, and Run ends at once.
            CloseFd(StdInRead);
            CloseFd(StdInWrite);
        }
    }
    // Starting comes last because Run looks at the descriptors straight away.
    if (!createSuspended) Start();
}

TProcessRedirectThread::~TProcessRedirectThread() {
    // The running thread uses members of this class, so it must have ended before they are
    // destroyed. The check for the current thread keeps a thread that frees itself from waiting
    // for itself. TThread::Finished() is the base class's state, not the Finished flag that Run
    // stores.
    if (Started() && !TThread::Finished() && TThread::CurrentThread() != this) {
        Terminate();
        WaitForNoThrow();
    }
    CloseHandles();  // a thread that never ran (or ended early) still owns its pipes
}

// Called after the spawn, when the thread may already be pumping. Until then it has neither job
// nor process and simply keeps polling the pipe.
void TProcessRedirectThread::SetProcess(TProcessHandle process, TJobHandle job) {
    std::lock_guard lock(Lock);
    FProcess = std::move(process);
    FJob = std::move(job);
}

TProcessHandle TProcessRedirectThread::ProcessHandle() {
    std::lock_guard lock(Lock);
    return FProcess;
}

TJobHandle TProcessRedirectThread::Job() {
    std::lock_guard lock(Lock);
    return FJob;
}

// Only notes the wish. Run passes it to TThread at its very end, so a change made after that has
// no effect, and WaitRedirectFinished can suspend it until then.
void TProcessRedirectThread::SetFreeOnTerminate(bool value) {
    std::lock_guard lock(FFreeLock);
    FFreeOnTerminate = value;
}

bool TProcessRedirectThread::FreeOnTerminate() {
    std::lock_guard lock(FFreeLock);
    return FFreeOnTerminate;
}

void TProcessRedirectThread::CloseHandles() {
    std::lock_guard lock(Lock);
    CloseFd(StdInRead);
    CloseFd(StdOutWrite);
    // StdErrWrite is the same descriptor as StdOutWrite and is only forgotten here; closing it too
    // could hit an unrelated file that has just been given the number.
    StdErrWrite = -1;
    CloseFd(StdOutRead);
    CloseFd(StdInWrite);
}

void TProcessRedirectThread::Execute() { Run(); }

// When the thread ends without Execute having been called, Run is made up for here, so the pipes
// are closed and the wish to free itself is still honoured.
void TProcessRedirectThread::DoTerminate() {
    if (!FRan) Run();
    TThread::DoTerminate();
}

void TProcessRedirectThread::Run() {
    FRan = true;
    using Clock = std::chrono::steady_clock;
    // After a termination request the thread pumps for at most this long, also while the child
    // floods its output (a pass that keeps reading would otherwise never look at the request).
    Clock::time_point stopBy = Clock::time_point::max();
    auto noteStop = [&] {
        if (stopBy == Clock::time_point::max() && Terminated())
            stopBy = Clock::now() + std::chrono::milliseconds(3000);
    };
    auto pastStop = [&] {
        noteStop();
        return Clock::now() > stopBy;
    };
    bool childEnded = false;
    try {
        while (StdOutWrite >= 0 && !Terminating()) {
            SleepMs(10);
            // The child's end is looked at only after a pass that read nothing. End of file cannot
            // serve as the signal, because this object holds the write end open as well and an
            // empty pipe just reports that nothing is there yet.
            if (ReadOutput(pastStop)) {
                if (pastStop()) break;
                continue;
            }
            // Copies taken under the lock keep both objects alive during the checks below, which
            // then run without holding up SetProcess or a writer.
            TProcessHandle process;
            TJobHandle job;
            {
                std::lock_guard lock(Lock);
                process = FProcess;
                job = FJob;
            }
            // The job goes before the process: grandchildren may still write to the pipe after the
            // leader has exited, so pumping goes on until the whole group has ended.
            if (job) {
                if (!job->IsActive()) {
                    childEnded = true;
                    break;
                }
            } else if (process && !process->IsRunning()) {
                childEnded = true;
                break;
            }
            // With FlushOnStop a stop request ends the loop at the first empty pass, and the read
            // below collects what is left. Without it the loop runs until the child ends or the
            // three seconds are over.
            if (pastStop() || (Terminated() && FlushOnStop)) break;
        }
        // What the child wrote just before it ended is still in the pipe.
        if (StdOutWrite >= 0 && (FlushOnStop || childEnded))
            while (!Terminating() && ReadOutput(pastStop) && !pastStop()) {
            }
    } catch (const std::exception& e) {
        // An exception, for instance from an output handler, stops the pumping but must not leave
        // the thread; the steps below still have to close the pipes and set Finished.
        LogError(std::string("Reading a program's output: ") + e.what());
    }
    // Pipes that could not be made: nothing ran and Finished stays 0, but the thread still frees
    // itself when asked to.
    bool ran = StdOutWrite >= 0;
    // This sets StdOutWrite to -1, which is why ran is taken before it. It also comes before
    // Finished is set, so whoever sees 1 there finds the pipes closed.
    CloseHandles();
    std::lock_guard lock(FFreeLock);
    if (ran) Finished.store(1);
    // Decided under the lock that WaitRedirectFinished takes, so it never watches a freed object.
    if (FFreeOnTerminate) TThread::SetFreeOnTerminate(true);
}

// Cuts raw bytes into lines and keeps an unfinished line in FPiece between calls, so a line longer
// than one buffer still comes out whole. "ab\r\n\ncd" delivers "ab" and keeps "cd"; empty lines
// are not delivered. Calling with n = 0 marks the end of a pass.
void TOutputPieceCutter::Feed(const char* buf, size_t n, const TDeliver& deliver) {
    if (n == 0) {
        // the pass is over: the line read so far is handed on, its rest follows as Continued
        if (!FPiece.empty()) deliver(FPiece, FContinued);
        FPiece.clear();
        FContinued = true;
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = buf[i];
        if (c == '\n' || c == '\r' || c == '\0') {
            // CR LF or LF CR counts as one break. When the pair is split between two buffers, its
            // second half finds FPiece empty and delivers nothing.
            if (i + 1 < n && ((c == '\r' && buf[i + 1] == '\n') || (c == '\n' && buf[i + 1] == '\r'))) ++i;
            if (!FPiece.empty()) deliver(FPiece, FContinued);
            FPiece.clear();
            FContinued = false;
        } else {
            FPiece += c;
        }
    }
}

// Reads until the pipe is empty and returns whether there was any output. Lock is taken for one
// read at a time and released before delivery, since a handler may have to wait for the main
// thread, which may itself want the lock. The stop function is asked after each buffer, so a child
// that never pauses cannot keep the pass going.
bool TProcessRedirectThread::ReadOutput(const std::function<bool()>& stop) {
    bool any = false;
    TOutputPieceCutter cutter;
    TProcessOutputEvent handler;
    std::vector<std::string>* lines = nullptr;
    auto deliver = [&](std::string& piece, bool continued) { Deliver(piece, continued, handler, lines); };
    char buf[2048];
    for (;;) {
        ssize_t n;
        {
            std::lock_guard lock(Lock);
            if (StdOutRead < 0) break;
            do n = ::read(StdOutRead, buf, sizeof buf - 1);
            while (n < 0 && errno == EINTR);
            // whoever reads delivers to the receivers of that moment (SendAndCollect swaps them)
            handler = FOnOutput;
            lines = FOutputLines;
        }
        if (n <= 0) break;
        any = true;
        // Once the program is ending, the buffer just read is dropped instead of being handed to
        // receivers that may be going away.
        if (Terminating()) break;
        cutter.Feed(buf, static_cast<size_t>(n), deliver);
        if (stop && stop()) break;
    }
    // the pipe is empty for now: a line without its end yet is handed on as far as it goes
    cutter.Feed(buf, 0, deliver);
    return any;
}

void TProcessRedirectThread::Deliver(std::string& piece, bool continued, const TProcessOutputEvent& handler,
                                     std::vector<std::string>* lines) {
    if (piece.empty()) return;
    // The encoding is judged for each piece on its own: text that is not valid UTF-8 is converted
    // from the OEM code page.
    std::string text = IsUTF8Text(piece) ? piece : OemToUTF8(piece);
    piece.clear();
    if (handler) {
        // Only the pump thread goes through Synchronize. Another thread that reads here, such as
        // one in SendAndCollect, calls the handler directly.
        if (SyncOutput && TThread::CurrentThread() == this)
            TThread::Synchronize(this, [&] { handler(text, Tag, continued); });
        else
            handler(text, Tag, continued);
    }
    if (lines) {
        // A continued piece is joined to the last entry: "ab" followed by a continued "c" becomes
        // "abc". If the list has been emptied meanwhile, the piece starts a new entry.
        if (continued && !lines->empty()) lines->back() += text;
        else lines->push_back(text);
    }
}

bool TProcessRedirectThread::WriteInput(const std::string& text, bool addLineBreak) {
    return WriteInputWhileReading(text, addLineBreak, false);
}

// Returns true once all bytes are in the pipe, which does not mean that the child has read them.
// Empty text gives false even with addLineBreak; to send a blank line, pass "\n" as the text.
// There is no time limit while the pipe stays full.
bool TProcessRedirectThread::WriteInputWhileReading(const std::string& text, bool addLineBreak, bool readOutput) {
    if (text.empty()) return false;
    // The line break of this platform: programs here read LF-terminated lines.
    std::string data = addLineBreak ? text + "\n" : text;
    size_t done = 0;
    while (done < data.size()) {
        {
            std::lock_guard lock(Lock);
            if (StdInWrite < 0) return false;
            ssize_t n = ::write(StdInWrite, data.data() + done, data.size() - done);
            if (n > 0) {
                // A non-blocking write may take only part of the data, so the next turn goes on
                // from done.
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        }
        // The pipe is full: a child that answers its input may be waiting for its output to be read.
        // Wait without the lock (SendAndCollect, which holds it, reads here itself), and on the main
        // thread run the handler calls the reader is waiting for.
        if (readOutput) ReadOutput();
        SleepServicingMainThread(10);
    }
    return true;
}

// Holds Lock for the whole exchange, so the pump thread cannot take part of the answer. The
// methods called here take Lock again on the same thread, so it has to stay a recursive mutex. The
// result tells whether any line arrived.
bool TProcessRedirectThread::SendAndCollect(const std::string& text, std::vector<std::string>& lines, int timeoutMs) {
    std::lock_guard lock(Lock);
    lines.clear();
    TProcessOutputEvent savedHandler = std::move(FOnOutput);
    std::vector<std::string>* savedLines = FOutputLines;
    // A moved-from function has no defined content, so it is cleared explicitly; otherwise the old
    // handler might still be called with the answer.
    FOnOutput = nullptr;
    FOutputLines = &lines;
    // Declared after the lock and therefore destroyed before it: the receivers are put back while
    // Lock is still held, also when an exception is thrown.
    TScopeGuard restore([&] {
        FOnOutput = std::move(savedHandler);
        FOutputLines = savedLines;
    });
    WriteInputWhileReading(text, false, true);
    while (timeoutMs > 0) {
        // Before the first line an empty read means waiting on; after it, the first empty read
        // ends the answer. A child that pauses for more than about 10 ms between lines is
        // therefore cut off there. timeoutMs = 100 allows ten turns, counted after the input has
        // been written.
        if (lines.empty()) ReadOutput();
        else if (!ReadOutput()) break;
        timeoutMs -= 10;
        SleepMs(10);
        if (Terminating()) break;
    }
    return !lines.empty();
}

bool TProcessRedirectThread::SendCommand(const std::string& text, std::string& answer, int timeoutMs) {
    std::vector<std::string> lines;
    bool ok = SendAndCollect(text, lines, timeoutMs);
    answer.clear();
    // Every line gets CR LF, the last one included: "a" and "b" give "a\r\nb\r\n".
    for (const std::string& l : lines) answer += l + "\r\n";
    return ok;
}

// Waits for Run to set Finished while keeping the thread from freeing itself. The thread must
// still exist on entry. If it was set to free itself, the pointer must not be used after a true
// result; after false the setting is restored, and it may free itself at any moment.
bool WaitRedirectFinished(TProcessRedirectThread* thread, int timeoutMs) {
    if (!thread) return false;
    bool remembered;
    {
        std::lock_guard lock(thread->FFreeLock);
        // Run has already decided about freeing under this same lock, so nothing may be changed or
        // deleted here.
        if (thread->Finished.load() == 1) return true;
        remembered = thread->FFreeOnTerminate;
        thread->FFreeOnTerminate = false;  // it cannot free itself while watched
    }
    // counts down to zero or below, so any time-out ends
    while (timeoutMs > 0) {
        // Short steps notice the end early: 250 ms is waited as 100, 100 and 50.
        int step = std::min(timeoutMs, 100);
        SleepServicingMainThread(step);
        timeoutMs -= step;
        if (thread->Finished.load() == 1) break;
    }
    bool finished;
    {
        std::lock_guard lock(thread->FFreeLock);
        finished = thread->Finished.load() == 1;
        if (!finished) thread->FFreeOnTerminate = remembered;
    }
    // The self-freeing was switched off above when Run looked at it, so the duty to delete falls
    // to this function.
    if (finished && remembered) delete thread;  // joins the thread's last steps first
    return finished;
}

// ---- starting -----------------------------------------------------------------------------------

int StartProcess(const std::string& program, const std::string& params, const std::string& workDir,
                 StartProcessOptions options, int timeoutMs, pid_t* pidOut, TJobHandle* jobOut,
                 TProcessHandle* processOut, TProcessRedirectThread* redirectThread,
                 const std::vector<std::string>* env) {
    if (pidOut) *pidOut = 0;
    if (processOut) *processOut = nullptr;
    if (jobOut) *jobOut = nullptr;
    TSpawnOptions o;
    o.Program = program;
    if (o.Program.size() >= 2 && o.Program.front() == '"' && o.Program.back() == '"')
        o.Program = o.Program.substr(1, o.Program.size() - 2);
    o.Args = SplitCommandLine(params);
    o.WorkDir = workDir.empty() ? FolderOf(o.Program) : workDir;
    // A caller who wants a job gets a new group in any case, because TJob uses the child's pid as
    // the group id.
    o.NewGroup = jobOut || (options & spoNewProcessGroup);
    if (env) o.Env = *env;
    if (redirectThread) {
        std::lock_guard lock(redirectThread->Lock);
        o.StdIn = redirectThread->StdInRead;
        o.StdOut = redirectThread->StdOutWrite;
        o.StdErr = redirectThread->StdErrWrite;
    }
    TProcessHandle p = SpawnProcess(o);
    if (!p) return -1;
    TJobHandle job;
    if (jobOut) {
        job = MakeIntf<TJob>(p->Pid(), p);
        *jobOut = job;
    }
    int result;
    // Waiting needs both spoWait and a positive timeoutMs; the result is then the exit code, or
    // ProcessStillRunning if the time ran out. Without the wait, 0 only says that the program was
    // started.
    if ((options & spoWait) && timeoutMs > 0) {
        result = p->Wait(timeoutMs) ? p->ExitCode() : ProcessStillRunning;
    } else if (options & spoTerminateUnwaited) {
        if (job) job->Terminate(-2);
        else p->Terminate(-2);
        result = -2;
    } else {
        result = 0;
    }
    if (pidOut) *pidOut = p->Pid();
    // The thread can notice the child's end only if the caller asked for processOut or jobOut;
    // otherwise it pumps until it is told to stop.
    if (redirectThread) redirectThread->SetProcess(processOut ? p : nullptr, job);
    if (processOut) *processOut = p;
    return result;
}

std::string RedirectedCommandLine(const std::string& program, const std::string& params) {
    auto quote = [](const std::string& s) {
        // An item with a space is enclosed unless it already holds a double quote: params x,"y z"
        // for program /opt/a gives /opt/a x "y z".
        return s.find(' ') != std::string::npos && s.find('"') == std::string::npos ? "\"" + s + "\"" : s;
    };
    std::string line = quote(program);
    if (!params.empty())
        for (const std::string& item : SplitCommaText(params)) line += " " + quote(item);
    return line;
}

// Params are comma text here, while StartProcess takes a command line. timeoutSec limits the whole
// run, not the silence. The unique_ptr owns the thread, so it must not be set to free itself, or
// WaitRedirectFinished would delete it as well.
int RunProgramRedirected(const std::string& program, const std::string& params, TProcessOutputEvent onOutput,
                         const std::string& workDir, const std::string& waitMsg, int timeoutSec) {
    auto thread = std::make_unique<TProcessRedirectThread>(false, std::move(onOutput), nullptr, 0);
    TSpawnOptions o;
    o.Program = program;
    o.Args = SplitCommaText(params);
    o.WorkDir = workDir.empty() ? FolderOf(program) : workDir;
    o.NewGroup = true;
    {
        std::lock_guard lock(thread->Lock);
        o.StdIn = thread->StdInRead;
        o.StdOut = thread->StdOutWrite;
        o.StdErr = thread->StdErrWrite;
    }
    TProcessHandle p = o.StdOut >= 0 ? SpawnProcess(o) : nullptr;
    if (!p) return -1;  // not 0: that would read as a successful run
    TJobHandle job = MakeIntf<TJob>(p->Pid(), p);
    thread->SetProcess(p, job);

    int result;
    if (timeoutSec >= 1) {
        if (WaitRedirectFinished(thread.get(), timeoutSec * 1000)) {
            // The thread may finish slightly before the leader's exit code can be had, so up to
            // five seconds are allowed for it.
            p->Wait(5000);
            result = p->ExitCode();
        } else {
            job->Terminate(-2);
            result = -2;
        }
    } else if (ConfirmAction(waitMsg, thread->FinishedAddr, 1)) {
        // No time-out applies on this path: the answer to the prompt decides, and a refusal kills
        // the group and returns -1.
        result = p->ExitCode();
    } else {
        job->Terminate(9999);
        result = -1;
    }
    // Ends and joins the thread before returning, so onOutput is not called by it afterwards.
    thread.reset();
    return result;
}

// Appends to commandLine and does not clear it. The strict split keeps blanks inside items, so a,b
// c gives the items a and b c, and only the second is enclosed in quotes.
void QuoteParamList(const std::string& params, std::string& commandLine) {
    for (const std::string& item : SplitCommaText(params, true)) {
        std::string quoted = item.find(' ') != std::string::npos ? EncloseStr(item, '"') : item;
        AppendWithSeparatorChar(commandLine, quoted, ' ');
    }
}

// ---- command scripts ----------------------------------------------------------------------------

std::string ShellQuote(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped
        // quote added and a new part opened: it's becomes 'it'\''s'. An empty value gives '',
        // which the shell still reads as one argument.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::vector<std::string> TerminalCommandFor(const std::string& script) {
    struct Terminal {
        const char* name;
        std::vector<std::string> before;
    };
    // The order is the order of preference: the first one found on PATH wins. Each entry carries
    // the option after which that terminal expects the command to run.
    static const Terminal terminals[] = {
        {"x-terminal-emulator", {"-e"}},
        {"gnome-terminal", {"--"}},
        {"konsole", {"-e"}},
        {"xfce4-terminal", {"-x"}},
        {"xterm", {"-e"}},
    };
    for (const Terminal& t : terminals) {
        std::string path = ResolveProgramPath(t.name);
        if (path.empty()) continue;
        std::vector<std::string> cmd{path};
        cmd.insert(cmd.end(), t.before.begin(), t.before.end());
        cmd.push_back(script);
        return cmd;
    }
    return {};
}

bool RunCommandScriptEx(const std::vector<std::string>& lines, const std::string& workDir,
                        TProcessHandle& processHandle) {
    processHandle = nullptr;
    std::string script;
    if (!CreateTempFile(script, nullptr, ".sh")) return false;
    std::string text;
    // The terminal executes the file itself, so it needs an interpreter line; one supplied by the
    // caller in the first line is kept.
    if (lines.empty() || lines[0].rfind("#!", 0) != 0) text = "#!/bin/sh\n";
    for (const std::string& l : lines) text += l + "\n";
    // The mode is set after the write, so that it applies to the finished file; without the
    // execute bit the terminal could not start it. 0700 leaves access to the owner alone.
    if (!WriteFileAtomic(script, text) || ::chmod(script.c_str(), 0700) != 0) return false;
    std::vector<std::string> cmd = TerminalCommandFor(script);
    if (cmd.empty()) return false;
    TSpawnOptions o;
    o.Program = cmd[0];
    o.Args.assign(cmd.begin() + 1, cmd.end());
    o.WorkDir = workDir.empty() ? FolderOf(script) : workDir;
    // The handle is that of the terminal, not of the script. Some terminals pass the work to a
    // server process and exit at once, so its end need not mean that the script is done.
    processHandle = SpawnProcess(o);
    return processHandle != nullptr;
}

bool RunCommandScript(const std::vector<std::string>& lines, const std::string& workDir) {
    TProcessHandle p;
    return RunCommandScriptEx(lines, workDir, p);
}

// ---- output of a program on a worker thread -----------------------------------------------------

void TGetProgramOutputASyncThread::Execute() {
    try {
        Output.clear();
        ExitCode = RunProgramGetOutput(Executable, Params, Output, TimeoutSec, WorkDir, KillOnTimeout);
        // Runs on this worker thread, so a callback that touches main-thread data has to hand the
        // work over itself.
        if (Callback) Callback(Output, ExitCode, UserData);
    } catch (const std::exception& e) {
        LogError("Running " + Executable + ": " + e.what());
    }
    // Set after a failure too; it says that the work is over, not that Output and ExitCode were
    // filled.
    Done = true;
}

// The thread frees itself when it ends, so the returned pointer is good only until then. userData
// is passed on as a bare pointer and must stay valid until the callback has run.
TGetProgramOutputASyncThread* CreateGetProgramOutputAsync(const std::string& executable, const std::string& params,
                                                          TProgramOutputCallback callback, void* userData,
                                                          int32_t timeoutSec, const std::string& workDir,
                                                          bool killOnTimeout) {
    auto* t = new TGetProgramOutputASyncThread;
    t->Executable = executable;
    t->Params = params;
    t->WorkDir = workDir;
    t->Callback = callback;
    t->UserData = userData;
    t->TimeoutSec = timeoutSec;
    t->KillOnTimeout = killOnTimeout;
    t->TThread::SetFreeOnTerminate(true);
    // The fields are set before this because Execute reads them without a lock.
    t->Start();
    return t;
}

bool ConfirmAction(const std::string& msg, std::atomic<int32_t>* value, int32_t expected) {
    // The hook also gets the watched value and the number to expect, so it can react when the
    // awaited work ends. The plain box below gets only the message.
    if (ConfirmActionHook) return ConfirmActionHook(msg, value, expected);
    return ShowConfirmBox(msg, false);
}

}  // namespace orvik
