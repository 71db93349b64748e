#include "parsers/jsparser/js_parser_ipc_tool.h"

#include <memory>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

#include "codemodel/cache/definition_cache.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"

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

// Up to this size a file given by name is read here to see whether it holds anything to parse.
constexpr int64_t kBlankFileLimit = 4096;

// Whether Source holds no token: only ASCII blanks and line ends (the tree of a program with no
// statements, as the parser gives it).
bool IsBlankSource(std::string_view source) {
    for (const char c : source)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

// The tool's answer for a blank text, given here: a new or empty script does not start the tool
// process. False with no tree when Text (or, when empty, the file) is not blank; else Answered
// with the tool's answer: no tree for an empty source, the program of no statements otherwise.
bool BlankSourceTree(std::string_view text, const std::string& fileName, bool& answered, IPtr<IJsonObject>& json) {
    answered = false;
    std::string fileText;
    if (text.empty() && !fileName.empty()) {
        // Empty text: the tool reads the file, so the file's bytes are what counts.
        const int64_t size = GetFileSize(fileName);
        if (size > kBlankFileLimit) return false;
        if (size > 0 && !ReadFileBytes(fileName, fileText)) return false;
        text = fileText;
    }
    if (!IsBlankSource(text)) return false;
    if (text.empty()) return true;  // the tool answers nothing to parse with no tree
    IPtr<IJsonObject> obj;
    const std::string tree = "{\"type\":0,\"start\":0,\"end\":" + std::to_string(text.size()) + ",\"body\":[]}";
    if (!JsonParseObject(tree, obj, false) || !obj) return false;
    json = obj;
    answered = true;
    return true;
}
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
    } else if (bool answered = false; BlankSourceTree(text, fileName, answered, json)) {
        return answered;
    } else if (int64_t(text.size()) > JsParserMaxSourceBytes ||
               (text.empty() && !fileName.empty() && GetFileSize(fileName) > JsParserMaxSourceBytes)) {
        return false;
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
