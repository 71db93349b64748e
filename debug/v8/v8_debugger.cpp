/*
 * Speaks the V8 debugger protocol over a socket: JSON messages, each behind a Content-Length
 * header. ConnectLater starts a thread that reaches the debuggee and waits for its greeting;
 * AdoptSocket makes the link, whose reader feeds OnData, FrameMessages, HandleMessageText and
 * HandleResponse in turn. A request that needs an answer leaves a callback in FPending under its
 * sequence number, taken out by the response, a deadline or a disconnect. FGeneration rises when a
 * link is given up, so callbacks of an older link see that they are outdated, and FLife tells them
 * whether the debugger still exists.
 */
#include "debug/v8/v8_debugger.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>

#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/framework/peer_activity.h"
#include "foundation/core/base_classes.h"
#include "foundation/core/helpers.h"
#include "foundation/net/socket.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

const char* const kHeaderEnd = "\r\n\r\n";

// "Content-Length: N" (name in any case) as the last line of a header block.
bool ReadLengthLine(const std::string& block, size_t& length) {
    // Only the last line of the block counts: "Type: x", a line break and "Content-Length: 25"
    // give 25, while the same lines in the other order give false.
    const size_t eol = block.rfind("\r\n");
    const std::string line = eol == std::string::npos ? block : block.substr(eol + 2);
    const size_t colon = line.find(':');
    if (colon == std::string::npos || LowerCase(Trim(line.substr(0, colon))) != "content-length") return false;
    const std::string value = Trim(line.substr(colon + 1));
    // Digits only, so a sign is refused, and at most nine of them, so the largest value is
    // 999999999 and stoul cannot overflow.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value.size() > 9) return false;
    length = size_t(std::stoul(value));
    return true;
}

// An id, handle or ref goes back to the debuggee as a number: only a JSON integer gives text.
std::string NumberText(IJsonObject& json, const char* name) {
    IPtr<IJSONData> data;
    // A number such as 7 gives "7"; the string "7", a fraction or a missing member gives an empty
    // text, which callers take as no number.
    if (!json.TryGetMember(name, data) || !data || !data->IsInteger()) return std::string();
    return std::to_string(json.GetMemberInteger(name));
}

// A zero-based line of the debuggee made one-based; false, with nothing computed, when it does not
// fit an int. A missing line is -1 (0 after the shift).
bool OneBasedLine(IJsonObject& json, const char* name, int& line) {
    const int64_t value = json.ReadInteger(name, -1);
    // INT_MAX itself is refused as well, because adding one would overflow. The caller's line
    // keeps its old value on failure.
    if (value < INT_MIN || value >= INT_MAX) return false;
    line = int(value) + 1;
    return true;
}

}  // namespace

TV8TestHooks& V8TestHooks() {
    // Made on first use. The limits are read again at each connect and each request, so a change
    // applies from the next one on.
    static TV8TestHooks hooks;
    return hooks;
}

// The socket, the stream its reader reads and the reader.
struct TV8Debugger::TLink : public TReadStream {
    // Declared before the reader, so it is destroyed after it: the reader may still be inside Read
    // on this socket.
    std::unique_ptr<TqxInetSocket> Socket;
    std::unique_ptr<TAsyncStreamReader> Reader;
    // Set by FreeLink before it shuts the socket down, so a read that ends for that reason is not
    // reported as the peer's end.
    std::atomic<bool> Closing{false};
    std::function<void()> OnEnd;  // the peer closed or a read failed (reader thread)

    long Read(void* buffer, size_t count) override {
        const long n = Socket->Read(buffer, count);
        if (n <= 0 && !Closing.load() && OnEnd) OnEnd();
        return n;
    }
};

struct TV8Debugger::TLife {
    // Null once the destructor has begun. Callbacks hold the TLife weakly and look here before
    // they touch the debugger.
    TV8Debugger* Owner = nullptr;
};

TV8Debugger::TV8Debugger() : FLife(std::make_shared<TLife>()) {
    Name = "v8";
    FLife->Owner = this;
}

TV8Debugger::~TV8Debugger() {
    // The start-up goes first, since its steps call into this object; after that the owner is
    // cleared and the generation raised, so calls still queued find nothing to act on.
    if (FStartUp) FStartUp->Cancel();
    FLife->Owner = nullptr;
    ++FGeneration;
    FreeLink();
    FRetired.clear();
}

std::unique_ptr<TBreakPoint> TV8Debugger::BreakPointClass() { return std::make_unique<TV8BreakPoint>(); }

bool TV8Debugger::CheckPrerequisites() {
    if (!TCustomDebugger::CheckPrerequisites()) return false;
    ReceiveBuffer.clear();
    return true;
}

