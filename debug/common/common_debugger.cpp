/*
 * Runs files without debugging them. GetCommands adds the built-in commands and claims the unowned
 * ones, BuildCommandLine turns the chosen command and start file into a program with parameters,
 * and LauncherClass picks what starts it. RegisterCommonDebugger hands the object to the manager
 * and keeps a plain pointer, so CommonDebugger returns null before that call and after the
 * object's destruction.
 */
#include "debug/common/common_debugger.h"

#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {
constexpr uint8_t BatchFileType = 19;
constexpr uint8_t UnixShellFileType = 36;
TCommonDebugger* gCommon = nullptr;
}  // namespace

TCommonDebugger::TCommonDebugger() {
    Name = "common";
    DefaultCommandOwner = this;
}

TCommonDebugger::~TCommonDebugger() {
    // A copy of this is needed because a failed compare_exchange_strong overwrites its first
    // argument. The exchange leaves an owner set by someone else in place.
    TCustomDebugger* self = this;
    DefaultCommandOwner.compare_exchange_strong(self, nullptr);
    if (gCommon == this) gCommon = nullptr;
}

int TCommonDebugger::GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                                 bool* modified) {
    if (!noDebug) return 0;
    int added = 0;
    if (!HasCommandForFileType(BatchFileType, commands)) {
        TCommandInfo* c = AddCommandInfo(commands, BatchFileType, BatchCommandCaption, 0, BatchCommandShortCaption);
        c->Exe = "%url%";
        c->Console = true;
        c->NoCheck = true;
        c->Owner = this;
        added = 1;
    }
    // Shell scripts run with the shell when no other command serves them.
    if (!HasCommandForFileType(UnixShellFileType, commands)) {
        TCommandInfo* c = AddCommandInfo(commands, UnixShellFileType, ShellCommandCaption, nextId++, "sh");
        c->Exe = "sh";
        c->Console = true;
        c->Owner = this;
        ++added;
    }
    // Runs after both additions, and a command that already has an owner keeps it.
    for (TCommandInfo& c : commands)
        if (!c.Owner) c.Owner = this;
    return added;
}

bool TCommonDebugger::BuildCommandLine() {
    Exe = Command.Exe;
    std::string target = QuoteStartUrl(StartUrl);
    // The match ignores case: "%URL%" makes the start file the program, while "sh" stays the
    // program and the file goes to the parameters.
    if (LowerCase(Exe) == "%url%") Exe = target;
    else ReplaceUrlParam(target, false);
    return true;
}

TSysCommandClass TCommonDebugger::LauncherClass() {
    if (Redirect || Command.FileType == BatchFileType) return DefaultLauncherClass();
    return &NewSysCommand<TDocSysCommand>;
}

TCommonDebugger* CommonDebugger() { return gCommon; }

void RegisterCommonDebugger() {
    SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
    auto debugger = std::make_unique<TCommonDebugger>();
    // The pointer is taken before the move below, which leaves debugger empty.
    gCommon = debugger.get();
    DebuggerManager().RegisterDebugger(std::move(debugger), true);
}

}  // namespace orvik
