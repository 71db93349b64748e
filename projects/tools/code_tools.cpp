/*
 * Runs the Node linters for the editor and turns their answers into clickable messages. A linter
 * is evaluated off the window's thread: Prepare looks for its npm package, and Activate passes the
 * folder on through an environment variable and registers the adapter script. Run then queues a
 * text for the shared Node process, NodeLintDone receives the answer and ResultProc fills the
 * tool's messages group. A click on a message goes back through the line parser to a line and
 * column. InitCodeTools must come first, because the linters keep the tool id it registers;
 * DoneCodeTools undoes everything, so that a later start can run again.
 */
#include "projects/tools/code_tools.h"

#include <cstdio>
#include <cstdlib>

#include "documents/hooks/messages_window.h"
#include "documents/navigation/navigation_history.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/external_tools.h"
#include "foundation/tools/node_tool_client.h"
#include "foundation/tools/tool_config_files.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/tools/js_code_tools.h"

namespace orvik {

namespace {

// Only the address matters: it is the owner key under which InitCodeTools registers its events,
// and DoneCodeTools removes them all with it.
const char kOwner = 0;
// The file types the tools take.
constexpr int kCss = 9, kJavaScript = 11, kTypeScript = 13, kTypeScriptReact = 14, kJson = 29;
// Stays -1 until InitCodeTools registers the Node client. The linters copy it when they are
// constructed, so a later change does not reach existing tools.
int gNodeLintToolId = -1;
bool gInitialised = false;
// These pointers own their tools. They are null before creation and again after DoneCodeTools, so
// callers of the getters have to expect null.
TExternalNodeTool* gEsLint = nullptr;
TExternalNodeTool* gTSLint = nullptr;
TExternalNodeTool* gCSSLint = nullptr;
TExternalNodeTool* gStyleLint = nullptr;
TCodeTool* gJsHint = nullptr;
TCodeTool* gJsBeautify = nullptr;

bool Terminating() { return (AppState.load() & asTerminating) != 0; }

// The npos test covers a text of blanks alone, where b and e are both npos and the substr
// arithmetic would make no sense. " a b\r\n" gives "a b": inner blanks stay.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Completion procedure for the requests of Run, which pass the tool itself as the request's data.
// Without an answer it returns early, so the messages of the file's previous run stay as they
// were. Nothing is delivered once the program is terminating, when the window may be going away.
void NodeLintDone(TExternalToolAsync* worker) {
    if (!worker || worker->Status != TToolAnswerStatus::tasAnswered) return;
    auto* tool = static_cast<TExternalNodeTool*>(worker->Request.Data);
    if (!tool || !tool->ResultProc || Terminating()) return;
    tool->ResultProc(tool, worker->Answer, worker->Request.FileName);
}

void IgnoreLintResult(TExternalNodeTool*, const std::string&, const std::string&) {}

// Gives the folder in the form that goes into the environment variable: "C:\dev\eslint" becomes
// "C:/dev/eslint". Activate compares this form with the variable's current value, so both sides
// must be written alike.
std::string SlashFolder(std::string folder) {
    folder = ExcludeTrailingPathDelimiter(folder);
    for (char& c : folder)
        if (c == '\\') c = '/';
    return folder;
}

}  // namespace

// One shared set, created at the first call. The returned reference is writable: the main window
// fills the members in, and readers test each one before calling it.
TCodeToolWindowHooks& CodeToolWindowHooks() {
    static TCodeToolWindowHooks hooks;
    return hooks;
}

int NodeLintToolId() { return gNodeLintToolId; }
TExternalNodeTool* EsLintTool() { return gEsLint; }
TExternalNodeTool* TSLintTool() { return gTSLint; }
TExternalNodeTool* CSSLintTool() { return gCSSLint; }
TExternalNodeTool* StyleLintTool() { return gStyleLint; }
TCodeTool* JsHintTool() { return gJsHint; }
TCodeTool* JsBeautifyTool() { return gJsBeautify; }

// ---- TExternalNodeTool ---------------------------------------------------------------------------

TExternalNodeTool::TExternalNodeTool(const std::string& name, uint8_t kind, uint8_t defaultUsage,
                                     std::initializer_list<int> fileTypes, int toolId, const std::string& moduleName,
                                     const std::string& envVarName, const std::string& configFileNames,
                                     const std::string& packageKey, const std::string& docAddress,
                                     TNodeLintResultProc resultProc, TNodeLintLineParser lineParser)
    : TCodeTool(name, kind, defaultUsage),
      ToolId(toolId),
      ModuleName(moduleName),
      EnvVarName(envVarName),
      ResultProc(resultProc ? resultProc : &DefaultLintResult),
      LineParser(lineParser ? std::move(lineParser) : TNodeLintLineParser(&ParseJsonMessageLine)) {
    SetFileTypes(fileTypes);
    // The adapter script; the Node tool process loads it by its bare name from the modules folder.
    ModuleFile = GetDataFolder() + "tools/" + moduleName + "_tool.js";
    ModulePath = moduleName + "_tool";
    // File types, script names and configuration are all set before Start, because from then on
    // another thread may evaluate the tool.
    auto* config = new TCustomConfigFile(name, configFileNames);
    config->SetPackageKey(packageKey);
    config->SetDocFile(docAddress);
    SetConfigFile(config);
    // Looking for the package may run npm: the timer's thread does it, never the window's.
    Start(false);
    // Creating the group belongs to the main thread, so it is queued. The tool is looked up by
    // name when the queued call runs; a captured pointer could outlive a tool deleted in the
    // meantime.
    TThread::ForceQueue(nullptr, [name] {
        if (auto* tool = dynamic_cast<TExternalNodeTool*>(FindCodeTool(name))) tool->EnsureGroup();
    });
}

// Disabling happens here and not in the base class, because virtual calls still reach this class's
// overrides only while its own destructor runs. During termination it is left out.
TExternalNodeTool::~TExternalNodeTool() {
    UnregisterAppEventObject(this);
    if (!Terminating()) SetEnabled(false);
}

// Returns a copy made under the lock, since Prepare may replace the folder on another thread at
// the same time.
std::string TExternalNodeTool::ModuleFolder() const {
    std::lock_guard g(FFolderLock);
    return FModuleFolder;
}

// Looks for the package and reports whether the tool can be used. The search runs without the
// lock, as it may wait for npm and ModuleFolder would block for that long.
bool TExternalNodeTool::Prepare() {
    std::string folder;
    const std::string project = ExcludeTrailingPathDelimiter(CodeToolProjectFolder());
    if (!FindLocalOrGlobalNpmPackage(project, ModuleName, folder, false)) folder.clear();
    std::string old;
    {
        std::lock_guard g(FFolderLock);
        old = FModuleFolder;
    }
    // A disabled tool just takes the new folder, as on the first evaluation, when the old one is
    // empty. An enabled tool whose package moved, say from a global folder to the project's own,
    // needs the restart below. The new folder is stored afterwards in either case, so the next
    // evaluation finds both equal and does not restart again.
    if (!folder.empty() && Enabled() && !IsSameFileName(folder, old)) {
        // Another package than the one the Node tool process loaded: a fresh process, and the tool
        // comes back with it at the next evaluation.
        {
            std::lock_guard g(FFolderLock);
            FModuleFolder.clear();
        }
        PreloadExternalTool(ToolId);
        SetEnabled(false);
    }
    std::lock_guard g(FFolderLock);
    // An empty folder is stored too: a package that has been removed must not leave its old path
    // behind for Activate.
    FModuleFolder = folder;
    return !folder.empty();
}

// Makes the linter reachable in the Node process: first the environment variable, then the adapter
// script on disk, then the registration, which names that script. It relies on the folder that
// Prepare stored.
void TExternalNodeTool::Activate() {
    if (!EnvVarName.empty()) {
        const std::string value = SlashFolder(ModuleFolder());
        const char* current = std::getenv(EnvVarName.c_str());
        SetEnvVar(EnvVarName, value);
        // A running Node tool process kept the old environment.
        if (!current || value != current) PreloadExternalTool(ToolId);
    }
    // The adapter is copied from the data folder to the user's modules folder, where it is loaded
    // by its bare name.
    std::string dest = GetUserModulesFolder(true) + ModulePath + ".js";
    std::string source, present;
    // Written only when the copy is absent or differs from the source, byte for byte. If the
    // source cannot be read, an existing copy stays in place.
    if (ReadFileBytes(ModuleFile, source) && !(ReadFileBytes(dest, present) && present == source))
        SaveTextFile(dest, source);
    // A failed registration is logged and goes no further, so one linter's trouble does not end
    // the evaluation with an exception.
    try {
        RegisterExternalToolModule(ToolId, ModulePath);
    } catch (const std::exception& e) {
        LogError("Code tool " + Name() + ": " + e.what());
    }
}

void TExternalNodeTool::Deactivate() { UnregisterExternalToolModule(ModulePath); }

// Can be called before every use: it returns at once when the present window already has the
// group. Without a messages window the tool keeps whatever group it had, and the next call tries
// again.
void TExternalNodeTool::EnsureGroup() {
    IMessagesWindow* messages = MessagesWindow();
    if (!messages) return;
    if (TCustomMessagesFrame* known = Group()) {
        TCustomMessagesFrame* frame = nullptr;
        // A group of a window that is gone is made again in the present one.
        if (messages->FindGroup(known, frame, false)) return;
        SetGroup(nullptr);
    }
    // The click handler keeps the tool's name and not its pointer, because the group can live
    // longer than the tool. A click after the tool is gone finds nothing and returns false.
    TCustomMessagesFrame* group =
        messages->AddGroup(Name(),
                           [name = Name()](const std::vector<std::string>& lines, int index, const std::string& file) {
                               auto* tool = dynamic_cast<TExternalNodeTool*>(FindCodeTool(name));
                               return tool && tool->MessageLineClick(lines, index, file);
                           },
                           2, CodeToolWindowHooks().FrameMaker);
    SetGroup(group);
    if (group) messages->SetGroupTool(group, ConfigFile());
}

// With a project configuration the result is empty, which leaves the linter to find that
// configuration itself. Otherwise the user's file is named, so "/home/u/.eslintrc" gives
// {"configFile":"/home/u/.eslintrc"}.
std::string TExternalNodeTool::RunOptions(const std::string& fileName) {
    TCustomConfigFile* config = ConfigFile();
    if (!config || config->HasProjectConfig(GetFileDir(fileName))) return std::string();
    const std::string user = config->UserFile();
    // Escaped as JSON: a quote or backslash in the path would otherwise break the options.
    return "{\"configFile\":\"" + JsonEscapeString(user) + "\"}";
}

// The group is made before queueing, while the caller is still on the main thread. The answer
// arrives later in NodeLintDone.
void TExternalNodeTool::Run(const std::string& text, const std::string& fileName, bool front) {
    EnsureGroup();
    QueueExternalToolRequest(&NodeLintDone, ModulePath, fileName, text, this, RunOptions(fileName), front);
}

void TExternalNodeTool::RunOnText(const std::string& text, const std::string& ext) {
    const std::string file = GetUniqueTempFileName(ext);
    SaveTextFile(file, text);
    // The answer goes nowhere: the request carries the procedure that drops it.
    QueueExternalToolRequest(
        [](TExternalToolAsync*) {}, ModulePath, file, text, this, RunOptions(file), true);
}

// Reads one member of a message that is spread over several lines, so lineNo and col have to start
// at -1 and be carried from call to call. The first value found for each is kept. For a "{" it
// returns true with stop unchanged, which tells the caller that the message begins here and the
// place may still be incomplete.
bool TExternalNodeTool::ParseJsonMessageLine(const std::string& line, int& lineNo, int& col, bool& stop) {
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '{') return true;
    const size_t colon = t.find(':');
    if (colon == std::string::npos) return false;
    std::string name = Trim(t.substr(0, colon));
    const std::string value = Trim(t.substr(colon + 1));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // A value without leading digits, such as null, leaves the member at -1, so the search goes
    // on. Text after the number is ignored.
    auto toInt = [](const std::string& v, int& out) {
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (end == v.c_str()) return false;
        out = int(n);
        return true;
    };
    if (lineNo == -1 && name == "line") toInt(value, lineNo);
    else if (col == -1 && (name == "col" || name == "column")) toInt(value, col);
    stop = lineNo != -1 && col != -1;
    return stop;
}

