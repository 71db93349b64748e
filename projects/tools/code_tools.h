// The code tools of the window: the Node linters ("EsLint", "TSLint", "CSSLint", "StyleLint") that
// run as Node modules in the Node tool process, each through an adapter script of data/tools, and
// the window's JSHint tool ("JsHint"), which carries JSHint's usage mode and configuration. Findings
// go to the messages window, one group per tool; a double click jumps to the place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "documents/hooks/messages_window.h"
#include "parsers/ipc/code_tools.h"

namespace orvik {

class TExternalNodeTool;

inline constexpr const char* JsHintToolName = "JsHint";

// Called on the main thread with a finished run: the answer and the file it is about.
using TNodeLintResultProc = void (*)(TExternalNodeTool* tool, const std::string& answer, const std::string& fileName);
// One line of a message text: True stops the search in that direction.
using TNodeLintLineParser = std::function<bool(const std::string& line, int& lineNo, int& col, bool& stop)>;

class TExternalNodeTool : public TCodeTool {
public:
    TExternalNodeTool(const std::string& name, uint8_t kind, uint8_t defaultUsage, std::initializer_list<int> fileTypes,
                      int toolId, const std::string& moduleName, const std::string& envVarName,
                      const std::string& configFileNames, const std::string& packageKey, const std::string& docAddress,
                      TNodeLintResultProc resultProc = nullptr, TNodeLintLineParser lineParser = nullptr);
    ~TExternalNodeTool() override;

    bool Prepare() override;
    void Activate() override;
    void Deactivate() override;

    // Queues one run of Text as FileName; Front puts it first (the active document).
    void Run(const std::string& text, const std::string& fileName, bool front);
    // Runs the linter over Text saved in a temporary file with extension Ext; the answer is dropped.
    void RunOnText(const std::string& text, const std::string& ext);
    // The group's line handler: the message around line LineIndex, then a jump to its place.
    bool MessageLineClick(const std::vector<std::string>& lines, int lineIndex, const std::string& fileName);
    // A line of a JSON message: "{" ends the search; "line" and "col"/"column" members are taken.
    static bool ParseJsonMessageLine(const std::string& line, int& lineNo, int& col, bool& stop);
    // A finding line "line L column C - ..." (ESLint's findings as shown), else as ParseJsonMessageLine.
    static bool ParseFindingLine(const std::string& line, int& lineNo, int& col, bool& stop);
    // On the main thread: the tool's messages group, made on first need.
    void EnsureGroup();
    // The options of a run of FileName: the user-level configuration when the file has no project
    // configuration, else empty.
    std::string RunOptions(const std::string& fileName);

    const int ToolId;
    const std::string ModuleName;
    const std::string EnvVarName;
    TNodeLintResultProc ResultProc;
    TNodeLintLineParser LineParser;
    std::string ModuleFolder() const;

private:
    mutable std::mutex FFolderLock;
    std::string FModuleFolder;
};

void DefaultLintResult(TExternalNodeTool* tool, const std::string& answer, const std::string& fileName);
// A clean ESLint report (no errors, no warnings) clears the file's messages.
void EsLintResult(TExternalNodeTool* tool, const std::string& answer, const std::string& fileName);
// ESLint's JSON report as one line per finding: "line L column C - Error|Warning: message (rule)";
// empty for a clean report; a text that is no report comes back as it is.
std::string EsLintFindingLines(const std::string& answer);

// The external tool id of the Node tool process that the linters share (-1 before InitCodeTools).
int NodeLintToolId();
TExternalNodeTool* EsLintTool();
TExternalNodeTool* TSLintTool();
TExternalNodeTool* CSSLintTool();
TExternalNodeTool* StyleLintTool();
// The window's JSHint ("JsHint") and beautifier ("JsBeautify"); null before their creation.
TCodeTool* JsHintTool();
TCodeTool* JsBeautifyTool();

// What the tools need of the main window: the active document's file name, and showing the
// messages window (activated or not). Unset: no file is active, nothing is shown.
struct TCodeToolWindowHooks {
    std::function<std::string()> ActiveFileName;
    std::function<void(bool activate)> ShowMessages;
    // Makes the frame of a code tool's group (the JSON-aware one); unset: the standard frame.
    TMessagesFrameMaker FrameMaker;
};
TCodeToolWindowHooks& CodeToolWindowHooks();

// Registers the Node tool client and the events that create the tools (settings loaded: JSHint;
// first idle moment: the linters) and restart the Node tool process when a project closes.
void InitCodeTools();
// Creates the tools now (tests, and a start past those events).
void CreateCodeTools();
void DoneCodeTools();

}  // namespace orvik
