// The Firefox back-end's launch side: the program's version, the debug profile, the command line,
// starting the browser, the connection and its greeting, the attach sequence (the tab's own attach
// before Firefox 75, its target from 75 on, the watcher of today's Firefox), the packet layer and
// the tab's events.
#include "debug/firefox/ff_debugger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "debug/files/debug_files.h"
#include "debug/firefox/firefox_prefs.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/framework/peer_activity.h"
#include "debug/html/html_debugger.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/assertions.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/net/socket.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/child_processes.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// Takes a Firefox session from the program's version and command line, through the browser's start
// and greeting, to an attached tab whose packets are routed on. Whatever has to wait runs on a
// start-up thread, which reaches the socket and the session in short steps through s.Main. An
// incoming packet is first offered to the requests waiting for an answer, and otherwise goes to a
// handler chosen by its sender's role in Actors. Page loads go through a queue of steps, so they
// follow the steps queued before them. Disconnect ends the start-up first, then drops the steps,
// then the waiting answers, and closes the socket last.
TFFDebugger40* gFirefox = nullptr;

// Taken from the steady clock, so a change of the system's time neither stretches nor cuts a wait.
// Just differences between two readings mean something.
uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string Quote(const std::string& s) { return FFJsonString(s); }

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

std::string AppendArg(const std::string& params, const std::string& arg) {
    if (params.empty()) return arg;
    return params + " " + arg;
}

// The leading number of Text ("153.9.0esr" -> 153); 0 when it starts with no digit.
int LeadingNumber(const std::string& text) {
    int n = 0;
    size_t i = 0;
    // The bound on n stops the loop before int can overflow: after five digits n is at most 99999,
    // so a sixth may follow but no seventh, and "1234567" gives 123456.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && n < 100000; ++i) n = n * 10 + (text[i] - '0');
    return i == 0 ? 0 : n;
}

}  // namespace

// A JSON string: quotes, backslashes and control characters escaped ("/" is left as it is).
std::string FFJsonString(const std::string& s) {
    std::string out = "\"";
    // Read as unsigned: with a signed char the bytes of UTF-8 text from 0x80 up would be negative,
    // pass the test for control characters and be escaped wrongly.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// One set of limits for the whole program. ConnectLater copies it when a start-up begins, so a
// later change does not reach a thread already running.
TFirefoxTestHooks& FirefoxTestHooks() {
    static TFirefoxTestHooks hooks;
    return hooks;
}

// ---- the program -----------------------------------------------------------------------------------

namespace {

std::string ProgramPath(const std::string& program) {
    return IsAbsolutePath(program) ? program : ResolveProgramPath(program);
}

}  // namespace

bool FirefoxIniVersion(const std::string& program, int& version) {
    version = 0;
    const std::string path = ProgramPath(program);
    if (path.empty()) return false;
    const std::string real = ResolveLinkedPath(path);
    // The folder of the link's target is tried first, since a program started through a link in a
    // bin folder has its application.ini beside the real file. A folder without the file just
    // fails to open, and the next one is tried.
    for (const std::string& exe : {real, path}) {
        std::ifstream in(GetFileDir(exe) + "/application.ini");
        std::string line;
        while (in && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("Version=", 0) == 0) {
                // Skips the eight characters of "Version=", so "Version=140.2.0" gives 140. The
                // result is true once the line exists, even if no digit follows and the version is
                // 0.
                version = LeadingNumber(line.substr(8));
                return true;
            }
        }
    }
    return false;
}

int FirefoxProgramVersion(const std::string& program) {
    int version = 0;
    // The file is preferred because reading it starts no process. Just when it gives nothing is
    // the program itself run with "--version".
    if (FirefoxIniVersion(program, version)) return version;
    const std::string path = ProgramPath(program);
    if (path.empty()) return 0;
    // it may take its time: never on the window's thread
    ORVIK_ASSERT(!IsMainThread());
    std::string output;
    RunProgramGetOutput(path, "--version", output, 3, std::string(), true);
    // Walks the output word by word and takes the first word that starts with a digit: "Mozilla
    // Firefox 128.5.0esr" gives 128. Output without such a word gives 0, which BuildCommandLine
    // treats as unknown.
    size_t i = 0;
    while (i < output.size()) {
        while (i < output.size() && static_cast<unsigned char>(output[i]) <= ' ') ++i;
        size_t e = i;
        while (e < output.size() && static_cast<unsigned char>(output[e]) > ' ') ++e;
        const std::string word = output.substr(i, e - i);
        if (!word.empty() && word[0] >= '0' && word[0] <= '9') return LeadingNumber(word);
        i = e;
    }
    return 0;
}

int TFirefoxLaunchVersions::Of(const std::string& program) const {
    for (const auto& [name, version] : Found)
        if (name == program) return version;
    // A program missing from Found may be run here, which must not happen on the main thread.
    // BeforeLaunchLater therefore fills Found for Exe before the command line is built.
    return FirefoxProgramVersion(program);
}

std::shared_ptr<TDebugStartUp> FindFirefoxVersions(const std::vector<std::string>& programs,
                                                   std::function<bool(TDebugStartUp&)> wait,
                                                   TFirefoxLaunchVersions& versions,
                                                   std::function<void(bool ready)> done) {
    versions.Found.clear();
    std::vector<std::string> ask;
    for (const std::string& program : programs) {
        int version = 0;
        // A program already waiting to be asked is not asked a second time, as each question may
        // start a process.
        if (std::find(ask.begin(), ask.end(), program) != ask.end()) continue;
        if (FirefoxIniVersion(program, version)) versions.Found.emplace_back(program, version);
        else ask.push_back(program);
    }
    // With nothing to wait for and every version read from its file, Done runs before this
    // function returns, and the null result says that no start-up is under way.
    if (!wait && ask.empty()) {
        done(true);
        return nullptr;
    }
    // the start-up's finish runs on the main thread while Versions' owner holds the start-up
    return TDebugStartUp::Start(
        [&versions, ask, wait = std::move(wait)](TDebugStartUp& s) {
            if (wait && !wait(s)) return false;
            // Collected in a local list, because Versions is touched on the main thread only; the
            // finished list is then added there in one step.
            std::vector<std::pair<std::string, int>> found;
            for (const std::string& program : ask) {
                if (s.Cancelled()) return false;
                found.emplace_back(program, FirefoxProgramVersion(program));
            }
            return s.Main([&] { versions.Found.insert(versions.Found.end(), found.begin(), found.end()); });
        },
        std::move(done));
}

