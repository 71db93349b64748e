// The DevTools back-end's protocol side: requests and their replies, the waits, the events, and
// the debugging operations (steps, breakpoints, evaluation, variables, reload).
#include <algorithm>
#include <chrono>
#include <climits>

#include "debug/chrome/chrome_debugger.h"
#include "debug/chrome/chrome_debugger_testing.h"
#include "debug/chrome/chrome_requests.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/nodejs/node_paths_manager.h"
#include "debug/paths/paths_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/net/websocket.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// The position found in the lower-cased copy is used to cut the original text, so the rest keeps
// its case: "Debugger.scriptParsed" becomes "scriptParsed", while "Page.frameStartedLoading"
// passes unchanged. DispatchEvent compares against exactly these shortened names.
std::string StripDebuggerDomain(const std::string& method) {
    static const std::string domain = "debugger.";
    const std::string lower = LowerCase(method);
    const size_t at = lower.find(domain);
    if (at == std::string::npos) return method;
    return method.substr(0, at) + method.substr(at + domain.size());
}

// A location whose zero-based line (shifted by one) and column fit an int; a missing one fits.
bool LocationFits(const IPtr<IJsonObject>& location) {
    if (!location) return true;
    const int64_t line = location->ReadInteger("lineNumber", 0);
    const int64_t column = location->ReadInteger("columnNumber", 0);
    // The line bound is strict because GetLocation adds one to it: a line of 2147483647 would
    // overflow an int there. The column is taken over unshifted, so INT_MAX itself is still
    // allowed.
    return line >= INT_MIN && line < INT_MAX && column >= INT_MIN && column <= INT_MAX;
}

