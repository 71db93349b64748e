/*
 * Drives the Cordova and PhoneGap command-line tools for a project and offers its installed
 * platforms as run commands. A menu choice goes through RunMenuCommand, which checks the tool and
 * locks the project tree, to RunCommand, which fills Commands, and on to RunCommands, which hands
 * the batch over. State events of a redirected batch then disable the menu and, at its end, read
 * the platforms again. That listing runs on a worker thread, shares the list under FPlatformsLock
 * and queues the command update to the main thread. The wizards create new projects with the same
 * tools, and the registration at the end ties everything to the type names.
 */
#include <sys/stat.h>

#include "projects/cordova/cordova_plugin.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/system/environment.h"
#include "foundation/net/http.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "libmodels/nodejs/node_environment.h"
#include "documents/files/dir_monitor.h"
#include "foundation/threads/thread.h"
#include "projects/cordova/cordova_debugger.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/plugin_menu.h"
#include "projects/sdk/sdk_paths.h"
#include "debug/framework/debug_hooks.h"
#include "documents/frames/main_form.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

bool WriteFileWithMode(const std::string& fileName, const std::string& text, mode_t mode) {
    return WriteFileAtomic(fileName, text) && ::chmod(fileName.c_str(), mode) == 0;
}

constexpr int kListTimeoutSec = 30;
constexpr int kCreateTimeoutSec = 600;

std::string TrimText(const std::string& s) { return Trim(s); }

// Digits and dots make a version: "9.0.0" passes, "9.0.0-dev" and an empty word do not.
bool IsVersionWord(const std::string& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit((unsigned char)c) || c == '.'; });
}

// Replaces the first "%s" and returns a format without one unchanged: "serve --port %s" with 3000
// gives "serve --port 3000".
std::string FormatPort(const std::string& fmt, const std::string& port) {
    std::string out = fmt;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, port);
    return out;
}

// Each blank-separated word quoted: the command words, then the port.
std::string QuoteWords(const std::string& text) {
    // Quoting word by word keeps "platform add" two arguments for the shell. Repeated blanks yield
    // no empty arguments, because flush skips an empty word.
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += ShellQuote(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') flush();
        else word += c;
    }
    // The last word has no blank after it and is still pending here.
    flush();
    return out;
}

}  // namespace

// ---- helpers ----

bool ParsePlatformList(const std::vector<std::string>& lines, const std::string& section,
                       std::vector<std::string>& entries, std::string& error) {
    // Takes the lines below the heading of the wanted section. For "installed", the lines
    // "Installed platforms:", "android 9.0.0", "Available platforms:", "ios" give the one entry
    // "android 9.0.0". Fewer than two lines count as no listing at all, which is a different error
    // from a listing without entries.
    entries.clear();
    error.clear();
    if (lines.size() < 2) {
        error = rsCannotExtractPlatforms;
        return false;
    }
    std::string current;
    bool inWanted = false;
    for (const std::string& raw : lines) {
        const std::string line = TrimText(raw);
        if (line.empty()) continue;
        const size_t at = line.find("platforms:");
        if (at != std::string::npos) {
            // The heading is lowered before the comparison, so the section must be passed in lower
            // case.
            current = LowerCase(TrimText(line.substr(0, at)));
            inWanted = current == section;
            // Skips the ten characters of "platforms:" and the one after them; a heading that ends
            // there leaves an empty rest.
            const std::string rest = TrimText(line.size() > at + 11 ? line.substr(at + 11) : std::string());
            // Text on the heading's own line is taken as a single entry and closes the section, so
            // the lines below it are not added.
            if (inWanted && !rest.empty()) {
                entries.push_back(rest);
                inWanted = false;
            }
            continue;
        }
        if (inWanted) entries.push_back(line);
    }
    if (entries.empty()) {
        error = rsNoPlatforms;
        return false;
    }
    return true;
}

// The first word is the id and must start with "cordova-plugin-" or contain a dot; other lines are
// refused, though id has been overwritten by then. The line cordova-plugin-camera 4.0.3 "Camera"
// gives the description 4.0.3 "Camera".
bool ParsePluginLine(const std::string& raw, std::string& id, std::string& description) {
    const std::string line = TrimText(raw);
    const size_t blank = line.find(' ');
    id = line.substr(0, blank);
    if (id.empty() || (id.rfind("cordova-plugin-", 0) != 0 && id.find('.') == std::string::npos)) return false;
    description = blank == std::string::npos ? std::string() : TrimText(line.substr(blank + 1));
    // Without a description the last part of the id serves: "org.demo.camera" gives "camera". An
    // id with no dot is used whole, since npos + 1 is 0.
    if (description.empty()) description = id.substr(id.rfind('.') + 1);
    return true;
}

// Moves a leading version behind the title and drops the quotes around it: 4.0.3 "Camera" becomes
// Camera 4.0.3. A description that does not start with a version comes back unchanged.
std::string PluginDisplayName(const std::string& description) {
    const size_t blank = description.find(' ');
    const std::string first = description.substr(0, blank);
    if (blank == std::string::npos || !IsVersionWord(first)) return description;
    std::string rest = TrimText(description.substr(blank + 1));
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest + " " + first;
}

// Returns the port in plain form or an empty string: " 08080 " gives "8080", while "0", "65536"
// and "80a" give nothing. The limit of five digits also keeps std::stoi from overflowing.
std::string ValidPort(const std::string& text) {
    const std::string t = TrimText(text);
    if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit((unsigned char)c); }))
        return std::string();
    const int n = std::stoi(t);
    return n >= 1 && n <= 65535 ? std::to_string(n) : std::string();
}

TCordovaSettings& CordovaSettings() {
    static TCordovaSettings settings;
    return settings;
}

