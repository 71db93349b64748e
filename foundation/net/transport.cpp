#include "foundation/net/transport.h"

#include <utility>

#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"

namespace orvik {

namespace {

const char kHeaderEnd[] = "\r\n\r\n";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(const std::string& s, size_t from, size_t to) {
    while (from < to && IsBlank(s[from])) ++from;
    while (to > from && IsBlank(s[to - 1])) --to;
    return s.substr(from, to - from);
}

bool SameAsciiText(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

// A decimal integer of 0 or more that fits 64 bits.
bool ParseLength(const std::string& s, uint64_t& value) {
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

// The value of the first "Content-Length" line of the header block Buffer[0, End).
bool FindContentLength(const std::string& buffer, size_t end, uint64_t& length) {
    size_t pos = 0;
    while (pos <= end) {
        size_t eol = buffer.find("\r\n", pos);
        if (eol == std::string::npos || eol > end) eol = end;
        if (eol == pos) return false;  // an empty line ends the walk
        size_t colon = buffer.find(':', pos);
        if (colon == std::string::npos || colon > eol) colon = eol;
        if (SameAsciiText(Trim(buffer, pos, colon), "Content-Length")) {
            if (colon == eol) return false;
            return ParseLength(Trim(buffer, colon + 1, eol), length);
        }
        if (eol == end) return false;
        pos = eol + 2;
    }
    return false;
}

// The first "Content-Length" (any letter case) at or after From: where a header can start again.
size_t FindHeaderName(const std::string& buffer, size_t from) {
    static const char kName[] = "content-length";
    const size_t len = sizeof kName - 1;
    for (size_t i = from; i + len <= buffer.size(); ++i) {
        size_t k = 0;
        while (k < len) {
            char c = buffer[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kName[k]) break;
            ++k;
        }
        if (k == len) return i;
    }
    return std::string::npos;
}

}  // namespace

TCustomTransport::TCustomTransport(bool framing) : FFraming(framing) {}

TCustomTransport::~TCustomTransport() = default;

std::string TCustomTransport::FrameText(const std::string& body) {
    std::string frame = "Content-Length: ";
    frame += std::to_string(body.size() + 2);
    frame += kHeaderEnd;
    frame += body;
    frame += "\r\n";
    return frame;
}

bool TCustomTransport::SendText(const std::string& text, int tag) {
    return Send(FFraming ? FrameText(text) : text, tag);
}

void TCustomTransport::ResetReceived() {
    FPending.clear();
    FStrayReported = false;
    FEpoch.fetch_add(1);
}

void TCustomTransport::DropStray(size_t count) {
    if (count == 0 || FStrayReported.exchange(true)) return;
    // Only the count: a peer's output may carry a session address or token.
    LogError("Message transport: dropped " + std::to_string(count) +
             " bytes of output from the peer that are not a framed message (reported once per connection)");
}

void TCustomTransport::HandleReceived(const std::string& data, int tag, void* source) {
    if (data.empty() || !OnMessage) return;
    uint32_t epoch = FEpoch.load();
    std::string buffer = data;
    std::string message;
    // A handler that reconnects starts a new stream; the rest of the old one is not delivered.
    while (FEpoch.load() == epoch && ExtractMessage(buffer, message)) OnMessage(message, tag, source);
}

bool TCustomTransport::ExtractMessage(std::string& buffer, std::string& message) {
    message.clear();
    try {
        if (!FFraming) {
            if (buffer.empty()) return false;
            message.swap(buffer);
            buffer.clear();
            return true;
        }
        return ExtractFramed(buffer, message);
    } catch (...) {
        LogCaught("Taking a message from the received data");
        return false;
    }
}

bool TCustomTransport::ExtractFramed(std::string& buffer, std::string& message) {
    if (!FPending.empty()) {
        FPending.append(buffer);
        buffer.swap(FPending);
        FPending.clear();
    }
    size_t start = 0;  // bytes of Buffer already used up
    for (;;) {
        size_t end = buffer.find(kHeaderEnd, start);
        if (end == std::string::npos) {
            // Keep the last bytes: they may be the start of the CR LF CR LF still to come.
            if (buffer.size() - start > MaxHeaderSize) {
                DropStray(buffer.size() - 3 - start);
                start = buffer.size() - 3;
            }
            break;
        }
        uint64_t length = 0;
        std::string header = buffer.substr(start, end - start);
        size_t body = end + 4;
        if (!FindContentLength(header, header.size(), length)) {
            // Not a frame this transport can read: the stream goes on at the next header name, in
            // this block (stray output before a frame) or after it, so a stray line costs only itself.
            size_t next = FindHeaderName(buffer, start + 1);
            size_t resume = next != std::string::npos && next < end ? next : body;
            DropStray(resume - start);
            start = resume;
            continue;
        }
        if (buffer.size() - body < length) break;  // collected as it arrives
        if (length == 0) {
            // An empty frame carries no message; it must not hold back the frames behind it.
            start = body;
            continue;
        }
        message = buffer.substr(body, static_cast<size_t>(length));
        buffer.erase(0, body + static_cast<size_t>(length));
        return true;
    }
    buffer.erase(0, start);
    FPending = std::move(buffer);
    buffer.clear();
    return false;
}

bool TCustomTransportClient::Disconnect() {
    if (!DoDisconnect()) return false;
    if (OnDisconnected) OnDisconnected(this);
    return true;
}

}  // namespace orvik
