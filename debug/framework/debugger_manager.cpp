// The debugger manager.
#include "debug/framework/debugger_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "codemodel/filetypes/file_types.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/message_window.h"
#include "documents/hooks/text_frame_hooks.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/settings/shared_state.h"
#include "foundation/system/runner.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "parsers/languages/run_program_hook.h"

namespace orvik {

// Keeps the back-ends, the run and debug commands they offer, the choice of command by file type,
// and the session of the current run. Commands are collected when the load events fire; selecting
// one sets both the active debugger and CurrentCommand. A stored choice serves as a file type's
// default; without one, the first command whose back-end is registered is taken and stored. FLock
// guards the lists and IdLock the id names, while the sessions belong to the main thread. This id
// must be set before InstallHandlers runs, as 0 is not subscribed.
int DebugConfigLoadedEventId = 0;

namespace {

// Only its address matters: it is the owner under which the app events are registered, and
// RemoveHandlers uses it to take them all out at once.
const char kManagerTag = 0;
constexpr uint8_t ftBatchFiles = 19;
// A batch runs until it ends (the longest wait the runner takes, in seconds).
constexpr int kNoTimeOutSec = 2000000;

// Made by the first DebuggerManager() call. Code that must not create a manager just to ask it
// something tests DebuggerManagerExists first.
TDebuggerManager* gManager = nullptr;

// Every debugger object alive, so that a queued output line never names a freed one.
std::mutex gLiveLock;
// The set has no lock of its own: callers hold gLiveLock while they use the reference.
std::set<const TCustomDebugger*>& Live() {
    static auto* live = new std::set<const TCustomDebugger*>();  // outlives every debugger
    return *live;
}

// Counts characters by skipping continuation bytes, those of the form 10xxxxxx. An e with an acute
// accent is C3 A9: C3 counts, A9 does not, so it adds 1.
int Utf8Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts before the first byte of character number count, so a character is never split. For "a", a
// two-byte letter and "b" with count 2, the cut comes at byte 3, before the "b". A shorter text
// comes back whole.
std::string Utf8Left(const std::string& s, int count) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == count) return s.substr(0, i);
    return s;
}

bool WriteTextFileMode(const std::string& fileName, const std::string& text, mode_t mode) {
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and O_CLOEXEC keeps
    // programs started meanwhile from inheriting a writable handle to the script.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so it goes on from the bytes done. An error ends
        // the loop and shows in the result, as done then falls short of the size.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::fchmod(fd, mode);
    ::close(fd);
    return done == text.size();
}

}  // namespace

void RegisterLiveDebugger(const TCustomDebugger* debugger, bool alive) {
    std::lock_guard lock(gLiveLock);
    if (alive) Live().insert(debugger);
    else Live().erase(debugger);
}

// Compares addresses only and never reads through the pointer, so it may be asked about a debugger
// that is already freed.
bool IsLiveDebugger(const TCustomDebugger* debugger) {
    std::lock_guard lock(gLiveLock);
    return Live().count(debugger) != 0;
}

bool CommandAsksForInput(const TCommandInfo& command) {
    // Only Params is lowered, so the match relies on AskInputMacro being written in lower case.
    return LowerCase(command.Params).find(AskInputMacro) != std::string::npos;
}

struct TDebuggerManager::TImpl {
    // The order is the search order: the first back-end with a fitting name, class or command
    // wins. The objects themselves are held by Owned.
    std::vector<TCustomDebugger*> Debuggers;
    std::vector<std::unique_ptr<TCustomDebugger>> Owned;
    // Guards IdNames alone. Where both locks are needed, FLock is taken first; taking them the
    // other way round could deadlock.
    std::mutex IdLock;
    std::vector<std::pair<std::string, TCustomDebugger*>> IdNames;
    TCommandInfoArray RunCommands, DebugCommands;
    // Holds at most one entry for each pair of file type and run or debug, which StoreChoice keeps
    // up by replacing.
    std::vector<TDebugChoice> Choices;
    TCommandInfo CurrentCommand;
    // Selection is refused while this is above 0.
    int UpdateCount = 0;
    std::function<int(const std::string&, TCustomDebugger*, bool)> OnAddLine;
    std::vector<std::unique_ptr<TCustomDebugger>> SideRuns;
    bool Installed = false;
    // Tells RegisterDebugger that the lists were already collected, so a back-end that comes later
    // has to add its commands itself.
    bool CommandsBuilt = false;
};

TDebuggerManager::TDebuggerManager() : FImpl(std::make_unique<TImpl>()) {}

TDebuggerManager::~TDebuggerManager() {
    // The handlers go first, so no event or hook reaches a manager that is half taken down.
    RemoveHandlers();
    FDestroying = true;
    FImpl->SideRuns.clear();
    // Each back-end leaves through UnregisterDebugger, which does nothing now.
    while (!FImpl->Owned.empty()) {
        // Moved out of the list before it is destroyed, so code run by its destructor does not
        // meet a half-dead entry in Owned.
        std::unique_ptr<TCustomDebugger> d = std::move(FImpl->Owned.back());
        FImpl->Owned.pop_back();
        d.reset();
    }
    FImpl->Debuggers.clear();
    // The active pointer may name a back-end destroyed above, so it is compared but not used, and
    // then cleared.
    if (GetActiveDebugger() != DefaultDebugger()) SetActiveDebugger(nullptr);
}

