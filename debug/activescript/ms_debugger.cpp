// The Active Scripting back-end: registration, commands, prerequisites, command lines, the attach
// to the host's application and the end of a session.
#include "debug/activescript/ms_debugger.h"
#include "foundation/core/caught.h"

#include "debug/activescript/ms_script_utils.h"
#include "debug/activescript/script_ui.h"
#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "foundation/core/app_events.h"
#include "debug/framework/debug_hooks.h"
#include "documents/browsers/ie_automation.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/browsers/script_debugger_switches.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/system/system_helpers.h"
#include "foundation/system/versions.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/thread.h"
#include "codemodel/items/code_items.h"
#include "platform/browser_windows/desktop_windows.h"
#include "platform/com/com_runtime.h"
#include "platform/registry/registry.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace orvik {

namespace {
// Points at the instance that RegisterMSDebugger handed to the manager; the manager owns it. The
// destructor sets this back to null, so test the result of MSDebugger() during shutdown.
TMSDebugger* gMSDebugger = nullptr;
constexpr int kHelpContextMissingHost = 5002;
constexpr int kVirtualKeyF5 = 0x74;
}  // namespace

// The function-local static is built on first use, so it can be used from other static
// initialisers. The reference is writable: changed limits and callbacks take effect the next time
// they are read.
TMSDebuggerHooks& MSDebuggerHooks() {
    static TMSDebuggerHooks hooks;
    return hooks;
}

void ResetMSDebuggerHooks() { MSDebuggerHooks() = TMSDebuggerHooks(); }

// Falls back to the system tick count when no Now callback is set. The time limits in StartUp read
// GetTickCount64Safe directly, so replacing Now does not move them.
std::uint64_t MSNow() {
    const auto& now = MSDebuggerHooks().Now;
    return now ? now() : GetTickCount64Safe();
}

// The comparison is exact, so pass the lower-case name with its extension, as BuildCommandLine
// does.
std::string MissingHostMessage(const std::string& hostExe) {
    if (hostExe == "mshta.exe")
        return "HTML Application host (\"mshta.exe\") is not installed: it exists only on Windows.";
    return "Windows Script Host (\"" + hostExe + "\") is not installed: it exists only on Windows.";
}

// ---- the event sink's subscriptions ----

TScriptEventHandler::TScriptEventHandler(TMSDebugger* owner) : Owner(owner) {
    std::shared_ptr<IMachineDebugManager> mdm;
    if (!CreateMachineDebugManager(mdm, true)) return;
    auto* container = dynamic_cast<IConnectionPointContainer*>(mdm.get());
    IConnectionPoint* point = nullptr;
    if (container && container->FindConnectionPoint(IID_IMachineDebugManagerEvents, point) == S_OK && point) {
        std::uint32_t cookie = 0;
        // A cookie is stored only when Advise succeeded. BeforeDestruction reads 0 as "not
        // subscribed" and then skips the manager.
        if (point->Advise(static_cast<IMachineDebugManagerEvents*>(this), cookie) == S_OK) MdmCookie = cookie;
    }
}

TScriptEventHandler::~TScriptEventHandler() { BeforeDestruction(); }

// Runs from the back-end's destructor and again from this object's own. The explicit first call
// withdraws the subscriptions even while someone else still shares the handler. FDestroyed makes
// the second call do nothing and also makes AdviseNode refuse new nodes.
void TScriptEventHandler::BeforeDestruction() {
    if (FDestroyed) return;
    FDestroyed = true;
    UnadviseNodes();
    if (MdmCookie == 0) return;
    std::shared_ptr<IMachineDebugManager> mdm;
    // The constructor does not keep the manager, so it is asked for again here; the cookie alone
    // identifies the subscription to its connection point.
    if (CreateMachineDebugManager(mdm, true)) {
        auto* container = dynamic_cast<IConnectionPointContainer*>(mdm.get());
        IConnectionPoint* point = nullptr;
        if (container && container->FindConnectionPoint(IID_IMachineDebugManagerEvents, point) == S_OK && point)
            point->Unadvise(MdmCookie);
    }
    MdmCookie = 0;
}

// Nodes that offer no such connection point are passed over silently. A successful subscription is
// stored together with its node, because Unadvise needs both, and the stored pointer keeps the
// node alive until UnadviseNodes.
void TScriptEventHandler::AdviseNode(const std::shared_ptr<IDebugApplicationNode>& node) {
    if (!node || FDestroyed) return;
    auto* container = dynamic_cast<IConnectionPointContainer*>(node.get());
    IConnectionPoint* point = nullptr;
    if (!container || container->FindConnectionPoint(IID_IDebugApplicationNodeEvents, point) != S_OK || !point) return;
    std::uint32_t cookie = 0;
    if (point->Advise(static_cast<IDebugApplicationNodeEvents*>(this), cookie) == S_OK)
        NodeCookies.emplace_back(node, cookie);
}

