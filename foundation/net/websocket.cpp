/*
 * Opens a client WebSocket connection over plain TCP, sends text and binary messages as masked
 * frames, and turns the server's byte stream back into messages and close events. Open connects,
 * performs the HTTP upgrade and starts an asynchronous reader; that reader pulls bytes through
 * TLink::Read and hands them to Received, which calls OnMessage on the reader's thread. A
 * connection's end, whether by close frame, protocol error or lost socket, goes through Finished,
 * which reports it to OnClose once. Close and Release take a link down, and a link stopped from
 * its own reader thread is parked in FStale because that thread is still running inside it.
 */
#include "foundation/net/websocket.h"

#include <sys/random.h>

#include <chrono>
#include <cstring>

#include "foundation/core/base_classes.h"
#include "foundation/net/socket.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Frame types as they appear in the low four bits of a frame's first byte. Values from opClose up
// are control frames, which is why the code tests with >= opClose.
enum : int { opContinuation = 0, opText = 1, opBinary = 2, opClose = 8, opPing = 9, opPong = 10 };

// Fills all n bytes: getrandom may deliver fewer than asked, so the loop moves on by what it got
// and asks for the rest.
void RandomBytes(unsigned char* out, size_t n) {
    while (n > 0) {
        ssize_t got = getrandom(out, n, 0);
        if (got <= 0) continue;  // only EINTR is possible for such small requests
        out += got;
        n -= static_cast<size_t>(got);
    }
}

// Turns each group of three bytes into four digits and pads the last group with '='. The 16-byte
// nonce becomes 24 characters ending in "==", the 20-byte digest 28 characters ending in one "=".
std::string Base64(const unsigned char* data, size_t n) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < n) v |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < n) v |= data[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
    return out;
}

// SHA-1 is what the handshake's accept key is made of; it is used for nothing else.
void Sha1(const std::string& text, unsigned char digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = text;
    // Taken from the unpadded text, since the padding must not count towards the length that
    // closes the last block.
    uint64_t bits = static_cast<uint64_t>(text.size()) * 8;
    // Pads to 8 bytes short of a 64-byte block, then adds the bit count, high byte first. A
    // 24-character key plus the 36-character GUID is 60 bytes: 0x80 makes 61, zeros bring it to
    // 120, the count to 128, so two blocks are hashed.
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (i * 8)) & 0xFF);
    // The count must stay between 1 and 31, because shifting a 32-bit value by 32 is undefined;
    // the calls here use 1, 5 and 30.
    auto rol = [](uint32_t x, int c) { return (x << c) | (x >> (32 - c)); };
    for (size_t chunk = 0; chunk < m.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(m.data() + chunk + i * 4);
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rol(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    // Writes each word high byte first, whatever the byte order of the machine, because the accept
    // key is compared as encoded bytes.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<unsigned char>(h[i] >> (24 - j * 8));
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string TrimText(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Looks for one entry in a comma-separated header value, ignoring case and surrounding blanks.
// Token must be given in lower case, since only the list side is lowered: "keep-alive, Upgrade"
// yields "keep-alive" and "upgrade", and the second matches.
bool HasToken(const std::string& list, const std::string& token) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        if (Lower(TrimText(list.substr(pos, comma - pos))) == token) return true;
        pos = comma + 1;
    }
    return false;
}

}  // namespace

// Hashes the key in its Base64 form, exactly as it was sent, joined with the fixed GUID of the
// WebSocket protocol. Decoding the key first would give a different answer from the server's.
std::string WebSocketAcceptKey(const std::string& key) {
    unsigned char digest[20];
    Sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", digest);
    return Base64(digest, 20);
}

