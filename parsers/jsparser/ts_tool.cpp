#include "parsers/jsparser/ts_tool.h"

#include <memory>
#include <mutex>

#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/script/script_api.h"
#include "foundation/settings/app_folders.h"
#include "parsers/ipc/engine_text.h"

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

std::string BlankShebangLine(std::string_view text) {
    if (text.size() < 2 || text[0] != '#' || text[1] != '!') return std::string(text);
    size_t eol = text.find_first_of("\r\n");
    if (eol == std::string_view::npos) eol = text.size();
    std::string out(EngineUtf16Units(text.substr(0, eol)), ' ');
    out.append(text.substr(eol));
    return out;
}

TTSTool::TTSTool(const IPtr<IScriptRunTime>& runTime) : TNodeJsCodeTool(runTime) {
    SetScriptFile(JsParserScriptFile());
}

bool TTSTool::GetEntryPoint(std::string& module, std::string& func) {
    module = "TSParser";
    func = "parseToString";
    return true;
}

bool TTSTool::Run(const std::string& text, const std::string& fileName, std::string& result, int, const std::string&) {
    result.clear();
    if (!FEntry) return false;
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