namespace {
// Subscribes to the node first and then recursively to its children. The node must not be null: it
// is dereferenced right after AdviseNode, so both callers check it beforehand.
void AdviseTree(TScriptEventHandler& handler, const std::shared_ptr<IDebugApplicationNode>& node) {
    handler.AdviseNode(node);
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    if (node->EnumChildren(children) != S_OK || !children) return;
    children->Reset();
    std::shared_ptr<IDebugApplicationNode> child;
    while (children->Next(child) == S_OK) {
        if (child) AdviseTree(handler, child);
        // Empties the variable before the next call to Next, so that an earlier child cannot be
        // taken for a new one.
        child.reset();
    }
}
}  // namespace

// Called by AttachApplication once the debugger is connected. Earlier subscriptions are not
// dropped here, so ReleaseSession has to run between two sessions, or the old nodes stay in the
// list.
void TScriptEventHandler::AdviseApplicationNodes() {
    // The application of the back-end that owns this handler (a side run's active debugger is
    // another back-end).
    if (!Owner || !Owner->Application) return;
    std::shared_ptr<IDebugApplicationNode> root;
    if (Owner->Application->GetRootNode(root) != S_OK || !root) return;
    AdviseTree(*this, root);
}

void TScriptEventHandler::UnadviseNodes() {
    // The list is moved out before the loop, so a nested call made while a node handles Unadvise
    // finds an empty list and cannot withdraw the same cookie twice or disturb the iteration.
    auto cookies = std::move(NodeCookies);
    NodeCookies.clear();
    for (auto& [node, cookie] : cookies) {
        auto* container = dynamic_cast<IConnectionPointContainer*>(node.get());
        IConnectionPoint* point = nullptr;
        if (container && container->FindConnectionPoint(IID_IDebugApplicationNodeEvents, point) == S_OK && point)
            point->Unadvise(cookie);
    }
}

// ---- the back-end ----

TMSDebugger::TMSDebugger() {
    Name = "ms";
    MessageWindow = std::make_unique<TMSDbgForm>(this);
    EventHandler = std::make_shared<TScriptEventHandler>(this);
    // EventSink and EventHandler share one object, so the destructor has to release both.
    EventSink = EventHandler;
    // The callback captures this and is registered under this as its key; the destructor removes
    // it by the same key before the members go.
    RegisterAppEvent(AppEventWindowClosing, AppEventProc(this, "ms.closing", [this](void*, bool&, int&) {
        ReleaseSession();
    }));
}

TMSDebugger::~TMSDebugger() {
    // The start-up has to end first: its steps use this object's members from callbacks that would
    // otherwise run during or after destruction.
    CancelStartUp();
    UnregisterAppEventObject(this);
    if (EventHandler) EventHandler->BeforeDestruction();
    EventSink.reset();
    EventHandler.reset();
    ScriptFileNames.clear();
    MessageWindow.reset();
    // Compared with this, so that destroying some other instance leaves the registered one
    // reachable.
    if (gMSDebugger == this) gMSDebugger = nullptr;
}

// Callers must expect null: no further instance is made this way.
std::unique_ptr<TCustomDebugger> TMSDebugger::NewInstance() const { return nullptr; }

// Runs when the application's window closes and after the host process has ended. Every step copes
// with a session that holds nothing, so repeated calls do no harm. The node subscriptions go
// before the application is disconnected, while the nodes still belong to a connected session.
void TMSDebugger::ReleaseSession() {
    TBreakState& s = BreakState();
    s.BreakDocument.reset();
    s.BreakThread.reset();
    if (EventHandler) EventHandler->UnadviseNodes();
    if (Application) Application->DisconnectDebugger();
    Application.reset();
    ScriptUI.reset();
    // Resetting ScriptUI gives up just this reference. CoDisconnectObject cuts the connections
    // other processes still hold to the object, so a host that has not let go cannot keep calling
    // into it.
    if (s.ScriptUIInstance) CoDisconnectObject(static_cast<IComObject*>(s.ScriptUIInstance));
}

void TMSDebugger::PrepareFileBreakpoints(int fileIndex, TDebugFileRec& rec) {
    THtmlDebugger::PrepareFileBreakpoints(fileIndex, rec);
}

