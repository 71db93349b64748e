/*
 * Compares two UTF-8 texts by walking them in step, one token at a time, until a token differs or
 * a text ends. Single bytes are ranked through one of four weight tables built at compile time and
 * chosen by the flags. Multi-byte characters are compared by bytes, or by ICU case folding and
 * collation when case is ignored. Digit runs are compared as numbers without being converted, so
 * their length is unlimited.
 */
#include "foundation/text/natural_compare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>

namespace orvik {

namespace {

using TWeights = std::array<uint8_t, 256>;

// Weights of single bytes; A to Z depend on the ignore-case flag.
constexpr TWeights MakeWeights(bool order2, bool ignoreCase) {
    // Without ignoreCase each table is a permutation of the byte values, so two different bytes
    // never tie. In the first order "." gets 0x21, the other punctuation fills 0x22 to 0x40,
    // digits start at 0x41 ("0" is 48 + 17 = 65), then come capitals from 75 and small letters
    // from 101. A changed offset must keep the ranges from overlapping.
    TWeights w{};
    for (int c = 0; c < 256; ++c) {
        int v = c;
        if (!order2) {
            if (c >= 0x21 && c <= 0x2D) v = c + 1;
            else if (c == '.') v = 0x21;
            else if (c >= '0' && c <= '9') v = c + 17;
            else if (c >= 0x3A && c <= 0x40) v = c - 10;
            else if (c >= 'A' && c <= 'Z') v = ignoreCase ? c + 36 : c + 10;
            else if (c >= 0x5B && c <= 0x60) v = c - 36;
            else if (c >= 'a' && c <= 'z') v = c + 4;
            else if (c >= 0x7B && c <= 0x7E) v = c - 62;
        } else {
            if (c >= 0x21 && c <= 0x26) v = c + 1;
            else if (c == '\'') v = 125;
            else if (c == '-') v = 126;
            else if (c == '.') v = 0x21;
            else if (c == '/') v = 0x2D;
            else if (c >= '0' && c <= '9') v = c + 15;
            else if (c >= 0x3A && c <= 0x40) v = c - 12;
            else if (c >= 'A' && c <= 'Z') v = ignoreCase ? c + 34 : c + 8;
            else if (c >= 0x5B && c <= 0x60) v = c - 38;
            else if (c >= 'a' && c <= 'z') v = c + 2;
            else if (c >= 0x7B && c <= 0x7E) v = c - 64;
        }
        w[c] = static_cast<uint8_t>(v);
    }
    return w;
}

constexpr TWeights kWeights[4] = {MakeWeights(false, false), MakeWeights(false, true), MakeWeights(true, false),
                                  MakeWeights(true, true)};

// Length of the UTF-8 character at P: 2..4 for a complete sequence, else 1.
size_t CharLen(std::string_view s, size_t p) {
    unsigned char c = s[p];
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A malformed or cut-off sequence counts as single bytes, so the walk still advances and never
    // reads past the end.
    if (n == 1 || p + n > s.size()) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[p + i]) & 0xC0) != 0x80) return 1;
    return n;
}

UChar32 Decode(std::string_view s, size_t p, size_t n) {
    unsigned char c = s[p];
    UChar32 cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[p + i]) & 0x3F);
    return cp;
}

const icu::Collator* UserCollator() {
    // Created on first use and kept for the life of the process; the result is null when ICU
    // cannot supply a collator, and the caller then orders by code point.
    static const std::unique_ptr<icu::Collator> coll = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getDefault(), err));
        if (U_FAILURE(err)) c.reset();
        return c;
    }();
    return coll.get();
}

// Two multi-byte characters of equal length, case-folded and compared in the user's collation.
int CompareCharsIgnoreCase(std::string_view a, size_t pa, std::string_view b, size_t pb, size_t n) {
    UChar32 ca = u_tolower(Decode(a, pa, n)), cb = u_tolower(Decode(b, pb, n));
    if (ca == cb) return 0;
    if (const icu::Collator* coll = UserCollator()) {
        icu::UnicodeString ua(ca), ub(cb);
        UErrorCode err = U_ZERO_ERROR;
        UCollationResult r = coll->compare(ua, ub, err);
        if (U_SUCCESS(err)) {
            if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
            return 0;
        }
    }
    return ca < cb ? -1 : 1;
}

inline bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }
inline char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b, uint8_t flags) {
    const bool ignoreCase = flags & ncIgnoreCase;
    const bool numbers = flags & ncNumbers;
    const TWeights& w = kWeights[((flags & ncOrder2) ? 2 : 0) + (ignoreCase ? 1 : 0)];
    size_t i = 0, j = 0;
    // Both texts are walked as token sequences (numbers, single bytes, multi-byte characters) to
    // their ends; stopping earlier would make "abc" equal "abcd" and break the ordering.
    while (i < a.size() && j < b.size()) {
        size_t l1 = CharLen(a, i), l2 = CharLen(b, j);
        // A shorter encoding sorts first, so an ASCII byte comes before a multi-byte character
        // whatever the collation says.
        if (l1 != l2) return l1 > l2 ? 1 : -1;
        if (l1 > 1) {
            if (ignoreCase) {
                if (int r = CompareCharsIgnoreCase(a, i, b, j, l1)) return r;
            } else {
                for (size_t k = 0; k < l1; ++k) {
                    unsigned char x = a[i + k], y = b[j + k];
                    if (x != y) return x > y ? 1 : -1;
                }
            }
            i += l1;
            j += l1;
            continue;
        }
        char x = a[i], y = b[j];
        if (numbers && IsDigitByte(x) && IsDigitByte(y)) {
            // Leading zeros are skipped, a lone "0" is kept; a longer run is the larger number.
            while (a[i] == '0' && i + 1 < a.size() && IsDigitByte(a[i + 1])) ++i;
            while (b[j] == '0' && j + 1 < b.size() && IsDigitByte(b[j + 1])) ++j;
            size_t e1 = i, e2 = j;
            while (e1 < a.size() && IsDigitByte(a[e1])) ++e1;
            while (e2 < b.size() && IsDigitByte(b[e2])) ++e2;
            // With the zeros gone, the run lengths decide: in "a9" and "a10" they are 1 and 2, so
            // "a9" sorts first. Equal lengths leave the first differing digit to decide, and
            // nothing can overflow.
            if (e1 - i != e2 - j) return e1 - i > e2 - j ? 1 : -1;
            for (; i < e1; ++i, ++j)
                if (a[i] != b[j]) return a[i] > b[j] ? 1 : -1;
            continue;
        }
        // Equality is settled here, before the weights are read, so the return below always has
        // two different weights to compare.
        if (ignoreCase ? Fold(x) == Fold(y) : x == y) {
            ++i;
            ++j;
            continue;
        }
        return w[static_cast<unsigned char>(x)] > w[static_cast<unsigned char>(y)] ? 1 : -1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace orvik
