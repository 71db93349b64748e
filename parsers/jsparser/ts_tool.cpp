#include "parsers/jsparser/ts_tool.h"

#include <memory>
#include <mutex>

#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "foundation/script/script_api.h"
#include "foundation/settings/app_folders.h"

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

// Length of the UTF-8 sequence at S[I] as the engine reads it, and its UTF-16 units; an invalid
// byte is one byte, one unit.
void NextChar(std::string_view s, size_t i, size_t& bytes, size_t& units) {
    unsigned char c = s[i];
    bytes = 1;
    units = 1;
    if (c < 0x80) return;
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len < 2 || c > 0xF4 || i + len > s.size()) return;
    uint32_t cp = len == 4 ? (c & 0x07) : len == 3 ? (c & 0x0F) : (c & 0x1F);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) return;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return;
    bytes = size_t(len);
    units = cp >= 0x10000 ? 2 : 1;
}

}  // namespace

std::string JsParserScriptFile() {
    std::string name = GetToolsFolder() + kScriptName;
    if (CheckFileExists(name)) return name;
    name = GetDataFolder() + kScriptName;
    if (CheckFileExists(name)) return name;
    return GetProgramFolder() + "data/" + kScriptName;
}

size_t Utf16UnitCount(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        size_t b, u;
        NextChar(text, i, b, u);
        i += b;
        units += u;
    }
    return units;
}

std::string BlankShebangLine(std::string_view text) {
    if (text.size() < 2 || text[0] != '#' || text[1] != '!') return std::string(text);
    size_t eol = text.find_first_of("\r\n");
    if (eol == std::string_view::npos) eol = text.size();
    std::string out(Utf16UnitCount(text.substr(0, eol)), ' ');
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
