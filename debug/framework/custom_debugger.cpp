// The debugger back-end base: construction, the run arguments, folders and mapping, file watching,
// the session state, and the command check.
#include "debug/framework/custom_debugger.h"

#include <algorithm>
#include <mutex>

#include "codemodel/projects/project_events.h"
#include "codemodel/files/parsed_file.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/model/session_paths.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/app_events.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/lists/containers.h"
#include "foundation/system/environment.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Does not own its object: the destructor of the debugger it points to moves it on to the default
// one.
TCustomDebugger* gActive = nullptr;
// Not a static object: it must not be destroyed after the registries it leaves at its end.
TDefaultDebugger* gDefault = nullptr;

}  // namespace

TCustomDebugger* DefaultDebugger() {
    if (!gDefault) gDefault = new TDefaultDebugger();
    return gDefault;
}

void FreeDefaultDebugger() {
    // Both globals let go of the object before the delete, so code run by its destructor cannot
    // find it through them.
    if (gActive == gDefault) gActive = nullptr;
    TDefaultDebugger* d = gDefault;
    gDefault = nullptr;
    delete d;
}

TCustomDebugger* GetActiveDebugger() {
    if (!gActive) gActive = DefaultDebugger();
    return gActive;
}

void SetActiveDebugger(TCustomDebugger* debugger) { gActive = debugger; }

// Reads gActive directly, so merely asking does not create the default debugger as
// GetActiveDebugger would.
bool IsDebugSessionRunning() { return gActive && gActive->Running.load(); }

TSysCommandClass TDefaultDebugger::LauncherClass() { return &NewSysCommand<TCustomSysCommand>; }

namespace {

// The path managers map URLs and files for the active debugger's session.
void InstallSessionPathsSource() {
    static std::once_flag once;
    // Installed once per process, by the first debugger constructed. The callbacks look up the
    // active debugger at each call instead of capturing one, so they follow SetActiveDebugger and
    // outlive any single back-end.
    std::call_once(once, [] {
        SessionPathsSource().Read = [](TSessionPaths& paths) {
            TCustomDebugger* d = GetActiveDebugger();
            if (!d) return false;
            paths.ServerUrl = d->ServerUrl;
            paths.ServerRoot = d->ServerRoot;
            paths.SourcePaths = d->SourcePaths;
            paths.TempFolder = d->TempFolder;
            return true;
        };
        SessionPathsSource().AddSourcePath = [](const std::string& url, const std::string& folder) {
            if (TCustomDebugger* d = GetActiveDebugger()) d->AddSourcePath(url, folder);
        };
    });
}

}  // namespace

TCustomDebugger::TCustomDebugger() {
    InstallSessionPathsSource();
    RegisterLiveDebugger(this, true);
    Location = std::make_unique<TBreakPoint>();
    PollTimer = NewTimer(uint32_t(std::max(1, DebugHooks().PollIntervalMs)), [this](TObject* sender) {
        // A tick delivered after the timer was disabled or dropped is ignored here.
        if (PollTimer && PollTimer->GetEnabled()) PollTimerTick(sender);
    });
    PollTimer->SetEnabled(false);
    DebugFiles = std::make_unique<TDebugFilesList>(this);
    PathsManager = DefaultPathsManager();
}

void EndDebuggerWatchdogs(TCustomDebugger* debugger);

// The watchdogs end first because their thread reads this object. A session still running is then
// stopped while the launcher, paths manager and timer objects exist. The derived part is already
// destroyed, so virtual calls made from here reach this class's versions, not the back-end's.
TCustomDebugger::~TCustomDebugger() {
    EndDebuggerWatchdogs(this);
    SetWatching(false);
    if (Running.load()) DoStopped();
    if (PollTimer) {
        PollTimer->SetEnabled(false);
        PollTimer->SetOnTimer(nullptr);
    }
    FreeLauncher();
    FOwnPathsManager.reset();
    PathsManager = nullptr;
    // gDefault may itself be null here; GetActiveDebugger then creates the default on its next
    // call.
    if (gActive == this) gActive = gDefault == this ? nullptr : gDefault;
    if (DebuggerManagerExists()) DebuggerManager().ForgetSessionOf(*this);
    // The manager hands back ownership, and release drops it without deleting; otherwise the
    // returned pointer would destroy this object a second time.
    if (DebuggerManagerExists()) DebuggerManager().UnregisterDebugger(this).release();
    PollTimer = nullptr;
    RegisterLiveDebugger(this, false);
}

void TCustomDebugger::AfterConstruction() {
    if (FConstructed) return;
    FConstructed = true;
    // BreakPointClass is virtual, and a call from the base constructor would not reach a
    // back-end's override, hence this second step. A null result keeps the plain TBreakPoint made
    // by the constructor, and FConstructed makes a repeated call do nothing.
    if (std::unique_ptr<TBreakPoint> location = BreakPointClass()) Location = std::move(location);
}

