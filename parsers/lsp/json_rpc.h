// JSON-RPC 2.0 over a message transport: the endpoint that owns the pending requests of one
// connection and settles them from the answers, and the request layer (parameter normalisation,
// request texts with string ids, waiting or taking a promise).
#pragma once

#include "foundation/core/base.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class IJSONData;
class IPromise;
class TCustomTransport;

// The next request id of a transport as decimal text ("1" first on a new transport).
std::string NextSeqStr(TCustomTransport& transport);
// The same as a number (1 first on a new transport).
int32_t NextSeq(TCustomTransport& transport);

class TJsonRpcEndpoint {
public:
    // Takes over the transport's message handler; the transport must outlive the endpoint.
    explicit TJsonRpcEndpoint(TCustomTransport& transport);
    ~TJsonRpcEndpoint();
    TJsonRpcEndpoint(const TJsonRpcEndpoint&) = delete;
    TJsonRpcEndpoint& operator=(const TJsonRpcEndpoint&) = delete;

    TCustomTransport& Transport() { return FTransport; }
    // Hands one message text to the transport (which frames it); sends are serialised.
    bool Send(const std::string& text, int kind);
    void AddPending(const IPtr<IPromise>& promise);
    void RemovePending(const IPtr<IPromise>& promise);
    size_t PendingCount();

    // One message from the peer: an answer settles the pending request whose id text equals its
    // "id" ("error" rejects it); a request of the peer gets a "method not found" error answer;
    // notifications are ignored.
    void HandleMessage(const std::string& text);

    // Request Id was written now (its answer's reply time is measured from here).
    void MarkSent(const std::string& id);
    // The time from the last answered request's write to its answer's arrival.
    double LastReplySeconds();
    // Waits of the main thread in progress: an answer then wakes the main thread's queue, which the
    // wait serves, so the wait ends when the answer comes and not at its next look.
    std::atomic<int> MainThreadWaits{0};

private:
    std::mutex FTimesLock;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> FSent;
    double FLastReply = 0;
    TCustomTransport& FTransport;
    std::mutex FLock;      // the pending list
    std::mutex FSendLock;  // the transport's writes
    std::vector<IPtr<IPromise>> FPending;
};

// Parameters as a JSON text: empty gives "[]"; "[" or "{" stays; a quoted text, one with a comma,
// or one of digits and dots goes in brackets; null, true and false go in brackets; anything else
// becomes a string in an array. False (S empty) when the result is no JSON.
bool JsonRpcNormalizeParams(const std::string& params, std::string& s);
// The request text; empty when the parameters do not normalise.
void JsonRpcBuildRequest(const std::string& id, const std::string& method, const std::string& params,
                         std::string& text);
// A notification text (no id); empty when the parameters do not normalise.
void JsonRpcBuildNotification(const std::string& method, const std::string& params, std::string& text);

IPtr<IPromise> JsonRpcSendRequest(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params,
                                  const std::string& id, int kind);
// Sends and waits up to TimeoutMs: true with the answer's result, else false with a JSON null.
bool JsonRpcRequestWait(TJsonRpcEndpoint& endpoint, IPtr<IJSONData>& result, const std::string& method,
                        const std::string& params, int timeoutMs, int kind, const std::string& id);
IPtr<IPromise> JsonRpcRequestAsync(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params);
bool JsonRpcRequest(TJsonRpcEndpoint& endpoint, IPtr<IJSONData>& result, const std::string& method,
                    const std::string& params, int timeoutMs);
// Sends a notification; false when it could not be built or written.
bool JsonRpcNotify(TJsonRpcEndpoint& endpoint, const std::string& method, const std::string& params);

}  // namespace orvik
