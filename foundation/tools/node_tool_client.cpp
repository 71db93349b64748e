/*
 * Runs the Node.js script as a child process and exchanges JSON messages with it over a local
 * WebSocket. Each start gets two fresh keys and a port file through the environment; Connect reads
 * the port the tool wrote there, opens the connection with one key in its path and waits for the
 * other in the tool's hello. Request then sends an object with an id and waits for the message
 * that carries the same id. The connection's handlers reach only a shared TLinkState with its own
 * mutex, while the client's Lock covers connection, port and keys. The base class's EnsureRunning
 * sets the order: start, connect, then request.
 */
#include "foundation/tools/node_tool_client.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/net/websocket.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/tool_ports.h"

namespace orvik {

namespace {

void RemovePortFile(const std::string& fileName) {
    std::error_code ec;  // none there is as good as removed
    std::filesystem::remove(fileName, ec);
}

bool Ending() { return (AppState.load() & asTerminating) != 0; }
bool ProjectOpening() { return (AppState.load() & asProjectOpening) != 0; }

// Turns 24 random bytes into 48 hex characters, high half first: the byte 0x3f gives 3f.
std::string RandomKey() {
    unsigned char bytes[24];
    size_t got = 0;
    while (got < sizeof bytes) {
        // The call may deliver fewer bytes than asked for, or -1 when a signal interrupts it; the
        // loop asks again for what is missing.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += size_t(n);
    }
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// A path as one argument of a command line that SplitCommandLine reads back unchanged.
std::string QuoteArg(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        // A quote inside the path is doubled, so a"b becomes "a""b".
        if (c == '"') r += '"';
        r += c;
    }
    return r + '"';
}

std::mutex gSourceLock;
std::string gSource;

}  // namespace

// SetMainFileName and OpenFile are replaced and called under WindowHooksLock. GetNodeExe and
// DebugNodeScript are read without it, so set them before clients are in use.
TNodeToolHooks& NodeToolHooks() {
    static TNodeToolHooks hooks;
    return hooks;
}

namespace {
std::shared_mutex& WindowHooksLock() {
    static std::shared_mutex lock;
    return lock;
}
}  // namespace

void SetNodeToolWindowHooks(std::function<void(const std::string&)> setMainFileName,
                            std::function<void(const std::string&)> openFile) {
    // Waits until running hook calls have returned, since callers hold the shared side during the
    // whole call. After this function the old hooks are no longer in use. A hook must not call it,
    // or it would wait for itself.
    std::unique_lock g(WindowHooksLock());
    NodeToolHooks().SetMainFileName = std::move(setMainFileName);
    NodeToolHooks().OpenFile = std::move(openFile);
}

void NodeToolSetMainFileName(const std::string& fileName) {
    std::shared_lock g(WindowHooksLock());
    if (NodeToolHooks().SetMainFileName) NodeToolHooks().SetMainFileName(fileName);
}

void NodeToolOpenFile(const std::string& fileName) {
    std::shared_lock g(WindowHooksLock());
    if (NodeToolHooks().OpenFile) NodeToolHooks().OpenFile(fileName);
}

// Tries the source that was set, then the data folder, then the program folder. The last path is
// returned unchecked, so callers must cope with a file that is not there.
std::string AsyncToolScriptSource() {
    {
        std::lock_guard g(gSourceLock);
        if (!gSource.empty()) return gSource;
    }
    std::string name = GetDataFolder() + AsyncToolScriptName;
    if (CheckFileExists(name)) return name;
    return GetProgramFolder() + "data/" + AsyncToolScriptName;
}

void SetAsyncToolScriptSource(const std::string& fileName) {
    std::lock_guard g(gSourceLock);
    gSource = fileName;
}

bool InstallAsyncToolScript(const std::string& dest) {
    std::string source, current;
    // Without a readable source, a copy installed earlier is good enough. Otherwise dest is
    // written only when its bytes differ.
    if (!ReadFileBytes(AsyncToolScriptSource(), source)) return CheckFileExists(dest);
    if (ReadFileBytes(dest, current) && current == source) return true;
    if (!ForceDirs(GetFileDir(dest))) return false;
    return WriteFileAtomic(dest, source);
}

// What the connection's handlers share with the client. The handlers run on the connection's
// reader thread; the client detaches them before it lets the connection go.
struct TNodeWSClient::TLinkState {
    std::mutex M;
    std::condition_variable Changed;
    // Set by CloseConnection under M; a handler that still arrives afterwards does nothing.
    bool Detached = false;
    // 1 once the hello was accepted, 0 before that and after a close. Atomic because the client
    // also reads it without M.
    std::atomic<int32_t> State{0};
    // Filled in before the handlers are attached and not changed afterwards.
    std::string ServerKey;
    bool Closed = false;
    // The id of the request that waits for its answer, -1 while none does.
    int64_t AwaitedId = -1;
    bool Answered = false;
    bool Failed = false;
    std::string Answer;

