// The DevTools back-end's launch side: the command's host and its prerequisites, the command line,
// the port the debuggee chose, target discovery, the WebSocket, the start-up messages and the end
// of a node session.
#include "debug/chrome/chrome_debugger.h"
#include "debug/chrome/chrome_debugger_testing.h"
#include "debug/chrome/chrome_requests.h"

#include <algorithm>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/model/html_pages.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/nodejs/node_paths_manager.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/net/http.h"
#include "foundation/net/websocket.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "libmodels/nodejs/node_environment.h"
#include "platform/console/console_reader.h"

namespace orvik {

namespace {

// Not an owner: the debugger manager holds the object, and the destructor clears this pointer when
// that object goes.
TChromeDebugger* gChrome = nullptr;
// Its address serves as the identity of the settings handler registered at the end; the value is
// not read.
const int kSettingsTag = 0;

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

std::string Unquoted(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Chromium's own switches and the download offer depend on this test, so a browser under another
// name gets neither a separate profile nor "--no-sandbox" added.
bool IsChromiumName(const std::string& exe) {
    const std::string n = LowerCase(ExtractFileNameOnly(Unquoted(exe)));
    return n == "chrome" || n == "chromium" || n == "chromium-browser" || n == "google-chrome" ||
           n == "google-chrome-stable";
}

bool ContainsNoCase(const std::string& s, const std::string& part) {
    return LowerCase(s).find(LowerCase(part)) != std::string::npos;
}

// A TCP connection to Host:Port succeeds within a second.
bool PortAnswers(const std::string& host, int port) {
    if (port <= 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    // inet_pton takes numeric addresses only, so "localhost" is translated by hand and another
    // host name counts as not answering.
    if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &a.sin_addr) != 1) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        // The socket does not block, so a pending connection is waited for with poll. Becoming
        // writable can also mean that the connection failed, which only SO_ERROR tells apart.
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

// The listening TCP port of Pid or one of its descendants; 0 when none.
int ListeningPortOfProcessTree(pid_t pid) {
    if (pid <= 0) return 0;
    std::set<pid_t> tree{pid};
    // A child may be listed before its parent, so the scan repeats until a pass adds nothing. With
    // 100 the parent of 300 and 300 the parent of 200, the first pass meets 200 too early and adds
    // 300, the second adds 200, the third ends the loop.
    for (bool grown = true; grown;) {
        grown = false;
        if (DIR* d = ::opendir("/proc")) {
            while (dirent* e = ::readdir(d)) {
                const pid_t p = pid_t(std::atoi(e->d_name));
                if (p <= 0 || tree.count(p)) continue;
                std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
                std::string line;
                std::getline(stat, line);
                // The program name stands in parentheses and may itself hold spaces or a ")", so
                // the last one is searched for. From "42 (a) b) S 7" the rest is "S 7", which
                // gives parent 7.
                const size_t close = line.rfind(')');
                if (close == std::string::npos) continue;
                std::istringstream rest(line.substr(close + 2));
                char state = 0;
                pid_t parent = 0;
                rest >> state >> parent;
                if (tree.count(parent)) {
                    tree.insert(p);
                    grown = true;
                }
            }
            ::closedir(d);
        }
    }
    std::set<std::string> inodes;
    for (pid_t p : tree) {
        const std::string dir = "/proc/" + std::to_string(p) + "/fd";
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                char buf[128];
                const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), buf, sizeof buf - 1);
                if (n <= 0) continue;
                const std::string target(buf, size_t(n));
                // The link text of a socket is "socket:[12345]": 8 characters are skipped and the
                // closing bracket is dropped, leaving the inode "12345" to look for in the
                // kernel's tables.
                if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
            }
            ::closedir(d);
        }
    }
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // The first line holds the column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string sl, local, remote, st, queues, tr, retr, uid, timeout, inode;
            f >> sl >> local >> remote >> st >> queues >> tr >> retr >> uid >> timeout >> inode;
            // "0A" is the listening state in these tables, and the inode ties the row to a socket
            // that the process tree holds open.
            if (st != "0A" || !inodes.count(inode)) continue;
            const size_t colon = local.rfind(':');
            // Address and port are hexadecimal: "0100007F:240D" gives 0x240D, which is 9229.
            if (colon != std::string::npos) return int(std::stoul(local.substr(colon + 1), nullptr, 16));
        }
    }
    return 0;
}

}  // namespace

TChromeTestHooks& ChromeTestHooks() {
    static TChromeTestHooks hooks;
    return hooks;
}

struct TChromeDebugger::TLife {
    // Queued calls hold this record weakly instead of the debugger. The destructor sets Owner to
    // null, so a call that arrives afterwards sees that there is nobody to act for.
    TChromeDebugger* Owner = nullptr;
};

void TChromeBreakPoint::Clear() {
    TBreakPoint::Clear();
    Stacks.clear();
}

TChromeDebugger::TChromeDebugger() : FLife(std::make_shared<TLife>()) {
    FLife->Owner = this;
    Name = "chrome";
    FForm = std::make_unique<TChromeDbgForm>(this);
}

TChromeDebugger::~TChromeDebugger() {
    // The start-up is cancelled first, because its work uses this object. Owner is then cleared
    // before the socket closes, so what the closing still queues finds no debugger.
    if (FStartUp) FStartUp->Cancel();
    FLife->Owner = nullptr;
    UnregisterDebugTimerTick(this);
    if (FForm) FForm->Close();
    CloseSocket();
    if (gChrome == this) gChrome = nullptr;
}

std::unique_ptr<TCustomDebugger> TChromeDebugger::NewInstance() const { return std::make_unique<TChromeDebugger>(); }

