// The debugger back-end base: what the windows ask of a debugger (its session state, its paused
// location, its run options) and what they tell it (run, step, stop, source folders). The real
// back-ends derive from it; the base runs nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/filetypes/run_commands.h"

namespace orvik {

class TqxMenuItem;

// Starts the debugged program and knows its process; brings its window to the front.
class TDebugLauncher {
public:
    virtual ~TDebugLauncher() = default;
    // True when a window of the debugged process came to the front.
    virtual bool BringToFront() { return false; }
};

// Session states reported through DebuggerStateEvent.
inline constexpr int dsStarting = 1;
inline constexpr int dsConnected = 5;
inline constexpr int dsRefreshBegin = 7;
inline constexpr int dsStopped = 9;

// Step modes: how the last step was asked for.
inline constexpr int smStepOver = 1;
inline constexpr int smStepInto = 2;

// The options of the running session, set from the run command when the session starts.
struct TDebugSessionOptions {
    // The session serves files through a server: the window maps the URL and root folder.
    bool UseServerMapping = false;
    // The file runs where it is: the window neither opens it nor backs it up first.
    bool NoCopy = false;
    // A run started while another session runs (it does not switch layouts or clear marks).
    bool SideRun = false;
    // The program's output is captured into the output window.
    bool CapturesOutput = false;
};

class TCustomDebugger;

// The data of DebuggerStateEvent.
struct TDebuggerStateData {
    TCustomDebugger* Debugger = nullptr;
    int State = 0;
};

class TCustomDebugger {
public:
    // Id: the back-end's id string ("chrome", "nodejs_8", "python").
    explicit TCustomDebugger(std::string id);
    virtual ~TCustomDebugger();
    TCustomDebugger(const TCustomDebugger&) = delete;
    TCustomDebugger& operator=(const TCustomDebugger&) = delete;

    const std::string& Id() const { return FId; }

    // A new object of the same class (a side run during a session); none in the base.
    virtual std::unique_ptr<TCustomDebugger> NewInstance() const { return nullptr; }

    // ---- the session ----
    virtual bool IsRunning() const { return FRunning.load(); }
    virtual bool IsPaused() const { return FPaused.load(); }
    bool Running() const { return IsRunning(); }
    bool Paused() const { return IsPaused(); }
    // 1 starting, 5 connected, 7 refresh begins, 9 stopped; 0 before any session.
    int SessionState() const { return FSessionState.load(); }
    TDebugSessionOptions Options;
    // 2: the last step asked was a step into; else a step over.
    int StepMode = smStepOver;

    // Runs FileName with Command without debugging; false when it could not start.
    virtual bool Run(const std::string& fileName, const TCommandInfo& command);
    // Starts a debug session of FileName with Command; false when it could not start.
    virtual bool Debug(const std::string& fileName, const TCommandInfo& command);
    virtual void StepInto();
    virtual void StepOver();
    // Ends the session; the base clears both flags and reports the stopped state.
    virtual void Stop();
    // The top entry of the paused program's call stack (line from 1); false when there is none.
    virtual bool GetCallStackTop(std::string& fileName, int& line);
    // Adds a folder in which the debugger looks for sources (no duplicates).
    virtual void AddSourcePath(const std::string& folder);
    const std::vector<std::string>& SourcePaths() const { return FSourcePaths; }
    // The back-end runs files of the type in a console; False in the base.
    virtual bool RunsInConsole(uint8_t fileType) { return false; }
    // An extra main-menu item for files of the type (owned by the back-end); none in the base.
    virtual TqxMenuItem* GetFileTypeMenu(uint8_t fileType, bool noDebug) { return nullptr; }
    // Adds the back-end's default commands to Data (and, with Data.Root, to the document),
    // numbering from NextId; true when it added any. The base adds none.
    virtual bool AddDefaultCommands(TCommandsLoadData& data, int32_t& nextId, bool noDebug) { return false; }
    // The launcher of the running session; none in the base.
    virtual TDebugLauncher* Launcher() { return nullptr; }
    virtual bool HasLauncher() { return Launcher() != nullptr; }
    virtual void BringDebuggedWindowToFront() {
        if (TDebugLauncher* l = Launcher()) l->BringToFront();
    }
    // The value of an expression in the paused program.
    virtual bool EvaluateExpression(const std::string& expression, std::string& value);

    // The server the session's files are served from (server mapping), and its root folder.
    std::string ServerUrl;
    std::string ServerRoot;
    // The root a bare server URL maps to.
    virtual std::string DefaultServerRoot() const { return std::string(); }

    // For back-ends: a change of the running flag reports the starting or stopped state; a
    // report sets the session state and fires DebuggerStateEvent with a TDebuggerStateData.
    void SetRunning(bool running);
    void SetPaused(bool paused) { FPaused.store(paused); }
    void ReportState(int state);

protected:
    void SetSessionState(int state) { ReportState(state); }
    // The flag alone, without a report.
    void SetRunningFlag(bool value) { FRunning.store(value); }

private:
    std::string FId;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FPaused{false};
    std::atomic<int> FSessionState{0};
    std::vector<std::string> FSourcePaths;
};

}  // namespace orvik