// One connection: socket, reader, and the state of the frame being read.
struct TWebSocketClient::TLink : public TReadStream {
    // Not owned: the client owns the link, through FLink or FStale, and the reader calls back into
    // it.
    TWebSocketClient* Owner = nullptr;
    std::unique_ptr<TqxInetSocket> Socket;
    // Must be reset before the link is destroyed. Members go in reverse order of declaration, so
    // the frame state below would otherwise disappear while the reader's thread may still be using
    // it. Stop does this when it returns true.
    std::unique_ptr<TAsyncStreamReader> Reader;
    std::atomic<TThread*> ReaderThread{nullptr};
    // Held while the reader is made and stored, so that a handler that stops the link from the
    // reader thread finds Reader set.
    std::mutex StartLock;
    TEvent Ended{true, false};          // the peer's close frame came, or the reader's stream ended
    std::mutex SendLock;                 // keeps the fragments of one message together
    // Close, Fail and the answer to the peer's close frame all exchange this flag first, so only
    // one of them sends a close frame on this link.
    std::atomic<bool> CloseSent{false};
    std::atomic<bool> Reported{false};   // OnClose has been called
    bool Done = false;                   // no more frames are read (reader thread only)

    // The frame being read (reader thread only).
    std::string Head;
    bool InFrame = false;
    int Opcode = 0;
    bool Fin = false;
    // Payload bytes of the current frame still to come.
    uint64_t Remaining = 0;
    // Kept apart from Message because a ping or close frame may arrive between two fragments of a
    // message, and must not mix with the text collected so far.
    std::string Control;
    std::string Message;
    int MessageOpcode = 0;  // 0: no message in progress

    std::string Early;  // frame bytes that came with the handshake's answer; read first

    // Called by the reader for its next bytes. The first call waits on StartLock until Open has
    // stored Reader, then records the current thread, which OnReaderThread compares against later.
    long Read(void* buffer, size_t count) override {
        if (!ReaderThread.load()) {
            std::lock_guard started(StartLock);
            ReaderThread = TThread::CurrentThread();
        }
        if (!Early.empty()) {
            // The leftover may be larger than the reader's buffer, so it is handed out piece by
            // piece; the socket is read only once it is used up, which keeps the stream in order.
            size_t n = std::min(count, Early.size());
            std::memcpy(buffer, Early.data(), n);
            Early.erase(0, n);
            return static_cast<long>(n);
        }
        long n = Socket->Read(buffer, count);
        // Reports the end or failure of the stream from here, on the reader's thread, before the
        // reader itself sees the result.
        if (n <= 0) Owner->ReaderEnded(this, n);
        return n;
    }

    bool OnReaderThread() const { return ReaderThread.load() == TThread::CurrentThread(); }

    // Ends the reader; true when it has ended and the link may be freed.
    bool Stop() {
        // The order matters: the data handler is removed first, then the socket is shut down so
        // that a pending read ends, and only then is the reader waited for.
        if (Reader) Reader->SetOnData(nullptr);
        if (Socket) Socket->Shutdown();
        // The reader's thread cannot wait for its own end, so the caller has to keep the link
        // alive and stop it again from another thread.
        if (OnReaderThread()) return false;
        if (Reader) {
            Reader->Terminate();
            Reader.reset();  // waits for its end
        }
        return true;
    }
};

TWebSocketClient::TWebSocketClient() = default;

TWebSocketClient::~TWebSocketClient() {
    Close(wsCloseNormal, "", 1000);
    Release(true);
    if (FStale) FStale->Stop();
}

// Returns a copy made under the lock, because the reader's thread may replace the text at the same
// time.
std::string TWebSocketClient::LastError() const {
    std::lock_guard lock(FErrorLock);
    return FLastError;
}

void TWebSocketClient::SetError(const std::string& error) {
    std::lock_guard lock(FErrorLock);
    FLastError = error;
}

// Takes the current link out of use. It is freed at once when Stop succeeds; otherwise it moves to
// FStale, to be freed by a later call from a different thread.
void TWebSocketClient::Release(bool wait) {
    // A link parked earlier can go as soon as the caller is not on its reader thread. This comes
    // first so that FStale is empty before the current link may have to move there.
    if (FStale && !FStale->OnReaderThread()) {
        FStale->Stop();
        FStale.reset();
    }
    if (!FLink) return;
    if (FLink->Stop())
        FLink.reset();
    else
        FStale = std::move(FLink);  // still inside its own reader
    FState = TWsState::wsClosed;
}

