// Running external programs with their output carried back line by line: the redirect thread that
// owns a child's pipes, the general process start, a cancellable run behind a wait window, command
// scripts opened in a terminal, and a program run to completion on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/threads/thread.h"
#include "foundation/system/process.h"

namespace orvik {

// One piece of output: UTF-8, without line-break characters, never empty. Continued: the piece
// continues the line whose first part was the previous piece.
using TProcessOutputEvent = std::function<void(const std::string& text, int32_t tag, bool continued)>;

// Cuts the chunks of one read pass into pieces: LF, CR and NUL end a piece (CR LF and LF CR count
// once), empty pieces are dropped; where a chunk ends never cuts one: the text after the last break
// waits for more, and Feed with no bytes (the pass is over) hands it on. One object per read pass.
class TOutputPieceCutter {
public:
    using TDeliver = std::function<void(std::string& piece, bool continued)>;
    void Feed(const char* data, size_t size, const TDeliver& deliver);

private:
    std::string FPiece;
    bool FContinued = false;
};

// Owns two pipes whose child ends become a started program's standard input, output and error,
// polls the output every 10 ms, and hands it on in pieces. Descriptors are -1 when not open.
class TProcessRedirectThread : public TThread {
public:
    static constexpr size_t DefaultStackSize = 4u << 20;

    TProcessRedirectThread(bool createSuspended, TProcessOutputEvent onOutput, std::vector<std::string>* outputLines,
                           int32_t tag, size_t stackSize = DefaultStackSize);
    // Asks the thread to stop and waits for it (after a termination request it goes on pumping
    // output for up to 3000 ms unless the child ends or FlushOnStop is set).
    ~TProcessRedirectThread() override;

    // Writes Text (plus a line break when asked) to the child's input. False for an empty text and
    // once the thread has ended.
    bool WriteInput(const std::string& text, bool addLineBreak);
    // Writes Text, then collects the answer into Lines for up to TimeoutMs; the thread's own
    // handler and list get nothing meanwhile. True when Lines is not empty.
    bool SendAndCollect(const std::string& text, std::vector<std::string>& lines, int timeoutMs);
    // SendAndCollect; Answer holds each line followed by CR LF.
    bool SendCommand(const std::string& text, std::string& answer, int timeoutMs);

    // The child and its job; set by whoever starts the process. The thread ends when the job has no
    // live process left, or else (without a job) when the process has ended.
    void SetProcess(TProcessHandle process, TJobHandle job);
    TProcessHandle ProcessHandle();
    TJobHandle Job();

    // Like the base class's, but safe against WaitRedirectFinished watching the thread meanwhile.
    void SetFreeOnTerminate(bool value);
    bool FreeOnTerminate();

    // True: the handler runs on the main thread (the worker waits for it); false: on the worker.
    std::atomic<bool> SyncOutput{true};
    // Stop at once on a termination request, after emptying the pipe.
    std::atomic<bool> FlushOnStop{false};
    // 0 while running; 1 once the pipes are closed at the end of the run.
    std::atomic<int32_t> Finished{0};
    std::atomic<int32_t>* const FinishedAddr = &Finished;

    const int32_t Tag;
    // Pipe ends: the child gets StdInRead, StdOutWrite and StdErrWrite (the same as StdOutWrite).
    int StdInRead = -1, StdInWrite = -1, StdOutRead = -1, StdOutWrite = -1, StdErrWrite = -1;
    // Guards every read of the output, every write of the input, and the fields above once running.
    std::recursive_mutex Lock;

protected:
    void Execute() override;
    // Runs the pump when a termination request came before the thread started, so that the
    // output is still pumped and Finished still becomes 1.
    void DoTerminate() override;

private:
    friend bool WaitRedirectFinished(TProcessRedirectThread* thread, int timeoutMs);
    void Run();
    // WriteInput; ReadOutput: while the input pipe is full, run read passes (for SendAndCollect).
    bool WriteInputWhileReading(const std::string& text, bool addLineBreak, bool readOutput);
    // One read pass: reads until the pipe is empty, or until Stop (asked after each chunk) says so.
    bool ReadOutput(const std::function<bool()>& stop = {});
    void Deliver(std::string& piece, bool continued, const TProcessOutputEvent& handler,
                 std::vector<std::string>* lines);
    void CloseHandles();