bool TExternalNodeTool::ParseFindingLine(const std::string& line, int& lineNo, int& col, bool& stop) {
    int l = 0, c = 0;
    char rest = 0;
    if (std::sscanf(line.c_str(), "line %d column %d %c", &l, &c, &rest) >= 2) {
        lineNo = l;
        col = c;
        stop = true;
        return true;
    }
    return ParseJsonMessageLine(line, lineNo, col, stop);
}

// Searches upwards from the clicked line, then downwards if the place is still incomplete. Take
// the lines "{", "line": 5, "col": 3 with a click on the second: going up finds 5 and stops at the
// brace, going down adds 3, and the jump goes to 5, 3.
bool TExternalNodeTool::MessageLineClick(const std::vector<std::string>& lines, int lineIndex,
                                         const std::string& fileName) {
    int lineNo = -1, col = -1;
    bool found = false;
    if (!LineParser || lineIndex < 0 || lineIndex >= int(lines.size())) return false;
    // Strips blanks and commas at both ends, so a member line ending in a comma parses like the
    // last one of its object.
    auto clean = [](const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && (static_cast<unsigned char>(s[b]) <= ' ' || s[b] == ',')) ++b;
        while (e > b && (static_cast<unsigned char>(s[e - 1]) <= ' ' || s[e - 1] == ',')) --e;
        return s.substr(b, e - b);
    };
    for (int i = lineIndex; i >= 0; --i)
        if (LineParser(clean(lines[size_t(i)]), lineNo, col, found)) break;
    // Starts below the clicked line, which the first loop has already read. lineNo and col keep
    // what that loop found.
    if (!found)
        for (int i = lineIndex + 1; i < int(lines.size()); ++i)
            if (LineParser(clean(lines[size_t(i)]), lineNo, col, found)) break;
    if (!found) return false;
    // The click counts as handled whatever the hook returns, since a place was found.
    if (const auto& jump = TidyWindowHooks().JumpToFileLineCol) return jump(fileName, lineNo, col) || true;
    JumpToFileLineCol(col, lineNo, fileName, true);
    return true;
}

