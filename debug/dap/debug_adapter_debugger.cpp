/*
 * Runs a debug session over the Debug Adapter Protocol. ConnectLater starts a thread that waits
 * through connecting, "initialize", "launch" and the "initialized" event, while its steps run on
 * the main thread. Requests are numbered and sent under FSendLock; an answer is matched by its
 * number with a reply handler or an entry in Responses, then passed on through QueueDebugCall. A
 * "stopped" event leads to a "stackTrace" request, whose answer fills Location's frames.
 * Evaluating, assigning and listing variables need the first of those frames and so fail before it
 * is there.
 */
#include "debug/dap/debug_adapter_debugger.h"

#include <charconv>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "debug/dap/dap_requests.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/files/files.h"
#include "foundation/net/transport.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "parsers/lsp/json_rpc.h"

namespace orvik {

namespace {

// Only ever counts up, so each debugger object gets an adapter id of its own, the first being
// qxdap_1.
std::atomic<int> gAdapterInstances{0};

// Accepts only a string that is a number from end to end: "12" gives 12, while "", " 12", "12a"
// and a number too large for long long give false and leave value untouched.
bool IsInteger(const std::string& s, long long* value = nullptr) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (value) *value = v;
    return true;
}

// Plain copy of a frame's fields, so that HandleStackTrace can read the JSON at once and leave
// only the update of Location to the queued call.
struct TFrameInfo {
    std::string Id, Name, Path;
    int Line = 0;
};

}  // namespace

TDebugAdapterDebugger::TDebugAdapterDebugger() {
    AdapterId = "qxdap_" + std::to_string(++gAdapterInstances);
    // The numbers are the case labels in HandleEvent and must change together with them. An event
    // missing here, or one without a case there, is ignored.
    EventNames = {{"breakpoint", 1}, {"capabilities", 2}, {"continued", 3}, {"exited", 4},
                  {"initialized", 5}, {"loadedSource", 6}, {"module", 7}, {"output", 8},
                  {"process", 9}, {"stopped", 10}, {"terminated", 11}, {"thread", 12}};
}

std::string TDebugAdapterDebugger::GetStopReason() {
    std::lock_guard lock(FStateLock);
    return FStopReason;
}

void TDebugAdapterDebugger::SetStopReason(const std::string& reason) {
    std::lock_guard lock(FStateLock);
    FStopReason = reason;
}

// ---- requests ----------------------------------------------------------------------------------

void TDebugAdapterDebugger::BuildRequest(const std::string& command, const std::string& args, int seq,
                                         std::string& text) {
    // args must be a complete JSON object, since it is inserted as it is. When it is empty the
    // "arguments" member is left out altogether rather than sent empty.
    TJsonMembers m;
    m.Integer("seq", seq).String("type", "request").String("command", command);
    if (!args.empty()) m.Raw("arguments", args);
    text = m.Object();
}

// Returns the number of the request, or 0 when there is no transport. The lock covers both
// numbering and sending, so requests leave in the order of their numbers even when two threads
// send.
int TDebugAdapterDebugger::SendNew(const std::string& command, const std::string& args) {
    std::lock_guard lock(FSendLock);
    if (!Transport) return 0;
    const int seq = NextSeq(*Transport);
    FLastSeqSent.store(seq);
    std::string text;
    BuildRequest(command, args, seq, text);
    SendText(text);
    return seq;
}

// onReply gets the answer whether it reports success or not, so it has to test "success" itself.
// Without a transport the handler is dropped uncalled, which is why AssignLater checks Transport
// before it promises a callback. FReplyLock is taken inside FSendLock; code holding FReplyLock
// must not send.
void TDebugAdapterDebugger::SendRequestThen(const std::string& command, const std::string& args,
                                            TReplyHandler onReply) {
    std::lock_guard lock(FSendLock);
    if (!Transport) return;
    const int seq = NextSeq(*Transport);
    FLastSeqSent.store(seq);
    if (onReply) {
        // recorded before it goes out, so that the answer always finds it
        std::lock_guard replies(FReplyLock);
        FReplyHandlers[seq] = std::move(onReply);
    }
    std::string text;
    BuildRequest(command, args, seq, text);
    SendText(text);
}

void TDebugAdapterDebugger::SendRequestAsync(TDebugAsyncRequest& request, int kind, const std::string& command,
                                             const std::string& args) {
    std::lock_guard lock(FSendLock);
    if (!Transport) return;
    const int seq = NextSeq(*Transport);
    FLastSeqSent.store(seq);
    // Set before the copy into info, so that the caller's request and the stored one both say an
    // answer is due. Without a transport it stays as the caller left it, and kind later selects
    // the parser in HandleResponse.
    request.Pending = true;
    TRDAsyncResponseInfo info;
    info.Request = request;
    info.Kind = kind;
    // recorded before it goes out, so that the answer always finds it
    Responses->Add(std::to_string(seq), seq, info);
    std::string text;
    BuildRequest(command, args, seq, text);
    SendText(text);
}