// ---- back-ends -----------------------------------------------------------------------------------------

TCustomDebugger* TDebuggerManager::RegisterDebugger(std::unique_ptr<TCustomDebugger> debugger, bool asFirst) {
    // Takes over the object and returns a plain pointer to it, valid until the back-end is
    // unregistered and its owner lets it go.
    if (!debugger) return nullptr;
    TCustomDebugger* d = debugger.get();
    // Runs before the back-end is listed, so no other search can find one whose construction is
    // not finished.
    d->AfterConstruction();
    std::lock_guard lock(FLock);
    if (asFirst) FImpl->Debuggers.insert(FImpl->Debuggers.begin(), d);
    else FImpl->Debuggers.push_back(d);
    FImpl->Owned.push_back(std::move(debugger));
    // The load that collects commands has passed, so this back-end adds its own to both lists. The
    // empty node and null flag leave the XML configuration out of it.
    if (FImpl->CommandsBuilt || (AppState.load() & asProjectOpen)) {
        int32_t nextId = 2000;
        d->GetCommands(true, FImpl->RunCommands, nextId, pugi::xml_node(), nullptr);
        d->GetCommands(false, FImpl->DebugCommands, nextId, pugi::xml_node(), nullptr);
    }
    return d;
}

// Takes a back-end out of every list and hands its ownership to the caller, who decides when it is
// destroyed. The result is null when it was not registered or the manager is being emptied.
std::unique_ptr<TCustomDebugger> TDebuggerManager::UnregisterDebugger(TCustomDebugger* debugger) {
    if (FDestroying || !debugger) return nullptr;
    std::lock_guard lock(FLock);
    auto it = std::find(FImpl->Debuggers.begin(), FImpl->Debuggers.end(), debugger);
    {
        std::lock_guard idLock(FImpl->IdLock);
        // Done before the check of Debuggers, because AddDebuggerName accepts a back-end that was
        // never registered and its names must go too.
        std::erase_if(FImpl->IdNames, [&](auto& e) { return e.second == debugger; });
    }
    if (it == FImpl->Debuggers.end()) return nullptr;
    FImpl->Debuggers.erase(it);
    // The default debugger steps in before the object can be freed, so the active pointer never
    // dangles.
    if (GetActiveDebugger() == debugger) SetActiveDebugger(DefaultDebugger());
    // Commands, choices and the current command all hold plain pointers to the back-end. At
    // termination the lists are about to go anyway and are left alone.
    if (!(AppState.load() & asTerminating)) {
        RemoveCommandInfosOf(FImpl->RunCommands, debugger);
        RemoveCommandInfosOf(FImpl->DebugCommands, debugger);
        std::erase_if(FImpl->Choices, [&](const TDebugChoice& c) { return c.Debugger == debugger; });
        if (FImpl->CurrentCommand.Owner == debugger) FImpl->CurrentCommand = TCommandInfo();
    }
    std::unique_ptr<TCustomDebugger> owned;
    auto o = std::find_if(FImpl->Owned.begin(), FImpl->Owned.end(), [&](auto& p) { return p.get() == debugger; });
    if (o != FImpl->Owned.end()) {
        owned = std::move(*o);
        FImpl->Owned.erase(o);
    }
    return owned;
}

void TDebuggerManager::FreeDebugger(TCustomDebugger* debugger) {
    std::unique_ptr<TCustomDebugger> owned = UnregisterDebugger(debugger);
    // Destroyed here, after UnregisterDebugger has released FLock, so its destructor may call the
    // manager.
    owned.reset();
}

void TDebuggerManager::AddDebuggerName(const std::string& idName, TCustomDebugger* debugger) {
    TCustomDebugger* known = nullptr;
    // The first debugger to claim a name keeps it. The lookup takes IdLock itself and that mutex
    // is not recursive, so it must come before the lock below.
    if (FindDebugger(idName, known)) return;
    std::lock_guard lock(FImpl->IdLock);
    FImpl->IdNames.emplace_back(idName, debugger);
}

bool TDebuggerManager::FindDebugger(const std::string& idName, TCustomDebugger*& debugger) {
    std::lock_guard lock(FImpl->IdLock);
    for (auto& [name, d] : FImpl->IdNames)
        if (SameText(name, idName)) {
            debugger = d;
            return true;
        }
    debugger = nullptr;
    return false;
}

TCustomDebugger* TDebuggerManager::FindDebuggerByName(const std::string& name) {
    std::lock_guard lock(FLock);
    for (TCustomDebugger* d : FImpl->Debuggers)
        if (SameText(d->Name, name)) return d;
    return nullptr;
}

TCustomDebugger* TDebuggerManager::FindDebuggerByClass(const std::type_info& type) {
    std::lock_guard lock(FLock);
    for (TCustomDebugger* d : FImpl->Debuggers)
        if (typeid(*d) == type) return d;
    return nullptr;
}

std::vector<TCustomDebugger*> TDebuggerManager::Debuggers() {
    std::lock_guard lock(FLock);
    // A copy, so callers can loop over it and call the back-ends without holding FLock.
    return FImpl->Debuggers;
}

