// The base of back-ends whose debuggee speaks length-prefixed JSON packets ("<bytes>:<JSON object>")
// over one TCP connection: the connection, the packet framing and the connection probe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "debug/framework/custom_debugger.h"

namespace orvik {

class IJsonObject;
class TThreadInetSocket;

class TSocketDebugger : public TCustomDebugger {
public:
    TSocketDebugger();
    ~TSocketDebugger() override;

    // Between the length and the payload.
    char Separator = ':';
    // Received bytes not yet cut into packets.
    std::string ReceiveBuffer;
    // The connection; emptied by SocketDestroyed whoever destroys it.
    std::unique_ptr<TThreadInetSocket> Socket;

    // One complete packet.
    virtual void HandlePacket(IJsonObject& packet) {}
    // Text that is no JSON object is dropped.
    virtual void HandlePacketText(const std::string& text);

    // Reuses a live socket with KeepSocket; otherwise a new one that does not read until a
    // descendant switches reading on (Socket->Enabled) after its handshake. False, no message,
    // when it cannot connect.
    bool Connect() override;
    // Frees the socket unless KeepSocket (BackEndFlag1 frees it anyway); a kept socket stops
    // reading and its pending text is drained into DataReceived.
    bool Disconnect() override;

    // Appends Data and hands every whole packet on, in order. A length that is no number ends the
    // session with a protocol error.
    void DataReceived(const std::string& data);
    // Cuts the first packet off Buffer: white space before the length and around it is skipped;
    // the payload is exactly the announced bytes after the separator. False when no whole packet
    // is there yet (nothing is cut before its separator has come), or (with BadLength set) when
    // the length is no number. The packets cut never depend on how the bytes were split into reads.
    bool ExtractPacket(std::string& buffer, std::string& packet, bool* badLength = nullptr);
    // From the watchdog's thread: bytes of the peer wait in the socket unread.
    bool SocketDataWaiting();
    // Whether the peer still takes data: two probe packets under the socket's lock. Text waiting
    // before a probe reaches DataReceived unless DiscardPending.
    bool CheckConnection(bool discardPending);
    void SocketDestroyed(TThreadInetSocket* sender);

protected:
    // Ends the session after a framing error (queued: the reader may be delivering).
    void ProtocolError(const std::string& message);
    // Bytes read from the socket outside DataReceived join ReceiveBuffer here.
    void AppendReceived(const std::string& data);
    // Hands the whole packets of ReceiveBuffer on, in order, until Stop answers true; a packet
    // cut short stays at the front for the next read.
    void HandleBufferedPackets(const std::function<bool()>& stop = nullptr);
    bool ProtocolFailed() const { return FProtocolFailed; }

private:
    void WatchSocket();
    void UnwatchSocket();
    bool FProtocolFailed = false;
    // A duplicate of the socket's descriptor for the watchdog's thread.
    std::mutex FWatchLock;
    int FWatchFd = -1;
};

}  // namespace orvik