// Splits the URL and passes the parts to the other Open. A URL refused here sets LastError only; a
// connection that is already open stays as it is.
bool TWebSocketClient::Open(const std::string& url, uint32_t timeoutMs) {
    std::string rest;
    if (Lower(url.substr(0, 5)) == "ws://") {
        rest = url.substr(5);
    } else if (Lower(url.substr(0, 6)) == "wss://") {
        SetError("Secure WebSocket connections (wss://) are not supported: " + url);
        return false;
    } else {
        SetError("Not a WebSocket URL: " + url);
        return false;
    }
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string resource = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = authority;
    std::string port = "80";
    // An IPv6 address stands in brackets because it contains colons itself. "[::1]:8080" gives
    // host "::1" and port "8080"; without a port after the bracket, 80 remains.
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) {
            SetError("Not a WebSocket URL: " + url);
            return false;
        }
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else if (size_t colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    unsigned long portNo = 0;
    // At most five digits are let through, so stoul can neither throw nor overflow; the range
    // check below then refuses 0 and values such as 70000.
    bool portOk = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (portOk) portNo = std::stoul(port);
    if (host.empty() || !portOk || portNo == 0 || portNo > 65535) {
        SetError("Not a WebSocket URL: " + url);
        return false;
    }
    return Open(host, static_cast<uint16_t>(portNo), resource, timeoutMs);
}

bool TWebSocketClient::Open(const std::string& host, uint16_t port, const std::string& resource, uint32_t timeoutMs) {
    if (FLink) Close(wsCloseNormal, "", 1000);
    Release(true);
    SetError("");
    FState = TWsState::wsConnecting;
    // Until the handshake has succeeded the new link is held only by the local pointer, so
    // returning through here also frees its socket and leaves FLink empty.
    auto fail = [this](const std::string& error) {
        SetError(error);
        FState = TWsState::wsClosed;
        return false;
    };
    // Set before connecting, so the time spent on the connection is taken from the time left for
    // the handshake's answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto link = std::make_unique<TLink>();
    link->Owner = this;
    try {
        link->Socket = std::make_unique<TqxInetSocket>(host, port, timeoutMs == 0 ? 1 : timeoutMs);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    unsigned char nonce[16];
    RandomBytes(nonce, sizeof nonce);
    std::string key = Base64(nonce, sizeof nonce);
    // The brackets removed from an IPv6 host are put back, since the Host header appends a port
    // after a colon.
    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string request = "GET " + (resource.empty() ? std::string("/") : resource) + " HTTP/1.1\r\n" +
                          "Host: " + hostHeader + ":" + std::to_string(port) + "\r\n" +
                          "Upgrade: websocket\r\nConnection: Upgrade\r\n" + "Sec-WebSocket-Key: " + key + "\r\n" +
                          "Sec-WebSocket-Version: 13\r\n\r\n";
    if (link->Socket->WriteText(request) != static_cast<int>(request.size()))
        return fail("The WebSocket handshake could not be sent: " + std::string(std::strerror(link->Socket->LastError())));

    std::string answer;
    size_t end;
    while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each read of up to 4096 bytes, so an answer without an end can reach at
        // most 20480 bytes.
        if (answer.size() > 16384) return fail("The answer to the WebSocket handshake is too long");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !link->Socket->WaitReadable(static_cast<uint32_t>(left.count())))
            return fail("No answer to the WebSocket handshake within " + std::to_string(timeoutMs) + " ms");
        char buffer[4096];
        long n = link->Socket->Read(buffer, sizeof buffer);
        if (n <= 0) return fail("The server closed the connection during the WebSocket handshake");
        answer.append(buffer, static_cast<size_t>(n));
    }
    // A server may send frames right behind its answer, and one read can take in both. These bytes
    // are saved for the reader; losing them would put the frame parser out of step.
    std::string leftover = answer.substr(end + 4);
    // Also cuts the line end of the last header, which is why the loop below accepts a line that
    // runs to the end of the text.
    answer.resize(end);

    size_t eol = answer.find("\r\n");
    std::string status = answer.substr(0, eol);
    size_t sp = status.find(' ');
    if (status.rfind("HTTP/", 0) != 0 || sp == std::string::npos || status.compare(sp + 1, 3, "101") != 0)
        return fail("The server refused the WebSocket connection: " + status);
    std::string upgrade, connection, accept;
    size_t pos = eol == std::string::npos ? answer.size() : eol + 2;
    while (pos < answer.size()) {
        size_t next = answer.find("\r\n", pos);
        if (next == std::string::npos) next = answer.size();
        std::string line = answer.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = Lower(TrimText(line.substr(0, colon)));
            std::string value = TrimText(line.substr(colon + 1));
            if (name == "upgrade") upgrade = value;
            else if (name == "connection") connection = value;
            else if (name == "sec-websocket-accept") accept = value;
        }
        pos = next + 2;
    }
    // The accept value is compared exactly, as Base64 is case-sensitive; it shows that the server
    // processed this request's key. The other two are compared without regard to case.
    if (Lower(upgrade) != "websocket" || !HasToken(connection, "upgrade") || accept != WebSocketAcceptKey(key))
        return fail("The server's answer to the WebSocket handshake is not valid");

    TLink* raw = link.get();
    // The link and the open state are in place before the reader exists, because its first message
    // may arrive at once and a handler that answers it needs both for SendMessage.
    FLink = std::move(link);
    raw->Early = std::move(leftover);
    FState = TWsState::wsOpen;
    // Held until the function returns, so the reader's first Read cannot go on before Reader is
    // stored and SleepMs is set.
    std::lock_guard started(raw->StartLock);
    raw->Reader = std::make_unique<TAsyncStreamReader>(
        raw, true, [this, raw](const char* buffer, int count) { Received(raw, buffer, static_cast<size_t>(count)); },
        false);
    raw->Reader->SleepMs = 0;  // a frame is handled the moment it arrives
    return true;
}

