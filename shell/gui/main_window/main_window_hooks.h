// Extension points of the program's main window for the parts that come later: the run target and
// the run/debug menus (the run commands' module fills TRunTargetHooks), and the self-test runner.
// Unset hooks do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TCustomChildFrame;
struct TDebuggerStateData;

struct TRunTargetHooks {
    // Makes the current main file (or the active document) the run target again.
    std::function<void(bool force)> SetActiveRunFile;
    // Clears the run target.
    std::function<void()> ClearRunTarget;
    // The debugger's state changed (DebuggerStateEvent).
    std::function<void(TDebuggerStateData& data)> DebuggerStateChanged;
    // The run and debug captions follow the run target.
    std::function<void()> UpdateRunCaptions;
    // Builds the Run menu into the window's menu bar (after the base's menus).
    std::function<void()> CreateRunMenu;
    // The window's before-run step (false stops the run).
    std::function<bool()> DoBeforeRun;
};
TRunTargetHooks& RunTargetHooks();

struct TSelfTestHooks {
    // Prepares the runner without running it ("-testAll").
    std::function<void()> Prepare;
    // Runs every self-test; they write the log file.
    std::function<void()> RunAll;
    // The outcome, once the log was read.
    std::function<void(bool failed)> Outcome;
    // The self-test log file; empty: the per-user program folder + "SelfTest.log".
    std::string LogFileName;
    // The self-tests' project ("test.orvpr" of the self-test folder), opened in self-test mode.
    std::string TestProject;
    // "Run Self-Test" for the active file (the command exists when RunFile is set): whether it can
    // run, and the run, which writes the log file.
    std::function<bool(const std::string& fileName)> CanRunFile;
    std::function<void(const std::string& fileName)> RunFile;
};
TSelfTestHooks& SelfTestHooks();

}  // namespace orvik

