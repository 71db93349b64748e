// The Firefox 33 to 39 back-end: the extension in the debug profile, its requests, its events and
// the keep-alive.
#include "debug/firefox/ff_debugger33.h"

#include <unistd.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "codemodel/items/code_items.h"
#include "debug/files/debug_files.h"
#include "debug/firefox/ff_debugger.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/paths/paths_manager.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/net/http.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "foundation/text/text_scan.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Set by RegisterFirefox33Debugger and not owned: the manager owns the object. The destructor
// clears it only for the registered instance, so destroying a NewInstance copy leaves it alone.
TFFDebugger33* gFirefox33 = nullptr;

// Separates the fields of requests, answers and events. Two characters long, which
// SendExtensionRequest relies on when it skips it with "sep + 2".
const char* const kSep = "\n\v";

// Puts exactly one space between Params and Arg, or none when Params is empty: "-a" and "-b" give
// "-a -b", and "-a " and "-b" give the same.
std::string AppendArg(const std::string& params, const std::string& arg) {
    if (params.empty()) return arg;
    if (params.back() == ' ') return params + arg;
    return params + " " + arg;
}

// "true"/"false" in any case, or a number (not 0 is true); anything else is false.
bool TextToBool(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    std::string lower;
    for (char c : t) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // The number must use up the whole text: "-1" is true, "0" is false, and "12x" is false
    // because the scan stops at the "x".
    return end && *end == 0 && v != 0;
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

}  // namespace

// The request thread: the extension's requests, one at a time in the order asked, each answered
// on the main thread in that order.
class TFF33Channel : public std::enable_shared_from_this<TFF33Channel> {
public:
    // One request with everything the thread needs, copied on the main thread, so that the thread
    // reads no field of the back-end.
    struct TJob {
        std::string BaseUrl;
        int Cmd = 0;
        std::string Data;
        bool InBody = false;
        bool Gone = false;  // the debuggee was gone when it was asked
        TFFDebugger33::TFF33Done Done;
    };
    // The thread itself holds only a weak reference, so it never destroys the channel and the join
    // in Stop never waits for its own thread.
    ~TFF33Channel() { Stop(); }
    // Main thread.
    void Add(TJob job) {
        // Counts a request until its answer is delivered on the main thread, so queued, running
        // and answered but undelivered ones are all included. Both ends change it on the main
        // thread, hence no lock.
        ++Pending;
        {
            std::lock_guard lock(FLock);
            // The thread starts with the first request. It blocks on FLock until the job below is
            // in the queue, so it cannot miss it.
            if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
            FJobs.push_back(std::move(job));
        }
        FWake.notify_one();
    }
    // Final, as FQuit is not cleared again. Jobs still queued are dropped without a call of their
    // Done; the one in flight sees FQuit through its cancel check, and the join waits for it to
    // return.
    void Stop() {
        {
            std::lock_guard lock(FLock);
            FQuit = true;
            FJobs.clear();
        }
        FWake.notify_one();
        if (FThread.joinable()) FThread.join();
    }
    // Set once the debuggee is gone, cleared by a new connection.
    std::atomic<bool> Gone{false};
    size_t Pending = 0;  // main thread only

private:
    void Run() {
        THttpClient client;
        for (;;) {
            // The job is moved out under the lock and sent after it is released, so Add on the
            // main thread does not wait for the network. FQuit is tested before the queue, so
            // nothing left over is sent.
            TJob job;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
                if (FQuit) return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            std::string reply;
            // The cancel check runs on this thread, so it reads only the job's own flag and two
            // atomics. A request given up this way still gets its Done, with ok false.
            const bool ok = TFFDebugger33::SendExtensionRequest(client, job.BaseUrl, job.Cmd, job.Data, job.InBody, reply,
                                                                [this, &job] { return job.Gone || Gone.load() || FQuit.load(); });
            // A weak reference, because the answer may be delivered after the back-end and its
            // channel are gone. Done functions capture the back-end's "this", so they must not run
            // then.
            std::weak_ptr<TFF33Channel> self = weak_from_this();
            TThread::ForceQueue(nullptr, [self, done = std::move(job.Done), ok, reply = std::move(reply)] {
                const std::shared_ptr<TFF33Channel> channel = self.lock();
                if (!channel) return;  // the back-end has gone
                // Reduced before Done runs, so Done sees a count without its own request. The
                // locked pointer keeps the channel alive during the call.
                --channel->Pending;
                if (done) done(ok, reply);
            });
        }
    }
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
    // Set under FLock, but also read by a request in flight, without it.
    std::atomic<bool> FQuit{false};
    std::thread FThread;
};

