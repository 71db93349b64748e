/*
 * Extracts node's core sources by debugging a generated script without showing any stop.
 * RunNodeSourceExtraction picks an extractor by node's major version, registers it with its own
 * command and a state listener, and RunExtraction writes and starts the script. Each pause goes
 * through ExtractorPaused, which steps on at once. The run ends in FinishExtraction, reached from
 * the state event, a guard's timeout or a failed start; the shared exit code is set before that.
 */
#include "debug/startup/node_source_extractors.h"

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/runner.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

// Only the address matters: it identifies the state listener when it is registered and
// unregistered.
const int kStateTag = 0;
// Keeps FinishExtraction to one pass per run; RunNodeSourceExtraction clears it.
bool gFinished = false;

int32_t& LastLineOf(TCustomDebugger* d) {
    // Takes the write for a debugger that is no extractor, so the caller always gets a valid
    // reference.
    static int32_t none = 0;
    if (auto* modern = dynamic_cast<TNodeJsSrcExtractDebugger8*>(d)) return modern->LastLine;
    if (auto* legacy = dynamic_cast<TNodeJsSrcExtractDebugger*>(d)) return legacy->LastLine;
    return none;
}

bool IsModern(TCustomDebugger* d) { return dynamic_cast<TNodeJsSrcExtractDebugger8*>(d) != nullptr; }

// The extraction is over: the application ends.
void FinishExtraction() {
    // A guard with code 2 stops the debugger and then finishes by itself, though the state event
    // may have finished the run already; without this test Quit would be called twice.
    if (gFinished) return;
    gFinished = true;
    // From here on ExtractTimeout returns at once, so a guard still waiting does nothing.
    AppState.fetch_or(asTerminating);
    FireAppEvent(AppEventWindowClosing);
    FireAppEvent(AppEventTerminating);
    if (NodeExtractionHooks().Quit) NodeExtractionHooks().Quit();
}

// A delayed ExtractTimeout on the main thread, for this run only.
void StartGuard(TCustomDebugger* d, int code, int delayMs) {
    const uint64_t run = NodeExtractionRun().load();
    RunAsyncMethod(
        [d, code, run](void*) {
            // The pointer d may outlive its debugger, so it is used only after the run number, the
            // manager and the debugger have been checked. RunExtraction raises the run number,
            // which silences the guards of an earlier run.
            if (NodeExtractionRun().load() != run || !DebuggerManagerExists() || !IsLiveDebugger(d)) return;
            ExtractTimeout(d, code);
        },
        nullptr, delayMs, true);
}

// Paused somewhere while extracting: through the script statement by statement, out of every module.
bool ExtractorPaused(TCustomDebugger* d, int32_t lastLine, const std::string& file, int line) {
    // LastLine is 0 before the script is set up and after Disconnect; the pause then goes to the
    // base class like any other.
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
    // a session that ends, or a start-up that failed after Run returned
    if (!state || (state->State != TDebuggerState::Stopping && state->State != TDebuggerState::Stopped)) return;
    if (!dynamic_cast<TNodeJsSrcExtractDebugger8*>(state->Debugger) &&
        !dynamic_cast<TNodeJsSrcExtractDebugger*>(state->Debugger))
        return;
    // Unregistered first, so the Stopped event that follows Stopping does not come through here
    // again.
    UnregisterAppEventObject(&kStateTag);
    // A 1 was only assumed at the start: without source files in the version folder it becomes 0.
    // A 2 set by the guard stays.
    if (NodeExtractionExitCode().load() == 1 && !HasNodeSourceFiles(NodeSourcesVersionFolder()))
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
    // The entry is filled in before SetCommands, which is given the whole changed list.
    c->Exe = node;
    c->Console = true;
    c->Owner = d;
    // node chooses the port: the user's own sessions keep 9229
    if (modern) c->Params = "--inspect-brk=127.0.0.1:0 %url%";
    manager.SetCommands(false, commands);
}

}  // namespace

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

int RunExtraction(TCustomDebugger* d, int32_t cmdId) {
    // A new number for this run, set before its first guard takes a copy.
    ++NodeExtractionRun();
    const std::vector<std::string> lines = NodeExtractionScript();
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    const std::string script = GetUniqueTempFileName(".js", IsModern(d) ? "extsrc" : "");
    ForceDirs(GetFileDir(script));
    if (!SaveTextFile(script, text)) return 0;
    // Set before Run, or the first pause would count as an ordinary stop. Lines count from one, so
    // the number of lines is also the last line, and the breakpoint below is put on it.
    LastLineOf(d) = int32_t(lines.size());
    TDebugDocLineInfoRec entry;
    entry.Line = int(lines.size());
    entry.Active = true;
    SaveBreakpointsToStore(script, {entry});
    DebuggerManager().SelectDebugger(d, false, 11, cmdId);
    // Started before Run, so a start that hangs is covered too. If Run fails, the caller finishes
    // the run and the guard finds asTerminating set.
    StartGuard(d, 2, NodeExtractionHooks().TimeoutMs);
    return d->Run(script, true, true, "", cmdId, false, "Extracting NodeJs Sources...", true, false, "") ? 1 : 0;
}

void ExtractTimeout(TCustomDebugger* d, int code) {
    if (AppState.load() & asTerminating) return;
    const bool modern = IsModern(d);
    if (code == 1) {
        // Stored before Stop, because the state event that Stop can cause reads the exit code.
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
    // Set before the version folder is asked for and before AddExtractionCommand reads the path
    // back with GetNodeExe.
    SetNodeExe(nodeExe);
    // the folder names its node, or the version caches' sweep takes it for a stale one
    if (const std::string folder = NodeSourcesVersionFolder(); !folder.empty() && !CheckFileExists(folder + "exe.txt"))
        NameNodeSourcesFolder(folder, nodeExe);
    std::string version;
    int major = 0, minor = 0;
    GetNodeVersionOf(nodeExe, version, major, minor);
    TDebuggerManager& manager = DebuggerManager();
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    // Version 8 takes the DevTools extractor, version 7 the legacy one; so does a major number
    // left at 0.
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
    // Set before the run, since the state event can come while Run is still working and turns only
    // a 1 into 0.
    NodeExtractionExitCode().store(1);
    const int result = RunExtraction(d, id);
    if (result == 0) {
        // The listener goes first, so a late state event cannot touch the exit code of the failed
        // start.
        UnregisterAppEventObject(&kStateTag);
        NodeExtractionExitCode().store(0);
        FinishExtraction();
    }
    return result;
}

}  // namespace orvik
