// The JavaScript code tools that run in the embedded engine's shared Node context: JSHint (tool
// kind 2) and the beautifier (tool kind 3). One worker thread serves one request at a time;
// answers of background runs come back on the main thread. A missing script or package is told
// once per program run (the foundation's error box); later calls answer at once.
#pragma once

#include <functional>
#include <string>

namespace orvik {

inline constexpr int JsToolJsHint = 2;
inline constexpr int JsToolBeautifier = 3;

struct TJsToolRequest {
    int Kind = JsToolJsHint;
    std::string FileName;
    std::string Text;
    std::string Options;  // a JSON object text; empty: the tool's defaults
    int Mode = 0;         // beautifier: 0 JavaScript, 1 markup, 2 CSS
    bool Active = false;  // the document is the active one
};

// Ok false: the tool could not run. Answer: JSHint's findings (one per line, tidy's form) or the
// formatted text ("__empty__" is turned into an empty text).
using TJsToolCallback = std::function<void(const TJsToolRequest& request, const std::string& answer, bool ok)>;

// Queues the request; the callback runs on the main thread. False when the tool cannot run.
bool RunJsToolAsync(const TJsToolRequest& request, TJsToolCallback callback);
// Runs the request and waits for its answer (at most the wait time). False without an answer.
bool RunJsToolSync(const TJsToolRequest& request, std::string& answer);

// The wait of RunJsToolSync (30000 ms); tests lower it.
void SetJsToolWaitMs(int ms);
int JsToolWaitMs();
// The scripts (data/tools/...) and the packages they need.
std::string JsToolScript(int kind);
std::string JsToolPackage(int kind);
// Forgets the tools told missing (tests).
void ResetJsToolState();
// Ends the worker (end of the program).
void StopJsTools();

}  // namespace orvik