// The number is not kept, so no handler waits for the answer; HandleResponse drops it quietly,
// except for "stackTrace", which it knows by its command.
void TDebugAdapterDebugger::SendCommand(const std::string& command, const std::string& args) {
    SendNew(command, args);
}

void TDebugAdapterDebugger::SendThreadCommand(const std::string& command) {
    // Location's thread comes first; FThreadId, the thread of the last "stopped" event, serves
    // while there is no Location.
    const int threadId = Location ? Location->ThreadIdAsInteger() : FThreadId.load();
    SendCommand(command, TDapThreadArgs{threadId}.Text());
}

// ---- start-up ----------------------------------------------------------------------------------

std::string TDebugAdapterDebugger::StartFailure(const std::string& what, int limitMs) {
    const std::string name = AdapterName().empty() ? "The debug adapter" : "The debug adapter " + AdapterName();
    // An ended process is the better explanation than a timeout, so it is tested first. Otherwise
    // the limit is shown in whole seconds and at least 1: 2500 ms reads "within 2 s", 400 ms
    // "within 1 s".
    if (Launcher && !Launcher->IsRunning()) return name + " ended before it answered";
    return name + " " + what + " within " + std::to_string(std::max(1, limitMs / 1000)) + " s";
}

// Must run before a new start-up. A leftover Initialized of 1 would end StartUp's last wait at
// once, an old reply handler could take the answer to a new request with the same number, and the
// capability flags would survive an adapter whose answer has no body.
void TDebugAdapterDebugger::ResetForConnect() {
    SetStopReason("");
    Initialized.store(0);
    FLastSeqSent.store(0);
    {
        std::lock_guard replies(FReplyLock);
        FReplyHandlers.clear();
    }
    SupportsSetExpression.store(false);
    SupportsSetVariable.store(false);
    FOutputAtLineStart = true;
}

std::string TDebugAdapterDebugger::StartWaitText() {
    const std::string name = AdapterName().empty() ? "the debug adapter" : "the debug adapter " + AdapterName();
    return "Waiting for " + name + " to start (up to " +
           std::to_string(std::max(1, std::max(ConnectRetryMs, InitializeTimeoutMs) / 1000)) + " s)...";
}