void OfferFirefoxDownload(const std::string& exe) {
    OfferDownload("FireFox", "https://www.mozilla.org/firefox/");
    DebuggerManager().AddLine((exe.empty() ? std::string("Firefox") : exe) +
                                  " was not found: install the Debian package \"firefox-esr\"",
                              nullptr, false);
}

// ---- the back-end --------------------------------------------------------------------------------

TFFDebugger40::TFFDebugger40() {
    Name = "ff";
    DefaultPort = 6000;
    // The root actor is put in first and has to stay at index 0, because CutActors keeps just that
    // element when the rest is dropped.
    Actors.emplace_back("root", ffRoot);
}

TFFDebugger40::~TFFDebugger40() {
    // The start-up's work and its finish both hold this object, so they are called off before it
    // goes.
    if (FStartUp) FStartUp->Cancel();
    if (gFirefox == this) gFirefox = nullptr;
}

TSysCommandClass TFFDebugger40::LauncherClass() {
    if (NoDebug) return TSocketDebugger::LauncherClass();
    // Connect starts the browser itself.
    return &NewSysCommand<TDummySysCommand>;
}

bool TFFDebugger40::CheckPrerequisites() {
    if (!TSocketDebugger::CheckPrerequisites()) return false;
    // The manager keeps one back-end object, which serves one session after another, so the state
    // left by the last session is cleared here.
    LinkFlags.Clear();
    Interrupted = false;
    InInterrupt = false;
    Attached = false;
    InterruptCount = 0;
    FAttachDone = false;
    FPauseOnExceptionsSent = -1;
    WatcherMode = false;
    // Set while no tab is attached: AttachToTab clears it on success, TabDetached sets it again,
    // and Disconnect sends no "detach" while it is set.
    Status.Include(TDebuggerStatus::BackEndFlag1);
    Status.Include(TDebuggerStatus::ShowNextStop);
    PageUrl.clear();
    std::string full;
    // An absolute path has to exist as given, while a bare name is searched for as a program. An
    // empty Exe counts as not found.
    if (Exe.empty() || !(IsAbsolutePath(Exe) ? CheckFileExists(Exe) : FindProgramFile(Exe, full))) {
        OfferFirefoxDownload(Exe);
        return false;
    }
    return true;
}

void TFFDebugger40::BeforeLaunchLater(std::function<void(bool ready)> ready) {
    // An earlier search is ended first, since it would write its results into the same
    // FLaunchVersions.
    CancelStartUp();
    FStartUp = FindFirefoxVersions({Exe}, nullptr, FLaunchVersions, [this, ready = std::move(ready)](bool ok) {
        FStartUp.reset();
        ready(ok);
    });
}

bool TFFDebugger40::BuildCommandLine() {
    FirefoxVersion = FLaunchVersions.Of(Exe);
    // An unknown version is taken as 40, the lowest this back-end accepts. It passes both checks
    // below and later selects the attach used before Firefox 75.
    if (FirefoxVersion == 0) FirefoxVersion = 40;
    // Three ranges: up to 32 is refused with a message, 33 to 39 opens the settings of another
    // engine, and 40 or higher goes on. Both refusals return false, before anything in the profile
    // is touched.
    if (FirefoxVersion <= 32) {
        ShowErrorBox("Version 33 and higher only supported");
        return false;
    }
    if (FirefoxVersion < 40) {
        OpenDebugEngineConfig("firefox_33", Command);
        return false;
    }
    GetProfileFolder(Exe, "ffdbg", ProfileFolder);
    // A bare program name is replaced by its full path, so the later spawn starts the very file
    // found here.
    if (std::string full; !IsAbsolutePath(Exe) && FindProgramFile(Exe, full)) Exe = full;
    std::string startPage;
    PathsManager->MapFileToUrl(GetHelpFolder() + "ffserver.html", startPage);
    // The browser opens on a local help page and not on the asked one. The asked page is loaded by
    // Navigate after the attach, when the tab can already be watched.
    ReplaceUrlParam(QuoteStartUrl(startPage), true);
    Params = AppendArg(Params, "-no-remote");
    // An option already present in Params is kept and not added twice. With Port 6000 and no such
    // option, "-start-debugger-server 6000" is appended.
    if (!Contains(Params, "-start-debugger-server"))
        Params = AppendArg(Params, "-start-debugger-server " + std::to_string(Port));
    if (!Command.DefaultProfile && !Contains(Params, "-profile "))
        Params = AppendArg(Params, "-profile \"" + ProfileFolder + "\"");
    // A missing folder is made here: the browser given one neither creates it nor serves.
    if (!CheckDirExists(ProfileFolder)) ForceDirs(ProfileFolder);
    // These files hold the windows and tabs of the last run. Without them the browser has no old
    // tabs to restore, which AttachToTab could otherwise pick in place of the start page. The
    // backups folder goes for the same reason.
    for (const char* name : {"sessionstore.js", "sessionstore.jsonlz4"})
        ::unlink((IncludeTrailingPathDelimiter(ProfileFolder) + name).c_str());
    if (CheckDirExists(IncludeTrailingPathDelimiter(ProfileFolder) + "sessionstore-backups"))
        DeleteDir(IncludeTrailingPathDelimiter(ProfileFolder) + "sessionstore-backups");
    // The preferences are written while the browser is not yet started with this profile: Firefox
    // reads prefs.js at its start and writes it anew when it ends.
    TFireFoxPrefs prefs(IncludeTrailingPathDelimiter(ProfileFolder) + "prefs.js");
    ApplyDebugProfilePrefs(prefs);
    return true;
}

// ---- packets ---------------------------------------------------------------------------------------

std::string TFFDebugger40::PacketText(const std::string& to, const std::string& type, const std::string& args) const {
    // Args is the raw text of further members, without braces. "listTabs" to "root" with no
    // arguments gives {"to":"root","type":"listTabs"} up to version 66, and from 67 on the same
    // with an empty "options" object, unless Args brings its own.
    std::string text = "{\"to\":" + Quote(to) + ",\"type\":" + Quote(type);
    if (!args.empty()) text += "," + args;
    if (FirefoxVersion > 66 && !Contains(args, "\"options\":")) text += ",\"options\":{}";
    text += "}";
    return text;
}

void TFFDebugger40::AddSent(const std::string& text) {
    SentLog.push_back(text);
    // Cut in blocks so that not every packet moves the whole list: the 2001st entry removes the
    // oldest 1000 and leaves 1001.
    if (SentLog.size() > 2000) SentLog.erase(SentLog.begin(), SentLog.begin() + 1000);
}

