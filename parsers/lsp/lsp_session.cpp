/*
 * Converts between protocol positions and byte offsets, reads location and hover answers, and runs
 * the language server behind them. A request or document notice gets its connection through
 * LspEnsureStarted, which on first need picks a port, spawns the server, connects, sends
 * "initialize" and then announces the open documents. FDocs remembers what text each document was
 * last sent with, so position and plain document requests can first send a changed text. FLock
 * guards starting and stopping, FDocsLock the sent documents, GHooksLock the program-wide
 * settings. Lost connections and ended servers are handled later on the main thread.
 */
#include "parsers/lsp/lsp_session.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/net/transport.h"
#include "foundation/system/child_processes.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/promise.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_ports.h"
#include "parsers/lsp/json_rpc.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <thread>

namespace orvik {

namespace {

// Guards the four variables below, which all sessions share. It is not recursive, so a hook is
// copied out under the lock and called only after it is released.
std::mutex GHooksLock;
TLspOpenDocumentsHook GOpenDocuments;
TLspFrameModelHook GFrameModel;
TLspTimeouts GTimeouts;
uint16_t GFirstPort = LspFirstPort;

// The length in bytes of the UTF-8 sequence that starts with C.
int SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    // A stray continuation byte or an invalid lead byte counts as one byte, so the loops that step
    // by this length move forward on malformed text too.
    return 1;
}

// The start of 0-based line Line; npos past the text.
size_t LineStartOf(const std::string& text, int32_t line) {
    size_t pos = 0;
    for (int32_t i = 0; i < line; ++i) {
        const size_t nl = text.find_first_of("\r\n", pos);
        // Leaving at the first missing line break also bounds the loop: a huge line number from a
        // server costs no more steps than the text has lines.
        if (nl == std::string::npos) return std::string::npos;
        pos = nl + ((text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ? 2 : 1);
    }
    return pos;
}

// Gives a complete JSON string with its quotes, for the messages below that are put together as
// text.
std::string Quoted(const std::string& s) { return "\"" + JsonEscapeString(s) + "\""; }

}  // namespace

// ---- positions, URIs and answers ----

int32_t LspOffsetOf(const std::string& text, int32_t line, int32_t character) {
    if (line < 0) return -1;
    const size_t start = LineStartOf(text, line);
    if (start == std::string::npos || start > text.size()) return -1;
    size_t pos = start;
    int32_t units = 0;
    // Walks whole characters until enough UTF-16 units are passed. For a line of "a", one 4-byte
    // character and "b", character 3 gives byte 5: 1 unit for "a", then 2 more for the 4-byte one.
    // A position inside such a pair (character 2) lands behind it, also at 5. A negative character
    // gives the line's start.
    while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r' && units < character) {
        const int len = SequenceLength((unsigned char)text[pos]);
        units += len == 4 ? 2 : 1;
        // A sequence cut off by the end of the text must not carry the offset past that end.
        pos = std::min(text.size(), pos + size_t(len));
    }
    return int32_t(pos);
}

// The inverse of LspOffsetOf, counting the line breaks before the offset and then the UTF-16 units
// from the line's start. A negative offset is taken as 0 and one past the end as the end, so there
// is always an answer.
void LspPositionOf(const std::string& text, int32_t offset, int32_t& line, int32_t& character) {
    line = 0;
    character = 0;
    const size_t end = std::min(text.size(), size_t(std::max(0, offset)));
    size_t lineStart = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) {
            ++line;
            lineStart = i + 1;
        }
    }
    for (size_t pos = lineStart; pos < end;) {
        const int len = SequenceLength((unsigned char)text[pos]);
        character += len == 4 ? 2 : 1;
        pos += size_t(len);
    }
}

std::string LspFileUri(const std::string& fileName) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : fileName) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void LspUriToFileName(const std::string& uri, std::string& fileName) {
    if (uri.empty()) {
        fileName.clear();
        return;
    }
    std::string rest = uri;
    if (rest.compare(0, 7, "file://") == 0) {
        rest = rest.substr(7);
        // "file://host/path": the host part is dropped; "file:///path" keeps its "/".
        if (!rest.empty() && rest[0] != '/') {
            const size_t slash = rest.find('/');
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        }
    } else if (rest.compare(0, 5, "file:") == 0) {
        rest = rest.substr(5);
    }
    // Decoding comes last, after the prefix and host are cut off, so an escaped slash ("%2F")
    // cannot be mistaken for the one that ends the host.
    fileName = UrlDecode(rest);
}