// The adapter's start: reaching it (it listens a moment after its start), "initialize", "launch" and
// the "initialized" event. The waits are the start-up thread's; the transport, the requests and the
// session's fields are touched on the main thread only.
bool TDebugAdapterDebugger::StartUp(TDebugStartUp& s, int retryMs, int initializeMs, int initializedMs) {
    // a slow adapter is no silent one: the watchdog hears of it while its process runs
    auto lastTick = std::chrono::steady_clock::now();
    const auto keepAlive = [&] {
        // The waits poll every 10 or 100 ms; this limit keeps the main-thread calls made for the
        // tick to about two a second.
        if (std::chrono::steady_clock::now() - lastTick < std::chrono::milliseconds(500)) return;
        lastTick = std::chrono::steady_clock::now();
        s.Main([this] {
            if (!Launcher || Launcher->IsRunning()) TickCount.fetch_add(1);
        });
    };
    // done is tested before the clock, so even a limit of 0 gets one test. False means that the
    // time ran out or that Sleep told the thread to stop.
    const auto waitFor = [&](const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end || !s.Sleep(10)) return false;
            keepAlive();
        }
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        bool connected = false, gone = false;
        if (!s.Main([&] {
                connected = TRemoteDebugger::Connect();
                // Only a launched process can be found gone; without a Launcher the retry limit
                // alone ends the loop.
                gone = !connected && Launcher && !Launcher->IsRunning();
            }))
            return false;
        if (connected) break;
        // Checked after the attempt, so at least one connection is tried whatever the limit. An
        // adapter process that has ended cuts the retries short.
        if (gone || std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(retryMs)) {
            s.Main([&] {
                ConnectError = StartFailure("did not listen at " + Host + ":" + std::to_string(Port), retryMs);
            });
            return false;
        }
        keepAlive();
        if (!s.Sleep(100)) return false;
    }
    struct TAnswer {
        std::atomic<bool> Came{false};
        IPtr<IJsonObject> Response;  // main thread
    };
    // Shared between this function and the reply handler: an answer that comes after the wait was
    // given up still writes to a living object. Response is stored before Came is set, so whoever
    // sees Came finds the response.
    auto answer = std::make_shared<TAnswer>();
    s.Main([&] {
        SendRequestThen("initialize", TDapInitializeArgs{AdapterId}.Text(), [answer](IPtr<IJsonObject> response) {
            answer->Response = std::move(response);
            answer->Came.store(true);
        });
    });
    // The result is not needed, because the next step reads Came again and so still accepts an
    // answer that arrives just after the time limit.
    waitFor([&] { return answer->Came.load(); }, initializeMs);
    bool ok = false;
    if (!s.Main([&] {
            IPtr<IJsonObject> response = answer->Came.load() ? answer->Response : nullptr;
            ok = response && response->GetMemberBoolean("success");
            if (!ok) {
                ConnectError = StartFailure(response ? "refused \"initialize\"" : "did not answer \"initialize\"",
                                            initializeMs);
                SetTransport(nullptr);
                return;
            }
            // Without a body both flags stay false, as ResetForConnect left them, and AssignLater
            // then assigns by evaluating an expression.
            if (IPtr<IJsonObject> caps = response->GetMemberObject("body")) {
                SupportsSetExpression.store(caps->GetMemberBoolean("supportsSetExpression"));
                SupportsSetVariable.store(caps->GetMemberBoolean("supportsSetVariable"));
            }
            // the adapter may send "initialized" only once it has the launch request
            std::string args;
            // GetLaunchArguments supplies the members without the outer braces. The answer to
            // "launch" is not waited for: an adapter may hold it back until "configurationDone",
            // which is sent only in AfterConnect.
            SendCommand("launch", GetLaunchArguments(args) ? "{" + args + "}" : std::string());
        }) ||
        !ok)
        return false;
    bool initialized = false;
    waitFor(
        [&] {
            // The flag is copied on the main thread; initialized keeps the last value read, and
            // that value decides below, not the result of the wait.
            s.Main([&] { initialized = Initialized.load() == 1; });
            return initialized;
        },
        initializedMs);
    // A cancel that came during the last wait still turns the start into a failure.
    if (initialized) return !s.Cancelled();
    s.Main([&] {
        ConnectError = StartFailure("did not send \"initialized\"", initializedMs);
        SetTransport(nullptr);
    });
    return false;
}

void TDebugAdapterDebugger::ConnectLater(std::function<void(bool connected)> done) {
    CancelStartUp();
    ResetForConnect();
    DebugShowStatus(StartWaitText());
    // The limits are copied here, so that the start-up thread works with its own values and does
    // not read the fields while they may change.
    const int retryMs = ConnectRetryMs, initializeMs = InitializeTimeoutMs, initializedMs = InitializedWaitMs;
    FStartUp = TDebugStartUp::Start(
        [this, retryMs, initializeMs, initializedMs](TDebugStartUp& s) {
            return StartUp(s, retryMs, initializeMs, initializedMs);
        },
        [this, done = std::move(done)](bool ok) {
            // Cleared before done is called, so that code run from done finds no start-up in
            // progress and can begin another.
            FStartUp.reset();
            DebugShowStatus("");
            done(ok);
        });
}

// Does nothing when no start-up is under way, so ConnectLater and Disconnect can call it
// unconditionally. It also removes the waiting text that ConnectLater put up.
void TDebugAdapterDebugger::CancelStartUp() {
    if (!FStartUp) return;
    FStartUp->Cancel();
    FStartUp.reset();
    DebugShowStatus("");
}

bool TDebugAdapterDebugger::Disconnect() {
    // The start-up goes first, so that none of its later steps works on the connection the base
    // class is closing.
    CancelStartUp();
    return TRemoteDebugger::Disconnect();
}

TDebugAdapterDebugger::~TDebugAdapterDebugger() {
    // The start-up's functions hold this, so it is told to stop before the members are destroyed.
    if (FStartUp) FStartUp->Cancel();
}

// "configurationDone" tells the adapter that the set-up is complete and the program may run; a
// breakpoint sent only after it could be passed before it is set.
void TDebugAdapterDebugger::AfterConnect() {
    TRemoteDebugger::AfterConnect();
    SendAllBreakpoints();
    // sent after the breakpoints on the same connection: the adapter takes them in order
    SendRequestThen("configurationDone", "", nullptr);
}

// ---- execution ---------------------------------------------------------------------------------

void TDebugAdapterDebugger::DoStepInto() { SendThreadCommand("stepIn"); }
void TDebugAdapterDebugger::DoStepOver() { SendThreadCommand("next"); }
void TDebugAdapterDebugger::DoStepOut() { SendThreadCommand("stepOut"); }
void TDebugAdapterDebugger::DoPause() { SendCommand("pause", ""); }
// The flag makes no difference to the adapter: every resume goes out as the same "continue".
void TDebugAdapterDebugger::DoResume(bool) { SendCommand("continue", ""); }