// Every location of Locations fits; one that does not is logged with What.
bool LocationsFit(const IPtr<IJsonArray>& locations, const char* member, const std::string& what) {
    // A missing array ends the loop at once and counts as fitting, so callers may pass the member
    // of a message without testing for it first.
    for (int i = 0; locations && i < locations->Count(); ++i) {
        IPtr<IJsonObject> item = locations->GetObject(i);
        // With a member name, the location lies inside each item (the "location" of a call frame);
        // without one, the item is the location itself. A null item falls through as null and
        // fits.
        if (!LocationFits(member && item ? item->GetMemberObject(member) : item)) {
            LogError("DevTools: " + what + " with a line or column outside the int range was ignored");
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- the request table ------------------------------------------------------------------------------

void TChromeDebugger::AddRequest(int32_t id, int kind, const std::string& data, const TDebugAsyncRequest* request) {
    // An entry made with a request is answered and erased the moment its reply arrives. One made
    // without a request stays in the table with the arrived message copied into it, until someone
    // collects it with FindRequest and RemoveRequest. The request is copied, so the caller's own
    // object need not outlive the call.
    TChromeMsg m;
    m.Kind = kind;
    m.Data = data;
    if (request) {
        m.HasRequest = true;
        m.Request = *request;
        m.HandleOnArrival = true;
    }
    std::lock_guard lock(FRequestLock);
    FRequests[id] = std::move(m);
}

void TChromeDebugger::RemoveRequest(int32_t id) {
    std::lock_guard lock(FRequestLock);
    FRequests.erase(id);
}

// Hands out a copy, so the caller can work on the message after the lock is released. The entry
// stays in the table; whoever consumes the message has to call RemoveRequest as well.
bool TChromeDebugger::FindRequest(int32_t id, TChromeMsg& msg) {
    std::lock_guard lock(FRequestLock);
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return false;
    msg = it->second;
    return true;
}

// The kind and data are known only to the entry, since a reply carries just its id, so they are
// carried over before the message replaces it. A reply whose entry is gone is dropped and does not
// create a new one.
void TChromeDebugger::StoreReply(int32_t id, const TChromeMsg& msg) {
    std::lock_guard lock(FRequestLock);
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return;
    TChromeMsg copy = msg;
    copy.Kind = it->second.Kind;
    copy.Data = it->second.Data;
    it->second = std::move(copy);
}

void TChromeDebugger::ClearRequests() {
    std::lock_guard lock(FRequestLock);
    FRequests.clear();
}

size_t TChromeDebugger::RequestCount() {
    std::lock_guard lock(FRequestLock);
    return FRequests.size();
}

// ---- sending and waiting ----------------------------------------------------------------------------

bool TChromeDebugger::SendCommand(const std::string& method, const std::string& params, int32_t id, int kind,
                                  TDebugAsyncRequest* request) {
    // An id of -1 draws a fresh one; Send passes its own instead, because it has already filed an
    // entry under it. Without a request nothing is filed here, and the reply to such a command
    // ends unused in DispatchEvent.
    if (!FSocket) return false;
    if (id == -1) id = NextRequestId();
    // Names without a dot belong to the debugger domain: "stepInto" goes out as
    // "Debugger.stepInto", while a name that already has a domain goes out as it is.
    const std::string name = method.find('.') == std::string::npos ? "Debugger." + method : method;
    const std::string text = DevToolsMessageText(id, name, params);
    // The entry has to be in the table before the text is sent: a quick reply could otherwise
    // arrive while its id is still unknown and be lost, leaving the asker without an answer.
    if (request) AddRequest(id, kind, params, request);
    if (KeepSentLog) SentLog.push_back(text);
    return FSocket->SendText(text);
}

// Files an entry that is handled on arrival but has no asker's request, so AnswersPending does not
// count it and it never holds back a stop. With onReply set, that handler gets the reply;
// otherwise HandleReply acts on it by kind and data.
bool TChromeDebugger::Send(const std::string& method, const std::string& params, TChromeReplyHandler onReply,
                           int kind, const std::string& data) {
    const int32_t id = NextRequestId();
    {
        TChromeMsg m;
        m.Id = 0;
        m.Kind = kind;
        m.Data = data;
        m.HandleOnArrival = true;
        m.OnReply = std::move(onReply);
        std::lock_guard lock(FRequestLock);
        FRequests[id] = std::move(m);
    }
    // The entry is taken back when sending fails, so the table keeps nothing for a reply that will
    // not come.
    if (SendCommand(method, params, id)) return true;
    RemoveRequest(id);
    return false;
}

// ---- receiving ------------------------------------------------------------------------------------------

void TChromeDebugger::OnSocketMessage(const std::string& text) {
    IPtr<IJsonObject> root;
    if (!JsonParseObject(text, root, false) || !root) return;
    TChromeMsg msg;
    msg.Text = text;
    msg.Root = root;
    // Events have no id and read as 0, which is how DispatchEvent later tells them from replies.
    msg.Id = int32_t(root->ReadInteger("id", 0));
    msg.Method = StripDebuggerDomain(root->ReadString("method", ""));
    msg.Error = root->GetMemberObject("error");
    msg.Params = root->GetMemberObject("params");
    int32_t key = msg.Id;
    const bool paused = SameText(msg.Method, "paused");
    // A "paused" event borrows an id from the request counter so that it can wait in the table
    // until HandleMessage fetches it. Only the key changes; msg.Id stays 0, otherwise
    // DispatchEvent would take the stop for a reply and drop it.
    if (paused) {
        key = NextRequestId();
        AddRequest(key, cmkPlain, "", nullptr);
    }
    bool known = false, handle = false;
    {
        std::lock_guard lock(FRequestLock);
        auto it = FRequests.find(key);
        if (it != FRequests.end()) {
            known = true;
            TChromeMsg& entry = it->second;
            // The entry is moved out and erased under the lock, but handled only after the lock is
            // released: a handler may send a command of its own, and that takes FRequestLock
            // again. Erasing first also means that a second reply with the same id finds nothing
            // to answer.
            if (entry.HandleOnArrival) {
                msg.Result = root->GetMemberObject("result");
                msg.Kind = entry.Kind;
                msg.Data = entry.Data;
                msg.HasRequest = entry.HasRequest;
                msg.Request = entry.Request;
                msg.OnReply = std::move(entry.OnReply);
                FRequests.erase(it);
                handle = true;
            } else {
                msg.Result = root->GetMemberObject("result");
                TChromeMsg copy = msg;
                copy.Kind = entry.Kind;
                copy.Data = entry.Data;
                entry = std::move(copy);
            }
        }
    }
    if (handle) {
        if (msg.OnReply) {
            TChromeReplyHandler done = std::move(msg.OnReply);
            done(msg);
        } else {
            HandleReply(msg);
        }
    }
    // A stop held for this answer goes on once no caller waits for one any more.
    if (handle && msg.HasRequest) ReleaseHeldPauses(false);
    // Only the key travels with the posted message; the stop itself stays in the table. Handling
    // it from the form's message keeps it in line with the evaluations that callers still have
    // open, which HandleMessage checks first.
    if (paused && known && FForm) FForm->Post(1, TMsgParam(intptr_t(key)));
    // A parked stop is always known at this point, as its entry was added above, so it is not
    // dispatched twice. Replies to commands sent without an entry also come here and are turned
    // away by their id.
    if (!known) DispatchEvent(msg);
}

void TChromeDebugger::HandleMessage(TDebugMessage& msg) {
    if (msg.Msg == WM_USER && msg.WParam == 1) {
        const int32_t id = int32_t(msg.LParam.AsInt());
        // A stop that comes while a caller's evaluation is unanswered is handled after that answer.
        if (!FHeldPauses.empty() || AnswersPending() > 0) {
            // The time is taken for the first held stop only, so the limit in OnPollTick runs from
            // the oldest one. Later stops join the queue even if the answers have come by then,
            // which keeps them in their order of arrival.
            if (FHeldPauses.empty()) FHeldSince = std::chrono::steady_clock::now();
            FHeldPauses.push_back(id);
            return;
        }
        TChromeMsg m;
        // The entry can be gone by now, for example when Reload cleared the table after the
        // message was posted; such a stop is simply skipped.
        if (FindRequest(id, m)) {
            RemoveRequest(id);
            DispatchEvent(m);
        }
        return;
    }
    THtmlDebugger::HandleMessage(msg);
}

// Acts on a reply by the kind its request was filed with. An error reply has no result: the kinds
// with an asker still call back, with an empty list or record, so that nobody waits on, while a
// breakpoint or script source without a result changes nothing.
void TChromeDebugger::HandleReply(TChromeMsg& msg) {
    switch (msg.Kind) {
        case cmkSetBreakpoint: {
            if (!msg.Result) return;
            if (!LocationsFit(msg.Result->GetMemberArray("locations"), nullptr, "the reply to \"setBreakpointByUrl\""))
                return;
            const std::string id = msg.Result->ReadString("breakpointId", "");
            std::string url;
            int line = 0, column = 0;
            const bool located = GetFirstLocation(msg.Result->GetMemberArray("locations"), url, line, column);
            // Data: the line asked for and the file, so that the entry is found where it was set
            const size_t colon = msg.Data.find(':');
            const int asked = colon == std::string::npos ? 0 : std::atoi(msg.Data.substr(0, colon).c_str());
            const std::string file = colon == std::string::npos ? std::string() : msg.Data.substr(colon + 1);
            if (asked > 0 && !file.empty()) {
                const int fileIndex = GetDebugFileIndex(file, false, -1);
                if (fileIndex < 0) return;
                // a line without code: the host placed the breakpoint at the next statement
                if (located && line != asked && (url.empty() || IsSameFileName(url, file))) {
                    std::string dropped;
                    if (MoveBreakpoint(fileIndex, asked, line, column, id, &dropped) && !dropped.empty())
                        SendCommand(TDevToolsRemoveBreakpoint::Method, TDevToolsRemoveBreakpoint{dropped}.Params());
                    return;
                }
                if (id.empty()) return;
                if (TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex))
                    for (TDebugDocLineInfoRec& e : rec->Lines)
                        if (e.Line == asked && (!rec->HasSourceMap || !located || e.Column == column)) {
                            // In a file with a source map several entries can share a line, so the
                            // column has to agree as well when the host gave a location. Elsewhere
                            // the line alone decides, and the first match gets the id.
                            e.RemoteId = id;
                            break;
                        }
                return;
            }
            // Without a usable line and file in Data, the entry can only be found by the location
            // in the reply, so both that location and an id are required.
            if (!located || id.empty()) return;
            const int fileIndex = GetDebugFileIndex(url, true, -1);
            std::lock_guard lock(DebugFiles->Lock());
            if (TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex))
                for (TDebugDocLineInfoRec& e : rec->Lines)
                    if (e.Line == line && (!rec->HasSourceMap || e.Column == column)) {
                        e.RemoteId = id;
                        break;
                    }
            return;
        }
        case cmkRemoveBreakpoint: {
            if (msg.Data.empty()) return;
            // Data is the id whose removal was requested. Comparing it with each entry means that
            // one which has received a different id in the meantime keeps it.
            std::lock_guard lock(DebugFiles->Lock());
            for (TDebugFileRec* rec : DebugFiles->Records())
                for (TDebugDocLineInfoRec& e : rec->Lines)
                    if (e.RemoteId == msg.Data) {
                        e.RemoteId.clear();
                        return;
                    }
            return;
        }
        case cmkEvaluate:
        case cmkEvaluateText: {
            TDebugPropertyInfo info;
            IPtr<IJsonObject> value = msg.Result ? msg.Result->GetMemberObject("result") : nullptr;
            // A thrown error comes first, because the reply then also has a "result", namely the
            // thrown value, which would otherwise pass for the answer. The text kind replaces the
            // value with the plain "value" member, so a Date's description is not used there.
            if (!ReadEvaluationError(msg.Result, info)) {
                if (value) ReadRemoteObject(value, info, false);
                if (msg.Kind == cmkEvaluateText) info.Value = value ? value->GetMemberText("value") : std::string();
            }
            if (msg.HasRequest && msg.Request.Callback) msg.Request.Callback(msg.Request.Tag, {info});
            return;
        }
        case cmkProperties: {
            // an empty object or a refused listing is an answer too: the asker stops waiting
            TDebugPropertyInfoArray vars;
            if (msg.Result) ReadPropertyList(msg.Result, vars);
            if (msg.HasRequest && msg.Request.Callback) msg.Request.Callback(msg.Request.Tag, vars);
            return;
        }
        case cmkScriptSource: {
            const std::string source = msg.Result ? msg.Result->ReadString("scriptSource", "") : std::string();
            if (source.empty() || msg.Data.empty()) return;
            // Data is the path HandleScriptParsed chose for the source. Its folder may not exist
            // yet, so it is created before saving, and the editors are refreshed only once the
            // file is really there.
            ForceDirs(GetFileDir(msg.Data));
            if (SaveTextFile(msg.Data, source)) PostDebugEvent(deRefreshEditors);
            return;
        }
        default:
            return;
    }
}

// Counts only entries with an asker behind them. Parked stops are in the same table, and counting
// them would make a stop wait for itself.
size_t TChromeDebugger::AnswersPending() {
    std::lock_guard lock(FRequestLock);
    return size_t(std::count_if(FRequests.begin(), FRequests.end(), [](const auto& e) {
        return e.second.HandleOnArrival && e.second.HasRequest;
    }));
}

void TChromeDebugger::ReleaseHeldPauses(bool timedOut) {
    if (FHeldPauses.empty() || (!timedOut && AnswersPending() > 0)) return;
    std::deque<int32_t> held;
    // The queue is emptied before the first dispatch, because handling a stop sends commands and
    // may lead to further stops being held; those then gather in a fresh queue and do not disturb
    // this loop.
    held.swap(FHeldPauses);
    for (int32_t id : held) {
        TChromeMsg m;
        if (!FindRequest(id, m)) continue;
        RemoveRequest(id);
        DispatchEvent(m);
    }
}

void TChromeDebugger::OnPollTick(TObject* sender) {
    THtmlDebugger::OnPollTick(sender);
    // an answer that never comes holds a stop no longer than a reply is awaited
    if (!FHeldPauses.empty() &&
        std::chrono::steady_clock::now() - FHeldSince >= std::chrono::milliseconds(ChromeTestHooks().ReplyMs))
        ReleaseHeldPauses(true);
}

// ---- events ---------------------------------------------------------------------------------------------

void TChromeDebugger::HandleScriptParsed(TChromeMsg& msg) {
    // With breakpoints deactivated the script is not registered at all: it gets no entry in
    // ScriptIds and no breakpoints are pushed for it.
    if (Status.Has(TDebuggerStatus::BreakpointsDeactivated) || !msg.Params) return;
    const std::string url = msg.Params->ReadString("url", "");
    if (url.empty()) return;
    std::string file;
    PathsManager->MapUrlToFile(url, file);
    if (file.empty()) return;
    bool exists = CheckFileExists(file);
    if (!exists) {
        // a name a URL cannot say as it is (a backslash in it): the session's file of that path
        for (const std::string& name : GetDebugFileNames(true))
            if (SameFileAsUrlPath(file, name) && CheckFileExists(name)) {
                file = name;
                exists = true;
                break;
            }
    }
    if (!exists && CmdId() == ChromeIdNode)
        if (auto* node = dynamic_cast<TNodeJsPathManager*>(PathsManager); node && node->IsCoreFile(file)) {
            // For a core file of node that is not on disk, the source is fetched from the host.
            // The script counts as existing from here on, although its file is written only later,
            // so that its id is registered below and frames in it can be named.
            const std::string scriptId = msg.Params->ReadString("scriptId", "");
            if (!scriptId.empty()) {
                // the file is written when its source comes (HandleReply)
                Send(TDevToolsGetScriptSource::Method, TDevToolsGetScriptSource{scriptId}.Params(), nullptr,
                     cmkScriptSource, file);
                exists = true;
            }
        }
    if (exists) {
        const int index = GetDebugFileIndex(file, true, -1);
        const std::string scriptId = msg.Params->ReadString("scriptId", "");
        // This is the link GetLocation follows from a script id in an event back to a file.
        if (!scriptId.empty()) ScriptIds[scriptId] = index;
        // The host's own name of the script is what its breakpoints go by from now on; pushed
        // under another spelling of the URL, they are pushed again under this one.
        std::string mapped;
        PathsManager->MapFileToUrl(file, mapped);
        if (TDebugFileLock rec = DebugFiles->FindByIndex(index)) {
            // NoBreakpoints says that nothing is left to push for the file. It is cleared when the
            // host's spelling differs from both the mapped URL and the name recorded so far,
            // otherwise the push at the end of this method would be skipped.
            if (url != mapped && rec->RemoteName != url) rec->NoBreakpoints = false;
            rec->RemoteName = url;
        }
        const std::string mapUrl = msg.Params->ReadString("sourceMapURL", "");
        TDebugFileRec rec;
        GetDebugFileRec(index, rec);
        if (rec.Model && !mapUrl.empty()) {
            TCustomSourceMap* current = nullptr;
            // A source map the model already has is kept; the script's own reference is used only
            // when there is none.
            if (!rec.Model->GetSourceMap(current) || !current) {
                std::string mapFullUrl = mapUrl;
                if (!IsUrl(mapUrl)) {
                    // A relative map address is resolved against the folder of the script, with
                    // the slash kept: for a script ending in "/js/app.js" the base ends in "/js/",
                    // so "app.js.map" is looked for beside the script and not beside "js".
                    const size_t slash = url.rfind('/');
                    mapFullUrl = CombineUrl(slash == std::string::npos ? url : url.substr(0, slash + 1), mapUrl);
                }
                std::string mapFile;
                PathsManager->MapUrlToFile(mapFullUrl, mapFile);
                if (!mapFile.empty() && CheckFileExists(mapFile)) rec.Model->SetSourceMapFile(mapFile);
            }
        }
    }
    // A break requested during a step is sent to the host again as each script is parsed, so that
    // execution stops at the next statement that runs.
    if (BreakRequested && (StepMode == smStepInto || StepMode == smStepOver)) DoPause();
    if (exists && Running.load()) {
        TDebugFileRec rec;
        GetDebugFileRecByName(file, rec, false);
        if (!rec.NoBreakpoints) PushBreakpointsOfFile(file);
    }
}

void TChromeDebugger::HandlePaused(TChromeMsg& msg) {
    // A stop that comes while breakpoints are deactivated is continued at once and never reaches
    // the editor or the stored frames.
    if (Status.Has(TDebuggerStatus::BreakpointsDeactivated)) {
        Continue(false);
        return;
    }
    if (Status.Has(TDebuggerStatus::PausedAfterReload) || Status.Has(TDebuggerStatus::SkipToMainFile)) {
        // Both flags are cleared before the push, so the breakpoints of all files are sent once,
        // at the first stop after the reload or the skip, and not at every later one.
        Status.Exclude(TDebuggerStatus::PausedAfterReload);
        Status.Exclude(TDebuggerStatus::SkipToMainFile);
        PushAllBreakpoints();
    }
    Status.Exclude(TDebuggerStatus::ReloadPending);
    const IPtr<IJsonObject> params = msg.Params;
    const bool isException = params && params->ReadString("reason", "") == "exception";
    // Cleared at every stop, because UserFileOfException reads a file and line from this text and
    // would otherwise take them from an earlier exception.
    FExceptionText.clear();
    if (isException) {
        std::string text;
        params->TryGetPathString("data/description", text);
        if (!text.empty()) DebuggerManager().AddText(text, false);
        FExceptionText = text;
    }
    // This check comes before the old frames are cleared, so a refused event leaves the stored
    // location as it was.
    if (!LocationsFit(params ? params->GetMemberArray("callFrames") : nullptr, "location", "a \"paused\" event"))
        return;
    auto* location = static_cast<TChromeBreakPoint*>(Location.get());
    location->Frames.clear();
    location->Stacks.clear();
    IPtr<IJsonArray> frames = params ? params->GetMemberArray("callFrames") : nullptr;
    const int count = frames ? frames->Count() : 0;
    // Frames and Stacks run in parallel, with index 0 as the innermost frame. A null frame leaves
    // an empty record in its place, so the positions behind it do not shift; evaluation relies on
    // index 0 and CalledFromUserCode on index 1.
    location->Frames.resize(size_t(count));
    location->Stacks.resize(size_t(count));
    for (int i = count - 1; i >= 0; --i) {
        IPtr<IJsonObject> frame = frames->GetObject(i);
        if (!frame) continue;
        TDebugFrameStack& f = location->Frames[size_t(i)];
        f.Id = frame->ReadString("callFrameId", "");  // escaped where a request is built
        f.Name = frame->ReadString("functionName", "");
        std::string url;
        int line = 0, column = 0;
        GetFrameLocation(frame, url, line, column);
        f.FileIndex = url.empty() ? -1 : GetDebugFileIndex(url, true, -1);
        f.Line = line;
        TDebugPropertyInfoArray& scopes = location->Stacks[size_t(i)].Scopes;
        if (IPtr<IJsonArray> chain = frame->GetMemberArray("scopeChain"))
            for (int s = 0; s < chain->Count(); ++s) {
                IPtr<IJsonObject> scope = chain->GetObject(s);
                if (!scope) continue;
                TDebugPropertyInfo info;
                if (IPtr<IJsonObject> object = scope->GetMemberObject("object")) ReadRemoteObject(object, info, false);
                // A scope is named after its type, such as "local" or "closure"; DoGetVariables
                // finds the local scope by this name. It is set after ReadRemoteObject, which
                // fills the rest of the record.
                info.Name = scope->ReadString("type", "");
                scopes.push_back(info);
            }
        if (IPtr<IJsonObject> self = frame->GetMemberObject("this")) {
            TDebugPropertyInfo info;
            ReadRemoteObject(self, info, false);
            // The receiver is appended behind the real scopes as if it were one more, so it shows
            // up as an expandable record of its own.
            info.Name = "this";
            scopes.push_back(info);
        }
    }
    std::string url;
    int line = 0, column = 0;
    if (count > 0) GetFrameLocation(frames->GetObject(0), url, line, column);
    // MapLocation rewrites the file and line in place, and DoPaused gets the mapped values. When
    // it returns false, the stop is not shown.
    if (MapLocation(url, line, column)) DoPaused(url, line, column, isException);
}

int TChromeDebugger::DispatchEvent(TChromeMsg& msg) {
    // Replies that nobody filed an entry for end here: one with an error gives -2, one with an id
    // gives -1. What follows sees events only.
    if (msg.Error) return -2;
    if (msg.Id != 0) return -1;
    const std::string& m = msg.Method;
    if (m.empty()) {
        Continue(true);
        return -1;
    }
    if (m == "Page.frameStartedLoading") {
        const std::string frame = msg.Params ? msg.Params->ReadString("frameId", "") : std::string();
        // The insert fails while the same frame is already marked as loading, so repeated start
        // events count as one reload. The stop event takes the mark away again; an event without a
        // frame id always counts as a new load.
        if (!frame.empty() && !FLoadingFrames.insert(frame).second) return -1;  // the same load goes on
        OnPageReloaded();
        if (Launcher && IsProcessInForeground(Launcher->ProcessId)) Refresh(true);
        return -1;
    }
    if (m == "Page.frameStoppedLoading") {
        if (msg.Params) FLoadingFrames.erase(msg.Params->ReadString("frameId", ""));
        return -1;
    }
    if (m == "breakpointResolved") {
        if (!msg.Params) return -1;
        if (!LocationFits(msg.Params->GetMemberObject("location"))) {
            LogError("DevTools: a \"breakpointResolved\" event with a line or column outside the int range was ignored");
            return -1;
        }
        std::string url;
        int line = 0, column = 0;
        // The event's parameters hold a "location" member just as a call frame does, so the same
        // reader serves for both.
        if (!GetFrameLocation(msg.Params, url, line, column)) return -1;
        const int fileIndex = GetDebugFileIndex(url, true, -1);
        const std::string id = msg.Params->ReadString("breakpointId", "");
        // a breakpoint set before its script was there: the entry follows to where it was placed
        TDebugDocLineInfoRec known;
        if (!id.empty() && FindLineInfoByRemoteId(id, known) && known.FileIndex == fileIndex && known.Line != line &&
            !known.Mapped) {
            std::string dropped;
            if (MoveBreakpoint(fileIndex, known.Line, line, column, id, &dropped) && !dropped.empty())
                SendCommand(TDevToolsRemoveBreakpoint::Method, TDevToolsRemoveBreakpoint{dropped}.Params());
            return -1;
        }
        std::lock_guard lock(DebugFiles->Lock());
        if (TDebugFileLock rec = DebugFiles->FindByIndex(fileIndex))
            for (TDebugDocLineInfoRec& e : rec->Lines)
                if (e.Line == line && (!rec->HasSourceMap || e.Column == column)) {
                    e.RemoteId = id;
                    break;
                }
        return -1;
    }
    if (m == "scriptParsed") {
        HandleScriptParsed(msg);
        return 0;
    }
    if (m == "resumed") {
        UnloadSeen = false;
        return -1;
    }
    if (m == "paused") {
        HandlePaused(msg);
        return 0;
    }
    if (m == "Runtime.executionContextCreated" && msg.Params && IsNodeCommand()) {
        IPtr<IJsonObject> context = msg.Params->GetMemberObject("context");
        bool isDefault = false;
        // Only node's default context is remembered, since its end is taken as the end of the
        // script; contexts created besides it must not stop the session when they go.
        if (context && context->TryGetPathBoolean("auxData/isDefault", isDefault) && isDefault)
            DefaultContextId = context->ReadInteger("id", 0);
        return -1;
    }
    if (m == "Runtime.executionContextDestroyed" && msg.Params && IsNodeCommand() && !Redirect) {
        // node without captured output: the default context ends with the script
        const int64_t id = msg.Params->ReadInteger("executionContextId", -1);
        // If no default context was seen, id 1 is taken for it. A message without an id reads as
        // -1 and does not match. The stop goes through AfterStartUp, so it does not cut into a
        // start that is still under way.
        if (id == (DefaultContextId != 0 ? DefaultContextId : 1))
            AfterStartUp([this] { DoStopped(); });
        return -1;
    }
    return -1;
}

// ---- locations and values --------------------------------------------------------------------------------

bool TChromeDebugger::GetLocation(const IPtr<IJsonObject>& json, std::string& url, int& line, int& column) {
    url.clear();
    line = column = 0;
    // refused before any arithmetic (the callers drop such messages already)
    if (!json || !LocationFits(json)) return false;
    const std::string scriptId = json->ReadString("scriptId", "");
    auto it = ScriptIds.find(scriptId);
    if (it != ScriptIds.end()) GetDebugFileName(it->second, url);
    line = int(json->ReadInteger("lineNumber", 0)) + 1;
    column = int(json->ReadInteger("columnNumber", 0));
    // True means that the message named a script, not that its file is known: an unregistered
    // script id gives true with an empty url, which GetFrameLocation then fills from the frame.
    return !scriptId.empty();
}

bool TChromeDebugger::GetFrameLocation(const IPtr<IJsonObject>& frame, std::string& url, int& line, int& column) {
    if (!frame) return false;
    const bool ok = GetLocation(frame->GetMemberObject("location"), url, line, column);
    // The script id wins; the frame's own URL is mapped only when the id led to no file, as for a
    // script that was never registered.
    if (url.empty()) {
        const std::string frameUrl = frame->ReadString("url", "");
        if (!frameUrl.empty()) PathsManager->MapUrlToFile(frameUrl, url);
    }
    return ok || !url.empty();
}

bool TChromeDebugger::GetFirstLocation(const IPtr<IJsonArray>& locations, std::string& url, int& line,
                                       int& column) {
    for (int i = 0; locations && i < locations->Count(); ++i)
        if (GetLocation(locations->GetObject(i), url, line, column)) return true;
    return false;
}

void TChromeDebugger::ReadRemoteObject(const IPtr<IJsonObject>& json, TDebugPropertyInfo& info, bool asObject) {
    // Set before the null test, so a missing object still clears a value left in the record.
    info.Value = json ? json->GetMemberText("value") : std::string();
    // Used for a property that has only a getter: it is listed without calling the getter, and the
    // empty reference keeps it from being expanded.
    if (asObject) {
        info.TypeName = "object";
        info.Ref.clear();
        info.HasChildren = false;
        info.Kind = 6;
        return;
    }
    if (!json) return;
    info.TypeName = json->ReadString("className", "");
    // The class name says more than the type: a date has type "object" but class name "Date".
    // Primitives have no class name, so their type is used, and as they have no object id either,
    // they get no children.
    if (info.TypeName.empty()) info.TypeName = json->ReadString("type", "");
    info.Ref = json->ReadString("objectId", "");  // escaped where a request is built
    info.HasChildren = !info.Ref.empty();
    if (SameText(info.TypeName, "object")) info.Kind = 1;
    else if (SameText(info.TypeName, "function")) info.Kind = 2;
    if (info.Value.empty() && info.TypeName == "Date") info.Value = json->ReadString("description", "");
}

bool TChromeDebugger::ReadEvaluationError(const IPtr<IJsonObject>& reply, TDebugPropertyInfo& info) {
    IPtr<IJsonObject> details = reply ? reply->GetMemberObject("exceptionDetails") : nullptr;
    if (!details) return false;
    // What was thrown: the result, else the details' own copy of it.
    IPtr<IJsonObject> thrown = reply->GetMemberObject("result");
    if (!thrown) thrown = details->GetMemberObject("exception");
    // An Error brings a description, but a thrown string has none, so its plain value is read
    // instead.
    std::string text = thrown ? thrown->ReadString("description", "") : std::string();
    if (text.empty() && thrown) text = thrown->GetMemberText("value");
    const bool isError = thrown && (thrown->ReadString("subtype", "") == "error");
    if (!isError) {
        // a thrown value that is no Error reads as the host words it ("Uncaught 5")
        const std::string lead = details->ReadString("text", "");
        // For a thrown 5 the host's text "Uncaught" and the description "5" join to "Uncaught 5".
        // A real Error skips this and keeps its own message, such as "TypeError: x is not a
        // function".
        text = lead.empty() ? text : (text.empty() ? lead : lead + " " + text);
    }
    // the message, without the stack below it
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    info.Value = text.empty() ? details->ReadString("text", "") : text;
    info.TypeName = thrown ? thrown->ReadString("className", "") : std::string();
    if (info.TypeName.empty()) info.TypeName = "error";
    info.Kind = kdEvaluationError;
    info.HasChildren = false;
    info.Ref.clear();
    return true;
}

bool TChromeDebugger::ReadPropertyList(const IPtr<IJsonObject>& json, TDebugPropertyInfoArray& vars) {
    IPtr<IJsonArray> list = json ? json->GetMemberArray("result") : nullptr;
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        IPtr<IJsonObject> item = list->GetObject(i);
        if (!item) continue;
        TDebugPropertyInfo info;
        info.Name = item->ReadString("name", "");
        if (IPtr<IJsonObject> value = item->GetMemberObject("value")) ReadRemoteObject(value, info, false);
        else if (IPtr<IJsonObject> getter = item->GetMemberObject("get")) ReadRemoteObject(getter, info, true);
        else continue;
        vars.push_back(info);
    }
    return list->Count() > 0;
}