bool TDebuggerManager::IsRegistered(const TCustomDebugger* debugger) {
    std::lock_guard lock(FLock);
    // The pointer is only compared, so the owner of an old command may be asked about after it is
    // gone.
    return debugger && std::find(FImpl->Debuggers.begin(), FImpl->Debuggers.end(), debugger) != FImpl->Debuggers.end();
}

bool TDebuggerManager::Served(const TCommandInfo& command) { return IsRegistered(command.Owner); }

// ---- selection -------------------------------------------------------------------------------------------

TCustomDebugger* TDebuggerManager::ActiveDebugger() { return GetActiveDebugger(); }
void TDebuggerManager::SetActiveDebugger(TCustomDebugger* debugger) { orvik::SetActiveDebugger(debugger); }

void TDebuggerManager::BeginUpdate() {
    std::lock_guard lock(FLock);
    ++FImpl->UpdateCount;
}

void TDebuggerManager::EndUpdate() {
    std::lock_guard lock(FLock);
    // An EndUpdate too many is ignored, so the count cannot go below 0 and let a later BeginUpdate
    // pass without effect.
    if (FImpl->UpdateCount > 0) --FImpl->UpdateCount;
}

int TDebuggerManager::UpdateCount() {
    std::lock_guard lock(FLock);
    return FImpl->UpdateCount;
}

namespace {
// The active debugger must not change under a running session, nor between BeginUpdate and its
// EndUpdate.
bool Locked(int updateCount) { return updateCount >= 1 || IsDebugSessionRunning(); }
}  // namespace

bool TDebuggerManager::SelectDebugger(TCustomDebugger* debugger, bool noDebug, uint8_t fileType, int32_t cmdId) {
    if (Locked(UpdateCount())) return false;
    // A negative id asks for the first command that fits. With a null debugger too, the search
    // fills in the back-end as well, and that one is then selected.
    if (cmdId < 0) FindFirstCommand(noDebug, fileType, debugger, cmdId);
    TCommandInfo cmd;
    // Nothing has been changed up to here, so a failed selection leaves the old debugger and
    // command in place.
    if (!GetCommand(noDebug, fileType, debugger, cmdId, cmd)) return false;
    std::lock_guard lock(FLock);
    FImpl->CurrentCommand = cmd;
    orvik::SetActiveDebugger(debugger);
    return true;
}

bool TDebuggerManager::SelectDebuggerByName(const std::string& name, bool noDebug, uint8_t fileType, int32_t cmdId) {
    TCustomDebugger* d = FindDebuggerByName(name);
    return d && SelectDebugger(d, noDebug, fileType, cmdId);
}

bool TDebuggerManager::SelectDebuggerForFileType(bool noDebug, uint8_t fileType) {
    if (Locked(UpdateCount())) return false;
    TCustomDebugger* d = nullptr;
    int32_t cmdId = 0;
    GetDefaultDebugger(noDebug, fileType, d, cmdId);
    // The debugger is set before its command is looked up, so a choice whose command is gone still
    // changes the active debugger and answers false.
    orvik::SetActiveDebugger(d);
    if (d == DefaultDebugger()) {
        std::lock_guard lock(FLock);
        FImpl->CurrentCommand = TCommandInfo();
        return true;
    }
    TCommandInfo cmd;
    const bool found = GetCommand(noDebug, fileType, d, cmdId, cmd);
    std::lock_guard lock(FLock);
    FImpl->CurrentCommand = cmd;
    return found;
}

bool TDebuggerManager::SelectDefaultForFile(bool noDebug, const std::string& fileName) {
    if (Locked(UpdateCount())) return false;
    TCommandInfoArray list;
    // Takes the first available command and does not consult the stored choice for the file type.
    // The call answers false only while selection is locked, not when the file has no command.
    if (GetCommandsForFileName(fileName, noDebug, list) && list.front().Owner) {
        orvik::SetActiveDebugger(list.front().Owner);
        std::lock_guard lock(FLock);
        FImpl->CurrentCommand = list.front();
    } else {
        orvik::SetActiveDebugger(DefaultDebugger());
        std::lock_guard lock(FLock);
        FImpl->CurrentCommand = TCommandInfo();
    }
    return true;
}

TCommandInfo TDebuggerManager::CurrentCommand() {
    std::lock_guard lock(FLock);
    return FImpl->CurrentCommand;
}

int32_t TDebuggerManager::CurrentCommandId() {
    std::lock_guard lock(FLock);
    return FImpl->CurrentCommand.Id;
}

// ---- commands ----------------------------------------------------------------------------------------------

TCommandInfoArray TDebuggerManager::GetCommands(bool noDebug) {
    std::lock_guard lock(FLock);
    return noDebug ? FImpl->RunCommands : FImpl->DebugCommands;
}

void TDebuggerManager::SetCommands(bool noDebug, const TCommandInfoArray& commands) {
    std::lock_guard lock(FLock);
    (noDebug ? FImpl->RunCommands : FImpl->DebugCommands) = commands;
}

bool TDebuggerManager::GetCommand(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId,
                                  TCommandInfo& command) {
    std::lock_guard lock(FLock);
    return FindCommandInfo(fileType, debugger, cmdId, noDebug ? FImpl->RunCommands : FImpl->DebugCommands, command);
}