size_t TV8Debugger::PendingCount() {
    std::lock_guard lock(FPendingLock);
    return FPending.size();
}

// ---- connection ----------------------------------------------------------------------------------------

void TV8Debugger::FreeLink() {
    // With no delivery running, no retired reader has a call in progress, so the links parked
    // earlier can be destroyed now.
    if (FDelivering == 0) FRetired.clear();
    if (!FLink) return;
    // The order matters: the flag first, then the reader's callback is taken away, then the
    // shutdown ends a blocked read. With the shutdown first, OnEnd could report a stop that this
    // side caused.
    FLink->Closing.store(true);
    if (FLink->Reader) FLink->Reader->SetOnData(nullptr);
    if (FLink->Socket) FLink->Socket->Shutdown();
    // During a delivery the reader cannot be destroyed, as that would wait for itself. The link is
    // parked until a later FreeLink outside a delivery, or the destructor, releases it.
    if (FDelivering > 0) {
        FRetired.push_back(std::move(FLink));  // its reader waits for this very call
        return;
    }
    FLink->Reader.reset();  // returns once the reader has ended
    FLink.reset();
}

void TV8Debugger::ConnectLater(std::function<void(bool connected)> done) {
    // Everything of an earlier connection is ended before the new one begins: its start-up, its
    // waiting requests and its link.
    CancelStartUp();
    DropLater(false);
    {
        std::lock_guard lock(FPendingLock);
        FPending.clear();
    }
    ConnectedFlag.store(0);
    ++FGeneration;
    FreeLink();
    // Numbers start again at 1 for each connection. FPending is empty by now, so an old entry
    // cannot take a new response.
    SequenceCounter = 1;
    ReceiveBuffer.clear();
    FInGreeting = false;
    FFramingFailed = false;
    const std::string host = Host.empty() ? std::string("127.0.0.1") : Host;
    // Copied here on the calling thread, so the start-up thread does not read members that may
    // change meanwhile.
    const int port = Port, greetingMs = V8TestHooks().GreetingMs;
    FStartUp = TDebugStartUp::Start(
        [this, host, port, greetingMs](TDebugStartUp& s) { return StartUp(s, host, port, greetingMs); },
        [this, done = std::move(done)](bool ok) {
            // Cleared before done is called, so that done finds no start-up in progress and may
            // begin another.
            FStartUp.reset();
            done(ok);
        });
}

void TV8Debugger::CancelStartUp() {
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
}

// The start-up thread: reaching the debuggee and its greeting. The link and its reader are made on
// the main thread.
bool TV8Debugger::StartUp(TDebugStartUp& s, const std::string& host, int port, int greetingMs) {
    // node listens only a moment after its start: try again while it runs, within the greeting's limit
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(greetingMs);
    std::unique_ptr<TqxInetSocket> socket;
    for (;;) {
        try {
            socket = std::make_unique<TqxInetSocket>(host, uint16_t(port), 3000);
            break;
        } catch (const std::exception&) {
            // Not listening yet: try again while the debuggee runs, up to the deadline.
            bool gone = true;
            // Asked on the main thread. The variable starts as true, so if the call is not carried
            // out, the loop ends instead of trying on.
            s.Main([&] { gone = IsDebuggeeGone(); });
            if (gone || std::chrono::steady_clock::now() >= deadline) return false;
        }
        if (!s.Sleep(100)) return false;
    }
    // From here the main thread owns the socket; if the call is refused, the start-up fails.
    if (!s.Main([&] { AdoptSocket(std::move(socket)); })) return false;
    // The greeting has its own limit, counted from the connection. With 5000 ms, the tries to
    // connect and the wait for the greeting may take that long each.
    const auto greetingEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(greetingMs);
    int32_t connected = 0;
    while (std::chrono::steady_clock::now() < greetingEnd) {
        s.Main([&] { connected = ConnectedFlag.load(); });
        if (connected == 1 || !s.Sleep(10)) break;
    }
    // A start-up cancelled after the greeting arrived still counts as failed.
    if (connected == 1) return !s.Cancelled();
    s.Main([this] {
        // Raised before the link is freed, so data or an end report still queued for this link is
        // ignored.
        ++FGeneration;
        FreeLink();
    });
    return false;
}