TCordovaPlugin::TRunBatchHook& TCordovaPlugin::RunBatchHook() {
    // Empty until someone sets it; RunCommands then calls it in place of the debugger manager's
    // RunBatch.
    static TRunBatchHook hook;
    return hook;
}

// ---- the plug-in ----

// Lists the installed platforms off the main thread; one at a time per plug-in, again when asked
// meanwhile. The command update is queued to the main thread while the same project is active.
class TPlatformListThread : public TThread {
public:
    explicit TPlatformListThread(TCordovaPlugin* plugin) : Plugin(plugin) {}
    // Waits here, while the members of this class still exist, because Execute uses them until it
    // returns.
    ~TPlatformListThread() override { WaitForNoThrow(); }
    TCordovaPlugin* Plugin;
    std::atomic<bool> Again{false};

protected:
    void Execute() override {
        do {
            // Cleared before the listing, not after it: a request that arrives while the tool runs
            // sets it again and causes one more pass.
            Again = false;
            std::vector<std::string> installed;
            // Refresh forces a run of the tool, which also renews the plug-in's cached list; the
            // local result is not needed. Errors stay silent on this thread.
            Plugin->ListPlatforms(installed, false, true, false);
        } while (Again && !Terminated());
        if (Terminated() || (AppState.load() & asTerminating)) return;
        TCordovaPlugin* plugin = Plugin;
        TCustomProject* project = plugin->Project;
        // The project is captured as a plain pointer for comparison, so the plug-in is touched
        // only if its project is still the active one. StopListing removes a queued call before
        // the plug-in goes away.
        Queue([plugin, project] {
            if (AppState.load() & asTerminating) return;
            const auto active = GetActiveCustomProject();
            if (active.get() == project) plugin->UpdateDebuggerCommands();
        });
    }
};

// The unnamed last argument is ignored here; the overload with the extra int is the one that takes
// the PhoneGap flag.
TCordovaPlugin::TCordovaPlugin(const std::string& name, TCustomProject* project, bool persist, bool)
    : TCordovaPlugin(name, project, persist, false, 0) {}

TCordovaPlugin::TCordovaPlugin(const std::string& name, TCustomProject* project, bool persist, bool phonegap, int)
    : TCustomProjectPlugin(name.empty() ? "cordova" : name, project, persist, false), FPhonegap(phonegap) {
    RegisterAppEvent(AppEventProjectOpened,
                     AppEventProc(this, "opened", [this](void* data, bool&, int&) { HandleProjectOpened(data); }));
    // FPhonegap is already set by the initializer list, so this picks the port of the right
    // family.
    ServePort = GetServePort();
    SetActive(true);
    ListPlatformsAsync(true);
}

TCordovaPlugin::~TCordovaPlugin() {
    // Events go first, so that no handler runs on a plug-in being taken down. Then the listing is
    // stopped, because its thread works on this object.
    UnregisterAppEventObject(this);
    StopListing();
    SetActive(false);
    FFolderMonitor.reset();
}

void TCordovaPlugin::StopListing() {
    std::unique_ptr<TPlatformListThread> thread;
    {
        // The thread is moved out under the lock but waited for after it is released, so
        // ListingPlatforms does not block during the wait.
        std::lock_guard lock(FListLock);
        thread = std::move(FListThread);
    }
    if (!thread) return;
    thread->Terminate();
    thread->WaitForNoThrow();
    // Done after the thread has ended, when it can queue nothing more; a call left behind would
    // hold a pointer to this plug-in.
    TThread::RemoveQueuedEvents(thread.get());
}

bool TCordovaPlugin::ListingPlatforms() {
    std::lock_guard lock(FListLock);
    return FListThread && !FListThread->Finished();
}

void TCordovaPlugin::ListPlatformsAsync(bool force) {
    // Without force the list is read just once; a forced call reads it again, for example after a
    // batch that may have changed the platforms.
    if (!force && PlatformsListed) return;
    if (!CheckTool(true)) return;
    PlatformsListed = false;
    // Declared before the lock, so it is destroyed after the lock is released: the old thread's
    // destructor waits and must not do so under FListLock.
    std::unique_ptr<TPlatformListThread> done;
    std::lock_guard lock(FListLock);
    if (FListThread && !FListThread->Finished()) {
        // The running listing reads the list once more before it ends.
        FListThread->Again = true;
        return;
    }
    done = std::move(FListThread);
    if (done) TThread::RemoveQueuedEvents(done.get());
    FListThread = std::make_unique<TPlatformListThread>(this);
    FListThread->Start();
}

// SourcesChanged is the state of the watch: 0 while it is armed, 1 after a change. Stopping moves
// it from 0 to 1 and arming from 1 to 0, each by an atomic exchange, so a burst of change notices
// acts once and arming twice does nothing.
void TCordovaPlugin::WatchSources(bool stop) {
    if (stop) {
        int32_t armed = 0;
        if (SourcesChanged.compare_exchange_strong(armed, 1)) {
            std::weak_ptr<bool> alive = FAlive;
            // The monitor calls in from its own notification, so stopping it is left to the main
            // thread. The weak pointer is checked first, because the plug-in may be gone when the
            // queued call runs.
            TThread::Queue(nullptr, [this, alive] {
                if (alive.lock() && FFolderMonitor) FFolderMonitor->StopAll();
            });
        }
        return;
    }
    int32_t changed = 1;
    if (!Project || !SourcesChanged.compare_exchange_strong(changed, 0)) return;
    std::vector<std::string> folders;
    // The monitor gets the bare folder names together with the working directory; folders that do
    // not exist are left out.
    for (const char* name : {"src", "www"})
        if (CheckDirExists(IncludeTrailingPathDelimiter(Project->RealWorkingDir) + name)) folders.push_back(name);
    FFolderMonitor.reset();
    if (folders.empty()) return;
    FFolderMonitor = std::make_unique<TFSMultiChangeMonitor>(
        folders, [this](TFSNotifier&) { WatchSources(true); }, Project->RealWorkingDir, true, false, false, false);
}

