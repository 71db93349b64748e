// The parser script "ts.js" in the tool process: the code tool that requires it and calls
// TSParser.parseToString(text, fileName), and the tool procedure of kind 1 that runs it.
#pragma once

#include <string>
#include <string_view>

#include "parsers/ipc/code_tools.h"

namespace orvik {

// The parser script: the Tools folder's "ts.js" when there is one, else the data folder's.
std::string JsParserScriptFile();

class TTSTool : public TNodeJsCodeTool {
public:
    // Binds the run time (the shared Node run time when nil) and loads the parser script.
    explicit TTSTool(const IPtr<IScriptRunTime>& runTime = nullptr);

protected:
    bool GetEntryPoint(std::string& module, std::string& func) override;
    bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
             const std::string& options) override;
};

// Text with a first line beginning "#!" blanked: one blank per UTF-16 unit the engine makes of the
// line, its line break kept, so that the parser's offsets stay those of the document.
std::string BlankShebangLine(std::string_view text);

// The tool procedure of kind 1: makes the process's TTSTool on first use and runs it.
bool JsParserIpcProc(const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options);

}  // namespace orvik
