/*
 * Two services of the command line that answer with a number: one starts the extraction of node's
 * core sources and hands over the way to quit, the other reads one line of another process's
 * console.
 */
#include "debug/startup/console_commands.h"

#include "debug/startup/node_source_extractors.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "platform/console/console_reader.h"

namespace orvik {

int ExtractNodeSources(const std::string& nodePath, std::function<void()> quit) {
    // Stored before the run starts, because a run that fails at once already calls Quit before it
    // returns.
    NodeExtractionHooks().Quit = std::move(quit);
    return RunNodeSourceExtraction(nodePath);
}

int NodeSourceExtractionExitCode() { return NodeExtractionExitCode().load(); }

int WatchDebuggerDisconnect(const std::vector<std::string>& args, IConsoleReader* reader) {
    IConsoleReader& console = reader ? *reader : ConsoleReader();
    if (args.size() < 2) return 0;
    int pid = 0;
    if (!TryParseInt(Trim(args[1]), pid) || pid <= 0) return 0;
    if (!console.FreeOwnConsole() || !console.AttachToConsole(pid)) return 0;
    int column = 0, row = 0;
    if (!console.GetCursorPosition(column, row)) return 0;
    std::string text;
    if (!console.ReadCharacters(column, row - 1, 1024, text)) return 0;
    // The text is cut at the first zero character, so that only what stands before it is compared.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.erase(zero);
    return SameText(Trim(text), "Waiting for the debugger to disconnect...") ? 1 : 0;
}

}  // namespace orvik