    void Message(TWebSocketClient* sender, const std::string& text) {
        IPtr<TJsonValue> doc;
        // Parsed before M is taken, so a long answer does not hold up the client waiting on the
        // same mutex.
        bool parsed = JsonParseDocument(text, doc, nullptr) && doc->Kind() == jkObject;
        std::unique_lock lock(M);
        if (Detached) return;
        if (State.load() != 1) {
            // The first message must prove that the peer is the process we started.
            TJsonValue* hello = parsed ? doc->Find("hello") : nullptr;
            if (hello && hello->Kind() == jkString && !ServerKey.empty() && hello->StringValue() == ServerKey) {
                State = 1;
            } else {
                Closed = true;
                // M is not held across the sender's Close, because the OnClose handler locks it
                // too.
                lock.unlock();
                Changed.notify_all();
                sender->Close(wsCloseProtocolError, "unknown peer", 0);
                return;
            }
        } else {
            if (!parsed || Ending()) return;
            TJsonValue* id = doc->Find("id");
            if (!id || !id->IsInteger() || id->IntegerValue() != AwaitedId || Answered) return;  // not ours
            TJsonValue* answer = doc->Find("answer");
            Answered = true;
            // A message with the id but no answer field is an error report. An answer that is not
            // a string counts as answered, with empty text.
            Failed = !answer;
            Answer = answer && answer->Kind() == jkString ? answer->StringValue() : std::string();
        }
        lock.unlock();
        Changed.notify_all();
    }

    // Wakes a waiting Connect or Request, which sees Closed and stops instead of sitting out its
    // time.
    void Close() {
        {
            std::lock_guard lock(M);
            if (Detached) return;
            Closed = true;
            State = 0;
        }
        Changed.notify_all();
    }
};

TNodeWSClient::TNodeWSClient() {
    RegisterAppEvent(AppEventTerminating, AppEventProc(this, "node-tool-close", [this](void*, bool&, int&) {
                         CloseConnection();
                     }));
}

TNodeWSClient::~TNodeWSClient() {
    // The order matters: first no application event may reach this object, then the connection
    // goes, then the process. The port and its file are given up only after the process that used
    // them.
    UnregisterAppEventObject(this);
    CloseConnection();
    Stop();
    if (uint16_t port = FPort.exchange(0)) ReleasePort(port);
    if (!FPortFile.empty()) RemovePortFile(FPortFile);
}

// Takes Lock, so a call from another thread waits until a running Request is over.
int32_t TNodeWSClient::State() {
    std::lock_guard g(Lock);
    auto link = FLink;
    return link ? link->State.load() : 0;
}

bool TNodeWSClient::HasConnection() {
    std::lock_guard g(Lock);
    return FConnection != nullptr;
}

// Node and the script's command line for Port; false without node or without the script.
bool TNodeWSClient::MakeCommandLine(uint16_t port, std::string& exe, std::string& params) {
    exe.clear();
    params.clear();
    auto& hooks = NodeToolHooks();
    if (!hooks.GetNodeExe || !hooks.GetNodeExe(exe, false) || exe.empty()) {
        exe.clear();
        return false;
    }
    std::string script = GetUserModulesFolder(true) + "bin/" + AsyncToolScriptName;
    // Refreshed at each start, so a changed source script takes effect with the next process.
    if (!InstallAsyncToolScript(script)) return false;
    params = QuoteArg(script) + " " + std::to_string(port);
    return true;
}

bool TNodeWSClient::GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env) {
    env.clear();
    std::lock_guard g(Lock);
    // A new process picks its own port, so the old one is given back; 0 makes Connect read the
    // port file again.
    if (uint16_t old = FPort.exchange(0)) ReleasePort(old);
    // Port 0: the tool binds one the system chooses and names it in the port file. A port chosen
    // here could be taken by another program before the tool binds it.
    static std::atomic<int> files{0};
    // Named once per client and kept for its later starts. The counter keeps clients apart:
    // asyncTool.1.port, asyncTool.2.port.
    if (FPortFile.empty()) {
        const std::string folder = GetAppTempFolder(true);
        if (folder.empty()) return false;
        FPortFile = folder + "asyncTool." + std::to_string(++files) + ".port";
    }
    // Must happen before the start, or ReadToolPort could pick up the port of the previous
    // process.
    RemovePortFile(FPortFile);
    if (!MakeCommandLine(0, exe, params)) return false;
    // New for each start: the client key goes out in the connection's path and the server key must
    // come back in the hello, so a tool from an earlier start does not match.
    FClientKey = RandomKey();
    FServerKey = RandomKey();
    env = {"ORVIK_TOOL_KEY=" + FClientKey, "ORVIK_TOOL_REPLY_KEY=" + FServerKey, "ORVIK_TOOL_PORT_FILE=" + FPortFile};
    return true;
}