bool TFFDebugger40::Post(const std::string& to, const std::string& type, const std::string& args) {
    // An actor that is not known has an empty name, so callers may post to TabActor or ThreadActor
    // without a check and get false.
    if (!Socket || to.empty()) return false;
    const std::string text = PacketText(to, type, args);
    AddSent(text);
    // A packet is its length in bytes, a colon and the JSON text: {"to":"root","type":"listTabs"}
    // goes out with "31:" before it. The length counts bytes, not characters, so text beyond ASCII
    // is framed correctly.
    return Socket->WriteText(std::to_string(text.size()) + ":" + text) > 0;
}

bool TFFDebugger40::IsEventType(const std::string& type) {
    // Packets an actor sends unasked. TakeAnswer skips them for a waiter that names no type, since
    // they could otherwise be taken for the answer to a request under way. A type missing from
    // this list counts as an answer.
    static const char* const events[] = {"paused", "resumed", "newSource", "tabNavigated", "frameUpdate",
                                         "tabDetached", "evaluationResult", "target-available-form",
                                         "target-destroyed-form", "resources-available-array",
                                         "resources-updated-array", "resources-destroyed-array",
                                         "resource-available-form", "resource-updated-form",
                                         "resource-destroyed-form", "forwardingCancelled", "tabListChanged",
                                         "workerListChanged", "exited", "detached"};
    for (const char* e : events)
        if (type == e) return true;
    return false;
}

// Gives the packet to the oldest open waiter for the same actor whose expected type and member
// fit. True means the packet is used up and must not be routed again.
bool TFFDebugger40::TakeAnswer(const IPtr<IJsonObject>& packet) {
    if (FWaiters.empty()) return false;
    const std::string from = packet->ReadString("from", "");
    const std::string type = packet->ReadString("type", "");
    // an actor answers in the order it was asked: the oldest waiter first
    for (TWaiter* w : FWaiters)
        if (!w->Found && from == w->To && (w->ExpectType.empty() ? !IsEventType(type) : type == w->ExpectType) &&
            (w->ExpectMember.empty() || packet->Exists(w->ExpectMember))) {
            w->Reply = packet;
            w->Found = true;
            // A waiter made by RequestLater is taken out of both lists before its callback runs,
            // because the callback may send a new request and change them. The waiter is freed by
            // then, so the callbacks are moved out first. A waiter without Later just keeps Reply
            // and Found for its owner to read.
            if (w->Later) {
                TFFAnswer onAnswer = std::move(w->OnAnswer);
                TFFAnswer onLate = std::move(w->OnLate);
                std::erase(FWaiters, w);
                FLater.remove_if([w](const std::unique_ptr<TWaiter>& p) { return p.get() == w; });
                if (onAnswer) onAnswer(packet);
                else if (onLate) onLate(packet);
            }
            return true;
        }
    return false;
}

bool TFFDebugger40::RequestLater(const std::string& to, const std::string& type, int timeoutMs,
                                 const std::string& expectType, TFFAnswer onAnswer, const std::string& args,
                                 const std::string& expectMember) {
    auto waiter = std::make_unique<TWaiter>();
    waiter->To = to;
    waiter->ExpectType = expectType;
    waiter->ExpectMember = expectMember;
    waiter->OnAnswer = std::move(onAnswer);
    // A negative timeout counts as 0, so the request expires at the next check.
    waiter->Deadline = NowMs() + uint64_t(std::max(0, timeoutMs));
    waiter->Later = true;
    // waiting before it goes out: a quick answer finds it
    FWaiters.push_back(waiter.get());
    TWaiter* w = waiter.get();
    FLater.push_back(std::move(waiter));
    if (Post(to, type, args)) return true;
    // A request that could not be sent leaves no waiter behind, and OnAnswer is not called. The
    // false result is all the caller gets.
    std::erase(FWaiters, w);
    FLater.pop_back();
    return false;
}

// An expired waiter loses OnAnswer but stays in both lists. Its late answer is thus still matched
// to it, and does not pass for the answer to a newer request to the same actor.
void TFFDebugger40::ExpireLater() {
    const uint64_t now = NowMs();
    std::vector<TFFAnswer> late;
    for (const std::unique_ptr<TWaiter>& w : FLater)
        if (w->OnAnswer && now >= w->Deadline) late.push_back(std::move(w->OnAnswer)), w->OnAnswer = nullptr;
    RequestTimeouts += int32_t(late.size());
    // Called after the loop, since a callback may send again and change FLater. A null packet
    // tells it that no answer came in time.
    for (TFFAnswer& a : late) a(nullptr);
}

void TFFDebugger40::DropLater() {
    std::vector<TFFAnswer> left;
    // Both lists are emptied before any callback runs. Waiters that expired earlier have no
    // OnAnswer left, so nobody is told twice.
    for (const std::unique_ptr<TWaiter>& w : FLater) {
        std::erase(FWaiters, w.get());
        if (w->OnAnswer) left.push_back(std::move(w->OnAnswer));
    }
    FLater.clear();
    for (TFFAnswer& a : left) a(nullptr);
}

void TFFDebugger40::OnPollTick(TObject* sender) {
    TSocketDebugger::OnPollTick(sender);
    // Deadlines are checked on the poll tick, so a request expires at the first tick after its
    // time and not at the exact moment.
    ExpireLater();
}

void TFFDebugger40::HandlePacketText(const std::string& text) {
    IPtr<IJsonObject> obj;
    // Text that is not a JSON object is dropped, and the session goes on.
    if (!JsonParseObject(text, obj, false) || !obj) return;
    if (TakeAnswer(obj)) return;
    HandlePacket(*obj);
}

// ---- steps -----------------------------------------------------------------------------------------

void TFFDebugger40::QueueStep(TFFStep step, TFFDone dropped) {
    // The step is marked with the current batch, by which DropBatch can take it out again. When no
    // step is under way it runs before this call returns.
    FSteps.push_back(TStep{std::move(step), FBatch, std::move(dropped)});
    RunSteps();
}

