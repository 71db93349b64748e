/*
 * Runs node scripts over the V8 protocol and treats script names without a folder as node's own
 * modules. BuildCommandLine settles the executable, port and version folder that the later steps
 * read. After the connection the script list is requested; each registered core module gets a
 * local path, and its source is fetched if the file is missing. Stops go through DoPaused, which
 * relies on that same folder. Poll ticks and responses share PingDeadline to notice a debuggee
 * that went silent.
 */
#include "debug/nodejs/node_legacy_debugger.h"

#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/nodejs/node_source_extraction.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

// A script name of node's own modules: a bare file name.
bool IsBareName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

}  // namespace

TNodeJsDebugger::TNodeJsDebugger() {
    Name = "nodejs";
    // The callback captures this, so the destructor has to unregister it under the same key before
    // the object goes away.
    RegisterDebugTimerTick(this, [this] { OnTimerTick(); });
}

TNodeJsDebugger::~TNodeJsDebugger() { UnregisterDebugTimerTick(this); }

void TNodeJsDebugger::OnTimerTick() {
    if (NeedNodeSourceExtraction()) StartNodeSourceExtraction();
}

bool TNodeJsDebugger::BuildCommandLine() {
    // A deadline left from an earlier session would otherwise end the new one at its first poll
    // tick.
    PingDeadline = 0;
    std::string exe = Exe;
    if (exe.empty() || !(IsAbsolutePath(exe) ? CheckFileExists(exe) : FindProgramFile(exe, exe))) {
        OfferNodeJsDownload();
        DebuggerManager().AddLine("node was not found: install the Debian package \"nodejs\"", this, false);
        return false;
    }
    Exe = exe;
    std::string version;
    int major = 0, minor = 0;
    GetNodeVersionOf(exe, version, major, minor);
    // Returning false ends this back-end's start, since the other engine configuration takes over
    // the command. If the lookup leaves major at 0, the start goes on here.
    if (major >= 8) {
        OpenDebugEngineConfig("nodejs_8", Command);
        return false;
    }
    Port = Command.Port;
    std::string configured;
    UsesConfiguredNode = GetNodeExe(configured, false) && IsSameFileName(configured, exe);
    GetNodeVersionDataFolderOf(exe, VersionFolder);
    if (Port <= 0) Port = 5858;
    std::string quoted = StartUrl;
    quoted = StringReplaceUTF8(quoted, "\"", "\"\"", rfReplaceAll);
    // The script goes before its arguments and the debug switch before both, because node takes
    // only options ahead of the script as its own. With port 5858, app.js and argument x this
    // gives --debug-brk=5858 "app.js" x.
    Params = Join("\"" + quoted + "\"", Params);
    if (!NoDebug && Params.find("--debug-brk=") == std::string::npos)
        Params = Join("--debug-brk=" + std::to_string(Port), Params);
    return true;
}

void TNodeJsDebugger::ConnectLater(std::function<void(bool connected)> done) {
    ResumeAfterFirstResponse = false;
    TV8Debugger::ConnectLater([this, done = std::move(done)](bool connected) {
        if (connected) {
            Send("scripts", "\"includeSource\":false");
            if (Command.Id == 101) ResumeAfterFirstResponse = true;
        }
        done(connected);
    });
}

void TNodeJsDebugger::HandleResponse(const TV8Response& response, IJsonObject& json) {
    if (PingDeadline != 0 && response.Kind == 1 && response.Success && response.Command == "version")
        PingDeadline = 0;
    TV8Debugger::HandleResponse(response, json);
    if (ResumeAfterFirstResponse) {
        // Cleared before resuming, so that only one response triggers the resume, even if DoResume
        // leads to further responses.
        ResumeAfterFirstResponse = false;
        DoResume(false);
    }
}

void TNodeJsDebugger::OnPollTick(TObject* sender) {
    TV8Debugger::OnPollTick(sender);
    if (Running.load() && !Paused.load()) Ping();
}

// Keeps at most one "version" request outstanding. Sent at tick 5000, it sets the deadline to
// 6000; a poll at 6000 still waits, one at 6001 stops the session. HandleResponse clears the
// deadline on a successful answer, and the next poll sends a new request.
void TNodeJsDebugger::Ping() {
    const uint64_t now = GetTickCount64Safe();
    if (PingDeadline != 0) {
        if (now > PingDeadline) {
            DebuggerManager().AddLine("node does not answer: the session ends", nullptr, false);
            PingDeadline = 0;
            Stop(0);
        }
        return;
    }
    PingDeadline = now + 1000;
    Send("version", "");
}

void TNodeJsDebugger::ScriptRegistered(const std::string& id, std::string& name) {
    std::string folder;
    if (UsesConfiguredNode && IsBareName(name)) GetNodeVersionDataFolder(folder);
    if (!folder.empty()) {
        // The name is changed in place before the base class registers it, so the base sees the
        // local path instead of the bare module name.
        name = IncludeTrailingPathDelimiter(folder) + name;
        // the id is written as a number: anything else would change the request
        if (!CheckFileExists(name) && IsIntegerText(id))
            Send("scripts", "\"ids\":[" + id + "],\"includeSource\":true");
    }
    TV8Debugger::ScriptRegistered(id, name);
}

void TNodeJsDebugger::ScriptSourceReceived(const std::string& name, const std::string& source) {
    // only node's own modules, named without a folder, are written, and only into the version folder
    if (!UsesConfiguredNode || !IsBareName(name) || name == "." || name == "..") return;
    std::string folder;
    GetNodeVersionDataFolder(folder);
    if (folder.empty()) return;
    ForceDirs(folder);
    if (SaveTextFile(IncludeTrailingPathDelimiter(folder) + name, source)) PostDebugEvent(deRefreshEditors);
}

void TNodeJsDebugger::DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) {
    if (!IsBareName(fileOrUrl) || VersionFolder.empty()) {
        StoppedInCoreSource = false;
        TV8Debugger::DoPaused(fileOrUrl, line, column, isException);
        return;
    }
    // A step over from user code that lands in a core module steps again without reporting the
    // stop. Once a stop in core code has been shown, the flag lets further step overs stop there,
    // until a stop outside core code clears it.
    if (StepMode == smStepOver && !StoppedInCoreSource) {
        StepOver();
        return;
    }
    StoppedInCoreSource = true;
    TV8Debugger::DoPaused(IncludeTrailingPathDelimiter(VersionFolder) + fileOrUrl, line, column, isException);
}

int TNodeJsDebugger::GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                                 bool* modified) {
    if (!noDebug) return 0;
    // Also without a document to write it to: a user without "FileTypes.xml" runs scripts with node.
    TCommandInfo* c = AddDefaultRunCommand(commands, nextId, node, "node", "NodeJs", 11, true, "NodeJs", "");
    if (!c) return 0;
    if (node && modified) *modified = true;
    return 1;
}

void RegisterNodeJsDebugger() {
    TDebuggerManager& manager = DebuggerManager();
    TCustomDebugger* d = manager.RegisterDebugger(std::make_unique<TNodeJsDebugger>());
    manager.AddDebuggerName("nodejs_1", d);
}

}  // namespace orvik
