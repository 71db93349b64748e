// JSX markup ranges and blanking.
#include "codemodel/scanners/jsx_markup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace orvik {

namespace {
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

inline bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

inline bool OneOf(unsigned char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The script highlighter's reserved words and declarations: a slash after one of them starts a
// regular expression there.
constexpr std::string_view kReservedWords[] = {
    "arguments", "as", "await", "break", "case", "catch", "class", "const", "constructor", "continue",
    "debugger", "default", "delete", "do", "else", "enum", "export", "extends", "false", "finally", "for",
    "from", "function", "if", "implements", "import", "in", "instanceof", "interface", "let", "new", "null",
    "package", "private", "protected", "public", "return", "static", "super", "switch", "this", "throw",
    "true", "try", "typeof", "var", "void", "while", "with", "yield"};
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool IsReservedWord(std::string_view word) {
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), word);
}

// Markup starts at a '<' after one of these symbols (an arrow counts as '=') and before a name
// or the '>' of a fragment.
inline bool OpensMarkup(unsigned char lastSymbol, unsigned char next) {
    if (!OneOf(lastSymbol, "(,:;=?")) return false;
    const unsigned char lower = next | 0x20;
    return next == '>' || next == '_' || next == '$' || next >= 0x80 || (lower >= 'a' && lower <= 'z');
}
}  // namespace