std::string TChromeDebugger::EscapeQuotes(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        if (c == '"') r += '\\';
        r += c;
    }
    return r;
}

// ---- stepping --------------------------------------------------------------------------------------------

void TChromeDebugger::DoStepInto() { SendCommand("stepInto", ""); }
// No request is filed for the stepping commands; their outcome comes back as a "paused" event.
// SendCommand adds the domain to the bare name.
void TChromeDebugger::DoStepOver() { SendCommand("stepOver", ""); }
void TChromeDebugger::DoStepOut() { SendCommand("stepOut", ""); }
void TChromeDebugger::DoPause() { SendCommand("pause", ""); }

void TChromeDebugger::DoResume(bool flag) {
    SendCommand("resume", "");
    // The pause has to follow the resume: the host then runs on and stops at the next statement.
    if (flag) DoPause();
}

void TChromeDebugger::DoSetBreakpointsActive(bool active) {
    SendCommand(TDevToolsSetBreakpointsActive::Method, TDevToolsSetBreakpointsActive{active}.Params());
}

bool TChromeDebugger::MapLocation(std::string& fileName, int& line, int column) {
    const std::string given = fileName;
    const bool shown = THtmlDebugger::MapLocation(fileName, line, column);
    // For node the name goes back to what the host gave, while the base class's verdict and its
    // line are kept. DoPaused then tests that original name for being a core file.
    if (shown && !given.empty() && IsNodeCommand() && dynamic_cast<TNodeJsPathManager*>(PathsManager))
        fileName = given;
    return shown;
}