// File type 3 with id 101 is the Microsoft Edge entry made in GetCommands; StartUp tests the same
// pair. If that id changes, all these places and BuildCommandLine must change together.
TSysCommandClass TMSDebugger::LauncherClass() {
    if (Command.FileType == 3 && Command.Id == 101) return &NewSysCommand<TMSEdgeSysCommand>;
    return &NewSysCommand<TMSSysCommand>;
}

// ---- commands ----

int TMSDebugger::GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                             bool* modified) {
    int count = 0;
    // Returns a pointer into the vector, valid only until the next entry is added, as growth may
    // move the elements. Callers therefore finish with it before adding again.
    auto add = [&](uint8_t fileType, const std::string& caption, int32_t id, const std::string& shortCaption) {
        TCommandInfo c;
        c.FileType = fileType;
        c.Caption = caption;
        c.ShortCaption = shortCaption;
        c.Id = id;
        c.NoCheck = true;
        c.Owner = this;
        commands.push_back(c);
        ++count;
        return &commands.back();
    };
    // Used for the entries that AddDefaultRunCommand made. Beyond counting, it raises the caller's
    // modified flag, which the fixed entries from add leave alone.
    auto changed = [&]() {
        ++count;
        if (modified) *modified = true;
    };
    // The Edge entry is offered just for runs without debugging, on a reported Windows version of
    // 10.0 or higher.
    if (noDebug && MSDebuggerHooks().WindowsVersion >= 10.0) {
        TCommandInfo* edge = add(3, "Microsoft Edge", 101, "Edge");
        edge->RunOnServer = true;
    }
    add(6, "HTML Application Host", 0, "HTA");
    struct THost {
        const char* Exe;
        const char* Caption;
        int32_t Id;
    };
    // Each host gives an entry of type 10 and a copy of it as type 7, so the two hosts add four.
    // Without debugging and with a node to write to, AddDefaultRunCommand may add one of type 11
    // for each, making six.
    for (const THost& host : {THost{"cscript", "Console Based Script Host", 0},
                              THost{"wscript", "Window Based Script Host", 1}}) {
        TCommandInfo* c = add(10, host.Caption, host.Id, host.Exe);
        c->Exe = host.Exe;
        c->Console = true;
        // Copied by value before push_back, because c points into the vector and may dangle once
        // it grows.
        TCommandInfo copy = *c;
        copy.FileType = 7;
        commands.push_back(copy);
        ++count;
        if (noDebug && node) {
            if (TCommandInfo* js = AddDefaultRunCommand(commands, nextId, node, host.Exe, host.Caption, 11, true,
                                                        host.Exe, "")) {
                js->Owner = this;
                changed();
            }
        }
    }
    if (noDebug) {
        // The browsers found here, also without a document to write them to (a user without
        // "FileTypes.xml" opens pages in them); Internet Explorer never is.
        std::string path;
        int version = 0;
        if (GetChromePath(path, version) && !path.empty()) {
            // Chromium and Chrome come from the same lookup and are told apart by the file name in
            // lower case: "chromium-browser" is listed as Chromium, "google-chrome" as Google
            // Chrome.
            const bool chromium = LowerCase(GetFileName(path)).find("chromium") != std::string::npos;
            if (TCommandInfo* c = AddDefaultRunCommand(commands, nextId, node, ExtractFileNameOnly(path),
                                                       chromium ? "Chromium" : "Google Chrome", 3, false,
                                                       chromium ? "Chromium" : "Chrome", "")) {
                c->RunOnServer = true;
                changed();
            }
        }
        path.clear();
        if (GetFirefoxPath(path, version) && !path.empty()) {
            if (TCommandInfo* c = AddDefaultRunCommand(commands, nextId, node, ExtractFileNameOnly(path), "Firefox", 3,
                                                       false, "", "")) {
                c->RunOnServer = true;
                changed();
            }
        }
        // One entry for pages (3) and one for script files (11). Unlike the browsers above, these
        // need a node to be written to. The parameter is the project folder, not the current file.
        for (uint8_t fileType : {uint8_t(3), uint8_t(11)}) {
            if (!node) break;
            if (TCommandInfo* c = AddDefaultRunCommand(commands, nextId, node, "electron", "electron", fileType, false,
                                                       "", "%ProjectDir%")) {
                c->Params = "%ProjectDir%";
                changed();
            }
        }
    }
    if (noDebug) {
        // Script files under cscript or wscript are this back-end's, also when read from the file types.
        for (TCommandInfo& c : commands) {
            if (c.FileType != 11 || c.Owner == this) continue;
            const std::string exe = LowerCase(ExtractFileNameOnly(c.Exe));
            if (exe == "cscript" || exe == "wscript") c.Owner = this;
        }
    }
    return count;
}

