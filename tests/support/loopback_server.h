// A TCP server for the network tests: it listens on 127.0.0.1 on a port the system picks and serves
// each accepted connection with a handler on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

// Sends all of Data; false when the connection is gone.
inline bool SendAll(int fd, const std::string& data) {
    size_t pos = 0;
    while (pos < data.size()) {
        ssize_t n = send(fd, data.data() + pos, data.size() - pos, MSG_NOSIGNAL);
        if (n <= 0) return false;
        pos += static_cast<size_t>(n);
    }
    return true;
}

// Appends what arrives within TimeoutMs to Buffer; false on the end of the stream, an error or the
// time-out.
inline bool RecvMore(int fd, std::string& buffer, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return false;
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

// Reads until Buffer holds at least Count bytes; false when they do not come within TimeoutMs.
inline bool RecvAtLeast(int fd, std::string& buffer, size_t count, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !RecvMore(fd, buffer, static_cast<int>(left.count()))) return false;
    }
    return true;
}

// Reads until Buffer contains Delimiter; false when it does not come within TimeoutMs.
inline bool RecvUntil(int fd, std::string& buffer, const std::string& delimiter, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer.find(delimiter) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !RecvMore(fd, buffer, static_cast<int>(left.count()))) return false;
    }
    return true;
}

// True when the peer has closed its side within TimeoutMs (data that still come are skipped).
inline bool WaitPeerClosed(int fd, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char chunk[4096];
        if (recv(fd, chunk, sizeof chunk, 0) <= 0) return true;
    }
}

// A port on 127.0.0.1 where nothing listens (bound once by the system, then freed).
inline uint16_t UnusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class LoopbackServer {
public:
    // Handler gets the accepted connection and its number (0 for the first); the server closes the
    // connection after the handler returns.
    using Handler = std::function<void(int fd, int index)>;

    explicit LoopbackServer(Handler handler) : FHandler(std::move(handler)) {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 16) != 0)
            throw std::runtime_error("test server cannot listen");
        socklen_t len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FAcceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackServer() {
        FStopping = true;
        shutdown(FListen, SHUT_RDWR);
        FAcceptor.join();
        {
            std::lock_guard lock(FLock);
            for (int fd : FConnections) shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : FThreads) t.join();
        close(FListen);
    }

    uint16_t Port() const { return FPort; }
    int Accepted() const { return FAccepted.load(); }

private:
    void AcceptLoop() {
        while (!FStopping) {
            int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (FStopping || (errno != EINTR && errno != ECONNABORTED)) return;
                continue;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            int index = FAccepted.fetch_add(1);
            std::lock_guard lock(FLock);
            FConnections.push_back(fd);
            FThreads.emplace_back([this, fd, index] {
                FHandler(fd, index);
                std::lock_guard l(FLock);
                for (auto& c : FConnections)
                    if (c == fd) c = -1;
                close(fd);
            });
        }
    }

    Handler FHandler;
    int FListen = -1;
    uint16_t FPort = 0;
    std::thread FAcceptor;
    std::mutex FLock;
    std::vector<int> FConnections;
    std::vector<std::thread> FThreads;
    std::atomic<bool> FStopping{false};
    std::atomic<int> FAccepted{0};
};

}  // namespace testnet
