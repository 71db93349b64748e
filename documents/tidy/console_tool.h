// A console tool: a program run in the background for a document, with an argument pattern in
// which "%config%", "%output%" and "%src%" stand for the configuration file in effect, an output
// file and the document's text saved to a source file; the callback gets the exit code and the
// output file's text on the main thread. The projects subsystem installs its queued runner through
// SetConsoleToolFactory; until then the least form here runs one thread per run.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orvik {

class TCustomConfigFile;

// ExitCode -1 when the program could not run or wrote no output file.
using TConsoleToolCallback = std::function<void(int exitCode, const std::string& output, void* data)>;

class IConsoleTool {
public:
    virtual ~IConsoleTool() = default;
    virtual void SetPattern(const std::string& program) = 0;
    virtual std::string Pattern() const = 0;
    // Starts the program for FileName: the pattern is split at its commas first, then each
    // placeholder is put into its own argument. False when nothing could be started (the callback
    // is not called then).
    virtual bool Run(const std::string& fileName, const std::string& argPattern, const std::string& text,
                     const std::string& srcExt, TConsoleToolCallback callback, void* data) = 0;
};

using TConsoleToolFactory =
    std::function<std::unique_ptr<IConsoleTool>(const std::string& program, int timeoutMs, TCustomConfigFile* config)>;
void SetConsoleToolFactory(TConsoleToolFactory factory);
std::unique_ptr<IConsoleTool> CreateConsoleTool(const std::string& program, int timeoutMs, TCustomConfigFile* config);

// The arguments of a pattern: split at commas, each item with its placeholders replaced (a path
// never splits an item).
std::vector<std::string> ExpandToolArguments(const std::string& argPattern, const std::string& config,
                                             const std::string& output, const std::string& src);

}  // namespace orvik