std::string TCordovaPlugin::GetServePort() {
    return FPhonegap ? CordovaSettings().PhonegapPort : CordovaSettings().CordovaPort;
}

// Flag 1 matters for PhoneGap alone; Cordova takes the port as a bare argument.
std::string TCordovaPlugin::ServeFormat(int flags) const {
    if (!FPhonegap) return "serve %s";
    return (flags & 1) ? "serve --port %s --no-autoreload" : "serve --port %s";
}

// Joins a local URL and the folder it stands for with "=". For the directory /work/app the part
// after the port is "/browser/www/=/work/app/www/" for Cordova and "/=/work/app/www/" for
// PhoneGap.
std::string TCordovaPlugin::ServerMapping(const std::string& port) const {
    const std::string dir = Project ? IncludeTrailingPathDelimiter(Project->WorkingDir) : std::string();
    return "http://localhost:" + port + (FPhonegap ? "/=" : "/browser/www/=") + dir + "www/";
}

// The previous mapping is derived from ServePort, so call this before ServePort takes the new
// value. An empty ServePort means there is no previous mapping.
void TCordovaPlugin::RegisterServerPath(const std::string& port) {
    const std::string old = ServePort.empty() ? std::string() : ServerMapping(ServePort);
    if (PluginUiHooks().AddServerPath) PluginUiHooks().AddServerPath(ServerMapping(port), old);
}

std::string TCordovaPlugin::GetToolCall(const std::string& tool) { return ShellQuote(tool); }

std::vector<std::string> TCordovaPlugin::GetPlatforms() {
    // Returns a copy made under the lock, since the listing thread may replace the list at any
    // time.
    std::lock_guard lock(FPlatformsLock);
    return FPlatforms;
}

void TCordovaPlugin::SetPlatforms(const std::vector<std::string>& lines) {
    {
        // The inner block releases the lock before UpdateDebuggerCommands, which takes the same
        // lock through GetPlatforms.
        std::lock_guard lock(FPlatformsLock);
        FPlatforms = lines;
    }
    UpdateDebuggerCommands();
}

void TCordovaPlugin::BuildMenu() {
    IPluginMenuHost* host = PluginMenuHost();
    // Does nothing without a host or when the menu already exists, so repeated activation adds no
    // second menu.
    if (!host || RootMenu) return;
    RootMenu = host->CreateRootMenu(MenuCaption());
    if (!RootMenu) return;
    auto add = [this](const std::string& caption, int tag, const std::string& hint = std::string()) {
        RootMenu->AddItem(caption, tag, hint, -1, false, [this](IPluginMenuItem* item) {
            // The caption becomes the dialog title, so its trailing dots are dropped: "Serve..."
            // gives "Serve".
            std::string caption = item->Caption();
            while (!caption.empty() && caption.back() == '.') caption.pop_back();
            RunMenuCommand(item->Tag(), caption, 0);
        });
    };
    add("Add Platform...", cdAddPlatform);
    add("Remove Platform...", cdRemovePlatform);
    add("Update", cdUpdate);
    add("-", 0);
    add("Build...", cdBuild);
    add("Run...", cdRun);
    add("Emulate...", cdEmulate);
    add("Serve...", cdServe, "Keep SHIFT pressed to redirect output");
    add("-", 0);
    add("Add Plugins...", cdAddPlugins);
    add("Remove Plugins...", cdRemovePlugins);
    add("Favourite Plugins...", cdFavourites);
    add("-", 0);
    add("Project Info", cdInfo);
    add("Requirements", cdRequirements);
    add("-", 0);
    const bool phonegap = FPhonegap;
    add(phonegap ? "Cordova Documentation" : "Documentation", cdDocs);
    if (phonegap) add("PhoneGap Documentation", cdPhonegapDocs);
}

void TCordovaPlugin::FreeMenu() {
    if (!RootMenu) return;
    IPluginMenuItem* menu = RootMenu;
    // Cleared before the host frees the menu, so that RootMenu does not point to a freed item.
    RootMenu = nullptr;
    if (IPluginMenuHost* host = PluginMenuHost()) host->FreeRootMenu(menu);
}

void TCordovaPlugin::ActiveChanged() {
    if (Active) {
        BuildMenu();
        if (!Debugger) {
            // The manager takes ownership of the back-end; Debugger stays a plain pointer for as
            // long as it is registered.
            auto debugger = std::make_unique<TCordovaDebugger>(this);
            Debugger = debugger.get();
            DebuggerManager().RegisterDebugger(std::move(debugger));
        }
        UpdateDebuggerCommands();
    } else {
        if (FBatchHooked) {
            UnregisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "batch", nullptr));
            FBatchHooked = false;
        }
        if (Debugger) {
            TCordovaDebugger* debugger = Debugger;
            // Cleared first: UpdateDebuggerCommands returns early from now on and cannot add
            // commands for a back-end that is going away.
            Debugger = nullptr;
            // At shutdown the manager may already be gone, and asking for it then is avoided.
            if (DebuggerManagerExists()) {
                TDebuggerManager& m = DebuggerManager();
                // The commands carry the back-end as their owner, so they are taken out of both
                // lists before it is unregistered and destroyed.
                TCommandInfoArray run = m.GetCommands(true), debug = m.GetCommands(false);
                RemoveCommandInfosOf(run, debugger);
                RemoveCommandInfosOf(debug, debugger);
                m.SetCommands(true, run);
                m.SetCommands(false, debug);
                m.UnregisterDebugger(debugger).reset();
            }
        }
        FreeMenu();
    }
}