void TFFDebugger40::RunSteps() {
    // A step that finishes inside its own Run calls back into here. The guard sends that call away
    // and the loop below takes the next step, so a long row of quick steps does not nest.
    if (FInRunSteps) return;
    FInRunSteps = true;
    while (!FStepBusy && !FSteps.empty()) {
        TStep step = std::move(FSteps.front());
        FSteps.pop_front();
        FStepBusy = true;
        // Shared with the callback, which may outlive this call; it makes a second call of the
        // same callback count for nothing.
        auto called = std::make_shared<bool>(false);
        // Remembers which queue the step belongs to. If it starts at epoch 4 and DropSteps makes
        // that 5, its late callback is ignored and cannot free the queue while a newer step is
        // running.
        const uint64_t epoch = FEpoch;
        step.Run([this, called, epoch] {
            if (std::exchange(*called, true) || epoch != FEpoch) return;
            FStepBusy = false;
            RunSteps();
        });
    }
    FInRunSteps = false;
}

namespace {

// The Dropped calls of steps taken out of the queue, after they are out: a call may queue anew.
void TellDropped(std::deque<TFFDebugger40::TFFDone>& dropped) {
    for (TFFDebugger40::TFFDone& d : dropped) d();
}

}  // namespace

void TFFDebugger40::DropSteps() {
    // Makes the callback of the step under way worthless. That step has already left the queue, so
    // its Dropped is not called; just the waiting ones are told.
    ++FEpoch;
    std::deque<TFFDone> dropped;
    for (TStep& s : FSteps)
        if (s.Dropped) dropped.push_back(std::move(s.Dropped));
    FSteps.clear();
    FStepBusy = false;
    FBatch = 0;
    InInterrupt = false;
    TellDropped(dropped);
}

void TFFDebugger40::DropBatch(int batch) {
    // 0 marks steps that belong to no batch, and those are not dropped this way. A step already
    // running has left the queue and goes on.
    if (batch == 0) return;
    std::deque<TFFDone> dropped;
    for (TStep& s : FSteps)
        if (s.Batch == batch && s.Dropped) dropped.push_back(std::move(s.Dropped));
    std::erase_if(FSteps, [batch](const TStep& s) { return s.Batch == batch; });
    TellDropped(dropped);
}

bool TFFDebugger40::RegisterActor(IJsonObject* obj, const std::string& member, std::string* id, int role) {
    std::string value = obj ? obj->ReadString(member, "") : std::string();
    // Id is written even when the member is missing, so a caller's old actor name becomes empty
    // and does not outlive its actor.
    if (id) *id = value;
    if (value.empty()) return false;
    for (auto& a : Actors)
        if (SameText(a.first, value)) {
            // A known name gets the new role in place of a second entry, which keeps one role per
            // actor for ActorRole to find.
            a.second = role;
            return true;
        }
    Actors.emplace_back(value, role);
    return true;
}

bool TFFDebugger40::FindActorByRole(int role, std::string& id) const {
    for (const auto& a : Actors)
        if (a.second == role) {
            id = a.first;
            return true;
        }
    id.clear();
    return false;
}

int TFFDebugger40::ActorRole(const std::string& id) const {
    for (const auto& a : Actors)
        if (SameText(a.first, id)) return a.second;
    // 0 stands for a name that was not registered; HandlePacket lets packets from such senders
    // fall through.
    return 0;
}

void TFFDebugger40::CutActors() {
    if (Actors.size() > 1) Actors.resize(1);
}

// ---- starting the browser and connecting ------------------------------------------------------------

bool TFFDebugger40::BrowserRunning() { return Browser && Browser->IsActive(); }

bool TFFDebugger40::StartBrowser() {
    TSpawnOptions o;
    o.Program = Exe;
    o.Args = SplitCommandLine(Params);
    o.WorkDir = WorkDir;
    o.NewGroup = true;
    // The browser's own output is thrown away. The child gets its copies of the descriptor, so
    // this one is closed right after the spawn, whether that worked or not.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    o.StdOut = devNull;
    o.StdErr = devNull;
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    if (devNull >= 0) ::close(devNull);
    if (!p) {
        DebuggerManager().AddLine("Cannot start " + Exe + ": " + error, nullptr, false);
        return false;
    }
    // Kept as a job so that BrowserRunning can tell StartUpGreeting whether waiting for the server
    // still makes sense.
    Browser = MakeIntf<TJob>(p->Pid(), p);
    ChildProcesses().AddJob(Browser);
    return true;
}

bool TFFDebugger40::ReadPending(uint32_t timeoutMs) {
    if (!Socket) return false;
    std::string text;
    if (!Socket->ReadText(text, timeoutMs)) return false;
    // The data is handled inside this call, so answers' callbacks and event handlers may have run,
    // and the socket may have changed, by the time it returns. StartUpRequest relies on this to
    // see its answer.
    DataReceived(text);
    return true;
}

void TFFDebugger40::ConnectLater(std::function<void(bool connected)> done) {
    CancelStartUp();
    DropSteps();
    if (FirefoxVersion > 74) LinkFlags.Include(TFFLinkFlag::NoInterruptNeeded);
    CutActors();
    TabActor.clear();
    ThreadActor.clear();
    TabDescriptor.clear();
    WatcherMode = false;
    FAttachDone = false;
    ReceiveBuffer.clear();
    // The old connection is kept just when it was made for the same command and still works;
    // otherwise a new one is made.
    if (Socket && !(ConnectedCommandId == Command.Id && CheckConnection(true))) Socket.reset();
    const bool kept = Socket != nullptr;
    if (kept) {
        // From here until the end of StartUpSettle the start-up reads the socket itself, and
        // Enabled is set again there.
        Socket->Enabled.store(false);
        std::string text;
        // What the last session left unread is thrown away, so that it does not pass for an answer
        // in the new one.
        Socket->ReadText(text, 1);
    }
    const TFirefoxTestHooks hooks = FirefoxTestHooks();
    FStartUp = TDebugStartUp::Start([this, kept, hooks](TDebugStartUp& s) { return StartUp(s, kept, hooks); },
                                    [this, done = std::move(done)](bool ok) {
                                        // Cleared before Done runs, because Done may begin another
                                        // start-up and store it in the same field.
                                        FStartUp.reset();
                                        done(ok);
                                    });
}

void TFFDebugger40::CancelStartUp() {
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
}

