// UTF-8 beyond ASCII: identifier characters (the letters and digits that languages such as
// Python 3 allow in names) and the check that a text is well-formed UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvik {

// The length in bytes of the UTF-8 character at Text (Size bytes available) when it may stand in
// an identifier (at its start when First); 0 for any other character, ASCII or malformed bytes.
size_t UTF8IdentCharLength(const char* text, size_t size, bool first);

// True when Text is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF); a byte-order mark and NUL bytes are characters like any other.
bool IsValidUTF8(std::string_view text);

}  // namespace orvik
