/*
 * Runs a TCP connection to a debuggee and cuts its byte stream into length-prefixed packets. Bytes
 * pass from DataReceived into ReceiveBuffer, ExtractPacket takes whole packets off its front, and
 * HandlePacketText parses each one for HandlePacket. A malformed length sets FProtocolFailed,
 * after which further data is ignored until Connect opens a new socket. Beside this, a duplicated
 * descriptor under its own lock lets another thread ask whether unread bytes are waiting.
 */
#include "debug/remote/socket_debugger.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>

#include "debug/framework/debugger_manager.h"
#include "debug/framework/message_window.h"
#include "debug/framework/peer_activity.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/net/socket.h"
#include "foundation/text/json.h"

namespace orvik {

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

TSocketDebugger::TSocketDebugger() {
    SetPeerDataProbe(this, [this] { return SocketDataWaiting(); });
}

TSocketDebugger::~TSocketDebugger() {
    // The probe captures this and is called from another thread, so it is removed before anything
    // it reads is torn down. UnwatchSocket may run twice here, which is harmless because FWatchFd
    // is -1 after the first time.
    SetPeerDataProbe(this, nullptr);
    Socket.reset();
    UnwatchSocket();
}

void TSocketDebugger::WatchSocket() {
    UnwatchSocket();
    if (!Socket) return;
    TqxInetSocket* s = Socket->Lock();
    // The duplicate has its own descriptor number, so the probe can use it without the socket's
    // lock and even after the socket has closed its own. CLOEXEC keeps it from being inherited by
    // programs started later. If fcntl fails, the -1 simply means that nothing is watched.
    const int fd = s->Handle() >= 0 ? ::fcntl(s->Handle(), F_DUPFD_CLOEXEC, 0) : -1;
    Socket->Unlock();
    std::lock_guard lock(FWatchLock);
    FWatchFd = fd;
}

void TSocketDebugger::UnwatchSocket() {
    std::lock_guard lock(FWatchLock);
    if (FWatchFd >= 0) ::close(FWatchFd);
    FWatchFd = -1;
}

bool TSocketDebugger::SocketDataWaiting() {
    std::lock_guard lock(FWatchLock);
    int count = 0;
    // the end of the stream is no data: a closed peer is left to the poll tick
    return FWatchFd >= 0 && ::ioctl(FWatchFd, FIONREAD, &count) == 0 && count > 0;
}

void TSocketDebugger::HandlePacketText(const std::string& text) {
    IPtr<IJsonObject> obj;
    if (JsonParseObject(text, obj, false) && obj) HandlePacket(*obj);
}

bool TSocketDebugger::Connect() {
    if (Options.Has(TDebuggerOption::KeepSocket) && Socket) return true;
    try {
        Socket.reset();
        FProtocolFailed = false;
        Socket = std::make_unique<TThreadInetSocket>(
            Host, uint16_t(Port), [this](const std::string& text) { DataReceived(text); }, false);
        Socket->OnDestroy = [this](TThreadInetSocket* sender) { SocketDestroyed(sender); };
        WatchSocket();
        return true;
    } catch (...) {
        // Any exception from opening the socket ends here as a log entry and a false result, with
        // no half-made socket kept.
        LogCaught("Connecting to " + Host + ":" + std::to_string(Port));
        Socket.reset();
        return false;
    }
}

bool TSocketDebugger::Disconnect() {
    // The base class disconnects first, while the socket still exists.
    const bool result = TCustomDebugger::Disconnect();
    if (!Options.Has(TDebuggerOption::KeepSocket) || Status.Has(TDebuggerStatus::BackEndFlag1)) {
        Socket.reset();
    } else if (Socket) {
        Socket->Enabled.store(false);
        std::string text;
        while (Socket && Socket->ReadText(text, 10)) DataReceived(text);
    }
    return result;
}

// The sender is already being destroyed, so a pointer still held is released rather than reset,
// which would delete it a second time.
void TSocketDebugger::SocketDestroyed(TThreadInetSocket* sender) {
    UnwatchSocket();
    // unique_ptr::reset clears Socket before deleting, so only a socket destroyed elsewhere is still held
    if (Socket.get() == sender) (void)Socket.release();
}

// With the buffer " 7:{"a":1}9:", start is 1, the separator is at 2 and the length is 7. The
// payload starts at 3, so 10 bytes are erased and "9:" remains. The next call finds 0 of 9 payload
// bytes, returns false and leaves the buffer as it is.
bool TSocketDebugger::ExtractPacket(std::string& buffer, std::string& packet, bool* badLength) {
    if (badLength) *badLength = false;
    size_t start = 0;
    while (start < buffer.size() && IsBlank(buffer[start])) ++start;
    if (start == buffer.size()) return false;
    const size_t sep = buffer.find(Separator, start);
    size_t lengthEnd = sep == std::string::npos ? buffer.size() : sep;
    while (lengthEnd > start && IsBlank(buffer[lengthEnd - 1])) --lengthEnd;
    const char* b = buffer.data() + start;
    const char* e = buffer.data() + lengthEnd;
    if (sep == std::string::npos) {
        // the length may go on in the next read: only what can never become one is refused
        for (const char* p = b; p != e; ++p)
            if (*p < '0' || *p > '9') {
                if (badLength) *badLength = true;
                return false;
            }
        return false;
    }
    size_t length = 0;
    auto r = std::from_chars(b, e, length);
    // Refuses an empty length, one too large for size_t, and one with anything but digits in it,
    // such as "1x" or "-5".
    if (b == e || r.ec != std::errc() || r.ptr != e) {
        if (badLength) *badLength = true;
        return false;
    }
    const size_t payload = sep + 1;
    // Subtracting on this side avoids the overflow that payload + length could have with a huge
    // announced length.
    if (buffer.size() - payload < length) return false;
    packet = buffer.substr(payload, length);
    buffer.erase(0, payload + length);
    return true;
}

void TSocketDebugger::AppendReceived(const std::string& data) {
    if (data.empty()) return;
    ReceiveBuffer += data;
    NotePeerData(this);
}

void TSocketDebugger::HandleBufferedPackets(const std::function<bool()>& stop) {
    std::string packet;
    bool bad = false;
    while (!FProtocolFailed && !(stop && stop()) && ExtractPacket(ReceiveBuffer, packet, &bad))
        HandlePacketText(packet);
    if (bad && !FProtocolFailed) {
        // The excerpt is copied before ProtocolError empties the buffer. Control characters become
        // spaces so that the message stays on one line.
        std::string head = ReceiveBuffer.substr(0, 40);
        for (char& c : head)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
        ProtocolError("Protocol error: a packet length that is no number (\"" + head + "\")");
    }
}

void TSocketDebugger::DataReceived(const std::string& data) {
    if (FProtocolFailed) return;
    AppendReceived(data);
    HandleBufferedPackets();
}

void TSocketDebugger::ProtocolError(const std::string& message) {
    // Set first, because HandleBufferedPackets and DataReceived test it to stop handing on
    // packets.
    FProtocolFailed = true;
    ReceiveBuffer.clear();
    if (Socket) Socket->Enabled.store(false);
    LogError(Name + ": " + message);
    DebuggerManager().AddLine(message, nullptr, false);
    QueueDebugCall([this] {
        if (IsLiveDebugger(this) && Running.load()) DoStopped();
    });
}

bool TSocketDebugger::CheckConnection(bool discardPending) {
    if (!Socket) return false;
    TThreadInetSocket* socket = Socket.get();
    TqxInetSocket* s = socket->Lock();
    bool ok = true;
    try {
        // The probe is framed as a packet itself: 4 announces the four bytes of "test".
        const std::string probe = std::string("4") + Separator + "test";
        // a write to a peer that has closed may succeed once: the second one tells
        for (int attempt = 0; attempt < 2 && ok; ++attempt) {
            std::string text;
            if (s->ReadText(text, 1) && !discardPending) DataReceived(text);
            ok = !s->Ended() && s->WriteText(probe) > 0;
            if (ok) {
                s->ReadText(text, 1);
                ok = !s->Ended();
            }
        }
    } catch (...) {
        // A socket that fails the probe has lost its peer: that is the answer.
        ok = false;
    }
    // Placed after the catch so that the lock is given back on the failure path too.
    socket->Unlock();
    return ok;
}

}  // namespace orvik
