// JSX markup ranges and blanking.
#include "codemodel/scanners/jsx_markup.h"

#include <algorithm>
#include <cstdint>

namespace orvik {

namespace {
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

bool ScanJsxRanges(std::vector<TLanguageSection>& ranges, const std::string& text) {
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