// ---- results -----------------------------------------------------------------------------------

void DefaultLintResult(TExternalNodeTool* tool, const std::string& answer, const std::string& fileName) {
    IMessagesWindow* messages = MessagesWindow();
    if (!messages || !tool || Terminating()) return;
    // The window may have been replaced since the run was queued, so the group is checked again
    // before it is filled.
    tool->EnsureGroup();
    TCustomMessagesFrame* group = tool->Group();
    if (!group) return;
    const std::string text = Trim(answer);
    // Linters report a clean file as nothing, as an empty object or as an empty array. All three
    // remove the file's earlier messages.
    if (text.empty() || text == "{}" || text == "[]") {
        // A clean run; no group was shown for the file when there is none yet.
        messages->ClearFileMessages(fileName, group, false);
        return;
    }
    const auto& hooks = CodeToolWindowHooks();
    // The messages window is activated only when the answer is about the active document, so a
    // result for another file does not take the focus. Without the hook no file counts as active.
    const bool activate = hooks.ActiveFileName && IsSameFileName(hooks.ActiveFileName(), fileName);
    messages->SetFileMessages(text, group, fileName, 0, true, activate);
    if (hooks.ShowMessages) hooks.ShowMessages(activate);
}

// A text that does not parse, such as an error message from the linter, is handed on unchanged so
// that the user still sees it.
std::string EsLintFindingLines(const std::string& answer) {
    std::string text = Trim(answer);
    if (text == "{}") return std::string();
    IPtr<IJsonObject> obj;
    if (!JsonParseObject(text, obj, false) || !obj) return text;
    // Both counts start at -1, so a report that lacks one of them is not mistaken for a clean one.
    int64_t errors = -1, warnings = -1;
    if (obj->TryGetPathInteger("errorCount", errors) && obj->TryGetPathInteger("warningCount", warnings) &&
        errors == 0 && warnings == 0)
        return std::string();
    IPtr<IJsonArray> messages;
    if (!obj->TryGetMemberArray("messages", messages) || !messages) return text;
    std::string out;
    for (int i = 0; i < messages->Count(); ++i) {
        IPtr<IJsonObject> m;
        if (!messages->TryGetObject(i, m) || !m) continue;
        // Defaults for members a finding may lack: it then points to the start of the file and
        // counts as a warning.
        int64_t line = 1, column = 1, severity = 1;
        m->TryGetPathInteger("line", line);
        m->TryGetPathInteger("column", column);
        m->TryGetPathInteger("severity", severity);
        std::string message, rule;
        m->TryGetPathString("message", message);
        m->TryGetPathString("ruleId", rule);
        // One finding, one line: a message that spans lines would split it.
        for (char& ch : message)
            if (ch == '\n' || ch == '\r') ch = ' ';
        out += "line " + std::to_string(line) + " column " + std::to_string(column) + " - " +
               (severity >= 2 ? "Error" : "Warning") + ": " + message + (rule.empty() ? "" : " (" + rule + ")") + "\n";
    }
    // When no finding could be read although the report was not clean, the raw text is shown in
    // place of an empty list.
    return out.empty() ? text : out;
}

