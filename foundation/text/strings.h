// The common text toolbox: cutting, searching, affixes, case-insensitive tests, appending,
// splitting, replacing and a few conversions on UTF-8 byte strings.
//
// Positions are 0-based byte offsets; std::string::npos means "none". Case-insensitive UTF-8
// tests use the Unicode root-locale lower-case mapping (no language rules). "Trimming" removes
// bytes below 33 (control characters and the space).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

// A set of byte values.
class TCharSet {
public:
    constexpr TCharSet() = default;
    constexpr TCharSet(std::string_view chars) { for (unsigned char c : chars) Include(c); }
    constexpr TCharSet(const char* chars) : TCharSet(std::string_view(chars)) {}
    static constexpr TCharSet Range(unsigned char lo, unsigned char hi) {
        TCharSet r;
        for (unsigned c = lo; c <= hi; ++c) r.Include(static_cast<unsigned char>(c));
        return r;
    }
    constexpr void Include(unsigned char c) { FBits[c >> 6] |= uint64_t(1) << (c & 63); }
    constexpr void Exclude(unsigned char c) { FBits[c >> 6] &= ~(uint64_t(1) << (c & 63)); }
    constexpr bool Contains(unsigned char c) const { return (FBits[c >> 6] >> (c & 63)) & 1; }
    constexpr bool Contains(char c) const { return Contains(static_cast<unsigned char>(c)); }
    constexpr bool Empty() const { return !(FBits[0] | FBits[1] | FBits[2] | FBits[3]); }
    constexpr TCharSet operator+(const TCharSet& o) const {
        TCharSet r = *this;
        for (int i = 0; i < 4; ++i) r.FBits[i] |= o.FBits[i];
        return r;
    }

private:
    uint64_t FBits[4]{};
};

// ---- Trimming (bytes below 33) -------------------------------------------------------------
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// ---- Cutting at a delimiter ------------------------------------------------------------------
// The working copy is S, trimmed at both ends when Trim. The before-part is the working copy up to
// the delimiter (end-trimmed when Trim), the whole copy when the delimiter is absent; the
// after-part follows the delimiter (start-trimmed when Trim), empty when it is absent. FromEnd
// cuts at the last occurrence. An empty delimiter counts as absent.
std::string GetStrBefore(std::string_view s, std::string_view delim, bool fromEnd = false, bool trim = false);
std::string GetStrBeforeChar(std::string_view s, char delim, bool fromEnd = false, bool trim = false);
std::string GetStrBeforeCharSet(std::string_view s, const TCharSet& delims, bool fromEnd = false,
                                bool trim = false);
std::string GetStrAfter(std::string_view s, std::string_view delim, bool fromEnd = false, bool trim = false);
std::string GetStrAfterChar(std::string_view s, char delim, bool fromEnd = false, bool trim = false);
void SplitAtStr(std::string_view s, std::string& left, std::string& right, std::string_view delim,
                bool fromEnd = false, bool trim = false);
void SplitAtChar(std::string_view s, std::string& left, std::string& right, char delim, bool fromEnd = false,
                 bool trim = false);

// ---- Searching and counting ------------------------------------------------------------------
size_t LastPos(std::string_view subStr, std::string_view s);     // npos when absent or SubStr empty
size_t LastPosChar(char ch, std::string_view s);
size_t PosOfCharSet(const TCharSet& set, std::string_view s, size_t start = 0);
size_t PosIgnoreCase(std::string_view subStr, std::string_view s);  // ASCII folding; npos for empty SubStr
// Case-insensitive UTF-8 search. The result is an offset into the original S; MatchLen (when
// given) receives the byte length of the match in S, which may differ from SubStr's length. A
// match must cover whole characters of S.
size_t PosTextUTF8(std::string_view subStr, std::string_view s, size_t start = 0, size_t* matchLen = nullptr);
size_t CountSubStr(std::string_view subStr, std::string_view s);  // non-overlapping; a zero byte ends S
size_t CountChar(char ch, std::string_view s);
char CharAt(std::string_view s, size_t pos);  // '\0' outside S
char LastChar(std::string_view s);            // '\0' for an empty S

// ---- Prefixes, suffixes, equality ------------------------------------------------------------
bool StartsWith(std::string_view prefix, std::string_view s);
bool EndsWith(std::string_view suffix, std::string_view s);
bool StartsWithIgnoreCase(std::string_view prefix, std::string_view s);  // ASCII folding
bool EndsWithIgnoreCase(std::string_view suffix, std::string_view s);
bool StartsWithUTF8(std::string_view prefix, std::string_view s);
bool EndsWithUTF8(std::string_view suffix, std::string_view s);
bool StartsWithUTF8IgnoreCase(std::string_view prefix, std::string_view s);
bool EndsWithUTF8IgnoreCase(std::string_view suffix, std::string_view s);
bool SameStr(std::string_view a, std::string_view b);
bool SameStrUTF8(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);  // ASCII folding
bool SameTextUTF8(std::string_view a, std::string_view b);
int CompareStrUTF8(std::string_view a, std::string_view b);   // byte order: <0, 0, >0
int CompareTextUTF8(std::string_view a, std::string_view b);  // order of the lower-cased texts
std::string LowerCaseUTF8(std::string_view s);
// LowerCaseUTF8 with a map back to S: ToSource[i] is the offset in S of offset i of the result
// (size result + 1), npos where i falls inside a character whose byte length changed. ToSource is
// left empty when every offset maps to itself.
std::string LowerCaseUTF8Mapped(std::string_view s, std::vector<size_t>& toSource);
std::string UpperCaseUTF8(std::string_view s);
std::string LowerCase(std::string_view s);  // ASCII letters only
// The byte C with an ASCII capital made lower case.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
constexpr unsigned char AsciiLower(unsigned char c) { return (unsigned char)AsciiLower(char(c)); }
std::string UpperCase(std::string_view s);  // ASCII letters only