bool MayHoldJsxMarkup(std::string_view text) {
    if (text.find('<') == std::string_view::npos) return false;
    // CR and NUL bytes end lines or texts differently for the highlighter's line list.
    if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) return true;
    // The JSX highlighter leaves the script for markup only at a '<' token that follows one of
    // the symbols of OpensMarkup, blanks and comments aside. This walks the tokens the way the
    // script highlighter cuts them (strings, templates, comments, regular expressions), so a
    // comparison, a division or a '<' inside a literal never counts.
    enum class TTok { Eol, Space, Symbol, Comment, Other };
    const size_t size = text.size();
    unsigned char lastSymbol = 0;       // the last character of the last symbol token; 0 after others
    unsigned char lastOfLineAbove = 0;  // the last byte above a blank of the nearest line with one
    std::string_view lastWord;          // the last token but blanks and line ends, when a word (no member)
    bool afterPoint = false;            // ... was '.': a word there is a member name
    bool inComment = false;
    char openQuote = 0;                 // a string or template going on from the line above
    size_t lineStart = 0;
    while (lineStart <= size) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = size;
        const char* line = text.data() + lineStart;
        const size_t len = lineEnd - lineStart;
        auto at = [&](size_t k) -> unsigned char { return k < len ? static_cast<unsigned char>(line[k]) : 0; };
        TTok prev = TTok::Eol;
        bool atLineStart = true;
        unsigned char beforeSpace = 0;
        size_t i = 0;
        auto other = [&] {
            prev = TTok::Other;
            lastSymbol = 0;
            lastWord = {};
            afterPoint = false;
        };
        // A string from its opening quote (or from the line start when it goes on): whether it
        // goes on to the next line.
        auto scanString = [&](char quote, bool continuing) {
            if (!continuing && at(i + 1) == static_cast<unsigned char>(quote) &&
                at(i + 2) == static_cast<unsigned char>(quote))
                i += 2;
            bool escapedEnd = false;
            if (!(continuing && i < len && line[i] == quote)) {
                do {
                    if (i < len && line[i] == '\\') {
                        if (i + 1 < len) ++i;
                        else escapedEnd = true;
                    }
                    ++i;
                } while (i < len && line[i] != quote);
            }
            if (i > len) i = len;
            const bool closed = i < len && line[i] == quote;
            if (closed) ++i;
            openQuote = !closed && (quote == '`' || escapedEnd) ? quote : 0;
        };
        if (inComment) {
            // A comment's line is one token from its start: a '<' first on it may begin a step.
            size_t b = 0;
            while (b < len && (line[b] == ' ' || line[b] == '\t')) ++b;
            if (b < len && line[b] == '<' && OpensMarkup(lastSymbol, at(b + 1))) return true;
            const size_t close = std::string_view(line, len).find("*/");
            i = close == std::string_view::npos ? len : close + 2;
            inComment = close == std::string_view::npos;
            if (len > 0) {
                prev = TTok::Comment;
                lastWord = {};
                afterPoint = false;
            }
        } else if (openQuote) {
            if (len == 0) {
                if (openQuote != '`') openQuote = 0;  // an empty line ends a continued string
            } else {
                scanString(openQuote, true);
                other();
                atLineStart = false;
            }
        }
        while (i < len && !inComment && !openQuote) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c <= ' ') {
                beforeSpace = i > 0 ? static_cast<unsigned char>(line[i - 1]) : beforeSpace;
                while (i < len && static_cast<unsigned char>(line[i]) <= ' ') ++i;
                prev = TTok::Space;
                continue;
            }
            const size_t tokenStart = i;
            if (c == '"' || c == '\'' || c == '`') {
                scanString(char(c), false);
                other();
            } else if (c == '/' && (at(i + 1) == '*' || at(i + 1) == '/')) {
                if (at(i + 1) == '/') {
                    i = len;
                } else {
                    const size_t close = std::string_view(line, len).find("*/", i + 2);
                    i = close == std::string_view::npos ? len : close + 2;
                    inComment = close == std::string_view::npos;
                }
                prev = TTok::Comment;
                lastWord = {};
                afterPoint = false;
                continue;
            } else if (c == '/') {
                const unsigned char next = at(i + 1);
                bool regex = next != '=' && (OneOf(next, "+-.?[\\^{") || IsReservedWord(lastWord));
                if (!regex && next != '=') {
                    unsigned char before = 0;
                    if (prev == TTok::Eol || (prev == TTok::Space && atLineStart)) before = lastOfLineAbove;
                    else if (prev == TTok::Symbol) before = at(i - 1);
                    else if (prev == TTok::Space) before = beforeSpace;
                    regex = OneOf(before, "!&(+,:=?[|");
                }
                ++i;
                if (regex) {
                    bool inClass = false;
                    while (i < len) {
                        const char r = line[i];
                        if (r == '\\') {
                            i += i + 1 < len ? 2 : 1;
                        } else if (inClass) {
                            if (r == ']') inClass = false;
                            ++i;
                        } else if (r == '[') {
                            inClass = true;
                            ++i;
                        } else if (r == '/') {
                            ++i;
                            while (OneOf(at(i), "gimuy")) ++i;
                            break;
                        } else {
                            ++i;
                        }
                    }
                    other();
                } else {
                    if (next == '=') ++i;
                    prev = TTok::Symbol;
                    lastSymbol = next == '=' ? '=' : '/';
                    lastWord = {};
                    afterPoint = false;
                }
            } else if (c == '<') {
                if (OpensMarkup(lastSymbol, at(i + 1))) return true;
                ++i;
                prev = TTok::Symbol;
                lastSymbol = '<';
                lastWord = {};
                afterPoint = false;
            } else if (c >= '0' && c <= '9') {
                // The C family's number: digits and points (not two), a hex prefix and its digits.
                bool hex = false;
                for (++i; i < len; ++i) {
                    const unsigned char d = static_cast<unsigned char>(line[i]);
                    const unsigned char lower = d | 0x20;
                    if (d >= '0' && d <= '9') continue;
                    if (d == '.') {
                        if (at(i + 1) == '.') break;
                        continue;
                    }
                    if (lower == 'x') {
                        const unsigned char n = at(i + 1) | 0x20;
                        if (hex || i != tokenStart + 1 || line[tokenStart] != '0' ||
                            !((n >= '0' && n <= '9') || (n >= 'a' && n <= 'f')))
                            break;
                        hex = true;
                        continue;
                    }
                    if (hex && lower >= 'a' && lower <= 'f') continue;
                    break;
                }
                other();
            } else if (IsWordByte(c)) {
                while (i < len && IsWordByte(static_cast<unsigned char>(line[i]))) ++i;
                const bool member = afterPoint || (tokenStart > 0 && line[tokenStart - 1] == '.');
                other();
                if (!member) lastWord = std::string_view(line + tokenStart, i - tokenStart);
            } else if (c == '@' || c >= 127) {
                while (i < len && (line[i] == '@' || static_cast<unsigned char>(line[i]) >= 127)) ++i;
                other();
            } else {
                // A symbol; an arrow counts as '='.
                ++i;
                if (c == '.' && at(i) == '.' && at(i + 1) == '.') i += 2;
                prev = TTok::Symbol;
                lastSymbol = c == '>' && lastSymbol == '=' ? '=' : c;
                lastWord = {};
                afterPoint = c == '.';
            }
            atLineStart = false;
        }
        for (size_t n = len; n > 0; --n)
            if (static_cast<unsigned char>(line[n - 1]) > ' ') {
                lastOfLineAbove = static_cast<unsigned char>(line[n - 1]);
                break;
            }
        lineStart = lineEnd + 1;
    }
    return false;
}