// Reads the protocol's 0-based pair as it stands, or counted from 1 with increment. On false, p is
// left untouched.
bool LspReadPosition(const IPtr<IJsonObject>& position, TLspPosition& p, bool increment) {
    if (!position) return false;
    int64_t line = 0, character = 0;
    if (!position->TryGetMemberInteger("line", line) || !position->TryGetMemberInteger("character", character))
        return false;
    // A server's numbers are outside input: no position of a document reaches these limits.
    if (line < 0 || character < 0 || line >= INT32_MAX || character >= INT32_MAX) {
        LogError("LSP: position out of range refused (line " + std::to_string(line) + ", character " +
                 std::to_string(character) + ")");
        return false;
    }
    p.Line = int32_t(line) + (increment ? 1 : 0);
    p.Column = int32_t(character) + (increment ? 1 : 0);
    return true;
}

// Fills both forms of a range, the byte offsets in text and the lines and columns from 1. The
// offsets are written before the bounds test, so after false the contents of r must not be used.
bool LspReadRange(const IPtr<IJsonObject>& range, const std::string& text, TLspRange& r) {
    if (!range) return false;
    IPtr<IJsonObject> start, end;
    if (!range->TryGetMemberObject("start", start) || !range->TryGetMemberObject("end", end)) return false;
    TLspPosition s, e;
    // Read without increment because LspOffsetOf needs the 0-based numbers; toBytes adds the 1
    // later.
    if (!LspReadPosition(start, s, false) || !LspReadPosition(end, e, false)) return false;
    r.StartPos = LspOffsetOf(text, s.Line, s.Column);
    r.EndPos = LspOffsetOf(text, e.Line, e.Column);
    // A line past the end of a known text is no place in it.
    if (!text.empty() && (r.StartPos < 0 || r.EndPos < 0)) {
        LogError("LSP: range outside the document refused (line " + std::to_string(s.Line) + " to " +
                 std::to_string(e.Line) + ")");
        return false;
    }
    // Lines from 1, columns from 1 in bytes of the line.
    auto toBytes = [&](const TLspPosition& p, int32_t offset) {
        const size_t lineStart = LineStartOf(text, p.Line);
        TLspPosition b;
        b.Line = p.Line + 1;
        // The column is the byte distance from the line's start plus 1: a line that starts at 10
        // and an offset of 14 give column 5. Without an offset the protocol's own character count
        // plus 1 stands in, the best that can be had without the text.
        b.Column = offset >= 0 && lineStart != std::string::npos ? int32_t(size_t(offset) - lineStart) + 1 : p.Column + 1;
        return b;
    };
    r.Start = toBytes(s, r.StartPos);
    r.End = toBytes(e, r.EndPos);
    return true;
}

namespace {
// The text that positions in FileName are counted in: Text when it is that file's, else the file's
// loaded model, else the file on disk.
std::string TextOfFile(const std::string& fileName, const std::string& text, const std::string& textFile) {
    // Without a textFile the caller's text is used for whatever file the location names.
    if (textFile.empty() || IsSameFileName(fileName, textFile)) return text;
    IPtr<ILangsFileItems> items;
    if (TLangsFilesList* cache = GetLangsFilesList())
        if (cache->FindFileItems(fileName, items) && items && !items->GetSourceText().empty())
            return items->GetSourceText();
    std::string bytes;
    ReadFileBytes(fileName, bytes);
    return bytes;
}
}  // namespace

