// The debugger manager: the registered back-ends and their id names, the run and debug command
// lists (the file types', "debug.xml"'s and the back-ends' own), the debugger and command chosen
// per file type and mode (remembered per project), the current command, the program's output
// lines carried to the Output window from any thread, and command lists run as a batch script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "codemodel/filetypes/run_commands.h"

namespace orvik {

class TCustomDebugger;
class TDebugSession;
class TJSONConfig;
class TqxMenuItem;
enum class TDebuggerState : uint8_t;

// The application event fired after "debug.xml" was read (data: a TCommandsLoadData); 0 until the
// user-interface configuration allocates it.
extern int DebugConfigLoadedEventId;
using TDebugConfigEventData = TCommandsLoadData;

// The parameter text that makes a command ask the user for input before it runs.
inline constexpr const char* AskInputMacro = "%input%";
bool CommandAsksForInput(const TCommandInfo& command);

// One remembered choice per file type and mode.
struct TDebugChoice {
    TCustomDebugger* Debugger = nullptr;
    int32_t CmdId = 0;
    bool NoDebug = false;
    uint8_t FileType = 0;
    bool Automatic = false;
};

class TDebuggerManager {
public:
    TDebuggerManager();
    ~TDebuggerManager();
    TDebuggerManager(const TDebuggerManager&) = delete;
    TDebuggerManager& operator=(const TDebuggerManager&) = delete;

    // ---- back-ends ----
    // Takes the back-end (at the front with AsFirst). Once the first project opened, a late
    // back-end adds its commands at once.
    TCustomDebugger* RegisterDebugger(std::unique_ptr<TCustomDebugger> debugger, bool asFirst = false);
    // Forgets the back-end, its id names and (unless the program ends) its commands and choices;
    // hands back the manager's ownership (null when it had none). The default debugger becomes
    // active when it was.
    std::unique_ptr<TCustomDebugger> UnregisterDebugger(TCustomDebugger* debugger);
    // Unregisters and frees it.
    void FreeDebugger(TCustomDebugger* debugger);
    void AddDebuggerName(const std::string& idName, TCustomDebugger* debugger);
    // Any thread.
    bool FindDebugger(const std::string& idName, TCustomDebugger*& debugger);
    // The first registered back-end whose Name equals Name, ASCII case ignored; null when none.
    TCustomDebugger* FindDebuggerByName(const std::string& name);
    TCustomDebugger* FindDebuggerByClass(const std::type_info& type);
    std::vector<TCustomDebugger*> Debuggers();
    bool IsRegistered(const TCustomDebugger* debugger);
    bool Destroying() const { return FDestroying; }

    // ---- the active debugger and the current command ----
    TCustomDebugger* ActiveDebugger();
    void SetActiveDebugger(TCustomDebugger* debugger);
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount();
    // Refused (False) while updating or while the active debugger runs a session.
    bool SelectDebugger(TCustomDebugger* debugger, bool noDebug, uint8_t fileType, int32_t cmdId);
    bool SelectDebuggerByName(const std::string& name, bool noDebug, uint8_t fileType, int32_t cmdId);
    bool SelectDebuggerForFileType(bool noDebug, uint8_t fileType);
    bool SelectDefaultForFile(bool noDebug, const std::string& fileName);
    // The command of the selected debugger (zeroed for the default debugger).
    TCommandInfo CurrentCommand();
    int32_t CurrentCommandId();

    // ---- the run's session (main thread) ----
    // The session of the run going on; null when none. A run of the active debugger begins one
    // when it starts (state Starting) and ends it once stopped (state Stopped); a side run has none.
    TDebugSession* Session() { return FSession.get(); }
    // The back-end went into State (SetState calls it).
    void NoteDebuggerState(TCustomDebugger& debugger, TDebuggerState state);
    // The back-end goes away: its session ends.
    void ForgetSessionOf(const TCustomDebugger& debugger);

