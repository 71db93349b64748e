/*
 * Text helpers over UTF-8 byte strings: trimming, cutting at delimiters, searching, case mapping,
 * affix editing, splitting and conversion to and from UTF-16. Positions are byte offsets except in
 * the few routines that take a character index, and "not found" is npos. Case-insensitive work
 * takes an ASCII path where it can; otherwise the text is lower-cased through ICU along with a map
 * back to source offsets, because lower-casing can change a character's length. The cutting
 * routines share one pattern: trim a copy, find the delimiter, then let Cut fill the requested
 * sides.
 */
#include "foundation/text/strings.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

namespace orvik {

namespace {

constexpr size_t NPOS = std::string::npos;

// Control bytes, NUL included, and the blank count as trimmable. The unsigned parameter matters:
// as signed values the bytes of multi-byte characters would be negative and be trimmed too.
inline bool IsTrimByte(unsigned char c) { return c < 33; }

// Writes the UTF-8 bytes of code point Cp at O; the end of them.
inline unsigned char* PutUTF8(unsigned char* o, uint32_t cp) {
    // The caller must leave room for four bytes. U+20AC, for example, takes the three-byte branch
    // and becomes E2 82 AC. The last continuation byte is common to all longer forms and is
    // written once at the end.
    if (cp < 0x80) {
        *o++ = uint8_t(cp);
        return o;
    }
    if (cp < 0x800) {
        *o++ = uint8_t(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        *o++ = uint8_t(0xE0 | (cp >> 12));
        *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    } else {
        *o++ = uint8_t(0xF0 | (cp >> 18));
        *o++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    }
    *o++ = uint8_t(0x80 | (cp & 0x3F));
    return o;
}
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Lower-cased text with, for every byte offset of it that starts or ends a whole character of the
// source, the matching source offset (NPOS inside a character whose length changed).
struct TMappedLower {
    std::string Text;
    std::vector<size_t> ToSource;  // size Text.size() + 1; empty when the mapping is the identity
    // DestIndex may equal Text.size(), which maps to the end of the source. Callers must check for
    // NPOS before doing arithmetic with the result.
    size_t Source(size_t destIndex) const { return ToSource.empty() ? destIndex : ToSource[destIndex]; }
};

// The empty locale selects ICU's root rules, so the result does not depend on the user's language
// settings. Edits may be null when the caller needs no offset map.
std::string CaseMapUTF8(std::string_view s, bool upper, icu::Edits* edits) {
    std::string out;
    out.reserve(s.size() + 8);
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode err = U_ZERO_ERROR;
    icu::StringPiece src(s.data(), static_cast<int32_t>(s.size()));
    if (upper)
        icu::CaseMap::utf8ToUpper("", 0, src, sink, edits, err);
    else
        icu::CaseMap::utf8ToLower("", 0, src, sink, edits, err);
    if (U_FAILURE(err)) return std::string(s);  // only on allocation failure or absurd sizes
    return out;
}

TMappedLower LowerWithMap(std::string_view s) {
    TMappedLower r;
    // ASCII letters keep their length, so ToSource stays empty and ICU is not needed.
    if (IsAscii(s)) {
        r.Text.assign(s);
        for (char& c : r.Text) c = AsciiLower(c);
        return r;
    }
    icu::Edits edits;
    r.Text = CaseMapUTF8(s, false, &edits);
    // Equal total size alone proves nothing: two U+0130 grow by one byte each while one Kelvin
    // sign shrinks from three bytes to one, which leaves the size unchanged but shifts the offsets
    // between them. Hence the check of each single change.
    if (!edits.hasChanges() || r.Text.size() == s.size()) {
        // Same-length changes keep every offset; only check that no character changed length.
        bool same = true;
        UErrorCode err = U_ZERO_ERROR;
        auto it = edits.getFineChangesIterator();
        while (it.next(err))
            if (it.oldLength() != it.newLength()) { same = false; break; }
        if (same) return r;
    }
    // Entries start as NPOS and only character boundaries are filled in. For U+0130 followed by
    // "a", the source has 2 + 1 bytes and the lower-cased text 3 + 1, so the map becomes 0, NPOS,
    // NPOS, 2, 3.
    r.ToSource.assign(r.Text.size() + 1, NPOS);
    UErrorCode err = U_ZERO_ERROR;
    auto it = edits.getFineIterator();
    while (it.next(err)) {
        size_t src = static_cast<size_t>(it.sourceIndex()), dst = static_cast<size_t>(it.destinationIndex());
        size_t oldLen = static_cast<size_t>(it.oldLength()), newLen = static_cast<size_t>(it.newLength());
        if (!it.hasChange()) {
            // An unchanged run maps byte for byte. Its end is included, so the entry after the
            // last character gets the source length.
            for (size_t i = 0; i <= newLen; ++i) r.ToSource[dst + i] = src + i;
        } else {
            // A changed character maps only at its two edges, since no source offset corresponds
            // to its inside.
            r.ToSource[dst] = src;
            r.ToSource[dst + newLen] = src + oldLen;
        }
    }
    return r;
}

// Finds Pattern (already lower-cased) in the mapped text at or after source offset Start; the
// match must begin and end on whole source characters. Returns the source offset and length.
size_t FindMapped(const TMappedLower& m, std::string_view pattern, size_t start, size_t* srcLen) {
    if (pattern.empty()) return NPOS;
    // The first destination offset whose source offset is at or after Start.
    size_t from = 0;
    if (start > 0) {
        if (m.ToSource.empty()) {
            from = start;
        } else {
            while (from < m.ToSource.size() && (m.ToSource[from] == NPOS || m.ToSource[from] < start)) ++from;
        }
        // The scan ends one past Text.size() when no mapped offset reaches Start. The test also
        // keeps find from starting beyond the text.
        if (from > m.Text.size()) return NPOS;
    }
    for (size_t p = m.Text.find(pattern, from); p != NPOS; p = m.Text.find(pattern, p + 1)) {
        size_t b = m.Source(p), e = m.Source(p + pattern.size());
        // A hit that cuts through a changed character is skipped and the search goes on one byte
        // later. Searching "i" in U+0130, lower-cased to "i" plus a combining dot, hits at 0 but
        // would end at an NPOS entry, so it is no match.
        if (b == NPOS || e == NPOS) continue;
        // The length is measured in the source and can differ from the pattern's: "k" found in a
        // Kelvin sign gives 3, not 1.
        if (srcLen) *srcLen = e - b;
        return b;
    }
    return NPOS;
}

// Length in S of a prefix whose lower-case form is Affix's, or NPOS.
size_t MatchPrefixIgnoreCase(std::string_view affix, std::string_view s) {
    if (affix.empty()) return 0;
    if (IsAscii(affix) && IsAscii(s)) {
        // The length test holds only on this ASCII path; elsewhere a longer affix can still match
        // a text with fewer bytes.
        if (affix.size() > s.size()) return NPOS;
        for (size_t i = 0; i < affix.size(); ++i)
            if (AsciiLower(affix[i]) != AsciiLower(s[i])) return NPOS;
        return affix.size();
    }
    std::string a = LowerCaseUTF8(affix);
    TMappedLower m = LowerWithMap(s);
    // A lower-cased text shorter than the affix also compares unequal here, so the lookup that
    // follows stays within the map.
    if (m.Text.compare(0, a.size(), a) != 0) return NPOS;
    // When the affix ends inside a changed character the map yields NPOS, which is also this
    // function's answer for "no match".
    return m.Source(a.size());
}

// Length in S of a suffix whose lower-case form is Affix's, or NPOS.
size_t MatchSuffixIgnoreCase(std::string_view affix, std::string_view s) {
    if (affix.empty()) return 0;
    if (IsAscii(affix) && IsAscii(s)) {
        if (affix.size() > s.size()) return NPOS;
        size_t off = s.size() - affix.size();
        for (size_t i = 0; i < affix.size(); ++i)
            if (AsciiLower(affix[i]) != AsciiLower(s[off + i])) return NPOS;
        return affix.size();
    }
    std::string a = LowerCaseUTF8(affix);
    TMappedLower m = LowerWithMap(s);
    // Needed before the subtraction, which would wrap around on unsigned values.
    if (a.size() > m.Text.size()) return NPOS;
    size_t off = m.Text.size() - a.size();
    if (m.Text.compare(off, a.size(), a) != 0) return NPOS;
    size_t b = m.Source(off);
    if (b == NPOS) return NPOS;
    // The map gives where the suffix starts in S; callers want its length in source bytes, which
    // may not be affix.size().
    return s.size() - b;
}

// The trim selector: both rows hold (both ends, start, end); one row trims, the other does not.
using TStrFunc = std::string (*)(std::string_view);
struct TTrimRow {
    TStrFunc Both, Start, End;
};
std::string Keep(std::string_view s) { return std::string(s); }
// Indexed by the trim flag: false picks the row of Keep, true the trimming row. Keep exists so
// that both rows have the same signature and callers need no branch.
constexpr TTrimRow TrimSelector[2] = {{Keep, Keep, Keep}, {Trim, TrimLeft, TrimRight}};

size_t FindCharFrom(std::string_view s, char c, bool fromEnd) { return fromEnd ? s.rfind(c) : s.find(c); }

size_t FindStrFrom(std::string_view s, std::string_view d, bool fromEnd) {
    // An empty delimiter counts as not found. The standard find would report a hit at 0, and the
    // cut would then give an empty left side.
    if (d.empty()) return NPOS;
    return fromEnd ? LastPos(d, s) : s.find(d);
}

size_t FindSetFrom(std::string_view s, const TCharSet& set, bool fromEnd) {
    if (fromEnd) {
        // The index is tested before it is decremented, so position 0 is examined and the unsigned
        // counter stops the loop correctly.
        for (size_t i = s.size(); i-- > 0;)
            if (set.Contains(s[i])) return i;
        return NPOS;
    }
    return PosOfCharSet(set, s, 0);
}

// Splits S around the delimiter at pos; a null left or right means the caller does not want that
// side. S is expected to have its outer ends trimmed already, so only the two ends that touch the
// delimiter are trimmed here.
void Cut(std::string_view s, size_t pos, size_t delimLen, const TTrimRow& row, std::string* left,
         std::string* right) {
    // Without a delimiter the whole text is the left side and the right side is empty, so the
    // "before" routines return everything and the "after" routines nothing.
    if (pos == NPOS) {
        if (left) *left = std::string(s);
        if (right) right->clear();
        return;
    }
    if (left) *left = row.End(s.substr(0, pos));
    if (right) *right = row.Start(s.substr(pos + delimLen));
}

inline bool IsLeadByte(unsigned char c) { return (c & 0xC0) != 0x80; }

// Byte offset of character CharIndex (0-based), or S's length when it lies past the end.
size_t CharOffset(std::string_view s, size_t charIndex) {
    // Characters are counted by their lead bytes, so each call scans from the start of S. An index
    // equal to the character count gives S's length, which makes appending at the end work.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(s[i]))) {
            if (n == charIndex) return i;
            ++n;
        }
    }
    return s.size();
}

}  // namespace

