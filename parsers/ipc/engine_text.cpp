/*
 * Decodes UTF-8 one character at a time; counting units and repairing a text both rest on this
 * decoder, so their results agree. Repair measures the valid start, skipping ASCII in eight-byte
 * words and decoding the rest, then alternates one U+FFFD with the next valid run. No state is
 * kept between calls.
 */
#include "parsers/ipc/engine_text.h"

#include <cstdint>
#include <cstring>

namespace orvik {

TEngineChar EngineCharAt(std::string_view s, size_t i) {
    TEngineChar r;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return r;
    // Each early return below leaves one byte and one unit, so callers always advance. The caller
    // must keep i below s.size().
    r.Valid = false;
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len < 2 || c > 0xF4 || i + size_t(len) > s.size()) return r;
    uint32_t cp = len == 4 ? (c & 0x07) : len == 3 ? (c & 0x0F) : (c & 0x1F);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80) return r;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF fail here: C0 80 gives 0, below 0x80,
    // and ED A0 80 gives 0xD800.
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

namespace {

// The length of the run of ASCII bytes at the start of Text, eight bytes at a time.
size_t AsciiRun(std::string_view text) {
    const char* p = text.data();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A set top bit means a non-ASCII byte somewhere in the word; the byte loop below finds
        // where.
        if (word & 0x8080808080808080ull) break;
    }
    while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// The length of the valid start of Text.
size_t ValidRun(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        i += AsciiRun(text.substr(i));
        if (i == text.size()) break;
        TEngineChar ch = EngineCharAt(text, i);
        if (!ch.Valid) break;
        i += ch.Bytes;
    }
    return i;
}

}  // namespace

bool EngineReadsUnchanged(std::string_view text) { return ValidRun(text) == text.size(); }

void AppendEngineValidUtf8(std::string& out, std::string_view text) {
    // Most texts are valid: they are appended as they are.
    size_t i = ValidRun(text);
    out.append(text.substr(0, i));
    while (i < text.size()) {
        out += "\xEF\xBF\xBD";
        ++i;  // an invalid byte is one character
        // The run is empty when the next byte is invalid too, so E2 82 at the end becomes two
        // U+FFFD.
        const size_t run = ValidRun(text.substr(i));
        out.append(text.substr(i, run));
        i += run;
    }
}

std::string EngineValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEngineValidUtf8(out, text);
    return out;
}

}  // namespace orvik