bool TChromeDebugger::CalledFromUserCode(const TNodeJsPathManager& paths) {
    // Frame 0 is where execution stands and frame 1 its caller, so with fewer than two frames
    // there is no caller to judge.
    if (!Location || Location->Frames.size() < 2) return false;
    TDebugFileRec caller;
    GetDebugFileRec(Location->Frames[1].FileIndex, caller);
    return !caller.FileName.empty() && !paths.IsCoreFile(caller.FileName);
}

bool TChromeDebugger::UserFileOfException(const TNodeJsPathManager& paths, std::string& fileName, int& line) {
    // the nearest frame of the user's own files
    if (Location)
        for (const TDebugFrameStack& frame : Location->Frames) {
            std::string name;
            GetDebugFileName(frame.FileIndex, name);
            // Frames in node's own sources are passed over, as are those without a line or a file
            // on disk, so the first hit is the innermost place the user can open.
            if (!name.empty() && !paths.IsCoreFile(name) && frame.Line > 0 && CheckFileExists(name)) {
                fileName = name;
                line = frame.Line;
                return true;
            }
        }
    // none (an error found while node compiled the file): its description starts "file:line"
    std::string first = FExceptionText.substr(0, FExceptionText.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ')) first.pop_back();
    // The last colon is the one before the line, as a drive letter or "file:" brings earlier ones:
    // "C:/app/main.js:12" gives "C:/app/main.js" and 12. At most nine digits are accepted, so the
    // largest value, 999999999, still fits an int.
    const size_t colon = first.rfind(':');
    if (colon == std::string::npos || colon + 1 >= first.size()) return false;
    const std::string digits = first.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
    std::string name = first.substr(0, colon);
    if (name.rfind("file:", 0) == 0) name = UrlToFilePath(name);
    if (name.empty() || paths.IsCoreFile(name) || !CheckFileExists(name)) return false;
    fileName = name;
    line = std::atoi(digits.c_str());
    return line > 0;
}

void TChromeDebugger::DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) {
    if (IsNodeCommand())
        if (auto* node = dynamic_cast<TNodeJsPathManager*>(PathsManager)) {
            std::string userFile;
            int userLine = 0;
            // an error of the user's code shows there, never in node's own sources
            if (isException && node->IsCoreFile(fileOrUrl) && UserFileOfException(*node, userFile, userLine)) {
                StoppedInCoreSource = false;
                // The column is passed as 0, because the search yields only a file and a line.
                THtmlDebugger::DoPaused(userFile, userLine, 0, true);
                return;
            }
            if (!node->IsCoreFile(fileOrUrl)) {
                StoppedInCoreSource = false;
            } else if (StepMode == smStepOver && !StoppedInCoreSource) {
                // Stepping over from the user's code ended inside node, so another step is taken
                // at once. Each further stop comes through here again, until one lies outside the
                // core sources.
                StepOver();
                return;
            } else if (StepMode == smStepOut && !StoppedInCoreSource && CalledFromUserCode(*node)) {
                // Back in the caller, node ran one of its own functions (the "process" or "console"
                // getter): leaving the user's function does not mean entering node's.
                StepOut();
                return;
            } else {
                // The user is now in node's sources by a way that the cases above do not skip,
                // such as a step into or a breakpoint. The flag lets later steps stop there too,
                // until a stop outside the core sources clears it.
                StoppedInCoreSource = true;
            }
        }
    THtmlDebugger::DoPaused(fileOrUrl, line, column, isException);
}