void TV8Debugger::AdoptSocket(std::unique_ptr<TqxInetSocket> socket) {
    auto link = std::make_unique<TLink>();
    link->Socket = std::move(socket);
    // Copied into the callbacks below, which compare it with the current FGeneration to learn
    // whether their link is still the one in use.
    const uint64_t generation = FGeneration;
    std::weak_ptr<TLife> life = FLife;
    // Runs on the reader thread, so it only queues the stop. The same tests are made again inside
    // AfterStartUp's call, because the session may have ended or been replaced by the time that
    // runs.
    link->OnEnd = [life, generation] {
        QueueDebugCall([life, generation] {
            auto l = life.lock();
            if (l && l->Owner && l->Owner->FGeneration == generation && l->Owner->Running.load())
                l->Owner->AfterStartUp([life, generation] {
                    auto o = life.lock();
                    if (o && o->Owner && o->Owner->FGeneration == generation && o->Owner->Running.load())
                        o->Owner->DoStopped();
                });
        });
    };
    TLink* raw = link.get();
    // Stored before the reader is made, because the reader may deliver data at once and the code
    // it reaches, such as SendRequest or FreeLink, looks for the link in FLink.
    FLink = std::move(link);
    raw->Reader = std::make_unique<TAsyncStreamReader>(
        raw, false,
        [life, generation](const char* buffer, int count) {
            auto l = life.lock();
            if (!l || !l->Owner || l->Owner->FGeneration != generation) return;
            TV8Debugger* owner = l->Owner;
            // A count above zero tells FreeLink that it is being called from inside a delivery. It
            // is lowered on an exception too, or retired links would be kept until the destructor.
            ++owner->FDelivering;
            try {
                owner->OnData(buffer, count);
            } catch (...) {
                --owner->FDelivering;
                throw;
            }
            --owner->FDelivering;
        },
        false);
}

bool TV8Debugger::Disconnect() {
    CancelStartUp();
    ConnectedFlag.store(0);
    // Raised before the link goes, so nothing that is still queued for it can reach the next
    // session.
    ++FGeneration;
    FreeLink();
    // Last, when the link is gone: the waiting callbacks get a null answer, and a request they try
    // to send fails at once.
    DropLater(false);
    return true;
}

// ---- framing -------------------------------------------------------------------------------------------

void TV8Debugger::OnData(const char* buffer, int count) {
    // After a protocol error all further data is ignored until ConnectLater clears the flag.
    if (FFramingFailed || count <= 0) return;
    NotePeerData(this);
    // framed by the announced lengths only: a zero byte is data like any other
    ReceiveBuffer.append(buffer, size_t(count));
    if (ConnectedFlag.load() == 0) {
        // lines before the greeting are dropped one by one; the greeting may follow in the same read
        for (;;) {
            const size_t eol = ReceiveBuffer.find("\r\n");
            // The line is not complete yet; it stays in the buffer and the next read continues it.
            if (eol == std::string::npos) return;
            const std::string first = Trim(ReceiveBuffer.substr(0, eol));
            const size_t colon = first.find(':');
            // Only the value after the first colon is compared, so "Type: connect" matches
            // whatever the name in front is. The line is left in the buffer as part of the
            // greeting's header block.
            if (colon != std::string::npos && Trim(first.substr(colon + 1)) == "connect") break;
            ReceiveBuffer.erase(0, eol + 2);
        }
        FInGreeting = true;
        // Ends the wait in StartUp, even if the rest of the greeting is still to come.
        ConnectedFlag.store(1);
    }
    // what follows the greeting's header block is the first message
    if (FInGreeting) {
        const size_t end = ReceiveBuffer.find(kHeaderEnd);
        // The header block may arrive over several reads; FInGreeting stays set, so the next call
        // continues here.
        if (end == std::string::npos) return;
        size_t length = 0;
        const std::string block = ReceiveBuffer.substr(0, end);
        // A greeting without a length line is taken to have no body, unlike a later message, for
        // which that is a protocol error.
        if (!ReadLengthLine(block, length)) length = 0;
        // The 4 is the length of the blank-line mark. With the mark at 60 and a body of 10 bytes,
        // 74 bytes must be there before they are removed together.
        if (ReceiveBuffer.size() < end + 4 + length) return;
        ReceiveBuffer.erase(0, end + 4 + length);
        FInGreeting = false;
    }
    FrameMessages();
}

