// Simple messages between processes of the same user: a server is a named endpoint, a client
// finds it by the same name and sends typed text messages to it.
//
// An endpoint is a Unix stream socket whose file lies in the folder "ipc" of the user's private
// temporary folder (mode 0700, owner checked). A server runs when a connect to its file succeeds;
// a file left by a dead server is replaced. The server checks the peer's user id before it reads
// anything. A frame is a 32-bit type, a 32-bit length (both little-endian) and that many bytes of
// UTF-8 text; the server answers each frame it accepts with one byte, so a sender knows its message
// arrived. A connection that sends a frame over the server's size limit, text that is not UTF-8,
// or stops in the middle of a frame is closed; what it sent is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/core/base.h"

namespace orvik {

class EIPCError : public Exception {
public:
    using Exception::Exception;
};

// The type of a plain string message.
inline constexpr uint32_t mtString = 1;
// The type of the message that stands for a refused frame (with ReportRefusedFrames): its text
// says why.
inline constexpr uint32_t mtRefusedFrame = 0xFFFFFFFFu;

// The folder of the endpoint files, with a trailing "/"; made private on first use. Empty when
// there is no safe folder.
std::string GetIpcFolder();
// The endpoint file of a server id (the id encoded so that it stays one file name).
std::string IpcSocketFileName(const std::string& serverId);

class TSimpleIPCServer {
public:
    TSimpleIPCServer();
    TSimpleIPCServer(const TSimpleIPCServer&) = delete;
    TSimpleIPCServer& operator=(const TSimpleIPCServer&) = delete;
    virtual ~TSimpleIPCServer();  // stops the server

    // The endpoint's name; set it before StartServer.
    std::string ServerID;
    // Kept for the callers that set it: every id is the user's own anyway.
    bool Global = true;
    // Frames with a longer text close their connection unread.
    uint32_t MaxMessageSize = 1u << 20;
    // A frame refused (too long, not UTF-8) also arrives as a message of type mtRefusedFrame, so
    // that a reader waiting for an answer stops waiting.
    bool ReportRefusedFrames = false;
    // Called on the main thread (through the main-thread queue), once per message, in the order the
    // messages arrived; the handler reads MsgType and StringMessage. It may stop or destroy the
    // server. Without a handler, messages wait for PeekMessage.
    std::function<void(TSimpleIPCServer&)> OnMessage;

    // Creates the endpoint and starts serving. Raises EIPCError when another server serves the id
    // or the endpoint cannot be made.
    void StartServer();
    // StartServer that answers false, creating nothing, when a server of the id answers. The test
    // and the creation are one step for all processes of the user.
    bool TryStartServer();
    // Stops serving and removes the endpoint file (when it is still ours). Messages not yet read
    // are dropped.
    void StopServer();
    bool Active() const;
    void SetActive(bool value);

    // Waits up to TimeoutMs for a received message; with DoRead it is then read (ReadMessage).
    bool PeekMessage(uint32_t timeoutMs, bool doRead);
    // Takes the oldest received message into MsgType and StringMessage and calls OnMessage; false
    // when none is waiting.
    bool ReadMessage();
    uint32_t MsgType() const { return FMsgType; }
    const std::string& StringMessage() const { return FMessage; }
    // The message read last, moved out: a large one is not kept until the next arrives.
    std::string TakeStringMessage() { return std::move(FMessage); }

    struct TCore;

private:
    std::shared_ptr<TCore> FCore;
    uint32_t FMsgType = 0;
    std::string FMessage;
};

class TSimpleIPCClient {
public:
    TSimpleIPCClient() = default;
    TSimpleIPCClient(const TSimpleIPCClient&) = delete;
    TSimpleIPCClient& operator=(const TSimpleIPCClient&) = delete;

    std::string ServerID;
    // How long a send keeps trying to reach a server that does not answer yet.
    uint32_t ConnectRetryMs = 2000;
    // How long a send waits for the server to confirm a frame.
    uint32_t ReplyTimeoutMs = 10000;

    // A client connects at each send; Connect only marks it ready.
    void Connect() { FActive = true; }
    void Disconnect() { FActive = false; }
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }

    // True when a server of ServerID accepts a connection now.
    bool ServerRunning() const;
    // Sends one message and waits until the server confirms it. Raises EIPCError when the client
    // is not active, the server cannot be reached within ConnectRetryMs, or it drops the message.
    void SendMessage(uint32_t msgType, const std::string& text);
    // The same for a message made of Parts in order, sent one after the other: a large text is
    // not copied behind the others first.
    void SendMessageParts(uint32_t msgType, std::initializer_list<std::string_view> parts);
    void SendStringMessage(const std::string& text) { SendMessage(mtString, text); }
    void SendStringMessage(uint32_t msgType, const std::string& text) { SendMessage(msgType, text); }

private:
    bool FActive = false;
};

// True when a server of the id answers.
bool IpcServerAnswers(const std::string& serverId);

}  // namespace orvik
