// The Cordova debugger back-end: run commands per installed platform ("run --debug" in a script
// with its output redirected), and "Cordova Serve", which starts the tool's local server, builds
// the browser platform when its sources changed and hands the session to the Chrome back-end.
#pragma once

#include <string>

#include "codemodel/filetypes/run_commands.h"
#include "debug/framework/custom_debugger.h"

namespace orvik {

class TCordovaPlugin;

inline constexpr int32_t CordovaServeCommandId = 101;

class TCordovaDebugger : public TCustomDebugger {
public:
    // Raises "TCordovaDebugger.Create(): Plugin = nil" without a plug-in.
    explicit TCordovaDebugger(TCordovaPlugin* plugin);
    ~TCordovaDebugger() override;

    bool BuildCommandLine() override;
    bool Connect() override { return true; }
    bool Run(const std::string& fileName, bool stepFirst, bool redirect, const std::string& args, int32_t cmdId,
             bool noDebug, const std::string& msg, bool runInJob, bool interactive,
             const std::string& workDir) override;
    // Rebuilds the browser platform when the sources changed; arms the folder watch again.
    void BuildBrowser(bool release);
    // The run and debug commands of the plug-in's platforms.
    static void AddCommands(TCordovaPlugin& plugin, TCordovaDebugger* owner, TCommandInfoArray& run,
                            TCommandInfoArray& debug);

    TCordovaPlugin* Plugin;
    // The script a run command builds (for its launcher).
    std::string ScriptFile;

private:
    void HandleServeState(void* data);
    bool FServeHooked = false;
};

inline constexpr const char* rsCordovaNoPlugin = "TCordovaDebugger.Create(): Plugin = nil";
inline constexpr const char* rsCordovaNoBrowserDebugger =
    "No browser debugger (\"chrome\" or \"ms\") offers a debug command for HTML documents";

}  // namespace orvik
