// The base of back-ends that exchange JSON messages with a debug server over a message transport:
// the transport's life, received messages handed on on the transport's reader thread, a blocking
// request that waits for its reply, and the pending requests answered later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "debug/framework/custom_debugger.h"
#include "foundation/lists/thread_lists.h"

namespace orvik {

class IJsonObject;
class TCustomTransportClient;

// A request answered later: the caller's request and what kind of answer it waits for.
struct TRDAsyncResponseInfo {
    TDebugAsyncRequest Request;
    int32_t Kind = 0;
};

// The pending requests, sorted and case-sensitive, keyed by the decimal sequence number.
class TRDAsyncResponseList : public TGThreadRecordStringList<TRDAsyncResponseInfo> {
public:
    TRDAsyncResponseList() : TGThreadRecordStringList<TRDAsyncResponseInfo>(true, true) {}
    int Add(const std::string& key, int seqNo, const TRDAsyncResponseInfo& info);
    // The item of SeqNo copied out (and deleted with Remove); false when there is none.
    bool Take(int seqNo, TRDAsyncResponseInfo& info, bool remove);
};

class TRemoteDebugger : public TCustomDebugger {
public:
    TRemoteDebugger();
    ~TRemoteDebugger() override;

    std::unique_ptr<TCustomTransportClient> Transport;
    // A program started before connecting; no back-end here sets it.
    std::string AdapterProgram;
    std::string AdapterParams;
    std::unique_ptr<TRDAsyncResponseList> Responses;

    // The old transport loses its handlers and is freed (on the main thread only).
    virtual void SetTransport(std::unique_ptr<TCustomTransportClient> value);
    // None in the base.
    virtual std::unique_ptr<TCustomTransportClient> CreateTransport();
    // On the transport's reader thread: touch only locked state here.
    virtual void HandleJsonMessage(IJsonObject& message, int kind) {}
    // On the reader thread, before parsing; true takes the message.
    virtual bool HandleRawMessage(const std::string& text, int kind) { return false; }
    virtual bool PrepareConnection();

    // False when the transport cannot connect (none is kept then).
    bool Connect() override;
    // True without a transport; the transport is freed in every case.
    bool Disconnect() override;

    void TransportReceived(const std::string& text, int kind);
    // Ends the session once, on the main thread (queued from another thread).
    void TransportDisconnected(TCustomTransportClient* sender);
    // Nothing for an empty text or without a transport.
    void SendText(const std::string& text);
};

}  // namespace orvik
