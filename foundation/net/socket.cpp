/*
 * Opens TCP connections, moves text over them, and runs a background reader that hands arriving
 * text to a handler. The reader thread wakes at least every 50 ms, gathers bytes into the socket's
 * Pending under FSocketLock, releases the lock and then has Deliver run through Synchronize, which
 * takes the lock again and empties Pending into the handler. The end of the stream travels the
 * same way, after the last delivery. Whoever waits for a reader must not hold FSocketLock, since
 * the reader needs it to finish its pass.
 */
#include "foundation/net/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/threads/thread.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

void SetTcpOptions(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// Connects Fd within TimeoutMs; the socket is blocking again afterwards. 0 or errno.
int ConnectWithin(int fd, const sockaddr* addr, socklen_t len, uint32_t timeoutMs) {
    // Zero keeps the socket blocking and leaves the time limit to the system; other values go
    // through a non-blocking connect and poll.
    if (timeoutMs == 0) {
        int rc;
        do rc = connect(fd, addr, len);
        while (rc != 0 && errno == EINTR);
        return rc == 0 ? 0 : errno;
    }
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int err = 0;
    if (connect(fd, addr, len) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int rc;
            do rc = poll(&p, 1, static_cast<int>(timeoutMs));
            while (rc < 0 && errno == EINTR);
            if (rc == 0) {
                err = ETIMEDOUT;
            } else if (rc < 0) {
                err = errno;
            } else {
                // Poll reports a refused connection as ready too, so readiness alone proves
                // nothing. SO_ERROR holds the real outcome: 0 when connected, otherwise the errno
                // of the failed attempt.
                socklen_t l = sizeof err;
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l) != 0) err = errno;
            }
        }
    }
    fcntl(fd, F_SETFL, flags);
    return err;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TInetSocket

TInetSocket::TInetSocket(const std::string& host, uint16_t port, uint32_t connectTimeoutMs)
    : FHost(host), FPort(port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service string is always a number here, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(host.empty() ? "localhost" : host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0)
        throw ESocketError("Host name resolution for \"" + host + "\" failed: " + gai_strerror(rc), rc);
    int err = 0;
    // Tries the addresses in resolver order and stops at the first that connects. A failed
    // descriptor is closed before the next attempt, and err keeps only the latest failure, which
    // is the one the exception reports.
    for (addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            err = errno;
            continue;
        }
        err = ConnectWithin(fd, a->ai_addr, a->ai_addrlen, connectTimeoutMs);
        if (err == 0) {
            FHandle = fd;
            break;
        }
        close(fd);
    }
    freeaddrinfo(list);
    if (FHandle < 0)
        throw ESocketError("Connect to " + host + ":" + service + " failed: " + std::strerror(err), err);
    SetTcpOptions(FHandle);
}

TInetSocket::~TInetSocket() {
    if (FHandle >= 0) close(FHandle);
}

