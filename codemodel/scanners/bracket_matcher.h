// Finding the bracket that closes a group in script text, passing over strings, comments and
// regular-expression literals. Offsets are 0-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvik {

// Reads Text from Pos up to Len (exclusive) for the character that closes OpenChar ('(', '[' or
// '{'; any other opening character never matches). With Inside the scan starts inside the group;
// otherwise the group must open first. True, with Pos the offset after the closing character,
// when the group closes; false (Pos unchanged) when it does not close before Len, or when a
// closing character comes before the group opened.
bool FindClosingBracket(int32_t& pos, const char* text, int32_t len, bool inside, char openChar);
bool FindClosingBracketIn(int32_t& pos, std::string_view s, char openChar, bool inside);

// The characters after which a '/' opens a regular-expression literal ('\1' stands for "start").
bool IsRegExpLead(char prevSignificant);

}  // namespace orvik

namespace orvik {

// The offset of the "}" that closes the "{" at OpenPos, counting nested braces only (style sheet
// blocks); npos when Text has no "{" at OpenPos or the block does not close.
size_t FindMatchingBrace(std::string_view text, size_t openPos);

}  // namespace orvik
