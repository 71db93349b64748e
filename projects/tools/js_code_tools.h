// JSHint ("JsHint") and the beautifier ("JsBeautify") as code tools. In the window they carry the
// usage mode, the enabled state, the configuration file and (JSHint) the messages group; the runs
// go to the tool process ("-ipc": JSHint as kind 2, the beautifier as kind 3), where the same
// classes run the scripts data/tools/jshint_tool.js and beautify_tool.js in the embedded engine.
#pragma once

#include <string>

#include "parsers/ipc/code_tools.h"

namespace orvik {

class TjsHint : public TNodeJsCodeTool {
public:
    explicit TjsHint(const IPtr<IScriptRunTime>& runTime = nullptr);
    // Mode: the file's host kind (1 HTML, 3 the script host, 4 Node.js).
    bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
             const std::string& altOptions) override;

protected:
    bool GetEntryPoint(std::string& module, std::string& func) override;
};

class TjsBeautify : public TNodeJsCodeTool {
public:
    explicit TjsBeautify(const IPtr<IScriptRunTime>& runTime = nullptr);
    // Mode 0 JavaScript, 1 markup, 2 CSS; any other answers false.
    bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
             const std::string& altOptions) override;

protected:
    bool LoadScript() override;
    bool GetEntryPoint(std::string& module, std::string& func) override;

    IPtr<IScriptFunction> FHtmlFunction;
    IPtr<IScriptFunction> FCssFunction;
};

// The scripts of the two tools.
std::string JsHintScriptFile();
std::string JsBeautifyScriptFile();

// The text JSHint checks of a page (highlighter kind 1): the code of its JavaScript blocks at their
// own places, every other character one blank, line breaks kept. False when it has no script.
bool BlankHtmlForJsHint(const std::string& text, std::string& prepared);
// The JSX markup of a script blanked (lines and columns stay).
void BlankJsxParts(std::string& text);
// Removes a first line starting with "#!" (with its line break); true when there was one.
bool RemoveShebangLine(std::string& text);
// The "esversion" JSHint gets for Node.js of that major version; 0: no directive.
int JsHintEsVersionForNode(int nodeMajor);
// The line put in front of a file of host kind HostKind (empty: none), for the given node major.
std::string JsHintDirective(int hostKind, int nodeMajor);

// In the tool process: runs Tool over Text (the file when empty) under the context lock; an empty
// text answers true with no result.
bool RunJsCodeTool(TjsCodeTool* tool, const std::string& text, const std::string& fileName, std::string& result,
                   int mode, const std::string& altOptions);
// "-jshint": JSHint in this process over FileName (or Text).
bool RunJsHintOnFile(const std::string& fileName, std::string& result, const std::string& text = std::string());
// Deletes the option files of older versions ("jshint_opts.js", "jsb_opts.js") from the shared
// common folder, silently; nothing when the version is not above 6.5.
void DeleteOldJsToolOptionFiles(double versionNumber);
// The tool process's request handlers of kinds 2 and 3.
void RegisterJsCodeToolProcs();
// The tool process's instances (made by their first request).
TjsHint* IpcJsHintTool();
TjsBeautify* IpcJsBeautifyTool();
// Frees the tool process's instances (tests).
void FreeIpcJsCodeTools();
// For tests: the node major version the tool process assumes (0: ask node).
void SetJsHintNodeMajorForTests(int major);

}  // namespace orvik