TFF33TestHooks& FF33TestHooks() {
    static TFF33TestHooks hooks;
    return hooks;
}

// Milliseconds of the steady clock, which changes of the system time do not move. The hook's
// offset lets tests pass the connect and quiet times without waiting.
uint64_t FF33Now() {
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    return uint64_t(ms + FF33TestHooks().ClockOffsetMs);
}

// ---- the message window and the launcher ---------------------------------------------------------

TFFMsgForm::TFFMsgForm(TFFDebugger33* owner) : TDebuggerMessageWindow(owner) {}

bool PostFFMessage(intptr_t id, intptr_t wParam) { return PostMessageTo(id, wParam); }

bool TFFSysCommand::BringToFront() {
    const bool ok = TMSSysCommand::BringToFront();
    // The extension is told whatever the base class achieved; the result is the base's alone.
    if (auto* ff = dynamic_cast<TFFDebugger33*>(Debugger)) ff->ExtensionCommand(220, "");
    return ok;
}

// ---- the back-end --------------------------------------------------------------------------------

TFFDebugger33::TFFDebugger33() : FChannel(std::make_shared<TFF33Channel>()) {
    Name = "ff33";
    MsgForm = std::make_unique<TFFMsgForm>(this);
    // Only a first value: ExtensionRequest and ConnectLater build it again from ExtensionPort, so
    // a port changed later takes effect.
    BaseUrl = ExtensionBaseUrl(ExtensionPort);
}

TFFDebugger33::~TFFDebugger33() {
    // The start-up goes first because its functions capture this object. Stop then joins the
    // request thread before the fields it could lead back to are destroyed.
    CancelStartUp();
    if (gFirefox33 == this) gFirefox33 = nullptr;
    MsgForm.reset();
    // the answers still on their way are dropped with it
    FChannel->Stop();
    FChannel.reset();
}

std::unique_ptr<TCustomDebugger> TFFDebugger33::NewInstance() const { return std::make_unique<TFFDebugger33>(); }

std::string TFFDebugger33::ExtensionBaseUrl(int port) {
    // The address ends in "?", so a request's text is appended directly as the query.
    return "http://127.0.0.1:" + std::to_string(port) + "/dbg?";
}

