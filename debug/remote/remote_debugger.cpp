/*
 * Links a back-end to a debug server through a transport that descendants supply, and routes what
 * that transport reports. Connect installs the transport with its handlers and only then opens it.
 * Received text goes to HandleRawMessage first; if it is not taken there, it is parsed and passed
 * to HandleJsonMessage, and text that is no JSON object is dropped. A lost connection is carried
 * over to the main thread, where it ends the session.
 */
#include "debug/remote/remote_debugger.h"

#include <chrono>
#include <thread>

#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "foundation/core/helpers.h"
#include "foundation/core/shared_lock.h"
#include "foundation/net/transport.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "foundation/text/json.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {
// Stores the number itself in the list's object slot, so 7 becomes the pointer value 7. It points
// at nothing and must not be dereferenced or freed.
TObject* SeqObject(int seqNo) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(seqNo)); }
}  // namespace

int TRDAsyncResponseList::Add(const std::string& key, int seqNo, const TRDAsyncResponseInfo& info) {
    return TGThreadRecordStringList<TRDAsyncResponseInfo>::Add(key, SeqObject(seqNo), info);
}

bool TRDAsyncResponseList::Take(int seqNo, TRDAsyncResponseInfo& info, bool remove) {
    return TGThreadRecordStringList<TRDAsyncResponseInfo>::Take(SeqObject(seqNo), info, remove);
}

TRemoteDebugger::TRemoteDebugger() : Responses(std::make_unique<TRDAsyncResponseList>()) {}

TRemoteDebugger::~TRemoteDebugger() {
    // In a destructor this virtual call reaches this class's own version, not an override. The
    // transport goes before Responses, so its handlers are detached while the list still exists.
    SetTransport(nullptr);
    Responses.reset();
}

void TRemoteDebugger::SetTransport(std::unique_ptr<TCustomTransportClient> value) {
    // Also covers clearing when there is no transport, as both pointers are then null.
    if (value.get() == Transport.get()) return;
    if (Transport) {
        // Both handlers capture this. Clearing them first keeps the teardown of a replaced
        // transport from being taken for a lost connection.
        Transport->OnMessage = nullptr;
        Transport->OnDisconnected = nullptr;
        Transport.reset();
    }
    Transport = std::move(value);
    if (Transport) {
        Transport->OnMessage = [this](const std::string& text, int tag, void*) { TransportReceived(text, tag); };
        Transport->OnDisconnected = [this](TCustomTransportClient* sender) { TransportDisconnected(sender); };
    }
}

std::unique_ptr<TCustomTransportClient> TRemoteDebugger::CreateTransport() { return nullptr; }

bool TRemoteDebugger::PrepareConnection() {
    if (AdapterProgram.empty()) return true;
    if (!Transport) return false;
    return StartProcess(AdapterProgram, AdapterParams, "", spoNewProcessGroup | spoHidden, 0) >= 0;
}

bool TRemoteDebugger::Connect() {
    if (!PrepareConnection()) return false;
    SetTransport(CreateTransport());
    if (!Transport) return false;
    const bool ok = Transport->Connect();
    if (!ok) SetTransport(nullptr);
    return ok;
}

bool TRemoteDebugger::Disconnect() {
    const bool result = Transport ? Transport->Disconnect() : true;
    SetTransport(nullptr);
    return result;
}

void TRemoteDebugger::TransportReceived(const std::string& text, int kind) {
    if (HandleRawMessage(text, kind)) return;
    IPtr<IJsonObject> obj;
    if (JsonParseObject(text, obj, false) && obj) HandleJsonMessage(*obj, kind);
}

void TRemoteDebugger::TransportDisconnected(TCustomTransportClient* sender) {
    auto end = [this] {
        // during the start-up the session ends once the start-up has said why
        if (IsLiveDebugger(this) && (Running.load() || Redirect)) AfterStartUp([this] {
                // Checked again because this part may run later, when the debugger may be gone or
                // the session already over.
                if (IsLiveDebugger(this) && (Running.load() || Redirect)) DoStopped();
            });
    };
    // the framework and its windows belong to the main thread, and the transport may not be
    // freed from its own reader
    if (IsMainThread()) end();
    else QueueDebugCall(end);
}

void TRemoteDebugger::SendText(const std::string& text) {
    if (text.empty() || !Transport) return;
    Transport->SendText(text, 0);
}

}  // namespace orvik
