// JSX markup ranges and blanking.
#include "codemodel/scanners/jsx_markup.h"

#include <algorithm>
#include <cstdint>

namespace orvik {

namespace {
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

bool MayHoldJsxMarkup(std::string_view text) {
    if (text.find('<') == std::string_view::npos) return false;
    // CR and NUL bytes end lines or texts differently for the highlighter's line list.
    if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) return true;
    const size_t size = text.size();
    size_t p = 0;
    while (p < size) {
        const char c = text[p];
        if (c == '/' && p + 1 < size && text[p + 1] == '*') {
            const size_t close = text.find("*/", p + 2);
            if (close == std::string_view::npos) return true;
            // A comment's line is one token from its start: a '<' first on a line may begin a step.
            const std::string_view body = text.substr(p + 2, close - p - 2);
            for (size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
                size_t b = p + 2 + at;
                while (b > p + 2 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
                if (text[b - 1] == '\n') return true;
            }
            p = close + 2;
        } else if (c == '/' && p + 1 < size && text[p + 1] == '/') {
            p = text.find('\n', p + 2);
        } else if (c == '"' || c == '\'') {
            for (++p;; ++p) {
                if (p == size) return true;
                const char k = text[p];
                if (k == c) break;
                if (k == '<' || k == '\n') return true;
                if (k == '\\' && (++p == size || text[p] == '\n')) return true;
            }
            ++p;
        } else if (c == '<' || c == '/' || c == '`') {
            return true;
        } else {
            ++p;
        }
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