// Bytes outside the printable ASCII range, spaces and "#" become "%XX"; a UTF-8 character is
// escaped byte by byte. For example "5", the separator and "a b" become "5%0A%0Ba%20b". "%" stays
// as it is, so text already passed through SpacesToPercent20 is not escaped twice.
std::string TFFDebugger33::EncodeRequestText(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // "#" would end the query
        if (c < 0x21 || c > 0x7E || c == '#') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// ---- requests ----

bool TFFDebugger33::SendExtensionRequest(THttpClient& client, const std::string& baseUrl, int cmd,
                                         const std::string& data, bool inBody, std::string& reply,
                                         const std::function<bool()>& cancelled) {
    // Sends "<cmd>" or "<cmd><kSep><data>" and expects "<status><kSep><text>". A true result needs
    // the status "OK", but the reply is filled for other statuses too, which DoEvaluateText uses
    // to show the error text.
    reply.clear();
    std::string text = std::to_string(cmd);
    if (!data.empty()) text += kSep + data;
    std::string response;
    // In the body the text goes out unescaped; in the query it must be encoded first.
    const bool ok = inBody ? GetUrl(baseUrl, response, 1000, &client, false, cancelled, text)
                           : GetUrl(baseUrl + EncodeRequestText(text), response, 1000, &client, false, cancelled);
    if (!ok) return false;
    const size_t sep = response.find(kSep);
    // Without a separator the whole response is the status, so a bare "OK" succeeds with an empty
    // reply.
    const std::string status = Trim(response.substr(0, sep));
    if (sep != std::string::npos) reply = TrimLeft(response.substr(sep + 2));
    return status == "OK";
}

// Main thread only. Requests are answered in the order of these calls, which callers depend on,
// for instance to have breakpoints set before a resume.
void TFFDebugger33::ExtensionRequest(int cmd, const std::string& data, bool inBody, TFF33Done done) {
    BaseUrl = ExtensionBaseUrl(ExtensionPort);
    TFF33Channel::TJob job;
    job.BaseUrl = BaseUrl;
    job.Cmd = cmd;
    job.Data = data;
    job.InBody = inBody;
    // Kept with the job, since a new connection clears the channel's Gone: a request asked after
    // the old browser went stays cancelled even then.
    job.Gone = IsDebuggeeGone();
    job.Done = std::move(done);
    FChannel->Add(std::move(job));
}

size_t TFFDebugger33::RequestsPending() const { return FChannel->Pending; }

void TFFDebugger33::FileToUrl(const std::string& fileName, std::string& url) { PathsManager->MapFileToUrl(fileName, url); }

// Takes name, value, type, a flag for Kind 1 and a flag for children, in that order; more fields
// are ignored. With values "x", "5", "number", "1", "0", Kind becomes 1 and HasChildren false.
// Fewer than five fields leave Info untouched.
bool TFFDebugger33::ParsePropertyLine(const std::string& text, TDebugPropertyInfo& info) {
    std::vector<std::string> fields;
    SplitStr(text, kSep, fields);
    if (fields.size() < 5) return false;
    info.Name = fields[0];
    info.Value = fields[1];
    info.TypeName = fields[2];
    if (TextToBool(fields[3])) info.Kind = 1;
    info.HasChildren = TextToBool(fields[4]);
    return true;
}

// The extension gets a pending break request as the "1" of command 4, so a pause asked for
// meanwhile travels with the resume.
void TFFDebugger33::ResumeAfterEvent() { DoResume(BreakRequested); }

// ---- operations ----------------------------------------------------------------------------------

void TFFDebugger33::DoStepInto() { ExtensionCommand(9, ""); }
void TFFDebugger33::DoStepOver() { ExtensionCommand(10, ""); }
void TFFDebugger33::DoStepOut() { ExtensionCommand(11, ""); }
void TFFDebugger33::DoPause() { ExtensionCommand(3, ""); }
void TFFDebugger33::DoResume(bool flag) { ExtensionCommand(4, flag ? "1" : ""); }

bool TFFDebugger33::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    // True means only that the request was queued. Use SetBreakpointAsync to learn whether the
    // extension took the breakpoint.
    SetBreakpointAsync(fileName, line, column, enable, nullptr);
    return true;
}

void TFFDebugger33::SetBreakpointAsync(const std::string& fileName, int line, int, bool enable, TBreakpointSet done) {
    std::string url;
    FileToUrl(fileName, url);
    // Done is optional and is called on the main thread with the extension's verdict. The column
    // is not sent: the request holds just the URL and the line.
    ExtensionRequest(enable ? 5 : 6, url + kSep + std::to_string(line), false, [done](bool ok, const std::string&) {
        if (done) done(ok);
    });
}

void TFFDebugger33::DoRemoveBreakpoints(const std::string& fileName) {
    std::string url;
    FileToUrl(fileName, url);
    ExtensionCommand(7, url);
}

void TFFDebugger33::DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) {
    text.clear();
    // The text comes only through the callback, so without one nothing is sent and Text stays
    // empty.
    if (!request || !request->Callback) return;
    request->Pending = true;
    // a failed evaluation shows the extension's text
    ExtensionRequest(12, expr, false, [expr, tag = request->Tag, callback = request->Callback](bool, const std::string& reply) {
        TDebugPropertyInfo info;
        info.Name = expr;
        info.Value = reply;
        callback(tag, {info});
    });
}

bool TFFDebugger33::ExecuteScript(const std::string& script) {
    // counts whatever the answer
    ExtensionRequest(12, script, true);
    return true;
}