TSysCommandClass TCustomDebugger::LauncherClass() { return DefaultLauncherClass(); }

std::unique_ptr<TBreakPoint> TCustomDebugger::BreakPointClass() { return std::make_unique<TBreakPoint>(); }

bool TCustomDebugger::IsDebuggeeGone() {
    // A debuggee marked NotResponding counts as gone even while its process still runs.
    return State.load() == TDebuggerState::NotResponding || !Launcher || !Launcher->IsRunning();
}

void TCustomDebugger::FreeLauncher() {
    // The flag falls before the object goes, so the watchdog thread never reads HasLauncher as
    // true for a launcher already destroyed.
    FLauncherActive.store(false);
    Launcher.reset();
}

bool TCustomDebugger::IsSideRun() const { return gActive != this; }

void TCustomDebugger::SetState(TDebuggerState state) {
    // Stored first, so that the manager and the listeners find the new value when they read State.
    State.store(state);
    // the run's session begins, follows and ends with the states (before the listeners hear them)
    if (DebuggerManagerExists()) DebuggerManager().NoteDebuggerState(*this, state);
    TDebuggerStateData data{this, state};
    FireAppEvent(DebuggerStateEvent(), &data);
}

void TCustomDebugger::ClearOutput() { DebuggerManager().DoClearOutput(); }

// ---- arguments -----------------------------------------------------------------------------------

namespace {

// Splits at blanks outside double quotes; a quoted stretch stays in its token with its quotes.
std::vector<std::string> SplitArgTokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            // Runs of blanks produce no empty tokens, which ParseArgs needs to read token[0]. For
            // example, -a "b c"  d gives three tokens: -a, "b c" with its quotes, and d.
            if (any) tokens.push_back(token);
            token.clear();
            any = false;
            continue;
        }
        token += c;
        any = true;
    }
    if (any) tokens.push_back(token);
    return tokens;
}

}  // namespace

void TCustomDebugger::ParseArgs(const std::string& args) {
    // The command's own parameters come first and the caller's args after them, so a '?' token in
    // args overrides one in the command.
    std::string all = Command.Params;
    if (!args.empty()) {
        if (!all.empty() && all.back() != ' ') all += ' ';
        all += args;
    }
    UrlQuery.clear();
    StartUrl = Url;
    std::string rest;
    for (const std::string& token : SplitArgTokens(all)) {
        if (token[0] == '?') {
            // The last token starting with '?' wins, and none of them reaches Params. With "-v
            // ?id=5 -q", UrlQuery is "?id=5", Params is "-v -q" and StartUrl is Url followed by
            // "?id=5".
            UrlQuery = token;
            continue;
        }
        if (!rest.empty()) rest += ' ';
        rest += token;
    }
    // With a query, the remaining arguments are taken as written: environment references are
    // expanded only when there is none.
    if (!UrlQuery.empty()) {
        StartUrl = Url + UrlQuery;
        Params = rest;
        return;
    }
    std::string expanded;
    if (TryExpandEnvVars(rest, expanded)) {
        Params = expanded;
        Status.Include(TDebuggerStatus::ArgsHadEnvVars);
    } else {
        Params = rest;
    }
}

// Replaces the first occurrence of token only. False means that token was absent, not that Params
// is unchanged: unless keepIfMissing is set, value is still added. With Params "-n" and value
// "a.js", append gives "-n a.js", otherwise "a.js -n".
bool TCustomDebugger::ReplaceParam(const std::string& token, const std::string& value, bool append,
                                   bool keepIfMissing) {
    const size_t at = Params.find(token);
    if (at != std::string::npos) {
        Params.replace(at, token.size(), value);
        return true;
    }
    if (!keepIfMissing) {
        if (Params.empty()) Params = value;
        else if (append) Params += " " + value;
        else Params = value + " " + Params;
    }
    return false;
}

bool TCustomDebugger::ReplaceUrlParam(const std::string& value, bool append) {
    // The start file goes on the command line also when the run arguments held an environment
    // reference: a value that names some file must not take its place.
    return ReplaceParam("%url%", value, append, false);
}

// ---- folders and mapping -------------------------------------------------------------------------

void TCustomDebugger::AddSourcePath(const std::string& url, const std::string& folder) {
    if (folder.empty()) return;
    std::string entry;
    // "/app" with folder "/srv/app" is stored as "/app/=/srv/app/"; an empty URL gives
    // "=/srv/app/".
    if (!url.empty()) entry = url.back() == '/' ? url : url + "/";
    SourcePaths.push_back(entry + "=" + IncludeTrailingPathDelimiter(folder));
}