// Builds one frame and writes it whole. The length takes one of three forms: up to 125 in the
// second byte, up to 65535 in two further bytes, above that in eight. A size of 300 gives 0xFE
// 0x01 0x2C, where 0xFE is the mask bit plus 126.
bool TWebSocketClient::SendFrame(TLink* link, int opcode, const char* data, size_t size, bool fin) {
    std::string frame;
    // The longest header is 14 bytes: 2 fixed, 8 of length and 4 of mask.
    frame.reserve(size + 14);
    frame += static_cast<char>((fin ? 0x80 : 0) | opcode);
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xFF);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((static_cast<uint64_t>(size) >> (i * 8)) & 0xFF);
    }
    // The protocol requires a client to mask its frames, with a fresh mask for each; the server
    // undoes it with the same XOR.
    unsigned char mask[4];
    RandomBytes(mask, 4);
    frame.append(reinterpret_cast<char*>(mask), 4);
    size_t at = frame.size();
    frame.append(data, size);
    for (size_t i = 0; i < size; ++i) frame[at + i] = static_cast<char>(frame[at + i] ^ mask[i & 3]);
    // One write per frame; the socket keeps concurrent writes apart.
    return link->Socket->Write(frame.data(), frame.size()) == static_cast<long>(frame.size());
}

// Sends the data in pieces of FragmentSize, or whole when that is 0. With a size of 4, ten bytes
// go out as frames of 4, 4 and 2: the first carries the opcode, the others opContinuation, and the
// last has the final bit.
bool TWebSocketClient::SendMessage(int opcode, const std::string& data) {
    TLink* link = FLink.get();
    if (!link || FState.load() != TWsState::wsOpen) return false;
    // Control frames do not take this lock, so a pong can go out between the fragments of a long
    // message, as the protocol allows.
    std::lock_guard lock(link->SendLock);
    size_t step = FragmentSize == 0 ? data.size() : FragmentSize;
    size_t pos = 0;
    // The test comes last so that an empty message still sends one frame, with size 0 and the
    // final bit set.
    do {
        size_t n = std::min(step, data.size() - pos);
        bool last = pos + n >= data.size();
        if (!SendFrame(link, pos == 0 ? opcode : opContinuation, data.data() + pos, n, last)) {
            SetError("The WebSocket message could not be sent: " + std::string(std::strerror(link->Socket->LastError())));
            return false;
        }
        pos += n;
    } while (pos < data.size());
    return true;
}

bool TWebSocketClient::SendText(const std::string& text) { return SendMessage(opText, text); }

bool TWebSocketClient::SendBinary(const std::string& data) { return SendMessage(opBinary, data); }