// The start-up thread: the browser's start, its server's greeting and the attach sequence. The
// socket and the session are touched on the main thread only, one short step at a time.
bool TFFDebugger40::StartUp(TDebugStartUp& s, bool kept, const TFirefoxTestHooks& hooks) {
    // A kept connection had its greeting when it was made and gets no second one, so waiting for
    // it would fail.
    if (!kept && !StartUpGreeting(s, hooks)) return false;
    if (!s.Main([this] {
            ConnectedCommandId = Command.Id;
            // Set once the connection has proved to be Firefox's, so that from here on a lost
            // connection ends the session.
            if (Socket) Socket->OnDisconnected = [this](TThreadInetSocket*) { EndForGoneTab(); };
        }))
        return false;
    // A browser just started may serve its port before it has a tab to attach to, so a failed try
    // is repeated after a pause. The socket is looked at before each try, since it can go away in
    // between.
    for (int attempt = 0; attempt < hooks.AttachAttempts; ++attempt) {
        bool socket = false;
        if (!s.Main([&] { socket = Socket != nullptr; })) return false;
        if (!socket) return false;
        if (AttachToTab(s)) return StartUpSettle(s);
        if (s.Cancelled() || !s.Sleep(hooks.AttachRetryMs)) return false;
    }
    return false;
}

bool TFFDebugger40::StartUpGreeting(TDebugStartUp& s, const TFirefoxTestHooks& hooks) {
    bool ok = false, started = false;
    // A server already listening on the port is used as it is. The browser is started just when
    // this first try fails.
    if (!s.Main([&] { ok = TSocketDebugger::Connect(); })) return false;
    if (!ok) {
        s.Main([&] { started = StartBrowser(); });
        if (!started) return false;
        const uint64_t end = NowMs() + uint64_t(hooks.StartWaitMs);
        // Tries again about ten times a second until the browser listens, ends, or the time is up.
        // Once the browser has ended nothing will open the port, so the loop stops early.
        while (!ok && NowMs() < end) {
            if (!s.Sleep(100)) return false;
            bool running = false;
            s.Main([&] {
                running = BrowserRunning();
                if (running) ok = TSocketDebugger::Connect();
            });
            if (!running) break;
        }
    }
    if (!ok) return false;
    std::string buffer, packet;
    bool got = false, ended = false, gone = false;
    // The greeting is read by hand below, outside the normal packet handling, as it answers no
    // request.
    s.Main([this] {
        if (Socket) Socket->Enabled.store(false);
    });
    for (const uint64_t end = NowMs() + uint64_t(hooks.GreetingMs); !got && !ended && !gone && NowMs() < end;) {
        if (!s.Main([&] {
                if (!Socket) {
                    gone = true;
                    return;
                }
                std::string text;
                if (Socket->ReadText(text, 1)) {
                    buffer += text;
                    NotePeerData(this);
                }
                // Takes one packet off the front of the buffer once it is complete; a part of a
                // packet stays there for the next round.
                got = ExtractPacket(buffer, packet);
                TqxInetSocket* socket = Socket->Lock();
                ended = socket->Ended();
                Socket->Unlock();
            }))
            return false;
        if (!got && !ended && !gone && !s.Sleep(20)) return false;
    }
    bool connected = false;
    s.Main([&] {
        IPtr<IJsonObject> greeting;
        IPtr<IJsonObject> traits;
        // Firefox's server speaks first: a packet from "root" with a "traits" object. Anything
        // else, or silence until the time is up, means that something different holds the port.
        connected = got && Socket && JsonParseObject(packet, greeting, false) && greeting &&
                    greeting->ReadString("from", "") == "root" && greeting->TryGetMemberObject("traits", traits) &&
                    traits;
        // Bytes that came in after the greeting belong to the next packet, so they are handed on
        // to the normal reader and not lost.
        if (connected && !buffer.empty()) ReceiveBuffer = buffer;
        if (connected) return;
        Socket.reset();
        if (!started) {
            // not Firefox's server: nothing is started on a port another program holds
            const std::string engine = Command.DebuggerName.empty() ? std::string("firefox_40") : Command.DebuggerName;
            ConnectError = "Port " + std::to_string(Port) + " on " + Host +
                           " is used by another program: close it or change the port of \"" + engine + "\" in debug.xml";
        }
    });
    return connected && !s.Cancelled();
}

// After the attach: what the start page still sends, then the asked page's own load, which a busy
// browser reports late. Both readings are bounded: a page that makes packets all the time (timers,
// new sources) is never quiet.
bool TFFDebugger40::StartUpSettle(TDebugStartUp& s) {
    // Reads once on the main thread; false when the socket is gone (or the start-up cancelled).
    bool loaded = false, read = false;
    const auto readOnce = [&] {
        bool socket = false;
        if (!s.Main([&] {
                socket = Socket != nullptr;
                if (!socket) return;
                // Looked at before the read, so a load reported by this read is seen in the next
                // round, after its packets were handled.
                loaded = LinkFlags.Has(TFFLinkFlag::PageLoaded);
                read = ReadPending(1);
            }))
            return false;
        return socket;
    };
    // First wait: it ends after 100 ms without data, and after 2 seconds in any case. A round that
    // read something reads again at once, without a sleep.
    uint64_t lastData = NowMs();
    for (const uint64_t cap = NowMs() + 2000; NowMs() < cap;) {
        if (!readOnce()) break;
        if (read) lastData = NowMs();
        else if (NowMs() - lastData >= 100) break;
        else if (!s.Sleep(10)) return false;
    }
    if (!s.Main([this] {
            // Cleared before the asked page is requested, so that the end of the start page's load
            // does not pass for the end of this one.
            LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
            if (Socket) Navigate();
        }))
        return false;
    // Second wait: it ends 300 ms after the load was seen, even if data keeps coming, or after 2
    // seconds of silence without a load, or after 15 seconds. A load seen at 4000 ms on a busy
    // page ends it at about 4300.
    uint64_t loadedAt = 0;
    lastData = NowMs();
    for (const uint64_t cap = NowMs() + 15000; NowMs() < cap;) {
        if (!readOnce()) break;
        if (loaded) {
            if (loadedAt == 0) loadedAt = NowMs();
            else if (NowMs() - loadedAt >= 300) break;
        }
        if (read) lastData = NowMs();
        else if (NowMs() - lastData >= (loaded ? 300u : 2000u)) break;
        else if (!s.Sleep(10)) return false;
    }
    bool ok = false;
    s.Main([&] {
        // From here on PageReplaced takes a new page for a real one and no longer for a load of
        // the attach sequence.
        FAttachDone = true;
        // Marks the reload asked for just below, so that PageReplaced lets that one run and does
        // not pause in it.
        Status.Include(TDebuggerStatus::ReloadPending);
        LinkFlags.Exclude(TFFLinkFlag::Attaching);
        if (!Socket) return;
        Socket->Enabled.store(true);
        // The page has already run once without breakpoints. Loading it again, with the
        // breakpoints sent first, lets code that runs during the load stop at them.
        Reload();
        ok = true;
    });
    return ok && !s.Cancelled();
}