bool ScanJsxRanges(std::vector<TLanguageSection>& ranges, const std::string& text) {
    // Definition files are large and hold '<' only in their comments: the highlighter's scan of
    // all their lines would find nothing.
    if (!MayHoldJsxMarkup(text)) {
        ranges.clear();
        return false;
    }
    if (!ScanTextSectionsByHook(ranges, text, JsxHighlighterClassName)) {
        ranges.clear();
        return false;
    }
    return !ranges.empty();
}

void BlankJsxMarkupRanges(std::string& text, const std::vector<TLanguageSection>& ranges) {
    const int64_t size = int64_t(text.size());
    auto blankRange = [&](int64_t start, int64_t end) {
        start = std::clamp<int64_t>(start, 0, size);
        end = std::clamp<int64_t>(end, start, size);
        if (start >= end) return;
        int64_t before = start - 1;
        while (before >= 0 && IsBlank(text[size_t(before)])) --before;
        int64_t after = end;
        while (after < size && IsBlank(text[size_t(after)])) ++after;
        char b = before >= 0 ? text[size_t(before)] : '\0';
        char a = after < size ? text[size_t(after)] : '\0';
        if (b == ',') text[size_t(before)] = ' ';
        else if (a == ',') text[size_t(after)] = ' ';
        else if (b == '(' && a == ')') text[size_t(before)] = text[size_t(after)] = ' ';
        for (int64_t k = start; k < end; ++k)
            if (!IsBlank(text[size_t(k)])) text[size_t(k)] = ' ';
    };
    // A text that switches to markup at its very first byte and never back gives only the empty
    // script section before that switch: all of it is markup.
    if (ranges.size() == 1 && ranges[0].SchemeIndex == -1 && ranges[0].EndOffset < ranges[0].StartOffset) {
        blankRange(0, size);
        return;
    }
    size_t i = 0;
    while (i < ranges.size()) {
        if (ranges[i].SchemeIndex == -1) {
            ++i;
            continue;
        }
        // Nested schemes (an expression or a comment inside the markup) belong to the same markup.
        size_t j = i + 1;
        while (j < ranges.size() && ranges[j].SchemeIndex != -1) ++j;
        int64_t end = j < ranges.size() ? ranges[j].StartOffset : size;
        blankRange(ranges[i].StartOffset, end);
        i = j;
    }
}

void BlankJsxMarkup(std::string& text) {
    std::vector<TLanguageSection> ranges;
    if (ScanJsxRanges(ranges, text)) BlankJsxMarkupRanges(text, ranges);
}

}  // namespace orvik