bool TWebSocketClient::Ping(const std::string& payload) {
    TLink* link = FLink.get();
    if (!link || FState.load() != TWsState::wsOpen || payload.size() > 125) return false;
    return SendFrame(link, opPing, payload.data(), payload.size(), true);
}

// Sends the close frame if none has gone out yet, waits up to timeoutMs for the connection to end,
// then releases the link even if the peer has not answered. Messages that arrive during the wait
// are still delivered.
void TWebSocketClient::Close(int code, const std::string& reason, uint32_t timeoutMs) {
    TLink* link = FLink.get();
    if (!link) return;
    if (FState.load() == TWsState::wsOpen && !link->CloseSent.exchange(true)) {
        FState = TWsState::wsClosing;
        std::string payload;
        payload += static_cast<char>((code >> 8) & 0xFF);
        payload += static_cast<char>(code & 0xFF);
        // A control frame holds at most 125 bytes, and the code takes two of them.
        payload += reason.substr(0, 123);
        SendFrame(link, opClose, payload.data(), payload.size(), true);
    }
    // Waiting here would block the very thread that has to read the peer's answer. The link
    // therefore stays in place, and the reader reports its end through Finished.
    if (link->OnReaderThread()) return;
    link->Ended.WaitFor(timeoutMs);
    Release(true);
}

void TWebSocketClient::Finished(TLink* link, int code, const std::string& reason) {
    // Several paths can notice the same end, such as a close frame followed by the end of the
    // stream; the first one to arrive reports it.
    if (link->Reported.exchange(true)) return;
    // A link that has been replaced may end late, and must not mark the newer connection as
    // closed.
    if (link == FLink.get()) FState = TWsState::wsClosed;
    link->Ended.SetEvent();
    if (OnClose) OnClose(this, code, reason);
}

// Ends the connection after a breach of the protocol. The peer is told the given code, while
// OnClose receives wsCloseAbnormal with the error text.
void TWebSocketClient::Fail(TLink* link, int code, const std::string& error) {
    link->Done = true;
    SetError(error);
    if (!link->CloseSent.exchange(true)) {
        char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        SendFrame(link, opClose, payload, 2, true);
    }
    link->Socket->Shutdown();
    Finished(link, wsCloseAbnormal, error);
}

void TWebSocketClient::ReaderEnded(TLink* link, long result) {
    // The end was already reported, for instance by the peer's close frame; only a waiting Close
    // still has to be woken.
    if (link->Reported.load()) {
        link->Ended.SetEvent();
        return;
    }
    std::string error;
    if (result < 0)
        error = "The WebSocket connection failed: " + std::string(std::strerror(link->Socket->LastError()));
    else if (link->InFrame || !link->Head.empty() || link->MessageOpcode != 0)
        error = "The WebSocket connection was closed in the middle of a frame";
    else
        error = "The WebSocket connection was closed without a close frame";
    link->Done = true;
    SetError(error);
    Finished(link, wsCloseAbnormal, error);
}

