#include "parsers/ipc/code_tools.h"

#include "parsers/ipc/ipc_tool_mode.h"

#include <atomic>
#include <mutex>

#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/script/jsc_engine.h"
#include "foundation/script/node_context.h"
#include "foundation/text/json.h"

namespace orvik {

TjsCodeTool::TjsCodeTool(const IPtr<IScriptRunTime>& runTime) {
    if (!IpcToolMode.load()) return;
    try {
        std::lock_guard g(GetJsContextLock());
        FRunTime = runTime;
        if (!FRunTime) GetNodeRunTime(FRunTime);
        FContext = MakeIntf<TNodeContext>(GlobalNodeAPI(), FRunTime);
    } catch (const std::exception& e) {
        LogError("Script tool: " + std::string(e.what()));
        FContext = nullptr;
    }
}

TjsCodeTool::~TjsCodeTool() {
    std::lock_guard g(GetJsContextLock());
    FContext = nullptr;
    FRunTime = nullptr;
}

bool TjsCodeTool::SetScriptFile(const std::string& path) {
    if (!Usable() || IsSameFileName(path, FScriptFile)) return false;
    if (!CheckFileExists(path)) {
        std::string msg = "File or folder \"" + path + "\" is not exists";
        if (IpcToolMode.load()) LogError(msg);
        else ShowErrorBox(msg);
        return false;
    }
    FScriptFile = path;
    FScriptDate = GetFileDateTime(path);
    if (IpcToolMode.load()) {
        std::lock_guard g(GetJsContextLock());
        FLoaded = false;
        try {
            FLoaded = LoadScript();
        } catch (const std::exception& e) {
            LogError("Script tool: " + std::string(e.what()));
        }
        // Loading a large script leaves its source and the garbage of its start behind; without a
        // collection the engine keeps that memory while the process rests.
        CollectScriptGarbage();
    }
    return true;
}

bool TjsCodeTool::RunOnText(const std::string& text, const std::string& fileName, const std::string& options, int mode,
                            std::string& result) {
    result.clear();
    if (!IpcToolMode.load() || !Usable() || !FLoaded) return false;
    // The request's text as it is: a copy of a large one would only raise the process's peak.
    std::string loaded;
    if (text.empty()) loaded = LoadTextFile(fileName);
    const std::string& source = text.empty() ? loaded : text;
    if (source.empty()) return true;
    std::lock_guard g(GetJsContextLock());
    try {
        return Run(source, fileName, result, mode, options);
    } catch (...) {
        result.clear();
        return false;
    }
}

TNodeJsCodeTool::~TNodeJsCodeTool() {
    std::lock_guard g(GetJsContextLock());
    FEntry = nullptr;
    FModule = nullptr;
}

bool TNodeJsCodeTool::LoadScript() {
    FEntry = nullptr;
    FModule = nullptr;
    std::string module, func;
    if (!FContext || FScriptFile.empty() || !GetEntryPoint(module, func)) return false;
    // The path goes in as a JSON string literal, so no file name can end the literal.
    IPtr<IScriptValue> value;
    if (!FContext->Execute(module + " = require(\"" + JsonEscapeString(FScriptFile) + "\");", value)) return false;
    return FContext->GetPropertyAsObject(module, FModule) && FContext->GetPropertyAsFunction(func, FEntry, FModule);
}

}  // namespace orvik
