// Finding the bracket that closes a group.
#include "codemodel/scanners/bracket_matcher.h"

namespace orvik {

// Walks script or style sheet text forward, counting nested brackets, to find where a group
// closes. FindClosingBracket steps over strings, comments and regular expressions, and keeps the
// last significant character so that IsRegExpLead can tell a literal's '/' from a division;
// FindClosingBracketIn hands it a string view. FindMatchingBrace counts braces alone and returns
// the brace's own offset, not the one after it.
bool IsRegExpLead(char prev) {
    switch (prev) {
        case '\1': case '!': case '&': case '(': case '+': case ',': case ':': case '=': case '[': case '|':
            return true;
        default:
            return false;
    }
}

bool FindClosingBracket(int32_t& pos, const char* text, int32_t len, bool inside, char openChar) {
    char closeChar;
    switch (openChar) {
        case '(': closeChar = ')'; break;
        case '[': closeChar = ']'; break;
        case '{': closeChar = '}'; break;
        default: return false;
    }
    if (!text || pos < 0) return false;
    int32_t count = inside ? 1 : 0;
    bool entered = inside;
    // The start marker is a lead, so text that begins with '/' opens a literal. Comments leave
    // prev as it was, while a closed string sets it to the quote, so the '/' in "a"/2 divides.
    char prev = '\1';
    char quote = '\0';  // open string or regular expression
    int comment = 0;    // 1 line comment, 2 block comment
    for (int32_t i = pos; i < len; ++i) {
        char c = text[i];
        char next = i + 1 < len ? text[i + 1] : '\0';
        if (comment == 1) {
            if (c == '\r' || c == '\n') comment = 0;
            continue;
        }
        if (comment == 2) {
            if (c == '*' && next == '/') {
                comment = 0;
                ++i;
            }
            continue;
        }
        if (quote) {
            if (c == '\\') {
                ++i;  // the escaped character, and the LF of an escaped CR LF
                if (next == '\r' && i + 1 < len && text[i + 1] == '\n') ++i;
            } else if (c == quote) {
                quote = '\0';
                prev = c;
            } else if (c == '\r' || c == '\n') {
                // A line end closes an unfinished string, so a stray quote hides brackets only up
                // to the end of its line.
                quote = '\0';
            }
            continue;
        }
        if (c == openChar) {
            ++count;
            entered = true;
        } else if (c == closeChar) {
            // In (a(b)) from offset 0 the count goes 1, 2, 1, and the last ')' at offset 5 sets
            // pos to 6.
            if (count >= 2) {
                --count;
            } else {
                if (!entered) return false;
                pos = i + 1;
                return true;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/') {
            if (next == '/' || next == '*') {
                comment = next == '/' ? 1 : 2;
                ++i;
                continue;
            }
            if (IsRegExpLead(prev)) quote = '/';
        }
        if (static_cast<unsigned char>(c) > ' ') prev = c;
    }
    return false;
}

bool FindClosingBracketIn(int32_t& pos, std::string_view s, char openChar, bool inside) {
    return FindClosingBracket(pos, s.data(), int32_t(s.size()), inside, openChar);
}

}  // namespace orvik

namespace orvik {

size_t FindMatchingBrace(std::string_view text, size_t openPos) {
    if (openPos >= text.size() || text[openPos] != '{') return std::string_view::npos;
    // The check above makes the first character raise this to 1, so it cannot go negative.
    int depth = 0;
    for (size_t i = openPos; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace orvik
