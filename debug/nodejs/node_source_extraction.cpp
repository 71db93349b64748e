#include "debug/nodejs/node_source_extraction.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/nodejs/node_paths_manager.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_host_models.h"

namespace orvik {

namespace {

const char* const kSection = "NodeJsSrc";
const int kStateTag = 0;

std::mutex gLock;
std::set<std::string> gStartedFolders;  // version folders whose extraction this run started
std::atomic<uint64_t> gRun{0};          // the extraction run the guards belong to
bool gFinished = false;

std::string OwnProgram() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}

IPtr<IFPThreadIniFileUTF8> UserIni() {
    const std::string name = GetUserIniFileName();
    return name.empty() ? nullptr : GetCachedIniFile(name);
}

std::string ConfiguredVersionFolder() {
    std::string folder;
    GetNodeVersionDataFolder(folder);
    return folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
}

// "exe.txt" names the node a version folder belongs to; a synced write only when it names another.
void NameFolderNode(const std::string& folder, const std::string& node) {
    std::string had;
    if (ReadFileToString(folder + "exe.txt", had) && had == node) return;
    ForceDirs(folder);
    SaveTextFile(folder + "exe.txt", node);
}

int32_t& LastLineOf(TCustomDebugger* d) {
    static int32_t none = 0;
    if (auto* modern = dynamic_cast<TNodeJsSrcExtractDebugger8*>(d)) return modern->LastLine;
    if (auto* legacy = dynamic_cast<TNodeJsSrcExtractDebugger*>(d)) return legacy->LastLine;
    return none;
}

bool IsModern(TCustomDebugger* d) { return dynamic_cast<TNodeJsSrcExtractDebugger8*>(d) != nullptr; }

// The extraction is over: the application ends.
void FinishExtraction() {
    if (gFinished) return;
    gFinished = true;
    AppState.fetch_or(asTerminating);
    FireAppEvent(AppEventWindowClosing);
    FireAppEvent(AppEventTerminating);
    if (NodeExtractionHooks().Quit) NodeExtractionHooks().Quit();
}

// A delayed ExtractTimeout on the main thread, for this run only.
void StartGuard(TCustomDebugger* d, int code, int delayMs) {
    const uint64_t run = gRun.load();
    RunAsyncMethod(
        [d, code, run](void*) {
            if (gRun.load() != run || !DebuggerManagerExists() || !IsLiveDebugger(d)) return;
            ExtractTimeout(d, code);
        },
        nullptr, delayMs, true);
}

// Paused somewhere while extracting: through the script statement by statement, out of every module.
bool ExtractorPaused(TCustomDebugger* d, int32_t lastLine, const std::string& file, int line) {
    if (lastLine == 0) return false;
    const bool inScript = IsSameFileName(file, d->MainFile);
    if (inScript) d->StepOver();
    else d->StepOut();
    if (inScript && line == lastLine)
        StartGuard(d, 1, IsModern(d) ? NodeExtractionHooks().EndGuardMs8 : NodeExtractionHooks().EndGuardMs);
    return true;
}

void OnExtractStateChanged(void* data) {
    auto* state = static_cast<TDebuggerStateData*>(data);
    if (!state || state->State != dsStopping) return;
    if (!dynamic_cast<TNodeJsSrcExtractDebugger8*>(state->Debugger) &&
        !dynamic_cast<TNodeJsSrcExtractDebugger*>(state->Debugger))
        return;
    UnregisterAppEventObject(&kStateTag);
    if (NodeExtractionExitCode().load() == 1 && !HasNodeSourceFiles(ConfiguredVersionFolder()))
        NodeExtractionExitCode().store(0);
    FinishExtraction();
}

// The extractor's own debug command for node files.
void AddExtractionCommand(TCustomDebugger* d, int32_t id, bool modern) {
    TDebuggerManager& manager = DebuggerManager();
    TCommandInfoArray commands = manager.GetCommands(false);
    TCommandInfo* c = AddCommandInfo(commands, 11, "", id, "");
    std::string node;
    GetNodeExe(node, false);
    c->Exe = node;
    c->Console = true;
    c->Owner = d;
    // node chooses the port: the user's own sessions keep 9229
    if (modern) c->Params = "--inspect-brk=127.0.0.1:0 %url%";
    manager.SetCommands(false, commands);
}

}  // namespace

