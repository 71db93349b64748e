// The file type of a text: "#!" lines, JSON brackets, XML and HTML starts.
#include <cctype>

#include "codemodel/filetypes/file_types.h"
#include "foundation/text/strings.h"

namespace orvik {

namespace {

// Guesses a file type from the text alone, by the first test that succeeds: a "#!" line, then the
// outer brackets, then the first word. Blanks and control characters around the text are skipped,
// and 0 means that nothing matched.
bool IsBlankOrPunct(unsigned char c) { return c <= ' ' || std::ispunct(c); }

// The interpreter a "#!" line names: the part after its last space, or, without one, after its last "/".
std::string InterpreterOfLine(std::string_view line) {
    size_t space = line.rfind(' ');
    std::string part = space == std::string_view::npos ? std::string() : Trim(line.substr(space + 1));
    // "#!/usr/bin/env python3" has given "python3" by now; "#!/bin/sh" has no space and a trailing
    // space leaves nothing after it, so both take "sh" from the slash.
    if (part.empty()) {
        size_t slash = line.rfind('/');
        part = Trim(slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1));
    }
    return part;
}

}  // namespace

uint8_t DetectFileTypeByContent(std::string_view text) {
    if (text.empty()) return 0;
    size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    if (first == text.size()) return 0;

    if (text[first] == '#' && first + 1 < text.size() && text[first + 1] == '!') {
        size_t end = text.find_first_of("\r\n", first);
        if (end == std::string_view::npos) end = text.size();
        const std::string interpreter = InterpreterOfLine(text.substr(first, end - first));
        // An interpreter without a known type does not end the detection; the tests below still
        // run.
        if (!interpreter.empty())
            if (uint8_t fileType = FileTypeIdByName(interpreter)) return fileType;
    }

    size_t last = text.size();
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    const char open = text[first], close = text[last - 1];
    // Nothing is parsed here; a lone "{" fails because it is also the last character.
    if ((open == '[' || open == '{') && (close == ']' || close == '}')) return ftJson;

    size_t wordEnd = first;
    while (wordEnd < last && static_cast<unsigned char>(text[wordEnd]) > ' ') ++wordEnd;
    const std::string_view word = text.substr(first, wordEnd - first);
    if (SameText(word, "<?xml")) return ftXml;
    if (SameText(word, "<!--")) return ftHtml;
    if (SameText(word, "<!DOCTYPE")) {
        // In "<!DOCTYPE html>" the word ends at 9, so the name runs from 10 up to the ">" at 14.
        const size_t start = wordEnd + 1;
        size_t end = start;
        while (end < text.size() && !IsBlankOrPunct(static_cast<unsigned char>(text[end]))) ++end;
        // When the word ends the text, start lies past its size and substr would throw.
        if (start < text.size() && SameText(text.substr(start, end - start), "html")) return ftHtml;
    }
    return 0;
}

}  // namespace orvik
