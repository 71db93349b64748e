/*
 * Passes typed text messages between processes of one user over a Unix socket whose file name is
 * derived from the server's id. A client sends one message per connection, an 8-byte header and
 * the text, and waits for a one-byte answer. On the server a TIpcListener thread accepts
 * connections, cuts the bytes into frames and queues them in TCore; PeekMessage and ReadMessage
 * take them out, as does the queued call that runs OnMessage. The server, its thread and those
 * queued calls share TCore by shared pointer, so it lasts until the last of them lets go.
 */
#include "foundation/net/simple_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/text/unicode_text.h"
#include "foundation/threads/thread.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

namespace {

// Four bytes of message type, then four of text length, both lowest byte first.
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxConnections = 64;
// A connection whose unfinished frame gets no bytes for this long is dropped.
constexpr uint64_t kStalledFrameMs = 5000;

void PutU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }
    void Reset(int fd = -1) {
        if (FFd >= 0) ::close(FFd);
        FFd = fd;
    }

private:
    int FFd;
};

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // The path must leave room for a closing zero, which the memset has already put there. On
    // Linux sun_path has 108 bytes, so 107 is the longest path.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A connected socket to the endpoint, or -1.
int ConnectOnce(const std::string& path) {
    sockaddr_un addr;
    if (!MakeAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user id comes from the kernel, not from anything the peer sends. If it cannot be learned,
// the answer is no.
bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == ::geteuid();
}

// The lock that makes "is a server there? then make mine" one step for every process of the user.
class TEndpointLock {
public:
    // The lock is on a separate file, because the socket file itself is deleted and made anew
    // while the lock is held. The lock file stays in place: deleting it could let two processes
    // lock two different files of one name.
    explicit TEndpointLock(const std::string& socketPath) {
        FFd.Reset(::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (FFd.Get() < 0) throw EIPCError("Cannot create the lock file of \"" + socketPath + "\": " + std::strerror(errno));
        while (::flock(FFd.Get(), LOCK_EX) != 0)
            if (errno != EINTR) throw EIPCError("Cannot lock \"" + socketPath + "\": " + std::strerror(errno));
    }
    // Closing the descriptor releases the lock.

private:
    TFd FFd;
};

// Letters, digits, '_' and '-' stay, a dot stays except in first place, and other bytes become %
// and two hex digits: "a/b" gives "a%2Fb" and ".." gives "%2E.". As % itself is encoded, two ids
// never share an encoded name, and none can lead out of the folder.
std::string EncodeIdAsFileName(const std::string& id) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            (c == '.' && !out.empty())) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HashedName(const std::string& id) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : id) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "h%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace

std::string GetIpcFolder() {
    std::string base = GetSystemTempFolder();
    if (base.empty()) return std::string();
    std::string dir = base + "ipc";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat st {};
    // A folder that already exists may be somebody else's. lstat does not follow a symbolic link,
    // so a link fails the directory test, and the owner must be this user. Only then are the
    // rights narrowed, for example from 0755 to 0700.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::string();
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::string();
    return dir + "/";
}

// Server and client each work out the path from the id and must arrive at the same one. With a
// folder name of 30 bytes on Linux, an encoded id of up to 77 is used as it is; from 78 on the
// hash takes over.
std::string IpcSocketFileName(const std::string& serverId) {
    std::string dir = GetIpcFolder();
    if (dir.empty()) throw EIPCError("There is no private folder for messages between processes");
    std::string name = EncodeIdAsFileName(serverId);
    // Long ids do not fit a socket address; they get a name made from their hash.
    if (dir.size() + name.size() >= sizeof(sockaddr_un::sun_path)) name = HashedName(serverId);
    if (dir.size() + name.size() >= sizeof(sockaddr_un::sun_path))
        throw EIPCError("The folder for messages between processes has too long a name: " + dir);
    return dir + name;
}

// ---- the server ----