void AppendUTF8(std::string& out, uint32_t cp) {
    // Four bytes are the longest sequence PutUTF8 writes.
    unsigned char bytes[4];
    unsigned char* end = PutUTF8(bytes, cp);
    out.append(reinterpret_cast<const char*>(bytes), std::size_t(end - bytes));
}

// ---- Trimming --------------------------------------------------------------------------------

std::string Trim(std::string_view s) {
    // The second loop stops at b, so a text of nothing but blanks gives an empty string instead of
    // crossing ends.
    size_t b = 0, e = s.size();
    while (b < e && IsTrimByte(s[b])) ++b;
    while (e > b && IsTrimByte(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsTrimByte(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsTrimByte(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

// ---- Cutting ---------------------------------------------------------------------------------

std::string GetStrBefore(std::string_view s, std::string_view delim, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    // For " a = b " cut at "=" with trimming, Both gives "a = b", the delimiter is found at 2, and
    // End turns "a " into "a". Offsets refer to this trimmed copy, not to the caller's text.
    std::string w = row.Both(s), r;
    Cut(w, FindStrFrom(w, delim, fromEnd), delim.size(), row, &r, nullptr);
    return r;
}

std::string GetStrBeforeChar(std::string_view s, char delim, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    std::string w = row.Both(s), r;
    Cut(w, FindCharFrom(w, delim, fromEnd), 1, row, &r, nullptr);
    return r;
}

std::string GetStrBeforeCharSet(std::string_view s, const TCharSet& delims, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    std::string w = row.Both(s), r;
    // A set matches one byte, so exactly one byte is dropped as the delimiter; the set can hold no
    // multi-byte character.
    Cut(w, FindSetFrom(w, delims, fromEnd), 1, row, &r, nullptr);
    return r;
}

std::string GetStrAfter(std::string_view s, std::string_view delim, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    std::string w = row.Both(s), r;
    // With fromEnd the last delimiter counts: "a.b.c" cut at "." gives "c", otherwise "b.c".
    Cut(w, FindStrFrom(w, delim, fromEnd), delim.size(), row, nullptr, &r);
    return r;
}

std::string GetStrAfterChar(std::string_view s, char delim, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    std::string w = row.Both(s), r;
    Cut(w, FindCharFrom(w, delim, fromEnd), 1, row, nullptr, &r);
    return r;
}

void SplitAtStr(std::string_view s, std::string& left, std::string& right, std::string_view delim, bool fromEnd,
                bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    // The private copy is what allows left or right to be the very string that S views: both are
    // written only after the copy exists.
    std::string w = row.Both(s);
    Cut(w, FindStrFrom(w, delim, fromEnd), delim.size(), row, &left, &right);
}

void SplitAtChar(std::string_view s, std::string& left, std::string& right, char delim, bool fromEnd, bool trim) {
    const TTrimRow& row = TrimSelector[trim];
    std::string w = row.Both(s);
    Cut(w, FindCharFrom(w, delim, fromEnd), 1, row, &left, &right);
}

// ---- Searching and counting ------------------------------------------------------------------

size_t LastPos(std::string_view subStr, std::string_view s) {
    // The standard rfind would return s.size() for an empty search text; here that counts as not
    // found.
    if (subStr.empty()) return NPOS;
    return s.rfind(subStr);
}

size_t LastPosChar(char ch, std::string_view s) { return s.rfind(ch); }

size_t PosOfCharSet(const TCharSet& set, std::string_view s, size_t start) {
    for (size_t i = start; i < s.size(); ++i)
        if (set.Contains(s[i])) return i;
    return NPOS;
}

// Folds ASCII letters only and compares other bytes as they are, so offsets need no mapping.
// PosTextUTF8 is the variant for letters beyond ASCII.
size_t PosIgnoreCase(std::string_view subStr, std::string_view s) {
    if (subStr.empty() || subStr.size() > s.size()) return NPOS;
    const char first = AsciiLower(subStr[0]);
    for (size_t i = 0; i + subStr.size() <= s.size(); ++i) {
        // Comparing the first byte alone skips most positions before the inner loop starts.
        if (AsciiLower(s[i]) != first) continue;
        size_t k = 1;
        while (k < subStr.size() && AsciiLower(s[i + k]) == AsciiLower(subStr[k])) ++k;
        if (k == subStr.size()) return i;
    }
    return NPOS;
}

// Start and the result are byte offsets in S, not in its lower-cased form. The matched length goes
// to matchLen, which may be null and is left untouched when nothing is found; use it rather than
// subStr.size() to step over the match.
size_t PosTextUTF8(std::string_view subStr, std::string_view s, size_t start, size_t* matchLen) {
    if (subStr.empty() || start > s.size()) return NPOS;
    return FindMapped(LowerWithMap(s), LowerCaseUTF8(subStr), start, matchLen);
}

size_t CountSubStr(std::string_view subStr, std::string_view s) {
    if (subStr.empty()) return 0;
    // Counting stops at the first NUL, as for a C string; CountChar by contrast looks at the whole
    // view.
    size_t z = s.find('\0');
    if (z != NPOS) s = s.substr(0, z);
    size_t n = 0;
    // Matches do not overlap: "aa" occurs twice in "aaaa" and once in "aaa".
    for (size_t p = s.find(subStr); p != NPOS; p = s.find(subStr, p + subStr.size())) ++n;
    return n;
}

size_t CountChar(char ch, std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), ch)); }

char CharAt(std::string_view s, size_t pos) { return pos < s.size() ? s[pos] : '\0'; }

char LastChar(std::string_view s) { return s.empty() ? '\0' : s.back(); }

// ---- Prefixes, suffixes, equality ------------------------------------------------------------

bool StartsWith(std::string_view prefix, std::string_view s) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view suffix, std::string_view s) {
    return suffix.size() <= s.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Byte by byte with ASCII folding only; StartsWithUTF8IgnoreCase also matches letters outside
// ASCII.
bool StartsWithIgnoreCase(std::string_view prefix, std::string_view s) {
    if (prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(prefix[i]) != AsciiLower(s[i])) return false;
    return true;
}

bool EndsWithIgnoreCase(std::string_view suffix, std::string_view s) {
    if (suffix.size() > s.size()) return false;
    size_t off = s.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (AsciiLower(suffix[i]) != AsciiLower(s[off + i])) return false;
    return true;
}

bool StartsWithUTF8(std::string_view prefix, std::string_view s) { return StartsWith(prefix, s); }
bool EndsWithUTF8(std::string_view suffix, std::string_view s) { return EndsWith(suffix, s); }

bool StartsWithUTF8IgnoreCase(std::string_view prefix, std::string_view s) {
    return MatchPrefixIgnoreCase(prefix, s) != NPOS;
}

bool EndsWithUTF8IgnoreCase(std::string_view suffix, std::string_view s) {
    return MatchSuffixIgnoreCase(suffix, s) != NPOS;
}

bool SameStr(std::string_view a, std::string_view b) { return a == b; }
bool SameStrUTF8(std::string_view a, std::string_view b) { return a == b; }

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// No early exit on different sizes, unlike SameText: a Kelvin sign and "k" differ in bytes yet
// have the same lower-case form.
bool SameTextUTF8(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (IsAscii(a) && IsAscii(b)) return SameText(a, b);
    return LowerCaseUTF8(a) == LowerCaseUTF8(b);
}

int CompareStrUTF8(std::string_view a, std::string_view b) {
    // Unsigned byte order in UTF-8 is also code point order. The sign is reduced to -1, 0 or 1
    // below.
    int c = a.compare(b);  // char_traits<char>::compare orders as unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareTextUTF8(std::string_view a, std::string_view b) { return CompareStrUTF8(LowerCaseUTF8(a), LowerCaseUTF8(b)); }

std::string LowerCaseUTF8(std::string_view s) {
    if (IsAscii(s)) return LowerCase(s);
    return CaseMapUTF8(s, false, nullptr);
}

// An empty toSource means that every offset maps to itself, so callers must test for that before
// indexing it.
std::string LowerCaseUTF8Mapped(std::string_view s, std::vector<size_t>& toSource) {
    TMappedLower m = LowerWithMap(s);
    toSource = std::move(m.ToSource);
    // A member of a local is not moved implicitly on return, so without std::move the text would
    // be copied.
    return std::move(m.Text);
}

std::string UpperCaseUTF8(std::string_view s) {
    if (IsAscii(s)) return UpperCase(s);
    return CaseMapUTF8(s, true, nullptr);
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiLower(c);
    return r;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AsciiUpper(c);
    return r;
}

// ---- Affix editing ---------------------------------------------------------------------------

std::string EnsurePrefix(std::string_view s, std::string_view affix, bool caseSensitive) {
    // An affix already present in another case is left as it stands when case is ignored. An empty
    // affix always counts as present.
    bool has = caseSensitive ? StartsWith(affix, s) : StartsWithUTF8IgnoreCase(affix, s);
    return has ? std::string(s) : std::string(affix) + std::string(s);
}

std::string EnsureSuffix(std::string_view s, std::string_view affix, bool caseSensitive) {
    bool has = caseSensitive ? EndsWith(affix, s) : EndsWithUTF8IgnoreCase(affix, s);
    return has ? std::string(s) : std::string(s) + std::string(affix);
}

std::string RemovePrefix(std::string_view s, std::string_view affix, bool caseSensitive) {
    // N is the number of bytes to remove from S. When case is ignored it comes from the offset
    // map, since the matched text may be longer or shorter than the affix. One occurrence is
    // removed, not a repeated run.
    size_t n = caseSensitive ? (StartsWith(affix, s) ? affix.size() : NPOS) : MatchPrefixIgnoreCase(affix, s);
    return n == NPOS ? std::string(s) : std::string(s.substr(n));
}

std::string RemoveSuffix(std::string_view s, std::string_view affix, bool caseSensitive) {
    size_t n = caseSensitive ? (EndsWith(affix, s) ? affix.size() : NPOS) : MatchSuffixIgnoreCase(affix, s);
    return n == NPOS ? std::string(s) : std::string(s.substr(0, s.size() - n));
}

// ---- Character classes -----------------------------------------------------------------------

bool IsDigits(std::string_view s) {
    // An empty text is not a number, so the loop's "nothing wrong found" must not apply to it.
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c)) return false;
    return true;
}

bool IsDigitsAndDots(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c) && c != '.') return false;
    return true;
}

