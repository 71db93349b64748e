// TCP client sockets: a plain connected stream, a text socket that keeps what it has received but
// not yet handed out, and a locked wrapper whose reader thread hands arriving text to the main
// thread.
//
// Every socket has TCP_NODELAY on and sets TCP_QUICKACK again after each receive (it is not sticky
// on Linux); without both, each request/reply round trip with a local peer stalls for about 40 ms.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/core/base.h"

namespace orvik {

class TEvent;
class TSocketReaderThread;

// A socket failed to resolve, connect or be made.
class ESocketError : public Exception {
public:
    ESocketError(const std::string& message, int code) : Exception(message), Code(code) {}
    const int Code;  // errno or a getaddrinfo code; 0 when none applies
};

// A connected TCP client stream.
class TInetSocket {
public:
    // Resolves Host and connects to the first of its addresses that accepts. ConnectTimeoutMs 0
    // leaves the system's own connect time-out. Raises ESocketError.
    TInetSocket(const std::string& host, uint16_t port, uint32_t connectTimeoutMs = 0);
    TInetSocket(const TInetSocket&) = delete;
    TInetSocket& operator=(const TInetSocket&) = delete;
    virtual ~TInetSocket();  // closes the connection

    const std::string& Host() const { return FHost; }
    uint16_t Port() const { return FPort; }
    // The socket's descriptor; -1 when there is none.
    int Handle() const { return FHandle; }

    // Blocks until data arrive. Returns the bytes read, 0 when the peer has closed the connection
    // (or after Shutdown), -1 on an error (LastError has errno). Either of the last two sets Ended.
    long Read(void* buffer, size_t count);
    // Writes all Count bytes, as one send when the system takes them at once. Concurrent writers
    // never interleave. Returns Count, or -1 on an error (the connection is then unusable).
    long Write(const void* buffer, size_t count);
    // Ends both directions, so that a Read blocked in another thread returns at once. The
    // descriptor stays open until the object goes, so no other thread can meet a reused one.
    void Shutdown();

    // True once a read has seen the end of the stream or failed.
    bool Ended() const { return FEnded.load(std::memory_order_acquire); }
    int LastError() const { return FLastError.load(); }

private:
    std::string FHost;
    uint16_t FPort;
    int FHandle = -1;
    std::mutex FWriteLock;
    std::atomic<bool> FEnded{false};
    std::atomic<int> FLastError{0};
};

// A socket that reads and writes text.
class TqxInetSocket : public TInetSocket {
public:
    static constexpr size_t ChunkSize = 4096;

    using TInetSocket::TInetSocket;

    // Bytes already received and not yet handed to a caller.
    std::string Pending;

    // Writes all of Text; returns what Write returned. An empty Text writes nothing and returns 0.
    int WriteText(const std::string& text);
    // Text takes Pending (which becomes empty) followed by whatever arrives within TimeoutMs, read
    // in 4096-byte chunks while more is waiting. True when Text is not empty.
    bool ReadText(std::string& text, uint32_t timeoutMs);
    // True when the socket becomes readable (data, or the end of the stream) within TimeoutMs.
    bool WaitReadable(uint32_t timeoutMs);
};

// A socket with a lock and, while a receive handler is set, a reader thread that polls it every
// 50 ms at most and hands what arrived to the handler on the main thread.
class TThreadInetSocket {
public:
    using TReceiveEvent = std::function<void(const std::string& text)>;
    using TNotifyEvent = std::function<void(TThreadInetSocket* sender)>;

    // Connects (raises ESocketError on failure) and sets the handler, which starts the reader.
    TThreadInetSocket(const std::string& host, uint16_t port, TReceiveEvent onReceive, bool enabled);
    TThreadInetSocket(const TThreadInetSocket&) = delete;
    TThreadInetSocket& operator=(const TThreadInetSocket&) = delete;
    // Stops the reader (on the main thread it runs queued calls while it waits), then calls
    // OnDestroy under the lock and closes the connection. Not from within the receive handler.
    ~TThreadInetSocket();

    // The reader reads only while this is true; data that arrive meanwhile wait in the system.
    std::atomic<bool> Enabled;
    // Called with the wrapper while it is being destroyed.
    TNotifyEvent OnDestroy;
    // Called once, on the main thread, when the reader finds that the peer closed the connection
    // or a read failed (after the last data have been delivered); the reader then ends. Set it on
    // the main thread. Like the receive handler it runs while the reader waits for it, so it must
    // not destroy the wrapper; queue that for later.
    TNotifyEvent OnDisconnected;

    // Enters the lock (re-entrant) and gives the socket; every outside use of the socket goes
    // between Lock and Unlock.
    TqxInetSocket* Lock();
    void Unlock();

    int WriteText(const std::string& text);
    bool ReadText(std::string& text, uint32_t timeoutMs);

    // A null handler stops and frees the reader (data stay in Pending); otherwise the reader is
    // started when there is none. Call it on the main thread; the handler itself may call it.
    void SetOnReceive(TReceiveEvent handler);

private:
    friend class TSocketReaderThread;
    // Runs on the main thread: hands Pending to the handler, under the lock.
    void Deliver();
    void ReportDisconnected();
    // NoThrow: for the destructor, which must not raise an error of a queued call run meanwhile.
    void StopReader(bool noThrow = false);

    std::recursive_mutex FSocketLock;
    std::unique_ptr<TqxInetSocket> FSocket;
    std::unique_ptr<TEvent> FWakeEvent;
    std::unique_ptr<TSocketReaderThread> FReader;
    std::unique_ptr<TSocketReaderThread> FRetired;  // stopped from inside a delivery, not yet joined
    TReceiveEvent FOnReceive;
    bool FDelivering = false;
    bool FDisconnectReported = false;
};

}  // namespace orvik
