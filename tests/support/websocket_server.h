// The server side of the WebSocket protocol for tests: the opening handshake, reading the frames a
// client sent (unmasked) and writing frames as a server sends them.
#pragma once

#include <regex>
#include <string>

#include "foundation/net/websocket.h"
#include "support/loopback_server.h"

namespace testnet {

struct WsFrame {
    bool fin = false;
    int opcode = 0;
    bool masked = false;
    int lenCode = 0;  // the 7-bit length field as sent
    std::string payload;
};

// Reads one frame that a client sent (unmasking it); Buffer keeps bytes read ahead.
inline bool ReadFrame(int fd, std::string& buffer, WsFrame& f, int timeoutMs = 10000) {
    if (!RecvAtLeast(fd, buffer, 2, timeoutMs)) return false;
    auto b0 = static_cast<unsigned char>(buffer[0]), b1 = static_cast<unsigned char>(buffer[1]);
    f.fin = (b0 & 0x80) != 0;
    f.opcode = b0 & 0x0F;
    f.masked = (b1 & 0x80) != 0;
    f.lenCode = b1 & 0x7F;
    size_t head = 2 + (f.lenCode == 126 ? 2 : f.lenCode == 127 ? 8 : 0) + (f.masked ? 4 : 0);
    if (!RecvAtLeast(fd, buffer, head, timeoutMs)) return false;
    uint64_t len = f.lenCode;
    if (f.lenCode == 126) len = (uint64_t(static_cast<unsigned char>(buffer[2])) << 8) | static_cast<unsigned char>(buffer[3]);
    if (f.lenCode == 127) {
        len = 0;
        for (int i = 0; i < 8; ++i) len = (len << 8) | static_cast<unsigned char>(buffer[2 + i]);
    }
    if (!RecvAtLeast(fd, buffer, head + len, timeoutMs)) return false;
    f.payload = buffer.substr(head, len);
    if (f.masked)
        for (size_t i = 0; i < len; ++i) f.payload[i] = static_cast<char>(f.payload[i] ^ buffer[head - 4 + (i & 3)]);
    buffer.erase(0, head + len);
    return true;
}

// A frame as a server sends it: not masked.
inline std::string Frame(int opcode, const std::string& payload, bool fin = true) {
    std::string f;
    f += static_cast<char>((fin ? 0x80 : 0) | opcode);
    size_t n = payload.size();
    if (n < 126) {
        f += static_cast<char>(n);
    } else if (n <= 0xFFFF) {
        f += static_cast<char>(126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(127);
        for (int i = 7; i >= 0; --i) f += static_cast<char>((uint64_t(n) >> (i * 8)) & 0xFF);
    }
    return f + payload;
}

inline std::string CloseFrame(int code, const std::string& reason = "") {
    std::string p;
    p += static_cast<char>(code >> 8);
    p += static_cast<char>(code & 0xFF);
    return Frame(8, p + reason);
}

inline int CloseCode(const WsFrame& f) {
    if (f.payload.size() < 2) return -1;
    return (static_cast<unsigned char>(f.payload[0]) << 8) | static_cast<unsigned char>(f.payload[1]);
}

// Answers the opening handshake; Buffer keeps what came after the request.
inline bool ServerHandshake(int fd, std::string& buffer) {
    if (!RecvUntil(fd, buffer, "\r\n\r\n")) return false;
    size_t end = buffer.find("\r\n\r\n");
    std::string request = buffer.substr(0, end);
    buffer.erase(0, end + 4);
    std::smatch m;
    if (!std::regex_search(request, m, std::regex("Sec-WebSocket-Key: *([^\r]+)", std::regex::icase))) return false;
    return SendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: " + orvik::WebSocketAcceptKey(m[1]) + "\r\n\r\n");
}

}  // namespace testnet
