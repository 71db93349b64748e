// The lines of a script that may be comment directives ("//@require" and the like).
#pragma once

#include <cstddef>
#include <string_view>

namespace orvik {

// Calls Take(line, start) for each line that starts with "//@" once bytes below 33 are trimmed
// from both its ends, with the offset of its first byte. Lines end at LineBreak, but not inside
// double quotes counted from the line's start: the lines are those of
// NewDelimStringGetter(Text, LineBreak, dsTrimBlanks | dsSkipEmpty). The other lines are not copied.
template <class TTake>
void ForEachDirectiveLine(std::string_view text, std::string_view lineBreak, TTake&& take) {
    const size_t size = text.size();
    const size_t breakLen = lineBreak.size();
    if (breakLen == 0) return;
    const char first = lineBreak[0];
    const auto blank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    size_t current = 0;
    while (current < size) {
        size_t end = size, next = size;
        bool inQuotes = false;
        // From one byte like the break's first to the next, counting the quotes between.
        for (size_t i = current;;) {
            const size_t at = text.find(first, i);
            if (at == std::string_view::npos || at + breakLen > size) break;
            const std::string_view between = text.substr(i, at - i);
            for (size_t q = between.find('"'); q != std::string_view::npos; q = between.find('"', q + 1))
                inQuotes = !inQuotes;
            if (!inQuotes && text.compare(at, breakLen, lineBreak) == 0) {
                end = at;
                next = at + breakLen;
                break;
            }
            if (text[at] == '"') inQuotes = !inQuotes;
            i = at + 1;
        }
        size_t b = current;
        while (b < end && blank(text[b])) ++b;
        if (end - b >= 3 && text[b] == '/' && text[b + 1] == '/' && text[b + 2] == '@') {
            size_t e = end;
            while (e > b && blank(text[e - 1])) --e;
            take(text.substr(b, e - b), b);
        }
        current = next;
    }
}

}  // namespace orvik
