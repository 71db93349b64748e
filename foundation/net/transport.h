// Message transports: objects that send whole text messages to a peer and cut the byte stream that
// comes back into whole messages again, raw or framed with a "Content-Length" header block.
//
// A framed message of L body bytes travels as
//   "Content-Length: " <L + 2 in decimal> CR LF CR LF <body> CR LF
// so the announced length counts the body and its trailing line end. A received frame delivers the
// number of bytes its header announces, so a peer that counts only its body delivers the body alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

class TCustomTransport {
public:
    // Source is what received the data (for the socket client, its reader thread).
    using TMessageEvent = std::function<void(const std::string& text, int tag, void* source)>;

    // A header block that has not ended after this many bytes is dropped, so that a peer that never
    // sends a usable header cannot make the pending buffer grow without bound.
    static constexpr size_t MaxHeaderSize = 65536;

    explicit TCustomTransport(bool framing);
    TCustomTransport(const TCustomTransport&) = delete;
    TCustomTransport& operator=(const TCustomTransport&) = delete;
    virtual ~TCustomTransport();

    // Request numbers of the protocol clients: each use takes the current value and increments it.
    std::atomic<int32_t> Sequence{1};
    int32_t NextSequence() { return Sequence.fetch_add(1); }

    TMessageEvent OnMessage;

    bool Framing() const { return FFraming; }
    // The received bytes that do not yet form a whole framed message.
    const std::string& Pending() const { return FPending; }

    // Writes Data to the peer unchanged; false when it could not be written.
    virtual bool Send(const std::string& data, int tag) = 0;
    // Frames Text when Framing is on and sends it.
    virtual bool SendText(const std::string& text, int tag = 0);

    // Cuts received bytes into messages and calls OnMessage once per message, in stream order, on
    // the calling thread. Nothing happens when Data is empty or there is no OnMessage.
    void HandleReceived(const std::string& data, int tag, void* source);
    // One step of the cutting. Framing off: Message takes all of Buffer. Framing on: Pending is put
    // before Buffer; the first whole frame becomes Message and the rest stays in Buffer (true); when
    // there is none, what is left goes to Pending (false). Frames that announce 0 bytes are passed
    // over. Bytes that are no usable header block (a peer's stray output, a header without a usable
    // "Content-Length") are dropped up to the next "Content-Length" in any letter case, and the
    // first such drop of a connection is reported to the error log; they are never a message.
    bool ExtractMessage(std::string& buffer, std::string& message);

    // The bytes of one framed message.
    static std::string FrameText(const std::string& body);

protected:
    // Forgets the pending bytes of a connection that has gone; a HandleReceived that is still
    // cutting the old stream delivers nothing more of it.
    void ResetReceived();

private:
    bool ExtractFramed(std::string& buffer, std::string& message);
    void DropStray(size_t count);

    const bool FFraming;
    std::string FPending;
    std::atomic<uint32_t> FEpoch{0};
    std::atomic<bool> FStrayReported{false};
};

// A transport that connects to its peer and tells when the connection goes.
class TCustomTransportClient : public TCustomTransport {
public:
    using TNotifyEvent = std::function<void(TCustomTransportClient* sender)>;

    using TCustomTransport::TCustomTransport;

    // Called by Disconnect, and by the transports that notice a lost connection themselves.
    TNotifyEvent OnDisconnected;

    bool Connect() { return DoConnect(); }
    // When DoDisconnect succeeds, calls OnDisconnected.
    bool Disconnect();

protected:
    virtual bool DoConnect() { return false; }
    virtual bool DoDisconnect() { return true; }
};

}  // namespace orvik