long TInetSocket::Read(void* buffer, size_t count) {
    if (FHandle < 0) return -1;
    ssize_t n;
    do n = recv(FHandle, buffer, count, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        // Delayed acknowledgement comes back after every receive.
        int one = 1;
        setsockopt(FHandle, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    } else {
        // The error is stored before FEnded is released, so a thread that sees Ended() true also
        // sees the matching LastError. An orderly close (n is 0) leaves LastError untouched.
        if (n < 0) FLastError = errno;
        FEnded.store(true, std::memory_order_release);
    }
    return static_cast<long>(n);
}

long TInetSocket::Write(const void* buffer, size_t count) {
    if (FHandle < 0) return -1;
    // Held for the whole loop, because one text may need several sends. With count 10000 and a
    // first send that takes 6000, p moves on by 6000 and the remaining 4000 go out before another
    // writer gets in.
    std::lock_guard lock(FWriteLock);
    const char* p = static_cast<const char*>(buffer);
    size_t left = count;
    while (left > 0) {
        // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not a signal that ends the program.
        ssize_t n = send(FHandle, p, left, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            FLastError = errno;
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return static_cast<long>(count);
}

void TInetSocket::Shutdown() {
    if (FHandle >= 0) shutdown(FHandle, SHUT_RDWR);
}

// ---------------------------------------------------------------------------------------------
// TqxInetSocket

int TqxInetSocket::WriteText(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<int>(Write(text.data(), text.size()));
}

bool TqxInetSocket::WaitReadable(uint32_t timeoutMs) {
    if (Handle() < 0) return false;
    pollfd p{Handle(), POLLIN, 0};
    // Poll takes a signed int; anything above its maximum becomes -1, which waits without limit.
    int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
    int rc;
    do rc = poll(&p, 1, timeout);
    while (rc < 0 && errno == EINTR);
    return rc == 1;
}

bool TqxInetSocket::ReadText(std::string& text, uint32_t timeoutMs) {
    // Older bytes come first, so order is kept. With "ab" in Pending and 5000 bytes waiting, reads
    // of 4096 and 904 give a text of 5002 bytes; the short second chunk ends the loop. The wait
    // below takes place even when Pending already supplied text.
    text = std::move(Pending);
    Pending.clear();
    if (WaitReadable(timeoutMs)) {
        char buffer[ChunkSize];
        for (;;) {
            long n = Read(buffer, ChunkSize);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            // After a full chunk, read on only when more is waiting, so the call never blocks.
            if (static_cast<size_t>(n) < ChunkSize || !WaitReadable(0)) break;
        }
    }
    return !text.empty();
}

// ---------------------------------------------------------------------------------------------
// TThreadInetSocket and its reader

class TSocketReaderThread : public TThread {
public:
    explicit TSocketReaderThread(TThreadInetSocket* owner) : TThread(4u << 20), Owner(owner) {}
    ~TSocketReaderThread() override {
        if (Started() && !Finished()) {
            Terminate();
            WaitForNoThrow();
        }
    }

    TThreadInetSocket* const Owner;

protected:
    // Cuts short the reader's 50 ms wait, so that stopping it does not have to sit that out.
    void TerminatedSet() override { Owner->FWakeEvent->SetEvent(); }

    void Execute() override {
        while (!Terminated()) {
            Owner->FWakeEvent->WaitFor(50);
            if (Terminated()) break;
            if (!Owner->Enabled.load()) continue;
            std::string copy;
            bool ended = false;
            {
                std::lock_guard lock(Owner->FSocketLock);
                TqxInetSocket* s = Owner->FSocket.get();
                std::string text;
                // ReadText empties Pending into text, and the append puts it back with the new
                // bytes behind it. Bytes therefore stay in Pending until Deliver or another
                // ReadText takes them. The 1 ms wait keeps the lock from being held long on a
                // quiet socket.
                s->ReadText(text, 1);
                s->Pending.append(text);
                copy = s->Pending;
                ended = s->Ended();
            }
            // Runs after the lock is released: Deliver locks on the main thread while this thread
            // waits for it, so holding the lock here would deadlock.
            if (!copy.empty() && !Terminated()) Synchronize([this] { Owner->Deliver(); });
            if (ended) {
                if (!Terminated()) Synchronize([this] { Owner->ReportDisconnected(); });
                break;
            }
        }
    }
};

TThreadInetSocket::TThreadInetSocket(const std::string& host, uint16_t port, TReceiveEvent onReceive, bool enabled)
    : Enabled(enabled), FWakeEvent(std::make_unique<TEvent>()) {
    // The socket and the wake event must both exist before SetOnReceive, which may start a reader
    // that uses them at once.
    FSocket = std::make_unique<TqxInetSocket>(host, port);
    SetOnReceive(std::move(onReceive));
}

TThreadInetSocket::~TThreadInetSocket() {
    // Comes before the lock and before the socket is freed, as a running reader uses both.
    StopReader(true);
    std::lock_guard lock(FSocketLock);
    if (OnDestroy) OnDestroy(this);
    FSocket.reset();
}

TqxInetSocket* TThreadInetSocket::Lock() {
    FSocketLock.lock();
    return FSocket.get();
}

void TThreadInetSocket::Unlock() { FSocketLock.unlock(); }

int TThreadInetSocket::WriteText(const std::string& text) {
    std::lock_guard lock(FSocketLock);
    return FSocket->WriteText(text);
}

bool TThreadInetSocket::ReadText(std::string& text, uint32_t timeoutMs) {
    std::lock_guard lock(FSocketLock);
    return FSocket->ReadText(text, timeoutMs);
}

void TThreadInetSocket::StopReader(bool noThrow) {
    // Taking both readers out under the lock leaves the members empty for a later start. If
    // WaitFor raises, the destructors of these locals still end and join what is running.
    std::unique_ptr<TSocketReaderThread> reader, retired;
    {
        std::lock_guard lock(FSocketLock);
        reader = std::move(FReader);
        retired = std::move(FRetired);
    }
    // Waited for outside the lock: the reader needs it to finish its pass.
    for (auto* r : {reader.get(), retired.get()}) {
        if (!r) continue;
        r->Terminate();
        if (noThrow)
            r->WaitForNoThrow();
        else
            r->WaitFor();
    }
}

void TThreadInetSocket::SetOnReceive(TReceiveEvent handler) {
    std::unique_lock lock(FSocketLock);
    FOnReceive = std::move(handler);
    if (FDelivering) {
        // Called by the handler, while the reader waits for this very delivery: it cannot be
        // waited for here. It is told to stop and is collected later.
        if (FReader && (!FOnReceive || FReader->Terminated())) {
            FReader->Terminate();
            if (FOnReceive) {
                if (FRetired) FRetired->Terminate();  // joined with the newer one below
                FRetired = std::move(FReader);
            }
        }
        if (!FOnReceive || FReader) return;
    } else {
        // A reader that has been told to stop or has finished cannot serve a new handler, so it is
        // joined and replaced. The lock is let go first because StopReader waits.
        if (!FOnReceive || (FReader && (FReader->Terminated() || FReader->Finished())) || FRetired) {
            lock.unlock();
            StopReader();
            if (!FOnReceive) return;
            lock.lock();
        }
        // A live reader needs no restart: Deliver looks up FOnReceive at each delivery and so
        // finds the new handler.
        if (FReader) return;
    }
    FReader = std::make_unique<TSocketReaderThread>(this);
    FReader->Start();
}

void TThreadInetSocket::Deliver() {
    std::lock_guard lock(FSocketLock);
    // Checked again because the handler may have been removed, or ReadText may have taken the
    // bytes, between the reader's pass and this call.
    if (!FOnReceive || FSocket->Pending.empty()) return;
    std::string text = std::move(FSocket->Pending);
    FSocket->Pending.clear();
    // Called under the lock, so a handler that writes an answer does it before anyone else.
    TReceiveEvent handler = FOnReceive;
    FDelivering = true;
    // Clears the flag even when the handler raises; left set, it would make later SetOnReceive
    // calls act as if made from inside a delivery.
    TScopeGuard delivered([this] { FDelivering = false; });
    // Runs a copy, so a handler that calls SetOnReceive does not destroy the function it is
    // executing.
    handler(text);
}

void TThreadInetSocket::ReportDisconnected() {
    // A reader started after the connection ended finds Ended() still true and reports again; the
    // flag keeps the event to one call.
    if (FDisconnectReported) return;
    FDisconnectReported = true;
    if (OnDisconnected) OnDisconnected(this);
}

}  // namespace orvik
