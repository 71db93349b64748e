// A debugger back-end for the tests: records run, step and stop calls in a log shared by every
// object of it (side runs make new ones), and plays the session state and the paused location the
// test sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"

namespace orvik::test {

class TStandInDebugger : public TCustomDebugger {
public:
    using TLog = std::shared_ptr<std::vector<std::string>>;
    TStandInDebugger(const std::string& id, TLog log) : Log(std::move(log)) { Name = id; }

    // Registers one with the manager under its id name; the manager owns it.
    static TStandInDebugger* Register(const std::string& id, TLog log) {
        auto* d = static_cast<TStandInDebugger*>(
            DebuggerManager().RegisterDebugger(std::make_unique<TStandInDebugger>(id, std::move(log))));
        DebuggerManager().AddDebuggerName(id, d);
        return d;
    }

    std::unique_ptr<TCustomDebugger> NewInstance() const override {
        return std::make_unique<TStandInDebugger>(Name, Log);
    }
    bool Run(const std::string& fileName, bool, bool, const std::string&, int32_t cmdId, bool noDebug,
             const std::string&, bool, bool interactive, const std::string&) override {
        Log->push_back(Name + (noDebug ? " run " : " debug ") + fileName + " " + std::to_string(cmdId) +
                       (IsSideRun() ? " side" : ""));
        Interactive = interactive;
        return true;
    }
    void DoStepInto() override { Log->push_back(Name + " step into"); }
    void DoStepOver() override { Log->push_back(Name + " step over"); }
    bool Disconnect() override {
        Log->push_back(Name + " stop");
        return true;
    }
    bool RunsInConsole(uint8_t fileType) override { return Console; }
    TqxMenuItem* GetFileTypeMenu(uint8_t fileType, bool noDebug) override {
        return fileType == MenuFileType ? Menu : nullptr;
    }

    // The session as the test plays it.
    void PlayState(uint8_t state, bool running) {
        Running.store(running);
        SetState(state);
    }
    void SetRunningOnly(bool running) { Running.store(running); }
    void SetPausedAt(const std::string& file, int line) {
        Location->FileName = file;
        Location->Line = line;
    }

    TLog Log;
    bool Console = false;
    TqxMenuItem* Menu = nullptr;
    uint8_t MenuFileType = 0;
};

}  // namespace orvik::test