bool LspReadLocation(const IPtr<IJsonObject>& object, const std::string& text, TLspLocation& location,
                     const std::string& key, bool, const std::string& textFile) {
    // Resetting first and setting FileName last means a failed read leaves FileName empty and no
    // ranges from an earlier use.
    location = TLspLocation();
    IPtr<IJsonObject> source = object;
    if (source && !key.empty() && !source->TryGetMemberObject(key, source)) return false;
    if (!source) return false;
    std::string uri;
    source->TryGetMemberString("uri", uri);
    std::string fileName;
    LspUriToFileName(uri, fileName);
    IPtr<IJsonObject> range;
    if (!source->TryGetMemberObject("range", range)) return false;
    if (!LspReadRange(range, TextOfFile(fileName, text, textFile), location.Range)) return false;
    location.FileName = fileName;
    return true;
}

// The result tells the shape of the answer, not that something was found. A single object must be
// readable, while an array gives true even if each of its elements was skipped, so a caller that
// needs a place also tests for an empty list, as LspDefinition does.
bool LspReadLocations(const IPtr<IJSONData>& answer, const std::string& text, TLspLocationArray& locations,
                      const std::string& textFile) {
    locations.clear();
    if (!answer) return false;
    IPtr<IJsonObject> one;
    if (answer->TryGetObject(one) && one) {
        TLspLocation loc;
        if (!LspReadLocation(one, text, loc, "", false, textFile)) return false;
        locations.push_back(loc);
        return true;
    }
    IPtr<IJsonArray> list;
    if (!answer->TryGetArray(list) || !list || list->Count() == 0) return false;
    IPtr<IJsonObject> first;
    // The first element decides for the whole array whether it is read as links or as plain
    // locations.
    const bool links = list->TryGetObject(0, first) && first && first->Exists("targetUri");
    for (int i = 0; i < list->Count(); ++i) {
        IPtr<IJsonObject> element;
        if (!list->TryGetObject(i, element) || !element) continue;
        TLspLocation loc;
        if (links) {
            // A location link: the target's file and the range of its name.
            std::string uri;
            element->TryGetMemberString("targetUri", uri);
            LspUriToFileName(uri, loc.FileName);
            IPtr<IJsonObject> range;
            // The selection range is the narrow one around the name. The full target range is used
            // only when the former is absent.
            if (!element->TryGetMemberObject("targetSelectionRange", range) &&
                !element->TryGetMemberObject("targetRange", range))
                continue;
            if (!LspReadRange(range, TextOfFile(loc.FileName, text, textFile), loc.Range)) continue;
        } else if (!LspReadLocation(element, text, loc, "", false, textFile)) {
            continue;
        }
        locations.push_back(loc);
    }
    return true;
}

// Calls itself for the elements of an array, which may be strings or objects. A string gives true
// even when empty; an array gives true only if some text came out of it.
bool LspHoverText(const IPtr<IJSONData>& contents, std::string& text) {
    text.clear();
    if (!contents) return false;
    if (contents->IsString()) {
        text = contents->GetString();
        return true;
    }
    IPtr<IJsonObject> obj;
    if (contents->TryGetObject(obj) && obj) {
        std::string kind, language;
        if ((obj->TryGetMemberString("kind", kind) || obj->TryGetMemberString("language", language)) &&
            obj->TryGetMemberString("value", text))
            return true;
        return false;
    }
    IPtr<IJsonArray> list;
    if (!contents->TryGetArray(list) || !list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        std::string part;
        // Empty parts are skipped before the separator is added, so "a", "" and "b" give "a", a
        // blank line and "b", with no doubled gap.
        if (!LspHoverText(list->GetItem(i), part) || part.empty()) continue;
        if (!text.empty()) text += "\n\n";
        text += part;
    }
    return !text.empty();
}

// ---- hooks ----

void SetLspOpenDocumentsHook(TLspOpenDocumentsHook hook) {
    std::lock_guard lock(GHooksLock);
    GOpenDocuments = std::move(hook);
}

void SetLspFrameModelHook(TLspFrameModelHook hook) {
    std::lock_guard lock(GHooksLock);
    GFrameModel = std::move(hook);
}

void SetLspTimeouts(const TLspTimeouts& timeouts) {
    std::lock_guard lock(GHooksLock);
    GTimeouts = timeouts;
}

TLspTimeouts GetLspTimeouts() {
    std::lock_guard lock(GHooksLock);
    return GTimeouts;
}