// Covers the two ways Reload knows: the browser actions for pages, and the F5 key for an HTML
// application (type 6).
bool TMSDebugger::CanReload() { return IsHtmlFileType(Command.FileType) || Command.FileType == 6; }

// BuildCommandLine switches the Internet Explorer script debugger setting on for pages and HTML
// applications. It is put back as soon as the host is connected; Stopped covers a run that ends
// without ever connecting.
void TMSDebugger::SetState(TDebuggerState state) {
    THtmlDebugger::SetState(state);
    if (state == TDebuggerState::Connected || state == TDebuggerState::Stopped) RestoreIEScriptDebugger();
}

// ---- prerequisites ----

namespace {

void PauseMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Registers pdm.dll again when it can be found: the usual repair of a broken registration.
void RepairPdmRegistration() {
    std::string candidate = IncludeTrailingPathDelimiter(GetProgramFilesFolder()) + "Internet Explorer/pdm.dll";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) {
        // Cleared so that a missing registry value leaves an empty path, which the check below
        // turns into a plain return. The registry path may contain environment variables, hence
        // the expansion.
        candidate.clear();
        const std::string setup = RegReadStr("SOFTWARE\\Microsoft\\IE Setup\\Setup", "Path", "", HKEY_LOCAL_MACHINE);
        if (!setup.empty()) candidate = IncludeTrailingPathDelimiter(ExpandEnvVars(setup)) + "pdm.dll";
    }
    if (candidate.empty() || !std::filesystem::is_regular_file(candidate, ec)) return;
    const TMSDebuggerHooks& hooks = MSDebuggerHooks();
    TSpawnOptions options;
    options.Program = hooks.RegSvr32;
    options.Args = {"/s", candidate};
    TProcessHandle process = SpawnProcess(options);
    if (!process) return;
    // The wait is bounded, and the exit code is not looked at: CheckPrerequisites finds out
    // whether the repair worked by asking for the program provider again.
    process->Wait(hooks.RegSvrLimitMs);
    PauseMs(hooks.RegisterPauseMs);
}

}  // namespace

bool TMSDebugger::CheckPrerequisites() {
    // Disconnect sets this flag and ResetSession leaves it alone, so it has to be cleared here, or
    // the new session would ignore its breaks.
    BreakState().IgnoreBreaks = false;
    ResetSession();
    if (!THtmlDebugger::CheckPrerequisites()) return false;
    // Either interface is enough for StartUp, so the repair runs only when both are missing. After
    // it, only the program provider counts, and without one the start is refused.
    if (!NoDebug && !IsProgramProviderAvailable(true) && !IsMachineDebugManagerAvailable(true)) {
        RepairPdmRegistration();
        if (!IsProgramProviderAvailable(false)) return false;
        PauseMs(MSDebuggerHooks().ProviderPauseMs);
    }
    // Back to the default for each run; BuildCommandLine turns it on for HTML applications.
    RunInJob = false;
    SetPathsManager(std::make_unique<TMSPathManager>());
    return true;
}

// ---- command line ----

bool TMSDebugger::CheckWSHVersion() {
    // Only .wsf files have a version requirement, so other script files pass without a lookup. For
    // a .wsf file, "5.8" passes, while "5.1" shows the message and gives false.
    if (!SameText(GetFileExt(MainFile), ".wsf")) return true;
    std::string version;
    GetWSHVersion(version);
    if (CompareVersions(version, "5.6") >= 0) return true;
    DebugShowMessageDlg("Windows Script Host version \"5.6\" or higher is necessary", dbgMtError,
                        dbgMbOK | dbgMbHelp, kHelpContextMissingHost);
    return false;
}

