// Ordering of names the way a person reads them: numbers by value, optional case folding, and a
// punctuation order of the program's own.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvik {

enum : uint8_t {
    ncIgnoreCase = 2,  // letters compare without regard to case
    ncNumbers = 4,     // runs of decimal digits compare by value (file9 < file10)
    ncOrder2 = 8,      // the second punctuation order ("-" and "'" after the letters)
};

// Negative when A sorts first, 0 when no difference was found, positive when B sorts first;
// differences between single bytes give exactly -1 or +1. Both texts are walked to their ends, so
// a text that is the start of a longer one sorts first, and the order is a strict weak ordering
// for every flag set. Numbers with leading zeros equal their value (file010 = file10); callers
// that need a total order break such ties by comparing the bytes.
int NaturalCompare(std::string_view a, std::string_view b, uint8_t flags);

}  // namespace orvik