// ---- breakpoints ------------------------------------------------------------------------------------------

std::string TChromeDebugger::BreakpointUrl(const std::string& fileName) {
    TDebugFileRec rec;
    // The host's own spelling, recorded by HandleScriptParsed, goes before the mapped one, since
    // the host matches breakpoints against the URL under which it loaded the script.
    if (GetDebugFileRecByName(fileName, rec, false) && !rec.RemoteName.empty()) return rec.RemoteName;
    std::string url;
    PathsManager->MapFileToUrl(fileName, url);
    return url;
}

// Gives a file name, not a URL: the spelling of the file's record where there is one, else the
// name as it came.
std::string TChromeDebugger::GetFileUrl(const std::string& fileName) {
    TDebugFileRec rec;
    if (GetDebugFileRecByName(fileName, rec, false) && !rec.FileName.empty()) return rec.FileName;
    return fileName;
}

bool TChromeDebugger::SetBreakpointAt(const std::string& fileName, int line, int column) {
    const std::string url = BreakpointUrl(fileName);
    const std::string params = TDevToolsSetBreakpointByUrl{line - 1, column, url}.Params();
    // Data: the line asked for and the file, so that the reply finds the entry where it was set
    Send("setBreakpointByUrl", params, nullptr, cmkSetBreakpoint, std::to_string(line) + ":" + fileName);
    return true;
}