struct TSimpleIPCServer::TCore {
    std::mutex M;
    std::condition_variable Arrived;
    std::deque<std::pair<uint32_t, std::string>> Messages;
    TSimpleIPCServer* Owner = nullptr;
    bool Stopped = false;
    uint32_t MaxSize = 0;
    bool ReportRefused = false;
    int ListenFd = -1;
    int WakeRead = -1;
    int WakeWrite = -1;
    TEvent Closed{true, false};
    std::string Path;
    dev_t Dev = 0;
    ino_t Ino = 0;

    // The message is queued under the lock, then waiters in PeekMessage are woken and a call is
    // queued for OnMessage. That call holds self, so the core is still there even if the server
    // has gone by then.
    void Deliver(const std::shared_ptr<TCore>& self, uint32_t type, std::string text) {
        {
            std::lock_guard<std::mutex> lock(M);
            if (Stopped) return;
            Messages.emplace_back(type, std::move(text));
        }
        Arrived.notify_all();
        TThread::Queue(nullptr, [self] {
            TSimpleIPCServer* owner;
            {
                std::lock_guard<std::mutex> lock(self->M);
                // Before this call runs, the server may have stopped or another read may have
                // taken the message. Without a handler the message stays queued for PeekMessage
                // and ReadMessage.
                if (self->Stopped || self->Messages.empty() || !self->Owner || !self->Owner->OnMessage) return;
                owner = self->Owner;
            }
            try {
                // Called with M released, since ReadMessage locks it again and one thread must not
                // lock a std::mutex twice.
                owner->ReadMessage();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "orvik: error in a message handler: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "orvik: error in a message handler\n");
            }
        });
    }
};

