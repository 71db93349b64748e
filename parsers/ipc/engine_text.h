// How the script engine reads UTF-8 text: a valid sequence is one character (two UTF-16 units
// above U+FFFF), any other byte is one U+FFFD. Offsets the parser script reports count these units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvik {

// The character at Text[Pos]: its byte length and its UTF-16 units; Valid is false for a byte the
// engine turns into U+FFFD (one byte, one unit).
struct TEngineChar {
    size_t Bytes = 1;
    size_t Units = 1;
    bool Valid = true;
};
TEngineChar EngineCharAt(std::string_view text, size_t pos);

// The number of UTF-16 units the engine makes of Text.
size_t EngineUtf16Units(std::string_view text);

// Text with each byte the engine would read as U+FFFD written as U+FFFD: the engine reads the
// result as it reads Text (the same units), and the result is valid UTF-8.
std::string EngineValidUtf8(std::string_view text);
// True when EngineValidUtf8(Text) is Text itself.
bool EngineReadsUnchanged(std::string_view text);
// EngineValidUtf8(Text) appended to Out, with no copy of its own.
void AppendEngineValidUtf8(std::string& out, std::string_view text);

}  // namespace orvik