void EsLintResult(TExternalNodeTool* tool, const std::string& answer, const std::string& fileName) {
    DefaultLintResult(tool, EsLintFindingLines(answer), fileName);
}

// ---- creation ----------------------------------------------------------------------------------

void CreateCodeTools() {
    // The two script tools are tested one by one because the settings event may have made them
    // already. The four linters are made together, so gEsLint stands for all of them.
    if (!gJsHint) gJsHint = new TjsHint();
    if (!gJsBeautify) gJsBeautify = new TjsBeautify();
    if (gEsLint) return;
    const int id = gNodeLintToolId;
    // ESLint has its own result procedure and line parser, which belong together: one writes the
    // finding lines that the other reads. The linters below use the defaults, which show the
    // answer as it came and parse its JSON lines.
    gEsLint = new TExternalNodeTool("EsLint", ctkChecker, ctuIfProjectConfig, {kJavaScript, kJson}, id, "eslint",
                                    "ESLINT_MODULE_PATH", ".eslintrc*;eslint.config.*", "eslintConfig", "https://eslint.org/docs/latest/rules/",
                                    &EsLintResult, &TExternalNodeTool::ParseFindingLine);
    gTSLint = new TExternalNodeTool("TSLint", ctkChecker, ctuAlways, {kTypeScript, kTypeScriptReact}, id, "tslint",
                                    "TSLINT_MODULE_PATH", "tslint.json", "tslintConfig", "https://palantir.github.io/tslint/rules/");
    gCSSLint = new TExternalNodeTool("CSSLint", ctkChecker, ctuIfProjectConfig, {kCss}, id, "csslint",
                                     "CSSLINT_MODULE_PATH", ".csslintrc", "csslintConfig",
                                     "https://github.com/CSSLint/csslint/wiki/Rules");
    gStyleLint = new TExternalNodeTool("StyleLint", ctkChecker, ctuIfProjectConfig, {kCss}, id, "stylelint",
                                       "STYLELINT_MODULE_PATH", ".stylelintrc", "stylelint",
                                       "https://stylelint.io/user-guide/rules/");
}