bool TChromeDebugger::RemoveBreakpointAt(const std::string& url, int line, int column) {
    TDebugDocLineInfoRec entry;
    // The entry supplies the host's id, so it must still be in the list when the removal is asked
    // for. The same id travels as data, and the reply clears it from the entry.
    if (!FindLineInfoByName(url, line, column, entry)) return false;
    std::string id = entry.RemoteId;
    if (id.empty()) id = BreakpointUrl(url) + ":" + std::to_string(line - 1) + ":" + std::to_string(column);
    return Send(TDevToolsRemoveBreakpoint::Method, TDevToolsRemoveBreakpoint{id}.Params(), nullptr,
                cmkRemoveBreakpoint, id);
}

bool TChromeDebugger::DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) {
    const std::string name = GetFileUrl(fileName);
    return enable ? SetBreakpointAt(name, line, column) : RemoveBreakpointAt(name, line, column);
}

bool TChromeDebugger::PushFileBreakpoints(int fileIndex) {
    // The stored breakpoints are loaded only on the first push of a file, and only if its record
    // has no lines and is unmodified, so that breakpoints set in this session are not replaced by
    // stored ones.
    if (std::find(FLoadedFiles.begin(), FLoadedFiles.end(), fileIndex) == FLoadedFiles.end()) {
        FLoadedFiles.push_back(fileIndex);
        TDebugFileRec rec;
        GetDebugFileRec(fileIndex, rec);
        if (rec.Lines.empty() && !rec.Modified) LoadFileBreakpoints(fileIndex);
        // the injected page script gets its unload breakpoint
        if (TDebugFileLock found = DebugFiles->FindByIndex(fileIndex); found && !found->Prepared)
            PrepareFileBreakpoints(fileIndex, *found);
    }
    // The record is a copy and is read afresh here, because loading and preparing may have added
    // lines to it.
    TDebugFileRec rec;
    GetDebugFileRec(fileIndex, rec);
    if (rec.FileName.empty()) return false;
    if (rec.NoBreakpoints) return true;
    bool all = true;
    // The call stands before "&& all" so that it is made for every active entry; the other way
    // round, one failure would keep the remaining breakpoints from being sent.
    for (const TDebugDocLineInfoRec& e : rec.Lines)
        if (e.Active) all = SetBreakpointAt(rec.FileName, e.Line, e.Column) && all;
    // Once everything is sent the file is marked as having nothing to push, and further calls
    // return early until the mark is cleared, for example when the script appears under another
    // URL.
    DebugFiles->SetNoBreakpoints(fileIndex, all);
    return all;
}