void TDebugAdapterDebugger::AfterResumed() {
    // HandleStackTrace reads the reason to decide whether a pause is an exception, so the old one
    // must not outlive the stop it belongs to.
    SetStopReason("");
    TRemoteDebugger::AfterResumed();
}

// ---- breakpoints -------------------------------------------------------------------------------

std::string TDebugAdapterDebugger::BreakpointsArgs(const std::string& fileName, const std::string& list) {
    // list must be a finished JSON array. The file name is escaped, so C:\a.js is written as
    // C:\\a.js.
    return "{\"source\":{\"path\":\"" + JsonEscapeString(fileName) + "\"},\"breakpoints\":" + list + "}";
}

// The line arguments are not used: the protocol knows no request for a single breakpoint, so the
// file's whole list is sent again. The new entry must therefore already be in the debug files.
// True means that the list was handed on, not that the adapter accepted the line.
bool TDebugAdapterDebugger::DoSetBreakpoint(const std::string& fileName, int, int, bool) {
    SendFileBreakpoints(GetDebugFileIndex(fileName, true, -1));
    return true;
}

void TDebugAdapterDebugger::DoRemoveBreakpoints(const std::string& fileName) {
    // the entries are still active while this runs: the adapter gets the file's empty list
    GetDebugFileIndex(fileName, true, -1);
    SendRequestThen("setBreakpoints", TDapSetBreakpointsArgs{fileName, {}}.Text(), nullptr);
}

// Inactive entries are left out, which removes them at the adapter. The list is sent even when it
// ends up empty, since that clears the file's last breakpoint. A file index without a name has
// nothing to send and counts as done.
bool TDebugAdapterDebugger::SendFileBreakpoints(int fileIndex) {
    TDebugFileRec rec;
    GetDebugFileRec(fileIndex, rec);
    if (rec.FileName.empty()) return true;
    TDapSetBreakpointsArgs args{rec.FileName, {}};
    for (const TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Active) args.Lines.push_back(e.Line);
    // the lines the adapter verified are applied when its answer comes
    SendRequestThen("setBreakpoints", args.Text(), [this, fileIndex, sent = args.Lines](IPtr<IJsonObject> response) {
        // sent is the list as it was when the request left; the entries may have changed by the
        // time the answer arrives, and its items are matched by position only.
        if (response && response->GetMemberBoolean("success")) ApplyVerifiedLines(fileIndex, sent, *response);
    });
    return true;
}

void TDebugAdapterDebugger::ApplyVerifiedLines(int fileIndex, const std::vector<int>& sent, IJsonObject& response) {
    IPtr<IJsonObject> body = response.GetMemberObject("body");
    IPtr<IJsonArray> answered = body ? body->GetMemberArray("breakpoints") : nullptr;
    if (!answered) return;
    // one answer per breakpoint sent, in order: the line the adapter verified it on
    for (int i = 0; i < answered->Count() && size_t(i) < sent.size(); ++i) {
        IPtr<IJsonObject> bp = answered->GetObject(i);
        if (!bp || !bp->GetMemberBoolean("verified")) continue;
        const int line = int(bp->GetMemberInteger("line"));
        const std::string id = bp->Exists("id") ? bp->GetMemberText("id") : std::string();
        // A missing or zero line is no move; the entry then stays on the line sent and only takes
        // the id.
        if (line > 0 && line != sent[size_t(i)]) {
            MoveBreakpoint(fileIndex, sent[size_t(i)], line, 0, std::string());
        } else if (!id.empty()) {
            TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
            if (rec)
                for (TDebugDocLineInfoRec& e : rec->Lines)
                    if (e.Line == sent[size_t(i)] && e.Active) {
                        e.RemoteId = id;
                        break;
                    }
        }
        // Serves the entry just moved, which now stands on line. An id already present is kept, so
        // an entry served above is not written twice.
        if (!id.empty() && line > 0) {
            TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex);
            if (rec)
                for (TDebugDocLineInfoRec& e : rec->Lines)
                    if (e.Line == line && e.Active && e.RemoteId.empty()) {
                        e.RemoteId = id;
                        break;
                    }
        }
    }
}

