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
    ~TTSTool() override;

    // The longest reply the window takes (its largest message): a tree whose text would pass it is
    // not written further, and the parse fails as the window would fail it.
    size_t ReplyLimit;

protected:
    bool GetEntryPoint(std::string& module, std::string& func) override;
    bool Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
             const std::string& options) override;

private:
    // Characters the script writes per piece of a reply.
    static constexpr int32_t kPieceChars = 1 << 20;
    // A tree's text is about eleven bytes per byte of source; reserved with room to spare.
    static constexpr size_t kReplyPerSourceByte = 16;
    // Texts from this size on are collected between the parse and the writing of the reply.
    static constexpr size_t kCollectAfterParseFrom = 1 << 20;
    // The script has the pieces and its entry point writes the text of parse() as it is.
    bool UsesPieces();
    bool RunInPieces(const std::string& text, const std::string& fileName, std::string& result);
    // The script's parseToPieces, when it has one (looked up once per loaded script).
    IPtr<IScriptFunction> FPieces;
    bool FPiecesLooked = false;
};

// Text with a first line beginning "#!" blanked: one blank per UTF-16 unit the engine makes of the
// line, its line break kept, so that the parser's offsets stay those of the document.
std::string BlankShebangLine(std::string_view text);
bool HasShebangLine(std::string_view text);

// The tool procedure of kind 1: makes the process's TTSTool on first use and runs it.
bool JsParserIpcProc(const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options);

}  // namespace orvik