TSysCommandClass TChromeDebugger::LauncherClass() {
    if (CmdId() == ChromeIdEdge) return &NewSysCommand<TMSEdgeSysCommand>;
    if (CmdId() == ChromeIdListener) return &NewSysCommand<TDummySysCommand>;
    return THtmlDebugger::LauncherClass();
}

std::unique_ptr<TBreakPoint> TChromeDebugger::BreakPointClass() { return std::make_unique<TChromeBreakPoint>(); }

bool TChromeDebugger::CanReload() {
    const int32_t id = CmdId();
    return id != ChromeIdPhantomJs && id != ChromeIdNode && id != ChromeIdTsNode;
}

// The node that runs ts-node: the command's own when it is a node, else the configured one.
std::string TChromeDebugger::TsNodeHost() const {
    if (IsSameFileName(ExtractFileNameOnly(Exe), "node") && CheckFileExists(Exe)) return Exe;
    std::string node;
    FindDefaultNodeExe(node);
    return node;
}

// ---- prerequisites ------------------------------------------------------------------------------------

bool TChromeDebugger::ProgramPathPrerequisite(std::string& path, const std::string& program,
                                              const std::string& key) {
    // A known path that exists wins, then a search for the program, then the user's choice. Only
    // the user's choice is written to the settings; cancelling the dialog empties the path and
    // stops the start.
    if (!path.empty() && CheckFileExists(path)) return true;
    std::string found;
    if (FindProgramFile(program, found)) {
        path = found;
        return true;
    }
    std::string chosen = program;
    if (!DebugOpenFileDialog(chosen, "Programs (" + program + ")|" + program, "")) {
        path.clear();
        return false;
    }
    path = chosen;
    const std::string iniName = GetUserIniFileName();
    if (IPtr<IFPThreadIniFileUTF8> ini = iniName.empty() ? nullptr : GetCachedIniFile(iniName)) {
        ini->WriteString("Paths", key, path);
        ini->UpdateFile();
    }
    return true;
}

// Clears what an earlier session left behind, then settles per command kind the default port, the
// injection state and the paths manager that BuildCommandLine and the start-up rely on. False
// means that the session must not start.
bool TChromeDebugger::CheckPrerequisites() {
    if (!THtmlDebugger::CheckPrerequisites()) return false;
    RunInJob = false;
    Options.Include(TDebuggerOption::RefreshResendsBreakpoints);
    LastRequestId.store(0);
    SocketOpen.store(0);
    LearnedPort.store(0);
    PortFromParams = false;
    ScriptIds.clear();
    FLoadedFiles.clear();
    FLoadingFrames.clear();
    FConsoleLine.clear();
    DefaultContextId = 0;
    StoppedInCoreSource = false;
    ProfileFolder.clear();
    DefaultPort = 9222;
    // Parameters that name the project folder but no page leave no address to compare with, so
    // MatchTarget then accepts whichever target comes.
    AnyTarget = ContainsNoCase(Command.Params, "%ProjectDir%") && !ContainsNoCase(Command.Params, "%url%");
    // Kept because the next line may replace the id; the original one is put back before the
    // settings for an older node are opened.
    OriginalId = Command.Id;
    if (Command.DebuggerName == "nodejs_8") Command.Id = ChromeIdNode;
    TDebuggerManager& manager = DebuggerManager();
    switch (Command.Id) {
        case ChromeIdNwJs:
            return ProgramPathPrerequisite(NwPath, "nw", "nw");
        case ChromeIdPhantomJs:
            return ProgramPathPrerequisite(PhantomJsPath, "phantomjs", "PhantomJs");
        case ChromeIdEdge:
        case ChromeIdListener:
            InjectState = isInjectionOff;
            return true;
        case ChromeIdNode: {
            RunInJob = true;
            std::string exe = Exe;
            // A bare name is looked up and replaced by the path found, which the version query and
            // the paths manager below then use. An absolute path only has to exist.
            if (exe.empty() || !(IsAbsolutePath(exe) ? CheckFileExists(exe) : FindProgramFile(exe, exe))) {
                OfferNodeJsDownload();
                manager.AddLine("node was not found: install the Debian package \"nodejs\"", this, false);
                return false;
            }
            std::string version;
            int major = 0, minor = 0;
            GetNodeVersionOf(exe, version, major, minor);
            // Node before version 8 is directed to the "nodejs_1" engine and this session does not
            // start. A major number of 0, a version that could not be read, passes.
            if (major > 0 && major < 8) {
                Command.Id = OriginalId;
                OpenDebugEngineConfig("nodejs_1", Command);
                return false;
            }
            DefaultPort = 9229;
            Command.Console = true;
            InjectState = isInjectionOff;
            SetPathsManager(std::make_unique<TNodeJsPathManager>(MainFile, exe));
            if (NodeSourceExtractionRunning().load() != 0)
                return ConfirmAction("Extracting NodeJs internal libs source...", &NodeSourceExtractionRunning(), 0);
            return true;
        }
        case ChromeIdTsNode: {
            RunInJob = true;
            DefaultPort = 9239;
            Command.Console = true;
            InjectState = isInjectionOff;
            SetPathsManager(std::make_unique<TNodeJsPathManager>(MainFile, TsNodeHost()));
            return true;
        }
        default:
            break;
    }
    if (Command.FileType != 3) return false;
    InjectState = isInjectionOff;
    std::string exe = Exe;
    if (!exe.empty() && (IsAbsolutePath(exe) ? CheckFileExists(exe) : FindProgramFile(exe, exe))) return true;
    // The download offer is for Chromium names only; for another missing program the start just
    // ends with false.
    if (IsChromiumName(Exe)) {
        OfferDownload("Chromium", "https://www.chromium.org/getting-involved/download-chromium/");
        manager.AddLine(Exe + " was not found: install the Debian package \"chromium\"", this, false);
    }
    return false;
}

// ---- the command line ---------------------------------------------------------------------------------