void TDebugAdapterDebugger::HandleBreakpointEvent(IJsonObject& body) {
    // the adapter placed a breakpoint again once the script's code was known
    if (body.GetMemberText("reason") != "changed") return;
    IPtr<IJsonObject> bp = body.GetMemberObject("breakpoint");
    if (!bp || !bp->GetMemberBoolean("verified") || !bp->Exists("id")) return;
    const std::string id = bp->GetMemberText("id");
    const int line = int(bp->GetMemberInteger("line"));
    TDebugDocLineInfoRec entry;
    // The id is the only link to the entry, so only breakpoints that were given a RemoteId can be
    // moved by an event. An unchanged line needs no move.
    if (id.empty() || line < 1 || !FindLineInfoByRemoteId(id, entry) || entry.Line == line) return;
    MoveBreakpoint(entry.FileIndex, entry.Line, line, 0, id);
}

// ---- values ------------------------------------------------------------------------------------

bool TDebugAdapterDebugger::TopFrameId(std::string& id) {
    // False until HandleStackTrace has filled the frames, and also when the first frame came
    // without an id; id is then empty.
    id.clear();
    if (!Location || Location->Frames.empty()) return false;
    id = Location->Frames.front().Id;
    return !id.empty();
}

// A reference above 0 means that the value can be expanded: 1004 gives HasChildren and Ref "1004",
// and 0 gives a plain value. Ref keeps all 64 bits and is what DoGetProperties takes back, while
// Id is narrowed to int.
void TDebugAdapterDebugger::FillReference(IJsonObject& obj, TDebugPropertyInfo& prop) {
    prop.TypeName = obj.GetMemberText("type");
    const int64_t ref = obj.GetMemberInteger("variablesReference");
    prop.HasChildren = ref > 0;
    prop.Ref = std::to_string(ref);
    prop.Id = int(ref);
    if (prop.HasChildren) prop.Kind = 1;
}

void TDebugAdapterDebugger::FillEvaluation(IJsonObject& response, TDebugPropertyInfo& prop) {
    // An answer without a body leaves prop as it was, so the caller sees an empty value.
    IPtr<IJsonObject> body = response.GetMemberObject("body");
    if (!body) return;
    prop.Value = body->GetMemberText("result");
    FillReference(*body, prop);
    AdjustVariable(prop);
}

void TDebugAdapterDebugger::ParseVariables(IJsonObject& response, TDebugPropertyInfoArray& props) {
    IPtr<IJsonArray> vars = response.GetArray("body/variables");
    if (!vars) return;
    const size_t old = props.size();
    // Grown once before the loop, so the references into props stay valid. New entries follow
    // those already there, and a null element leaves a blank record in its place.
    props.resize(old + size_t(vars->Count()));
    for (int i = 0; i < vars->Count(); ++i) {
        TDebugPropertyInfo& prop = props[old + size_t(i)];
        IPtr<IJsonObject> v = vars->GetObject(i);
        if (!v) continue;
        prop.Name = v->GetMemberText("name");
        prop.Value = v->GetMemberText("value");
        FillReference(*v, prop);
        AdjustVariable(prop);
    }
}

// True means that props is complete. False means that another request went out and the result
// comes with its answer, so the caller must not report yet.
bool TDebugAdapterDebugger::ParseScopes(IJsonObject& response, TDebugPropertyInfoArray& props, bool flag,
                                        TDebugAsyncRequest* request) {
    IPtr<IJsonArray> scopes = response.GetArray("body/scopes");
    if (!scopes || scopes->Count() == 0) return true;
    if (scopes->Count() == 1) {
        IPtr<IJsonObject> only = scopes->GetObject(0);
        const int64_t ref = only ? only->GetMemberInteger("variablesReference") : 0;
        // A single scope is not shown as a node of its own: its variables are asked for at once,
        // with the same request and callback.
        if (ref > 0) {
            DoGetProperties(std::to_string(ref), props, flag, request);
            return request == nullptr;
        }
    }
    for (int i = 0; i < scopes->Count(); ++i) {
        IPtr<IJsonObject> s = scopes->GetObject(i);
        if (!s) continue;
        TDebugPropertyInfo prop;
        prop.Name = s->GetMemberText("name");
        FillReference(*s, prop);
        // Set after FillReference, which gives 1 to anything that can be expanded.
        prop.Kind = 4;
        AdjustVariable(prop);
        props.push_back(std::move(prop));
    }
    return true;
}

bool TDebugAdapterDebugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info,
                                       TDebugAsyncRequest* request) {
    std::string frame;
    // no frame, no request: an empty frame id is no JSON, and the adapter answers nothing after one
    if (!TopFrameId(frame)) return false;
    long long frameId = 0;
    // A frame id that is no number is sent as 0 here, whereas AssignLater and DoGetVariables
    // refuse it.
    if (!IsInteger(frame, &frameId)) frameId = 0;
    const std::string args = TDapEvaluateArgs{expr, frameId}.Text();
    // the answer comes only through a request: nothing waits for it
    if (!request) return false;
    SendRequestAsync(*request, dapEvaluate, "evaluate", args);
    return true;
}