bool TChromeDebugger::PushBreakpointsOfFile(const std::string& fileName) {
    return PushFileBreakpoints(GetDebugFileIndex(fileName, true, -1));
}

void TChromeDebugger::PushAllBreakpoints() {
    for (const std::string& name : GetDebugFileNames(true)) PushFileBreakpoints(GetDebugFileIndex(name, false, -1));
}

// ---- evaluation and variables ---------------------------------------------------------------------------------

void TChromeDebugger::DoEvaluateGlobal(const std::string& expr, std::string& text) {
    // The text always comes back empty: the command is sent without a request, so its reply is not
    // kept and the caller learns nothing of the result.
    text.clear();
    SendCommand(TDevToolsEvaluate::Method, TDevToolsEvaluate{expr}.Params());
}

bool TChromeDebugger::ExecuteScript(const std::string& script) {
    std::string text;
    DoEvaluateGlobal(script, text);
    return true;
}

bool TChromeDebugger::EvaluateOnFrame(const std::string& expr, int kind, TDebugAsyncRequest* request) {
    // the answer comes only through a request: nothing waits for it
    if (!request || !Location || Location->Frames.empty()) return false;
    // Evaluation always takes place in the innermost frame of the last stop, whichever function
    // that is.
    const std::string params = TDevToolsEvaluateOnCallFrame{Location->Frames[0].Id, expr}.Params();
    // Pending is set on the caller's own object and tells whether an answer will come through the
    // callback; it is false when the command could not be sent.
    request->Pending = SendCommand(TDevToolsEvaluateOnCallFrame::Method, params, -1, kind, request);
    return request->Pending;
}