bool AllCharsInSet(std::string_view s, const TCharSet& set) {
    if (s.empty()) return false;
    for (char c : s)
        if (!set.Contains(c)) return false;
    return true;
}

// True when the text is an optional sign and digits whose value fits in 32 bits. Blanks are
// refused, and so is a sign alone.
bool IsInteger(std::string_view s) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        // Checking after each digit keeps v far below the 64-bit limit, however many digits
        // follow.
        if (v > (int64_t(1) << 31)) return false;
    }
    // The loop lets 2147483648 through, which is valid only with a minus sign.
    return neg || v <= INT32_MAX;
}

// ---- Trimming and cleaning -------------------------------------------------------------------

std::string TrimChars(std::string_view s, std::string_view chars) {
    size_t b = s.find_first_not_of(chars);
    // Either the text is empty or it consists of the given characters alone; the subtraction below
    // needs a real start.
    if (b == NPOS) return {};
    size_t e = s.find_last_not_of(chars);
    return std::string(s.substr(b, e - b + 1));
}

std::string TrimRightChars(std::string_view s, std::string_view chars) {
    size_t e = s.find_last_not_of(chars);
    return e == NPOS ? std::string() : std::string(s.substr(0, e + 1));
}

// Removes the leading characters from S and moves pos forward by the same number, so pos keeps
// naming where S begins in the text it came from. Returns false once nothing is left.
bool SkipLeadingChars(std::string& s, size_t& pos, std::string_view chars, bool onlyChars) {
    TCharSet set(chars);
    // Blanks and control bytes are skipped as well unless the caller gave characters and asked for
    // those alone.
    bool blanks = chars.empty() || !onlyChars;
    size_t n = 0;
    while (n < s.size() && (set.Contains(s[n]) || (blanks && IsTrimByte(s[n])))) ++n;
    s.erase(0, n);
    pos += n;
    return !s.empty();
}