void TDebugAdapterDebugger::DoSetValueLater(const std::string& expr, const std::string& value,
                                            TDebugAsyncRequest* request) {
    if (!request) return;
    // The tag and callback are copied, because the caller's request need not live until the answer
    // comes. The empty array says that the assignment was answered and carries no value. Pending
    // stays false when nothing could be sent.
    request->Pending = AssignLater(expr, value, [tag = request->Tag, callback = request->Callback] {
        if (callback) callback(tag, {});
    });
}

void TDebugAdapterDebugger::SetValueAsync(const std::string& expr, const std::string& value, TValueSet done) {
    if (!done) return;
    // Shared, because done may be called from the failure paths here or from the later read-back.
    auto finish = std::make_shared<TValueSet>(std::move(done));
    // the value is read back once the adapter answered the assignment's last request
    const auto readBack = [this, expr, value, finish] {
        // A local is enough, since SendRequestAsync stores a copy of it with the pending answer.
        TDebugAsyncRequest read;
        read.Callback = [value, finish](void*, const TDebugPropertyInfoArray& answer) {
            // Success is judged by comparing text: assigning 5 and reading "5" succeeds, while
            // assigning 1+1 reads back "2" and reports false together with that "2".
            const std::string back = answer.empty() ? std::string() : answer.front().Value;
            (*finish)(back == value, back);
        };
        TDebugPropertyInfo info;
        // Tested again, because the program may have been resumed while the assignment was under
        // way.
        if (!Paused.load() || !DoEvaluate(expr, info, &read)) (*finish)(false, std::string());
    };
    if (!Paused.load() || !AssignLater(expr, value, readBack)) (*finish)(false, std::string());
}

// Tries the adapter's abilities in order: "setExpression", then "setVariable" after a search
// through the scopes, then evaluating expr=value. False means that nothing was sent and assigned
// will not be called.
bool TDebugAdapterDebugger::AssignLater(const std::string& expr, const std::string& value,
                                        std::function<void()> assigned) {
    std::string frame;
    long long frameId = 0;
    if (!Transport || !TopFrameId(frame) || !IsInteger(frame, &frameId)) return false;
    // The answer's success is not looked at; assigned means answered, and SetValueAsync learns the
    // outcome by reading the value back.
    const auto answered = [assigned = std::move(assigned)](IPtr<IJsonObject>) { assigned(); };
    // the assignment as an expression: for an adapter that sets neither expressions nor variables
    const auto assign = [this, expr, value, frameId, answered] {
        SendRequestThen("evaluate", TDapEvaluateArgs{expr + "=" + value, frameId}.Text(), answered);
    };
    if (SupportsSetExpression.load()) {
        SendRequestThen("setExpression", TDapSetExpressionArgs{expr, value, frameId}.Text(), answered);
        return true;
    }
    if (!SupportsSetVariable.load()) {
        assign();
        return true;
    }
    // a name of the frame's own scopes (Locals first, as the adapter lists them), asked scope by scope
    SendRequestThen("scopes", TDapScopesArgs{frameId}.Text(), [this, expr, value, answered, assign](
                                                                  IPtr<IJsonObject> response) {
        auto refs = std::make_shared<std::vector<int64_t>>();
        IPtr<IJsonArray> list = response && response->GetMemberBoolean("success")
                                    ? response->GetArray("body/scopes")
                                    : nullptr;
        for (int i = 0; list && i < list->Count(); ++i) {
            IPtr<IJsonObject> scope = list->GetObject(i);
            const int64_t ref = scope ? scope->GetMemberInteger("variablesReference") : 0;
            if (ref > 0) refs->push_back(ref);
        }
        // The function calls itself for the next scope but holds itself only weakly, since a
        // strong capture would keep it alive for ever. The strong pointer travels in the reply
        // handler of the request under way.
        auto next = std::make_shared<std::function<void(size_t)>>();
        *next = [this, expr, value, answered, assign, refs, weak = std::weak_ptr(next)](size_t at) {
            // Reached when no scope holds the name, or at once when no scope has a reference; the
            // expression form is the last resort.
            if (at >= refs->size()) {
                assign();
                return;
            }
            const int64_t ref = (*refs)[at];
            SendRequestThen("variables", TDapVariablesArgs{ref}.Text(),
                            [this, expr, value, answered, ref, at, next = weak.lock()](IPtr<IJsonObject> vars) {
                                TDebugPropertyInfoArray props;
                                if (vars && vars->GetMemberBoolean("success")) ParseVariables(*vars, props);
                                // Only a whole name matches, so x can be found here, while a.b
                                // usually runs through every scope and ends in assign. The first
                                // match wins, which lets an inner scope hide an outer one.
                                for (const TDebugPropertyInfo& p : props)
                                    if (p.Name == expr) {
                                        SendRequestThen("setVariable",
                                                        TDapSetVariableArgs{ref, expr, value}.Text(), answered);
                                        return;
                                    }
                                if (next) (*next)(at + 1);
                            });
        };
        (*next)(0);
    });
    return true;
}