void TFFDebugger40::TakeTarget(IJsonObject& target) {
    // the old target's actors go; the descriptor, watcher and its actors stay
    std::vector<std::pair<std::string, int>> kept;
    // This depends on the order of the role constants: the root and every role from
    // ffTabDescriptor up survive a change of target, while those below belong to the page. A new
    // role has to be placed on the proper side.
    for (const auto& a : Actors)
        if (a.second == ffRoot || a.second >= ffTabDescriptor) kept.push_back(a);
    Actors = kept;
    RegisterActor(&target, "actor", &TabActor, ffTab);
    RegisterActor(&target, "threadActor", &ThreadActor, ffThread);
    RegisterActor(&target, "consoleActor", nullptr, ffConsole);
    RegisterActor(&target, "inspectorActor", nullptr, ffInspector);
    RegisterActor(&target, "framerateActor", nullptr, ffFramerate);
    RegisterActor(&target, "reflowActor", nullptr, ffReflow);
    RegisterActor(&target, "memoryActor", nullptr, ffMemory);
    const std::string url = target.ReadString("url", "");
    if (!url.empty()) PageUrl = url;
    // RegisterActor empties a name the target does not give, so a target lacking either actor
    // leaves the session unattached.
    Attached = !TabActor.empty() && !ThreadActor.empty();
}

bool TFFDebugger40::StartUpRequest(TDebugStartUp& s, const std::string& to, const std::string& type,
                                   IPtr<IJsonObject>& reply, const std::string& args, int timeoutMs) {
    // it waits: never on the window's thread
    ORVIK_ASSERT(!IsMainThread());
    reply = nullptr;
    // main thread only, as the answer's callback
    struct TAnswer {
        bool Done = false;
        IPtr<IJsonObject> Reply;
    };
    // Shared with the callback, which may run after this function has given up and returned; a
    // local variable would be gone by then.
    auto answer = std::make_shared<TAnswer>();
    bool sent = false;
    if (!s.Main([&] {
            sent = RequestLater(to, type, timeoutMs, "", [answer](IPtr<IJsonObject> r) {
                answer->Done = true;
                answer->Reply = std::move(r);
            }, args);
        }))
        return false;
    if (!sent) return false;
    // Each round reads on the main thread, where the callback fills in the answer, and then sleeps
    // 5 ms on this thread, so the window stays responsive.
    for (const uint64_t end = NowMs() + uint64_t(std::max(0, timeoutMs));;) {
        bool done = false, socket = false;
        if (!s.Main([&] {
                socket = Socket != nullptr;
                if (socket && !answer->Done) ReadPending(1);
                done = answer->Done;
                if (done) reply = answer->Reply;
            }))
            return false;
        // A null reply means that the request expired. True says just that an answer came, which
        // may also report an error, so callers look at its members.
        if (done) return reply != nullptr;
        if (!socket || NowMs() >= end || !s.Sleep(5)) return false;
    }
}