std::string RemoveWhiteSpace(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (!IsTrimByte(c)) r += c;
    return r;
}

std::string EncloseStr(std::string_view s, char open, char close, bool always) {
    // A NUL as the closing character means that the same character closes as opens.
    if (close == '\0') close = open;
    if (s.empty()) return std::string{open, close};
    if (always) return open + std::string(s) + close;
    std::string r(s);
    if (r.front() != open) r.insert(r.begin(), open);
    // The test looks at s because r may have grown at the front. A one-character text cannot serve
    // as both ends: a lone quote has its opening one but still receives a closing one.
    if (s.size() == 1 || s.back() != close) r += close;
    return r;
}

std::string QuoteIfHasSpaces(std::string_view s) {
    // Only the blank itself triggers quoting, not tabs. With always off, a quote already at either
    // end is not doubled.
    return s.find(' ') != NPOS ? EncloseStr(s, '"', '"', false) : std::string(s);
}

// ---- Appending -------------------------------------------------------------------------------

void AppendWithSeparator(std::string& s, std::string_view part, std::string_view sep) {
    if (s.empty()) {
        // The first part goes in without a separator, so a list can be built from an empty string
        // in a plain loop.
        s.assign(part);
        return;
    }
    if (part.empty()) return;
    // A separator already at the end is not repeated, and one that differs only in case counts
    // too. A separator at the start of part is not looked at.
    if (!EndsWithUTF8IgnoreCase(sep, s)) s.append(sep);
    s.append(part);
}

