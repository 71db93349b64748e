#include "parsers/ipc/engine_text.h"

#include <cstdint>

namespace orvik {

TEngineChar EngineCharAt(std::string_view s, size_t i) {
    TEngineChar r;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return r;
    r.Valid = false;
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len < 2 || c > 0xF4 || i + size_t(len) > s.size()) return r;
    uint32_t cp = len == 4 ? (c & 0x07) : len == 3 ? (c & 0x0F) : (c & 0x1F);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80) return r;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return r;
    r.Valid = true;
    r.Bytes = size_t(len);
    r.Units = cp >= 0x10000 ? 2 : 1;
    return r;
}

size_t EngineUtf16Units(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        TEngineChar ch = EngineCharAt(text, i);
        i += ch.Bytes;
        units += ch.Units;
    }
    return units;
}

std::string EngineValidUtf8(std::string_view text) {
    size_t i = 0;
    // Most texts are valid: they are copied as they are.
    while (i < text.size()) {
        TEngineChar ch = EngineCharAt(text, i);
        if (!ch.Valid) break;
        i += ch.Bytes;
    }
    std::string out(text.substr(0, i));
    if (i == text.size()) return out;
    out.reserve(text.size() + 16);
    while (i < text.size()) {
        TEngineChar ch = EngineCharAt(text, i);
        if (ch.Valid) out.append(text.substr(i, ch.Bytes));
        else out += "\xEF\xBF\xBD";
        i += ch.Bytes;
    }
    return out;
}

}  // namespace orvik