bool TFFDebugger33::DoEvaluate(const std::string& expr, TDebugPropertyInfo&, TDebugAsyncRequest* request) {
    if (!request || !request->Callback) return false;
    request->Pending = true;
    ExtensionRequest(14, expr, false, [tag = request->Tag, callback = request->Callback](bool ok, const std::string& reply) {
        TDebugPropertyInfo info;
        // A failed request and a malformed answer both call back with an empty list, so the caller
        // is not left waiting for either.
        if (ok && ParsePropertyLine(reply, info)) callback(tag, {info});
        else callback(tag, {});
    });
    return true;
}

bool TFFDebugger33::DoGetVariables(const std::string& path, TDebugPropertyInfoArray&, bool, TDebugAsyncRequest* request) {
    if (!request || !request->Callback) return false;
    request->Pending = true;
    ExtensionRequest(15, path, false, [tag = request->Tag, callback = request->Callback](bool ok, const std::string& reply) {
        TDebugPropertyInfoArray vars;
        if (ok) {
            std::vector<std::string> parts;
            // Variables are divided first and their fields after that. The order matters because
            // the longer separator begins with the field separator. Empty or incomplete parts are
            // skipped and the rest kept.
            SplitStr(reply, "\n\v\f\r", parts);
            for (const std::string& part : parts) {
                TDebugPropertyInfo info;
                if (!part.empty() && ParsePropertyLine(part, info)) vars.push_back(info);
            }
        }
        callback(tag, vars);
    });
    return true;
}

TSysCommandClass TFFDebugger33::LauncherClass() {
    // The default launcher does not send command 220 when the browser is brought to the front;
    // TFFSysCommand does.
    if (Command.Id == 100) return DefaultLauncherClass();
    return &NewSysCommand<TFFSysCommand>;
}

bool TFFDebugger33::CanReload() { return IsHtmlFileType(Command.FileType); }

bool TFFDebugger33::CheckPrerequisites() {
    if (!THtmlDebugger::CheckPrerequisites()) return false;
    Options.Include(TDebuggerOption::RefreshResendsBreakpoints);
    const std::string full = Exe.empty() ? std::string() : ResolveProgramPath(Exe);
    if (full.empty()) {
        OfferFirefoxDownload(Exe);
        return false;
    }
    // The full path replaces the configured one here, before the profile folder is chosen, the
    // version looked up and the path written to "orvik.cfg", so that all of them use the same
    // program.
    Exe = full;
    return true;
}

// The program that last used this profile, as BuildCommandLine wrote it; empty when there is no
// such file.
std::string TFFDebugger33::ConfiguredProgram(const std::string& profileFolder) {
    const std::string configFile = IncludeTrailingPathDelimiter(profileFolder) + "orvik.cfg";
    return CheckFileExists(configFile) ? Trim(ReadWholeFile(configFile)) : std::string();
}

void TFFDebugger33::BeforeLaunchLater(std::function<void(bool ready)> ready) {
    CancelStartUp();
    // the browser of an earlier session holds the profile: it is ended, and given up to 2 s to go
    std::function<bool(TDebugStartUp&)> wait;
    if (BrowserProcess && IsProcessRunning(BrowserProcess)) {
        TerminateProcessHandle(BrowserProcess, 1);
        wait = [this](TDebugStartUp& s) {
            // 200 rounds of 10 ms make the 2 s. A browser still running after that does not stop
            // the launch: the function returns true all the same.
            for (int i = 0; i < 200; ++i) {
                bool ended = true;
                // The handle is read on the main thread because AfterProcessEnd may clear it
                // there. A cleared handle counts as ended.
                if (!s.Main([&] {
                        int exitCode = 0;
                        ended = !BrowserProcess || GetProcessExitCode(BrowserProcess, exitCode);
                    }))
                    return false;
                if (ended) break;
                if (!s.Sleep(10)) return false;
            }
            return true;
        };
    }
    std::string profile;
    GetProfileFolder(Exe, "ffdbg", profile);
    // The stored program's version is asked for too, so that BuildCommandLine can compare the two
    // without waiting.
    std::vector<std::string> programs{Exe};
    if (const std::string stored = ConfiguredProgram(profile); !stored.empty()) programs.push_back(stored);
    FStartUp = FindFirefoxVersions(programs, std::move(wait), FLaunchVersions, [this, ready = std::move(ready)](bool ok) {
        // Cleared before the call, since Ready may lead to a new start-up, which a later reset
        // would drop.
        FStartUp.reset();
        ready(ok);
    });
}