bool TChromeDebugger::ReadPortFlag() {
    for (const std::string& arg : SplitCommandLine(Params)) {
        std::string value;
        for (const char* flag : {"--remote-debugging-port=", "--inspect-brk=", "--inspect="})
            if (arg.rfind(flag, 0) == 0) {
                value = arg.substr(std::string(flag).size());
                break;
            }
        if (value.empty()) continue;
        const size_t colon = value.rfind(':');
        std::string portText = value;
        if (colon != std::string::npos) {
            const std::string host = value.substr(0, colon);
            if (!host.empty()) Host = host;
            portText = value.substr(colon + 1);
        }
        int port = 0;
        // Port 0 is accepted: the debuggee then picks a free port itself, and StartUp has to learn
        // which one.
        if (!TryParseInt(portText, port) || port < 0 || port > 65535) continue;
        Port = port;
        PortFromParams = true;
        return true;
    }
    return false;
}

bool TChromeDebugger::PrepareChromiumProfile() {
    // The folder the browser writes its chosen port into: its own "--user-data-dir", else ours.
    for (const std::string& arg : SplitCommandLine(Params))
        if (arg.rfind("--user-data-dir=", 0) == 0) ProfileFolder = arg.substr(16);
    // Without the switch no folder is known, and only the browser's output can name the port. With
    // it, the port file of an earlier run is deleted next, because StartUpLearnPort would read the
    // old number and try to connect there.
    if (ProfileFolder.empty()) return false;
    ::unlink(IncludeTrailingPathDelimiter(ProfileFolder).append("DevToolsActivePort").c_str());
    return true;
}

// Completes Exe and Params for the command's kind, adding a debugging port where the user's
// parameters name none, and finally refuses a port that already answers. False ends the start.
bool TChromeDebugger::BuildCommandLine() {
    const int32_t id = CmdId();
    // Sends the launcher's output lines to OnConsoleLine, which finds the announced port and
    // node's closing message in them.
    auto attachConsole = [this] {
        if (Launcher) Launcher->OnOutputLine = [this](const std::string& line, TCustomDebugger* d, bool flag) {
            return OnConsoleLine(line, d, flag);
        };
    };
    switch (id) {
        case ChromeIdNwJs:
        case ChromeIdPhantomJs: {
            Exe = id == ChromeIdNwJs ? NwPath : PhantomJsPath;
            if (id == ChromeIdNwJs) {
                const std::string start = Unquoted(StartUrl);
                // The page's folder is packed beside itself on a background thread:
                // "/p/app/index.html" gives "/p/app.nw". The folder name is captured by value,
                // since this function goes on without waiting.
                if (CheckFileExists(start)) {
                    const std::string folder = GetFileDir(start);
                    RunAsyncMethod(
                        [folder](void*) {
                            // A failed packing is logged and does not stop the session.
                            try {
                                ZipFolder(folder, folder + ".nw", folder);
                            } catch (const std::exception& e) {
                                LogError("Packing " + folder + ": " + e.what());
                            }
                        },
                        nullptr, 0, false);
                }
            }
            Params = Join(QuoteStartUrl(StartUrl), Params);
            // Without debugging no port flag is added, and a port the user gave is taken over into
            // Port.
            if (!NoDebug && !ReadPortFlag()) {
                Port = 9222;
                Params = Join(Params, "--remote-debugging-port=9222");
            }
            break;
        }
        case ChromeIdEdge:
            Params = Join(Params, QuoteStartUrl(GetEmptyHtmlFile()));
            ReadPortFlag();
            break;
        case ChromeIdListener:
            Exe = "notepad";
            // Nothing needs adding or checking: StartUp connects the listener straight to the
            // hooks' ListenerPort.
            return true;
        case ChromeIdNode:
            ReplaceUrlParam(QuoteStartUrl(StartUrl), true);
            // The flag makes node wait before the script's first statement until a debugger has
            // connected. It goes in front because node passes whatever follows the script's name
            // to the script.
            if (!ReadPortFlag()) Params = Join("--inspect-brk=" + std::to_string(Port), Params);
            attachConsole();
            break;
        case ChromeIdTsNode: {
            Exe = TsNodeHost();
            std::string tsNode;
            if (!FindLocalOrGlobalNpmPackage(ActiveProjectDir(), "ts-node", tsNode, false) || tsNode.empty()) {
                Exe.clear();
                break;
            }
            std::string rest = Params;
            // "-r" has node load ts-node's register module before the script, so that TypeScript
            // files can be run at all. The user's parameters follow the script.
            Params = Join("-r " + QuoteCommandLineArg(IncludeTrailingPathDelimiter(tsNode) + "register"),
                          Join(QuoteStartUrl(StartUrl), rest));
            if (!NoDebug && !ReadPortFlag()) {
                Params = Join("--inspect-brk=" + std::to_string(Port), Params);
            }
            attachConsole();
            break;
        }
        default: {
            std::string emptyUrl;
            // The browser starts on an empty page, and StartUpOpenTarget sends it to the real one
            // once the debugger answers. Breakpoints are thus in place before the page's scripts
            // run.
            PathsManager->MapFileToUrl(GetEmptyHtmlFile(), emptyUrl);
            ReplaceUrlParam(QuoteStartUrl(emptyUrl), true);
            if (!AnyTarget) {
                // With a profile already in use, Chromium hands the request to the running browser
                // and ends, and no debugging port opens. A folder of its own keeps the debugged
                // browser a separate process.
                if (IsChromiumName(Exe) && !ContainsNoCase(Params, "--user-data-dir=")) {
                    Command.SeparateProfile = true;
                    std::string folder;
                    GetProfileFolder(Exe, "chromedbg", folder);
                    Params = "--user-data-dir=" + QuoteCommandLineArg(folder) + " " + Params;
                }
            }
            if (!ReadPortFlag()) Params = "--remote-debugging-port=" + std::to_string(Port) + " " + Params;
            // Chromium refuses to start as root with its sandbox on.
            if (IsChromiumName(Exe) && ::geteuid() == 0 && !ContainsNoCase(Params, "--no-sandbox"))
                Params = "--no-sandbox " + Params;
            PrepareChromiumProfile();
            // with its output captured, the browser's "DevTools listening on" line names the port too
            attachConsole();
            break;
        }
    }
    // A fixed port that another program holds: the debuggee would fail to listen and run unstopped.
    if (!NoDebug && Port != 0 && id != ChromeIdListener && PortAnswers(Host, Port)) {
        // Reached only with a port above 0; when the debuggee chooses the port itself there is
        // nothing to test beforehand.
        const std::string engine = Command.DebuggerName.empty() ? Command.Caption : Command.DebuggerName;
        const std::string text = "Port " + std::to_string(Port) + " on " + Host +
                                 " is used by another program: close it or change the port of \"" + engine +
                                 "\" in debug.xml";
        DebuggerManager().AddLine(text, this, false);
        DebugShowMessageDlg(text, dbgMtError, dbgMbOK);
        return false;
    }
    return true;
}

