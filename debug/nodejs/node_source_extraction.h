// The extraction of node's own module sources: a run of the program itself with "-ns" debugs a
// small script that requires each core module, so that the debugger saves every module node loads
// into the version data folder; the editor starts that run in the background and keeps count of
// failed ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "debug/chrome/chrome_debugger.h"
#include "debug/nodejs/node_legacy_debugger.h"

namespace orvik {

// The delays, the program the background start runs and the end of the "-ns" loop; tests change them.
struct TNodeExtractionHooks {
    int TimeoutMs = 60000;      // the whole extraction
    int EndGuardMs8 = 30000;    // from the script's last line to the session's end, node 8 and later
    int EndGuardMs = 5000;      // the same before node 8
    std::string Program;        // the program the background start runs; empty: this program
    std::function<void()> Quit;  // ends the extraction's event loop
    std::function<void()> Invalidated;  // after the completion marked node's files for a new parse
};
TNodeExtractionHooks& NodeExtractionHooks();

// The exit code of the extraction process, set while it runs.
std::atomic<int32_t>& NodeExtractionExitCode();

// The lines of the extraction script.
std::vector<std::string> NodeExtractionScript();
inline constexpr int NodeExtractionLastLine = 35;
inline constexpr int32_t NodeExtractionCmdId8 = ChromeIdNode;
inline constexpr int32_t NodeExtractionCmdIdLegacy = 0;

// Node 8 and later, over the DevTools protocol.
class TNodeJsSrcExtractDebugger8 : public TChromeDebugger {
public:
    TNodeJsSrcExtractDebugger8();
    ~TNodeJsSrcExtractDebugger8() override;
    int32_t LastLine = 0;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    bool Disconnect() override;
};

// Node before 8, over the V8 debugger protocol.
class TNodeJsSrcExtractDebugger : public TNodeJsDebugger {
public:
    TNodeJsSrcExtractDebugger();
    ~TNodeJsSrcExtractDebugger() override;
    int32_t LastLine = 0;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    bool Disconnect() override;
    void Ping() override {}

protected:
    void OnTimerTick() override {}
};

// The "-ns" run in this process: 1 when the extraction started (the loop then runs until the
// extraction quits it through the hook), else 0.
int RunNodeSourceExtraction(const std::string& nodeExe);
// Runs the script with the extractor (command id 105 or 0): 1 when the debug run started.
int RunExtraction(TCustomDebugger* debugger, int32_t cmdId);
// A guard's end: 1 the session did not end after the last line, 2 the extraction took too long.
void ExtractTimeout(TCustomDebugger* debugger, int code);

// ---- the background start in the editor ----
// Counts the start ("Error" of "NodeJsSrc"), writes "exe.txt" and runs "-ns" asynchronously.
void StartNodeSourceExtraction();
void OnNodeSourcesExtracted(int exitCode);
bool NodeSourcesDone(int exitCode);
// True on the tick that finds the configured node's version folder without sources, while no
// extraction runs and none was started for that folder in this program run.
bool NeedNodeSourceExtraction();
// The source files (not "exe.txt") in Folder, at any depth; the count stops at UpTo.
int CountNodeSourceFiles(const std::string& folder, int upTo = std::numeric_limits<int>::max());
// Whether Folder holds any such file.
bool HasNodeSourceFiles(const std::string& folder);
// Forgets the folders started in this run (tests).
void ResetNodeSourceExtraction();

}  // namespace orvik
