/*
 * Decodes one UTF-8 character at a time with ICU's U8_NEXT, which gives a negative code point for
 * malformed bytes; ASCII is settled beforehand without decoding.
 */
#include "foundation/text/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvik {

size_t UTF8IdentCharLength(const char* text, size_t size, bool first) {
    if (size == 0 || (unsigned char)text[0] < 0x80) return 0;
    int32_t i = 0;
    UChar32 c;
    // Clamping before the cast keeps a huge Size from overflowing the 32-bit length that U8_NEXT
    // takes.
    const int32_t length = size > 8 ? 8 : int32_t(size);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text), i, length, c);
    if (c < 0) return 0;
    const bool ok = first ? u_hasBinaryProperty(c, UCHAR_XID_START) : u_hasBinaryProperty(c, UCHAR_XID_CONTINUE);
    return ok ? size_t(i) : 0;
}

bool IsValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        int32_t at = 0;
        const int32_t length = size - i > 4 ? 4 : int32_t(size - i);
        UChar32 c;
        U8_NEXT(bytes + i, at, length, c);
        if (c < 0) return false;
        i += size_t(at);
    }
    return true;
}

}  // namespace orvik