void TV8Debugger::FrameMessages() {
    std::string text = std::move(ReceiveBuffer);
    ReceiveBuffer.clear();
    for (;;) {
        const size_t end = text.find(kHeaderEnd);
        // No complete header yet: the remainder goes back into ReceiveBuffer and waits for more
        // data.
        if (end == std::string::npos) break;
        size_t length = 0;
        if (!ReadLengthLine(text.substr(0, end), length)) {
            // Only the first 60 characters are shown, with control characters turned into blanks,
            // so that the message stays on one line.
            std::string head = text.substr(0, std::min<size_t>(end, 60));
            for (char& c : head)
                if (static_cast<unsigned char>(c) < ' ') c = ' ';
            ProtocolError("Protocol error: a message header without \"Content-Length\" (\"" + head + "\")");
            return;
        }
        // The body is still incomplete. For "Content-Length: 17" the mark is at 18, the body
        // begins at 22, and 39 bytes are needed; with fewer, header and part of the body are kept
        // for the next read.
        if (text.size() - end - 4 < length) break;
        const std::string body = text.substr(end + 4, length);
        text.erase(0, end + 4 + length);
        // A message of length 0 is valid framing but has nothing to handle.
        if (!body.empty()) HandleMessageText(body);
        if (FFramingFailed) return;
    }
    ReceiveBuffer = std::move(text);
}

void TV8Debugger::ProtocolError(const std::string& message) {
    // Once a header cannot be read, the start of the next message is unknown, so reading ends for
    // the whole connection.
    FFramingFailed = true;
    ReceiveBuffer.clear();
    LogError(Name + ": " + message);
    DebuggerManager().AddLine(message, nullptr, false);
    std::weak_ptr<TLife> life = FLife;
    const uint64_t generation = FGeneration;
    // The stop is queued, not made here, because this code runs inside the reader's delivery. It
    // is dropped if the session has ended or changed by then.
    QueueDebugCall([life, generation] {
        auto l = life.lock();
        if (l && l->Owner && l->Owner->FGeneration == generation && l->Owner->Running.load()) l->Owner->DoStopped();
    });
}

void TV8Debugger::HandleMessageText(const std::string& text) {
    IPtr<IJsonObject> json;
    // Text that is no JSON object is dropped without an error; the framing is intact, so the next
    // message can still be read.
    if (!JsonParseObject(text, json, false) || !json) return;
    TV8Response r;
    const int64_t seq = json->ReadInteger("seq", -1);
    // A missing number becomes 0, which no waiting request has, since numbering starts at 1.
    const int64_t requestSeq = json->ReadInteger("request_seq", 0);
    if (seq == -1) return;
    // a number cut to 32 bits would answer another request
    if (seq < INT32_MIN || seq > INT32_MAX || requestSeq < INT32_MIN || requestSeq > INT32_MAX) {
        LogError(Name + ": a message whose \"seq\" or \"request_seq\" is outside the 32-bit range was ignored");
        return;
    }
    r.Seq = int32_t(seq);
    const std::string type = json->ReadString("type", "");
    // 1 is a response, 2 an event, 0 anything else, which HandleResponse ignores.
    r.Kind = type == "response" ? 1 : type == "event" ? 2 : 0;
    r.Command = json->ReadString("command", "");
    r.Event = json->ReadString("event", "");
    r.Message = json->ReadString("message", "");
    r.RequestSeq = int32_t(requestSeq);
    r.Running = json->ReadBoolean("running", false);
    r.Success = json->ReadBoolean("success", false);
    HandleResponse(r, *json);
}

// ---- requests -----------------------------------------------------------------------------------------

bool TV8Debugger::SendRequest(const std::string& command, const std::string& arguments) {
    // The number is used up even if the send fails. SendRequestLater and DoSetBreakpoint read
    // SequenceCounter just before sending and rely on this line taking that same value.
    const int32_t seq = SequenceCounter++;
    std::string body = "{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" + command + "\"";
    // The arguments are the members without their braces, put in as they are; the caller must have
    // escaped any text in them.
    if (!arguments.empty()) body += ",\"arguments\":{" + arguments + "}";
    body += "}";
    // The length is counted in bytes of the body, without the header.
    const std::string message = "Content-Length: " + std::to_string(body.size()) + kHeaderEnd + body;
    if (KeepSentLog) SentLog.push_back(body);
    // True only if the whole message was written; a missing link or a partial write gives false.
    return FLink && FLink->Socket && FLink->Socket->WriteText(message) == int(message.size());
}

bool TV8Debugger::Send(const std::string& command, const std::string& arguments) {
    return SendRequest(command, arguments);
}

void TV8Debugger::SendContinue(const std::string& stepAction) {
    Send("continue", stepAction.empty() ? std::string() : "\"stepaction\":\"" + stepAction + "\"");
}

void TV8Debugger::StoreResponse(int32_t seq, const IPtr<IJSONData>& value) {
    std::function<void(IPtr<IJSONData>)> later;
    {
        std::lock_guard lock(FPendingLock);
        auto it = FPending.find(seq);
        // No entry: the request left no callback, or its deadline has passed and it was already
        // answered with null.
        if (it == FPending.end()) return;
        later = std::move(it->second.OnResponse);
        FPending.erase(it);
    }
    // Called after the lock is released, because the callback may send another request, and that
    // takes the same lock.
    if (later) later(value);
}