namespace {

// Does not close Fd by itself, which lets the struct move between vectors; the code that drops a
// connection must close it.
struct TConnection {
    int Fd = -1;
    std::string Buffer;
    uint64_t Since = 0;  // when bytes of the unfinished frame last came
};

class TIpcListener : public TThread {
public:
    explicit TIpcListener(std::shared_ptr<TSimpleIPCServer::TCore> core) : FCore(std::move(core)) {
        SetFreeOnTerminate(true);
    }

protected:
    void Execute() override {
        std::vector<TConnection> conns;
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            // Slot 0 is the wake pipe, 1 the listening socket, and connection i sits at i + 2. New
            // connections are accepted only after the loop over conns, so the indexes still match
            // there.
            fds.push_back({FCore->WakeRead, POLLIN, 0});
            fds.push_back({FCore->ListenFd, POLLIN, 0});
            for (auto& c : conns) fds.push_back({c.Fd, POLLIN, 0});
            // The 500 ms limit lets the stall test below run without any traffic.
            int n = ::poll(fds.data(), fds.size(), 500);
            if (n < 0 && errno != EINTR) break;
            if (fds[0].revents) break;
            uint64_t now = GetTickCount64Safe();
            // Connections already open first, in the order they came, so messages keep their order.
            std::vector<TConnection> kept;
            for (size_t i = 0; i < conns.size(); ++i) {
                TConnection& c = conns[i];
                bool keep = true;
                if (n > 0 && fds[i + 2].revents) keep = ReadFrom(c, now);
                // A connection with an empty buffer may stay open idle; only a half-received frame
                // can time out.
                if (keep && !c.Buffer.empty() && now - c.Since > kStalledFrameMs) keep = false;
                if (keep) kept.push_back(std::move(c));
                else ::close(c.Fd);
            }
            conns.swap(kept);
            if (n > 0 && fds[1].revents) {
                for (;;) {
                    int fd = ::accept4(FCore->ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (fd < 0) break;
                    // Another user's process is never read from.
                    if (!PeerIsUs(fd) || conns.size() >= kMaxConnections) {
                        ::close(fd);
                        continue;
                    }
                    TConnection c;
                    c.Fd = fd;
                    // A client usually sends right after connecting, so its frame can often be
                    // taken here without another poll.
                    if (ReadFrom(c, now)) conns.push_back(std::move(c));
                    else ::close(fd);
                }
            }
        }
        for (auto& c : conns) ::close(c.Fd);
        ::close(FCore->ListenFd);
        ::close(FCore->WakeRead);
        FCore->ListenFd = FCore->WakeRead = -1;
        FCore->Closed.SetEvent();
    }

private:
    // Reads what is there and hands out complete frames; false when the connection is done with.
    bool ReadFrom(TConnection& c, uint64_t now) {
        char buf[65536];
        for (;;) {
            ssize_t r = ::recv(c.Fd, buf, sizeof(buf), 0);
            if (r > 0) {
                // A frame stalls when its bytes stop coming, however long a large one takes to arrive.
                c.Since = now;
                c.Buffer.append(buf, size_t(r));
                if (!TakeFrames(c)) return false;
                ReserveFrame(c);
                continue;
            }
            if (r == 0) return false;  // closed; an unfinished frame is dropped with it
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }

    // Takes each complete frame from the buffer and leaves the unfinished rest. Frames with texts
    // of 3 and 5 bytes fill 24 bytes: pos goes from 0 to 11 to 24, and the erase empties the
    // buffer. A false answer makes the caller close the connection without an ack for that frame,
    // which its sender sees as a refusal.
    bool TakeFrames(TConnection& c) {
        size_t pos = 0;
        while (c.Buffer.size() - pos >= kHeaderSize) {
            uint32_t type = GetU32(c.Buffer.data() + pos);
            uint32_t len = GetU32(c.Buffer.data() + pos + 4);
            // Tested on the header alone, so an oversized text is refused before its bytes are
            // collected.
            if (len > FCore->MaxSize) {
                if (FCore->ReportRefused) FCore->Deliver(FCore, mtRefusedFrame, "the message is too long");
                return false;
            }
            if (c.Buffer.size() - pos - kHeaderSize < len) break;
            std::string text;
            if (pos == 0 && c.Buffer.size() == kHeaderSize + len) {
                // The usual case, one frame alone in the buffer: it is not copied out.
                text = std::move(c.Buffer);
                // A moved-from string has unspecified contents; the loop test and the erase after
                // it need it really empty.
                c.Buffer = std::string();
                text.erase(0, kHeaderSize);
            } else {
                text = c.Buffer.substr(pos + kHeaderSize, len);
                pos += kHeaderSize + len;
            }
            if (!IsValidUTF8(text)) {
                // The reader waiting for an answer learns at once that none will come.
                if (FCore->ReportRefused) FCore->Deliver(FCore, mtRefusedFrame, "the message is not UTF-8 text");
                return false;
            }
            FCore->Deliver(FCore, type, std::move(text));
            // The 1 says that the listener took the frame, not that a handler has run.
            // MSG_DONTWAIT keeps a client that does not read from holding up this thread.
            char ack = 1;
            ::send(c.Fd, &ack, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        c.Buffer.erase(0, pos);
        return true;
    }

    // Once a frame's length is in, its buffer gets room for all of it: a message of megabytes
    // arrives without being copied again at each doubling (a large buffer is only address space
    // until its bytes come). Without the room, the buffer grows as before.
    void ReserveFrame(TConnection& c) {
        // TakeFrames has just moved the unfinished frame to the front, so its header lies at
        // offset 0.
        if (c.Buffer.size() < kHeaderSize) return;
        const uint32_t len = GetU32(c.Buffer.data() + 4);
        if (len > FCore->MaxSize) return;
        try {
            c.Buffer.reserve(kHeaderSize + size_t(len));
        } catch (const std::bad_alloc&) {
            // Only a hint: without the room the frame still grows as its bytes come.
        }
    }

    std::shared_ptr<TSimpleIPCServer::TCore> FCore;
};

}  // namespace

TSimpleIPCServer::TSimpleIPCServer() = default;

TSimpleIPCServer::~TSimpleIPCServer() {
    try {
        StopServer();
    } catch (const std::exception& e) {
        LogError(std::string("Stopping the IPC server: ") + e.what());
    }
}

void TSimpleIPCServer::StartServer() {
    if (!TryStartServer()) throw EIPCError("Server \"" + ServerID + "\" is already running");
}

// Answers false only when another server answers at the path; other failures raise. The size limit
// and the refusal setting are copied into the core here, so a change made while running takes
// effect at the next start.
bool TSimpleIPCServer::TryStartServer() {
    if (FCore) return true;
    if (ServerID.empty()) throw EIPCError("A server needs an id");
    std::string path = IpcSocketFileName(ServerID);
    auto core = std::make_shared<TCore>();
    core->Path = path;
    core->MaxSize = MaxMessageSize;
    core->ReportRefused = ReportRefusedFrames;
    TFd listenFd;
    {
        // Probe, unlink, bind and listen happen under one lock. Otherwise two processes could both
        // find nobody, and the second would delete the socket the first had just made.
        TEndpointLock lock(path);
        if (int probe = ConnectOnce(path); probe >= 0) {
            ::close(probe);
            return false;
        }
        // Nobody answers: a file left here by a server that died is replaced.
        ::unlink(path.c_str());
        sockaddr_un addr;
        MakeAddress(path, addr);
        listenFd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (listenFd.Get() < 0 || ::bind(listenFd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(listenFd.Get(), 128) != 0)
            throw EIPCError("Cannot start server \"" + ServerID + "\": " + std::strerror(errno));
        ::chmod(path.c_str(), 0600);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            core->Dev = st.st_dev;
            core->Ino = st.st_ino;
        }
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(path.c_str());
        throw EIPCError(std::string("Cannot start server: ") + std::strerror(errno));
    }
    core->ListenFd = listenFd.Release();
    core->WakeRead = wake[0];
    core->WakeWrite = wake[1];
    core->Owner = this;
    auto* listener = new TIpcListener(core);
    {
        // If Start throws, no thread exists to close these descriptors or to free the listener.
        // Once Start succeeds, the listener may free itself at any moment and must not be touched
        // here.
        TFailureGuard notStarted([&] {
            delete listener;
            ::close(core->ListenFd);
            ::close(core->WakeRead);
            ::close(core->WakeWrite);
            ::unlink(path.c_str());
        });
        listener->Start();
    }
    FCore = std::move(core);
    return true;
}

void TSimpleIPCServer::StopServer() {
    std::shared_ptr<TCore> core = std::move(FCore);
    FCore.reset();
    if (!core) return;
    {
        // Queued calls take the same lock, so one that runs later sees Stopped and does not reach
        // for the server.
        std::lock_guard<std::mutex> lock(core->M);
        core->Stopped = true;
        core->Owner = nullptr;
        core->Messages.clear();
    }
    core->Arrived.notify_all();
    char b = 1;
    (void)!::write(core->WakeWrite, &b, 1);
    // The listener never waits for the main thread, so a plain wait is safe here.
    core->Closed.WaitFor(INFINITE);
    ::close(core->WakeWrite);
    core->WakeWrite = -1;
    try {
        // The lock keeps another server from replacing the file between the lstat and the unlink.
        // A file with another device or inode number is not the one this server made, and it
        // stays.
        TEndpointLock lock(core->Path);
        struct stat st {};
        if (::lstat(core->Path.c_str(), &st) == 0 && st.st_dev == core->Dev && st.st_ino == core->Ino)
            ::unlink(core->Path.c_str());
    } catch (const EIPCError& e) {
        LogError(std::string("Removing the IPC endpoint: ") + e.what());
    }
}

bool TSimpleIPCServer::Active() const { return FCore != nullptr; }

void TSimpleIPCServer::SetActive(bool value) {
    if (value) StartServer();
    else StopServer();
}

// With a time-out of 0 this only looks. Stopping the server wakes the wait, and the emptied queue
// then gives false. The lock ends before ReadMessage, which takes it itself.
bool TSimpleIPCServer::PeekMessage(uint32_t timeoutMs, bool doRead) {
    std::shared_ptr<TCore> core = FCore;
    if (!core) return false;
    {
        std::unique_lock<std::mutex> lock(core->M);
        auto ready = [&] { return !core->Messages.empty() || core->Stopped; };
        if (timeoutMs == INFINITE) core->Arrived.wait(lock, ready);
        else core->Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        if (core->Messages.empty()) return false;
    }
    if (doRead) ReadMessage();
    return true;
}

// Moves the oldest message into FMsgType and FMessage, where it stays until the next read. The
// handler runs without M held, so it may itself read or stop the server.
bool TSimpleIPCServer::ReadMessage() {
    std::shared_ptr<TCore> core = FCore;
    if (!core) return false;
    {
        std::lock_guard<std::mutex> lock(core->M);
        if (core->Messages.empty()) return false;
        FMsgType = core->Messages.front().first;
        FMessage = std::move(core->Messages.front().second);
        core->Messages.pop_front();
    }
    // The handler may free this server: nothing of it is touched afterwards.
    auto handler = OnMessage;
    if (handler) handler(*this);
    return true;
}

// ---- the client ----

bool TSimpleIPCClient::ServerRunning() const { return IpcServerAnswers(ServerID); }

// A real connection is the test, as a socket file can outlive its server.
bool IpcServerAnswers(const std::string& serverId) {
    if (serverId.empty()) return false;
    std::string path;
    try {
        path = IpcSocketFileName(serverId);
    } catch (const EIPCError&) {
        // An id that gives no socket name has no server to answer.
        return false;
    }
    int fd = ConnectOnce(path);
    if (fd < 0) return false;
    bool ours = PeerIsUs(fd);
    ::close(fd);
    return ours;
}

void TSimpleIPCClient::SendMessage(uint32_t msgType, const std::string& text) { SendMessageParts(msgType, {text}); }

// Each call makes its own connection and returns once the server has acknowledged the frame. The
// parts arrive as one text: "ab" and "cd" go out under a single length of 4.
void TSimpleIPCClient::SendMessageParts(uint32_t msgType, std::initializer_list<std::string_view> parts) {
    if (!FActive) throw EIPCError("The client of \"" + ServerID + "\" is not connected");
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    if (size > 0xFFFFFFFFu) throw EIPCError("Message too long");
    std::string path = IpcSocketFileName(ServerID);
    uint64_t deadline = GetTickCount64Safe() + ConnectRetryMs;
    TFd fd;
    // Tries at least once even when ConnectRetryMs is 0, then every 10 ms until the deadline,
    // which gives a server that is just starting time to listen.
    for (;;) {
        fd.Reset(ConnectOnce(path));
        if (fd.Get() >= 0) break;
        if (GetTickCount64Safe() >= deadline) throw EIPCError("Server \"" + ServerID + "\" is not running");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Comes before the first send, so no part of the message reaches another user's process.
    if (!PeerIsUs(fd.Get())) throw EIPCError("Server \"" + ServerID + "\" belongs to another user");
    char header[kHeaderSize];
    PutU32(header, msgType);
    PutU32(header + 4, static_cast<uint32_t>(size));
    // The header and the parts go out one after the other on the stream: a message of hundreds of
    // megabytes is not copied behind a header first.
    auto sendAll = [&](std::string_view part) {
        size_t sent = 0;
        while (sent < part.size()) {
            // One call may take only part of the data, hence the loop. A server that refuses a
            // frame by its header closes the connection while the text is still going out;
            // MSG_NOSIGNAL makes that an error here instead of a signal that could end the
            // process.
            ssize_t w = ::send(fd.Get(), part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw EIPCError("Cannot send to server \"" + ServerID + "\": " + std::strerror(errno));
            sent += size_t(w);
        }
    };
    sendAll(std::string_view(header, kHeaderSize));
    for (std::string_view part : parts) sendAll(part);
    pollfd p{fd.Get(), POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, int(ReplyTimeoutMs))) < 0 && errno == EINTR) {
    }
    char ack = 0;
    // No answer in time, a connection closed by the server and a byte other than 1 all count as
    // not taken.
    if (n <= 0 || ::recv(fd.Get(), &ack, 1, 0) != 1 || ack != 1)
        throw EIPCError("Server \"" + ServerID + "\" did not take the message");
}

}  // namespace orvik
