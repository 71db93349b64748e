// The launchers a debugger back-end starts its program with: the process launcher (a program with
// captured output, a job, a terminal window for console programs, or Internet Explorer's page in
// the default browser), the Edge launcher, the document launcher (the desktop's opener) and the
// launcher that starts nothing.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "debug/framework/sys_command.h"
#include "debug/launchers/process_launch.h"
#include "foundation/lists/containers.h"

namespace orvik {

class TMSSysCommand : public TCustomSysCommand {
public:
    explicit TMSSysCommand(TCustomDebugger* debugger);
    // Ends the program unless the owner keeps it; output still arriving goes to the Output window.
    ~TMSSysCommand() override;

    bool IsRunning() override;
    bool DoExecute() override;
    bool DoTerminate(int exitCode) override;
    void CloseHandles() override;
    bool BringToFront() override;
    // Runs before the way of the start is fixed: an override may change the start's options, the
    // creation flags, or switch Redirect on.
    virtual void PrepareStartup(TSpawnOptions& options, int& creationFlags) {}

    // The group (with a job), else the process and its direct children; nothing without a process.
    bool KillProcess(int exitCode);
    // Writes to the program's input (redirected starts).
    bool WriteInput(const std::string& text, bool addLineBreak);
    // A followed terminal start: Started once the program's recorded id came (looked at every
    // 10 ms on the main thread, which never waits for it).
    void WhenStarted(std::function<void(bool ok)> started) override;

    bool IsIE = false;
    void DropOutputHandler() override;

protected:
    // The line target of the pipe thread: OnOutputLine when set, else the manager's AddLine.
    TProcessLaunch::TTarget LineTarget();
    // A console program: in a terminal (followed when Follow), else started directly with a line
    // saying so.
    bool StartConsole(const TSpawnOptions& options, bool follow, std::string& error);
    void TakeProcess();

    TProcessLaunch FLaunch;
    IPtr<IFPTimer> FPidTimer;
    // Read by the pipe thread for every line: set once the handler is dropped.
    std::shared_ptr<std::atomic<bool>> FHandlerDropped = std::make_shared<std::atomic<bool>>(false);
};

class TMSEdgeSysCommand : public TMSSysCommand {
public:
    using TMSSysCommand::TMSSysCommand;
    // True until Terminate.
    bool IsRunning() override;
    bool DoExecute() override;
    bool DoTerminate(int exitCode) override;
};

class TDocSysCommand : public TCustomSysCommand {
public:
    using TCustomSysCommand::TCustomSysCommand;
    // Opens Exe (an empty Exe: Params) with the desktop's opener, a console command in a terminal;
    // the launcher ends at once, keeping no process.
    bool DoExecute() override;

private:
    TProcessLaunch FLaunch;
};

class TDummySysCommand : public TCustomSysCommand {
public:
    using TCustomSysCommand::TCustomSysCommand;
    bool DoExecute() override { return true; }
};

// Restores and raises the first top-level window of the process (the desktop's window source);
// false when there is none.
bool BringProcessWindowToFront(pid_t processId);

}  // namespace orvik