void SetLspFirstPort(uint16_t port) {
    std::lock_guard lock(GHooksLock);
    // Port 0 brings back the default.
    GFirstPort = port == 0 ? LspFirstPort : port;
}

uint16_t GetLspFirstPort() {
    std::lock_guard lock(GHooksLock);
    return GFirstPort;
}

// ---- the session ----

struct TLangServerSession::TConnection {
    // Tells this connection from later ones of the same session, so that a late notice of a lost
    // connection cannot stop its successor.
    uint64_t Serial = 0;
    std::unique_ptr<TCustomTransportClient> Transport;
    std::shared_ptr<TJsonRpcEndpoint> Endpoint;
    ~TConnection() {
        // The endpoint was built over a reference to the transport, so it is let go first, while
        // the transport still exists.
        Endpoint.reset();
        if (Transport) Transport->Disconnect();
    }
};

TLangServerSession::TLangServerSession(TLspTransportFactory transportFactory,
                                       TServerCommandLineProvider commandLineProvider, const TFileTypeSet& fileTypes)
    : FileTypes(fileTypes),
      FTransportFactory(std::move(transportFactory)),
      FCommandLineProvider(std::move(commandLineProvider)),
      FAlive(std::make_shared<bool>(true)) {
    // A project closing clears a failed start, so the session listens for it also while no
    // server runs.
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(&FFailed, "lsp-project", [this](void* data, bool& stop, int& result) {
                         OnAppEvent(data, stop, result, AppEventProjectClosing);
                     }));
}

TLangServerSession::~TLangServerSession() {
    *FAlive = false;
    UnregisterAppEventObject(&FFailed);
    LspStop();
    std::lock_guard lock(FLock);
    if (FJob) ChildProcesses().TerminateJob(FJob, MethodOf<&TLangServerSession::OnServerExit>(this));
    ChildProcesses().RemoveExitHandler(MethodOf<&TLangServerSession::OnServerExit>(this));
    UnregisterAppEventObject(this);
}

// This and the accessors below take FLock, which a starting thread holds for the whole start.
// Another thread can therefore wait here for the connect and handshake limits together, 70 seconds
// with the default 60000 and 10000 ms.
bool TLangServerSession::Failed() {
    std::lock_guard lock(FLock);
    return FFailed;
}
bool TLangServerSession::Started() {
    std::lock_guard lock(FLock);
    return FStarted;
}
uint16_t TLangServerSession::Port() {
    std::lock_guard lock(FLock);
    return FPort;
}
std::string TLangServerSession::Host() {
    std::lock_guard lock(FLock);
    return FHost;
}
IPtr<TJob> TLangServerSession::Job() {
    std::lock_guard lock(FLock);
    return FJob;
}
int TLangServerSession::ServerStarts() {
    std::lock_guard lock(FLock);
    return FStarts;
}
// The caller gets shared ownership, so the endpoint object survives a stop that happens after the
// lock is released.
std::shared_ptr<TJsonRpcEndpoint> TLangServerSession::Endpoint() {
    std::lock_guard lock(FLock);
    return FConn ? FConn->Endpoint : nullptr;
}

// The whole start runs under FLock, so two threads asking at once start one server, the second
// finding it running. A failure is remembered and later calls return at once, without another
// spawn and wait, until a closing project clears it in OnAppEvent.
bool TLangServerSession::LspEnsureStarted() {
    std::lock_guard lock(FLock);
    if (FFailed) return false;
    if (FStarted) {
        // A server that ended meanwhile is stopped here; this request starts a new one.
        if (FJob && FJob->IsActive()) return true;
        StopLocked();
    }
    FHost = "127.0.0.1";
    uint16_t port = 0;
    if (!FindFreePort(GetLspFirstPort(), port)) {
        FFailed = true;
        return false;
    }
    FPort = port;
    // Stays reserved as long as the session uses it. The failure branch below and StopLocked are
    // the places that give it back.
    ReservePort(FPort);
    std::string exe, params, host = FHost;
    const bool ok = FCommandLineProvider && FCommandLineProvider(exe, params, host, port) && StartServer(exe, params);
    // A good handshake is not enough: the process may have ended since, and then the start counts
    // as failed too.
    FStarted = ok && FJob && FJob->IsActive();
    FFailed = !ok;
    if (FStarted) {
        // FStarted must be set by now. AfterStart sends documents through Connection, which calls
        // this method again on the same thread; it then returns at the top, and the recursive
        // mutex lets it in.
        AfterStart();
    } else {
        // StartServer returns false from several stages, so the clean-up for them is gathered
        // here: the process if one was spawned, the connection if one was made, and the port.
        if (FJob) ChildProcesses().TerminateJob(FJob, MethodOf<&TLangServerSession::OnServerExit>(this));
        FJob = nullptr;
        FConn.reset();
        ReleasePort(FPort);
        FFailed = true;
    }
    return FStarted;
}