// Returns 0 while the tool has not written a usable port; Connect then fails and the next poll
// tries again.
uint16_t TNodeWSClient::ReadToolPort() {
    if (FPortFile.empty()) return 0;
    // The tool renames the finished file into place: what is there is whole.
    std::ifstream in(FPortFile);
    if (!in) return 0;
    std::string text;
    std::getline(in, text);
    text = Trim(text);
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number from 1 to 65535: 49152 passes, 49152x stops at the x and
    // 70000 is out of range, so both give 0.
    if (text.empty() || *end != 0 || port < 1 || port > 65535) return 0;
    // Held until the process is replaced, so no other tool of the program picks it.
    ReservePort(uint16_t(port));
    FPort = uint16_t(port);
    return uint16_t(port);
}

bool TNodeWSClient::Connect() {
    std::lock_guard g(Lock);
    // FLink is set whenever FConnection is, so it needs no null test. A dropped connection is not
    // reopened: the process is replaced with it, and a later call connects to the new one.
    if (FConnection && (FLink->State.load() != 1 || !FConnection->IsOpen())) {
        CloseConnection();
        StopToolProcess();
        StartToolProcess();
        return false;
    }
    if (FConnection) return true;
    uint16_t port = FPort.load();
    // A port once read is kept, so another attempt at the same process does not need the file.
    if (port == 0) port = ReadToolPort();
    if (port == 0 || FServerKey.empty()) return false;
    ReservePort(port);
    auto link = std::make_shared<TLinkState>();
    link->ServerKey = FServerKey;
    auto ws = std::make_unique<TWebSocketClient>();
    // The handlers own a share of the link and do not capture this, so a late call still finds
    // valid state.
    ws->OnMessage = [link](TWebSocketClient* sender, const std::string& data, bool) { link->Message(sender, data); };
    ws->OnClose = [link](TWebSocketClient*, int, const std::string&) { link->Close(); };
    int timeout = ExternalToolTimeouts().ConnectMs.load();
    if (!ws->Open("127.0.0.1", port, "/" + FClientKey, uint32_t(timeout > 0 ? timeout : 1))) return false;
    FConnection = std::move(ws);
    FLink = link;
    // Wait for the tool to prove itself; a peer that fails to is closed at once.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 1);
    bool main = IsMainThread();
    for (;;) {
        {
            std::unique_lock lock(link->M);
            if (link->State.load() == 1 || link->Closed || Ending()) break;
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Other threads sleep in steps of at most 50 ms, because Ending does not signal
            // Changed. The main thread leaves the block, which frees M, and runs its queued calls
            // instead.
            if (!main) {
                link->Changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                                 deadline - now, std::chrono::milliseconds(50)));
                continue;
            }
        }
        CheckSynchronize(10);
    }
    // Checked again because the loop also ends on a close, a time-out or the end of the program.
    if (link->State.load() == 1 && FConnection->IsOpen()) return true;
    // Only the connection is given up; the process stays, so the next poll can try again.
    CloseConnection();
    return false;
}

void TNodeWSClient::CloseConnection() {
    std::lock_guard g(Lock);
    if (!FConnection) return;
    {
        // Detached is set before the socket is closed, so handlers set off by the closing change
        // nothing. The order is Lock, then M; the handlers take M alone, so the two cannot cross.
        std::lock_guard lock(FLink->M);
        FLink->Detached = true;
        FLink->State = 0;
    }
    FLink->Changed.notify_all();
    // Moved out first, so a nested call on this thread during Close finds no connection and
    // returns.
    std::unique_ptr<TWebSocketClient> ws = std::move(FConnection);
    FLink.reset();
    ws->Close(wsCloseNormal, "", 500);
}