namespace {

std::string FindHtaHost() {
    const TScriptHostHooks& hooks = ScriptHostHooks();
    std::error_code ec;
    // The system folder is tried before the Windows folder. A folder callback that is unset or
    // returns an empty text is skipped, and an empty result means no host was found.
    for (const auto& folder : {hooks.SystemFolder, hooks.WindowsFolder}) {
        if (!folder) continue;
        const std::string dir = folder();
        if (dir.empty()) continue;
        const std::string path = IncludeTrailingPathDelimiter(dir) + "mshta.exe";
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return std::string();
}

void ShowMissingHost(const std::string& hostExe) {
    DebugShowMessageDlg(MissingHostMessage(hostExe), dbgMtError, dbgMbOK | dbgMbHelp, kHelpContextMissingHost);
}

}  // namespace

// Turns the chosen command and main file into Exe, Params, DocumentName and the break mode. It
// needs the state that CheckPrerequisites has just reset. False means the run cannot start;
// failing to create the script UI object throws instead.
bool TMSDebugger::BuildCommandLine() {
    const bool debugging = !NoDebug;
    // Saved now because Params is overwritten below, and the script host's line needs the user's
    // text again.
    const std::string userParams = Params;
    // All page types are folded into 3, so the switch below needs one case for them; other types
    // keep their number.
    HostKind = IsHtmlFileType(Command.FileType) ? 3 : Command.FileType;
    const bool scriptHost = HostKind == 7 || HostKind == 10 || HostKind == 11;
    int32_t hostId = 0;
    std::string hostPath;
    if (scriptHost) {
        // The host is looked for first: without one, neither its version nor anything else matters.
        hostId = SameText(Command.Exe, "wscript") || SameText(ExtractFileNameOnly(Command.Exe), "wscript") ? 1 : 0;
        hostPath = GetScriptHostPath(hostId == 0);
        if (hostPath.empty()) {
            ShowMissingHost(hostId == 0 ? "cscript.exe" : "wscript.exe");
            return false;
        }
    }
    // A failed version check does not return at once: the remaining fields are still filled in,
    // and the result is given back at the end.
    bool result = CheckWSHVersion();
    // The host starts stopped, which lets StartUp list the existing applications before the host
    // can add its own. StartUp tests this flag and later resumes the host.
    if (debugging) CreationFlags = CREATE_SUSPENDED;
    MainFileW = UTF8ToWide(MainFile);
    FileUrl = UTF8ToWide(StartUrl.empty() ? Url : StartUrl);
    const std::string quoted = "\"" + MainFile + "\"";
    TBreakState& s = BreakState();
    switch (HostKind) {
        case 3:
        case 6: {
            SwitchIEScriptDebugger(true);
            PageHasScriptBlocks = true;
            ReadScriptBlocks(*this);
            Params = quoted;
            if (HostKind == 6) {
                const std::string host = FindHtaHost();
                if (host.empty()) {
                    ShowMissingHost("mshta.exe");
                    return false;
                }
                FileUrl = UTF8ToWide(FileNameToURL(MainFile, true, true));
                // StartUp falls back to finding a new application by DocumentName, so for an HTML
                // application it has to be the file's URL.
                DocumentName = FileUrl;
                Exe = host;
                RunInJob = true;
            } else if (Command.Id == 101) {
                // Edge gets the bare path unless it contains a space: "page.htm" goes as it is,
                // "my page.htm" goes in quotes.
                Params = MainFile.find(' ') != std::string::npos ? quoted : MainFile;
            } else {
                Exe = "ie";
            }
            break;
        }
        case 7:
            s.BlockMode = true;
            if (!ReadScriptBlocks(*this)) return false;
            // The name is built from the first block's language, with VBScript standing in when
            // there is no block or no language: a first block in JScript gives "JScript - script
            // block".
            DocumentName = ScriptBlocks.empty() || ScriptBlocks.front().Language.empty()
                               ? u"VBScript"
                               : ScriptBlocks.front().Language;
            DocumentName += u" - script block";
            break;
        case 10:
        case 11:
            // Script files may use their breakpoints at once. ResetBreakState clears this flag, so
            // it must not run between here and the start.
            BreakpointsArmed = true;
            DocumentName = UTF8ToWide(GetFileName(MainFile));
            s.ScriptFileMode = true;
            break;
        default:
            return false;
    }
    if (scriptHost) {
        // The id is aligned with the host that was really chosen, so Command and Exe agree. The
        // ids match those given in GetCommands: 0 for cscript, 1 for wscript.
        Command.Id = hostId;
        Exe = hostPath;
        Params = quoted;
        // The script comes first, then the user's parameters, then the host's own switches. For
        // a.vbs with parameter x, debugged under cscript, the result is "a.vbs" x //D //Logo;
        // wscript without debugging gets just "a.vbs" x.
        Params += " " + userParams;
        if (debugging) Params += " //D";
        if (hostId == 0) Params += " //Logo";
    }
    // Kept until ReleaseSession, so a second call in the same session reuses it. AttachApplication
    // later passes this object to the application as its debugger.
    if (debugging && !ScriptUI) {
        std::shared_ptr<IComObject> object;
        // The program's own class object (registered at start) serves it in this process.
        const HRESULT hr = CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                            IID_IUnknown, object);
        if (Failed(hr) || !object) throw std::runtime_error(ComResultText(hr));
        ScriptUI = object;
        if (auto* control = dynamic_cast<IScriptUIControl*>(object.get()))
            control->SetNotifyWindow(MessageWindow->Handle());
    }
    return result;
}