    TProcessOutputEvent FOnOutput;
    std::vector<std::string>* FOutputLines;
    TProcessHandle FProcess;
    TJobHandle FJob;
    std::mutex FFreeLock;
    bool FFreeOnTerminate = false;
    bool FRan = false;  // on the worker thread only
};

// Waits up to TimeoutMs (in 100 ms steps; the last step may be shorter) for Finished. A thread set
// to free itself that finished meanwhile is freed here: do not use it after a true result then.
bool WaitRedirectFinished(TProcessRedirectThread* thread, int timeoutMs);

// Options of StartProcess (bit values as stored).
using StartProcessOptions = uint8_t;
inline constexpr StartProcessOptions spoWait = 2;               // wait up to TimeoutMs
inline constexpr StartProcessOptions spoNewProcessGroup = 4;    // the child leads a new process group
inline constexpr StartProcessOptions spoInheritHandles = 8;     // no effect: only the standard descriptors pass
inline constexpr StartProcessOptions spoNewConsole = 16;        // no effect: no consoles here
inline constexpr StartProcessOptions spoHidden = 32;            // no effect: console programs have no window
inline constexpr StartProcessOptions spoTerminateUnwaited = 64; // a process not waited for is ended (-2)

// Starts Program (quotes around it are dropped) with Params read as a command line (blanks
// separate, double quotes group) in WorkDir (default: Program's folder). Returns -1 when it cannot
// start; with spoWait and TimeoutMs > 0 the exit code, or ProcessStillRunning when it still runs;
// otherwise 0 (-2 after ending it with spoTerminateUnwaited). A JobOut puts the child in a new
// process group (its job). A RedirectThread gives the child its pipes and receives the process
// (with ProcessOut) and the job. Env ("NAME=value" entries) is added to the child's environment.
int StartProcess(const std::string& program, const std::string& params, const std::string& workDir,
                 StartProcessOptions options, int timeoutMs, pid_t* pidOut = nullptr, TJobHandle* jobOut = nullptr,
                 TProcessHandle* processOut = nullptr, TProcessRedirectThread* redirectThread = nullptr,
                 const std::vector<std::string>* env = nullptr);

// Runs Program with Params (comma text) in its own job, output to OnOutput, then waits: with
// TimeoutSec >= 1 up to that long (then the job is ended and the result is -2); otherwise behind
// ConfirmAction(WaitMsg). Returns the exit code, ProcessStillRunning when confirmed before the
// end, -1 when cancelled (the whole job is ended) or when the program cannot be started.
int RunProgramRedirected(const std::string& program, const std::string& params, TProcessOutputEvent onOutput,
                         const std::string& workDir, const std::string& waitMsg, int timeoutSec);
// The command text RunProgramRedirected runs, for display: Program and each comma-text item,
// quoted when it holds a space and no double quote, separated by one space.
std::string RedirectedCommandLine(const std::string& program, const std::string& params);

// Appends the items of Params (split at commas only) to CommandLine, each after one space, each
// holding a space enclosed in double quotes.
void QuoteParamList(const std::string& params, std::string& commandLine);

// Writes Lines into a new shell script in the temporary folder and runs it in the desktop's
// terminal emulator, in WorkDir (default: the script's folder). The callers quote every outside
// value in Lines. True when the terminal was started.
bool RunCommandScript(const std::vector<std::string>& lines, const std::string& workDir);
bool RunCommandScriptEx(const std::vector<std::string>& lines, const std::string& workDir,
                        TProcessHandle& processHandle);
// Value as one word of a POSIX shell command: in single quotes, each ' written as '\''. For every
// outside value put into a command script.
std::string ShellQuote(const std::string& value);
// The terminal command for a script: the program and its arguments. Empty when none is installed.
std::vector<std::string> TerminalCommandFor(const std::string& script);

// Called on the worker thread when the program has ended.
using TProgramOutputCallback = void (*)(const std::string& output, int32_t exitCode, void* userData);

// Runs a program to completion with RunProgramGetOutput on its own thread, then calls Callback
// there; frees itself.
class TGetProgramOutputASyncThread : public TThread {
public:
    TGetProgramOutputASyncThread() : TThread(TProcessRedirectThread::DefaultStackSize) {}
    std::string Executable, Params, WorkDir;
    TProgramOutputCallback Callback = nullptr;
    void* UserData = nullptr;
    int32_t TimeoutSec = 0;
    std::string Output;
    int32_t ExitCode = 0;
    std::atomic<bool> Done{false};
    bool KillOnTimeout = false;

protected:
    void Execute() override;
};
TGetProgramOutputASyncThread* CreateGetProgramOutputAsync(const std::string& executable, const std::string& params,
                                                          TProgramOutputCallback callback, void* userData,
                                                          int32_t timeoutSec, const std::string& workDir,
                                                          bool killOnTimeout);

// The wait window: on the main thread with a Value, shows Msg until *Value = Expected (true) or
// the user cancels (false); otherwise false at once. Installed by the user interface.
using TConfirmActionHook = std::function<bool(const std::string& msg, std::atomic<int32_t>* value, int32_t expected)>;
extern TConfirmActionHook ConfirmActionHook;
// The hook's answer; without a hook an OK/Cancel question (true for OK), which does not watch Value.
bool ConfirmAction(const std::string& msg, std::atomic<int32_t>* value, int32_t expected);

}  // namespace orvik