    // ---- commands ----
    // The remembered choice, else the first command (stored as an automatic choice), else the
    // default debugger with 0. Always True.
    bool GetDefaultDebugger(bool noDebug, uint8_t fileType, TCustomDebugger*& debugger, int32_t& cmdId);
    bool GetDefaultCommand(bool noDebug, uint8_t fileType, TCommandInfo& command);
    bool GetCommand(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId, TCommandInfo& command);
    // Every command of the type's family, each through CheckCommand.
    bool GetCommandsForFileType(uint8_t fileType, bool noDebug, TCommandInfoArray& list);
    bool GetCommandsForFileName(const std::string& fileName, bool noDebug, TCommandInfoArray& list);
    bool IsCommandAvailable(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId);
    // The first command of the family (owned by Debugger when given): its id and owner.
    bool FindFirstCommand(bool noDebug, uint8_t fileType, TCustomDebugger*& debugger, int32_t& cmdId);
    // The default command's short caption (else caption; "Run"/"Debug" without one), "? " in front
    // when MarkMissing and its program is missing, cut or centred to 12 characters.
    void GetRunCaption(bool noDebug, uint8_t fileType, bool markMissing, std::string& caption);
    // Stores a user choice.
    void SetDefaultCommand(bool noDebug, uint8_t fileType, int32_t cmdId, TCustomDebugger* debugger);
    bool GetToolControl(uint8_t fileType, void*& control);
    TCommandInfoArray GetCommands(bool noDebug);
    void SetCommands(bool noDebug, const TCommandInfoArray& commands);
    TCommandInfoArray RunCommands() { return GetCommands(true); }
    TCommandInfoArray DebugCommands() { return GetCommands(false); }
    bool HasRunCommands(uint8_t fileType);
    bool HasDebugCommands(uint8_t fileType);
    // The extra main-menu item of the type's default back-end (asked for running, then debugging).
    TqxMenuItem* GetFileTypeMenu(uint8_t fileType);

    // ---- choices ----
    std::vector<TDebugChoice> Choices();
    // Deletes the automatic choices and those whose command is gone.
    void DropStaleChoices();
    void PurgeDefaultCommands() { DropStaleChoices(); }
    // The project's "debuggers" key; then its breakpoints.
    void SaveChoices(TJSONConfig& project);
    void LoadChoices(TJSONConfig& project);

    // ---- output ----
    // Main thread: OnAddLine's answer; other threads queue the line and answer -1.
    int AddLine(const std::string& msg, TCustomDebugger* debugger, bool flag);
    void AddLines(const std::vector<std::string>& lines, bool flag);
    void AddText(const std::string& text, bool flag);
    void DoClearOutput();
    void DoConsoleShow();
    // Null restores the default, which ignores lines.
    void SetOnAddLine(std::function<int(const std::string&, TCustomDebugger*, bool)> handler);
    std::function<void(TCustomDebugger* debugger)> OnClearOutput;
    // The breakpoints' part of a project's saving and loading, after the choices (the breakpoint
    // stores install it: InstallProjectBreakpoints).
    std::function<void(TJSONConfig& project)> OnSaveProject;
    std::function<void(TJSONConfig& project)> OnLoadProject;
    std::function<void()> OnConsoleShow;

    // Writes Commands into a "<n>.cmd" shell script of the temporary folder and runs it: in a
    // terminal (Capture without Redirect), captured into the Output window (Capture, or a session
    // runs), else through the run-only back-end "common".
    void RunBatch(const std::vector<std::string>& commands, bool runInJob, const std::string& workDir, bool redirect,
                  bool capture);
    void RunBatchText(const std::string& text, bool runInJob, const std::string& workDir, bool redirect, bool capture);

    // A debugger object of a side run, freed by a queued call once its run is over.
    void KeepSideRun(std::unique_ptr<TCustomDebugger> debugger);

    // ---- events ----
    void OnCommandsLoaded(TCommandsLoadData& data);
    void OnDebugConfigLoaded(TCommandsLoadData& data);
    // The handlers of the file-types and debug-engines loaded events, of events 16 and 19, and the
    // text frames' run-command questions.
    void InstallHandlers();
    void RemoveHandlers();

    // Tests: back to a fresh manager (no back-end, command, choice, handler or debug-event listener).
    void Clear();

private:
    struct TImpl;
    void StoreChoice(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId, bool automatic);
    void BuildCommands(bool noDebug, TCommandsLoadData& data);
    bool Served(const TCommandInfo& command);
    void FreeSideRuns();

    void EndSession();

    std::recursive_mutex FLock;
    std::unique_ptr<TImpl> FImpl;
    std::unique_ptr<TDebugSession> FSession;
    // The last ended session, kept until the next one ends: a command of it may still be on the
    // stack when its run ends.
    std::unique_ptr<TDebugSession> FEndedSession;
    int FSessionCount = 0;
    bool FDestroying = false;
};

// The manager, made on first use; freed by the framework's finalisation.
TDebuggerManager& DebuggerManager();
bool DebuggerManagerExists();
void FreeDebuggerManager();

// Every debugger object registers itself while it lives (a queued output line checks its debugger).
void RegisterLiveDebugger(const TCustomDebugger* debugger, bool alive);
bool IsLiveDebugger(const TCustomDebugger* debugger);

}  // namespace orvik