// ---- attach ----

bool TMSDebugger::ResumeHost() { return SignalHost(SIGCONT); }
bool TMSDebugger::SuspendHost() { return SignalHost(SIGSTOP); }

bool TMSDebugger::SignalHost(int signal) {
    // The guard matters beyond a missing launcher: kill with 0 would signal this program's own
    // process group, and with -1 every process it may signal.
    if (!Launcher || Launcher->ProcessId <= 0) return false;
    const pid_t pid = Launcher->ProcessId;
    // The host's own group when it leads one (a job), else the host alone.
    if (::getpgid(pid) == pid) return ::kill(-pid, signal) == 0;
    return ::kill(pid, signal) == 0;
}

namespace {

// The process's state letter from /proc ('T': stopped); 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return 0;
    // The command name stands in parentheses and may itself contain spaces or parentheses, so the
    // last one is searched for. In "123 (a b) T" it is at index 8 and the state letter two further
    // on, at 10.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

}  // namespace

// Connects the script UI object to the application. On failure Application is left null, which
// Disconnect and BeforeReload take as "nothing to resume". The break is requested after the
// connect, so that there is a debugger to receive it.
bool TMSDebugger::AttachApplication(const std::shared_ptr<IRemoteDebugApplication>& application, bool causeBreak) {
    Application = application;
    auto debugger = std::dynamic_pointer_cast<IApplicationDebugger>(ScriptUI);
    if (!Application || !debugger || Failed(Application->ConnectDebugger(debugger))) {
        Application.reset();
        return false;
    }
    if (causeBreak) Application->CauseBreak();
    if (EventHandler) EventHandler->AdviseApplicationNodes();
    return true;
}

void TMSDebugger::ConnectLater(std::function<void(bool connected)> done) {
    // One start-up at a time: an earlier one is cancelled before its handle is replaced.
    CancelStartUp();
    FStartUp = TDebugStartUp::Start([this](TDebugStartUp& s) { return StartUp(s); },
                                    [this, done = std::move(done)](bool ok) {
                                        // Cleared before done runs, so that done may start or
                                        // cancel a connection without meeting the finished one.
                                        FStartUp.reset();
                                        done(ok);
                                    });
}

void TMSDebugger::CancelStartUp() {
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
}