void AppendWithSeparatorChar(std::string& s, std::string_view part, char sep) {
    if (s.empty()) {
        s.assign(part);
        return;
    }
    if (part.empty()) return;
    if (s.back() != sep) s += sep;
    s.append(part);
}

std::string JoinWithSeparator(std::string_view a, std::string_view b, std::string_view sep) {
    std::string r(a);
    AppendWithSeparator(r, b, sep);
    return r;
}

std::string JoinWithSeparatorChar(std::string_view a, std::string_view b, char sep) {
    std::string r(a);
    AppendWithSeparatorChar(r, b, sep);
    return r;
}

// ---- Splitting -------------------------------------------------------------------------------

std::vector<std::string> SplitToArray(std::string_view s, char sep, bool trim) {
    std::vector<std::string> parts;
    auto add = [&](std::string_view p) {
        if (trim) {
            // Unlike IsTrimByte this keeps NUL bytes. Bytes from 0x80 up fail the range test
            // whether char is signed or not.
            auto blank = [](char c) { return c >= 1 && c <= 32; };
            size_t b = 0, e = p.size();
            while (b < e && blank(p[b])) ++b;
            while (e > b && blank(p[e - 1])) --e;
            p = p.substr(b, e - b);
        }
        parts.emplace_back(p);
    };
    size_t start = 0;
    for (size_t p = s.find(sep); p != NPOS; p = s.find(sep, start)) {
        add(s.substr(start, p - start));
        start = p + 1;
    }
    // The rest after the last separator is added even when empty, so n separators give n + 1
    // parts: "a,,b" gives three, and an empty text gives one empty part.
    add(s.substr(start));
    return parts;
}