bool TDebuggerManager::GetCommandsForFileType(uint8_t fileType, bool noDebug, TCommandInfoArray& list) {
    list.clear();
    TCommandInfoArray all;
    {
        std::lock_guard lock(FLock);
        FilterCommandsByFileType(fileType, all, noDebug ? FImpl->RunCommands : FImpl->DebugCommands);
    }
    // The filtering needed the lock, but the checks run on copies without it, so a slow
    // CheckCommand does not block other threads.
    for (TCommandInfo& c : all) {
        // A command whose back-end is not there cannot run.
        if (!Served(c)) continue;
        TCustomDebugger::CheckCommand(noDebug, c);
        list.push_back(std::move(c));
    }
    return !list.empty();
}

bool TDebuggerManager::GetCommandsForFileName(const std::string& fileName, bool noDebug, TCommandInfoArray& list) {
    return GetCommandsForFileType(GetFileTypeByName(fileName, false), noDebug, list);
}

bool TDebuggerManager::IsCommandAvailable(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId) {
    TCommandInfo cmd;
    // GetCommand alone is not enough: a command can still be in the list when its back-end is no
    // longer registered.
    return GetCommand(noDebug, fileType, debugger, cmdId, cmd) && Served(cmd);
}

bool TDebuggerManager::FindFirstCommand(bool noDebug, uint8_t fileType, TCustomDebugger*& debugger, int32_t& cmdId) {
    TCommandInfoArray all;
    {
        std::lock_guard lock(FLock);
        FilterCommandsByFileType(fileType, all, noDebug ? FImpl->RunCommands : FImpl->DebugCommands);
    }
    for (const TCommandInfo& c : all)
        if (Served(c) && (!debugger || c.Owner == debugger)) {
            debugger = c.Owner;
            cmdId = c.Id;
            return true;
        }
    cmdId = 0;
    return false;
}

bool TDebuggerManager::HasRunCommands(uint8_t fileType) {
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    // File type 0 stands for no known type and has no commands.
    return fileType != 0 && FindFirstCommand(true, fileType, d, id);
}

bool TDebuggerManager::HasDebugCommands(uint8_t fileType) {
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    return fileType != 0 && FindFirstCommand(false, fileType, d, id);
}

bool TDebuggerManager::GetDefaultDebugger(bool noDebug, uint8_t fileType, TCustomDebugger*& debugger,
                                          int32_t& cmdId) {
    {
        std::lock_guard lock(FLock);
        // A stored choice is returned as it is, without a check that its command still exists;
        // GetCommand finds that out later.
        for (const TDebugChoice& c : FImpl->Choices)
            if (c.FileType == fileType && c.NoDebug == noDebug) {
                debugger = c.Debugger;
                cmdId = c.CmdId;
                return true;
            }
    }
    // Cleared because FindFirstCommand would take a value left by the caller as a limit on the
    // search.
    debugger = nullptr;
    if (!FindFirstCommand(noDebug, fileType, debugger, cmdId)) {
        debugger = DefaultDebugger();
        cmdId = 0;
    }
    // Remembers the answer as automatic, so the first question for a file type stores a choice and
    // fires the choice events, and later ones find it in the loop above. The result is always
    // true, with the default debugger as the last resort.
    StoreChoice(noDebug, fileType, debugger, cmdId, true);
    return true;
}

bool TDebuggerManager::GetDefaultCommand(bool noDebug, uint8_t fileType, TCommandInfo& command) {
    TCustomDebugger* d = nullptr;
    int32_t id = 0;
    GetDefaultDebugger(noDebug, fileType, d, id);
    return GetCommand(noDebug, fileType, d, id, command);
}

void TDebuggerManager::GetRunCaption(bool noDebug, uint8_t fileType, bool markMissing, std::string& caption) {
    TCommandInfo cmd;
    const bool found = GetDefaultCommand(noDebug, fileType, cmd);
    if (found) caption = cmd.ShortCaption.empty() ? cmd.Caption : cmd.ShortCaption;
    else caption = noDebug ? "Run" : "Debug";
    if (markMissing && found) {
        // Checked on a copy, so the stored command keeps its own state.
        TCustomDebugger::CheckCommand(noDebug, cmd);
        if (cmd.ProgramMissing) caption = "? " + caption;
    }
    // Cut after the mark is added, so "? " counts towards the 12 characters.
    caption = Utf8Left(caption, 12);
    // Centres a short caption with equal spaces on both sides. "Run" has 3 characters, (12 - 3) /
    // 2 is 4, so the result is 4 + 3 + 4 = 11 wide: an odd rest is dropped.
    const int pad = (12 - Utf8Length(caption)) / 2;
    if (pad > 0) caption = std::string(size_t(pad), ' ') + caption + std::string(size_t(pad), ' ');
}

void TDebuggerManager::SetDefaultCommand(bool noDebug, uint8_t fileType, int32_t cmdId, TCustomDebugger* debugger) {
    // Stored as not automatic, which is what lets it survive DropStaleChoices.
    StoreChoice(noDebug, fileType, debugger, cmdId, false);
}