// ---- node's output and end --------------------------------------------------------------------------------

int TChromeDebugger::OnConsoleLine(const std::string& line, TCustomDebugger* debugger, bool flag) {
    if (!Running.load()) return flag ? 1 : 0;
    // With the flag set the text continues the current line, so an announcement that comes in
    // pieces is put together before AnnouncedPort looks at it.
    if (flag) FConsoleLine += line;
    else FConsoleLine = line;
    // The first port found stays, so a later announcement in the same output does not replace it.
    if (LearnedPort.load() == 0)
        if (const int port = AnnouncedPort(FConsoleLine)) LearnedPort.store(port);
    const int result = DebuggerManager().AddLine(line, debugger, flag);
    // Node prints this when its script has ended but a debugger still holds the process, so the
    // session has to end for node to exit. AfterStartUp keeps the stop from cutting into a
    // start-up in progress.
    if (FConsoleLine == "Waiting for the debugger to disconnect...") {
        // the line may come on the launcher's pipe thread
        if (IsMainThread()) AfterStartUp([this] { DoStopped(); });
        else QueueDebugCall([this] { AfterStartUp([this] { DoStopped(); }); });
    }
    return result;
}

// Runs as a timer tick for a node whose output is not captured, where OnConsoleLine cannot see the
// closing message. It does nothing without a watcher, without a launcher, or while the session is
// paused.
void TChromeDebugger::WatchNodeConsole() {
    std::string watcher = ChromeTestHooks().WatcherProgram;
    // The program watches with "-ndwd" where the platform's console reader can attach; on Linux it
    // cannot (no program reads another's terminal), so only a watcher given by a hook runs.
    if (watcher.empty() && ConsoleReader().CanWatchConsoles()) {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        // readlink writes no terminating zero, so the length it returns delimits the path.
        if (n > 0) watcher.assign(buf, size_t(n));
    }
    if (watcher.empty() || !Running.load() || Paused.load() || !Launcher) return;
    std::vector<std::string> output;
    const int code = RunProgramCaptureOutput(watcher, "-ndwd " + std::to_string(Launcher->ProcessId), &output, 5,
                                             std::string(), true);
    // The stop is posted to the form instead of being carried out here, since stopping leads to
    // Disconnect, which unregisters this very tick.
    if (code == 1 && FForm) FForm->Post(MainCmdDebugEvent, TMsgParam(intptr_t(deStop)));
}

int TChromeDebugger::AnnouncedPort(const std::string& line) {
    for (const char* announcement : {"DevTools listening on ws://", "Debugger listening on ws://"}) {
        const std::string prefix = announcement;
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string rest = line.substr(prefix.size());
        const size_t slash = rest.find('/');
        const std::string hostPort = rest.substr(0, slash);
        const size_t colon = hostPort.rfind(':');
        int port = 0;
        if (colon != std::string::npos && slash != std::string::npos &&
            TryParseInt(hostPort.substr(colon + 1), port) && port > 0 && port <= 65535)
            return port;
    }
    return 0;
}

std::string TChromeDebugger::HostName() const {
    const std::string name = ExtractFileNameOnly(Unquoted(Exe));
    return name.empty() ? std::string("The browser") : name;
}

void TChromeDebugger::ShowStartWait(const std::string& text) {
    StartWaitTick();
    DebugShowStatus(text);
}

// ---- discovery and connection -------------------------------------------------------------------------------

bool TChromeDebugger::ResourcePathAfterPort(const std::string& url, int port, std::string& path) {
    const std::string p = ":" + std::to_string(port);
    size_t at = url.find(p);
    while (at != std::string::npos) {
        const size_t end = at + p.size();
        if (end >= url.size() || !std::isdigit(static_cast<unsigned char>(url[end]))) {
            path = url.substr(end);
            return true;
        }
        at = url.find(p, end);
    }
    return false;
}

namespace {

// node lists its script as "file://" and the plain path, with '"' and '\' made '_' (other versions
// may escape it): the raw text or the decoded one names the file.
bool NodeTargetIs(const std::string& url, const std::string& file) {
    std::string mangled = file;
    std::replace_if(mangled.begin(), mangled.end(), [](char c) { return c == '"' || c == '\\'; }, '_');
    const std::string raw = RemoveUrlScheme(url);
    if (IsSameFileName(raw, file) || IsSameFileName(raw, mangled)) return true;
    std::string decoded;
    DefaultPathsManager()->UrlToFileName(url, decoded);
    if (decoded.empty()) decoded = "/" + raw;
    return SameFileAsUrlPath(decoded, file) || IsSameFileName(decoded, mangled);
}

}  // namespace