// Spawns the process, connects to it and completes "initialize". On false it leaves whatever it
// had made in FJob and FConn for LspEnsureStarted to clear. The caller holds FLock.
bool TLangServerSession::StartServer(const std::string& exe, const std::string& params) {
    const TLspTimeouts limits = GetLspTimeouts();
    TSpawnOptions options;
    options.Program = exe;
    options.Args = SplitCommandLine(params);
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    if (project) options.WorkDir = ExcludeTrailingPathDelimiter(project->GetRootDir());
    options.NewGroup = true;
    // The server's own output is not the program's.
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.StdOut = options.StdErr = devNull;
    TProcessHandle process = SpawnProcess(options);
    // The child has its own copies by now, so the program's descriptor is closed whether or not
    // the spawn worked.
    if (devNull >= 0) ::close(devNull);
    if (!process) return false;
    // Counts processes and not usable servers: one that fails to connect or to answer "initialize"
    // is included.
    ++FStarts;
    FJob = MakeIntf<TJob>(process->Pid(), process);
    ChildProcesses().AddJob(FJob, MethodOf<&TLangServerSession::OnServerExit>(this));

    // Static, so a serial is unique across all sessions of the program.
    static std::atomic<uint64_t> serials{0};
    auto conn = std::make_shared<TConnection>();
    conn->Serial = ++serials;
    conn->Transport = FTransportFactory ? FTransportFactory(FHost, FPort, true) : nullptr;
    if (!conn->Transport) return false;
    // Connecting: short pauses between tries, and no more tries once the server has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.ConnectMs);
    bool connected = false;
    // The server needs time until it listens, so a refused connection is normal at first. One try
    // is made in any case, since the limit is tested only after a failure; with the 50 ms pause, a
    // limit of 60000 ms allows about 1200 tries.
    while (!(connected = conn->Transport->Connect())) {
        if (!FJob->IsActive() || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!connected) return false;
    conn->Endpoint = std::make_shared<TJsonRpcEndpoint>(*conn->Transport);
    // A lost connection stops the session on the main thread.
    std::weak_ptr<bool> alive = FAlive;
    const uint64_t serial = conn->Serial;
    conn->Transport->OnDisconnected = [this, alive, serial](TCustomTransportClient*) {
        TThread::ForceQueue(nullptr, [this, alive, serial] {
            std::shared_ptr<bool> a = alive.lock();
            if (!a || !*a) return;
            std::lock_guard lock(FLock);
            if (FConn && FConn->Serial == serial) StopLocked();
        });
    };
    FConn = conn;
    // Without a project this is the bare JSON word null, not a quoted string.
    const std::string root = project ? Quoted(LspFileUri(ExcludeTrailingPathDelimiter(project->GetRootDir()))) : "null";
    const std::string init = "{\"processId\":" + std::to_string(::getpid()) + ",\"rootUri\":" + root +
                             ",\"capabilities\":{\"textDocument\":{\"hover\":{\"contentFormat\":[\"markdown\",\"plaintext\"]},"
                             "\"synchronization\":{\"didSave\":true}}}}";
    IPtr<IJSONData> answer;
    return JsonRpcRequest(*conn->Endpoint, answer, "initialize", init, limits.InitializeMs);
}

// Runs once per started server with FLock held. The order matters: the protocol wants
// "initialized" before other notices, so documents follow it.
void TLangServerSession::AfterStart() {
    std::shared_ptr<TConnection> conn = FConn;
    Notify(conn, "initialized", "{}");
    {
        std::lock_guard lock(FDocsLock);
        // A new server knows no documents, so texts and versions recorded for an earlier one must
        // not suppress or number what is sent now.
        FDocs.clear();
    }
    TLspOpenDocumentsHook documents;
    {
        std::lock_guard lock(GHooksLock);
        documents = GOpenDocuments;
    }
    if (documents)
        for (const IPtr<ILangsFile>& file : documents()) LspDidOpen(file);
    // Registered under this, so a stop takes these listeners away again and document events do not
    // start a server by themselves afterwards.
    RegisterAppEvents(AppEventIdProc(this, "lsp", [this](void* data, bool& stop, int& result, int id) {
                          OnAppEvent(data, stop, result, id);
                      }),
                      {AppEventChildOpened, AppEventChildClosed, AppEventBeforeSave, AppEventAfterSave});
}

// Drops everything that belongs to the running server; FFailed is left alone, so the next request
// may start another. The caller holds FLock. FDocsLock is taken inside it, and code that holds
// FDocsLock must not ask for FLock, or two threads could block each other.
void TLangServerSession::StopLocked() {
    FStarted = false;
    UnregisterAppEventObject(this);
    FConn.reset();
    if (FJob) ChildProcesses().TerminateJob(FJob, MethodOf<&TLangServerSession::OnServerExit>(this));
    FJob = nullptr;
    if (FPort) ReleasePort(FPort);
    std::lock_guard lock(FDocsLock);
    FDocs.clear();
}

bool TLangServerSession::LspStop() {
    std::lock_guard lock(FLock);
    // With nothing running, a stop counts as successful.
    if (!FStarted) return true;
    FStarted = false;
    UnregisterAppEventObject(this);
    bool result = true;
    // Disconnected here and not left to StopLocked, because the result is wanted and StopLocked
    // drops the connection without one.
    if (FConn && FConn->Transport) result = FConn->Transport->Disconnect();
    StopLocked();
    return result;
}

// Only queues the work. The queued call compares group ids, so the late exit of an earlier server
// does not stop the one that replaced it.
void TLangServerSession::OnServerExit(TJob* job, bool) {
    std::weak_ptr<bool> alive = FAlive;
    // The group's id, not the object: a later job may take the freed object's place.
    const pid_t group = job ? job->Pgid() : 0;
    TThread::ForceQueue(nullptr, [this, alive, group] {
        std::shared_ptr<bool> a = alive.lock();
        if (!a || !*a) return;
        std::lock_guard lock(FLock);
        if (!FJob || FJob->Pgid() != group) return;
        // Cleared before LspStop, so that StopLocked finds no job and does not try to terminate a
        // process that has already ended.
        FJob = nullptr;
        LspStop();
    });
}

void TLangServerSession::OnAppEvent(void* data, bool&, int&, int id) {
    if (id == AppEventProjectClosing) {
        {
            std::lock_guard lock(FLock);
            // Lets the next request try a start again. It is done here because LspStop returns
            // early when no server runs, which is the state after a failed start.
            FFailed = false;
        }
        LspStop();
        return;
    }
    TLspFrameModelHook model;
    {
        std::lock_guard lock(GHooksLock);
        model = GFrameModel;
    }
    IPtr<ILangsFile> file = model ? model(data) : nullptr;
    if (!file) return;
    switch (id) {
        case AppEventChildOpened: LspDidOpen(file); break;
        case AppEventChildClosed: LspDidClose(file); break;
        case AppEventAfterSave: LspDidSave(file); break;
        default: break;
    }
}

// ---- documents and requests ----

std::string TLangServerSession::DocumentText(const IPtr<ILangsFile>& file) {
    std::string text;
    if (!file) return text;
    if (TLangsFilesList* cache = GetLangsFilesList()) cache->GetFileText(file, nullptr, text);
    if (text.empty()) {
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        if (items) text = items->GetSourceText();
    }
    if (text.empty()) ReadFileBytes(file->GetFileName(), text);
    return text;
}

bool TLangServerSession::Serves(const IPtr<ILangsFile>& file) { return file && FileTypes.test(file->GetFileType()); }

// May start the server and so may block. The shared pointer keeps the connection object alive for
// the caller even if the session stops meanwhile.
std::shared_ptr<TLangServerSession::TConnection> TLangServerSession::Connection() {
    if (!LspEnsureStarted()) return nullptr;
    std::lock_guard lock(FLock);
    return FConn;
}

bool TLangServerSession::Request(const std::shared_ptr<TConnection>& conn, const std::string& method,
                                 const std::string& params, IPtr<IJSONData>* result) {
    if (!conn || !conn->Endpoint) return false;
    if (!result) {
        IPtr<IPromise> promise = JsonRpcRequestAsync(*conn->Endpoint, method, params);
        // Nobody will collect the answer, so the promise is taken off the endpoint's pending ones
        // at once. True then means that there was a connection to send on, not that the server
        // answered.
        conn->Endpoint->RemovePending(promise);
        return true;
    }
    return JsonRpcRequest(*conn->Endpoint, *result, method, params, GetLspTimeouts().RequestMs);
}

void TLangServerSession::Notify(const std::shared_ptr<TConnection>& conn, const std::string& method,
                                const std::string& params) {
    if (conn && conn->Endpoint) JsonRpcNotify(*conn->Endpoint, method, params);
}

namespace {
std::string IdentifierParam(const std::string& uri) { return "\"textDocument\":{\"uri\":" + Quoted(uri) + "}"; }
}  // namespace

void TLangServerSession::LspDidOpen(const IPtr<ILangsFile>& file) {
    if (!Serves(file)) return;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return;
    const std::string uri = LspFileUri(file->GetFileName());
    const std::string text = DocumentText(file);
    int64_t version;
    {
        std::lock_guard lock(FDocsLock);
        TDocState& state = FDocs[uri];
        version = ++state.Version;
        // Recorded as the server's state, so that SyncDocument sends nothing until the text
        // differs from this one.
        state.Text = text;
    }
    Notify(conn, "textDocument/didOpen",
           "{\"textDocument\":{\"uri\":" + Quoted(uri) + ",\"languageId\":" + Quoted(file->GetLanguageId()) +
               ",\"version\":" + std::to_string(version) + ",\"text\":" + Quoted(text) + "}}");
}

void TLangServerSession::LspDidClose(const IPtr<ILangsFile>& file) {
    if (!Serves(file)) return;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return;
    const std::string uri = LspFileUri(file->GetFileName());
    {
        std::lock_guard lock(FDocsLock);
        // Forgetting the document stops SyncDocument from sending changes for it until it is
        // opened again.
        FDocs.erase(uri);
    }
    Notify(conn, "textDocument/didClose", "{" + IdentifierParam(uri) + "}");
}

void TLangServerSession::LspDidSave(const IPtr<ILangsFile>& file) {
    if (!Serves(file)) return;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return;
    // A change not yet sent goes out first, so the server has the saved content before it hears of
    // the save.
    SyncDocument(conn, file);
    const std::string uri = LspFileUri(file->GetFileName());
    Notify(conn, "textDocument/didSave", "{" + IdentifierParam(uri) + ",\"text\":" + Quoted(DocumentText(file)) + "}");
}

void TLangServerSession::SyncDocument(const std::shared_ptr<TConnection>& conn, const IPtr<ILangsFile>& file) {
    const std::string uri = LspFileUri(file->GetFileName());
    const std::string text = DocumentText(file);
    int64_t version;
    {
        std::lock_guard lock(FDocsLock);
        auto it = FDocs.find(uri);
        // A document that was not opened at the server gets no change notice, and an unchanged one
        // costs only the comparison. Requests can therefore call this each time.
        if (it == FDocs.end() || it->second.Text == text) return;
        version = ++it->second.Version;
        it->second.Text = text;
    }
    // A change without a range replaces the whole document, so no edits have to be tracked.
    Notify(conn, "textDocument/didChange",
           "{\"textDocument\":{\"uri\":" + Quoted(uri) + ",\"version\":" + std::to_string(version) +
               "},\"contentChanges\":[{\"text\":" + Quoted(text) + "}]}");
}

bool TLangServerSession::LspPositionRequest(const IPtr<ILangsFile>& file, int32_t line, int32_t character,
                                            const std::string& name, IPtr<IJSONData>* result) {
    if (!Serves(file)) return false;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return false;
    // Must come before the request: the position is counted in the current text, and a server
    // still holding an older one would look at another place.
    SyncDocument(conn, file);
    const std::string params = "{" + IdentifierParam(LspFileUri(file->GetFileName())) + ",\"position\":{\"line\":" +
                               std::to_string(line) + ",\"character\":" + std::to_string(character) + "}}";
    return Request(conn, "textDocument/" + name, params, result);
}

bool TLangServerSession::LspTextDocumentRequest(const IPtr<ILangsFile>& file, const std::string& name,
                                                IPtr<IJSONData>* result) {
    if (!Serves(file)) return false;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return false;
    SyncDocument(conn, file);
    return Request(conn, "textDocument/" + name, "{" + IdentifierParam(LspFileUri(file->GetFileName())) + "}", result);
}

// Sends the text inside the request itself, so no SyncDocument is needed and FDocs is not touched.
// The version is the file's own, not the counter kept there.
bool TLangServerSession::LspTextDocumentItemRequest(const IPtr<ILangsFile>& file, const std::string& name,
                                                    IPtr<IJSONData>* result) {
    if (!Serves(file)) return false;
    std::shared_ptr<TConnection> conn = Connection();
    if (!conn) return false;
    const std::string text = DocumentText(file);
    const std::string params = "{\"textDocument\":{\"uri\":" + Quoted(LspFileUri(file->GetFileName())) +
                               ",\"languageId\":" + Quoted(file->GetLanguageId()) + ",\"version\":" +
                               std::to_string(file->GetVersion()) + ",\"text\":" + Quoted(text) + "}}";
    return Request(conn, "textDocument/" + name, params, result);
}

bool TLangServerSession::LspCompletion(const IPtr<ILangsFile>& file, int32_t line, int32_t character,
                                       IPtr<IJSONData>& answer) {
    // A JSON null is a valid reply that means no completions, and is reported as false.
    return LspPositionRequest(file, line, character, "completion", &answer) && answer && !answer->IsNull();
}

bool TLangServerSession::LspHover(const IPtr<ILangsFile>& file, int32_t line, int32_t character,
                                  IPtr<IJSONData>& contents) {
    contents = nullptr;
    IPtr<IJSONData> answer;
    if (!LspPositionRequest(file, line, character, "hover", &answer) || !answer) return false;
    IPtr<IJsonObject> obj;
    return answer->TryGetObject(obj) && obj && obj->TryGetMember("contents", contents) && contents;
}

bool TLangServerSession::LspDefinition(const IPtr<ILangsFile>& file, int32_t line, int32_t character,
                                       TLspLocationArray& locations) {
    locations.clear();
    IPtr<IJSONData> answer;
    if (!LspPositionRequest(file, line, character, "definition", &answer)) return false;
    // The file's name goes along with its text so that a definition in another file is measured in
    // that file's text. An empty list counts as not found.
    return LspReadLocations(answer, DocumentText(file), locations, file->GetFileName()) && !locations.empty();
}

bool TLangServerSession::LspDocumentSymbol(const IPtr<ILangsFile>& file, IPtr<IJsonArray>& symbols) {
    symbols = nullptr;
    IPtr<IJSONData> answer;
    if (!LspTextDocumentRequest(file, "documentSymbol", &answer) || !answer) return false;
    // An answer that is not an array gives false, while an empty array is a valid result for a
    // file without symbols.
    return answer->TryGetArray(symbols) && symbols;
}

double TLangServerSession::LastReplySeconds() {
    std::shared_ptr<TJsonRpcEndpoint> endpoint = Endpoint();
    // 0 when there is no connection.
    return endpoint ? endpoint->LastReplySeconds() : 0;
}

}  // namespace orvik