// Removes this back-end's commands before adding them anew, so repeated calls make no duplicates
// and the commands of other back-ends stay.
void TCordovaPlugin::UpdateDebuggerCommands() {
    if (!Debugger || !DebuggerManagerExists()) return;
    TDebuggerManager& m = DebuggerManager();
    TCommandInfoArray run = m.GetCommands(true), debug = m.GetCommands(false);
    RemoveCommandInfosOf(run, Debugger);
    RemoveCommandInfosOf(debug, Debugger);
    TCordovaDebugger::AddCommands(*this, Debugger, run, debug);
    m.SetCommands(true, run);
    m.SetCommands(false, debug);
    PostMainFormMessage(WM_USER, MainCmdRunCommandsChanged);
}

// Parameters are separated by commas, as in "platform,ls". True needs exit code 0, but the lines
// may hold output on failure too, which is what ListPlatforms and EditPlugins look at.
bool TCordovaPlugin::RunTool(const std::string& params, std::vector<std::string>& lines, int timeoutSec) {
    lines.clear();
    if (ToolPath.empty()) return false;
    const int code = RunProgramCaptureOutput(ToolPath, params, &lines, timeoutSec,
                                             Project ? Project->RealWorkingDir : std::string(), true);
    return code == 0;
}

bool TCordovaPlugin::CheckTool(bool silent) {
    // The listing thread reads ToolPath while it holds this lock, so the paths are written under
    // it.
    std::lock_guard lock(FPlatformsLock);
    if (!GetNpmCmd(NpmPath, !silent)) return false;
    // A path found earlier is kept while its file exists; otherwise the tool is looked up again.
    if (!ToolPath.empty() && CheckFileExists(ToolPath)) return true;
    return FindOrInstallNpmTool(ToolName(), ToolPath, !silent);
}

bool TCordovaPlugin::ListPlatforms(std::vector<std::string>& dest, bool available, bool refresh, bool showError) {
    std::lock_guard lock(FPlatformsLock);
    std::string error;
    std::vector<std::string> entries;
    bool ok = true;
    // The cache answers just for installed platforms, when it is not empty and no refresh is
    // asked; available platforms are not cached.
    if (refresh || available || FPlatforms.empty()) {
        std::vector<std::string> lines;
        RunTool("platform,ls", lines, kListTimeoutSec);
        PlatformsListed = true;
        std::vector<std::string> installed;
        std::string installedError;
        ParsePlatformList(lines, "installed", installed, installedError);
        // Output of fewer than two lines counts as a failed run and leaves the cache as it was. A
        // real listing replaces it, even with an empty list.
        if (lines.size() >= 2) FPlatforms = installed;
        ok = ParsePlatformList(lines, available ? "available" : "installed", entries, error);
    } else {
        entries = FPlatforms;
    }
    if (ok) {
        // On failure dest keeps what the caller had in it.
        dest = entries;
        ResetMainFileInfo();
    }
    // Shown after the lock is released, so an open message box does not hold up the listing
    // thread.
    if (!ok && showError) ShowErrorBox(error);
    return ok;
}

void TCordovaPlugin::RunCommands(bool consoleOpt, bool redirect, bool capture) {
    TCustomDebugger* active = DebuggerManager().ActiveDebugger();
    // Another back-end's running session sends state events too, and HandleBatchState cannot tell
    // them from those of the batch, so it is not hooked then.
    const bool session = active && active != Debugger && (active->Running.load() || active->Redirect);
    if (!capture && redirect && !session && !FBatchHooked) {
        FBatchHooked = true;
        RegisterAppEvent(DebuggerStateEvent(),
                         AppEventProc(this, "batch", [this](void* data, bool&, int&) { HandleBatchState(data); }));
    }
    const std::string dir = Project ? Project->RealWorkingDir : std::string();
    if (RunBatchHook()) RunBatchHook()(Commands, consoleOpt, dir, redirect, capture);
    else DebuggerManager().RunBatch(Commands, consoleOpt, dir, redirect, capture);
}

void TCordovaPlugin::HandleBatchState(void* data) {
    if (!data) return;
    const TDebuggerState state = static_cast<TDebuggerStateData*>(data)->State;
    // Connected and Stopping form a pair: the menu is disabled and disk changes are ignored in
    // between, because the tool rewrites project files. Both must be undone at Stopping.
    if (state == TDebuggerState::Connected) {
        if (RootMenu) RootMenu->SetEnabled(false);
        if (PluginUiHooks().BeginIgnoreDiskChanges) PluginUiHooks().BeginIgnoreDiskChanges();
    } else if (state == TDebuggerState::Stopping) {
        UnregisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "batch", nullptr));
        FBatchHooked = false;
        // The batch may have added or removed platforms, so the list is read again even if it was
        // read before.
        ListPlatformsAsync(true);
        if (RootMenu) RootMenu->SetEnabled(true);
        if (PluginUiHooks().EndIgnoreDiskChanges) PluginUiHooks().EndIgnoreDiskChanges();
        // LastCommand still names the menu command that started the batch; after Project Info the
        // info.txt in the project folder is opened if it exists.
        if (LastCommand == cdInfo && Project && PluginUiHooks().OpenFile) {
            const std::string info = IncludeTrailingPathDelimiter(Project->WorkingDir) + "info.txt";
            if (CheckFileExists(info)) PluginUiHooks().OpenFile(info);
        }
    }
}