bool TFFDebugger33::BuildCommandLine() {
    int version = FLaunchVersions.Of(Exe);
    // An unknown version counts as 40, so it takes the branch to the "firefox_40" configuration
    // below. Only 33 to 39 get past both checks.
    if (version == 0) version = 40;
    if (version <= 32) {
        ShowErrorBox("Version 33 and higher only supported");
        return false;
    }
    if (version >= 40) {
        OpenDebugEngineConfig("firefox_40", Command);
        return false;
    }
    GetProfileFolder(Exe, "ffdbg", ProfileFolder);
    const std::string profile = IncludeTrailingPathDelimiter(ProfileFolder);
    const std::string extensionsFolder = profile + "extensions";
    const std::string addonFolder = extensionsFolder + "/" + ffExtensionAddonId;
    const std::string addonPackage = addonFolder + ".xpi";
    const std::string configFile = profile + "orvik.cfg";
    const std::string sourcePackage = GetDataFolder() + "qxdebugger.xpi";

    int storedVersion = 0;
    if (const std::string stored = ConfiguredProgram(ProfileFolder); !stored.empty())
        storedVersion = FLaunchVersions.Of(stored);
    // The profile was last used with another version, for example 34 and now 38: the installed
    // extension, unpacked or packed, is removed so that the steps below install it again. A stored
    // version of 0 (none or unknown) removes nothing.
    if (storedVersion != 0 && storedVersion != version) {
        if (CheckDirExists(addonFolder)) DeleteDir(addonFolder);
        else if (CheckFileExists(addonPackage)) ::unlink(addonPackage.c_str());
    }
    auto packageMissing = [&] {
        if (CheckFileExists(sourcePackage)) return false;
        ShowErrorBoxFmt("The Firefox debugger extension \"%s\" is missing.", {sourcePackage});
        return true;
    };
    // A profile that already has an "extensions" folder gets the package copied straight into it.
    if (CheckDirExists(extensionsFolder) && !CheckFileExists(addonPackage)) {
        if (packageMissing()) return false;
        CopyFileWithFlags(sourcePackage, addonPackage, cfReportErrors);
    }
    // With the extension in neither form, the browser itself is given the package on its command
    // line. The user is asked first, unless a connection was tried before.
    if (!CheckDirExists(addonFolder) && !CheckFileExists(addonPackage)) {
        if (packageMissing()) return false;
        if (!ConnectTried &&
            !ShowConfirmBox("To debug in FireFox you must install debugger extension. Extension will be installed in "
                            "separate profile.",
                            true))
            return false;
        // Makes ConnectLater use FirstWaitMs, as the extension is only now being installed.
        ConnectTried = false;
        Params = AppendArg(Params, "\"" + sourcePackage + "\"");
    }
    // Without "-no-remote" Firefox may hand over to an instance already running, which does not
    // use the debug profile. Options already present in Params are kept; the space after
    // "-profile" keeps longer option names from matching.
    if (Params.find("-no-remote") == std::string::npos) Params = AppendArg(Params, "-no-remote");
    if (Params.find("-profile ") == std::string::npos) Params = AppendArg(Params, "-profile \"" + ProfileFolder + "\"");
    ForceDirs(ProfileFolder);
    // Written last, so only a launch that passed all checks changes the program the next session
    // compares with.
    std::ofstream out(configFile, std::ios::binary | std::ios::trunc);
    out << Exe;
    return true;
}

void TFFDebugger33::CancelStartUp() {
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
}