// Each character of delims is used once, in order: "k=v;c" with "=;" gives "k", "v" and "c". S
// must not view an element of parts, because parts is cleared first.
bool SplitByDelimSequence(std::string_view s, std::string_view delims, std::vector<std::string>& parts, bool trim) {
    parts.clear();
    if (delims.empty()) return false;
    const TTrimRow& row = TrimSelector[trim];
    parts.resize(delims.size() + 1);
    size_t start = 0;
    for (size_t i = 0; i < delims.size(); ++i) {
        size_t p = s.find(delims[i], start);
        // On failure the parts found so far stay filled and the others stay empty, so callers must
        // go by the return value and not by the size.
        if (p == NPOS) return false;
        parts[i] = row.Both(s.substr(start, p - start));
        start = p + 1;
    }
    parts.back() = row.Both(s.substr(start));
    return true;
}

// ---- Other routines --------------------------------------------------------------------------

std::string CopyFromTo(std::string_view s, size_t from, size_t to, bool includeTo) {
    // NPOS stands for "to the end"; adding one to it would wrap to 0 and give an empty result. For
    // "abcdef" from 1 to 3 the result is "bcd" with includeTo and "bc" without.
    if (includeTo && to != NPOS) ++to;
    to = std::min(to, s.size());
    if (from >= to) return {};
    return std::string(s.substr(from, to - from));
}

