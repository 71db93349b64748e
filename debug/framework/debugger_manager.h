// The debugger manager: the registered back-ends, the run and debug command lists (from the file
// types and from "debug.xml"), the default command per mode and file type, and the debugger and
// command chosen for the next run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codemodel/filetypes/run_commands.h"

namespace orvik {

class TCustomDebugger;
class TqxMenuItem;

// The application event fired after "debug.xml" was read, with a TDebugConfigEventData; 0 until
// the start-up allocates it.
extern int DebugConfigLoadedEventId;
using TDebugConfigEventData = TCommandsLoadData;

// The parameter text that makes a command ask the user for input before it runs.
inline constexpr const char* AskInputMacro = "%input%";
bool CommandAsksForInput(const TCommandInfo& command);

class TDebuggerManager {
public:
    TDebuggerManager();
    ~TDebuggerManager();
    TDebuggerManager(const TDebuggerManager&) = delete;
    TDebuggerManager& operator=(const TDebuggerManager&) = delete;

    static TDebuggerManager& Instance();

    // ---- back-ends ----
    // Takes the back-end; it serves commands whose DebuggerName is its id.
    TCustomDebugger* RegisterDebugger(std::unique_ptr<TCustomDebugger> debugger);
    // A back-end its maker owns.
    void RegisterDebugger(TCustomDebugger* debugger);
    // Forgets the back-end (freeing it when the manager owns it) and drops its commands,
    // defaults and selection.
    void UnregisterDebugger(TCustomDebugger* debugger);
    bool FindDebugger(const std::string& name, TCustomDebugger*& debugger);
    std::vector<TCustomDebugger*> Debuggers();
    bool IsRegistered(const TCustomDebugger* debugger);

    // ---- the command lists ----
    // Run (NoDebug) or debug commands served by a registered back-end that fit the file type.
    bool GetCommandsForFileType(bool noDebug, uint8_t fileType, TCommandInfoArray& list);
    bool HasRunCommands(uint8_t fileType);
    bool HasDebugCommands(uint8_t fileType);
    void SetRunCommands(const TCommandInfoArray& commands);
    void SetDebugCommands(const TCommandInfoArray& commands);
    // The debug list was read from "debug.xml" at least once.
    bool DebugCommandsSet();
    TCommandInfoArray DebugCommands();
    TCommandInfoArray RunCommands();

    // ---- defaults and the selection ----
    // The default command of the mode for the type: the stored one while it exists, else the
    // first command; false when the type has none.
    bool GetDefaultCommand(bool noDebug, uint8_t fileType, TCommandInfo& command);
    // The default command's caption (its short caption when it has one), "Run" or "Debug" without
    // one, followed by " ?" when it asks for input and AskMark is set.
    void GetRunCaption(bool noDebug, uint8_t fileType, std::string& caption, bool askMark);
    void SetDefaultCommand(bool noDebug, uint8_t fileType, int32_t cmdId, TCustomDebugger* debugger);
    void PurgeDefaultCommands();
    bool SelectDebugger(TCustomDebugger* debugger, bool noDebug, int32_t cmdId, uint8_t fileType);
    bool SelectDebuggerForFileType(bool noDebug, uint8_t fileType);
    // The selected command (Id 0 when none).
    bool GetSelectedCommand(TCommandInfo& command);
    TCustomDebugger* ActiveDebugger();
    void SetActiveDebugger(TCustomDebugger* debugger);
    int32_t CurrentCommandId();
    bool CurrentNoDebug();
    // The extra main-menu item of the type's default back-end (asked for running, then debugging).
    TqxMenuItem* GetFileTypeMenu(uint8_t fileType);

    // ---- the rest ----
    // Clears the output window (its hook; none: nothing).
    void DoClearOutput();
    std::function<void()> ClearOutputHook;
    void BeginUpdate();
    void EndUpdate();
    bool Updating();

    // Registers the handlers of the file types' loaded event and of DebugConfigLoadedEventId,
    // and the text frames' run-command question.
    void InstallHandlers();
    void RemoveHandlers();
    // The handlers themselves (Data: a TCommandsLoadData).
    void OnCommandsLoaded(TCommandsLoadData& data);
    void OnDebugConfigLoaded(TCommandsLoadData& data);

    // Debug events: muted events (a run of a debugger that is not the active one) reach nobody.
    std::atomic<bool> EventsMuted{false};
    int AddDebugEventListener(std::function<void(int code)> listener);
    void RemoveDebugEventListener(int id);

    // Back to a fresh manager (tests): no back-end, command, listener or hook.
    void Clear();
    void Reset() { Clear(); }

private:
    bool DefaultOf(bool noDebug, uint8_t fileType, TCommandInfo& command);
    bool Served(const TCommandInfo& command);

    std::recursive_mutex FLock;
    std::vector<TCustomDebugger*> FDebuggers;
    std::vector<std::unique_ptr<TCustomDebugger>> FOwned;
    TCommandInfoArray FRunCommands, FDebugCommands;
    bool FDebugSet = false;
    std::map<std::pair<bool, uint8_t>, std::pair<TCustomDebugger*, int32_t>> FDefaults;
    TCustomDebugger* FActive = nullptr;
    int32_t FCurrentId = 0;
    bool FCurrentNoDebug = true;
    int FUpdateCount = 0;
    bool FInstalled = false;
};

TDebuggerManager& DebuggerManager();

}  // namespace orvik