// Decides whether a listed target is the one to debug: node by its script, ts-node by its script
// or package folder, a browser by the address of the empty page. The listener does not choose from
// a list.
bool TChromeDebugger::MatchTarget(const IPtr<IJsonObject>& element, const std::string& wanted) {
    const int32_t id = CmdId();
    const std::string url = element->ReadString("url", "");
    if (id == ChromeIdListener) return false;
    if (id == ChromeIdNode) {
        if (AnyTarget) return true;
        if (NodeTargetIs(url, MainFile)) return true;
        // Node reports its script with symbolic links resolved, so a main file reached through a
        // link matches only on this second try.
        std::string real;
        return ResolvePathLinks(MainFile, real) && NodeTargetIs(url, real);
    }
    if (id == ChromeIdTsNode) {
        std::string tsNode;
        if (!FindLocalOrGlobalNpmPackage(ActiveProjectDir(), "ts-node", tsNode, false) || tsNode.empty()) return false;
        // The closing delimiter keeps a sibling folder such as "/n/ts-node-dev" from passing as
        // part of "/n/ts-node".
        tsNode = IncludeTrailingPathDelimiter(tsNode);
        std::string file;
        DefaultPathsManager()->UrlToFileName(url, file);
        if (FileNameStartsWith(tsNode, file) || IsSameFileName(file, MainFile)) return true;
        std::string real;
        return (ResolvePathLinks(tsNode, real) && FileNameStartsWith(IncludeTrailingPathDelimiter(real), file)) ||
               (ResolvePathLinks(MainFile, real) && IsSameFileName(file, real));
    }
    if (AnyTarget) return true;
    return SameText(url, wanted);
}

// Hands the socket's messages and its closing over to the main thread. Each queued call checks
// that the debugger still exists and that the generation is unchanged: after CloseSocket raises it
// from 4 to 5, a message queued under 4 is dropped.
std::unique_ptr<TWebSocketClient> TChromeDebugger::NewSocketClient(std::weak_ptr<TLife> life, uint64_t generation) {
    auto client = std::make_unique<TWebSocketClient>();
    client->OnMessage = [life, generation](TWebSocketClient*, const std::string& data, bool binary) {
        // The DevTools protocol is JSON in text frames, so binary ones carry nothing for this
        // client.
        if (binary) return;
        TThread::Queue(nullptr, [life, generation, data] {
            auto l = life.lock();
            if (l && l->Owner && l->Owner->FGeneration == generation && l->Owner->FSocket)
                l->Owner->OnSocketMessage(data);
        });
    };
    client->OnClose = [life, generation](TWebSocketClient*, int, const std::string&) {
        TThread::Queue(nullptr, [life, generation] {
            auto l = life.lock();
            if (l && l->Owner && l->Owner->FGeneration == generation) l->Owner->SocketClosed(generation);
        });
    };
    return client;
}

void TChromeDebugger::SocketClosed(uint64_t generation) {
    SocketOpen.store(0);
    // The stop may be put off until the start-up has finished, and by then another socket can be
    // open. Owner and generation are therefore checked again when it runs.
    AfterStartUp([life = std::weak_ptr<TLife>(FLife), generation] {
        auto l = life.lock();
        if (l && l->Owner && l->Owner->FGeneration == generation) l->Owner->DoStopped();
    });
}

void TChromeDebugger::CloseSocket() {
    ++FGeneration;  // what the old client still delivers is dropped
    SocketOpen.store(0);
    if (!FSocket) return;
    // The client leaves FSocket before it is closed, so code that runs during the closing already
    // finds no socket.
    std::unique_ptr<TWebSocketClient> old = std::move(FSocket);
    old->Close(wsCloseNormal, "", 500);
    old.reset();
}

// ---- the start-up thread ---------------------------------------------------------------------------------------
// Waiting for the debuggee's port, reading its target list, opening the WebSocket and awaiting the
// first replies happen on the start-up thread; everything that touches the session runs on the main
// thread through TDebugStartUp::Main.

struct TChromeDebugger::TStartPlan {
    // The plan holds copies of the settings the start-up thread needs, filled by ConnectLater
    // before the thread starts. The thread can read them without a call to the main thread.
    std::weak_ptr<TLife> Life;
    TChromeTestHooks Hooks;
    bool Listener = false, Node = false;
    int DiscoveryMs = 0;
    std::string Host, ProfileFolder, HostName;
    int Port = 0;
    bool Redirect = false;
    pid_t ProcessId = 0;
};

bool TChromeDebugger::StartUpGone(TDebugStartUp& s) {
    // Starts as true, so a call that the main thread no longer carries out counts as the debuggee
    // being gone.
    bool gone = true;
    s.Main([&] { gone = IsDebuggeeGone(); });
    return gone || s.Cancelled();
}

// Works in three steps: the main thread closes the old socket and draws a generation number, this
// thread opens the connection, which may block, and the main thread takes the client over.
bool TChromeDebugger::StartUpSocket(TDebugStartUp& s, const TStartPlan& plan, const std::string& host, int port,
                                    const std::string& path) {
    uint64_t generation = 0;
    if (!s.Main([&] {
            CloseSocket();
            generation = ++FGeneration;
        }))
        return false;
    std::unique_ptr<TWebSocketClient> client = NewSocketClient(plan.Life, generation);
    if (!client->Open(host, uint16_t(port), path, uint32_t(plan.Hooks.OpenMs))) return false;
    bool adopted = false;
    s.Main([&] {
        // Another start or a disconnect came in between. The client is then not adopted and is
        // destroyed when this function returns.
        if (FGeneration != generation) return;
        FSocket = std::move(client);
        SocketOpen.store(1);
        adopted = true;
    });
    return adopted;
}