bool TFFDebugger40::AttachToTab(TDebugStartUp& s) {
    // runs Call on the main thread: its result, false when the start-up was cancelled
    const auto main = [&s](const std::function<bool()>& call) {
        bool result = false;
        return s.Main([&] { result = call(); }) && result;
    };
    IPtr<IJsonObject> answer;
    if (!StartUpRequest(s, "root", "listTabs", answer)) return false;
    IPtr<IJsonObject> tab;
    if (!main([&] {
            IPtr<IJsonArray> tabs;
            if (!answer->TryGetMemberArray("tabs", tabs) || !tabs || tabs->Count() == 0) return false;
            // Prefers the tab marked as selected and falls back on the first one when none is. An
            // empty list fails this try, and StartUp repeats it later.
            for (int i = 0; i < tabs->Count() && !tab; ++i) {
                IPtr<IJsonObject> t;
                bool selected = false;
                if (tabs->TryGetObject(i, t) && t && t->TryGetMemberBoolean("selected", selected) && selected) tab = t;
            }
            if (!tab && !tabs->TryGetObject(0, tab)) return false;
            if (!tab) return false;
            bool watcher = false;
            // The tab says by itself whether it works through a watcher; the browser's version is
            // not asked for that.
            WatcherMode = tab->TryGetPathBoolean("traits/watcher", watcher) && watcher;
            Attached = false;
            return true;
        }))
        return false;
    bool watcherMode = false;
    s.Main([&] { watcherMode = WatcherMode; });
    if (watcherMode) {
        std::string descriptor, watcherActor;
        if (!main([&] {
                const bool ok = RegisterActor(tab.get(), "actor", &TabDescriptor, ffTabDescriptor);
                descriptor = TabDescriptor;
                return ok;
            }))
            return false;
        IPtr<IJsonObject> w, r;
        if (!StartUpRequest(s, descriptor, "getWatcher", w, "\"isServerTargetSwitchingEnabled\":true") ||
            !main([&] { return RegisterActor(w.get(), "actor", &watcherActor, ffWatcher); }))
            return false;
        // its top-level "target-available-form" takes the target's actors (TakeTarget)
        if (!StartUpRequest(s, watcherActor, "watchTargets", r, "\"targetType\":\"frame\"")) return false;
        // The target's packet is handled while the answer is awaited, and TakeTarget fills in both
        // names. Without them there is nothing to debug, so the try fails.
        if (!main([&] { return !TabActor.empty() && !ThreadActor.empty(); })) return false;
        // The result is not checked: without these events PageLoaded is not reported, and
        // StartUpSettle then ends by its time limits. The two actors asked for next are optional
        // as well.
        StartUpRequest(s, watcherActor, "watchResources", r, "\"resourceTypes\":[\"document-event\"]");
        if (StartUpRequest(s, watcherActor, "getBreakpointListActor", r))
            s.Main([&] {
                IPtr<IJsonObject> list;
                if (r->TryGetMemberObject("breakpointList", list) && list)
                    RegisterActor(list.get(), "actor", nullptr, ffBreakpointList);
            });
        if (StartUpRequest(s, watcherActor, "getThreadConfigurationActor", r))
            s.Main([&] {
                IPtr<IJsonObject> config;
                if (r->TryGetMemberObject("configuration", config) && config)
                    RegisterActor(config.get(), "actor", nullptr, ffThreadConfiguration);
            });
        // the configuration's answer comes before the start-up goes on
        auto configured = std::make_shared<bool>(false);  // main thread only
        if (!s.Main([&] { UpdateThreadConfiguration(true, [configured] { *configured = true; }); })) return false;
        // Waits at most 2.5 seconds. A missing answer does not fail the attach; a cancelled
        // start-up does.
        for (const uint64_t end = NowMs() + 2500; NowMs() < end;) {
            bool socket = false;
            if (!s.Main([&] {
                    socket = Socket != nullptr;
                    if (socket && !*configured) ReadPending(1);
                    // Leaves the loop through the same test as a lost socket, since nothing more
                    // has to be read.
                    if (*configured) socket = false;
                }))
                return false;
            if (!socket || !s.Sleep(5)) break;
        }
    } else {
        IPtr<IJsonObject> description = tab;
        IPtr<IJsonObject> attach;
        int version = 0;
        std::string tabActor;
        s.Main([&] { version = FirefoxVersion; });
        // Before 75 the listed tab is itself the actor to attach to. From 75 on it just leads to
        // the target, whose "frame" object names the real actors and takes the tab's place in
        // TabActor.
        if (version < 75) {
            if (!main([&] {
                    const bool ok = RegisterActor(tab.get(), "actor", &TabActor, ffTab);
                    tabActor = TabActor;
                    return ok;
                }))
                return false;
            if (!StartUpRequest(s, tabActor, "attach", attach) ||
                !main([&] { return attach->ReadString("type", "") == "tabAttached"; }))
                return false;
        } else {
            IPtr<IJsonObject> target, frame;
            s.Main([&] {
                TabActor = tab->ReadString("actor", "");
                tabActor = TabActor;
            });
            if (tabActor.empty() || !StartUpRequest(s, tabActor, "getTarget", target) ||
                !main([&] {
                    if (!target->TryGetMemberObject("frame", frame) || !frame) return false;
                    description = frame;
                    RegisterActor(frame.get(), "actor", &TabActor, ffTab);
                    tabActor = TabActor;
                    return true;
                }))
                return false;
            if (!StartUpRequest(s, tabActor, "attach", attach)) return false;
        }
        bool posted = false;
        if (!s.Main([&] {
                RegisterActor(description.get(), "consoleActor", nullptr, ffConsole);
                RegisterActor(description.get(), "inspectorActor", nullptr, ffInspector);
                RegisterActor(description.get(), "framerateActor", nullptr, ffFramerate);
                RegisterActor(description.get(), "reflowActor", nullptr, ffReflow);
                RegisterActor(description.get(), "memoryActor", nullptr, ffMemory);
                PageUrl = description->ReadString("url", "");
                RegisterActor(attach.get(), "threadActor", &ThreadActor, ffThread);
                // The thread actor is expected in the answer to "attach"; when it is missing
                // there, the target's description is asked. Before 75 the description is the tab
                // itself, so this second look is left out.
                if (ThreadActor.empty() && description != tab)
                    RegisterActor(description.get(), "threadActor", &ThreadActor, ffThread);
                // Sent without a waiter, so that the thread's "paused" goes to HandleThreadPacket
                // like any other stop. The loop below watches Attached for its effect.
                posted = !ThreadActor.empty() && Post(ThreadActor, "attach");
            }))
            return false;
        // the thread's "paused" (why "attached") routed as it comes
        bool threadAttached = false;
        if (posted) {
            if (!s.Sleep(10)) return false;
            for (const uint64_t end = NowMs() + 100; !threadAttached && NowMs() < end;) {
                bool socket = false;
                if (!s.Main([&] {
                        socket = Socket != nullptr;
                        if (socket) ReadPending(1);
                        threadAttached = Attached;
                    }))
                    return false;
                if (!socket || (!threadAttached && !s.Sleep(5))) break;
            }
        }
        if (!threadAttached) {
            // The tab is released again, so that the next try finds it unattached.
            s.Main([&] { Post(TabActor, "detach"); });
            return false;
        }
    }
    return s.Main([this] {
        // From now on there is an attached tab, for which Disconnect sends "detach". Attaching
        // stays set until StartUpSettle is through.
        Status.Exclude(TDebuggerStatus::BackEndFlag1);
        LinkFlags.Include(TFFLinkFlag::Attaching);
    });
}

void TFFDebugger40::Navigate() {
    // A page already shown is reloaded and not navigated to. This is decided when the step is
    // queued, not when it runs.
    const bool same = !PageUrl.empty() && (PageUrl == StartUrl || IsSameFileName(PageUrl, StartUrl));
    // the page shown is not the asked one until its own load ends: a busy browser starts a
    // reload seconds later, and a breakpoint set meanwhile goes to the page being replaced
    LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
    // after the breakpoints asked before it
    QueueStep([this, same](TFFDone done) {
        if (WatcherMode) {
            // never through the target: a file:// load asked of a web page's process ends the browser
            if (same) Post(TabDescriptor, "reloadDescriptor", "");
            else Post(TabDescriptor, "navigateTo", "\"url\":" + Quote(StartUrl) + ",\"waitForLoad\":false");
        } else {
            if (same) Post(TabActor, "reload");
            else Post(TabActor, "navigateTo", "\"url\":" + Quote(StartUrl));
        }
        // The step ends once the request is out, not when the page has loaded, so steps queued
        // after it are not held up by a slow page.
        done();
    });
}

void TFFDebugger40::Reload() {
    // Before Navigate, so that the breakpoint steps stand ahead of the page load in the queue.
    if (!ThreadActor.empty()) SendAllBreakpoints();
    // a page paused at a stop goes on into the reload: the stops of the new load are new stops,
    // not the one the session still shows
    if (Paused.load() && !ThreadActor.empty()) Continue(false);
    Navigate();
}

bool TFFDebugger40::Disconnect() {
    CancelStartUp();
    // the watcher and what it holds end with the connection
    if (!Status.Has(TDebuggerStatus::BackEndFlag1) && !WatcherMode) {
        // Sent while the socket is still open. No answer is awaited, since the connection closes
        // right after.
        Post(ThreadActor, "detach");
        Post(TabActor, "detach");
    }
    CutActors();
    // Steps are dropped before the answers: a callback told of a lost answer may finish its step,
    // and by then the newer FEpoch makes that harmless.
    DropSteps();
    DropLater();
    // Otherwise the close that follows could be reported as a lost tab and end the session a
    // second time.
    if (Socket) Socket->OnDisconnected = nullptr;
    return TSocketDebugger::Disconnect();
}

// ---- routing -------------------------------------------------------------------------------------