void TFFDebugger33::ConnectLater(std::function<void(bool connected)> done) {
    CancelStartUp();
    Connected = false;
    // Kept apart from the launcher so that BeforeLaunchLater of a later session can still end this
    // browser.
    BrowserProcess = Launcher ? Launcher->ProcessHandle : TProcessHandle();
    FChannel->Gone.store(false);
    // Must be read before ConnectTried is set below, otherwise the first wait would never be used.
    const int timeout = ConnectTried ? FF33TestHooks().WaitMs : FF33TestHooks().FirstWaitMs;
    const int wait = FF33TestHooks().WaitMs;
    ConnectTried = true;
    BaseUrl = ExtensionBaseUrl(ExtensionPort);
    ConnectError = "The Firefox debugger extension does not answer at " + BaseUrl;
    const std::string window = std::to_string(MsgForm->Handle()) + kSep +
                               SpacesToPercent20(IncludeTrailingPathDelimiter(GetProgramFolder())) + "qxipc.dll";
    // The handshake runs on a start-up thread with its own client, not through the channel:
    // command 2 is repeated until accepted, 100 is sent once with its result ignored, and 102 is
    // repeated until accepted. Only then is the session connected.
    FStartUp = TDebugStartUp::Start(
        [this, baseUrl = BaseUrl, timeout, wait, window](TDebugStartUp& s) {
            THttpClient client;
            const auto cancelled = [&s] { return s.Cancelled(); };
            // asks Cmd until the extension takes it, the time is up or the debuggee is gone
            const auto waitFor = [&](int cmd, int ms) {
                // A negative time counts as 0. Even then one request is made, because the deadline
                // is tested after it.
                const uint64_t deadline = FF33Now() + uint64_t(std::max(ms, 0));
                for (;;) {
                    // Starts as true, so the wait ends unless the main thread really reported a
                    // living debuggee.
                    bool gone = true;
                    if (!s.Main([&] { gone = IsDebuggeeGone(); }) || gone) return false;
                    std::string reply;
                    if (SendExtensionRequest(client, baseUrl, cmd, "", false, reply, cancelled)) return true;
                    if (!s.Sleep(100) || FF33Now() > deadline) return false;
                }
            };
            if (!waitFor(2, timeout)) return false;
            std::string reply;
            SendExtensionRequest(client, baseUrl, 100, window, false, reply, cancelled);
            return waitFor(102, wait);
        },
        [this, done = std::move(done)](bool ok) {
            FStartUp.reset();
            if (ok) {
                // Connected comes first because HandleMessage ignores everything until then. The
                // fresh tick holds back the keep-alive, and the breakpoints are queued ahead of
                // the start URL so that the extension has them before it opens the page.
                Connected = true;
                LastMessageTick = FF33Now();
                SendAllBreakpoints();
                ExtensionCommand(200, SpacesToPercent20(StartUrl) + kSep + "1");
            }
            done(ok);
        });
}

bool TFFDebugger33::Disconnect() {
    CancelStartUp();
    const bool ok = THtmlDebugger::Disconnect();
    // The commands are queued, not awaited, and only for a browser still running. An event fetched
    // earlier whose answer comes after this is ignored, since Connected is false by then.
    if (Connected && Launcher && Launcher->IsRunning()) {
        ExtensionCommand(8, "");
        ExtensionCommand(101, "");
    }
    Connected = false;
    return ok;
}

void TFFDebugger33::AfterProcessEnd() {
    THtmlDebugger::AfterProcessEnd();
    // Makes a request in flight give up instead of waiting for a browser that has ended. The
    // process handle is cleared only if that process is really gone; otherwise the next launch has
    // to end it.
    FChannel->Gone.store(true);
    if (BrowserProcess && !IsProcessRunning(BrowserProcess)) BrowserProcess = TProcessHandle();
}

void TFFDebugger33::Reload() {
    THtmlDebugger::Reload();
    // Queue order matters: breakpoints first, then the resume of a paused page, and the reload
    // last, when the page can run again.
    SendAllBreakpoints();
    if (Paused.load()) Continue(false);
    ExtensionCommand(201, "");
}

void TFFDebugger33::OnPollTick(TObject* sender) {
    THtmlDebugger::OnPollTick(sender);
    if (Launcher && IsDebuggeeGone()) FChannel->Gone.store(true);
    // After QuietMs without a message, a keep-alive (16) and an event fetch (1) are handled as if
    // the window had received them, so an event whose message did not arrive is still picked up.
    if (Connected && FF33Now() - LastMessageTick > uint64_t(FF33TestHooks().QuietMs)) {
        TDebugMessage keepAlive;
        keepAlive.Msg = WM_USER;
        keepAlive.WParam = 16;
        HandleMessage(keepAlive);
        TDebugMessage fetch;
        fetch.Msg = WM_USER;
        fetch.WParam = 1;
        HandleMessage(fetch);
    }
}

