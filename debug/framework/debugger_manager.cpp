// The debugger manager.
#include "debug/framework/debugger_manager.h"

#include <algorithm>

#include "codemodel/filetypes/file_types.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "documents/hooks/text_frame_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/text/strings.h"

namespace orvik {

int DebugConfigLoadedEventId = 0;

namespace {
const char kManagerOwner = 0;
constexpr int32_t kFirstRunCommandId = 2000;
constexpr int32_t kFirstDebugCommandId = 1001;

int32_t NextIdOf(const TCommandInfoArray& commands, int32_t first) {
    int32_t next = first;
    for (const TCommandInfo& c : commands) next = std::max(next, c.Id + 1);
    return next;
}
}  // namespace

bool CommandAsksForInput(const TCommandInfo& command) {
    return LowerCase(command.Params).find(AskInputMacro) != std::string::npos;
}

TDebuggerManager::TDebuggerManager() = default;
TDebuggerManager::~TDebuggerManager() { RemoveHandlers(); }

TDebuggerManager& TDebuggerManager::Instance() { return DebuggerManager(); }

TCustomDebugger* TDebuggerManager::RegisterDebugger(std::unique_ptr<TCustomDebugger> debugger) {
    std::lock_guard lock(FLock);
    TCustomDebugger* d = debugger.get();
    FOwned.push_back(std::move(debugger));
    FDebuggers.push_back(d);
    return d;
}

void TDebuggerManager::RegisterDebugger(TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    if (debugger && std::find(FDebuggers.begin(), FDebuggers.end(), debugger) == FDebuggers.end())
        FDebuggers.push_back(debugger);
}

void TDebuggerManager::UnregisterDebugger(TCustomDebugger* debugger) {
    std::unique_ptr<TCustomDebugger> gone;
    {
        std::lock_guard lock(FLock);
        auto it = std::find(FDebuggers.begin(), FDebuggers.end(), debugger);
        if (it == FDebuggers.end()) return;
        FDebuggers.erase(it);
        auto owned = std::find_if(FOwned.begin(), FOwned.end(), [&](auto& d) { return d.get() == debugger; });
        if (owned != FOwned.end()) {
            gone = std::move(*owned);
            FOwned.erase(owned);
        }
        RemoveCommandInfosOf(FRunCommands, debugger);
        RemoveCommandInfosOf(FDebugCommands, debugger);
        std::erase_if(FDefaults, [&](auto& e) { return e.second.first == debugger; });
        if (FActive == debugger) {
            FActive = nullptr;
            FCurrentId = 0;
        }
    }
}

bool TDebuggerManager::FindDebugger(const std::string& name, TCustomDebugger*& debugger) {
    std::lock_guard lock(FLock);
    debugger = nullptr;
    for (TCustomDebugger* d : FDebuggers)
        if (d->Id() == name) {
            debugger = d;
            return true;
        }
    return false;
}

std::vector<TCustomDebugger*> TDebuggerManager::Debuggers() {
    std::lock_guard lock(FLock);
    return FDebuggers;
}

bool TDebuggerManager::IsRegistered(const TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    return debugger && std::find(FDebuggers.begin(), FDebuggers.end(), debugger) != FDebuggers.end();
}

bool TDebuggerManager::Served(const TCommandInfo& command) { return IsRegistered(command.Owner); }

bool TDebuggerManager::GetCommandsForFileType(bool noDebug, uint8_t fileType, TCommandInfoArray& list) {
    std::lock_guard lock(FLock);
    list.clear();
    TCommandInfoArray all;
    FilterCommandsByFileType(fileType, all, noDebug ? FRunCommands : FDebugCommands);
    for (TCommandInfo& c : all)
        if (Served(c)) list.push_back(std::move(c));
    return !list.empty();
}

bool TDebuggerManager::HasRunCommands(uint8_t fileType) {
    TCommandInfoArray list;
    return fileType != 0 && GetCommandsForFileType(true, fileType, list);
}

bool TDebuggerManager::HasDebugCommands(uint8_t fileType) {
    TCommandInfoArray list;
    return fileType != 0 && GetCommandsForFileType(false, fileType, list);
}

void TDebuggerManager::SetRunCommands(const TCommandInfoArray& commands) {
    std::lock_guard lock(FLock);
    FRunCommands = commands;
}

void TDebuggerManager::SetDebugCommands(const TCommandInfoArray& commands) {
    std::lock_guard lock(FLock);
    FDebugCommands = commands;
    FDebugSet = true;
}

bool TDebuggerManager::DebugCommandsSet() {
    std::lock_guard lock(FLock);
    return FDebugSet;
}

TCommandInfoArray TDebuggerManager::DebugCommands() {
    std::lock_guard lock(FLock);
    return FDebugCommands;
}

TCommandInfoArray TDebuggerManager::RunCommands() {
    std::lock_guard lock(FLock);
    return FRunCommands;
}

bool TDebuggerManager::DefaultOf(bool noDebug, uint8_t fileType, TCommandInfo& command) {
    TCommandInfoArray list;
    if (!GetCommandsForFileType(noDebug, fileType, list)) return false;
    auto it = FDefaults.find({noDebug, fileType});
    if (it != FDefaults.end())
        for (const TCommandInfo& c : list)
            if (c.Owner == it->second.first && c.Id == it->second.second) {
                command = c;
                return true;
            }
    command = list.front();
    return true;
}

bool TDebuggerManager::GetDefaultCommand(bool noDebug, uint8_t fileType, TCommandInfo& command) {
    std::lock_guard lock(FLock);
    command = TCommandInfo();
    return DefaultOf(noDebug, fileType, command);
}

void TDebuggerManager::GetRunCaption(bool noDebug, uint8_t fileType, std::string& caption, bool askMark) {
    TCommandInfo c;
    if (!GetDefaultCommand(noDebug, fileType, c)) {
        caption = noDebug ? "Run" : "Debug";
        return;
    }
    caption = c.ShortCaption.empty() ? c.Caption : c.ShortCaption;
    if (caption.empty()) caption = noDebug ? "Run" : "Debug";
    if (askMark && CommandAsksForInput(c)) caption += " ?";
}

void TDebuggerManager::SetDefaultCommand(bool noDebug, uint8_t fileType, int32_t cmdId, TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    FDefaults[{noDebug, fileType}] = {debugger, cmdId};
}

void TDebuggerManager::PurgeDefaultCommands() {
    std::lock_guard lock(FLock);
    std::erase_if(FDefaults, [&](auto& e) {
        const TCommandInfoArray& list = e.first.first ? FRunCommands : FDebugCommands;
        return !IsRegistered(e.second.first) || !HasCommandInfo(e.first.second, e.second.first, e.second.second, list);
    });
}

bool TDebuggerManager::SelectDebugger(TCustomDebugger* debugger, bool noDebug, int32_t cmdId, uint8_t fileType) {
    TDebugChoiceData choice;
    {
        std::lock_guard lock(FLock);
        if (!IsRegistered(debugger)) return false;
        FActive = debugger;
        FCurrentId = cmdId;
        FCurrentNoDebug = noDebug;
        choice.DebuggerId = debugger ? debugger->Id() : std::string();
        choice.NoDebug = noDebug;
        choice.FileType = fileType;
        for (const TCommandInfo& c : noDebug ? FRunCommands : FDebugCommands)
            if (c.Owner == debugger && c.Id == cmdId) choice.Program = c.Exe;
    }
    // Those who follow the choice (the Node.js environment takes the chosen node) hear it unlocked.
    FireAppEvent(DebugChoiceEvent(), &choice);
    return true;
}

bool TDebuggerManager::SelectDebuggerForFileType(bool noDebug, uint8_t fileType) {
    std::lock_guard lock(FLock);
    // A command chosen from a menu runs between BeginUpdate and EndUpdate: it keeps its choice.
    if (FUpdateCount > 0) return FActive != nullptr;
    TCommandInfo c;
    FCurrentNoDebug = noDebug;
    if (!DefaultOf(noDebug, fileType, c)) {
        FCurrentId = 0;
        return false;
    }
    FActive = c.Owner;
    FCurrentId = c.Id;
    return true;
}

bool TDebuggerManager::GetSelectedCommand(TCommandInfo& command) {
    std::lock_guard lock(FLock);
    command = TCommandInfo();
    const TCommandInfoArray& list = FCurrentNoDebug ? FRunCommands : FDebugCommands;
    for (const TCommandInfo& c : list)
        if (c.Owner == FActive && c.Id == FCurrentId) {
            command = c;
            return true;
        }
    return false;
}

TCustomDebugger* TDebuggerManager::ActiveDebugger() {
    std::lock_guard lock(FLock);
    return FActive;
}

void TDebuggerManager::SetActiveDebugger(TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    FActive = debugger;
}

int32_t TDebuggerManager::CurrentCommandId() {
    std::lock_guard lock(FLock);
    return FCurrentId;
}

bool TDebuggerManager::CurrentNoDebug() {
    std::lock_guard lock(FLock);
    return FCurrentNoDebug;
}

TqxMenuItem* TDebuggerManager::GetFileTypeMenu(uint8_t fileType) {
    for (bool noDebug : {true, false}) {
        TCommandInfo c;
        if (GetDefaultCommand(noDebug, fileType, c) && c.Owner)
            if (TqxMenuItem* item = c.Owner->GetFileTypeMenu(fileType, noDebug)) return item;
    }
    return nullptr;
}

void TDebuggerManager::DoClearOutput() {
    if (ClearOutputHook) ClearOutputHook();
}

void TDebuggerManager::BeginUpdate() {
    std::lock_guard lock(FLock);
    ++FUpdateCount;
}

void TDebuggerManager::EndUpdate() {
    std::lock_guard lock(FLock);
    if (FUpdateCount > 0) --FUpdateCount;
}

bool TDebuggerManager::Updating() {
    std::lock_guard lock(FLock);
    return FUpdateCount > 0;
}

void TDebuggerManager::OnCommandsLoaded(TCommandsLoadData& data) {
    data.Modified = false;
    int32_t nextId = NextIdOf(data.Commands, kFirstRunCommandId);
    for (TCustomDebugger* d : Debuggers())
        if (d->AddDefaultCommands(data, nextId, true)) data.Modified = true;
    SetRunCommands(data.Commands);
    PurgeDefaultCommands();
}

void TDebuggerManager::OnDebugConfigLoaded(TCommandsLoadData& data) {
    int32_t nextId = NextIdOf(data.Commands, kFirstDebugCommandId);
    for (TCustomDebugger* d : Debuggers())
        if (d->AddDefaultCommands(data, nextId, false)) data.Modified = true;
    SetDebugCommands(data.Commands);
    PurgeDefaultCommands();
}

void TDebuggerManager::InstallHandlers() {
    if (FInstalled) return;
    FInstalled = true;
    RegisterAppEvent(FileTypesLoadedEvent(), AppEventProc(&kManagerOwner, "CommandsLoaded", [this](void* d, bool&, int&) {
                         if (d) OnCommandsLoaded(*static_cast<TCommandsLoadData*>(d));
                     }));
    if (DebugConfigLoadedEventId > 0)
        RegisterAppEvent(DebugConfigLoadedEventId,
                         AppEventProc(&kManagerOwner, "DebugConfigLoaded", [this](void* d, bool&, int&) {
                             if (d) OnDebugConfigLoaded(*static_cast<TCommandsLoadData*>(d));
                         }));
    TextFrameHooks().HasRunCommand = [this](uint8_t fileType, bool debug) {
        return debug ? HasDebugCommands(fileType) : HasRunCommands(fileType);
    };
    TextFrameHooks().IsDebugging = [] { return IsDebugSessionRunning(); };
}

void TDebuggerManager::RemoveHandlers() {
    if (!FInstalled) return;
    FInstalled = false;
    UnregisterAppEventObject(&kManagerOwner);
    TextFrameHooks().HasRunCommand = nullptr;
    TextFrameHooks().IsDebugging = nullptr;
}

int TDebuggerManager::AddDebugEventListener(std::function<void(int code)> listener) {
    return orvik::AddDebugEventListener(std::move(listener));
}

void TDebuggerManager::RemoveDebugEventListener(int id) { orvik::RemoveDebugEventListener(id); }

void TDebuggerManager::Clear() {
    RemoveHandlers();
    std::lock_guard lock(FLock);
    FDebuggers.clear();
    FOwned.clear();
    EventsMuted.store(false);
    ClearOutputHook = nullptr;
    RemoveAllDebugEventListeners();
    FRunCommands.clear();
    FDebugCommands.clear();
    FDebugSet = false;
    FDefaults.clear();
    FActive = nullptr;
    FCurrentId = 0;
    FCurrentNoDebug = true;
    FUpdateCount = 0;
}

TDebuggerManager& DebuggerManager() {
    static TDebuggerManager m;
    return m;
}

}  // namespace orvik