// The start-up thread: the waits for the host and its application. The host's calls arrive through
// the main thread's queue, which runs between the steps.
bool TMSDebugger::StartUp(TDebugStartUp& s) {
    std::shared_ptr<IDebugProgramProvider2> provider;
    std::shared_ptr<IMachineDebugManager> mdm;
    bool hasProvider = false, available = false, suspended = false, edge = false;
    pid_t pid = 0;
    int connectLimitMs = 0, edgeLimitMs = 0;
    std::string target;
    // The members are read in one step on the main thread and copied to locals, which are all that
    // the waits between the steps use. The machine debug manager is asked for only without a
    // provider, so mdm is null whenever hasProvider is true.
    if (!s.Main([&] {
            Application.reset();
            hasProvider = CreateProgramProvider(provider, true);
            available = hasProvider || CreateMachineDebugManager(mdm, true);
            pid = Launcher ? Launcher->ProcessId : 0;
            suspended = pid > 0 && (CreationFlags & CREATE_SUSPENDED);
            edge = Command.FileType == 3 && Command.Id == 101;
            target = StartUrl.empty() ? MainFile : StartUrl;
            connectLimitMs = MSDebuggerHooks().ConnectLimitMs;
            edgeLimitMs = MSDebuggerHooks().EdgeConnectLimitMs;
        }) ||
        !available)
        return false;
    // The host stops itself right after its start; a resume sent before that would be lost.
    if (suspended) {
        s.WaitUntil(
            [pid] {
                const char state = ProcessState(pid);
                // Besides the stopped states T and t, a vanished process (0) and a zombie (Z) end
                // the wait, since neither will stop any more.
                return state == 'T' || state == 't' || state == 0 || state == 'Z';
            },
            2000);
        if (s.Cancelled()) return false;
    }
    TRDAInfoArray before;
    int expected = 0;
    if (!s.Main([&] {
            // Listed while a suspended host is still stopped, so its own application cannot be
            // among them. With two applications listed, expected is 3, and reaching that count
            // signals the new one.
            ListApplications(before);
            expected = static_cast<int>(before.size()) + 1;
            if (const auto& launched = MSDebuggerHooks().HostLaunched) launched(static_cast<int>(pid));
        }))
        return false;
    bool ok = false;
    // A step that failed: no application, the host goes on.
    const auto fail = [&] {
        s.Main([this] {
            Application.reset();
            ResumeHost();
        });
        return false;
    };
    const uint64_t start = GetTickCount64Safe();
    if (edge) {
        // Polls about every 50 ms until the page's application appears, the limit passes or the
        // start-up is cancelled. A page that is found but cannot be attached ends the loop as
        // well, with false.
        for (;;) {
            bool found = false;
            if (!s.Main([&] {
                    std::shared_ptr<IRemoteDebugApplication> page;
                    found = WaitForPageDebugApplication(target, page, false, 0) && page;
                    if (found) ok = AttachApplication(page, false);
                }))
                return fail();
            if (found) return ok;
            if (GetTickCount64Safe() - start >= static_cast<uint64_t>(edgeLimitMs) || !s.Sleep(50)) return false;
        }
    }
    std::shared_ptr<IRemoteDebugApplication> found;
    bool gone = false, seen = false;
    // The host has to run now to create its application; the loop below stops it again when that
    // is seen.
    if (!s.Main([this] { ResumeHost(); })) return fail();
    while (GetTickCount64Safe() - start < static_cast<uint64_t>(connectLimitMs)) {
        if (!s.Main([&] {
                if (IsDebuggeeGone()) {
                    gone = true;
                    return;
                }
                if (hasProvider) {
                    AD_PROCESS_ID id;
                    id.ProcessIdType = AD_PROCESS_ID_SYSTEM;
                    id.dwProcessId = static_cast<std::uint32_t>(pid);
                    PROVIDER_PROCESS_DATA data;
                    const std::uint32_t flags = PFLAG_DEBUGGEE | PFLAG_ATTACHED_TO_DEBUGGEE | PFLAG_GET_PROGRAM_NODES;
                    // An error and an empty node list both count as "not yet", and the loop asks
                    // again after a short sleep.
                    if (Failed(provider->GetProviderProcessData(flags, nullptr, id, ScriptEngineFilter(), data)) ||
                        data.ProgramNodes.empty())
                        return;
                    // Set before the interface is fetched, so the polling ends even if the node
                    // yields no application; the attach is then skipped and the host goes on.
                    seen = true;
                    SuspendHost();
                    if (auto node = std::dynamic_pointer_cast<IDebugProviderProgramNode2>(data.ProgramNodes[0])) {
                        std::shared_ptr<IComObject> obj;
                        if (Succeeded(node->UnmarshalDebuggeeInterface(IID_IRemoteDebugApplication, obj)))
                            found = std::dynamic_pointer_cast<IRemoteDebugApplication>(obj);
                    }
                } else if (Application || CountApplications(mdm) >= expected) {
                    // The application may already have been set by a call from the host that ran
                    // between two steps. It is moved to found, so that AttachApplication sets the
                    // member anew; otherwise the list taken before the start and the document name
                    // identify it.
                    seen = true;
                    SuspendHost();
                    found = Application;
                    Application.reset();
                    if (!found) FindNewApplication(found, WideToUTF8(DocumentName), before);
                }
            }))
            return fail();
        // With the host gone there is nothing to resume, so fail is not used here.
        if (gone) return false;
        if (seen || !s.Sleep(10)) break;
    }
    if (s.Cancelled()) return false;
    if (!s.Main([&] {
            // The host is let go before the attach, because a stopped process cannot answer the
            // connect. Asking for a break during the attach then halts the script again.
            ResumeHost();
            if (found) ok = AttachApplication(found, true);
            if (!ok) ResumeHost();
        }))
        return fail();
    return ok;
}

bool TMSDebugger::Disconnect() {
    CancelStartUp();
    // Set before the resume below, so that breaks reported while the host runs on are ignored. It
    // stays set until the next CheckPrerequisites.
    BreakState().IgnoreBreaks = true;
    if (Application) {
        // The breakpoints go before the host is resumed, or it could stop at the next one with the
        // debugger leaving.
        RemoveAllBreakpoints();
        if (Paused.load())
            Application->ResumeFromBreakPoint(BreakState().BreakThread, BREAKRESUMEACTION_CONTINUE,
                                              ERRORRESUMEACTION_SkipErrorStatement);
    }
    return true;
}

void TMSDebugger::AfterStop() { THtmlDebugger::AfterStop(); }