TNodeExtractionHooks& NodeExtractionHooks() {
    static TNodeExtractionHooks hooks;
    return hooks;
}

std::atomic<int32_t>& NodeExtractionExitCode() {
    static std::atomic<int32_t> code{0};
    return code;
}

std::vector<std::string> NodeExtractionScript() {
    std::vector<std::string> lines = {
        "function get(file){try{var v=require(file);}catch(e){/* a module this node does not have */}}"};
    for (const char* m : {"assert", "buffer", "child_process", "cluster", "console", "constants", "crypto", "dgram",
                          "dns", "domain", "events", "freelist", "fs", "http", "https", "module", "net", "os", "path",
                          "punycode", "querystring", "readline", "repl", "stream", "string_decoder", "sys", "timers",
                          "tls", "tty", "url", "util", "vm", "zlib"})
        lines.push_back(std::string("get(\"") + m + "\");");
    lines.push_back("var _abc=1;");
    return lines;
}

int CountNodeSourceFiles(const std::string& folder, int upTo) {
    if (folder.empty()) return 0;
    std::error_code ec;
    int count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         count < upTo && !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().filename() != "exe.txt") ++count;
    return count;
}

// Stops at the first file: the timer asks this every tick, and a filled folder holds hundreds.
bool HasNodeSourceFiles(const std::string& folder) { return CountNodeSourceFiles(folder, 1) > 0; }

// ---- the extractors -----------------------------------------------------------------------------------

TNodeJsSrcExtractDebugger8::TNodeJsSrcExtractDebugger8() = default;

TNodeJsSrcExtractDebugger8::~TNodeJsSrcExtractDebugger8() { UnregisterAppEventObject(this); }

void TNodeJsSrcExtractDebugger8::DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) {
    if (!ExtractorPaused(this, LastLine, fileOrUrl, line))
        TChromeDebugger::DoPaused(fileOrUrl, line, column, isException);
}

bool TNodeJsSrcExtractDebugger8::Disconnect() {
    LastLine = 0;
    return TChromeDebugger::Disconnect();
}

TNodeJsSrcExtractDebugger::TNodeJsSrcExtractDebugger() = default;

TNodeJsSrcExtractDebugger::~TNodeJsSrcExtractDebugger() { UnregisterAppEventObject(this); }

void TNodeJsSrcExtractDebugger::DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) {
    if (!ExtractorPaused(this, LastLine, fileOrUrl, line))
        TNodeJsDebugger::DoPaused(fileOrUrl, line, column, isException);
}

bool TNodeJsSrcExtractDebugger::Disconnect() {
    LastLine = 0;
    return TNodeJsDebugger::Disconnect();
}

// ---- the extraction process ---------------------------------------------------------------------------

int RunExtraction(TCustomDebugger* d, int32_t cmdId) {
    ++gRun;
    const std::vector<std::string> lines = NodeExtractionScript();
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string script = GetUniqueTempFileName(".js", IsModern(d) ? "extsrc" : "");
    ForceDirs(GetFileDir(script));
    if (!SaveTextFile(script, text)) return 0;
    LastLineOf(d) = int32_t(lines.size());
    TDebugDocLineInfoRec entry;
    entry.Line = int(lines.size());
    entry.Active = true;
    SaveBreakpointsToStore(script, {entry});
    DebuggerManager().SelectDebugger(d, false, 11, cmdId);
    StartGuard(d, 2, NodeExtractionHooks().TimeoutMs);
    return d->Run(script, true, true, "", cmdId, false, "Extracting NodeJs Sources...", true, false, "") ? 1 : 0;
}

void ExtractTimeout(TCustomDebugger* d, int code) {
    if (AppState.load() & asTerminating) return;
    const bool modern = IsModern(d);
    if (code == 1) {
        if (modern) NodeExtractionExitCode().store(2);
        d->Stop(1);
    } else if (code == 2) {
        if (modern) NodeExtractionExitCode().store(1);
        d->Stop(2);
        FinishExtraction();
    }
}

