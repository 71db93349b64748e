#include "parsers/jsparser/ts_tool.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/script/jsc_engine.h"
#include "foundation/script/node_context.h"
#include "foundation/script/script_api.h"
#include "foundation/settings/app_folders.h"
#include "parsers/ipc/engine_text.h"
#include "parsers/ipc/ipc_tool_client.h"

namespace orvik {

namespace {

const char* const kScriptName = "ts.js";

std::mutex gToolLock;
TTSTool* gTool = nullptr;

// The process's tool, handed to the exit list; forgets itself when freed.
class TOwnedTSTool : public TTSTool {
public:
    using TTSTool::TTSTool;
    ~TOwnedTSTool() override {
        std::lock_guard g(gToolLock);
        if (gTool == this) gTool = nullptr;
    }
};

}  // namespace

std::string JsParserScriptFile() {
    std::string name = GetToolsFolder() + kScriptName;
    if (CheckFileExists(name)) return name;
    name = GetDataFolder() + kScriptName;
    if (CheckFileExists(name)) return name;
    return GetProgramFolder() + "data/" + kScriptName;
}

bool HasShebangLine(std::string_view text) { return text.size() >= 2 && text[0] == '#' && text[1] == '!'; }

std::string BlankShebangLine(std::string_view text) {
    if (!HasShebangLine(text)) return std::string(text);
    size_t eol = text.find_first_of("\r\n");
    if (eol == std::string_view::npos) eol = text.size();
    std::string out(EngineUtf16Units(text.substr(0, eol)), ' ');
    out.append(text.substr(eol));
    return out;
}

TTSTool::TTSTool(const IPtr<IScriptRunTime>& runTime) : TNodeJsCodeTool(runTime), ReplyLimit(IpcToolMaxMessageSize) {
    SetScriptFile(JsParserScriptFile());
}

TTSTool::~TTSTool() {
    std::lock_guard g(GetJsContextLock());
    FPieces = nullptr;
}

bool TTSTool::GetEntryPoint(std::string& module, std::string& func) {
    module = "TSParser";
    func = "parseToString";
    FPieces = nullptr;
    FPiecesLooked = false;
    return true;
}

bool TTSTool::UsesPieces() {
    // A parser script of the Tools folder may predate the pieces, or answer otherwise than with the
    // text of its tree: such a script's own entry point is called.
    IPtr<IScriptValue> source;
    if (!FModule || !FEntry || !FContext->CallFunction("String", {FEntry}, source) || !source || !source->IsString())
        return false;
    std::string text = source->AsString(), plain;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') plain += c;
    return plain == "functionparseToString(text,fileName){returnJSON.stringify(parse(text,fileName));}";
}

bool TTSTool::RunInPieces(const std::string& text, const std::string& fileName, std::string& result) {
    IPtr<IScriptValue> value;
    IPtr<IScriptObject> pieces;
    IPtr<IScriptFunction> next;
    {
        // Made in the engine before the call, so no copy of a large text waits beside the parse.
        IPtr<IScriptValue> source =
            FContext->StringToValue(HasShebangLine(text) ? std::string_view(BlankShebangLine(text)) : text);
        // The script gives up (null) a tree whose statements' text passes the longest reply as soon
        // as they do, instead of converting the rest of a text whose tree could not be sent. It
        // counts characters, never more than the reply's bytes.
        const int32_t limit = int32_t(std::min<size_t>(ReplyLimit, size_t(INT32_MAX)));
        if (!source || !FPieces->Call({source, TScriptArg(fileName), TScriptArg(limit)}, value) || !value ||
            !value->AsObject(pieces) || !pieces->GetPropertyAsFunction("next", next))
            return false;
    }
    value = nullptr;
    // The compiler's tree of a large text is garbage now, and the engine would keep it beside the
    // tree's text being written until its next full collection.
    if (text.size() >= kCollectAfterParseFrom) CollectScriptGarbage();
    // Each piece is converted as it comes, so the engine never holds the whole text (nor its UTF-16
    // copy). The reply is reserved for the usual size of a tree's text up to the largest message:
    // pages never written are never made resident, and the text is not copied again as it grows.
    result.reserve(std::min<size_t>(text.size() * kReplyPerSourceByte, ReplyLimit));
    for (;;) {
        IPtr<IScriptValue> piece;
        if (!next->Call({TScriptArg(kPieceChars)}, piece) || !piece || !piece->IsString()) return false;
        std::string part = piece->AsString();
        if (part.empty()) break;
        // The rest of a reply that could not be sent is not written (a 100 MB script's tree is
        // about 1.1 GB of text: the process would hold it and its regrowth copy for nothing).
        if (part.size() > ReplyLimit - std::min(ReplyLimit, result.size())) return false;
        result += part;
    }
    return true;
}

bool TTSTool::Run(const std::string& text, const std::string& fileName, std::string& result, int, const std::string&) {
    result.clear();
    if (!FEntry) return false;
    if (!FPiecesLooked) {
        FPiecesLooked = true;
        if (!UsesPieces() || !FContext->GetPropertyAsFunction("parseToPieces", FPieces, FModule)) FPieces = nullptr;
    }
    if (FPieces) {
        if (RunInPieces(text, fileName, result)) return true;
        result.clear();
        return false;
    }
    IPtr<IScriptValue> value;
    if (!FEntry->Call({TScriptArg(BlankShebangLine(text)), TScriptArg(fileName)}, value) || !value ||
        !value->IsString())
        return false;
    result = value->AsString();
    return true;
}

bool JsParserIpcProc(const std::string& text, const std::string& fileName, std::string& result, int mode,
                     const std::string& options) {
    result.clear();
    TTSTool* tool;
    {
        std::lock_guard g(gToolLock);
        tool = gTool;
    }
    if (!tool) {
        auto made = std::make_unique<TOwnedTSTool>();
        tool = made.get();
        {
            std::lock_guard g(gToolLock);
            gTool = tool;
        }
        FreeAtExit(std::move(made));
    }
    return tool->RunOnText(text, fileName, options, mode, result);
}

}  // namespace orvik
