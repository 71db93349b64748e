/*
 * Turns Cordova platform runs and the local serve session into debugger commands. For a platform
 * run, BuildCommandLine lets the plug-in fill its Commands list and writes it to a temporary
 * script that becomes the executable. For the serve command, Run starts the server through the
 * plug-in and passes the session on to a browser back-end. During that session a state handler
 * rebuilds the browser platform when the plug-in's SourcesChanged flag is 1. Commands, ToolPath
 * and the flag live in the plug-in, which is not owned here.
 */
#include <sys/stat.h>

#include "projects/cordova/cordova_debugger.h"

#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/system/runner.h"
#include "foundation/system/urls_and_programs.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {

bool WriteFileWithMode(const std::string& fileName, const std::string& text, mode_t mode) {
    return WriteFileAtomic(fileName, text) && ::chmod(fileName.c_str(), mode) == 0;
}
TCordovaPlugin* Checked(TCordovaPlugin* plugin) {
    if (!plugin) throw Exception(rsCordovaNoPlugin);
    return plugin;
}
}  // namespace

TCordovaDebugger::TCordovaDebugger(TCordovaPlugin* plugin) : Plugin(Checked(plugin)) { Name = "cordova"; }

TCordovaDebugger::~TCordovaDebugger() { UnregisterAppEventObject(this); }

void TCordovaDebugger::AddCommands(TCordovaPlugin& plugin, TCordovaDebugger* owner, TCommandInfoArray& run,
                                   TCommandInfoArray& debug) {
    const auto fill = [owner](TCommandInfo* c, const std::string& name) {
        if (!c) return;
        c->Owner = owner;
        c->Console = true;
        c->NoCheck = true;
        c->ShortCaption = name;
    };
    fill(AddCommandInfo(debug, 3, "Cordova Serve", CordovaServeCommandId, "Serve"), "Serve");
    const std::vector<std::string> platforms = plugin.GetPlatforms();
    // The command id is the platform's position in the list, and BuildCommandLine hands it back as
    // the index, so the order must stay that of GetPlatforms. With "android 9.0.0" and "browser
    // 6.0.0" the ids are 0 and 1, the short captions "android" and "browser".
    for (size_t i = 0; i < platforms.size(); ++i)
        fill(AddCommandInfo(run, 3, "Cordova " + platforms[i], int32_t(i), platforms[i].substr(0, platforms[i].find(' '))),
             platforms[i].substr(0, platforms[i].find(' ')));
}

bool TCordovaDebugger::BuildCommandLine() {
    Plugin->Commands.clear();
    // No dialog, the cached list and dontRun: the call just adds the command of the platform at
    // position Command.Id. It fails when that position does not exist or the platform is skipped.
    if (!Plugin->RunPlatformCommand(Plugin->ToolPath, std::string(), "run --debug", false, false, true, false, false,
                                    true, Command.Id, false))
        return false;
    Redirect = true;
    RunInJob = false;
    if (Plugin->Project) WorkDir = Plugin->Project->RealWorkingDir;
    std::string script;
    if (!CreateTempFile(script, nullptr, ".sh")) return false;
    std::string text = "#!/bin/sh\n";
    for (const std::string& line : Plugin->Commands) text += line + "\n";
    if (!WriteFileWithMode(script, text, 0700)) return false;
    ScriptFile = script;
    Exe = script;
    Params.clear();
    DebuggerManager().DoConsoleShow();
    return true;
}

bool TCordovaDebugger::Run(const std::string& fileName, bool stepFirst, bool redirect, const std::string& args,
                           int32_t cmdId, bool noDebug, const std::string& msg, bool runInJob, bool interactive,
                           const std::string& workDir) {
    if (noDebug)
        return TCustomDebugger::Run(fileName, stepFirst, redirect, args, cmdId, noDebug, msg, runInJob, interactive,
                                    workDir);
    if (cmdId != CordovaServeCommandId || !Plugin->Project) return false;
    if (!Plugin->CheckTool(false)) return false;
    const std::string root = IncludeTrailingPathDelimiter(Plugin->Project->WorkingDir);
    if (!CheckDirExists(root + "platforms/browser")) {
        if (!CheckInternetConnection(true, "platforms add browser --save")) return false;
        Plugin->RunToolCommand(Plugin->ToolPath, "platforms add browser --save", true, true, true);
    }
    // Flag 1 selects the PhoneGap format without autoreload; flag 2 lets StartServe succeed at
    // once when a server already answers on the current port.
    if (!Plugin->RunMenuCommand(cdServe, "Serve", 3)) return false;
    TDebuggerManager& m = DebuggerManager();
    // The Chrome back-end, else Internet Explorer's, with its debug command for HTML documents.
    TCustomDebugger* browser = nullptr;
    int32_t id = 0;
    for (const char* name : {"chrome", "ms"}) {
        TCustomDebugger* candidate = m.FindDebuggerByName(name);
        TCustomDebugger* owner = candidate;
        if (candidate && m.FindFirstCommand(false, 3, owner, id) && owner == candidate) {
            browser = candidate;
            break;
        }
    }
    if (!browser) {
        ShowErrorBox(rsCordovaNoBrowserDebugger);
        return false;
    }
    m.SelectDebugger(browser, false, 3, id);
    // Hooked before the browser runs, so that its CommandLineBuilt state reaches the handler. The
    // flag keeps a second run from hooking again until Stopped clears it.
    if (!FServeHooked) {
        FServeHooked = true;
        RegisterAppEvent(DebuggerStateEvent(),
                         AppEventProc(this, "serve", [this](void* data, bool&, int&) { HandleServeState(data); }));
    }
    return browser->Run(fileName, stepFirst, redirect, args, id, false, msg, runInJob, interactive, workDir);
}

void TCordovaDebugger::HandleServeState(void* data) {
    if (!data) return;
    const TDebuggerState state = static_cast<TDebuggerStateData*>(data)->State;
    if (state == TDebuggerState::CommandLineBuilt || state == TDebuggerState::RefreshFilesPrepared) {
        BuildBrowser(false);
    } else if (state == TDebuggerState::Stopped) {
        UnregisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "serve", nullptr));
        FServeHooked = false;
    }
}

void TCordovaDebugger::BuildBrowser(bool release) {
    // The value 1 means the sources changed since the watch was last armed; otherwise there is
    // nothing to build.
    if (Plugin->SourcesChanged.load() != 1) return;
    if (Plugin->Project)
        StartProcess(Plugin->ToolPath, std::string("build ") + (release ? "--release " : "--debug ") + "browser",
                     Plugin->Project->RealWorkingDir, spoWait, 60000);
    // Sets the flag from 1 back to 0 and watches again. Without it each later refresh would build
    // once more.
    Plugin->WatchSources(false);
}

}  // namespace orvik