void TMSDebugger::AfterProcessEnd() {
    THtmlDebugger::AfterProcessEnd();
    // Cancelling before the release keeps a late start-up step from setting Application again
    // after ReleaseSession has dropped it.
    CancelStartUp();
    AbortEvaluations();
    ResetSession();
    ReleaseSession();
}

// ---- reload ----

void TMSDebugger::BeforeReload() {
    if (Application)
        Application->ResumeFromBreakPoint(BreakState().BreakThread, BREAKRESUMEACTION_CONTINUE,
                                          ERRORRESUMEACTION_SkipErrorStatement);
}

void TMSDebugger::Reload() {
    THtmlDebugger::Reload();
    const pid_t pid = Launcher ? Launcher->ProcessId : 0;
    // A host halted at a break would not get round to reloading, so it is let go first.
    BeforeReload();
    if (Command.FileType != 6) {
        RunIEActionsThread(static_cast<std::uint32_t>(pid), 0);
        return;
    }
    // mshta reloads on F5 in its own window, and only while that window has the focus.
    std::shared_ptr<IDesktopWindows> desktop = DesktopWindows();
    if (!desktop || pid <= 0) return;
    TWinHandle window = 0;
    for (TWinHandle w : desktop->TopLevelWindows())
        if (desktop->WindowProcessId(w) == static_cast<std::uint32_t>(pid)) {
            window = w;
            break;
        }
    if (!window) return;
    // The pauses run on a thread of their own; the window is looked at and the keys sent on the main thread.
    const int pause = MSDebuggerHooks().ReloadKeyPauseMs;
    TDebugStartUp::Start(
        [desktop, window, pause](TDebugStartUp& s) {
            // Everything is captured by value, so the thread does not depend on the debugger. The
            // focus is checked in the same step that presses the key, leaving no pause in between.
            // The release follows 10 ms later, and only if the key was pressed.
            bool focused = false;
            if (!s.Sleep(pause) || !s.Main([&] {
                    focused = desktop->ForegroundWindow() == window;
                    if (focused) desktop->SendKeyPress(window, kVirtualKeyF5, true);
                }))
                return false;
            return focused && s.Sleep(10) && s.Main([&] { desktop->SendKeyPress(window, kVirtualKeyF5, false); });
        },
        nullptr);
}

// Shared by the start and the end of a session through ResetSession. Line -1 and block -1 mean
// "none yet", as 0 is a valid block index, while both depths start at 1. IgnoreBreaks is left out
// on purpose of the reset, since Disconnect needs it to last beyond the session.
void TMSDebugger::ResetBreakState() {
    TBreakState& s = BreakState();
    Paused.store(false);
    BreakpointsPlanted = false;
    FirstStop = true;
    BreakpointsArmed = false;
    ArmTime = 0;
    LastStopLine = 0;
    StopDepth = 1;
    s.BreakDepth = 1;
    s.BreakLocation.Line = -1;
    s.BreakLocation.Column = 1;
    PreviousLocationFile.clear();
    AutoContinueCount = 0;
    PreviousBlock = -1;
    CurrentBlock = -1;
}

// Adds the document's data to the break state. BuildCommandLine sets the modes and reads the
// blocks again, so calling this after it would lose them.
void TMSDebugger::ResetSession() {
    ResetBreakState();
    PageHasScriptBlocks = false;
    FileUrl.clear();
    ScriptBlocks.clear();
    BreakState().BlockMode = false;
    BreakState().ScriptFileMode = false;
}

void RegisterMSDebugger() {
    // A second call does nothing while an instance is registered, which avoids a duplicate in the
    // manager.
    if (gMSDebugger) return;
    auto debugger = std::make_unique<TMSDebugger>();
    // The plain pointer is taken before the move, as the unique_ptr is empty afterwards.
    TMSDebugger* d = debugger.get();
    TDebuggerManager& manager = DebuggerManager();
    manager.RegisterDebugger(std::move(debugger));
    // Both names lead to the same instance, so script hosts and pages share one back-end and one
    // session state.
    manager.AddDebuggerName("wsh", d);
    manager.AddDebuggerName("ie", d);
    gMSDebugger = d;
    SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
    // Registered under the address of the global, not the instance, so the destructor's
    // UnregisterAppEventObject(this) does not match it. The callback uses no instance and can
    // outlive one.
    RegisterAppEvent(AppEventSettingsSaved, AppEventProc(&gMSDebugger, "ms.settingsSaved", [](void*, bool&, int&) {
                         RestoreIEScriptDebugger();
                     }));
}

// Null before RegisterMSDebugger has run and after the instance is destroyed.
TMSDebugger* MSDebugger() { return gMSDebugger; }

}  // namespace orvik
