#include "parsers/jsparser/js_parser_ipc_tool.h"

#include <memory>
#include <mutex>

#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_hooks.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jsparser/ts_tool.h"

namespace orvik {

namespace {
std::mutex gLock;
std::unique_ptr<TJsParserIPCTool> gTool;
}  // namespace

TJsParserIPCTool::TJsParserIPCTool() : TCustomIPCTool(IpcToolKindParser) { SetFileName(JsParserScriptFile()); }

bool TJsParserIPCTool::Parse(const std::string& text, const std::string& fileName, IPtr<IJsonObject>& json, int&,
                             int) {
    json = nullptr;
    CheckScriptChanged();
    std::string reply;
    // A parse that must stop (the window closes, a project opens) does not wait for its answer.
    const auto stop = [] { return ParseAllowedHook && !ParseAllowedHook(nullptr); };
    if (!IpcToolRequest(IpcToolKindParser, fileName, text, reply, 0, std::string(), stop)) return false;
    IPtr<IJsonObject> obj;
    if (reply.empty() || !JsonParseObject(reply, obj, false) || !obj) return false;
    json = obj;
    return true;
}

TJsParserIPCTool* GetJsParserIpcTool() {
    std::lock_guard g(gLock);
    if (!gTool) gTool = std::make_unique<TJsParserIPCTool>();
    return gTool.get();
}

void FreeJsParserIpcTool() {
    std::lock_guard g(gLock);
    gTool.reset();
}

}  // namespace orvik
