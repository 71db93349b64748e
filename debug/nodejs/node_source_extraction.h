// The extraction of node's own module sources: a run of the program itself with "-ns" debugs a
// small script that requires each core module, so that the debugger saves every module node loads
// into the version data folder; the editor starts that run in the background and keeps count of
// failed ones. The "-ns" run itself is debug/startup/node_source_extractors.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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

// The configured node's version data folder, with a trailing delimiter; empty when none.
std::string NodeSourcesVersionFolder();
// Writes "exe.txt" into Folder naming Node (only when it names another).
void NameNodeSourcesFolder(const std::string& folder, const std::string& node);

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
// Forgets the folders started in this run and drops the guards of an extraction run (tests).
void ResetNodeSourceExtraction();
// Counts extraction runs: a guard belongs to the run it was started in.
std::atomic<uint64_t>& NodeExtractionRun();

}  // namespace orvik
