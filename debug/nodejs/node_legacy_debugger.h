// The back-end of node before version 8, debugged over the V8 debugger protocol: the script starts
// with "--debug-brk=" (port 5858 unless the command names one), node's own modules are shown from
// the version data folder (their sources fetched and saved there when missing), a step over that
// lands in them steps on, and every poll tick checks that the debuggee still answers.
#pragma once

#include <cstdint>
#include <string>

#include "debug/v8/v8_debugger.h"

namespace orvik {

class TNodeJsDebugger : public TV8Debugger {
public:
    TNodeJsDebugger();
    ~TNodeJsDebugger() override;

    // ---- fields ----
    bool StoppedInCoreSource = false;
    uint64_t PingDeadline = 0;  // tick count; 0 while no "version" is outstanding
    bool ResumeAfterFirstResponse = false;
    bool UsesConfiguredNode = false;
    std::string VersionFolder;

    void OnPollTick(TObject* sender) override;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    bool BuildCommandLine() override;
    // After the greeting: the scripts are asked for (and a run without a first stop goes on).
    void ConnectLater(std::function<void(bool connected)> done) override;
    int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                    bool* modified) override;
    bool UsesConsole(bool noDebug) override { return true; }
    void ScriptRegistered(const std::string& id, std::string& name) override;
    void ScriptSourceReceived(const std::string& name, const std::string& source) override;
    void HandleResponse(const TV8Response& response, IJsonObject& json) override;
    virtual void Ping();

protected:
    // The application timer's tick: starts the background extraction of the core sources when due.
    virtual void OnTimerTick();
};

// Creates the back-end and registers it at the end of the list, with the name "nodejs_1".
void RegisterNodeJsDebugger();

}  // namespace orvik
