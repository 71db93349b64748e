/*
 * Puts style codes around the current argument of a signature line, and cuts such a line into
 * normal and bold pieces. The hint's lines are reused from call to call, so MarkArgumentLines
 * first takes out the old codes and the old description, then marks the new argument and appends
 * its description. Offsets are bytes, and a code's second character is measured as a whole UTF-8
 * character.
 */
#include "editor/hints/param_hint_text.h"

#include "editor/snippets/snippet_store.h"

namespace orvik {

namespace {

// The length of the UTF-8 character that starts at S[I] (1 for a stray byte).
size_t CharLength(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) n = s.size() - i;
    // A broken sequence ends before the first byte that is not a continuation byte, so the bytes
    // E2 82 61 give 2 and the letter 61 is kept.
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
    return n;
}

}  // namespace

std::string StripMarks(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i++];
        } else if (line[i + 1] == '\\') {
            // The pair stays doubled because SplitHintSegments is what reduces it; a single
            // backslash left here would be read there as the start of a code.
            out += "\\\\";
            i += 2;
        } else {
            i += 1 + CharLength(line, i + 1);
        }
    }
    return out;
}

// For "(a, b)" and index 1 the comma at 2 makes counter 0 and moves start to 3, then the ")" at 5
// makes it 1 and sets end, which gives "(a,\b b\*)".
std::string MarkArgumentInLine(std::string_view line, int index) {
    const std::string s = std::string(line) + ",";
    const size_t last = s.size() - 1;  // the appended comma ends the last argument at any depth
    int counter = -1;
    size_t start = 0, end = std::string::npos;
    bool opened = false;  // the signature's own "(" was met
    int inner = 0;        // brackets open inside an argument
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(') {
            if (inner == 0 && !opened) {
                opened = true;
                start = i + 1;
            } else {
                ++inner;
            }
        } else if (c == '[' || c == '{') {
            ++inner;
        } else if (c == ')' || c == ']' || c == '}') {
            if (inner > 0) {
                --inner;
            } else if (c == ')') {
                ++counter;
                end = i;
                break;
            }
        } else if (c == ',' && (inner == 0 || i == last)) {
            ++counter;
            if (counter == index) {
                end = i;
                break;
            }
            start = i + 1;
        }
    }
    std::string out(line);
    if (end == std::string::npos || counter != index || end > out.size()) return out;
    // The later position goes first; inserting at start would shift end by two.
    out.insert(end, "\\*");
    out.insert(start, "\\b");
    return out;
}

void MarkArgumentLines(std::vector<std::string>& lines, int index, const std::vector<std::string>& descriptions) {
    for (std::string& line : lines) line = StripMarks(line);
    while (!lines.empty() && (lines.back().empty() || lines.back().front() != '(')) lines.pop_back();
    for (std::string& line : lines) line = MarkArgumentInLine(line, index);
    if (index >= 0 && size_t(index) < descriptions.size())
        for (std::string& d : SplitSnippetLines(descriptions[size_t(index)])) lines.push_back(std::move(d));
}

std::vector<THintSegment> SplitHintSegments(std::string_view line) {
    std::vector<THintSegment> segments;
    THintSegment current;
    bool bold = false;
    auto flush = [&] {
        if (!current.Text.empty()) segments.push_back(current);
        current.Text.clear();
        current.Bold = bold;
    };
    for (size_t i = 0; i < line.size();) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            current.Text += line[i++];
            continue;
        }
        const char code = line[i + 1];
        if (code == '\\') {
            current.Text += '\\';
            i += 2;
            continue;
        }
        if (code == 'b') bold = true;
        else if (code == '*') bold = false;
        // The flush stores the text so far under the old style in current.Bold and only then takes
        // over the new value of bold, so bold has to change before it.
        flush();
        i += 1 + CharLength(line, i + 1);
    }
    flush();
    return segments;
}

}  // namespace orvik
