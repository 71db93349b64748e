/*
 * Runs JSHint and the beautifier as scripts inside the tool process and answers the requests that
 * reach it. The registered procedures fetch a tool that is created at first use and pass the text
 * through RunJsCodeTool, which refuses to work outside tool mode. In the window the same classes
 * load no script in their constructors; there they carry the configuration and usage mode.
 * JSHint's text is prepared first, and a line offset keeps its reported places true to the file.
 * One mutex guards the two shared tool pointers.
 */
#include "projects/tools/js_code_tools.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/scanners/jsx_markup.h"
#include "editor/highlighters/multi/configured_multi.h"
#include "editor/highlighters/multi/language_sections.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "foundation/tools/tool_config_files.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/outline/script_blocks.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_protocol.h"

namespace orvik {

namespace {

constexpr int kJavaScript = 11, kJson = 29;
constexpr int kHostHtml = 1, kHostWsh = 3, kHostNode = 4;

// Guards the two pointers below and not the runs of the tools. It is not recursive, so nothing
// that takes it may be called while it is held.
std::mutex gIpcLock;
TjsHint* gIpcJsHint = nullptr;
TjsBeautify* gIpcJsBeautify = nullptr;
// Zero means that no version is set and the installed node is asked.
std::atomic<int> gNodeMajorForTests{0};

// A shared tool that empties its slot when it is deleted, so that the slot cannot keep a dangling
// pointer. The comparison leaves a slot alone that is already empty or holds a newer tool.
template <class T>
class TOwned : public T {
public:
    explicit TOwned(T*& slot) : T(nullptr), FSlot(slot) {}
    ~TOwned() override {
        std::lock_guard g(gIpcLock);
        if (FSlot == this) FSlot = nullptr;
    }

private:
    T*& FSlot;
};

const char kOwner = 0;

// The tool is constructed under the lock, so two threads cannot both make one. Its constructor
// must therefore not ask for a shared tool itself, which would lock the same mutex twice. The
// event is registered after the lock is released, and only by the call that made the tool.
template <class T>
T* IpcTool(T*& slot) {
    bool made = false;
    T* tool;
    {
        std::lock_guard g(gIpcLock);
        if (!slot) {
            slot = new TOwned<T>(slot);
            made = true;
        }
        tool = slot;
    }
    // Freed when the tool process ends.
    if (made)
        RegisterAppEvent(AppEventTerminating,
                         AppEventProc(&kOwner, "FreeIpcJsCodeTools", [](void*, bool&, int&) { FreeIpcJsCodeTools(); }));
    return tool;
}

bool ToolProc(TjsCodeTool* tool, const std::string& text, const std::string& fileName, std::string& result, int mode,
              const std::string& altOptions) {
    return RunJsCodeTool(tool, text, fileName, result, mode, altOptions);
}

}  // namespace

std::string JsHintScriptFile() { return GetDataFolder() + "tools/jshint_tool.js"; }
std::string JsBeautifyScriptFile() { return GetDataFolder() + "tools/beautify_tool.js"; }

// ---- JSHint ----------------------------------------------------------------------------------------

TjsHint::TjsHint(const IPtr<IScriptRunTime>& runTime) : TNodeJsCodeTool(runTime, "JsHint", ctkChecker, ctuIfNoOtherTool) {
    SetFileTypes({kJavaScript, kJson});
    auto* config = new TCustomConfigFile("JsHint", ".jshintrc");
    config->SetPackageKey("jshintConfig");
    config->SetDocFile("https://jshint.com/docs/options/");
    SetConfigFile(config);
    // In the tool process the script is loaded at once. If node is not usable or the script fails
    // to load, the tool stays disabled and its runs return false.
    if (IpcToolMode.load()) {
        SetEnabled(Usable());
        if (!SetScriptFile(JsHintScriptFile()) || !Loaded()) SetEnabled(false);
    } else {
        // The window: the usage mode decides from the next evaluation on.
        Start();
    }
}

bool TjsHint::GetEntryPoint(std::string& module, std::string& func) {
    module = "__qxJsHint";
    func = "qxJsHint";
    return true;
}

// Keeps only the page's inline JavaScript and turns everything else into blanks, with line breaks
// kept, so lines and columns remain those of the page. False means that there is no script to
// check.
bool BlankHtmlForJsHint(const std::string& text, std::string& prepared) {
    prepared.clear();
    TScriptletInfoRecArray blocks;
    if (!ScanScriptBlocks(text, blocks)) return false;
    std::vector<bool> keep(text.size(), false);
    bool any = false;
    for (const TScriptletInfoRec& b : blocks) {
        // Left out are blocks that refer to an external file, have no position in the text, or
        // hold only blanks.
        if (b.External || b.CodeStart < 0 || b.Code.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (!b.Language.empty() && !SameText(b.Language, "JavaScript")) continue;
        const size_t start = size_t(b.CodeStart);
        // A block reaching past the end of the text would write outside keep, so it is skipped.
        if (start + b.Code.size() > text.size()) continue;
        for (size_t i = start; i < start + b.Code.size(); ++i) keep[i] = true;
        any = true;
    }
    if (!any) return false;
    // One blank per character (not per byte), so JSHint's columns are the page's.
    prepared.reserve(text.size());
    // UTF-8 continuation bytes, 10xxxxxx, outside a script are dropped and other bytes become one
    // blank. The "é" in a heading is C3 A9: C3 gives the blank and A9 gives nothing. Script bytes
    // are copied whole.
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (keep[i] || c == '\r' || c == '\n') prepared += char(c);
        else if ((c & 0xC0) != 0x80) prepared += ' ';
    }
    return true;
}

void BlankJsxParts(std::string& text) { BlankJsxMarkup(text); }

// "#!/usr/bin/env node\r\nvar a;" becomes "var a;", with CR and LF taken as one line end. A text
// that is only a shebang line becomes empty and still returns true.
bool RemoveShebangLine(std::string& text) {
    if (text.size() < 2 || text[0] != '#' || text[1] != '!') return false;
    size_t eol = text.find_first_of("\r\n");
    if (eol == std::string::npos) {
        text.clear();
        return true;
    }
    if (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n') ++eol;
    text.erase(0, eol + 1);
    return true;
}

// Zero means that no version is stated, which also covers an unknown node. Examples: node 6 gives
// 6, node 8 gives 8, node 12 gives 10 and node 20 gives 11.
int JsHintEsVersionForNode(int major) {
    if (major < 4) return 0;
    if (major <= 7) return 6;
    if (major <= 9) return 8;
    if (major <= 11) return 9;
    if (major <= 13) return 10;
    return 11;
}

// Each directive is exactly one line with its line end, because Run corrects the line offset by
// one for it. For other hosts the result is empty.
std::string JsHintDirective(int hostKind, int nodeMajor) {
    switch (hostKind) {
        case kHostHtml: return "/*jshint browser:true */\r\n";
        case kHostWsh: return "/*jshint wsh:true */\r\n";
        case kHostNode: {
            // The version of the node that runs the file: a fixed old one reports every later feature.
            const int es = JsHintEsVersionForNode(nodeMajor);
            return es ? "/*jshint esversion:" + std::to_string(es) + " */\r\n" : std::string();
        }
        default: return std::string();
    }
}

// Mode is the kind of host the script is written for. True with an empty result means there is
// nothing to report; false means that no check took place.
bool TjsHint::Run(const std::string& textIn, const std::string& fileName, std::string& result, int mode,
                  const std::string& altOptions) {
    result.clear();
    if (!Enabled() || !FEntry) return false;
    // The number to add to a line of the prepared text to get the line in the file. A removed
    // shebang line makes it 1, an added directive lowers it by 1: both together give 0, a
    // directive alone gives -1.
    int lineOffset = 0;
    std::string text;
    if (GetHighlighterKindForFile(fileName) == 1) {
        // A page without inline script is a finished check with no findings, hence true.
        if (!BlankHtmlForJsHint(textIn, text)) return true;
    } else {
        text = textIn;
        BlankJsxParts(text);
        if (RemoveShebangLine(text)) lineOffset = 1;
    }
    // The version is looked up only for the Node host, the one directive that depends on it; a
    // version set by the tests takes precedence.
    const int major = mode == kHostNode ? (gNodeMajorForTests.load() ? gNodeMajorForTests.load() : GetNodeMajorVersion()) : 0;
    const std::string directive = JsHintDirective(mode, major);
    if (!directive.empty()) {
        text = directive + text;
        --lineOffset;
    }
    UpdateOptions(fileName, altOptions);
    // Reached, for example, with an empty file or one that held only a shebang line, when no
    // directive was added.
    if (text.empty()) return true;
    IPtr<IScriptValue> value;
    if (!FEntry->Call({TScriptArg(text), TScriptArg(int32_t(lineOffset))}, value) || !value || !value->IsString())
        return false;
    result = value->AsString();
    return true;
}

// ---- the beautifier ------------------------------------------------------------------------------------

TjsBeautify::TjsBeautify(const IPtr<IScriptRunTime>& runTime)
    : TNodeJsCodeTool(runTime, "JsBeautify", ctkFormatter, ctuAlways) {
    SetConfigFile(new TCustomConfigFile("JsBeautify", ".jsbeautifyrc"));
    if (IpcToolMode.load()) {
        SetEnabled(Usable());
        if (!SetScriptFile(JsBeautifyScriptFile()) || !Loaded()) SetEnabled(false);
    } else {
        Start();
    }
}

bool TjsBeautify::GetEntryPoint(std::string& module, std::string& func) {
    module = "__qxJSB";
    func = "qxJSB";
    return true;
}

// The old functions are dropped first, so a failed reload cannot leave any from the former script.
// The base class loads the module, from which the other two functions are then taken; if either is
// missing, the whole load counts as failed.
bool TjsBeautify::LoadScript() {
    FHtmlFunction = nullptr;
    FCssFunction = nullptr;
    if (!TNodeJsCodeTool::LoadScript()) return false;
    return FContext->GetPropertyAsFunction("qxHtml", FHtmlFunction, FModule) &&
           FContext->GetPropertyAsFunction("qxCss", FCssFunction, FModule);
}

bool TjsBeautify::Run(const std::string& text, const std::string& fileName, std::string& result, int mode,
                      const std::string& altOptions) {
    result.clear();
    if (!Enabled()) return false;
    // Mode 0 formats JavaScript, 1 HTML and 2 CSS; another mode has no function and returns false.
    IPtr<IScriptFunction> f = mode == 0 ? FEntry : mode == 1 ? FHtmlFunction : mode == 2 ? FCssFunction : nullptr;
    if (!f) return false;
    UpdateOptions(fileName, altOptions);
    IPtr<IScriptValue> value;
    if (!f->Call({TScriptArg(text)}, value) || !value || !value->IsString()) return false;
    result = value->AsString();
    // The marker stands for an empty text, so that an empty result can be told from a missing one.
    // It is turned back here and the run still succeeds.
    if (result == IpcToolEmptyReply) result.clear();
    return true;
}

// ---- running -----------------------------------------------------------------------------------------

bool RunJsCodeTool(TjsCodeTool* tool, const std::string& text, const std::string& fileName, std::string& result,
                   int mode, const std::string& altOptions) {
    result.clear();
    if (!IpcToolMode.load() || !tool || !tool->Enabled()) return false;
    return tool->RunOnText(text, fileName, altOptions, mode, result);
}

// A text that is passed in is checked in place of the file's content; an empty one means that the
// file is read. Mode 0 adds no host directive.
bool RunJsHintOnFile(const std::string& fileName, std::string& result, const std::string& text) {
    result.clear();
    // A source that cannot be read has no report (an empty one would say it is clean).
    if (text.empty() && !CheckFileExists(fileName)) return false;
    // The command runs the tool-process side in this process; the flag is the tool process's.
    const bool wasToolMode = IpcToolMode.exchange(true);
    // The shared tool has to be fetched while the flag is set: its constructor reads the flag, and
    // a tool made without it would not have loaded its script.
    const bool ok = RunJsCodeTool(IpcJsHintTool(), text.empty() ? LoadTextFile(fileName) : text, fileName, result, 0, "");
    IpcToolMode = wasToolMode;
    return ok;
}

TjsHint* IpcJsHintTool() { return IpcTool(gIpcJsHint); }
TjsBeautify* IpcJsBeautifyTool() { return IpcTool(gIpcJsBeautify); }

// The slots are emptied under the lock, but the tools are deleted after it is released, because
// their destructors take the same lock. Later calls of the getters make new tools; deleting null
// does nothing.
void FreeIpcJsCodeTools() {
    TjsHint* hint;
    TjsBeautify* beautify;
    {
        std::lock_guard g(gIpcLock);
        hint = gIpcJsHint;
        beautify = gIpcJsBeautify;
        gIpcJsHint = nullptr;
        gIpcJsBeautify = nullptr;
    }
    delete hint;
    delete beautify;
}

void SetJsHintNodeMajorForTests(int major) { gNodeMajorForTests = major; }

// Removes two option files from the common folder, only for versions above 6.5. A missing folder
// or file is passed over.
void DeleteOldJsToolOptionFiles(double versionNumber) {
    if (versionNumber <= 6.5) return;
    const std::string dir = GetVendorCommonFolder(false);
    if (dir.empty()) return;
    for (const char* name : {"jshint_opts.js", "jsb_opts.js"}) {
        const std::string file = IncludeTrailingPathDelimiter(dir) + name;
        if (CheckFileExists(file)) DeleteFileMsg(file, false, false);
    }
}

// The highlighters are registered before the procedures, so the JSX scan is ready when the first
// request arrives. The tools themselves are made only by such a request.
void RegisterJsCodeToolProcs() {
    // JSHint blanks JSX markup with the JSX highlighter's scan.
    RegisterConfiguredMultiHighlighters();
    InstallLanguageSectionsHook();
    RegisterIpcToolProc(IpcToolKindJsHint, [](const std::string& text, const std::string& fileName,
                                              std::string& result, int mode, const std::string& options) {
        return ToolProc(IpcJsHintTool(), text, fileName, result, mode, options);
    });
    RegisterIpcToolProc(IpcToolKindBeautifier, [](const std::string& text, const std::string& fileName,
                                                  std::string& result, int mode, const std::string& options) {
        return ToolProc(IpcJsBeautifyTool(), text, fileName, result, mode, options);
    });
}

}  // namespace orvik
