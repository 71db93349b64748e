#include "parsers/jsparser/js_parser_ipc_tool.h"

#include <memory>
#include <mutex>

#include <sys/stat.h>

#include "codemodel/cache/definition_cache.h"
#include "foundation/files/atomic_file.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_hooks.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jsparser/ts_tool.h"

namespace orvik {

namespace {
constexpr char kTreeCacheKind[] = "jstree";
std::mutex gLock;
std::unique_ptr<TJsParserIPCTool> gTool;
}  // namespace

TJsParserIPCTool::TJsParserIPCTool() : TCustomIPCTool(IpcToolKindParser) { SetFileName(JsParserScriptFile()); }

std::string JsParserToolIdentity() {
    // Another parser script or another build of the tool may give another tree.
    const auto stamp = [](const std::string& fileName) {
        struct stat st {};
        if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return fileName + ":-;";
        return fileName + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + ";";
    };
    return "jsparser;" + stamp(JsParserScriptFile()) + stamp(IpcToolProgramFile());
}

bool TJsParserIPCTool::Parse(const std::string& text, const std::string& fileName, IPtr<IJsonObject>& json, int&,
                             int) {
    json = nullptr;
    CheckScriptChanged();
    // A definition file beside the program: its tree from the cache of an earlier run, when that
    // run parsed the same bytes with the same parser.
    const bool definition = IsCachedDefinitionFile(fileName);
    std::string fileText, tool, reply;
    std::string_view source = text;
    if (definition) {
        if (text.empty()) {
            ReadFileBytes(fileName, fileText);
            source = fileText;
        }
        tool = JsParserToolIdentity();
        IPtr<IJsonObject> obj;
        if (ReadDefinitionCache(kTreeCacheKind, fileName, source, tool, reply) && JsonParseObject(reply, obj, false) &&
            obj) {
            json = obj;
            return true;
        }
        reply.clear();
    }
    // A parse that must stop (the window closes, a project opens) does not wait for its answer.
    const auto stop = [] { return ParseAllowedHook && !ParseAllowedHook(nullptr); };
    if (!IpcToolRequest(IpcToolKindParser, fileName, text, reply, 0, std::string(), stop)) return false;
    IPtr<IJsonObject> obj;
    if (reply.empty() || !JsonParseObject(reply, obj, false) || !obj) return false;
    if (definition) WriteDefinitionCache(kTreeCacheKind, fileName, source, tool, reply);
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