bool TCordovaPlugin::RunMenuCommand(int tag, const std::string& caption, int flags) {
    DebuggerManager().DoClearOutput();
    if ((tag == cdAddPlatform || tag == cdUpdate || tag == cdAddPlugins) && !CheckInternetConnection(true, std::string()))
        return false;
    // The tree lock comes last in the chain, so an earlier failure leaves nothing to unlock. Once
    // it is taken, the scope guard below releases it on each return.
    if (!CheckTool(false) || !Project || !Project->BeginLockTree()) return false;
    // The commands below append to this list, so leftovers of the previous one must go.
    Commands.clear();
    if (IMainForm* form = MainForm()) form->BackupAllDocuments();
    TScopeGuard unlock([this] { Project->EndLockTree(); });
    return RunCommand(tag, caption, flags);
}

bool TCordovaPlugin::RunCommand(int tag, const std::string& caption, int flags) {
    LastCommand = tag;
    const std::string tool = ToolPath;
    switch (tag) {
        case cdAddPlatform:
        case cdRemovePlatform:
            // Adding offers the available platforms and removing the installed ones; both read the
            // list anew and append "--save".
            return RunPlatformCommand(tool, caption, tag == cdAddPlatform ? "platform add" : "platform rm",
                                      tag == cdAddPlatform, true, false, true, true, false, -1, true);
        case cdBuild: return RunPlatformCommand(tool, caption, "build --release", false, true, false, true, false, false, -1, false);
        case cdRun:
        case cdEmulate:
            return RunPlatformCommand(tool, caption, tag == cdRun ? "run" : "emulate", false, false, false, false, false,
                                      false, -1, false);
        case cdServe: {
            const bool ok = StartServe(caption, ServeFormat(flags), flags);
            if (ok) {
                // An accepted port becomes the family's default, which new plug-ins start with and
                // the settings save.
                if (FPhonegap) CordovaSettings().PhonegapPort = ServePort;
                else CordovaSettings().CordovaPort = ServePort;
            }
            return ok;
        }
        case cdUpdate:
            // Comes first in the batch, so the tool itself is updated before its platforms. If no
            // platform is chosen below, nothing is run and this command is dropped with the next
            // clear.
            Commands.push_back(GetToolCall(NpmPath) + " update -g " + ShellQuote(LowerName.empty() ? ToolName() : LowerName));
            return RunPlatformCommand(tool, caption, "platform update", false, false, true, true, true, false, -1, false);
        case cdAddPlugins:
        case cdRemovePlugins: return EditPlugins(tool, caption, tag == cdAddPlugins);
        case cdFavourites:
            if (PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen(GetVendorCommonFolder(true) + "CordovaPlugins.txt");
            return true;
        case cdInfo:
        case cdRequirements:
            RunToolCommand(tool, tag == cdInfo ? "info" : "requirements", false, true, false);
            return true;
        case cdDocs:
            if (PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen("https://cordova.apache.org/docs/en/latest/");
            return true;
        case cdPhonegapDocs:
            if (PluginUiHooks().ShellOpen) PluginUiHooks().ShellOpen("https://docs.phonegap.com/");
            return true;
        default: return false;
    }
}

bool TCordovaPlugin::RunPlatformCommand(const std::string& tool, const std::string& prompt, const std::string& cmd,
                                        bool available, bool showCheckAll, bool noDialog, bool consoleOpt,
                                        bool refresh, bool dontRun, int index, bool addSave) {
    // Builds one command per platform, for a dialog's choice or, with an index, for one position
    // of the list. False means that the listing failed, the dialog was refused or no platform was
    // left to act on.
    std::vector<std::string> list;
    if (!ListPlatforms(list, available, refresh, true)) return false;
    if (!noDialog) {
        if (!PluginUiHooks().CheckList || !PluginUiHooks().CheckList(prompt, list, showCheckAll, "cordova")) return false;
    }
    bool added = false;
    for (int i = 0; i < int(list.size()); ++i) {
        if (index != -1 && i != index) continue;
        // An entry may carry a version, "android 9.0.0", but the command takes the name alone.
        const std::string platform = list[size_t(i)].substr(0, list[size_t(i)].find(' '));
        if (platform.empty()) continue;
        // An android platform needs the Java and Android SDKs; without them it is skipped.
        if (platform == "android" && !(CheckJava("Android SDK", "JDK") && CheckAndroidSdk("", "")))
            continue;
        // For "platform add", android and addSave the words are: tool, -d, platform, add, android,
        // --save.
        Commands.push_back(GetToolCall(tool) + " -d " + QuoteWords(cmd) + " " + ShellQuote(platform) +
                           (addSave ? " --save" : ""));
        added = true;
    }
    // With dontRun the commands stay in Commands for the caller; the debugger back-end writes them
    // into its script.
    if (added && !dontRun) RunCommands(consoleOpt, true, false);
    return added;
}

void TCordovaPlugin::RunToolCommand(const std::string& tool, const std::string& cmd, bool addD, bool consoleOpt,
                                    bool capture) {
    // Replaces what was collected before: the batch consists of this one command.
    Commands.clear();
    Commands.push_back(GetToolCall(tool) + " " + (addD ? "-d " : "") + QuoteWords(cmd));
    RunCommands(consoleOpt, true, capture);
}

bool TCordovaPlugin::EditPlugins(const std::string& tool, const std::string& caption, bool add) {
    DebuggerManager().DoClearOutput();
    std::vector<std::string> lines;
    RunTool("plugin,list", lines, kListTimeoutSec);
    std::vector<std::pair<std::string, std::string>> installed;  // id, description
    for (const std::string& line : lines) {
        std::string id, description;
        // Lines that are no plug-in, such as warnings of the tool, go to the output window.
        if (ParsePluginLine(line, id, description)) installed.emplace_back(id, description);
        else if (!TrimText(line).empty()) DebuggerManager().AddLine(line, nullptr, false);
    }
    // The two lists run in parallel: the same index gives a plug-in's id and its description.
    PluginList.clear();
    PluginNames.clear();
    for (const auto& [id, description] : installed) {
        PluginList.push_back(id);
        PluginNames.push_back(description);
    }
    if (!PluginUiHooks().EditValueListFile) return false;
    std::vector<std::string> values;
    bool ok = false;
    const std::string favourites = GetVendorCommonFolder(true) + "CordovaPlugins.txt";
    // Removal offers the installed plug-ins through a temporary value list, with lines such as
    // "Camera 4.0.3=cordova-plugin-camera".
    if (!add) {
        const std::string temp = GetAppTempFolder(true) + "CordovaPlugins.d";
        std::string text;
        for (const auto& [id, description] : installed) text += PluginDisplayName(description) + "=" + id + "\n";
        WriteFileWithMode(temp, text, 0600);
        ok = PluginUiHooks().EditValueListFile(caption, temp, values, 470, nullptr, "CordovaPluginsForm", std::string());
    } else {
        ok = PluginUiHooks().EditValueListFile(
            caption, favourites, values, 986,
            [&installed](std::vector<TPackageDialogRow>& rows) {
                // Merges the installed plug-ins into the favourites: a row whose id is installed
                // is pinned and shows the installed version, and installed plug-ins without a row
                // are appended.
                std::vector<bool> matched(installed.size(), false);
                for (TPackageDialogRow& row : rows) {
                    // A favourite may name a version after "@", which is left out of the
                    // comparison with the installed id.
                    const std::string value = row.Value.substr(0, row.Value.find('@'));
                    for (size_t i = 0; i < installed.size(); ++i)
                        if (installed[i].first == value) {
                            row.Pinned = true;
                            row.Name = PluginDisplayName(installed[i].second);
                            matched[i] = true;
                        }
                }
                for (size_t i = 0; i < installed.size(); ++i)
                    if (!matched[i]) rows.push_back({PluginDisplayName(installed[i].second), installed[i].first, true, false});
            },
            "CordovaPluginsForm", std::string());
    }
    // Values come back as "value" lines of the checked rows.
    Commands.clear();
    if (ok)
        for (std::string v : values) {
            // Searching from the end keeps a title that contains "=" from cutting the value short;
            // a line without "=" is used whole.
            const size_t eq = v.rfind('=');
            if (eq != std::string::npos) v = v.substr(eq + 1);
            Commands.push_back(GetToolCall(tool) + " plugin " + (add ? "add " : "remove ") + ShellQuote(v) + " --save");
        }
    if (!Commands.empty()) RunCommands(true, true, false);
    if (add) {
        // The favourites keep their plain titles.
        std::string text, out;
        ReadFileToString(favourites, text);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? text.size() : end + 1;
            const size_t eq = line.find('=');
            std::string name = line.substr(0, eq);
            const size_t blank = name.rfind(' ');
            // Drops the version the dialog rows were given, so "Camera
            // 4.0.3=cordova-plugin-camera" is stored as "Camera=cordova-plugin-camera". A last
            // word that is no version stays.
            if (blank != std::string::npos && IsVersionWord(name.substr(blank + 1))) name = name.substr(0, blank);
            out += name + (eq == std::string::npos ? std::string() : line.substr(eq)) + "\n";
        }
        // An empty or unreadable file is left alone, so no empty favourites file is written.
        if (!text.empty()) WriteFileWithMode(favourites, out, 0644);
    }
    return !Commands.empty();
}

namespace {

// Polls the local server every second until it answers or the console process ended.
class TServePollThread : public TThread {
public:
    TServePollThread(std::atomic<int32_t>* ready, std::string url, TProcessHandle process)
        : Ready(ready), Url(std::move(url)), Process(std::move(process)) {}
    ~TServePollThread() override { WaitForNoThrow(); }

protected:
    void Execute() override {
        while (!Terminated()) {
            std::string text;
            // An ended console process counts as ready too, so the wait does not go on for a
            // server that will not come. Without a process handle only the HTTP answer counts.
            if ((Process && !IsProcessRunning(Process)) || HttpGetText(Url, text)) {
                Ready->store(1);
                return;
            }
            // Twenty steps of 50 ms make up the second, so Terminate takes effect within one step
            // while it sleeps.
            for (int i = 0; i < 20 && !Terminated(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    // Points to the plug-in's ServeReady and must outlive the thread; StartServe joins the thread
    // before it returns.
    std::atomic<int32_t>* Ready;
    std::string Url;
    TProcessHandle Process;
};

std::string RootUrl(const std::string& port) { return "http://127.0.0.1:" + port + "/"; }

}  // namespace

bool TCordovaPlugin::StartServe(const std::string& caption, const std::string& fmt, int flags) {
    // A 1 left by an earlier serve would end the wait below at once.
    ServeReady = 0;
    if (flags & 2) {
        std::string text;
        // With flag 2 a server that already answers on the current port is reused, with no dialog
        // and no new process.
        if (!ValidPort(ServePort).empty() && HttpGetText(RootUrl(ServePort), text)) return true;
    }
    // Read before the port dialog, because the key may be released while it is open.
    const bool shift = PluginUiHooks().ShiftPressed && PluginUiHooks().ShiftPressed();
    std::string port = ServePort;
    if (!PluginUiHooks().InputQuery || !PluginUiHooks().InputQuery(caption, "Port", port)) return false;
    // Only a port number is mapped and kept: any other text would break every later serve.
    const std::string valid = ValidPort(port);
    if (valid.empty()) {
        ShowErrorBoxFmt(rsInvalidPort, {Trim(port)});
        return false;
    }
    // Must come before ServePort changes, since the old mapping is built from it.
    RegisterServerPath(valid);
    ServePort = valid;
    Commands = {"echo " + ShellQuote("Use Run-Refresh(Shift+F9) to rebuild platform and reload browser"),
                GetToolCall(ToolPath) + " " + QuoteWords(FormatPort(fmt, valid))};
    // Stays empty when the batch goes to the output window; the poll thread then relies on the
    // server's answer alone.
    TProcessHandle process;
    if (shift) RunCommands(true, true, false);
    else if (!RunCommandScriptEx(Commands, Project ? Project->RealWorkingDir : std::string(), process)) {
        ShowErrorBox("No terminal program was found to run the commands in.");
        return false;
    }
    TServePollThread poll(&ServeReady, RootUrl(valid), process);
    poll.Start();
    const bool result = ConfirmAction(rsStartingServe, &ServeReady, 1);
    poll.Terminate();
    // The thread queries the process, so it has to end before the handle is closed.
    poll.WaitForNoThrow();
    CloseHandleSafe(process);
    return result;
}

void TCordovaPlugin::HandleProjectOpened(void* data) {
    // The event names the project opened (as its base).
    if (!Project || (data && data != static_cast<void*>(static_cast<TProjectBase*>(Project)))) return;
    // A newly created project gets Serve as its default debug command; projects opened later keep
    // their own choice.
    if ((Project->State & psNew) && Debugger) DebuggerManager().SetDefaultCommand(false, 3, CordovaServeCommandId, Debugger);
    const std::string index = IncludeTrailingPathDelimiter(Project->WorkingDir) + "www/index.html";
    if (CheckFileExists(index) && PluginUiHooks().OpenFile) PluginUiHooks().OpenFile(index);
    const std::string port = ServePort;
    // Emptied for the call so that no old mapping is passed along: the port is registered afresh,
    // then put back.
    ServePort.clear();
    RegisterServerPath(port);
    ServePort = port;
    if (PluginUiHooks().SelectServerPath) PluginUiHooks().SelectServerPath(index);
}

void TCordovaPlugin::SaveToConfig(TJSONConfig& config) {
    config.WriteOrDeleteString("ServerPort", ServePort, GetDefaultServePort());
    const std::vector<std::string> platforms = GetPlatforms();
    // An empty list writes no "platforms" array.
    if (!platforms.empty()) {
        config.OpenArray("platforms", true);
        config.AddArrayStrings(platforms);
    }
}

void TCordovaPlugin::LoadFromConfig(TJSONConfig& config) {
    const std::string port = config.ReadString("ServerPort", "");
    // A missing or invalid port keeps the one taken from the settings.
    if (!ValidPort(port).empty()) ServePort = ValidPort(port);
    std::vector<std::string> platforms;
    if (config.OpenArray("platforms", false) && config.ReadArrayStrings(platforms)) {
        // The stored list provides run commands before the first listing is done. The lock ends
        // with this block, as UpdateDebuggerCommands takes it again.
        std::lock_guard lock(FPlatformsLock);
        FPlatforms = platforms;
    }
    UpdateDebuggerCommands();
}

// ---- the wizards ----

TCordovaWizard::TCordovaWizard(const std::string& typeName, const std::string& fileName, const std::string& workingDir)
    : TCustomProjectWizard(typeName, fileName, workingDir) {}

TPhoneGapWizard::TPhoneGapWizard(const std::string& typeName, const std::string& fileName,
                                 const std::string& workingDir)
    : TCordovaWizard(typeName, fileName, workingDir) {}

// Either the platforms folder or config.xml is enough to count as a project.
bool TCordovaWizard::ProjectCreated() {
    const std::string dir = IncludeTrailingPathDelimiter(WorkingDir);
    return CheckDirExists(dir + "platforms") || CheckFileExists(dir + "config.xml");
}

bool TCordovaWizard::Execute(std::string& jsonText) {
    TDebuggerManager& m = DebuggerManager();
    m.DoClearOutput();
    std::string tool;
    if (!FindOrInstallNpmTool(ToolName, tool, true)) return false;
    // A path set beforehand wins; the PhoneGap wizard relies on this to create projects with its
    // own tool.
    if (ToolPath.empty()) ToolPath = tool;
    bool result = false;
    if (IsDirEmpty(WorkingDir)) {
        std::vector<std::string> version;
        RunProgramCaptureOutput(ToolPath, "-v", &version, 60, std::string(), true);
        std::string versionText;
        // The last line with text is taken as the version, so messages printed before it do not
        // matter.
        for (const std::string& line : version)
            if (!Trim(line).empty()) versionText = Trim(line);
        // The name goes into the id without its blanks: "My App" with the prefix "org.demo."
        // suggests "org.demo.MyApp".
        std::string blankFree;
        for (char c : ProjectName)
            if (!std::isspace((unsigned char)c)) blankFree += c;
        TCordovaSettings& settings = CordovaSettings();
        std::vector<TPackageDialogRow> rows(3);
        rows[0].Name = "version";
        rows[0].Value = versionText;
        rows[0].Gray = true;
        rows[1].Name = "Id";
        rows[1].Value = settings.IdPrefix + blankFree;
        rows[2].Name = "Title";
        rows[2].Value = ProjectName;
        std::vector<std::string> values;
        // A cancelled dialog or fewer than three values ends the wizard before anything is
        // created.
        if (!PluginUiHooks().EditValueList ||
            !PluginUiHooks().EditValueList(TypeName + " Project", rows, values, 2, "CordovaWizardForm") ||
            values.size() < 3)
            return false;
        const std::string id = Trim(values[1]), title = values[2];
        // The accepted id's prefix is offered next time.
        std::string prefix = id;
        // Cuts the project name off the id, ignoring case: "org.demo.myapp" for "MyApp" leaves
        // "org.demo.". An id that does not end with the name is kept whole as the prefix, and one
        // without a dot leaves the stored prefix unchanged.
        if (LowerCase(prefix).size() >= blankFree.size() &&
            LowerCase(prefix.substr(prefix.size() - blankFree.size())) == LowerCase(blankFree)) {
            const size_t dot = prefix.rfind('.', prefix.size() - blankFree.size());
            prefix = dot == std::string::npos ? std::string() : prefix.substr(0, dot + 1);
        }
        if (!prefix.empty()) settings.IdPrefix = prefix.back() == '.' ? prefix : prefix + ".";
        m.DoConsoleShow();
        m.AddLine(std::string(rsCreatingProjectText) + " ...", nullptr, false);
        // The parameters are separated by commas, so each value is put in quotes and a quote
        // inside it is doubled; a title with a comma stays one argument.
        const auto quote = [](const std::string& v) {
            std::string out = "\"";
            for (char c : v) {
                if (c == '"') out += '"';
                out += c;
            }
            return out + "\"";
        };
        // The tool runs in the parent folder and gets the directory's own name: for /work/app/ it
        // runs in /work with "app". The trailing delimiter is removed first, or the name would
        // come out empty.
        const int code = RunProgramRedirected(
            ToolPath, "-d,create," + quote(GetFileName(ExcludeTrailingPathDelimiter(WorkingDir))) + "," + quote(id) + "," + quote(title),
            [&m](const std::string& piece, int32_t, bool) { m.AddLine(piece, nullptr, false); },
            GetFileDir(ExcludeTrailingPathDelimiter(WorkingDir)), std::string(), kCreateTimeoutSec);
        // Exit code 0 alone is not enough; the project's files must be there as well.
        result = code == 0 && ProjectCreated();
        m.AddLine(StatusText(rsCreatingProjectText, result), nullptr, false);
    } else if (HasWorkingDir) {
        result = true;
    } else {
        result = ShowConfirmBox(FormatText("Directory \"%s\" is not empty.", {WorkingDir}) + "\nContinue?", false);
    }
    // Adds a member to JSON text under construction, with a comma if there is text before it. For
    // the type Cordova it is "pluginInfo":{"Cordova":{}}.
    if (result) jsonText += std::string(jsonText.empty() ? "" : ",") + "\"pluginInfo\":{\"" + TypeName + "\":{}}";
    return result;
}

bool TPhoneGapWizard::Execute(std::string& jsonText) {
    DebuggerManager().DoClearOutput();
    // Fills ToolPath before the base wizard runs, which then keeps it.
    if (!FindOrInstallNpmTool("phonegap", ToolPath, true)) return false;
    return TCordovaWizard::Execute(jsonText);
}

// ---- registration ----

namespace {

class TCordovaProject : public TCustomProjectType {
public:
    using TCustomProjectType::TCustomProjectType;
};
class TPhonegapProject : public TCustomProjectType {
public:
    using TCustomProjectType::TCustomProjectType;
};

void LoadFamilySettings(void* data) {
    auto* ini = static_cast<IFPIniFileUTF8*>(data);
    if (!ini) return;
    TCordovaSettings& s = CordovaSettings();
    s.IdPrefix = ini->ReadString("Cordova", "Id", s.IdPrefix);
    // The project name is appended directly to the prefix, so a prefix that is not empty must end
    // with a dot.
    if (!s.IdPrefix.empty() && s.IdPrefix.back() != '.') s.IdPrefix += '.';
    const std::string cordova = ValidPort(ini->ReadString("Cordova", "ServePort", s.CordovaPort));
    const std::string phonegap = ValidPort(ini->ReadString("Phonegap", "ServePort", s.PhonegapPort));
    // An invalid port in the settings file leaves the current one in place.
    if (!cordova.empty()) s.CordovaPort = cordova;
    if (!phonegap.empty()) s.PhonegapPort = phonegap;
}

void SaveFamilySettings(void* data) {
    auto* ini = static_cast<IFPIniFileUTF8*>(data);
    if (!ini) return;
    const TCordovaSettings& s = CordovaSettings();
    ini->WriteString("Cordova", "Id", s.IdPrefix);
    ini->WriteString("Cordova", "ServePort", s.CordovaPort);
    ini->WriteString("Phonegap", "ServePort", s.PhonegapPort);
}

}  // namespace

// Its address serves as the owner of the settings handlers; the value is not used.
static int gSettingsOwner;

void RegisterCordovaProjects() {
    // Once per registry: the registries are made anew (tests) while the settings handlers stay.
    TProjectTypeClass known = nullptr;
    // The Cordova type stands for all six registrations, which are made together.
    if (!FindProjectType("Cordova", known)) {
        RegisterProjectType("Cordova", &MakeProjectType<TCordovaProject>);
        RegisterProjectType("Phonegap", &MakeProjectType<TPhonegapProject>);
        RegisterProjectPlugin("Cordova", ProjectPluginClass<TCordovaPlugin>());
        RegisterProjectPlugin("Phonegap", ProjectPluginClass<TPhonegapPlugin>());
        RegisterProjectWizard("Cordova", &MakeProjectWizard<TCordovaWizard>);
        RegisterProjectWizard("Phonegap", &MakeProjectWizard<TPhoneGapWizard>);
    }
    RegisterAppEvent(AppEventSettingsLoaded,
                     AppEventProc(&gSettingsOwner, "cordova-load", [](void* d, bool&, int&) { LoadFamilySettings(d); }));
    RegisterAppEvent(AppEventSettingsSaved,
                     AppEventProc(&gSettingsOwner, "cordova-save", [](void* d, bool&, int&) { SaveFamilySettings(d); }));
}

// Removes the settings handlers by their owner; the types, plug-ins and wizards stay registered.
void UnregisterCordovaProjects() { UnregisterAppEventObject(&gSettingsOwner); }

}  // namespace orvik