std::string TNodeWSClient::BuildRequestText(int64_t id, const std::string& module, const std::string& fileName,
                                            const std::string& text, const std::string& options) {
    // Id 7, module m, file a.js, options {"x":1} and no text give
    // {"id":7,"module":"m","fileName":"a.js","options":{"x":1}}.
    std::string r = "{\"id\":" + std::to_string(id) + ",\"module\":\"" + JsonEscapeString(module) +
                    "\",\"fileName\":\"" + JsonEscapeString(fileName) + "\",\"options\":";
    // Options go in as they are only when they are one JSON object; anything else is a string.
    size_t b = options.find_first_not_of(" \t\r\n");
    IPtr<TJsonValue> parsed;
    if (b != std::string::npos && options[b] == '{' && JsonParseDocument(options, parsed, nullptr) &&
        parsed->Kind() == jkObject) {
        size_t e = options.find_last_not_of(" \t\r\n");
        r += options.substr(b, e - b + 1);
    } else {
        std::string s = options;
        // One quote is taken off each end before escaping, so strict and "strict" both arrive as
        // the string "strict".
        if (!s.empty() && s.front() == '"') s.erase(0, 1);
        if (!s.empty() && s.back() == '"') s.pop_back();
        r += "\"" + JsonEscapeString(s) + "\"";
    }
    if (!text.empty()) r += ",\"text\":\"" + JsonEscapeString(text) + "\"";
    return r + "}";
}

bool TNodeWSClient::Request(const std::string& module, const std::string& fileName, const std::string& text,
                            std::string& answer, void*, const std::string& options, TToolAnswerStatus& status) {
    std::lock_guard g(Lock);
    answer.clear();
    status = TToolAnswerStatus::tasNotRun;
    // Nothing has been sent at this point, so the status stays tasNotRun.
    if (!FConnection || !FLink || FLink->State.load() != 1 || !FConnection->IsOpen()) return false;
    // A share of its own: a call served by CheckSynchronize on this thread can pass the recursive
    // Lock and close the connection, which resets FLink.
    std::shared_ptr<TLinkState> link = FLink;
    int64_t id = ++FNextId;
    {
        // Must come before the send, or a fast answer would meet the old AwaitedId and be dropped.
        std::lock_guard lock(link->M);
        link->AwaitedId = id;
        link->Answered = false;
        link->Failed = false;
        link->Answer.clear();
    }
    bool sent = FConnection->SendText(BuildRequestText(id, module, fileName, text, options));

    bool answered = false, failed = false, closed = false;
    // A failed send skips the wait and ends like a missing answer, with connection and process
    // dropped.
    if (sent) {
        int timeout = ExternalToolTimeouts().AnswerMs.load();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout > 0 ? timeout : 0);
        bool main = IsMainThread();
        for (;;) {
            {
                std::unique_lock lock(link->M);
                if (link->Answered || link->Closed) break;
                if (Ending() || ProjectOpening()) break;
                auto now = std::chrono::steady_clock::now();
                if (now >= deadline) break;
                if (!main) {
                    // At most 100 ms per step, because neither the end of the program nor an
                    // opening project signals Changed.
                    auto step = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100));
                    link->Changed.wait_for(lock, step);
                    continue;
                }
            }
            // The main thread keeps serving its queue while it waits.
            CheckSynchronize(10);
        }
    }
    {
        std::lock_guard lock(link->M);
        // Read again under M, so an answer that came between the end of the wait and this point
        // still counts.
        answered = link->Answered;
        failed = link->Failed;
        closed = link->Closed;
        if (answered) answer = link->Answer;
        link->AwaitedId = -1;  // a late answer to this request is dropped
    }
    // A tool error returns true as well: the exchange worked and the process is kept, so callers
    // have to look at the status.
    if (answered) {
        status = failed ? TToolAnswerStatus::tasToolError : TToolAnswerStatus::tasAnswered;
        return true;
    }
    status = TToolAnswerStatus::tasNoAnswer;
    // A project that starts opening cuts the wait short; the tool goes on working.
    if (sent && !closed && !Ending() && ProjectOpening()) return true;
    // The tool may still be busy with the unanswered request, so the next one gets a new process.
    CloseConnection();
    StopToolProcess();
    return false;
}

void TNodeWSClient::DebugHelper() {
    // A port of its own: the running tool keeps its port and its connection.
    uint16_t port = 0;
    if (FindFreePort(NodeToolFirstPort, port)) ReservePort(port);
    std::string exe, params;
    if (!MakeCommandLine(port, exe, params)) {
        // The port was reserved above for a session that will not start.
        if (port) ReleasePort(port);
        return;
    }
    auto& hooks = NodeToolHooks();
    NodeToolSetMainFileName("");
    // The command line is the quoted script path and the port.
    std::string script = GetUserModulesFolder(true) + "bin/" + AsyncToolScriptName;
    std::string lib = GetUserModulesFolder(true) + "lib/" + AsyncToolScriptName;
    // Two copies are in play: the one under lib is opened for the user, the one under bin goes to
    // the debug hook.
    InstallAsyncToolScript(lib);
    NodeToolOpenFile(lib);
    // For port 9001 the second argument is %url% 9001.
    if (hooks.DebugNodeScript) hooks.DebugNodeScript(script, "%url% " + std::to_string(port));
}

}  // namespace orvik