std::string BufToStr(const char* buffer, ptrdiff_t len) {
    if (!buffer || len <= 0) return {};
    // The search is limited to len, so the buffer needs no terminator; when there is one, the text
    // ends before it.
    const void* z = std::memchr(buffer, 0, static_cast<size_t>(len));
    size_t n = z ? static_cast<size_t>(static_cast<const char*>(z) - buffer) : static_cast<size_t>(len);
    return std::string(buffer, n);
}

std::string WideBufToStr(const char16_t* buffer, ptrdiff_t len) {
    if (!buffer || len <= 0) return {};
    // Len counts 16-bit units, not bytes, and the first zero unit ends the text.
    size_t n = 0;
    while (n < static_cast<size_t>(len) && buffer[n] != 0) ++n;
    return WideToUTF8(std::u16string_view(buffer, n));
}

// The first line break decides: 0 for LF, 1 for CR LF, 2 for CR alone. Mixed texts are not
// examined further, and a text without a break before its end or first NUL gets defaultStyle.
int DetectLineBreak(std::string_view text, int defaultStyle) {
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == '\n') return 0;
        if (text[i] == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 1 : 2;
    }
    return defaultStyle;
}

std::string StringReplaceUTF8(std::string_view s, std::string_view oldStr, std::string_view newStr,
                              unsigned flags) {
    if (oldStr.empty() || s.empty()) return std::string(s);
    const bool all = flags & rfReplaceAll;
    std::string result;
    size_t from = 0;
    if (flags & rfIgnoreCase) {
        // Matches are found in the lower-cased text and cut from S at the offsets they map back to.
        TMappedLower m = LowerWithMap(s);
        std::string pat = LowerCaseUTF8(oldStr);
        for (;;) {
            size_t len = 0;
            size_t p = FindMapped(m, pat, from, &len);
            if (p == NPOS) break;
            // The unmatched stretch is copied from S itself, so its original case survives. From
            // stays a source offset, and inserted text is not searched again.
            result.append(s.substr(from, p - from)).append(newStr);
            from = p + len;
            // A match of no source length would not move from forward, so the loop ends instead of
            // repeating it.
            if (!all || len == 0) break;
        }
    } else {
        for (size_t p = s.find(oldStr); p != NPOS; p = s.find(oldStr, from)) {
            result.append(s.substr(from, p - from)).append(newStr);
            // Searching resumes after the match: replacing all "aa" in "aaa" by "b" gives "ba".
            from = p + oldStr.size();
            if (!all) break;
        }
    }
    result.append(s.substr(from));
    return result;
}

// Counts code points, so a letter and its combining mark count as two.
size_t LengthUTF8(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += IsLeadByte(c);
    return n;
}

// A range that runs past the end is cut short, and an index past the end appends newStr. NewStr
// must not view s, which is changed before newStr is read.
void ReplaceRangeUTF8(std::string_view newStr, std::string& s, size_t charIndex, size_t charCount) {
    size_t b = CharOffset(s, charIndex);
    size_t e = b;
    for (size_t n = 0; e < s.size() && n < charCount; ++n) {
        // Steps over the lead byte first, then over its continuation bytes, so each round covers
        // one whole character.
        ++e;
        while (e < s.size() && !IsLeadByte(static_cast<unsigned char>(s[e]))) ++e;
    }
    s.erase(b, e - b);
    // The text before the erased range is unchanged, so the same character index leads back to the
    // same byte offset.
    s = InsertUTF8(newStr, s, charIndex);
}

std::string InsertUTF8(std::string_view sub, std::string_view s, size_t charIndex) {
    size_t at = CharOffset(s, charIndex);
    std::string r;
    r.reserve(s.size() + sub.size());
    r.append(s.substr(0, at)).append(sub).append(s.substr(at));
    return r;
}