// ---- Affix editing ---------------------------------------------------------------------------
std::string EnsurePrefix(std::string_view s, std::string_view affix, bool caseSensitive = true);
std::string EnsureSuffix(std::string_view s, std::string_view affix, bool caseSensitive = true);
std::string RemovePrefix(std::string_view s, std::string_view affix, bool caseSensitive = true);
std::string RemoveSuffix(std::string_view s, std::string_view affix, bool caseSensitive = true);

// ---- Character classes -----------------------------------------------------------------------
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsDigits(std::string_view s);         // not empty, only 0-9
bool IsDigitsAndDots(std::string_view s);  // not empty, only 0-9 and '.'
bool AllCharsInSet(std::string_view s, const TCharSet& set);  // not empty, every byte in Set
bool IsInteger(std::string_view s);  // optional sign and decimal digits within 32-bit signed range

// ---- Trimming and cleaning -------------------------------------------------------------------
std::string TrimChars(std::string_view s, std::string_view chars);
std::string TrimRightChars(std::string_view s, std::string_view chars);
// Deletes the leading bytes of S that are in Chars, and those below 33 unless OnlyChars (an empty
// Chars means the bytes below 33). Adds the number deleted to Pos; true when S is still not empty.
bool SkipLeadingChars(std::string& s, size_t& pos, std::string_view chars, bool onlyChars = false);
std::string RemoveWhiteSpace(std::string_view s);
// Encloses S in Open..Close ('\0' Close = Open). Unless Always, an already enclosed S is kept and
// a lone Open character gets its partner.
std::string EncloseStr(std::string_view s, char open, char close = '\0', bool always = false);
std::string QuoteIfHasSpaces(std::string_view s);

// ---- Appending with a separator --------------------------------------------------------------
// Empty S becomes Part; an empty Part changes nothing; the separator is left out when S already
// ends with it (UTF-8 ignore case).
void AppendWithSeparator(std::string& s, std::string_view part, std::string_view sep);
void AppendWithSeparatorChar(std::string& s, std::string_view part, char sep);
std::string JoinWithSeparator(std::string_view a, std::string_view b, std::string_view sep);
std::string JoinWithSeparatorChar(std::string_view a, std::string_view b, char sep);

// ---- Splitting -------------------------------------------------------------------------------
// Parts between occurrences of Sep, empty parts included; an empty S gives one empty part. With
// Trim each part loses leading and trailing bytes 1..32 (a zero byte is kept).
std::vector<std::string> SplitToArray(std::string_view s, char sep, bool trim = false);
// Cuts S at the first Delims[0], then at the first Delims[1] after it, and so on, giving
// Delims.size() + 1 parts (trimmed when Trim). False when a delimiter is missing (the parts before
// it are filled, the later ones stay empty); false and no parts for empty Delims.
bool SplitByDelimSequence(std::string_view s, std::string_view delims, std::vector<std::string>& parts,
                          bool trim = false);

// ---- Other routines --------------------------------------------------------------------------
// Bytes From .. To-1 (From .. To with IncludeTo), clamped to S.
std::string CopyFromTo(std::string_view s, size_t from, size_t to, bool includeTo = false);
// At most Len bytes (UTF-16 units) of Buffer, ending before the first zero; empty for Len <= 0
// or a null Buffer. The UTF-16 form returns UTF-8.
std::string BufToStr(const char* buffer, ptrdiff_t len);
std::string WideBufToStr(const char16_t* buffer, ptrdiff_t len);
// Style of the first line end: 0 = LF, 1 = CR LF, 2 = CR; Default when there is none. A zero
// byte ends the text.
int DetectLineBreak(std::string_view text, int defaultStyle);

enum : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces the first (rfReplaceAll: every) occurrence of Old; with rfIgnoreCase matching is
// UTF-8 case-insensitive and the matched characters of S are what is replaced. An empty Old
// replaces nothing.
std::string StringReplaceUTF8(std::string_view s, std::string_view oldStr, std::string_view newStr,
                              unsigned flags);
// Character (code point) based editing; CharIndex is 0-based and counts characters.
void ReplaceRangeUTF8(std::string_view newStr, std::string& s, size_t charIndex, size_t charCount);
std::string InsertUTF8(std::string_view sub, std::string_view s, size_t charIndex);  // appends past the end
size_t LengthUTF8(std::string_view s);  // number of characters (lead bytes)

// Len characters from "qwertyuiopasdfghjklzxcvbnm_098765432" (upper-cased when UpperCase). The
// generator is seeded once, so calls in quick succession differ.
std::string RandomString(size_t len, bool upperCase = false);

std::string IncludeTrailingSlash(std::string_view s);
std::string BackslashesToSlashes(std::string_view s);
std::string SlashesToBackslashes(std::string_view s);
inline std::string PathToBackslashes(std::string_view s) { return SlashesToBackslashes(s); }

// Ill-formed input becomes U+FFFD.
std::u16string UTF8ToWide(std::string_view s);
std::string WideToUTF8(std::u16string_view s);

// Reads hexadecimal digits after an optional '$' up to the first other character; 0 for none.
// Only the last 8 digits count.
int32_t HexToInt(std::string_view s);

// Appends the UTF-8 bytes of code point Cp.
void AppendUTF8(std::string& out, uint32_t cp);

// The Index-th word of Text (counted from 1). Words are separated by blanks and control
// characters and by any character of ExtraDelims; a text in double or single quotes belongs to
// its word whole, quotes included. False (and an empty Word) when Text has no such word.
bool GetWord(std::string_view text, std::string& word, int index, std::string_view extraDelims = {});

}  // namespace orvik
