// A WebSocket client (protocol version 13) over the program's TCP socket: the opening handshake,
// masked client frames, fragmented messages, ping/pong and the closing handshake, text and binary.
// Plain ws:// only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class TqxInetSocket;
class TAsyncStreamReader;
class TEvent;

// The Sec-WebSocket-Accept value that answers a handshake's Sec-WebSocket-Key.
std::string WebSocketAcceptKey(const std::string& key);

enum class TWsState { wsClosed, wsConnecting, wsOpen, wsClosing };

// Close codes of the protocol that the client uses itself.
inline constexpr int wsCloseNormal = 1000;
inline constexpr int wsCloseProtocolError = 1002;
inline constexpr int wsCloseNoStatus = 1005;
inline constexpr int wsCloseAbnormal = 1006;

// After Open, a reader thread reads the connection and runs the handlers on its own thread; they
// pass work on to the main thread themselves. A handler may send and may call Close, but must not
// destroy the client.
class TWebSocketClient {
public:
    using TMessageEvent = std::function<void(TWebSocketClient* sender, const std::string& data, bool binary)>;
    // Code and reason of the peer's close frame; wsCloseNoStatus when it carried none, and
    // wsCloseAbnormal with the error as reason when the connection ended without a close frame or
    // failed (LastError has the same text).
    using TCloseEvent = std::function<void(TWebSocketClient* sender, int code, const std::string& reason)>;

    TWebSocketClient();
    TWebSocketClient(const TWebSocketClient&) = delete;
    TWebSocketClient& operator=(const TWebSocketClient&) = delete;
    // Closes the connection (waiting briefly for the peer's close frame) and stops the reader.
    ~TWebSocketClient();

    // Set the handlers before Open.
    TMessageEvent OnMessage;  // one whole message, its fragments joined
    TCloseEvent OnClose;      // once per connection, when the connection has ended

    // Sends messages in frames of at most this many bytes; 0 sends each message as one frame.
    size_t FragmentSize = 0;

    // Connects to a "ws://host[:port][/resource]" URL and makes the opening handshake within
    // TimeoutMs. True when the connection is open; otherwise LastError says why. A client that is
    // still connected is closed first.
    bool Open(const std::string& url, uint32_t timeoutMs = 5000);
    bool Open(const std::string& host, uint16_t port, const std::string& resource, uint32_t timeoutMs = 5000);

    // False when the connection is not open or the write failed.
    bool SendText(const std::string& text);
    bool SendBinary(const std::string& data);
    // A ping of at most 125 bytes; the peer's pong is not reported.
    bool Ping(const std::string& payload = "");

    // Starts the closing handshake and waits up to TimeoutMs for the peer's close frame, then ends
    // the connection and the reader. On the reader thread (from a handler) it only starts the
    // handshake.
    void Close(int code = wsCloseNormal, const std::string& reason = "", uint32_t timeoutMs = 2000);

    TWsState State() const { return FState.load(); }
    bool IsOpen() const { return FState.load() == TWsState::wsOpen; }
    std::string LastError() const;

private:
    struct TLink;
    bool SendFrame(TLink* link, int opcode, const char* data, size_t size, bool fin);
    bool SendMessage(int opcode, const std::string& data);
    void Received(TLink* link, const char* data, size_t size);
    void ReaderEnded(TLink* link, long result);
    void Fail(TLink* link, int code, const std::string& error);
    void Finished(TLink* link, int code, const std::string& reason);
    void SetError(const std::string& error);
    void Release(bool wait);

    std::atomic<TWsState> FState{TWsState::wsClosed};
    std::unique_ptr<TLink> FLink;
    std::unique_ptr<TLink> FStale;  // a link closed from its own reader thread
    mutable std::mutex FErrorLock;
    std::string FLastError;
};

}  // namespace orvik