void TDebuggerManager::StoreChoice(bool noDebug, uint8_t fileType, TCustomDebugger* debugger, int32_t cmdId,
                                   bool automatic) {
    TDebugChoiceData data;
    {
        std::lock_guard lock(FLock);
        // An existing entry for this file type and mode is overwritten in place; otherwise a blank
        // one is added and then filled.
        auto it = std::find_if(FImpl->Choices.begin(), FImpl->Choices.end(),
                               [&](const TDebugChoice& c) { return c.FileType == fileType && c.NoDebug == noDebug; });
        if (it == FImpl->Choices.end()) it = FImpl->Choices.insert(FImpl->Choices.end(), TDebugChoice{});
        *it = TDebugChoice{debugger, cmdId, noDebug, fileType, automatic};
        TCommandInfo cmd;
        FindCommandInfo(fileType, debugger, cmdId, noDebug ? FImpl->RunCommands : FImpl->DebugCommands, cmd);
        data.Debugger = debugger;
        data.CmdId = cmdId;
        data.NoDebug = noDebug;
        data.FileType = fileType;
        data.Automatic = automatic;
        // The name written in the command goes before the back-end's own, and without either it
        // stays empty.
        data.DebuggerId = !cmd.DebuggerName.empty() ? cmd.DebuggerName : debugger ? debugger->Name : std::string();
        data.Program = cmd.Exe;
    }
    // Fired after the lock is released, so listeners may query the manager. The data is on this
    // call's stack, so a listener that needs it later must copy it.
    FireAppEvent(DebugChoiceEvent(), &data);
    FireRunChoiceChanged(fileType, noDebug);
}

bool TDebuggerManager::GetToolControl(uint8_t fileType, void*& control) {
    control = nullptr;
    // Debug commands come before run commands here, the reverse of GetFileTypeMenu.
    for (bool noDebug : {false, true}) {
        TCommandInfo cmd;
        if (GetDefaultCommand(noDebug, fileType, cmd) && cmd.Owner && cmd.Owner->GetToolControl(cmd.Id, control))
            return true;
    }
    // A back-end that answered false may still have written to control, so it is cleared again.
    control = nullptr;
    return false;
}

TqxMenuItem* TDebuggerManager::GetFileTypeMenu(uint8_t fileType) {
    for (bool noDebug : {true, false}) {
        TCommandInfo c;
        if (GetDefaultCommand(noDebug, fileType, c) && c.Owner)
            if (TqxMenuItem* item = c.Owner->GetFileTypeMenu(fileType, noDebug)) return item;
    }
    return nullptr;
}

// ---- choices --------------------------------------------------------------------------------------------------

std::vector<TDebugChoice> TDebuggerManager::Choices() {
    std::lock_guard lock(FLock);
    return FImpl->Choices;
}

void TDebuggerManager::DropStaleChoices() {
    std::vector<TDebugChoice> keep;
    for (const TDebugChoice& c : Choices())
        if (!c.Automatic && IsCommandAvailable(c.NoDebug, c.FileType, c.Debugger, c.CmdId)) keep.push_back(c);
    std::lock_guard lock(FLock);
    FImpl->Choices = std::move(keep);
}

void TDebuggerManager::SaveChoices(TJSONConfig& project) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const TDebugChoice& c : Choices()) {
        if (!c.Debugger || c.Debugger == DefaultDebugger()) continue;
        TCustomDebugger* first = nullptr;
        int32_t firstId = 0;
        // A choice equal to what would be picked without one is not written, so the project holds
        // only real deviations and follows a later change of the default.
        if (FindFirstCommand(c.NoDebug, c.FileType, first, firstId) && first == c.Debugger && firstId == c.CmdId) continue;
        // The last character of the key is the mode, 1 for run and 0 for debug. A run choice for a
        // type named Abc, back-end common and command 2003, is written as key "Abc1" with value
        // "common,2003".
        entries.emplace_back(GetFileTypeName(c.FileType) + (c.NoDebug ? "1" : "0"),
                             c.Debugger->Name + "," + std::to_string(c.CmdId));
    }
    // With nothing to save, the key is not even created, though the project hook below still runs.
    if (!entries.empty()) {
        project.OpenKey("/debuggers", true);
        for (auto& [key, value] : entries) project.WriteString(key, value);
        project.CloseKey();
    }
    if (OnSaveProject) OnSaveProject(project);
}

void TDebuggerManager::LoadChoices(TJSONConfig& project) {
    {
        std::lock_guard lock(FLock);
        // Choices of the project before are gone even when this one has none, so they do not leak
        // from one project to the next.
        FImpl->Choices.clear();
    }
    std::vector<std::string> names;
    try {
        project.ReadValueNames("/debuggers", names, true);
    } catch (const std::exception&) {
        names.clear();  // a value without text is no choice
    }
    for (const std::string& item : names) {
        const size_t eq = item.find('=');
        // The key needs at least one letter of a type name and the mode digit, so an equals sign
        // before position 2 cannot be a choice.
        if (eq == std::string::npos || eq < 2) continue;
        const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        const uint8_t fileType = FileTypeIdByName(key.substr(0, key.size() - 1));
        if (fileType == 0) continue;
        const bool noDebug = key.back() == '1';
        const size_t comma = value.find(',');
        // Reading "Abc1=common,2003" back: the type is "Abc", the mode 1 means run, the comma is
        // at 6, so the name is "common" and the id 2003. Without a comma the whole value is the
        // name and the id is 0.
        TCustomDebugger* d = FindDebuggerByName(value.substr(0, comma));
        if (!d) continue;
        const int32_t cmdId = comma == std::string::npos ? 0 : int32_t(StrToIntDefault(value.substr(comma + 1), 0));
        // An entry whose command no longer exists is passed over, and the file type falls back to
        // its automatic choice.
        if (IsCommandAvailable(noDebug, fileType, d, cmdId)) StoreChoice(noDebug, fileType, d, cmdId, false);
    }
    if (OnLoadProject) OnLoadProject(project);
}