// The counter is 0 while the reply is pending, 1 for success and -1 for an error. An error, the
// time limit, a cancelled start-up or a closed socket gives false.
bool TChromeDebugger::StartUpReply(TDebugStartUp& s, const std::shared_ptr<std::atomic<int>>& reply, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto nextLook = std::chrono::steady_clock::now();
    while (reply->load() == 0) {
        if (std::chrono::steady_clock::now() >= end || !s.Sleep(10)) return false;
        // The reply is polled every 10 ms, but the socket only every 100 ms, since each look at it
        // is a call on the main thread.
        if (std::chrono::steady_clock::now() >= nextLook) {
            nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            bool open = false;
            s.Main([&] { open = FSocket && SocketOpen.load() != 0; });
            // The reply is read once more, because it may have arrived just before the socket
            // closed.
            if (!open && reply->load() == 0) return false;
        }
    }
    return reply->load() > 0;
}

// Waits for a port from up to two places: the announcement OnConsoleLine found, and either the
// browser's "DevToolsActivePort" file or, for a node whose output is not captured, the listening
// sockets of its process tree. Returns 0 and sets ConnectError when none turns up.
int TChromeDebugger::StartUpLearnPort(TDebugStartUp& s, const TStartPlan& plan) {
    const bool chromium = !plan.Node;
    const int limitMs = plan.Hooks.LearnPortMs;
    // a fresh profile takes the browser seconds before it listens: it is waited for, never ended
    if (chromium)
        s.Main([&] {
            ShowStartWait("Waiting for " + plan.HostName + " to start (up to " + std::to_string(limitMs / 1000) +
                          " s)...");
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto tick = std::chrono::steady_clock::now();
    int port = 0;
    bool gone = false;
    while (!s.Cancelled()) {
        if (std::chrono::steady_clock::now() - tick >= std::chrono::milliseconds(500)) {
            tick = std::chrono::steady_clock::now();
            s.Main([this] { StartWaitTick(); });
        }
        s.Main([&] { port = LearnedPort.load(); });
        if (port == 0 && chromium && !plan.ProfileFolder.empty()) {
            std::ifstream in(IncludeTrailingPathDelimiter(plan.ProfileFolder) + "DevToolsActivePort");
            std::string first;
            // The file's first line is the port. An empty or unfinished file sets the port back to
            // 0, and the next round reads it again.
            if (!(std::getline(in, first) && TryParseInt(Trim(first), port) && port > 0)) port = 0;
        } else if (port == 0 && !chromium && !plan.Redirect && plan.ProcessId > 0) {
            port = ListeningPortOfProcessTree(plan.ProcessId);
        }
        if (port > 0) break;
        // The debuggee's end and the time limit are looked at after the port, so a port that
        // appears in the last round still counts.
        gone = StartUpGone(s);
        if (gone || std::chrono::steady_clock::now() > end) break;
        s.Sleep(50);
    }
    s.Main([&] {
        if (chromium) DebugShowStatus("");
        if (port > 0) LearnedPort.store(port);
        // TargetChoices compares the targets' addresses with Port, so the learned number must be
        // stored before the list is read.
        Port = port;
        if (Port != 0) return;
        if (chromium)
            ConnectError = plan.HostName + (gone ? " ended before it announced its debugging port"
                                                 : " did not announce its debugging port within " +
                                                       std::to_string(limitMs / 1000) + " s") +
                           " (no \"DevToolsActivePort\" in " +
                           (plan.ProfileFolder.empty() ? std::string("its profile folder") : plan.ProfileFolder) +
                           ", no \"DevTools listening\" line)";
        else ConnectError = plan.Redirect ? "node did not report its debugging port (no \"Debugger listening on\" line)"
                                          : "node's debugging port was not found: it listens on no port";
    });
    return port;
}

bool TChromeDebugger::StartUpList(TDebugStartUp& s, const std::string& url, int timeoutMs, std::string& reply) {
    auto lastLook = std::chrono::steady_clock::now();
    return GetUrl(url, reply, uint32_t(timeoutMs), nullptr, false, [&] {
        // True ends the request early, so a cancelled session does not wait for the whole timeout.
        if (s.Cancelled()) return true;
        // the debuggee's end is looked at now and then; each look is a call on the main thread
        if (std::chrono::steady_clock::now() - lastLook < std::chrono::milliseconds(250)) return false;
        lastLook = std::chrono::steady_clock::now();
        bool gone = true;
        s.Main([&] {
            gone = IsDebuggeeGone();
            if (!gone) StartWaitTick();
        });
        return gone || s.Cancelled();
    });
}

// Keeps the matching targets in the list's order, since StartUpOpenTarget tries them one after
// another. A reply that is no JSON array gives no choices.
std::vector<TChromeDebugger::TTargetChoice> TChromeDebugger::TargetChoices(const std::string& reply,
                                                                          const std::string& wanted) {
    std::vector<TTargetChoice> choices;
    IPtr<IJsonArray> list;
    if (!JsonParseArray(reply, list, false) || !list) return choices;
    for (int i = 0; i < list->Count(); ++i) {
        IPtr<IJsonObject> element = list->GetObject(i);
        if (!element || !MatchTarget(element, wanted)) continue;
        TTargetChoice choice;
        choice.Url = element->ReadString("url", "");
        // a target whose address has another port ends the choice
        if (!ResourcePathAfterPort(element->ReadString("webSocketDebuggerUrl", ""), Port, choice.Path)) break;
        choices.push_back(std::move(choice));
    }
    return choices;
}

// Goes through the choices until a socket opens and "enable" can be sent, then sets up the session
// on the main thread. A page host that started on the empty page is also sent to the page to
// debug.
bool TChromeDebugger::StartUpOpenTarget(TDebugStartUp& s, const TStartPlan& plan, const std::string& reply,
                                        const std::string& wanted) {
    std::vector<TTargetChoice> choices;
    int port = 0;
    if (!s.Main([&] {
            choices = TargetChoices(reply, wanted);
            port = Port;
        }))
        return false;
    for (const TTargetChoice& choice : choices) {
        if (!StartUpSocket(s, plan, plan.Host, port, choice.Path)) continue;
        // the reply to "enable" says that the start page's debugger is there (awaited only when navigating)
        auto enabled = std::make_shared<std::atomic<int>>(0);
        bool navigate = false, sent = false;
        s.Main([&] {
            const int32_t id = CmdId();
            // Hosts that open the empty start page are sent to the page to debug.
            const bool onEmptyPage = !AnyTarget && !wanted.empty() && SameText(choice.Url, wanted);
            // Command id 0 and Edge are always navigated, another host without node only when its
            // target is the empty page. Otherwise the target already is the program to debug.
            navigate = id == 0 || id == ChromeIdEdge || (!IsNodeCommand() && onEmptyPage);
            sent = navigate ? Send("enable", "", [enabled](TChromeMsg& m) { enabled->store(m.Error ? -1 : 1); })
                            : SendCommand("enable", "");
            if (!sent) return;
            DoSetBreakpointsActive(true);
            SetRunning(true);
            SendCommand(TDevToolsSetPauseOnExceptions::Method, TDevToolsSetPauseOnExceptions{}.Params());
            if (IsNodeCommand()) {
                SendCommand("Runtime.enable", "");
                // Releases a node that waits for its debugger. It comes last, after the debugger
                // was enabled and the pause settings were sent, so the script does not run ahead
                // of them.
                SendCommand("Runtime.runIfWaitingForDebugger", "");
            } else {
                SendCommand("Page.enable", "");
            }
            // A page that is not navigated may already be running, so it is asked to pause where
            // it is.
            if (!navigate && !IsNodeCommand()) DoPause();
        });
        if (!sent) continue;
        if (s.Cancelled()) return false;
        if (!navigate) return true;
        if (plan.Hooks.NavigateDelayMs > 0 && !s.Sleep(plan.Hooks.NavigateDelayMs)) return false;
        // What reaches the browser before the start page's debugger is up may go to either page, so
        // the navigation waits for it. Breakpoints set in it carry over to the page it is sent to,
        // where the scripts stop at them even when they run at once; a pause asked there would not:
        // it stays meant for the start page, and the browser then lets every stop of the next page go.
        const bool up = StartUpReply(s, enabled, plan.Hooks.FirstDiscoveryMs) && enabled->load() > 0;
        auto navigated = std::make_shared<std::atomic<int>>(0);
        if (!s.Main([&] {
                if (up) PushAllBreakpoints();
                else DoPause();  // no debugger yet: the pause waits for the first page that has one
                // this load is the session's own, also when the start page's load came first
                Status.Include(TDebuggerStatus::ReloadPending);
                // a local page goes by its file URL: a bare path is no address to a browser
                std::string target = StartUrl;
                if (!IsUrl(target)) PathsManager->MapFileToUrl(target, target);
                Send(TDevToolsNavigate::Method, TDevToolsNavigate{target}.Params(),
                     [this, navigated](TChromeMsg& m) {
                         // An error is passed on as an event, yet the wait below ends either way,
                         // because any reply shows that the request was handled.
                         if (m.Error) DispatchEvent(m);
                         navigated->store(1);
                     });
            }))
            return false;
        // The result is not used: a page that is slow to answer is still attached, and only a
        // cancelled start-up counts as failure.
        StartUpReply(s, navigated, plan.Hooks.ReplyMs);
        return !s.Cancelled();
    }
    return false;
}

// Used when the first list offered no usable page. It asks for the list again until a target
// opens, the program ends or the time limit passes, and in the last two cases leaves the reason in
// ConnectError.
bool TChromeDebugger::StartUpPage(TDebugStartUp& s, const TStartPlan& plan, const std::string& url,
                                  const std::string& wanted) {
    const int limitMs = plan.Hooks.LearnPortMs;
    s.Main([&] {
        ShowStartWait("Waiting for " + plan.HostName + " to open the page (up to " + std::to_string(limitMs / 1000) +
                      " s)...");
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool attached = false, gone = false;
    // The result is kept in "gone" so that the message below can tell a program that ended from
    // one that ran out of time.
    while (!attached && !(gone = StartUpGone(s)) && std::chrono::steady_clock::now() < end) {
        // At least 1 ms is slept, so a poll interval of 0 does not turn the loop into a busy wait.
        if (!s.Sleep(std::max(1, plan.Hooks.TargetPollMs))) break;
        s.Main([this] { StartWaitTick(); });
        std::string reply;
        if (StartUpList(s, url, plan.Hooks.ReplyMs, reply)) attached = StartUpOpenTarget(s, plan, reply, wanted);
    }
    s.Main([&] {
        DebugShowStatus("");
        if (!attached)
            ConnectError = plan.HostName + (gone ? " ended before it opened the page"
                                                 : " did not open the page within " + std::to_string(limitMs / 1000) +
                                                       " s") +
                           " (no target " + (AnyTarget ? std::string("at all") : "\"" + wanted + "\"") + " at " + url +
                           ")";
    });
    return attached;
}

// Runs on the start-up thread. The listener connects directly; the others learn the port if it is
// 0, fetch the target list and open a target from it.
bool TChromeDebugger::StartUp(TDebugStartUp& s, const TStartPlan& plan) {
    if (plan.Listener) {
        if (!StartUpSocket(s, plan, plan.Host.empty() ? "localhost" : plan.Host, plan.Hooks.ListenerPort, ""))
            return false;
        // Shared with the reply handler, which may still run after the wait here has given up,
        // when a plain local would no longer exist.
        auto enabled = std::make_shared<std::atomic<int>>(0);
        bool sent = false;
        s.Main([&] { sent = Send("enable", "", [enabled](TChromeMsg& m) { enabled->store(m.Error ? -1 : 1); }); });
        if (!sent || !StartUpReply(s, enabled, plan.Hooks.ReplyMs)) return false;
        return s.Main([this] {
            DoSetBreakpointsActive(true);
            SetRunning(true);
        });
    }
    int port = plan.Port;
    if (port == 0 && (port = StartUpLearnPort(s, plan)) == 0) return false;
    std::string url = "http://" + plan.Host + ":" + std::to_string(port) + "/json";
    std::string wanted;
    // Node's targets are compared with the script's path, so only browsers need the encoded
    // address of the empty page.
    if (plan.Node) url += "/list";
    else s.Main([&] { wanted = FileNameToEncodedUrl(GetEmptyHtmlFile()); });
    if (plan.Hooks.OnDiscovery) s.Main([&] { plan.Hooks.OnDiscovery(url, plan.DiscoveryMs); });
    std::string reply;
    if (!StartUpList(s, url, plan.DiscoveryMs, reply)) return false;
    bool attached = StartUpOpenTarget(s, plan, reply, wanted);
    if (!attached && !plan.Node) {
        attached = StartUpPage(s, plan, url, wanted);
    } else if (!attached) {
        // Node gets one more attempt a second later, whereas a browser is polled by StartUpPage.
        if (!s.Sleep(1000)) return false;
        attached = StartUpOpenTarget(s, plan, reply, wanted);
    }
    if (attached && plan.Node && !plan.Redirect)
        s.Main([this] {
            // Guards against registering the tick twice; Disconnect clears the flag together with
            // the registration.
            if (FWatching) return;
            FWatching = true;
            RegisterDebugTimerTick(this, [this] { WatchNodeConsole(); });
        });
    return attached && !s.Cancelled();
}

// Returns at once and reports the outcome through "done". An earlier start-up and its open
// requests are dropped first, so two threads do not compete for the socket.
void TChromeDebugger::ConnectLater(std::function<void(bool connected)> done) {
    CancelStartUp();
    ClearRequests();
    auto plan = std::make_shared<TStartPlan>();
    plan->Life = FLife;
    plan->Hooks = ChromeTestHooks();
    // The first connection has its own time limit for the target list; later ones of the same
    // debugger use DiscoveryMs.
    plan->DiscoveryMs = ConnectedBefore ? plan->Hooks.DiscoveryMs : plan->Hooks.FirstDiscoveryMs;
    ConnectedBefore = true;
    plan->Listener = CmdId() == ChromeIdListener;
    plan->Node = IsNodeCommand();
    plan->Host = Host;
    plan->Port = Port;
    plan->ProfileFolder = ProfileFolder;
    plan->HostName = HostName();
    plan->Redirect = Redirect;
    plan->ProcessId = Launcher ? Launcher->ProcessId : 0;
    FStartUp = TDebugStartUp::Start([this, plan](TDebugStartUp& s) { return StartUp(s, *plan); },
                                    [this, done = std::move(done)](bool ok) {
                                        FStartUp.reset();
                                        done(ok);
                                    });
}

void TChromeDebugger::CancelStartUp() {
    // Without a start-up in progress nothing happens, and the status text is left alone.
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
    DebugShowStatus("");
}

bool TChromeDebugger::Disconnect() {
    // The order matters: the start-up is cancelled first so that it cannot adopt a new socket, and
    // "disable" is sent while the old one is still open.
    CancelStartUp();
    const bool result = THtmlDebugger::Disconnect();
    if (FWatching) {
        FWatching = false;
        UnregisterDebugTimerTick(this);
    }
    SendCommand("disable", "");
    CloseSocket();
    ScriptIds.clear();
    return result;
}

void TChromeDebugger::AfterStop() {
    THtmlDebugger::AfterStop();
    const std::string file = GetAppTempFolder(true) + "chromedbg/chrome_shutdown_ms.txt";
    // Written only when it is missing, so a value already in the file is kept.
    if (!CheckFileExists(file)) {
        ForceDirs(GetFileDir(file));
        SaveTextFile(file, "551");
    }
}

// ---- settings and registration -------------------------------------------------------------------------------

void TChromeDebugger::LoadProgramPaths(void* settings) {
    auto* ini = static_cast<IFPIniFileUTF8*>(settings);
    // Null settings leave both paths as they are. The keys read below are the ones
    // ProgramPathPrerequisite writes after the user has chosen a program.
    if (!ini) return;
    NwPath = ini->ReadString("Paths", "nw", "");
    PhantomJsPath = ini->ReadString("Paths", "PhantomJs", "");
}

TChromeDebugger* ChromeDebugger() { return gChrome; }

void RegisterChromeDebugger() {
    auto debugger = std::make_unique<TChromeDebugger>();
    // Taken before the move, after which the manager owns the debugger. Both names lead to this
    // one object, and CheckPrerequisites tells them apart by the command's DebuggerName.
    TChromeDebugger* d = debugger.get();
    TDebuggerManager& manager = DebuggerManager();
    manager.RegisterDebugger(std::move(debugger));
    manager.AddDebuggerName("chrome", d);
    manager.AddDebuggerName("nodejs_8", d);
    gChrome = d;
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kSettingsTag, "ChromePaths", [](void* data, bool&, int&) {
                         // The debugger is looked up when the settings are loaded rather than
                         // captured, since the manager may not exist any more at that time.
                         TCustomDebugger* found = nullptr;
                         if (DebuggerManagerExists() && DebuggerManager().FindDebugger("chrome", found))
                             if (auto* c = dynamic_cast<TChromeDebugger*>(found)) c->LoadProgramPaths(data);
                     }));
}

}  // namespace orvik
