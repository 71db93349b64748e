// The lines of a script that may be comment directives ("//@require" and the like).
#pragma once

#include "foundation/text/delimited.h"

#include <cstddef>
#include <string_view>

namespace orvik {

// Calls Take(line, start) for each line that starts with "//@" once bytes below 33 are trimmed
// from both its ends, with the offset of its first byte. Lines end at LineBreak, but not inside
// double quotes counted from the line's start: the lines are those of
// NewDelimStringGetter(Text, LineBreak, dsTrimBlanks | dsSkipEmpty). The other lines are not copied.
template <class TTake>
void ForEachDirectiveLine(std::string_view text, std::string_view lineBreak, TTake&& take) {
    if (lineBreak.empty()) return;
    const auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    for (size_t current = 0; current < text.size();) {
        const size_t found = FindDelimitedPartEnd(text, lineBreak, current, false);
        const size_t end = found == std::string_view::npos ? text.size() : found;
        size_t b = current;
        while (b < end && blank(text[b])) ++b;
        if (end - b >= 3 && text[b] == '/' && text[b + 1] == '/' && text[b + 2] == '@') {
            size_t e = end;
            while (e > b && blank(text[e - 1])) --e;
            take(text.substr(b, e - b), b);
        }
        current = found == std::string_view::npos ? text.size() : found + lineBreak.size();
    }
}

}  // namespace orvik