// ---- output ----------------------------------------------------------------------------------------------------

int TDebuggerManager::AddLine(const std::string& msg, TCustomDebugger* debugger, bool flag) {
    std::function<int(const std::string&, TCustomDebugger*, bool)> handler;
    {
        std::lock_guard lock(FLock);
        // Copied under the lock and called without it, so the handler may call the manager or be
        // replaced meanwhile.
        handler = FImpl->OnAddLine;
    }
    if (!handler) return -1;
    if (IsMainThread()) return handler(msg, debugger, flag);
    // The handler runs on the main thread only. From another thread the line is queued and -1
    // returned, as its result cannot be known yet.
    TThread::Queue(nullptr, [msg, debugger, flag] {
        if ((AppState.load() & asTerminating) || !DebuggerManagerExists()) return;
        // The manager is looked up again and the debugger checked when the queued call runs, since
        // both can be gone by then. The line of a freed debugger is still shown, but without its
        // source.
        DebuggerManager().AddLine(msg, IsLiveDebugger(debugger) ? debugger : nullptr, flag);
    });
    return -1;
}

void TDebuggerManager::AddLines(const std::vector<std::string>& lines, bool flag) {
    // The flag goes to the first line alone, and not even there when that line is empty.
    for (size_t i = 0; i < lines.size(); ++i) AddLine(lines[i], nullptr, i == 0 && flag && !lines[i].empty());
}

void TDebuggerManager::AddText(const std::string& text, bool flag) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR followed by LF counts as one line end, a CR or LF alone also as one. "a", CR LF,
        // "b", LF gives "a" and "b": the end after "b" adds no empty line, but two line ends in a
        // row do.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    AddLines(lines, flag);
}

void TDebuggerManager::DoClearOutput() {
    if (OnClearOutput) OnClearOutput(GetActiveDebugger());
}

void TDebuggerManager::DoConsoleShow() {
    if (OnConsoleShow) OnConsoleShow();
}

void TDebuggerManager::SetOnAddLine(std::function<int(const std::string&, TCustomDebugger*, bool)> handler) {
    std::lock_guard lock(FLock);
    FImpl->OnAddLine = std::move(handler);
}

// Runs the commands in one of three ways. With capture and no redirect they go to a terminal.
// Otherwise they are written to a shell script, which runs beside the debugger with its output
// sent to AddLine when capture is set or the active debugger is busy, and else as a normal run of
// the "common" back-end.
void TDebuggerManager::RunBatch(const std::vector<std::string>& commands, bool runInJob, const std::string& workDir,
                                bool redirect, bool capture) {
    if (commands.empty()) return;
    if (capture && !redirect) {
        if (!RunCommandScript(commands, workDir))
            DebugShowMessageDlg("No terminal program was found to run the commands in.", dbgMtError, dbgMbOK);
        return;
    }
    const std::string dir = GetAppTempFolder(true);
    std::string fileName;
    // Takes the first number not in use: with 1.cmd and 2.cmd present the script becomes 3.cmd. A
    // directory of that name counts as taken too.
    for (int n = 1;; ++n) {
        fileName = dir + std::to_string(n) + ".cmd";
        if (!CheckFileExists(fileName) && !CheckDirExists(fileName)) break;
    }
    std::string text = "#!/bin/sh\n";
    for (const std::string& line : commands) text += line + "\n";
    if (!WriteTextFileMode(fileName, text, 0700)) return;
    TCustomDebugger* active = GetActiveDebugger();
    // Redirect is asked as well, because a captured run without debugging occupies the debugger
    // without being Running.
    const bool busy = active && (active->Running.load() || active->Redirect);
    if (capture || busy) {
        DoConsoleShow();
        TDebuggerManager* self = this;
        RunProgramRedirected(
            fileName, std::string(),
            [self](const std::string& piece, int32_t, bool) { self->AddLine(piece, nullptr, false); }, workDir,
            std::string(), kNoTimeOutSec);
        return;
    }
    // The id -1 picks the back-end's first run command for batch files. After success the active
    // debugger is that back-end and CurrentCommandId the id found, which is what Run is given.
    if (SelectDebuggerByName("common", true, ftBatchFiles, -1))
        GetActiveDebugger()->Run(fileName, false, redirect, std::string(), CurrentCommandId(), true, std::string(),
                                 runInJob, false, workDir);
}

void TDebuggerManager::RunBatchText(const std::string& text, bool runInJob, const std::string& workDir, bool redirect,
                                    bool capture) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Lines are split at LF only, so the CR of a CR LF pair is removed here; it would
        // otherwise become part of the shell command.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    RunBatch(lines, runInJob, workDir, redirect, capture);
}