void TChromeDebugger::DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) {
    text.clear();
    EvaluateOnFrame(expr, cmkEvaluateText, request);
}

bool TChromeDebugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo&, TDebugAsyncRequest* request) {
    return EvaluateOnFrame(expr, cmkEvaluate, request);
}

bool TChromeDebugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                                     TDebugAsyncRequest* request) {
    if (!request) return false;
    // A path is evaluated as an expression, so the callback gets a single record for it and not a
    // list of scopes.
    if (!path.empty()) {
        std::string text;
        DoEvaluateText(path, request, text);
        return false;
    }
    auto* location = static_cast<TChromeBreakPoint*>(Location.get());
    if (!location || location->Frames.empty() || location->Stacks.empty()) return false;
    const TDebugPropertyInfoArray scopes = location->Stacks[0].Scopes;
    const auto local = std::find_if(scopes.begin(), scopes.end(), [](const auto& s) { return s.Name == "local"; });
    // Without a local scope, as in top-level code, no request is needed: the scopes go straight
    // into vars and the callback is not used.
    if (local == scopes.end()) {
        for (TDebugPropertyInfo scope : scopes) {
            scope.Kind = 3;
            vars.push_back(scope);
        }
        return false;
    }
    // One answer: the local scope's members in its place, the other scopes as records to expand.
    TDebugAsyncRequest members = *request;
    // The scopes are captured by value, since another stop may rewrite Location before the answer
    // comes. With the scopes local, closure and global and the locals a and b, the asker gets a,
    // b, closure, global in one list.
    members.Callback = [scopes, asker = request->Callback](void* tag, const TDebugPropertyInfoArray& locals) {
        TDebugPropertyInfoArray all;
        for (const TDebugPropertyInfo& scope : scopes) {
            if (scope.Name == "local") {
                all.insert(all.end(), locals.begin(), locals.end());
                continue;
            }
            all.push_back(scope);
            all.back().Kind = 3;
        }
        if (asker) asker(tag, all);
    };
    DoGetProperties(local->Ref, vars, flag, &members);
    // The request was sent with a local copy, so its Pending has to be carried back to the object
    // the caller looks at.
    request->Pending = members.Pending;
    return false;
}

bool TChromeDebugger::DoGetProperties(const std::string& ref, TDebugPropertyInfoArray&, bool,
                                      TDebugAsyncRequest* request) {
    if (!request) return false;
    request->Pending =
        SendCommand(TDevToolsGetProperties::Method, TDevToolsGetProperties{ref}.Params(), -1, cmkProperties, request);
    return false;
}

void TChromeDebugger::Reload() {
    THtmlDebugger::Reload();
    // The order matters here: clearing drops the answers still expected from the old page, and it
    // must come before the push, whose entries would otherwise be wiped so that the new
    // breakpoints never got their ids. Callbacks of the dropped requests are not called.
    ClearRequests();
    PushAllBreakpoints();
    std::string text;
    DoEvaluateGlobal("location.reload(true);", text);
    // Continuing comes last, so that a page standing at a stop runs on and can carry out the
    // reload.
    Continue(false);
}

}  // namespace orvik