std::string RandomString(size_t len, bool upperCase) {
    // Seeded once: reseeding from the clock made calls within one tick return the same text.
    static std::mutex lock;
    // One generator serves all threads; its initialisation as a function-level static is
    // thread-safe, and the lock covers each later draw.
    static std::mt19937_64 gen{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    static const char alphabet[] = "qwertyuiopasdfghjklzxcvbnm_098765432";
    // The alphabet has 36 characters; the bounds include both ends, and 35 leaves out the array's
    // terminating NUL.
    std::uniform_int_distribution<int> pick(0, 35);
    std::string r(len, ' ');
    std::lock_guard<std::mutex> g(lock);
    for (char& c : r) {
        c = alphabet[pick(gen)];
        if (upperCase) c = AsciiUpper(c);
    }
    return r;
}

std::string IncludeTrailingSlash(std::string_view s) {
    std::string r(s);
    // An empty text becomes "/" as well.
    if (r.empty() || r.back() != '/') r += '/';
    return r;
}

std::string BackslashesToSlashes(std::string_view s) {
    std::string r(s);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
}

std::string SlashesToBackslashes(std::string_view s) {
    std::string r(s);
    std::replace(r.begin(), r.end(), '/', '\\');
    return r;
}

std::u16string UTF8ToWide(std::string_view s) {
    std::u16string r;
    // Enough for any input: a byte yields at most one unit, and four bytes yield two.
    r.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        uint32_t cp;
        size_t len;
        // The smallest code point that needs this length; anything below it is an overlong form,
        // such as C0 80 for zero.
        uint32_t min;
        if (c < 0x80) {
            r += char16_t(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4, min = 0x10000;
        } else {
            r += char16_t(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        while (k < len && i + k < n && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            ++k;
        }
        // Cut-off sequences, overlong forms, values beyond U+10FFFF and encoded surrogates each
        // become one U+FFFD. E2 82 at the end of the text stops with k at 2, gives one replacement
        // and skips both bytes.
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            r += char16_t(0xFFFD);
            i += k;  // skip the lead byte and the continuation bytes that belonged to it
            continue;
        }
        if (cp >= 0x10000) {
            // UTF-16 splits the value above 0x10000 into two halves of ten bits: U+1F600 leaves
            // 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            r += char16_t(0xD800 + (cp >> 10));
            r += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            r += char16_t(cp);
        }
        i += len;
    }
    return r;
}

std::string WideToUTF8(std::u16string_view s) {
    // Parser trees of megabytes pass here: the size is counted first and the bytes written in place.
    const size_t n = s.size();
    // True only for a high surrogate directly followed by a low one; the bounds test comes before
    // the look at the next unit.
    auto pairAt = [&](size_t i) {
        return s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    };
    // This pass must reach the same size as the writing pass below, because the bytes are written
    // through a raw pointer with no bounds check. A change to one calls for the same change to the
    // other.
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = s[i];
        if (c < 0x80) ++bytes;
        else if (c < 0x800) bytes += 2;
        else if (pairAt(i)) bytes += 4, ++i;
        else bytes += 3;  // a lone surrogate's U+FFFD too
    }
    std::string r(bytes, '\0');
    auto* o = reinterpret_cast<unsigned char*>(r.data());
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c < 0x80) {
            *o++ = uint8_t(c);
            continue;
        }
        if (pairAt(i)) {
            // Joins the halves again: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        o = PutUTF8(o, c);
    }
    return r;
}

// Reads hex digits after an optional "$" and stops at the first other character, so "$1F" gives
// 31, "12G4" gives 18 and a text without digits 0.
int32_t HexToInt(std::string_view s) {
    size_t i = (!s.empty() && s[0] == '$') ? 1 : 0;
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // Unsigned shifting drops the high bits, so only the last eight digits count; FFFFFFFF
        // comes out as -1.
        v = (v << 4) | d;
    }
    return static_cast<int32_t>(v);
}

}  // namespace orvik

namespace orvik {

// Index is 1-based. Quotes protect delimiters inside a word and stay in the result: word 2 of run
// "a b" c is "a b" with its quotes. Text must not view word, which is cleared first.
bool GetWord(std::string_view text, std::string& word, int index, std::string_view extraDelims) {
    word.clear();
    if (index < 1) return false;
    auto isDelim = [&](char c) {
        return static_cast<unsigned char>(c) <= ' ' || extraDelims.find(c) != std::string_view::npos;
    };
    size_t i = 0;
    const size_t n = text.size();
    for (int count = 1;; ++count) {
        while (i < n && isDelim(text[i])) ++i;
        // Fewer words than asked for: word stays empty.
        if (i >= n) return false;
        const size_t start = i;
        // A closing quote does not end the word, only a delimiter does, so x="a b" is a single
        // word. Delimiters are tested first, so a quote listed in extraDelims separates instead of
        // protecting.
        while (i < n && !isDelim(text[i])) {
            const char c = text[i++];
            if (c == '"' || c == '\'') {
                size_t close = text.find(c, i);
                i = close == std::string_view::npos ? n : close + 1;  // an open quote runs to the end
            }
        }
        if (count == index) {
            word.assign(text.substr(start, i - start));
            return true;
        }
    }
}

}  // namespace orvik
