// JSON text without the blanks and line breaks between its tokens, for comparing objects as text.
#pragma once

#include <string>

namespace orvik::test {

inline std::string CompactJson(const std::string& text) {
    std::string out;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            out += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            out += c;
        }
    }
    return out;
}

}  // namespace orvik::test