void TCustomDebugger::SetPathsManager(std::unique_ptr<TCustomPathsManager> manager) {
    // The caller passed the manager already in use. Without the release, the parameter would
    // delete it on return and leave PathsManager dangling.
    if (manager && manager.get() == PathsManager) {
        manager.release();
        return;
    }
    if (!manager && PathsManager == DefaultPathsManager() && !FOwnPathsManager) return;
    // This assignment destroys the previous own manager, which PathsManager may still point to
    // until the next line; keep the two together.
    FOwnPathsManager = std::move(manager);
    PathsManager = FOwnPathsManager ? FOwnPathsManager.get() : DefaultPathsManager();
}

void TCustomDebugger::UseDefaultPathsManager() { SetPathsManager(nullptr); }

void TCustomDebugger::SetServerRoot(const std::string& folder) {
    ServerRoot = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

bool TCustomDebugger::IsSourceFileKnown(const std::string& fileName) {
    if (!Running.load()) return false;
    if (CheckFileExists(fileName) || IsUrl(fileName)) return true;
    // A bare name is also tried in the folder of MainFile; a name with a '/' has to exist as
    // given.
    if (fileName.find('/') == std::string::npos && !MainFile.empty())
        return CheckFileExists(GetFilePath(MainFile) + fileName);
    return false;
}

// ---- watching --------------------------------------------------------------------------------------

void TCustomDebugger::SetWatching(bool value) {
    // Keeps registering and unregistering paired. Both calls identify the handler by this object
    // and the name "FilesChanged", so those must stay the same in both.
    if (Watching == value) return;
    Watching = value;
    if (value)
        RegisterAppEvent(AppEventProjectFilesChanged,
                         AppEventProc(this, "FilesChanged", [this](void* data, bool&, int&) { OnFileChanged(data); }));
    else
        UnregisterAppEvent(AppEventProjectFilesChanged, AppEventProc(this, "FilesChanged", nullptr));
}

void TCustomDebugger::OnFileChanged(void* data) {
    auto* change = static_cast<FilesChangedData*>(data);
    if (!change || FilesChanged.load() != 0) return;
    std::string folder;
    // Takes a copy under the lock, so the folder test below runs without holding it.
    GetWatchFolder(folder);
    if (folder.empty() || !FileIsInFolder(change->FullPath, folder)) return;
    // Only 0 becomes 1: a value that another thread stored after the check above is not
    // overwritten.
    int expected = 0;
    FilesChanged.compare_exchange_strong(expected, 1);
}

void TCustomDebugger::SetWatchFolder(const std::string& folder) {
    TSharedVarsLock lock;
    // An empty folder stays empty, which OnFileChanged takes as nothing to watch.
    FWatchFolder = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

void TCustomDebugger::GetWatchFolder(std::string& folder) {
    TSharedVarsLock lock;
    folder = FWatchFolder;
}

// ---- the command check -----------------------------------------------------------------------------

void TCustomDebugger::CheckCommand(bool noDebug, TCommandInfo& cmd) {
    if (cmd.NoCheck) return;
    if (cmd.Owner) {
        // The owner goes first because it may change Exe, which is read only afterwards, or settle
        // the matter by setting ProgramMissing.
        cmd.Owner->AdjustCommand(noDebug, cmd);
        if (cmd.ProgramMissing) return;
    }
    const std::string& exe = cmd.Exe;
    // For a run without debugging, a program starting with '%' is not looked up, and
    // ProgramMissing keeps its value.
    if (noDebug && !exe.empty() && exe[0] == '%') return;
    if (CheckFileExists(exe)) return;
    std::string full;
    // Only a bare name is searched for: "node" is missing if FindProgramFile fails, while
    // "bin/node" is missing as soon as the file check above fails. An empty name counts as missing
    // too.
    cmd.ProgramMissing = !(exe.find('/') == std::string::npos && exe.find('\\') == std::string::npos &&
                           !exe.empty() && FindProgramFile(exe, full));
}

std::string SessionBreakpointStoreName() {
    // Chosen once and kept for the life of the process. Without the static, a call made after the
    // store was written would find that file and move on to the next number. If BreakInfo1.ini
    // exists at the first call, the name is BreakInfo2.ini.
    static const std::string name = [] {
        const std::string dir = GetAppTempFolder(true);
        for (int n = 1;; ++n) {
            std::string candidate = dir + "BreakInfo" + std::to_string(n) + ".ini";
            if (!CheckFileExists(candidate) && !CheckDirExists(candidate)) return candidate;
        }
    }();
    return name;
}

// No free number is sought here, so later runs come back to the same store while the folder stays
// the same.
std::string PersistentBreakpointStoreName() { return GetVendorCommonFolder(true) + "BreakInfo.ini"; }

}  // namespace orvik
