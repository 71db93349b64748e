// Where the caret lies in HTML: the token of the tag around it (the scanner's token kinds: 1 tag
// name, 3 attribute name, 4 attribute value, 6 outside any tag), with the tag's name and the
// token's bounds (0-based byte offsets, end exclusive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

struct THtmlCaretScan {
    uint8_t TokenKind = 6;
    std::string TagName;
    size_t TokenStart = 0, TokenEnd = 0;
};
THtmlCaretScan ScanHtmlAtCaret(std::string_view text, size_t caret);

}  // namespace orvik