void TFFDebugger40::HandlePacket(IJsonObject& packet) {
    const std::string from = packet.ReadString("from", "");
    // The sender's role decides, not the packet's type, because different actors use the same
    // type: "detached" comes from a tab as well as from a thread.
    switch (ActorRole(from)) {
        case ffTab:
        case ffTabDescriptor:
        case ffWatcher:
            HandleTabPacket(packet);
            break;
        case ffThread:
            HandleThreadPacket(packet);
            break;
        default:
            break;
    }
}

void TFFDebugger40::PageReplaced() {
    LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
    ClearRemoteNames();
    if (!FAttachDone) return;  // the attach sequence's own loads
    // The flag covers one load. The start-up's own reload uses it up and runs on; a later load,
    // such as the user pressing reload, finds it clear and is paused, so that breakpoints can be
    // set again before the page's scripts go on.
    if (Status.Has(TDebuggerStatus::ReloadPending)) {
        Status.Exclude(TDebuggerStatus::ReloadPending);
    } else {
        Status.Include(TDebuggerStatus::PausedAfterReload);
        DoPause();
    }
}

void TFFDebugger40::EndForGoneTab() {
    // queued: the socket may be delivering, and ending the session frees it
    QueueDebugCall([this] {
        // The back-end may have been destroyed before the queued call gets its turn, so the
        // pointer is checked before it is used.
        if (IsLiveDebugger(this)) TabDetached();
    });
}

void TFFDebugger40::TabDetached() {
    // A lost socket and a "tabDetached" packet can both report the same end. The first report
    // clears the actors, and a second one finds nothing left to do once the session has stopped
    // running.
    if (!Running.load() && TabActor.empty() && ThreadActor.empty()) return;
    TabActor.clear();
    ThreadActor.clear();
    Status.Include(TDebuggerStatus::BackEndFlag1);
    if (Launcher) {
        Launcher->Terminate(0);
        // the poll tick sees the launcher gone and ends the session
        PollTimerTick(nullptr);
    }
}

void TFFDebugger40::HandleTabPacket(IJsonObject& packet) {
    const std::string type = packet.ReadString("type", "");
    if (type == "frameUpdate") {
        bool destroyAll = false;
        // Just the update that destroys all frames means a new page; changes to single frames are
        // ignored.
        if (packet.TryGetMemberBoolean("destroyAll", destroyAll) && destroyAll) PageReplaced();
    } else if (type == "tabNavigated") {
        const std::string state = packet.ReadString("state", "");
        if (state == "start") {
            LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
            PageUrl = packet.ReadString("url", "");
        } else if (state == "stop") {
            LinkFlags.Include(TFFLinkFlag::PageLoaded);
        }
    } else if (type == "tabDetached") {
        EndForGoneTab();
    } else if (type == "detached") {
        TabActor.clear();
    } else if (type == "target-available-form") {
        IPtr<IJsonObject> target;
        if (!packet.TryGetMemberObject("target", target) || !target) return;
        // Starts as true for a target that does not say. Targets of inner frames are skipped, as
        // they would replace the page's own actors.
        bool top = true;
        target->TryGetMemberBoolean("isTopLevelTarget", top);
        if (!top) return;
        // Read before TakeTarget, which sets Attached itself; afterwards even the first target
        // would look like a replaced page.
        const bool replacing = Attached && FAttachDone;
        TakeTarget(*target);
        if (replacing) PageReplaced();
        else LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
    } else if (type == "resources-available-array" || type == "resource-available-form") {
        // document events: "will-navigate" starts a load, "dom-complete" ends it
        auto documentEvent = [this](IJsonObject* e) {
            if (!e) return;
            const std::string name = e->ReadString("name", "");
            if (name == "will-navigate") {
                LinkFlags.Exclude(TFFLinkFlag::PageLoaded);
                const std::string uri = e->ReadString("newURI", "");
                if (!uri.empty()) PageUrl = uri;
            } else if (name == "dom-complete") {
                LinkFlags.Include(TFFLinkFlag::PageLoaded);
            }
        };
        // The events come in two shapes: under "array" as pairs of a type and a list, such as
        // ["document-event",[{"name":"dom-complete"}]], or under "resources" as a flat list whose
        // items carry their own "resourceType".
        IPtr<IJsonArray> array;
        if (packet.TryGetMemberArray("array", array) && array) {
            for (int i = 0; i < array->Count(); ++i) {
                IPtr<IJsonArray> pair, list;
                if (!array->TryGetArray(i, pair) || !pair || pair->Count() < 2) continue;
                if (pair->GetString(0) != "document-event" || !pair->TryGetArray(1, list) || !list) continue;
                for (int j = 0; j < list->Count(); ++j) {
                    IPtr<IJsonObject> e;
                    if (list->TryGetObject(j, e)) documentEvent(e.get());
                }
            }
        } else if (packet.TryGetMemberArray("resources", array) && array) {
            for (int j = 0; j < array->Count(); ++j) {
                IPtr<IJsonObject> e;
                if (array->TryGetObject(j, e) && e && e->ReadString("resourceType", "") == "document-event")
                    documentEvent(e.get());
            }
        }
    }
}

void TFFDebugger40::HandleThreadPacket(IJsonObject& packet) {
    const std::string type = packet.ReadString("type", "");
    if (type == "exited") {
        Post(ThreadActor, "release");
    } else if (type == "detached") {
        ThreadActor.clear();
    } else if (type == "paused") {
        if (!Status.Has(TDebuggerStatus::BackEndFlag3)) HandlePaused(packet);
    } else if (type == "resumed") {
        // The page went on although the session still shows a stop, so the session is made to
        // follow. After an interrupt the "resumed" is expected and just clears Interrupted, which
        // therefore covers one packet.
        if (Paused.load() && !Interrupted && !Status.Has(TDebuggerStatus::BackEndFlag3)) Continue(false);
        Interrupted = false;
    } else if (type == "newSource") {
        if (!Status.Has(TDebuggerStatus::BackEndFlag3)) NewSource(packet);
    }
}

// ---- registration ----------------------------------------------------------------------------------

void RegisterFirefoxDebugger() {
    auto debugger = std::make_unique<TFFDebugger40>();
    // Taken before the manager becomes the owner. The manager decides how long the object lives,
    // and the destructor clears gFirefox, so FirefoxDebugger gives null afterwards and no stale
    // pointer.
    TFFDebugger40* d = debugger.get();
    TDebuggerManager& manager = DebuggerManager();
    manager.RegisterDebugger(std::move(debugger));
    manager.AddDebuggerName("firefox_40", d);
    gFirefox = d;
}

TFFDebugger40* FirefoxDebugger() { return gFirefox; }

}  // namespace orvik