int RunNodeSourceExtraction(const std::string& nodeExe) {
    gFinished = false;
    NodeExtractionExitCode().store(0);
    AppState.fetch_or(asStarted);
    if (nodeExe.empty() || !CheckFileExists(nodeExe)) {
        FinishExtraction();
        return 0;
    }
    SetNodeExe(nodeExe);
    // the folder names its node, or the version caches' sweep takes it for a stale one
    if (const std::string folder = ConfiguredVersionFolder(); !folder.empty() && !CheckFileExists(folder + "exe.txt"))
        NameFolderNode(folder, nodeExe);
    std::string version;
    int major = 0, minor = 0;
    GetNodeVersionOf(nodeExe, version, major, minor);
    TDebuggerManager& manager = DebuggerManager();
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    if (major > 7) {
        d = manager.RegisterDebugger(std::make_unique<TNodeJsSrcExtractDebugger8>());
        id = NodeExtractionCmdId8;
    } else {
        d = manager.RegisterDebugger(std::make_unique<TNodeJsSrcExtractDebugger>());
        id = NodeExtractionCmdIdLegacy;
    }
    AddExtractionCommand(d, id, major > 7);
    RegisterAppEvent(DebuggerStateEvent(),
                     AppEventProc(&kStateTag, "NodeSrcExtract", [](void* data, bool&, int&) { OnExtractStateChanged(data); }));
    NodeExtractionExitCode().store(1);
    const int result = RunExtraction(d, id);
    if (result == 0) {
        UnregisterAppEventObject(&kStateTag);
        NodeExtractionExitCode().store(0);
        FinishExtraction();
    }
    return result;
}

// ---- the background start -----------------------------------------------------------------------------

void StartNodeSourceExtraction() {
    NodeSourceExtractionRunning().store(1);
    if (IPtr<IFPThreadIniFileUTF8> ini = UserIni()) {
        ini->WriteInteger(kSection, "Error", ini->ReadInteger(kSection, "Error", 0) + 1);
        ini->UpdateFile();
    }
    std::string node;
    const std::string folder = ConfiguredVersionFolder();
    if (!GetNodeExe(node, false) || folder.empty()) {
        NodeSourceExtractionRunning().store(0);  // nothing runs: a later tick may try again
        return;
    }
    {
        std::lock_guard lock(gLock);
        gStartedFolders.insert(folder);
    }
    NameFolderNode(folder, node);
    const std::string program = NodeExtractionHooks().Program.empty() ? OwnProgram() : NodeExtractionHooks().Program;
    CreateGetProgramOutputAsync(
        program, "-ns " + QuoteCommandLineArg(node),
        [](const std::string&, int32_t exitCode, void*) {
            TThread::Queue(nullptr, [exitCode] { OnNodeSourcesExtracted(exitCode); });
        },
        nullptr, 60, std::string(), true);
}

void OnNodeSourcesExtracted(int exitCode) {
    if ((NodeSourcesDone(exitCode) || exitCode == 1) && !(AppState.load() & asTerminating)) {
        if (ILangsFilesList* cache = GetLangsFilesIntf()) {
            cache->InvalidateFilesOfType(11, 4, true, false);
            IPtr<ILangsFile> host;
            if (cache->TryFindFile(NodeJsHostTypingsFile(), host) && host) host->SetModified(true);
        }
        if (NodeExtractionHooks().Invalidated) NodeExtractionHooks().Invalidated();
    }
    NodeSourceExtractionRunning().store(0);
}

bool NodeSourcesDone(int exitCode) {
    IPtr<IFPThreadIniFileUTF8> ini = UserIni();
    const int files = CountNodeSourceFiles(ConfiguredVersionFolder());
    bool done = false;
    if (exitCode == 1 || files > 30) {
        if (ini) ini->DeleteKey(kSection, "Error");
        done = true;
    } else if (ini && ini->ReadInteger(kSection, "Error", 0) > 2) {
        ini->DeleteKey(kSection, "Error");
        done = files > 0;
    }
    if (ini) ini->UpdateFile();
    return done;
}

bool NeedNodeSourceExtraction() {
    std::string node;
    if (!GetNodeExe(node, false)) return false;
    const std::string folder = ConfiguredVersionFolder();
    if (folder.empty()) return false;
    if (!CheckFileExists(folder + "exe.txt")) NameFolderNode(folder, node);
    if (NodeSourceExtractionRunning().load() != 0) return false;
    {
        std::lock_guard lock(gLock);
        if (gStartedFolders.count(folder)) return false;
    }
    return !HasNodeSourceFiles(folder);
}

void ResetNodeSourceExtraction() {
    std::lock_guard lock(gLock);
    gStartedFolders.clear();
    ++gRun;
    gFinished = false;
}

}  // namespace orvik