bool TDebugAdapterDebugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                                           TDebugAsyncRequest* request) {
    // Only the frame's own scopes can be listed here; the contents of a value are fetched by its
    // reference in DoGetProperties.
    if (!path.empty()) return false;
    std::string frame;
    long long frameId = 0;
    if (!TopFrameId(frame) || !IsInteger(frame, &frameId)) return false;
    const std::string args = TDapScopesArgs{frameId}.Text();
    if (!request) return false;
    SendRequestAsync(*request, dapScopes, "scopes", args);
    return true;
}

bool TDebugAdapterDebugger::DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool,
                                            TDebugAsyncRequest* request) {
    long long reference = 0;
    if (!IsInteger(ref, &reference)) return false;
    const std::string args = TDapVariablesArgs{reference}.Text();
    if (!request) return false;
    SendRequestAsync(*request, dapVariables, "variables", args);
    return true;
}

// ---- messages ----------------------------------------------------------------------------------

void TDebugAdapterDebugger::HandleJsonMessage(IJsonObject& message, int) {
    // Any other type, such as a request from the adapter, is ignored.
    const std::string type = message.GetMemberText("type");
    if (type == "event") HandleEvent(message);
    else if (type == "response") HandleResponse(message);
}

bool TDebugAdapterDebugger::HandleOutputEvent(IJsonObject* body, const std::string&) {
    std::string text;
    if (body && body->TryGetMemberString("output", text) && !text.empty())
        QueueDebugCall([this, text] {
            // The call runs later, when the debugger may be gone, so this must be tested before
            // any member is touched.
            if (!IsLiveDebugger(this) || !DebuggerManagerExists()) return;
            // a piece that did not end its line is continued by the next one
            DebuggerManager().AddText(text, !FOutputAtLineStart);
            // After "ab" and then "c\n", the second piece is added as a continuation and the next
            // one starts a new line. The last character exists, because empty texts are not
            // queued.
            FOutputAtLineStart = text.back() == '\n' || text.back() == '\r';
        });
    return true;
}

void TDebugAdapterDebugger::HandleEvent(IJsonObject& message) {
    auto it = EventNames.find(message.GetMemberText("event"));
    if (it == EventNames.end()) return;
    IPtr<IJsonObject> body = message.GetMemberObject("body");
    switch (it->second) {
        case 4:
        case 11:
            // An adapter may send both "exited" and "terminated"; testing Running inside the
            // queued call keeps a late one from stopping a session that is already over.
            QueueDebugCall([this] {
                if (IsLiveDebugger(this) && Running.load()) DoStopped();
            });
            break;
        case 1:
            if (body) HandleBreakpointEvent(*body);
            break;
        case 5:
            // Ends the last wait of StartUp.
            Initialized.store(1);
            break;
        case 8:
            HandleOutputEvent(body.get(), body ? body->GetMemberText("category") : std::string());
            break;
        case 10: {
            if (!body) break;
            const std::string reason = body->GetMemberText("reason");
            const int threadId = int(body->GetMemberInteger("threadId"));
            const bool hint = body->GetMemberBoolean("preserveFocusHint");
            // Stored at once, before the queued part can ask for the stack, because the answer to
            // that request reads the reason.
            SetStopReason(reason);
            FThreadId.store(threadId);
            QueueDebugCall([this, body, reason, threadId, hint] {
                if (IsLiveDebugger(this)) StoppedOnMainThread(body, reason, threadId, hint);
            });
            break;
        }
        default:
            break;
    }
}

void TDebugAdapterDebugger::StoppedOnMainThread(IPtr<IJsonObject> body, const std::string& reason, int threadId,
                                                bool hint) {
    if (!Running.load()) return;
    if (Location) Location->ThreadId = std::to_string(threadId);
    // In run mode a stop at the entry point was not asked for, so the program goes on without
    // showing a pause.
    if (reason == "entry" && StepMode == smRun) {
        Status.Exclude(TDebuggerStatus::SkipToMainFile);
        Continue(false);
        return;
    }
    // A pause is turned into a step over. Paused is not set yet; the stop that ends the step goes
    // through here again with its own reason.
    if (reason == "pause") {
        DoStepOver();
        return;
    }
    if (HandleStoppedEvent(body.get(), hint, threadId)) return;
    // With the hint no stack is requested, so Location's frames are not renewed for this stop,
    // though it still counts as paused.
    if (!hint) SendThreadCommand("stackTrace");
    Paused.store(true);
}