void TFFDebugger33::HandleMessage(TDebugMessage& msg) {
    if (!Connected) return;
    if (msg.Msg != WM_USER) {
        THtmlDebugger::HandleMessage(msg);
        return;
    }
    // The keep-alive's own messages count too, so it repeats once per quiet period and not at
    // every tick.
    LastMessageTick = FF33Now();
    switch (msg.WParam) {
        case 1: {
            // The message only announces an event; command 1 fetches it. The message is copied
            // because the reference ends with this call, and the base class sees it only once the
            // event was handled.
            ExtensionRequest(1, "", false, [this, m = msg](bool ok, const std::string& event) mutable {
                if (!Connected || !ok || event.empty()) return;
                HandleEvent(event);
                PollFailures = 0;
                THtmlDebugger::HandleMessage(m);
            });
            return;
        }
        case 16: {
            // After 100 failed or empty answers the keep-alive is no longer sent, until a fetched
            // event or another message sets the count back to 0.
            if (PollFailures < 100)
                ExtensionRequest(16, "", false, [this](bool ok, const std::string& reply) {
                    if (!ok || reply.empty()) ++PollFailures;
                });
            return;
        }
        case 101:
            // Cleared before DoStopped, so a Disconnect that follows queues no closing commands.
            Connected = false;
            DoStopped();
            PollFailures = 0;
            THtmlDebugger::HandleMessage(msg);
            return;
        default:
            PollFailures = 0;
            THtmlDebugger::HandleMessage(msg);
            return;
    }
}

void TFFDebugger33::HandleEvent(const std::string& event) {
    std::vector<std::string> fields;
    SplitStr(event, kSep, fields);
    if (fields.empty()) return;
    const std::string& name = fields[0];
    if (name == "new_global") {
        if (fields.size() > 1 && !fields[1].empty()) {
            std::string file;
            PathsManager->MapUrlToFile(fields[1], file);
            // A reload counts as finished only when the new page maps to an existing local file.
            // The resume below is sent in every case.
            if (!file.empty() && CheckFileExists(file) && Status.Has(TDebuggerStatus::ReloadPending)) {
                Status.Exclude(TDebuggerStatus::ReloadPending);
                Status.Exclude(TDebuggerStatus::PausedAfterReload);
            }
        }
        ResumeAfterEvent();
    } else if (name == "ready" || name == "loop") {
        ResumeAfterEvent();
    } else if (name == "newscript") {
        // Breakpoints of each new script are queued before the resume, so they are in place when
        // the scripts run on. URLs without a local file are skipped.
        for (size_t i = 1; i < fields.size(); ++i) {
            std::string file;
            PathsManager->MapUrlToFile(fields[i], file);
            if (!file.empty()) SendBreakpointsOfFile(file);
        }
        ResumeAfterEvent();
    } else if (name == "bp") {
        // Needs the URL, line and depth. A stop reported while already paused is ignored. Unlike
        // the other events this one sends no resume.
        if (Paused.load() || fields.size() < 4) return;
        int depth = StrToIntDefault(Trim(fields[3]), 1);
        // a count the peer cannot mean: one frame
        if (depth < 0 || depth > 100000) depth = 1;
        // Sets only the number of frames: a depth of "3" gives three, while "-5" or an unreadable
        // text gives one.
        Location->Frames.resize(size_t(depth));
        std::string file;
        PathsManager->MapUrlToFile(fields[1], file);
        int line = StrToIntDefault(Trim(fields[2]), 0);
        // The event carries a line but no column.
        const int column = 1;
        if (MapLocation(file, line, column)) DoPaused(file, line, column, false);
    }
}

// ---- registration ----------------------------------------------------------------------------------

void RegisterFirefox33Debugger() {
    auto debugger = std::make_unique<TFFDebugger33>();
    // Taken before the move, after which the manager owns the object and the unique pointer is
    // empty.
    TFFDebugger33* d = debugger.get();
    TDebuggerManager& manager = DebuggerManager();
    manager.RegisterDebugger(std::move(debugger));
    manager.AddDebuggerName("firefox_33", d);
    gFirefox33 = d;
}

TFFDebugger33* Firefox33Debugger() { return gFirefox33; }

}  // namespace orvik