// Parses the stream step by step, with its state kept in the link between calls, as a buffer may
// hold several frames or end in the middle of one. Each round completes a header or takes payload,
// until the bytes run out or Done is set.
void TWebSocketClient::Received(TLink* link, const char* data, size_t size) {
    size_t pos = 0;
    while (pos < size && !link->Done) {
        if (!link->InFrame) {
            std::string& h = link->Head;
            // Bytes needed for the whole header, judged by what has arrived. It starts at 2; if
            // the second byte is 0x7E, the length field follows and the need rises to 4, with 0x7F
            // to 10.
            auto headerSize = [&h] {
                if (h.size() < 2) return size_t{2};
                unsigned len7 = static_cast<unsigned char>(h[1]) & 0x7F;
                return size_t{2} + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((h[1] & 0x80) ? 4 : 0);
            };
            // The size grows once the second byte is known.
            for (size_t need = headerSize(); h.size() < need && pos < size; need = headerSize()) {
                size_t take = std::min(need - h.size(), size - pos);
                h.append(data + pos, take);
                pos += take;
            }
            if (h.size() < headerSize()) break;
            auto b0 = static_cast<unsigned char>(h[0]);
            auto b1 = static_cast<unsigned char>(h[1]);
            int opcode = b0 & 0x0F;
            bool fin = (b0 & 0x80) != 0;
            uint64_t length = b1 & 0x7F;
            if (length == 126) {
                length = (uint64_t(static_cast<unsigned char>(h[2])) << 8) | static_cast<unsigned char>(h[3]);
            } else if (length == 127) {
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(h[2 + i]);
            }
            h.clear();
            // These bits belong to protocol extensions, and the handshake asks for none.
            if (b0 & 0x70) return Fail(link, wsCloseProtocolError, "The server sent a frame with reserved bits set");
            if (b1 & 0x80) return Fail(link, wsCloseProtocolError, "The server sent a masked frame");
            if (length >> 63) return Fail(link, wsCloseProtocolError, "The server sent a frame of an impossible length");
            // Control frames leave MessageOpcode alone, so a message in progress simply continues
            // after them.
            if (opcode >= opClose) {
                if (opcode > opPong) return Fail(link, wsCloseProtocolError, "The server sent an unknown frame type");
                if (!fin || length > 125)
                    return Fail(link, wsCloseProtocolError, "The server sent a fragmented or too long control frame");
            } else if (opcode == opContinuation) {
                if (link->MessageOpcode == 0)
                    return Fail(link, wsCloseProtocolError, "The server sent a continuation frame outside a message");
            } else if (opcode == opText || opcode == opBinary) {
                if (link->MessageOpcode != 0)
                    return Fail(link, wsCloseProtocolError, "The server started a message inside another");
                link->MessageOpcode = opcode;
            } else {
                return Fail(link, wsCloseProtocolError, "The server sent an unknown frame type");
            }
            // An empty frame has no payload to wait for: with Remaining at 0 it passes the check
            // below and is completed in this same round, even when the buffer is used up.
            link->InFrame = true;
            link->Opcode = opcode;
            link->Fin = fin;
            link->Remaining = length;
        } else {
            // The payload is collected as it arrives, never sized up front from the header.
            size_t take = static_cast<size_t>(std::min<uint64_t>(link->Remaining, size - pos));
            (link->Opcode >= opClose ? link->Control : link->Message).append(data + pos, take);
            pos += take;
            link->Remaining -= take;
        }
        if (!link->InFrame || link->Remaining > 0) continue;

        // A whole frame.
        link->InFrame = false;
        switch (link->Opcode) {
            case opClose: {
                std::string& c = link->Control;
                if (c.size() == 1) return Fail(link, wsCloseProtocolError, "The server sent a malformed close frame");
                // The code is sent high byte first: 0x03 0xE8 is 1000. An empty payload is valid
                // and is reported as wsCloseNoStatus.
                int code = c.empty() ? wsCloseNoStatus
                                     : (static_cast<unsigned char>(c[0]) << 8) | static_cast<unsigned char>(c[1]);
                std::string reason = c.size() > 2 ? c.substr(2) : std::string();
                link->Done = true;
                // When Close has already sent its frame, this one is the peer's answer and gets no
                // reply.
                if (!link->CloseSent.exchange(true)) {
                    // Answer with the same code, as the closing handshake asks.
                    std::string echo = c.substr(0, 2);
                    SendFrame(link, opClose, echo.data(), echo.size(), true);
                }
                link->Socket->Shutdown();
                Finished(link, code, reason);
                return;
            }
            case opPing:
                SendFrame(link, opPong, link->Control.data(), link->Control.size(), true);
                break;
            case opPong:
                break;
            default:
                // Without the final bit, Message and MessageOpcode stay as they are, and the
                // continuation frames add to them.
                if (link->Fin) {
                    // The message is moved out and the state reset before the handler runs, so the
                    // link is ready for the next message whatever the handler does.
                    std::string message = std::move(link->Message);
                    bool binary = link->MessageOpcode == opBinary;
                    link->Message.clear();
                    link->MessageOpcode = 0;
                    // The handler may close or reopen the client from this thread: Release then
                    // parks the link instead of freeing it, so it can still be used below.
                    if (OnMessage) OnMessage(this, message, binary);
                }
                break;
        }
        // Leaves the buffer empty for the next control frame, so the payload of one ping does not
        // end up in the answer to another.
        link->Control.clear();
    }
}

}  // namespace orvik
