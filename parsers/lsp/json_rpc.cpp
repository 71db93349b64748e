/*
 * Sends JSON-RPC requests and matches the answers to them by id. A request becomes a promise that
 * carries its id and joins the pending list before its text goes out; HandleMessage, called by the
 * transport, takes the promise off the list and settles it. Callers either keep the promise or
 * wait on it with a timeout. Separate locks guard the pending list, the writes and the reply
 * times, so a slow write does not hold up the matching of answers.
 */
#include "parsers/lsp/json_rpc.h"

#include "foundation/core/boxed_values.h"
#include "foundation/net/transport.h"
#include "foundation/text/json.h"
#include "foundation/threads/promise.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

#include <algorithm>

namespace orvik {

std::string NextSeqStr(TCustomTransport& transport) { return std::to_string(transport.NextSequence()); }
int32_t NextSeq(TCustomTransport& transport) { return transport.NextSequence(); }

// ---- the endpoint ----

TJsonRpcEndpoint::TJsonRpcEndpoint(TCustomTransport& transport) : FTransport(transport) {
    FTransport.OnMessage = [this](const std::string& text, int, void*) { HandleMessage(text); };
}

TJsonRpcEndpoint::~TJsonRpcEndpoint() {
    FTransport.OnMessage = nullptr;
    // Swapped out under the lock but rejected after it is released, so code that a rejection runs
    // can take FLock itself. Rejecting them ends the waits of callers that still hold a promise.
    std::vector<IPtr<IPromise>> pending;
    {
        std::lock_guard lock(FLock);
        pending.swap(FPending);
    }
    for (const IPtr<IPromise>& p : pending) TPromise::Reject(p, "the connection was closed");
}

bool TJsonRpcEndpoint::Send(const std::string& text, int kind) {
    // Empty text is how the builders report parameters that did not normalise, so nothing is
    // written for them.
    if (text.empty()) return false;
    std::lock_guard lock(FSendLock);
    return FTransport.SendText(text, kind);
}

void TJsonRpcEndpoint::AddPending(const IPtr<IPromise>& promise) {
    std::lock_guard lock(FLock);
    FPending.push_back(promise);
}

void TJsonRpcEndpoint::RemovePending(const IPtr<IPromise>& promise) {
    std::lock_guard lock(FLock);
    FPending.erase(std::remove(FPending.begin(), FPending.end(), promise), FPending.end());
}

size_t TJsonRpcEndpoint::PendingCount() {
    std::lock_guard lock(FLock);
    return FPending.size();
}

namespace {
// The id as text: a string's value, a number's digits.
std::string IdText(const IPtr<IJSONData>& id) {
    // Makes a number and a string comparable: an answer with id 7 or "7" gives the key 7 either
    // way, which matches the request's string id.
    if (!id) return std::string();
    if (id->IsString()) return id->GetString();
    if (id->IsInteger()) return std::to_string(id->GetInteger());
    int kind = 0;
    return id->GetText(kind);
}
}  // namespace

void TJsonRpcEndpoint::MarkSent(const std::string& id) {
    std::lock_guard lock(FTimesLock);
    // Requests that get no answer would pile up here, so the oldest goes first: at 65 entries one
    // is dropped and the new one brings the count back to 65.
    if (FSent.size() > 64) FSent.erase(FSent.begin());
    FSent.emplace_back(id, std::chrono::steady_clock::now());
}

double TJsonRpcEndpoint::LastReplySeconds() {
    std::lock_guard lock(FTimesLock);
    return FLastReply;
}

void TJsonRpcEndpoint::HandleMessage(const std::string& text) {
    // Taken before parsing, so the reply time leaves out the cost of parsing a large answer.
    const auto arrived = std::chrono::steady_clock::now();
    IPtr<TJsonValue> value;
    if (!JsonParseDocument(text, value, nullptr)) return;
    IPtr<IJsonObject> message = JsonObjectOf(value);
    if (!message) return;
    IPtr<IJSONData> id;
    // An id of null counts as no id, so such a message is dropped as a notification or as an
    // answer that belongs to no request.
    const bool hasId = message->TryGetMember("id", id) && id && !id->IsNull();
    if (message->Exists("method")) {
        if (!hasId) return;  // a notification
        // A request of the peer: nothing here serves one.
        const std::string reply = "{\"jsonrpc\":\"2.0\",\"id\":" + id->FormatJSON() +
                                  ",\"error\":{\"code\":-32601,\"message\":\"Method not found\"}}";
        Send(reply, 0);
        return;
    }
    if (!hasId) return;
    const std::string key = IdText(id);
    {
        std::lock_guard lock(FTimesLock);
        for (auto it = FSent.begin(); it != FSent.end(); ++it)
            if (it->first == key) {
                FLastReply = std::chrono::duration<double>(arrived - it->second).count();
                FSent.erase(it);
                break;
            }
    }
    // Whoever takes the promise off the list settles it. A second answer with the same id, or one
    // that comes after the waiter gave up, finds nothing and is dropped.
    IPtr<IPromise> promise;
    {
        std::lock_guard lock(FLock);
        for (auto it = FPending.begin(); it != FPending.end(); ++it)
            if (GetVariantString((*it)->GetData()) == key) {
                promise = *it;
                FPending.erase(it);
                break;
            }
    }
    if (!promise) return;
    // A main-thread wait sleeps on the main thread's queue: a queued call wakes it. Whether one
    // waits is read before the answer is given: once given, the waiting thread may free this endpoint.
    struct TWake {
        bool Waits;
        // Runs on each return below, after the promise is settled. It reads only its own flag,
        // since the endpoint may be gone by then.
        ~TWake() {
            if (Waits) TThread::Queue(nullptr, [] {});
        }
    } wake{MainThreadWaits.load() > 0};
    IPtr<IJSONData> error;
    // An "error" member that is null does not reject; the answer is then read as a result.
    if (message->TryGetMember("error", error) && error && !error->IsNull()) {
        std::string reason;
        IPtr<IJsonObject> obj;
        if (error->TryGetObject(obj) && obj) reason = obj->ReadString("message", "error");
        TPromise::Reject(promise, reason.empty() ? std::string("error") : reason);
        return;
    }
    IPtr<IJSONData> result;
    // An answer with neither error nor result still resolves, with a JSON null, so the caller sees
    // success.
    if (!message->TryGetMember("result", result) || !result) result = NewJsonNull();
    TPromise::Resolve(promise, NewInterfaceVariant(IPtr<IInterface>(result.get())));
}

// ---- requests ----

bool JsonRpcNormalizeParams(const std::string& params, std::string& s) {
    // The first character or the whole text picks the form: 1,2 becomes [1,2], 3.5 becomes [3.5]
    // and abc becomes ["abc"]. The order matters, since an object or array that contains commas
    // must be kept as it is before the comma test sees it.
    if (params.empty()) {
        s = "[]";
    } else if (params[0] == '[' || params[0] == '{') {
        s = params;
    } else if (params[0] == '"' || params.find(',') != std::string::npos ||
               params.find_first_not_of("0123456789.") == std::string::npos) {
        s = "[" + params + "]";
    } else if (params == "null" || params == "true" || params == "false") {
        // Only the whole words: a part of one ("e", "ue") is a string like any other.
        s = "[" + params + "]";
    } else {
        s = "[\"" + params + "\"]";
    }
    // Parsed only as a check, the value is thrown away. The tests above are rough: 1.2.3 passes as
    // digits and dots, and it is this parse that judges it.
    IPtr<TJsonValue> value;
    if (!JsonParseDocument(s, value, nullptr)) {
        s.clear();
        return false;
    }
    return true;
}

void JsonRpcBuildRequest(const std::string& id, const std::string& method, const std::string& params,
                         std::string& text) {
    std::string s;
    if (!JsonRpcNormalizeParams(params, s)) {
        text.clear();
        return;
    }
    // Id and method go in as they are, so they must hold nothing that needs JSON escaping.
    text = "{\"id\": \"" + id + "\",\"method\": \"" + method + "\",\"params\":" + s + ",\"jsonrpc\": \"2.0\"}";
}

void JsonRpcBuildNotification(const std::string& method, const std::string& params, std::string& text) {
    std::string s;
    if (!JsonRpcNormalizeParams(params, s)) {
        text.clear();
        return;
    }
    text = "{\"method\": \"" + method + "\",\"params\":" + s + ",\"jsonrpc\": \"2.0\"}";
}

IPtr<IPromise> JsonRpcSendRequest(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params,
                                  const std::string& id, int kind) {
    // The id travels as the promise's data; HandleMessage compares it with the answer's id.
    IPtr<IPromise> promise = TPromise::NewDeferred(NewStringVariant(id));
    // Registered before the text goes out, so that an answer that comes back at once finds it.
    endpoint.AddPending(promise);
    std::string text;
    JsonRpcBuildRequest(id, method, params, text);
    if (!text.empty() && endpoint.Send(text, kind)) endpoint.MarkSent(id);
    return promise;
}

bool JsonRpcRequestWait(TJsonRpcEndpoint& endpoint, IPtr<IJSONData>& result, const std::string& method,
                        const std::string& params, int timeoutMs, int kind, const std::string& id) {
    const bool onMain = IsMainThread();
    // Raised before the request goes out, so even an answer that arrives at once sees a waiting
    // main thread and wakes its queue.
    if (onMain) ++endpoint.MainThreadWaits;
    IPtr<IPromise> promise = JsonRpcSendRequest(endpoint, method, params, id, kind);
    promise->Wait(uint32_t(std::max(0, timeoutMs)));
    if (onMain) --endpoint.MainThreadWaits;
    // After a timeout this takes the promise off the list, so a late answer is ignored; after an
    // answer it is already gone and nothing happens.
    endpoint.RemovePending(promise);
    if (promise->GetState() == psResolved) {
        IPtr<IVariant> value = promise->GetValue();
        // A value that holds no JSON data casts to null and is replaced by a JSON null, so the
        // result is set on success too.
        result = IPtr<IJSONData>(value ? dynamic_cast<IJSONData*>(value->AsInterface().get()) : nullptr);
        if (!result) result = NewJsonNull();
        return true;
    }
    result = NewJsonNull();
    return false;
}

IPtr<IPromise> JsonRpcRequestAsync(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params) {
    return JsonRpcSendRequest(endpoint, method, params, NextSeqStr(endpoint.Transport()), 0);
}

bool JsonRpcRequest(TJsonRpcEndpoint& endpoint, IPtr<IJSONData>& result, const std::string& method,
                    const std::string& params, int timeoutMs) {
    return JsonRpcRequestWait(endpoint, result, method, params, timeoutMs, 0, NextSeqStr(endpoint.Transport()));
}

bool JsonRpcNotify(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params) {
    std::string text;
    JsonRpcBuildNotification(method, params, text);
    // If the build failed the text is empty and Send returns false, so one result covers both
    // failures.
    return endpoint.Send(text, 0);
}

}  // namespace orvik
