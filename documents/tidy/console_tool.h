// Console tools: programs run in the background for a document, with an argument pattern in which
// "%config%", "%output%" and "%src%" stand for the configuration file in effect, an output file and
// the document's text saved to a source file. Runs go into one process-wide queue worked by the
// application timer's tick: a document has at most one run per tool, at most three run at once, a
// newer request for a running document restarts it with the latest arguments, a run past its
// time-out is killed with its process group, and the output file's text reaches the producer's
// result procedure on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class TCustomConfigFile;
class TProcess;

// The exit code and the output file's text (empty when the program wrote none).
using TConsoleToolCallback = std::function<void(int exitCode, const std::string& output, void* data)>;

class IConsoleTool {
public:
    virtual ~IConsoleTool() = default;
    virtual void SetPattern(const std::string& program) = 0;
    virtual std::string Pattern() const = 0;
    // Queues a run of the program for FileName with Text as its source: the pattern is split at its
    // commas first, then each placeholder is put into its own argument. False when nothing could be
    // queued. A program that cannot start ends its run without a callback.
    virtual bool Run(const std::string& fileName, const std::string& argPattern, const std::string& text,
                     const std::string& srcExt, TConsoleToolCallback callback, void* data) = 0;
};

// What a finished run hands to its producer.
struct TConsoleToolResult {
    std::string FileName;
    int ExitCode = 0;
    std::string Output;
    intptr_t UserData = 0;
};
using TConsoleToolResultProc = std::function<void(const TConsoleToolResult& result)>;

class TConsoleTool : public IConsoleTool {
public:
    TConsoleTool(const std::string& exeFile, int timeoutMs, TCustomConfigFile* configFile);
    ~TConsoleTool() override;
    TConsoleTool(const TConsoleTool&) = delete;
    TConsoleTool& operator=(const TConsoleTool&) = delete;

    TCustomConfigFile* ConfigFile() const { return FConfigFile; }
    const std::string& ExeFile() const { return FExeFile; }
    double ExeDate() const { return FExeDate; }
    int Timeout = 60000;
    // The tool's own number: with the document's name the key of its queue entries.
    uint64_t Id() const { return FId; }

    // ExeFile or its time stamp changed (on the main thread); calls OnExeChanged.
    virtual void ExeChanged();
    std::function<void()> OnExeChanged;
    // Runs the program with Args (a comma list) in its folder, waiting 15 seconds at most; Output
    // is its standard output, trimmed.
    virtual int RunSync(const std::string& args, std::string& output);
    // Starts the program as a process group; false when it did not start.
    virtual bool ExecuteAsync(const std::string& fileName, IPtr<TProcess>& process, const std::vector<std::string>& args,
                              const std::string& workDir);

    void SetExeFile(const std::string& fileName);
    void SetConfigFile(TCustomConfigFile* config);

    // Builds and queues a run. Text null: FileName itself is the source. Raises "TConsoleTool.
    // ExecuteAsync: No Pattern" for a pattern without "%output%"; false when a temporary file could
    // not be made (nothing queued).
    static bool Execute(TConsoleTool* tool, const std::string& fileName, TConsoleToolResultProc resultProc,
                        const std::string& pattern, const std::string& workDir, intptr_t userData, bool front,
                        const std::string* text, const std::string& srcExt);

    // IConsoleTool.
    void SetPattern(const std::string& program) override { SetExeFile(program); }
    std::string Pattern() const override { return FExeFile; }
    bool Run(const std::string& fileName, const std::string& argPattern, const std::string& text,
             const std::string& srcExt, TConsoleToolCallback callback, void* data) override;

private:
    void ConfigFileChanged(void* data, bool& stop, int& result);
    void TimerTick(void* data, bool& stop, int& result);
    TCustomConfigFile* FConfigFile = nullptr;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    // The timer's thread reads the program's name and writes its time stamp: both under FExeLock.
    std::mutex FExeLock;
    std::string FExeFile;
    double FExeDate = 0;
    uint64_t FId;
};

std::unique_ptr<IConsoleTool> CreateConsoleTool(const std::string& program, int timeoutMs, TCustomConfigFile* config);

// The arguments of a pattern: split at commas, each item with its placeholders replaced (a path
// never splits an item).
std::vector<std::string> ExpandToolArguments(const std::string& argPattern, const std::string& config,
                                             const std::string& output, const std::string& src);

// The queue, for tests and the end of the program.
namespace ConsoleTools {
// How many runs may start at once: the start window is positions 0 to min(MaxParallel, count - 1).
inline constexpr int MaxParallel = 2;
// One tick by hand (the application timer runs it every 500 ms).
void Tick(bool terminating = false);
// Entries in the queue (0 when there is no queue).
int Count();
// The entries' states and keys, in queue order: 0 pending, 1 running, 2 restart, 3 cancel, 4 done.
std::vector<std::pair<std::string, int>> Snapshot();
// The end: waits (at most 5 s) for a tick in progress, kills every run, deletes every temporary file.
void Terminate();
}  // namespace ConsoleTools

}  // namespace orvik
