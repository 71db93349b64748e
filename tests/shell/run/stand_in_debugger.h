// A debugger back-end for the tests: records run, step and stop calls in a log shared by every
// object of it (side runs make new ones), and plays the session state, the paused location and
// the options the test sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"

namespace orvik::test {

class TStandInDebugger : public TCustomDebugger {
public:
    using TLog = std::shared_ptr<std::vector<std::string>>;
    TStandInDebugger(const std::string& id, TLog log) : TCustomDebugger(id), Log(std::move(log)) {}

    // Registers one with the manager; the manager owns it.
    static TStandInDebugger* Register(const std::string& id, TLog log) {
        return static_cast<TStandInDebugger*>(
            DebuggerManager().RegisterDebugger(std::make_unique<TStandInDebugger>(id, std::move(log))));
    }

    std::unique_ptr<TCustomDebugger> NewInstance() const override {
        return std::make_unique<TStandInDebugger>(Id(), Log);
    }
    bool Run(const std::string& fileName, const TCommandInfo& command) override {
        Log->push_back(Id() + " run " + fileName + " " + std::to_string(command.Id) + (Options.SideRun ? " side" : ""));
        return true;
    }
    bool Debug(const std::string& fileName, const TCommandInfo& command) override {
        Log->push_back(Id() + " debug " + fileName + " " + std::to_string(command.Id));
        return true;
    }
    void StepInto() override {
        TCustomDebugger::StepInto();
        Log->push_back(Id() + " step into");
    }
    void StepOver() override {
        TCustomDebugger::StepOver();
        Log->push_back(Id() + " step over");
    }
    void Stop() override { Log->push_back(Id() + " stop"); }
    bool GetCallStackTop(std::string& fileName, int& line) override {
        fileName = PausedFile;
        line = PausedLine;
        return !PausedFile.empty();
    }
    bool RunsInConsole(uint8_t fileType) override { return Console; }
    TqxMenuItem* GetFileTypeMenu(uint8_t fileType, bool noDebug) override {
        return fileType == MenuFileType ? Menu : nullptr;
    }
    std::string DefaultServerRoot() const override { return "/srv/default"; }

    // The session as the test plays it.
    void SetState(int state, bool running) {
        SetRunningFlag(running);
        ReportState(state);
    }
    void SetRunningOnly(bool running) { SetRunningFlag(running); }

    TLog Log;
    std::string PausedFile;
    int PausedLine = 0;
    bool Console = false;
    TqxMenuItem* Menu = nullptr;
    uint8_t MenuFileType = 0;
};

}  // namespace orvik::test