void TDebugAdapterDebugger::HandleResponse(IJsonObject& message) {
    // compared as the 64-bit numbers they are: one cut to 32 bits would answer another request
    IPtr<IJSONData> seqData;
    const bool hasSeq = message.TryGetMember("request_seq", seqData) && seqData && seqData->IsInteger();
    const int64_t reqSeq = hasSeq ? message.GetMemberInteger("request_seq") : 0;
    // Recognised by its command, because SendThreadCommand registers no handler for it.
    if (message.GetMemberText("command") == "stackTrace") {
        HandleStackTrace(message);
        return;
    }
    if (hasSeq) {
        TReplyHandler done;
        {
            std::lock_guard replies(FReplyLock);
            if (auto it = FReplyHandlers.find(reqSeq); it != FReplyHandlers.end()) {
                // Taken out under the lock, so a handler runs once at most, and called only after
                // the lock is released, since handlers send further requests that need it.
                done = std::move(it->second);
                FReplyHandlers.erase(it);
            }
        }
        if (done) {
            QueueDebugCall([done = std::move(done), response = IPtr<IJsonObject>(&message)] { done(response); });
            return;
        }
    }
    TRDAsyncResponseInfo info;
    // Checked before the cast to int: 4294967297 would otherwise become 1 and take the entry of
    // request 1.
    const bool inRange = hasSeq && reqSeq >= INT32_MIN && reqSeq <= INT32_MAX;
    if (!Responses || !inRange || !Responses->Take(int(reqSeq), info, true)) {
        // answers to requests sent without waiting ("continue", "next"...) are dropped quietly
        if (!hasSeq || reqSeq <= 0 || reqSeq > FLastSeqSent.load())
            LogError(Name + ": a response to no request sent (\"request_seq\" " +
                     (hasSeq ? std::to_string(reqSeq) : message.GetMemberText("request_seq")) + ", command \"" +
                     message.GetMemberText("command") + "\") was dropped");
        return;
    }
    auto props = std::make_shared<TDebugPropertyInfoArray>();
    switch (info.Kind) {
        case dapVariables:
            ParseVariables(message, *props);
            break;
        case dapEvaluate:
            // One record is there even for a failed evaluation, so its callback gets an array of
            // one entry, blank if need be.
            props->resize(1);
            FillEvaluation(message, props->front());
            break;
        case dapScopes:
            // On false the follow-up "variables" request carries the same callback, which must not
            // be called twice.
            if (!ParseScopes(message, *props, info.Request.ScopeFlag, &info.Request)) return;
            break;
        default:
            return;
    }
    if (!info.Request.Callback) return;
    QueueDebugCall([callback = info.Request.Callback, tag = info.Request.Tag, props] { callback(tag, *props); });
}

void TDebugAdapterDebugger::HandleStackTrace(IJsonObject& message) {
    IPtr<IJsonArray> frames = message.GetArray("body/stackFrames");
    if (!frames || frames->Count() == 0) return;
    std::vector<TFrameInfo> list;
    for (int i = 0; i < frames->Count(); ++i) {
        IPtr<IJsonObject> f = frames->GetObject(i);
        IPtr<IJsonObject> source = f ? f->GetMemberObject("source") : nullptr;
        std::string path;
        if (!source || !source->TryGetMemberString("path", path) || path.empty() || !CheckFileExists(path)) continue;
        TFrameInfo info;
        info.Id = f->GetMemberText("id");
        info.Name = f->GetMemberText("name");
        info.Path = path;
        info.Line = int(f->GetMemberInteger("line"));
        list.push_back(std::move(info));
    }
    // Read on arrival and not in the queued call, because a resume in between clears the reason.
    const bool exception = GetStopReason() == "exception";
    QueueDebugCall([this, list = std::move(list), exception] {
        if (!IsLiveDebugger(this) || !Running.load() || !Location) return;
        Location->Frames.clear();
        for (const TFrameInfo& f : list) Location->AddFrame(f.Id, f.Name, GetDebugFileIndex(f.Path, true, -1), f.Line);
        // With no frame left there is no place to show, so DoPaused is not called.
        if (Location->Frames.empty()) return;
        std::string fileName;
        GetDebugFileName(Location->Frames.front().FileIndex, fileName);
        DoPaused(fileName, Location->Frames.front().Line, 1, exception);
    });
}

}  // namespace orvik