void InitCodeTools() {
    if (gInitialised) return;
    gInitialised = true;
    DeleteOldJsToolOptionFiles(AppVersionNumber);
    // Has to happen before any linter is created, since each takes the id in its constructor.
    if (gNodeLintToolId < 0) RegisterExternalTool(ExternalToolFactory<TNodeWSClient>(), gNodeLintToolId);
    // A group that is hidden keeps its messages; one that is shown again starts empty, without
    // findings from before.
    CodeToolHooks().UpdateGroup = [](TCustomMessagesFrame* group, bool hidden) {
        IMessagesWindow* messages = MessagesWindow();
        if (!messages) return;
        messages->SetGroupHidden(group, hidden);
        if (!hidden) messages->ClearGroup(group);
    };
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kOwner, "CreateJsTools", [](void*, bool&, int&) {
                         if (!gJsHint) gJsHint = new TjsHint();
                         if (!gJsBeautify) gJsBeautify = new TjsBeautify();
                     }));
    // The linters wait for the first idle moment, and the two slow questions to node and npm go to
    // other threads, so the start of the window is not held up.
    RegisterAppEvent(AppEventFirstIdle, AppEventProc(&kOwner, "CreateLinters", [](void*, bool&, int&) {
                         CreateCodeTools();
                         // Asking node for its version waits for it: not on the window's thread.
                         RunAsyncProc([](void*) { IsNodeInstalled(false); }, nullptr, 0, false);
                         // The linters' first evaluation, at the timer's first tick, looks for their
                         // package and so asks npm for its prefix: asked now, the answer waits there.
                         if (gEsLint)
                             RunAsyncMethod(
                                 [project = ExcludeTrailingPathDelimiter(CodeToolProjectFolder()),
                                  module = gEsLint->ModuleName](void*) {
                                     std::string folder;
                                     if (!Terminating()) FindLocalOrGlobalNpmPackage(project, module, folder, false);
                                 },
                                 nullptr, 0, false);
                         if (gStyleLint) gStyleLint->RunOnText("a{}", ".css");
                     }));
    // The Node process is shared by all the linters and outlives a project, so it is restarted
    // here and modules loaded for the closed project do not carry over.
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(&kOwner, "RestartNodeTools", [](void*, bool&, int&) {
                         if (gNodeLintToolId >= 0) PreloadExternalTool(gNodeLintToolId);
                     }));
}

// The events go first, so none of them can create a tool while the tools are being deleted.
void DoneCodeTools() {
    UnregisterAppEventObject(&kOwner);
    CodeToolHooks().UpdateGroup = nullptr;
    for (TCodeTool** t : {reinterpret_cast<TCodeTool**>(&gEsLint), reinterpret_cast<TCodeTool**>(&gTSLint),
                          reinterpret_cast<TCodeTool**>(&gCSSLint), reinterpret_cast<TCodeTool**>(&gStyleLint),
                          &gJsHint, &gJsBeautify}) {
        delete *t;
        *t = nullptr;
    }
    // Without this reset a later InitCodeTools would return at its first line.
    gInitialised = false;
    // The registry goes with the program (and with each test); the next start registers again.
    gNodeLintToolId = -1;
}

}  // namespace orvik
