/*
 * Ties a plug-in's active state to the presence of its configuration file and runs its menu
 * entries as command scripts. The main thread publishes the file's name, the timer's thread stats
 * that file, and the next main-thread tick uses the result to activate, deactivate or rebuild the
 * menu. FStatLock guards the name and the result that pass between the two threads. A click checks
 * the tool, derives the command from the caption and hands the lines from BuildCommands to the
 * debugger manager, whose state events then mark the start and end of the run. The wizard runs its
 * generator directly.
 */
#include "projects/plugins/shell_command_plugin.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "documents/services/services_state.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/time_compare.h"
#include "foundation/core/types.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "foundation/system/runner.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/model/app_timer.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/plugin_menu.h"

namespace orvik {

namespace {
// About 23 days, which in practice means no limit; used when there is no waiting dialog with a
// Cancel button.
constexpr int kGeneratorNoTimeOutSec = 2000000;

void OutputLine(const std::string& line) { DebuggerManager().AddLine(line, nullptr, false); }
}  // namespace

TShellCommandPlugin::TShellCommandPlugin(const std::string& name, TCustomProject* project, bool persist,
                                         bool hookEvents)
    : TCustomProjectPlugin(name, project, persist, hookEvents) {
    RegisterAppEvents(EventHandler(), {DebuggerStateEvent(), AppEventProjectOpened});
    // Menus, Active and the project are the main thread's: the timer's thread only stats the file.
    RegisterMainThreadTick(
        this,
        [this](int) {
            TConfigStat stat;
            {
                // The result is taken out and reset, so each one is used once. A tick without a
                // new result passes an empty file name, and TimerTick then stats the file itself.
                std::lock_guard lock(FStatLock);
                stat = std::move(FStat);
                FStat = TConfigStat();
            }
            if (Project) TimerTick(stat);
        },
        [this] { StatConfigFile(); });
    HookCheckEvent();
}

TAppEventIdHandler TShellCommandPlugin::EventHandler() {
    return AppEventIdProc(this, "shellcmd", [this](void* data, bool&, int&, int id) { HandleEvent(data, id); });
}

void TShellCommandPlugin::HookCheckEvent() {
    // The definitions check's event is handed out when the window makes the editor services.
    const int id = CheckStartedEventId();
    // An id of 0 or less means the event does not exist yet. HandleProjectEvent therefore tries
    // again, and an id already hooked is skipped.
    if (id <= 0 || id == FCheckEventId) return;
    FCheckEventId = id;
    RegisterAppEvents(EventHandler(), {id});
}

TShellCommandPlugin::~TShellCommandPlugin() {
    // Ticks and events are unregistered before SetActive, so that they do not find a
    // half-destroyed plug-in.
    FDestroying = true;
    UnregisterMainThreadTick(this);
    UnregisterAppEventObject(this);
    SetActive(false);
}

void TShellCommandPlugin::HandleProjectEvent(TCustomProject* project, int eventId) {
    HookCheckEvent();
    // Covers the switch to another project without waiting for a tick; the name is published
    // afterwards in every case.
    if (eventId == AppEventProjectOpening && Project) SetActive(CheckFileExists(GetConfigFileName()));
    PublishConfigFileName();
}

void TShellCommandPlugin::HandleEvent(void* data, int id) {
    if (id <= 0) return;
    if (id == FCheckEventId) {
        // The exchange uses up the request, so one SetCheckPending(true) serves one check event.
        // It is also used up when the file being checked is the configuration file itself, for
        // which BeforeDefinitionsCheck is skipped.
        if (!CheckPending.exchange(false)) return;
        std::string checked;
        if (PluginUiHooks().CheckedFileName) checked = PluginUiHooks().CheckedFileName(data);
        if (!IsSameFileName(checked, GetConfigFileName())) BeforeDefinitionsCheck(data);
    } else if (id == DebuggerStateEvent()) {
        // Debugger events count only while a command of this plug-in runs. Connected suspends the
        // disk checks and disables the menu, and Stopping undoes both; the flag has to last until
        // Stopped, or Stopping would be ignored.
        if (!CommandRunning.load() || !data) return;
        const TDebuggerState state = static_cast<TDebuggerStateData*>(data)->State;
        if (state == TDebuggerState::Connected) {
            if (PluginUiHooks().BeginIgnoreDiskChanges) PluginUiHooks().BeginIgnoreDiskChanges();
            if (RootMenu) RootMenu->SetEnabled(false);
        } else if (state == TDebuggerState::Stopping) {
            if (PluginUiHooks().EndIgnoreDiskChanges) PluginUiHooks().EndIgnoreDiskChanges();
            if (RootMenu) RootMenu->SetEnabled(true);
        } else if (state == TDebuggerState::Stopped) {
            CommandRunning = false;
        }
    } else if (id == AppEventProjectOpened) {
        MakeInitItem();
    }
}

void TShellCommandPlugin::MakeInitItem() {
    if (InitMenuItem && !InitMenuItem->Exists()) InitMenuItem = nullptr;
    if (InitMenuItem || InitCaption.empty()) return;
    IPluginMenuHost* host = PluginMenuHost();
    IPluginMenuItem* init = host ? host->InitMenu() : nullptr;
    if (!init) return;
    InitMenuItem = AddMenuItem(InitCaption, InitMenuTag, std::string(), -1, init, false);
    // While the plug-in is active the configuration file already exists, so there is nothing to
    // create.
    if (InitMenuItem) InitMenuItem->SetEnabled(!Active);
}

void TShellCommandPlugin::PublishConfigFileName() {
    // The name is built before locking because it comes from main-thread state. An empty name, as
    // without a project, makes StatConfigFile do nothing.
    std::string fileName = Project ? GetConfigFileName() : std::string();
    std::lock_guard lock(FStatLock);
    FStatFileName = std::move(fileName);
}

void TShellCommandPlugin::StatConfigFile() {
    TConfigStat stat;
    {
        // The lock is held for the two copies but not during the disk access, so a slow disk does
        // not block the main thread. The name travels with the result so that TimerTick can tell
        // when it belongs to another file.
        std::lock_guard lock(FStatLock);
        stat.FileName = FStatFileName;
    }
    if (stat.FileName.empty()) return;
    stat.Exists = CheckFileExists(stat.FileName);
    stat.Time = stat.Exists ? GetFileDateTime(stat.FileName) : 0;
    std::lock_guard lock(FStatLock);
    FStat = std::move(stat);
}

void TShellCommandPlugin::TimerTick(const TConfigStat& stat) {
    const std::string fileName = GetConfigFileName();
    TConfigStat now = stat;
    if (now.FileName.empty() || now.FileName != fileName) {
        // The project or the file name changed after the copy was made (or none was made yet).
        now.FileName = fileName;
        now.Exists = CheckFileExists(fileName);
        now.Time = now.Exists ? GetFileDateTime(fileName) : 0;
    }
    // A change of existence comes first, since activation reads the time and rebuilds the menu
    // itself. The time is compared only when the state stays active.
    if (now.Exists != Active) {
        SetActive(now.Exists);
    } else if (Active && !DateTimesEqual(now.Time, ConfigFileTime)) {
        ConfigFileTime = now.Time;
        RebuildMenu();
    }
    PublishConfigFileName();
}

void TShellCommandPlugin::ActiveChanged() {
    if (InitMenuItem) InitMenuItem->SetEnabled(!Active);
    TCustomProjectPlugin::ActiveChanged();
    if (Active) {
        const std::string fileName = GetConfigFileName();
        ConfigFileTime = GetFileDateTime(fileName);
        ConfigFile = nullptr;
        if (TLangsFilesList* files = GetLangsFilesList()) files->GetFile(fileName, 0, ConfigFile);
        RebuildMenu();
    } else {
        ConfigFileTime = 0;
        ConfigFile = nullptr;
    }
    PublishConfigFileName();
}

void TShellCommandPlugin::FreeRootMenu() {
    if (!RootMenu) return;
    IPluginMenuItem* menu = RootMenu;
    // Cleared before the host frees the menu, so nothing called meanwhile can reach it through
    // RootMenu.
    RootMenu = nullptr;
    if (IPluginMenuHost* host = PluginMenuHost()) host->FreeRootMenu(menu);
}

std::string TShellCommandPlugin::GetConfigFileName() {
    if (!Project) return std::string();
    return IncludeTrailingPathDelimiter(Project->WorkingDir) + ConfigFileName;
}

void TShellCommandPlugin::SetCheckPending(bool value) {
    // A request without a ConfigFile, as while inactive, clears the flag instead of setting it.
    if (value && ConfigFile) MarkCheckPending();
    else CheckPending = false;
}

void TShellCommandPlugin::MarkCheckPending() {
    CheckPending = true;
    WantDefinitionsCheckStart();
}

std::string TShellCommandPlugin::GetToolCall() { return ShellQuote(ToolPath); }

bool TShellCommandPlugin::GetConfigTemplate(std::string& text) {
    text.clear();
    const std::string templ = GetVendorCommonFolder(true) + ConfigFileName;
    if (!CheckFileExists(templ)) {
        ShowErrorBoxFmt(rsFileNotExists, {templ});
        return false;
    }
    ReadFileToString(templ, text);
    text = ExpandEnvVars(text);
    return true;
}

void TShellCommandPlugin::RebuildMenu() {
    // Overrides call this first and then add their entries; otherwise each rebuild would duplicate
    // the dynamic ones.
    if (RootMenu) RootMenu->RemoveDynamic();
}

void TShellCommandPlugin::AdjustCommand(int, std::string& command) { command = LowerCase(command); }

void TShellCommandPlugin::MenuItemClick(IPluginMenuItem* item) {
    if (!item) return;
    if (item->Tag() == InitMenuTag) {
        std::string text;
        if (!GetConfigTemplate(text) || !Project) return;
        const std::string fileName = GetConfigFileName();
        // An existing configuration file is never overwritten, just opened.
        if (!CheckFileExists(fileName) && !SaveTextFile(fileName, text, true)) return;
        if (PluginUiHooks().OpenFile) PluginUiHooks().OpenFile(fileName);
        return;
    }
    if (!CheckTool(true)) return;
    // "Update..." becomes "Update" here and "update" in the default AdjustCommand.
    std::string command = item->Caption();
    while (!command.empty() && command.back() == '.') command.pop_back();
    AdjustCommand(item->Tag(), command);
    Commands.clear();
    bool redirect = true;
    if (BuildCommands(command, item->Tag(), Commands, redirect)) RunCommands(Commands, redirect);
}

IPluginMenuItem* TShellCommandPlugin::AddMenuItem(const std::string& caption, int tag, const std::string& hint,
                                                  int index, IPluginMenuItem* parent, bool dynamic) {
    if (!parent) parent = RootMenu;
    if (!parent) return nullptr;
    // The click handler holds a bare pointer to the plug-in, so the item must not be clicked after
    // the plug-in is destroyed.
    return parent->AddItem(caption, tag, hint, index, dynamic, [this](IPluginMenuItem* item) { MenuItemClick(item); });
}

bool TShellCommandPlugin::FindMenuItem(int tag, IPluginMenuItem*& item) {
    item = nullptr;
    return RootMenu && RootMenu->FindByTag(tag, item);
}

void TShellCommandPlugin::RunCommands(const std::vector<std::string>& lines, bool redirect) {
    TDebuggerManager& manager = DebuggerManager();
    // Command scripts run through the run command of their file type: without one nothing would
    // start, so the Output window says why.
    if (!manager.HasRunCommands(kCommandScriptFileType)) {
        manager.DoConsoleShow();
        OutputLine(rsNoCommandScriptRunCommand);
        return;
    }
    // Set before the batch starts, because HandleEvent ignores debugger events while it is false.
    CommandRunning = true;
    if (redirect) manager.DoConsoleShow();
    manager.RunBatch(lines, true, Project ? Project->RealWorkingDir : std::string(), redirect, false);
}

// ---- npm tools ----

bool TNpmCommandPlugin::CheckTool(bool install) {
    // The path found earlier is reused while its file exists; a removed tool leads to a new
    // lookup.
    if (!ToolPath.empty() && CheckFileExists(ToolPath)) return true;
    return FindOrInstallNpmTool(ToolName, ToolPath, install, ToolPackage);
}

// ---- wizard ----

bool TShellCommandProjectWizard::Execute(std::string&) {
    TDebuggerManager& manager = DebuggerManager();
    manager.DoClearOutput();
    std::string exe, params;
    // A copy, because GetCommand may change it to the parent folder, while the emptiness check
    // below needs the project folder itself.
    std::string dir = WorkingDir;
    if (!GetCommand(exe, params, dir)) return false;
    if (IsDirEmpty(WorkingDir)) {
        manager.DoConsoleShow();
        const std::string text = std::string(rsCreatingProject) + rsNeedInternet;
        OutputLine(text + " ...");
        // Behind the waiting dialog on the window's thread: the window goes on painting while the
        // generator runs, and Cancel ends it.
        const bool waitInWindow = IsMainThread() && ConfirmActionHook;
        // With the dialog the time limit is 0 and Cancel ends the run; on another thread or
        // without the hook, the dialog text is empty and the long limit applies.
        const int code = RunProgramRedirected(
            exe, params, [](const std::string& piece, int32_t, bool) { OutputLine(piece); }, dir,
            waitInWindow ? text + " ..." : std::string(), waitInWindow ? 0 : kGeneratorNoTimeOutSec);
        const bool ok = code == 0;
        OutputLine(StatusText(text, ok));
        return ok;
    }
    // The folder is not empty, so no generator runs. The user is asked whether to go on, unless
    // HasWorkingDir is set.
    if (HasWorkingDir) return true;
    return ShowConfirmBox(FormatText(rsDirNotEmpty, {WorkingDir}) + "\n" + "Continue" + "?", false);
}

}  // namespace orvik