// ---- side runs --------------------------------------------------------------------------------------------------

void TDebuggerManager::KeepSideRun(std::unique_ptr<TCustomDebugger> debugger) {
    if (!debugger) return;
    std::lock_guard lock(FLock);
    FImpl->SideRuns.push_back(std::move(debugger));
    // The sweep is queued instead of called, so a back-end handed over from within one of its own
    // calls is not freed under it.
    TThread::ForceQueue(nullptr, [] {
        if (DebuggerManagerExists()) DebuggerManager().FreeSideRuns();
    });
}

void TDebuggerManager::FreeSideRuns() {
    std::vector<std::unique_ptr<TCustomDebugger>> done;
    {
        std::lock_guard lock(FLock);
        for (auto it = FImpl->SideRuns.begin(); it != FImpl->SideRuns.end();) {
            TCustomDebugger* d = it->get();
            // All three must be over: the debug run, the captured run and a tick in progress,
            // which would otherwise return into a freed object. A back-end still busy stays for a
            // later sweep.
            if (!d->Running.load() && !d->Redirect && !d->InTick) {
                done.push_back(std::move(*it));
                it = FImpl->SideRuns.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The finished ones are destroyed only now, without FLock, as their destructors may come back
    // to the manager.
    done.clear();
}

// ---- events ------------------------------------------------------------------------------------------------------

void TDebuggerManager::BuildCommands(bool noDebug, TCommandsLoadData& data) {
    IPtr<IJsonObject> shared = SharedStateObject();
    // Unless PatchedVer is set, the back-ends get an empty node and no flag, so they neither read
    // the XML configuration nor report it changed.
    const bool useXml = shared && shared->ReadPathBoolean("PatchedVer", false);
    int32_t nextId = int32_t(shared ? shared->ReadPathInteger("NextRunCmdId", 2000) : 2000);
    data.Modified = false;
    bool modified = false;
    int added = 0;
    // One id counter is passed along to every back-end in turn. Debuggers gives a copy, so they
    // are called without FLock.
    for (TCustomDebugger* d : Debuggers())
        added += d->GetCommands(noDebug, data.Commands, nextId, useXml ? data.Root : pugi::xml_node(),
                                useXml ? &modified : nullptr);
    // A change counts only when commands came of it; the event handlers pass it on by raising
    // their result.
    data.Modified = modified && added > 0;
    {
        std::lock_guard lock(FLock);
        (noDebug ? FImpl->RunCommands : FImpl->DebugCommands) = data.Commands;
        FImpl->CommandsBuilt = true;
    }
}

// The file types' load brings the run commands and the debug configuration's load the debug
// commands, so each list is built by its own event.
void TDebuggerManager::OnCommandsLoaded(TCommandsLoadData& data) { BuildCommands(true, data); }
void TDebuggerManager::OnDebugConfigLoaded(TCommandsLoadData& data) { BuildCommands(false, data); }

void TDebuggerManager::InstallHandlers() {
    {
        std::lock_guard lock(FLock);
        // A second call does nothing, so no event is handled twice. RemoveHandlers clears the flag
        // and the handlers can then be installed again.
        if (FImpl->Installed) return;
        FImpl->Installed = true;
    }
    RegisterAppEvent(FileTypesLoadedEvent(), AppEventProc(&kManagerTag, "CommandsLoaded", [](void* d, bool&, int& r) {
                         // The handlers capture no manager but look it up at each event, so one
                         // that outlives it finds none and returns.
                         if (!d || !DebuggerManagerExists()) return;
                         auto* data = static_cast<TCommandsLoadData*>(d);
                         DebuggerManager().OnCommandsLoaded(*data);
                         if (data->Modified) ++r;
                     }));
    if (DebugConfigLoadedEventId > 0)
        RegisterAppEvent(DebugConfigLoadedEventId,
                         AppEventProc(&kManagerTag, "DebugConfigLoaded", [](void* d, bool&, int& r) {
                             if (!d || !DebuggerManagerExists()) return;
                             auto* data = static_cast<TCommandsLoadData*>(d);
                             DebuggerManager().OnDebugConfigLoaded(*data);
                             if (data->Modified) ++r;
                         }));
    RegisterAppEvents(AppEventIdProc(&kManagerTag, "Project",
                                     [](void* d, bool&, int&, int id) {
                                         if (!DebuggerManagerExists() || !DebugHooks().ProjectConfigOf) return;
                                         TJSONConfig* config = DebugHooks().ProjectConfigOf(d);
                                         // A document without a project configuration is left
                                         // alone: its choices are neither saved nor loaded.
                                         if (!config) return;
                                         if (id == AppEventProjectSaving) DebuggerManager().SaveChoices(*config);
                                         else DebuggerManager().LoadChoices(*config);
                                     }),
                      {AppEventProjectSaving, AppEventProjectSettingsLoaded});
    TextFrameHooks().HasRunCommand = [](uint8_t fileType, bool debug) {
        return DebuggerManagerExists() &&
               (debug ? DebuggerManager().HasDebugCommands(fileType) : DebuggerManager().HasRunCommands(fileType));
    };
    TextFrameHooks().IsDebugging = [] { return IsDebugSessionRunning(); };
    SetDefaultRunProgramLookup([](uint8_t fileType) -> std::string {
        if (!DebuggerManagerExists()) return std::string();
        TDebuggerManager& m = DebuggerManager();
        for (bool noDebug : {false, true}) {
            TCustomDebugger* d = nullptr;
            int32_t id = 0;
            bool chosen = false;
            // Reads the choices directly instead of calling GetDefaultDebugger, which would store
            // an automatic choice and fire events for what is only a question.
            for (const TDebugChoice& c : m.Choices())
                if (c.FileType == fileType && c.NoDebug == noDebug) {
                    d = c.Debugger;
                    id = c.CmdId;
                    chosen = true;
                }
            if (!chosen && !m.FindFirstCommand(noDebug, fileType, d, id)) continue;
            TCommandInfo cmd;
            // A debug command without a program is passed over and the run command is tried next;
            // an empty text means neither has one.
            if (m.GetCommand(noDebug, fileType, d, id, cmd) && !cmd.Exe.empty()) return cmd.Exe;
        }
        return std::string();
    });
}

void TDebuggerManager::RemoveHandlers() {
    {
        std::lock_guard lock(FLock);
        if (!FImpl->Installed) return;
        FImpl->Installed = false;
    }
    UnregisterAppEventObject(&kManagerTag);
    TextFrameHooks().HasRunCommand = nullptr;
    TextFrameHooks().IsDebugging = nullptr;
    SetDefaultRunProgramLookup(nullptr);
}

// Brings the manager back to its empty state without destroying it. The handlers go first, then
// the back-ends, then what refers to them.
void TDebuggerManager::Clear() {
    RemoveHandlers();
    std::vector<std::unique_ptr<TCustomDebugger>> owned;
    {
        std::lock_guard lock(FLock);
        // Moved out under the lock and destroyed after it, so a back-end's destructor does not run
        // while the lists are held.
        owned = std::move(FImpl->Owned);
        FImpl->Owned.clear();
        FImpl->Debuggers.clear();
        FImpl->SideRuns.clear();
        std::lock_guard idLock(FImpl->IdLock);
        FImpl->IdNames.clear();
    }
    // Makes UnregisterDebugger return at once while the back-ends are destroyed, as their entries
    // are already gone. It must be reset, because the manager lives on.
    FDestroying = true;
    owned.clear();
    FDestroying = false;
    std::lock_guard lock(FLock);
    FImpl->RunCommands.clear();
    FImpl->DebugCommands.clear();
    FImpl->Choices.clear();
    FImpl->CurrentCommand = TCommandInfo();
    FImpl->UpdateCount = 0;
    FImpl->OnAddLine = nullptr;
    FImpl->CommandsBuilt = false;
    OnClearOutput = nullptr;
    OnConsoleShow = nullptr;
    orvik::SetActiveDebugger(nullptr);
    SetDebugEventsMuted(false);
    EndSession();
    // EndSession has just moved the last session here, so this frees it too; session pointers
    // taken before Clear are invalid from now on.
    FEndedSession.reset();
}

// ---- the run's session -------------------------------------------------------------------------------

void TDebuggerManager::NoteDebuggerState(TCustomDebugger& debugger, TDebuggerState state) {
    if (!IsMainThread()) {
        // The session is the main thread's: the state reaches it there, in order with the events.
        const TCustomDebugger* d = &debugger;
        QueueDebugCall([d, state] {
            // The debugger may be freed before the queued call runs, so its address is checked
            // before it is used.
            if (IsLiveDebugger(d) && DebuggerManagerExists())
                DebuggerManager().NoteDebuggerState(*const_cast<TCustomDebugger*>(d), state);
        });
        return;
    }
    // A new run first ends the session of the one before, in case that never reported its stop.
    // Side runs get no session.
    if (state == TDebuggerState::Starting && !debugger.IsSideRun()) {
        EndSession();
        FSession = std::make_unique<TDebugSession>(debugger, ++FSessionCount);
    }
    // States of any other debugger, side runs among them, are ignored here, so they cannot end the
    // current session.
    if (!FSession || FSession->Debugger() != &debugger) return;
    // The state is noted before the session ends, while it can still copy the back-end's last step
    // mode and status.
    FSession->NoteState(state);
    if (state == TDebuggerState::Stopped) EndSession();
}

void TDebuggerManager::ForgetSessionOf(const TCustomDebugger& debugger) {
    if (FSession && FSession->Debugger() == &debugger) EndSession();
}

void TDebuggerManager::EndSession() {
    if (!FSession) return;
    FSession->End();
    // The ended session is kept until the next one ends, so code that still holds its pointer can
    // finish. When run 2 ends, the object of run 1 is freed.
    FEndedSession = std::move(FSession);
}

TDebuggerManager& DebuggerManager() {
    if (!gManager) gManager = new TDebuggerManager();
    return *gManager;
}

bool DebuggerManagerExists() { return gManager != nullptr; }

void FreeDebuggerManager() {
    TDebuggerManager* m = gManager;
    if (!m) return;
    // The pointer is cleared only after the delete: a destructor that calls DebuggerManager()
    // reaches this manager, where a null pointer would make it create a new one.
    delete m;
    gManager = nullptr;
}

}  // namespace orvik