bool TV8Debugger::SendRequestLater(const std::string& command, const std::string& arguments, int timeoutMs,
                                   std::function<void(IPtr<IJSONData>)> onResponse) {
    const int32_t seq = SequenceCounter;
    // On a failed send no entry is made and onResponse is never called; false is all the caller
    // gets.
    if (!SendRequest(command, arguments)) return false;
    std::lock_guard lock(FPendingLock);
    // the response is read on this thread, so it cannot have come before this entry
    TCmdListData& entry = FPending[seq];
    entry.OnResponse = std::move(onResponse);
    // A negative timeout counts as 0, which makes the request overdue at the next poll tick unless
    // its answer comes first.
    entry.Deadline = GetTickCount64Safe() + uint64_t(std::max(0, timeoutMs));
    return true;
}

void TV8Debugger::DropLater(bool lateOnly) {
    std::vector<std::function<void(IPtr<IJSONData>)>> told;
    {
        std::lock_guard lock(FPendingLock);
        const uint64_t now = GetTickCount64Safe();
        for (auto it = FPending.begin(); it != FPending.end();) {
            // With lateOnly, only requests at or past their deadline are dropped: a deadline of
            // 10000 stays at tick 9999 and goes at 10000. Without it, each entry that has a
            // callback goes.
            if (it->second.OnResponse && (!lateOnly || now >= it->second.Deadline)) {
                told.push_back(std::move(it->second.OnResponse));
                it = FPending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock, as a callback may send again. The null answer tells it that no response
    // came.
    for (auto& f : told) f(nullptr);
}

void TV8Debugger::OnPollTick(TObject* sender) {
    TCustomDebugger::OnPollTick(sender);
    // The deadlines are checked only here, so a request can wait up to one poll interval longer
    // than its timeout.
    DropLater(true);
}

// ---- messages -----------------------------------------------------------------------------------------

void TV8Debugger::HandleResponse(const TV8Response& response, IJsonObject& json) {
    IPtr<IJsonObject> body = json.GetMemberObject("body");
    IPtr<IJsonArray> bodyArray;
    // The body is an object for most commands but an array for "scripts", so both forms are tried.
    if (!body) bodyArray = json.GetMemberArray("body");
    if (response.Kind == 1) {
        const std::string& c = response.Command;
        if (c == "evaluate") {
            IPtr<IJSONData> value;
            // Without a body the value stays null, and the waiting callback then gives an empty
            // answer.
            if (body || bodyArray) value = json.GetMember("body");
            StoreResponse(response.RequestSeq, value);
        } else if (c == "lookup") {
            // The whole message is passed on, not just the body, because ReadLookup also needs the
            // "refs" that stand beside it.
            StoreResponse(response.RequestSeq, json.AsData());
        } else if (c == "backtrace") {
            HandleBacktrace(body.get());
        } else if (c == "setbreakpoint") {
            if (!body) return;
            const std::string number = NumberText(*body, "breakpoint");
            // Until this answer comes, the line's RemoteId holds the number of the request. If
            // request 12 is answered with breakpoint 3, the line marked "12" now gets "3", the
            // number that clearbreakpoint needs.
            const std::string wanted = std::to_string(response.RequestSeq);
            std::lock_guard lock(DebugFiles->Lock());
            for (TDebugFileRec* rec : DebugFiles->Records())
                for (TDebugDocLineInfoRec& e : rec->Lines)
                    if (e.RemoteId == wanted) {
                        e.RemoteId = number;
                        return;
                    }
        } else if (c == "scopes") {
            IPtr<IJSONData> scopes;
            if (body && body->GetMemberArray("scopes")) scopes = body->GetMember("scopes");
            StoreResponse(response.RequestSeq, scopes);
        } else if (c == "scripts") {
            if (!bodyArray) return;
            for (int i = 0; i < bodyArray->Count(); ++i) {
                IPtr<IJsonObject> script;
                if (!bodyArray->TryGetObject(i, script) || !script) continue;
                const std::string source = script->ReadString("source", "");
                // A script that carries its source answers a request for the text; the others are
                // only entered in the list.
                if (!source.empty()) ScriptSourceReceived(script->ReadString("name", ""), source);
                else RegisterScript(*script);
            }
        }
        return;
    }
    if (response.Kind != 2 || !body) return;
    if (response.Event == "break") {
        // A stop reported when the session is no longer running is ignored.
        if (!Running.load()) return;
        int line = 0;
        const int64_t column64 = body->ReadInteger("sourceColumn", 0);
        if (!OneBasedLine(*body, "sourceLine", line) || column64 < INT_MIN || column64 > INT_MAX) {
            LogError(Name + ": a \"break\" event with a line or column outside the int range was ignored");
            return;
        }
        int column = int(column64);
        IPtr<IJsonObject> script = body->GetMemberObject("script");
        std::string name = script ? script->ReadString("name", "") : std::string();
        // MapLocation may change name, line and column to what the user sees; when it returns
        // false, the stop is not reported.
        if (MapLocation(name, line, column)) {
            // The stack is requested only if DoPaused really changed the state to paused. A
            // derived class may step on at once instead, and then a stack would be of no use.
            const bool was = Paused.load();
            DoPaused(name, line, column, false);
            // the call stack of a stop that was shown
            if (!was && Paused.load()) Send("backtrace", "");
        }
    } else if (response.Event == "afterCompile" || response.Event == "compileError") {
        if (IPtr<IJsonObject> script = body->GetMemberObject("script")) RegisterScript(*script);
    }
}

void TV8Debugger::HandleBacktrace(IJsonObject* body) {
    if (!Paused.load() || !body || !Location) return;  // a late one after the debuggee went on
    IPtr<IJsonArray> frames = body->GetMemberArray("frames");
    // All lines are checked before anything is changed, so a message that is refused leaves the
    // frames shown so far as they were.
    for (int i = 0; frames && i < frames->Count(); ++i) {
        IPtr<IJsonObject> frame;
        int line = 0;
        if (frames->TryGetObject(i, frame) && frame && !OneBasedLine(*frame, "line", line)) {
            LogError(Name + ": a \"backtrace\" with a line outside the int range was ignored");
            return;
        }
    }
    Location->Frames.clear();
    if (!frames) return;
    Location->Frames.resize(size_t(frames->Count()));
    for (int i = frames->Count() - 1; i >= 0; --i) {
        TDebugFrameStack& f = Location->Frames[size_t(i)];
        f.Id = std::to_string(i);
        IPtr<IJsonObject> frame;
        // A frame that cannot be read keeps an empty entry, so the positions, and with them the
        // Ids, still match the debuggee's frame numbers.
        if (!frames->TryGetObject(i, frame) || !frame) continue;
        OneBasedLine(*frame, "line", f.Line);
        if (IPtr<IJsonObject> func = frame->GetMemberObject("func")) {
            f.Name = func->ReadString("name", "");
            if (f.Name.empty()) f.Name = func->ReadString("inferredName", "");
        }
        std::string name;
        IPtr<IJsonObject> script = frame->GetMemberObject("script");
        // The "ref" is the script's handle, looked up among those RegisterScript has stored.
        // Without a match the frame keeps its default FileIndex.
        if (script && GetScriptName(NumberText(*script, "ref"), name))
            if (TDebugFileLock rec = DebugFiles->FindOrAdd(name, false, -1)) f.FileIndex = rec->Index;
    }
}

void TV8Debugger::RegisterScript(IJsonObject& script) {
    std::string name = script.ReadString("name", "");
    if (name.empty()) return;
    // Resolved first, because this form of the path is the key for Scripts, the file record and
    // the breakpoints.
    name = ResolveLinkedPath(name);
    int64_t handle = 0;
    if (script.TryGetMemberInteger("handle", handle)) Scripts[name] = handle;
    std::string id = NumberText(script, "id");
    ScriptRegistered(id, name);
    // Last, because DoSetBreakpoint uses the file's RemoteName as its target, and ScriptRegistered
    // has just set that.
    SendBreakpointsOfFile(name);
}

void TV8Debugger::ScriptRegistered(const std::string& id, std::string& name) {
    if (id.empty() || name.empty()) return;
    if (TDebugFileLock rec = DebugFiles->FindOrAdd(name, true, -1)) rec->RemoteName = id;
}

bool IsIntegerText(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    // Refuses an empty text and a lone minus sign. At most 18 digits are allowed, which always fit
    // in 64 bits.
    if (i == text.size() || text.size() - i > 18) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool TV8Debugger::GetScriptName(const std::string& handleText, std::string& name) {
    name.clear();
    int64_t handle = 0;
    try {
        size_t used = 0;
        handle = std::stoll(handleText, &used);
        // The whole text must be the number: for "12a" stoll uses two of three characters, so it
        // is refused.
        if (used != handleText.size()) return false;
    } catch (...) {
        // Not a number, or too large for one: no script of ours.
        return false;
    }
    for (const auto& [n, h] : Scripts)
        if (h == handle) {
            name = n;
            return true;
        }
    return false;
}

// ---- stepping -----------------------------------------------------------------------------------------

void TV8Debugger::DoStepInto() { SendContinue("in"); }
void TV8Debugger::DoStepOver() { SendContinue("next"); }
void TV8Debugger::DoStepOut() { SendContinue("out"); }
// the protocol cannot pause a running script: the next statement stops
void TV8Debugger::DoPause() { SendContinue("next"); }

void TV8Debugger::DoResume(bool flag) {
    SendContinue("");
    // With the flag, the debuggee is let go and then asked to stop at the next statement it
    // reaches.
    if (flag) DoPause();
}

void TV8Debugger::AfterResumed() {
    TCustomDebugger::AfterResumed();
    // Handles are valid only while the debuggee is stopped, so they are cleared when it goes on.
    // The names stay, and the next registration of a script stores its new handle.
    for (auto& entry : Scripts) entry.second = 0;
}

// ---- breakpoints --------------------------------------------------------------------------------------

bool TV8Debugger::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    TDebugDocLineInfoRec entry;
    // No breakpoint is recorded at this place, so there is nothing to send; that still counts as
    // success.
    if (!FindLineInfoByName(fileName, line, column, entry)) return true;
    std::string target = fileName;
    TDebugFileRec rec;
    // The script's id is the target once the debuggee has reported the script; before that, the
    // file name stands in.
    if (GetDebugFileRecByName(fileName, rec, false) && !rec.RemoteName.empty()) target = rec.RemoteName;
    if (enable) {
        // The number the request below will get. It is stored in the line first, so that the
        // response can find the line by it; no other request may be sent in between.
        const std::string seq = std::to_string(SequenceCounter);
        {
            std::lock_guard lock(DebugFiles->Lock());
            if (TDebugFileLock r = DebugFiles->FindOrAdd(fileName, false, -1))
                for (TDebugDocLineInfoRec& e : r->Lines)
                    if (e.Line == entry.Line && e.Column == entry.Column) {
                        e.RemoteId = seq;
                        break;
                    }
        }
        Send("setbreakpoint", "\"type\":\"scriptId\",\"target\":\"" + JsonEscapeString(target) +
                                  "\",\"line\":" + std::to_string(line - 1));
    } else if (IsIntegerText(entry.RemoteId)) {
        // Reached only when the line holds a number; with an empty RemoteId no request is sent.
        Send("clearbreakpoint", "\"breakpoint\":" + entry.RemoteId);
    }
    return true;
}

// ---- values -------------------------------------------------------------------------------------------

void TV8Debugger::ReadV8Value(IJsonObject& json, TDebugPropertyInfo& info) {
    info.Ref = NumberText(json, "handle");
    info.TypeName = json.ReadString("type", "");
    // Only the comparison uses lower case; TypeName keeps the debuggee's spelling for display.
    const std::string type = LowerCase(info.TypeName);
    if (type == "null") {
        info.Value = "null";
    } else if (type == "object") {
        info.Kind = 1;
        IPtr<IJsonArray> props = json.GetMemberArray("properties");
        // An object can be opened only if the answer lists at least one property.
        info.HasChildren = props && props->Count() > 0;
    } else if (type == "function") {
        info.Kind = 2;
    } else {
        info.Value = json.GetMemberText("value");
        // A simple value has no members to look up, so its handle is dropped and only the text is
        // kept.
        info.Ref.clear();
    }
}

namespace {

// The caller's answer, kept while node is asked.
struct TV8LaterAnswer {
    // Tag and callback are copied out of the request, so the answer does not depend on the
    // caller's request object still existing when it comes.
    void* Tag = nullptr;
    std::function<void(void*, const TDebugPropertyInfoArray&)> Callback;
    void Give(const TDebugPropertyInfoArray& answer) const {
        if (Callback) Callback(Tag, answer);
    }
};

}  // namespace

bool TV8Debugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    const std::string args = "\"expression\":\"" + JsonEscapeString(expr) + "\"";
    if (request && request->Callback) {
        const TV8LaterAnswer answer{request->Tag, request->Callback};
        const bool sent = SendRequestLater("evaluate", args, V8TestHooks().ResponseMs, [answer, expr](IPtr<IJSONData> response) {
            IPtr<IJsonObject> obj;
            // A timeout or a disconnect gives a null response. The caller then gets an empty list,
            // so it is told in each case.
            if (!response || !response->TryGetObject(obj) || !obj) {
                answer.Give({});
                return;
            }
            TDebugPropertyInfo value;
            // The response does not repeat the expression, so the name is taken from the copy made
            // when the request was sent.
            value.Name = expr;
            ReadV8Value(*obj, value);
            answer.Give({value});
        });
        // Tells the caller that the result will come through its callback; info is not filled in
        // here.
        if (sent) request->Pending = true;
        return sent;
    }
    // the answer comes only through a request: nothing waits for it
    return false;
}

void TV8Debugger::ReadScopes(IJSONData* response, TDebugPropertyInfoArray& vars) {
    IPtr<IJsonArray> scopes;
    if (!response || !response->TryGetArray(scopes) || !scopes) return;
    // The index is the protocol's scope type: 0 is "Global", 3 is "Closure". Scopes with a type
    // outside 0 to 4 are skipped below.
    static const char* const names[] = {"Global", "Local", "With", "Closure", "Catch"};
    for (int i = 0; i < scopes->Count(); ++i) {
        IPtr<IJsonObject> scope;
        if (!scopes->TryGetObject(i, scope) || !scope) continue;
        int64_t type = -1;
        if (!scope->TryGetMemberInteger("type", type) || type < 0 || type > 4) continue;
        TDebugPropertyInfo info;
        info.Name = names[type];
        if (IPtr<IJsonObject> object = scope->GetMemberObject("object")) {
            info.Kind = 3;
            info.HasChildren = true;
            // The handle of the scope's object, which DoGetProperties takes later to list the
            // variables in it.
            info.Ref = NumberText(*object, "ref");
        }
        vars.push_back(info);
    }
}

bool TV8Debugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool,
                                 TDebugAsyncRequest* request) {
    vars.clear();
    // Only the top level is answered, with the list of scopes; what lies below is fetched through
    // DoGetProperties.
    if (!path.empty()) return false;
    if (request && request->Callback) {
        const TV8LaterAnswer answer{request->Tag, request->Callback};
        if (SendRequestLater("scopes", "", V8TestHooks().ResponseMs, [answer](IPtr<IJSONData> response) {
                TDebugPropertyInfoArray scopes;
                ReadScopes(response.get(), scopes);
                answer.Give(scopes);
            }))
            request->Pending = true;
    }
    // False even when the request was sent, because vars is still empty; Pending tells that the
    // scopes will come through the callback.
    return false;
}

void TV8Debugger::ReadLookup(const std::string& ref, IJSONData* response, TDebugPropertyInfoArray& vars) {
    IPtr<IJsonObject> message;
    if (!response || !response->TryGetObject(message) || !message) return;
    IPtr<IJsonObject> body = message->GetMemberObject("body");
    // The body is keyed by the handle that was asked for, written as text.
    IPtr<IJsonObject> target = body ? body->GetMemberObject(ref) : nullptr;
    IPtr<IJsonArray> props = target ? target->GetMemberArray("properties") : nullptr;
    if (!props) return;
    for (int i = 0; i < props->Count(); ++i) {
        IPtr<IJsonObject> prop;
        int64_t r = 0;
        // A property without an integer "ref" is left out, since its value could not be found.
        if (!props->TryGetObject(i, prop) || !prop || !prop->TryGetMemberInteger("ref", r)) continue;
        TDebugPropertyInfo info;
        info.Name = prop->GetMemberText("name");
        info.Id = int(r);
        info.Ref = std::to_string(r);
        vars.push_back(info);
    }
    IPtr<IJsonArray> refs = message->GetMemberArray("refs");
    // Second pass: the properties hold only names and handles, the values are in "refs". For a
    // property "x" with ref 21, the entry with handle 21 and value 5 gives "x" the value "5".
    // Without a matching entry only the name and the handle remain.
    for (TDebugPropertyInfo& info : vars) {
        for (int i = 0; refs && i < refs->Count(); ++i) {
            IPtr<IJsonObject> value;
            int64_t handle = 0;
            if (refs->TryGetObject(i, value) && value && value->TryGetMemberInteger("handle", handle) &&
                handle == info.Id) {
                ReadV8Value(*value, info);
                break;
            }
        }
    }
}

bool TV8Debugger::DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool,
                                  TDebugAsyncRequest* request) {
    vars.clear();
    // a handle is written as a number: anything else would change the request
    if (!IsIntegerText(ref)) return false;
    const std::string args = "\"handles\":[" + ref + "],\"includeSource\":false";
    if (request && request->Callback) {
        const TV8LaterAnswer answer{request->Tag, request->Callback};
        // The handle is copied into the callback, because ReadLookup needs it to find the object
        // in the body.
        if (SendRequestLater("lookup", args, V8TestHooks().ResponseMs, [answer, ref](IPtr<IJSONData> response) {
                TDebugPropertyInfoArray members;
                ReadLookup(ref, response.get(), members);
                answer.Give(members);
            }))
            request->Pending = true;
    }
    // As in DoGetVariables, false means that nothing is in vars yet, whether or not a request is
    // pending.
    return false;
}

}  // namespace orvik
