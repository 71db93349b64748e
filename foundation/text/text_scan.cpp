/*
 * Scans and rewrites byte strings: tokens and words, lines and columns, blanks, searches,
 * bracketed text, delimited lists and small conversions. The work is done on raw bytes; UTF-8
 * matters in a few places, namely the two-byte delimiter signs, the steps inside a token and the
 * caseless search. Two private helpers carry the larger groups: NextTokenIn stands behind the
 * token and word calls, SearchBuffer behind FindInBuffer and FindTextPos. No state is kept between
 * calls, so a caller walking a text holds the pointer or offset and passes it in again. Offsets
 * count bytes from 0 unless a flag asks otherwise.
 */
#include "foundation/text/text_scan.h"

#include "foundation/core/base.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/delimited.h"
#include "foundation/core/helpers.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace orvik {

// The scanners below do not read this string. They test kDefaultAsciiDelims and IsDefaultSign, so
// a delimiter added here has to be added there as well to take effect.
const std::string_view DefaultWordDelims =
    ".,;:\"`\xC2\xB0^!?&,$@\xC2\xA7%#~[](){\xC2\xB4}<>-=+*/\\|''";

namespace {

constexpr size_t NPOS = std::string::npos;

// The single-byte members of DefaultWordDelims; the three two-byte signs are matched apart.
constexpr TCharSet kDefaultAsciiDelims = TCharSet(".,;:\"`^!?&$@%#~[](){}<>-=+*/\\|'");

// A zero byte is neither blank here nor above space in AboveSpace, so loops built on one test or
// the other treat it differently. Bytes from 0x80 up are not blank, whether char is signed or not.
inline bool IsBlank(char c) { return c >= 1 && c <= 32; }
// The cast matters where char is signed: without it the bytes of a multi-byte character would be
// negative and pass for blanks.
inline bool AboveSpace(char c) { return static_cast<unsigned char>(c) > 32; }
inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The three signs share the UTF-8 lead byte 0xC2, so the second byte alone tells them apart. Both
// bytes must match, since 0xC2 also starts many other characters.
inline bool IsDefaultSign(unsigned char lead, unsigned char next) {
    return lead == 0xC2 && (next == 0xB0 || next == 0xA7 || next == 0xB4);
}

// Delimiter length at P; End may be null for a zero-terminated buffer.
size_t DelimLen(const char* p, const char* end, const TCharSet& delims) {
    unsigned char c = *p;
    // Blanks and control bytes delimit whatever set is given, and so does a zero byte.
    if (c <= 32) return 1;
    // A custom set replaces the default one completely, including the two-byte signs; it is
    // matched byte by byte.
    if (!delims.Empty()) return delims.Contains(c) ? 1 : 0;
    if (kDefaultAsciiDelims.Contains(c)) return 1;
    bool hasNext = end ? p + 1 < end : true;  // a zero-terminated buffer has a byte after a non-zero one
    if (hasNext && IsDefaultSign(c, static_cast<unsigned char>(p[1]))) return 2;
    return 0;
}

// Length of a delimiter that ends right before P (0 when none), not reaching before Begin.
size_t DelimLenBefore(const char* p, const char* begin, const TCharSet& delims) {
    if (p <= begin) return 0;
    unsigned char c = p[-1];
    if (c <= 32) return 1;
    if (!delims.Empty()) return delims.Contains(c) ? 1 : 0;
    if (kDefaultAsciiDelims.Contains(c)) return 1;
    // Looks back two bytes only when both lie at or after begin, so a sign cut in half by begin is
    // not taken for a delimiter.
    if (p - 1 > begin && IsDefaultSign(static_cast<unsigned char>(p[-2]), c)) return 2;
    return 0;
}

// A zero byte ends the text even when end is given. The bound is tested first, so the byte at end
// itself is not read.
inline bool More(const char* p, const char* end) { return (!end || p < end) && *p != '\0'; }

// Length in bytes of the character at p. A stray, cut or malformed sequence counts as one byte, so
// a scan still moves on and does not run past the end.
inline size_t Utf8Len(const char* p, const char* end) {
    unsigned char c = *p;
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    for (size_t i = 1; i < n; ++i)
        if (!More(p + i, end) || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return n;
}

// Finds the token at p by growing len until a delimiter or the end; p itself moves only over
// leading blanks. The result is false only when p is null or already at the end. True with len 0
// is possible too, when p stands on a delimiter that is not skipped or when only blanks were left,
// so callers check len.
bool NextTokenIn(const char*& p, const char* end, size_t& len, bool quoted, const TCharSet& delims,
                 bool skipLeading) {
    len = 0;
    if (!p || !More(p, end)) return false;
    char quote = 0;
    while (More(p + len, end)) {
        const char* q = p + len;
        char c = *q;
        // Inside quotes the delimiters lose their meaning, and the quote marks stay in the token:
        // from a"b c",d comes a"b c" with len 6. A quote that is not closed takes the rest of the
        // text.
        if (quote) {
            ++len;
            if (c == quote) quote = 0;
            continue;
        }
        if (DelimLen(q, end, delims)) {
            // This is reached only for delimiters, so with a custom set that lacks the quote marks
            // they are plain characters even when quoted is true.
            if (quoted && (c == '"' || c == '\'')) {
                quote = c;
                ++len;
                continue;
            }
            // Only blanks are skipped, and only before the first byte of the token. Another
            // delimiter at the start ends the token at once with len 0.
            if (IsBlank(c) && len == 0 && skipLeading) {
                ++p;
                continue;
            }
            break;
        }
        len += Utf8Len(q, end);  // a multi-byte character is never split
    }
    return true;
}

// Searches Buf for Pattern from Start (see FindInBuffer); Accept may refuse a match.
size_t SearchBuffer(std::string_view buf, size_t start, unsigned options, std::string_view pattern,
                    const std::function<bool(size_t)>& accept) {
    // The upper bound on start keeps the size subtraction in the downward search from wrapping
    // around.
    if (pattern.empty() || start > buf.size()) return NPOS;
    // Bytes from 0x80 up count as word bytes, so an accented letter next to a match makes it part
    // of a longer word.
    auto isWordByte = [](unsigned char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    };
    auto ok = [&](size_t p) {
        if (options & soWholeWord) {
            if (p > 0 && isWordByte(buf[p - 1])) return false;
            size_t e = p + pattern.size();
            if (e < buf.size() && isWordByte(buf[e])) return false;
        }
        return !accept || accept(p);
    };
    if (options & soDown) {
        auto find = [&](size_t from) -> size_t {
            if (from > buf.size()) return NPOS;
            const void* hit = memmem(buf.data() + from, buf.size() - from, pattern.data(), pattern.size());
            return hit ? static_cast<size_t>(static_cast<const char*>(hit) - buf.data()) : NPOS;
        };
        // A refused match is followed by a search one byte further, not one pattern length, so
        // overlapping candidates are tried too.
        for (size_t p = find(start); p != NPOS; p = find(p + 1))
            if (ok(p)) return p;
        return NPOS;
    }
    // Upwards, start is the limit for the end of a match, not for its beginning. With start 5 and
    // a pattern of 3 bytes the last place tried is 2, covering bytes 2 to 4; below 3 there is no
    // room at all.
    if (start < pattern.size()) return NPOS;
    // At p 0 the loop must stop by itself, because p - 1 would wrap to npos and rfind would start
    // again from the end of the text.
    for (size_t p = buf.rfind(pattern, start - pattern.size()); p != NPOS; p = p ? buf.rfind(pattern, p - 1) : NPOS)
        if (ok(p)) return p;
    return NPOS;
}

// Items of a comma text: commas and runs of blanks separate; a double-quoted item keeps its
// blanks and commas, and two double quotes inside it stand for one.
std::vector<std::string> CommaTextItems(std::string_view s) {
    std::vector<std::string> items;
    size_t i = 0, n = s.size();
    auto skipBlanks = [&] {
        while (i < n && static_cast<unsigned char>(s[i]) <= 32) ++i;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        // A closing quote ends the item even with text right behind it, so "a"b gives the two
        // items a and b.
        if (s[i] == '"') {
            ++i;
            while (i < n) {
                if (s[i] == '"') {
                    if (i + 1 < n && s[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            while (i < n && s[i] != ',' && static_cast<unsigned char>(s[i]) > 32) item += s[i++];
        }
        items.push_back(std::move(item));
        skipBlanks();
        // One comma is used up for each item, which makes empty items visible: a,,b gives a, an
        // empty item and b. A comma at the very end has no item after it to be read by the loop,
        // so the empty one is added here and a, gives two items.
        if (i < n && s[i] == ',') {
            ++i;
            skipBlanks();
            if (i == n) items.emplace_back();
        }
    }
    return items;
}

}  // namespace

// Judges a single byte, so unlike DelimiterLengthAt it cannot recognise the two-byte default
// signs. Use the other one where these count.
bool IsDelimiter(char ch, const TCharSet& delims) {
    if (static_cast<unsigned char>(ch) <= 32) return true;
    return delims.Empty() ? kDefaultAsciiDelims.Contains(ch) : delims.Contains(ch);
}

size_t DelimiterLengthAt(std::string_view s, const TCharSet& delims) {
    if (s.empty()) return 0;
    return DelimLen(s.data(), s.data() + s.size(), delims);
}

// ---- String lists ----------------------------------------------------------------------------

bool ListAddOrReplace(TStringList& list, const std::string& s, TObject* obj, bool noReplace, bool report) {
    // When the result is false, obj was not put into the list and stays with the caller.
    int index = list.IndexOf(s);
    if (index < 0) {
        list.AddObject(s, obj);
        return true;
    }
    if (noReplace) {
        if (report) ShowErrorBox("\"" + s + "\" is already exists.");
        return false;
    }
    // The old object is remembered before the slot is overwritten, because it can be freed only
    // once the list no longer refers to it.
    TObject* old = list.GetObject(index);
    if (!list.GetSorted()) {
        list.Put(index, s);
        list.PutObject(index, obj);
    } else {
        // S compares equal to the item, so it goes back to the same place.
        list.PutObject(index, nullptr);
        // The slot was emptied just before, so Delete meets no object and the old one is left for
        // the single delete below.
        list.Delete(index);
        list.AddObject(s, obj);
    }
    // Passing the object that is already stored must not free it, hence the comparison with obj.
    if (list.OwnsObjects && old && old != obj) delete old;
    return true;
}

// False covers two cases: the string is missing, or it is there without an object. Obj is null in
// both.
bool ListFindObject(const TStringList& list, const std::string& s, TObject*& obj) {
    int index = list.IndexOf(s);
    obj = index >= 0 ? list.GetObject(index) : nullptr;
    return obj != nullptr;
}

// Copies the strings without their objects. The result tells whether source had items, not whether
// dest has some.
bool CopyListStrings(const TStringList& source, TStringList& dest, bool append) {
    if (!append) dest.Clear();
    for (int i = 0; i < source.Count(); ++i) dest.Add(source.Get(i));
    return source.Count() > 0;
}

// ---- Lines and tabs --------------------------------------------------------------------------

std::string LineBreakStr(int kind) {
    // Kind 0 is LF, 2 is CR, and 1 or another value gives CR LF. LineBreakLength has to stay in
    // step with this for kinds 0 to 2.
    if (kind == 0) return "\n";
    if (kind == 2) return "\r";
    return "\r\n";
}

int LineBreakLength(int kind) { return kind == 1 ? 2 : 1; }

std::string LineBreakStrOf(std::string_view text) { return LineBreakStr(DetectLineBreak(text, 1)); }

// Each tab becomes exactly tabWidth spaces whatever its column, so tab stops are not kept: with
// width 4, both a tab after one letter and a tab after three letters give four spaces.
std::string TabsToSpaces(std::string_view s, int tabWidth) {
    if (tabWidth <= 0) tabWidth = 1;
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        if (c == '\t')
            r.append(static_cast<size_t>(tabWidth), ' ');
        else
            r += c;
    }
    return r;
}

// Counter runs down from tabWidth with each space, and tabWidth - counter spaces are pending. A
// full count is written as a tab when the next byte arrives. With width 4, four spaces before x
// become one tab and three stay three spaces.
std::string SpacesToTabs(std::string_view s, int tabWidth) {
    if (tabWidth <= 0) tabWidth = 1;
    std::string r;
    r.reserve(s.size());
    int counter = tabWidth;
    bool afterTab = false;
    for (char c : s) {
        if (counter == 0) {
            r += '\t';
            afterTab = true;
            counter = tabWidth;
        }
        if (c == ' ') {
            --counter;
            continue;
        }
        // What is left over after a tab is rounded to a whole tab or to nothing. With width 4,
        // seven spaces leave 3 pending, more than half, and give two tabs; six leave 2 and give
        // one tab.
        int pending = tabWidth - counter;
        if (pending > 0) {
            if (!afterTab)
                r.append(static_cast<size_t>(pending), ' ');
            else if (pending > tabWidth / 2)
                r += '\t';
            counter = tabWidth;
        }
        r += c;
        afterTab = c == '\t';
    }
    return r;
}

void GetTextLineBounds(std::string_view text, size_t index, std::string& line, char contChar, bool fromLineStart,
                       size_t& startIdx, size_t& endIdx) {
    line.clear();
    startIdx = endIdx = 0;
    // An index at or past the end yields an empty line with both bounds 0, the same bounds as an
    // empty first line.
    if (text.empty() || index >= text.size()) return;
    // A line break continues the line when the nearest non-blank before it is ContChar.
    auto continued = [&](size_t breakAt) {
        if (contChar == '\0') return false;
        // Line breaks are blanks too, so the LF of a CR LF pair looks past the CR to the same
        // character and both bytes get the same answer.
        for (size_t k = breakAt; k-- > 0;)
            if (!IsBlank(text[k])) return text[k] == contChar;
        return false;
    };
    // Without fromLineStart the line begins at index itself. Its end is the offset of the line
    // break, which is not part of the line.
    size_t s = index;
    if (fromLineStart)
        while (s > 0 && (!IsLineBreak(text[s - 1]) || continued(s - 1))) --s;
    size_t e = index;
    while (e < text.size() && (!IsLineBreak(text[e]) || continued(e))) ++e;
    startIdx = s;
    endIdx = e;
    line.assign(text.substr(s, e - s));
}

std::string GetTextLineAt(std::string_view text, size_t pos, bool fromLineStart) {
    std::string line;
    size_t s, e;
    GetTextLineBounds(text, pos, line, '\0', fromLineStart, s, e);
    return line;
}

namespace {
// The text up to its first zero byte.
std::string_view UpToZero(std::string_view text) {
    size_t z = text.find('\0');
    return z == NPOS ? text : text.substr(0, z);
}

// Offset of the next line's start after the line that starts at From, or NPOS for the last line.
size_t NextLineStart(std::string_view t, size_t from) {
    // CR LF and LF CR count as one break, while two equal bytes are two breaks with an empty line
    // between them. A break at the very end opens no further line, so "a" plus LF has one line.
    size_t i = from;
    while (i < t.size() && !IsLineBreak(t[i])) ++i;
    if (i >= t.size()) return NPOS;
    char c = t[i++];
    if (i < t.size() && ((c == '\r' && t[i] == '\n') || (c == '\n' && t[i] == '\r'))) ++i;
    return i < t.size() ? i : NPOS;
}
}  // namespace

bool LineColToCharIndex(std::string_view text, int line, int col, unsigned flags, int& index) {
    index = -1;
    std::string_view t = UpToZero(text);
    if (t.empty()) return false;
    const bool zeroBased = flags & lcZeroBased;
    int lineNo = zeroBased ? 0 : 1;
    size_t start = 0;
    while (lineNo != line) {
        // A line number below the first one is caught here on the first round; otherwise the loop
        // would run on to the end of the text.
        if (lineNo > line) return false;
        start = NextLineStart(t, start);
        if (start == NPOS) return false;
        ++lineNo;
    }
    size_t i = start;
    // A column past the end stops at the line break or the end of the text, and one below the
    // first gives the line start. Neither is an error.
    for (int c = zeroBased ? 0 : 1; c < col && i < t.size() && !IsLineBreak(t[i]); ++c) ++i;
    index = static_cast<int>(i) + ((flags & lcIndexFromOne) ? 1 : 0);
    return true;
}

// x is the column and y the line, so the two change places in the call.
int LineColPointToCharIndex(std::string_view text, int x, int y, unsigned flags) {
    int index;
    return LineColToCharIndex(text, y, x, flags, index) ? index : -1;
}

int LineColPointToCharIndex(std::string_view text, const TPoint& point, unsigned flags) {
    return LineColPointToCharIndex(text, point.X, point.Y, flags);
}

bool CharIndexToLineCol(std::string_view text, int& line, int& col, unsigned flags, int index) {
    line = col = 0;
    std::string_view t = UpToZero(text);
    const int base = (flags & lcIndexFromOne) ? 1 : 0;
    // The first index of the text is valid in either base.
    if (t.empty() || index < base) return false;
    long pos = index - base;  // as an offset
    size_t start = 0;
    int lineNo = 1;
    for (;;) {
        size_t next = NextLineStart(t, start);
        if (next == NPOS) {
            // The offset just after the last byte is still accepted, so a caret at the end of the
            // text has a position.
            if (pos > static_cast<long>(t.size())) return false;
            break;
        }
        // The next line starts after pos, so pos is in this line. A position on a line break
        // therefore belongs to the line it ends.
        if (static_cast<long>(next) > pos) break;
        start = next;
        ++lineNo;
    }
    line = lineNo;
    col = static_cast<int>(pos - static_cast<long>(start)) + 1;
    if (flags & lcZeroBased) {
        --line;
        --col;
    }
    return true;
}

std::string GetLeadingBlanks(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return std::string(s.substr(0, i));
}

// Gives the offset within s, counted from its start and not from pos; the two agree for pos 0. A
// string with nothing but blanks from pos on gives 0, just like one without indent.
size_t IndentWidth(std::string_view s, size_t pos) {
    for (size_t i = pos; i < s.size(); ++i)
        if (!IsBlank(s[i])) return i;
    return 0;
}

// ---- Blanks ----------------------------------------------------------------------------------

size_t NextNonBlankPos(std::string_view s, char& ch, size_t pos, bool after) {
    // Ch is a space when nothing is found, which cannot be mistaken for a hit because a hit is
    // above 32. Zero bytes are stepped over like blanks here.
    ch = ' ';
    size_t from = after ? pos + 1 : pos;
    for (size_t i = from; i < s.size(); ++i) {
        if (AboveSpace(s[i])) {
            ch = s[i];
            return i;
        }
    }
    return NPOS;
}

char FirstNonBlankCharFrom(std::string_view s, size_t pos) {
    char ch;
    NextNonBlankPos(s, ch, pos, false);
    return ch;
}

size_t FirstNonBlankPos(std::string_view s) {
    char ch;
    return NextNonBlankPos(s, ch, 0, false);
}

char FirstNonBlankChar(std::string_view s) { return FirstNonBlankCharFrom(s, 0); }

size_t PrevNonBlankPos(std::string_view s, char& ch, size_t pos, bool before) {
    ch = ' ';
    if (s.empty()) return NPOS;
    // A pos past the end becomes the last byte before the step for before is taken. An empty
    // string had to leave earlier, as size - 1 would wrap.
    if (pos >= s.size()) pos = s.size() - 1;
    if (before) {
        if (pos == 0) return NPOS;
        --pos;
    }
    for (size_t i = pos + 1; i-- > 0;) {
        if (AboveSpace(s[i])) {
            ch = s[i];
            return i;
        }
    }
    return NPOS;
}

const char* NextNonBlankChar(const char* p, size_t maxCount) {
    if (!p) return nullptr;
    // The bound is inclusive: with maxCount 0 the byte at p is still looked at, so up to maxCount
    // + 1 bytes are read. A zero byte ends the search earlier.
    for (size_t k = 0; k <= maxCount; ++k) {
        if (p[k] == '\0') return nullptr;
        if (AboveSpace(p[k])) return p + k;
    }
    return nullptr;
}

char NextNonBlank(const char*& q, const char* p, size_t maxCount) {
    q = NextNonBlankChar(p, maxCount);
    return q ? *q : '\0';
}

bool IsNextNonBlank(const char* p, char ch) {
    // One below the largest size_t, since with the inclusive bound the largest value itself would
    // make the loop condition true for every k.
    const char* q = NextNonBlankChar(p, static_cast<size_t>(-2));
    return q && *q == ch;
}

// Starts with the byte before p, not with p itself, and gives up at a zero byte or once begin has
// been tested.
const char* PrevNonBlankChar(const char* p, const char* begin) {
    if (!p || !begin) return nullptr;
    for (const char* q = p; q > begin;) {
        --q;
        if (*q == '\0') return nullptr;
        if (AboveSpace(*q)) return q;
    }
    return nullptr;
}

char PrevNonBlank(const char*& q, const char* p, const char* begin) {
    q = PrevNonBlankChar(p, begin);
    return q ? *q : '\0';
}

bool IsPrevNonBlank(const char* p, const char* begin, char ch) {
    const char* q = PrevNonBlankChar(p, begin);
    return q && *q == ch;
}

bool PrevNonBlankOffset(const char* p, size_t len, int& offset) {
    offset = -1;
    if (!p) return false;
    // The usable length is found first, so bytes behind a zero are ignored, and then the buffer is
    // searched backwards for its last non-blank.
    size_t n = 0;
    while (n < len && p[n] != '\0') ++n;
    while (n > 0) {
        --n;
        if (AboveSpace(p[n])) {
            offset = static_cast<int>(n);
            return true;
        }
    }
    return false;
}

// A null or empty buffer is blank, and a zero byte ends the check. IsBlankStr differs there: it
// takes a zero byte inside the string for content.
bool IsBlankBuf(const char* p, size_t len) {
    if (!p) return true;
    for (size_t k = 0; k < len && p[k] != '\0'; ++k)
        if (!IsBlank(p[k])) return false;
    return true;
}

bool IsBlankStr(std::string_view s) {
    for (char c : s)
        if (!IsBlank(c)) return false;
    return true;
}

// Every run of blanks, line breaks included, becomes one space. Runs at the start and end are
// shortened as well but not removed.
std::string CollapseWhitespace(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    bool inRun = false;
    for (char c : s) {
        if (IsBlank(c)) {
            if (!inRun) r += ' ';
            inRun = true;
        } else {
            r += c;
            inRun = false;
        }
    }
    return r;
}

// Replaces byte for byte, so the length stays the same and offsets into s remain valid for the
// result.
std::string ReplaceCharSet(std::string_view s, const TCharSet& chars) {
    std::string r(s);
    for (char& c : r)
        if (chars.Contains(c)) c = ' ';
    return r;
}

const char* MatchIgnoringBlanks(const char* p, std::string_view text) {
    if (!p) return nullptr;
    size_t k = 0;
    while (k < text.size()) {
        char c = *p;
        if (c == '\0') return nullptr;
        // The exact comparison comes first, so a blank that text asks for is matched and not
        // skipped. Extra blanks in p are passed over, even before the first character: "b e g"
        // matches "beg", and the result points just behind the g.
        if (c == text[k]) {
            ++k;
            ++p;
        } else if (IsBlank(c)) {
            ++p;
        } else {
            return nullptr;
        }
    }
    return p;
}

// ---- Searching -------------------------------------------------------------------------------

const char* StrPosNth(const char* sub, const char* s, int n) {
    // An empty sub is refused because strstr would find it at every place. Matches may overlap:
    // the second "aa" in "aaaa" is at offset 1.
    if (!sub || !s || !*sub || n < 1) return nullptr;
    const char* p = std::strstr(s, sub);
    while (p && --n > 0) p = std::strstr(p + 1, sub);
    return p;
}

size_t PosNth(std::string_view sub, std::string_view s, int n) {
    if (sub.empty() || n < 1) return NPOS;
    size_t p = s.find(sub);
    while (p != NPOS && --n > 0) p = s.find(sub, p + 1);
    return p;
}

// If len is greater than the length of name, strncmp compares the closing zero too, so name then
// matches only at the very end of the text.
const char* StrLPos(const char* p, const char* name, size_t len) {
    if (!p || !name || len == 0) return nullptr;
    for (const char* q = p; *q; ++q)
        if (std::strncmp(q, name, len) == 0) return q;
    return nullptr;
}

const char* StrScanSet(const char* p, const TCharSet& chars) {
    if (!p) return nullptr;
    for (const char* q = p; *q; ++q)
        if (chars.Contains(*q)) return q;
    return nullptr;
}

bool FindCharIn(size_t& pos, char ch, std::string_view s) {
    pos = s.find(ch);
    return pos != NPOS;
}

size_t PosOfAnyChar(std::string_view s, std::string_view chars) { return s.find_first_of(chars); }

size_t PosInLowerCase(std::string_view sub, std::string_view s) {
    if (sub.empty()) return NPOS;
    return LowerCase(s).find(sub);
}

// P is both input and result: it goes in as the buffer and comes back as the match, or null when
// there is none. An empty pattern matches at the start.
bool FindStrInBuf(const char* pattern, const char*& p, unsigned options, size_t maxCount) {
    if (!pattern || !p) return false;
    const char* text = p;
    p = nullptr;
    const size_t plen = std::strlen(pattern);
    if (plen == 0) {
        p = text;
        return true;
    }
    for (size_t start = 0; start < maxCount && text[start] != '\0'; ++start) {
        size_t i = start, k = 0;
        while (k < plen && i < maxCount && text[i] != '\0') {
            char c = text[i];
            if (c == pattern[k]) {
                ++i;
                ++k;
            } else if ((options & fsSkipBlanks) && k > 0 && IsBlank(c) &&
                       static_cast<unsigned char>(pattern[k]) >= 32) {
                ++i;
            } else {
                break;
            }
        }
        if (k == plen) {
            p = text + start;
            return true;
        }
    }
    return false;
}

bool FindInBuffer(std::string_view buf, size_t start, unsigned options, size_t& found, std::string_view pattern) {
    found = NPOS;
    // Only the case-sensitive search is available at this level. FindTextPos deals with the other
    // case itself and does not come here for it.
    if (!(options & soMatchCase)) throw Exception("ToDo: pch_Search(not soMatchCase) - utf8");
    found = SearchBuffer(buf, start, options, pattern, nullptr);
    return found != NPOS;
}

bool FindTextPos(std::string_view s, std::string_view pattern, size_t start, unsigned options, size_t& pos) {
    pos = NPOS;
    if (options & soMatchCase) return FindInBuffer(s, start, options, pos, pattern);
    if (pattern.empty() || start > s.size()) return false;
    // Matches are found in the lower-cased text and mapped back; a match must cover whole
    // characters of S.
    std::vector<size_t> map;
    std::string lower = LowerCaseUTF8Mapped(s, map);
    std::string lowPattern = LowerCaseUTF8(pattern);
    // Start is an offset into s and must be turned into one in the lowered text: the first place
    // whose origin is at or after start. An empty map means the offsets are the same in both.
    size_t from = start;
    if (!map.empty()) {
        from = 0;
        while (from < map.size() && (map[from] == NPOS || map[from] < start)) ++from;
        if (from >= map.size()) from = lower.size();
    }
    // npos in the map marks a place that is not the start of a character in s. The end of the
    // match is looked up as well and may equal lower.size(), so the map needs an entry for that
    // place too.
    auto whole = [&](size_t p) { return map.empty() || (map[p] != NPOS && map[p + lowPattern.size()] != NPOS); };
    size_t f = SearchBuffer(lower, from, options | soMatchCase, lowPattern, whole);
    if (f == NPOS) return false;
    // Back to an offset in s. The accept test has already made sure that it is not npos.
    pos = map.empty() ? f : map[f];
    return true;
}

TScanResult ScanForCharSet(size_t& pos, std::string_view text, const TCharSet& targetChars,
                           const TCharSet& stopChars, bool backward) {
    const size_t n = text.size();
    if (n == 0) return TScanResult::None;
    if (!backward) {
        if (pos >= n) return TScanResult::None;
        for (size_t i = pos; i < n; ++i) {
            // Pos follows each byte tested, so after None it stands on the last byte looked at, or
            // is unchanged if there was none.
            pos = i;
            // The stop set is tested first, so a character in both sets stops the scan.
            if (stopChars.Contains(text[i])) return TScanResult::Stopped;
            if (targetChars.Contains(text[i])) return TScanResult::Found;
        }
        return TScanResult::None;
    }
    if (pos == 0) return TScanResult::None;
    // Backwards the byte at pos is not tested; the scan begins just before it. Forward and
    // backward scans from the same pos therefore split the text without overlap.
    if (pos > n) pos = n;
    for (size_t i = pos; i-- > 0;) {
        pos = i;
        if (stopChars.Contains(text[i])) return TScanResult::Stopped;
        if (targetChars.Contains(text[i])) return TScanResult::Found;
    }
    return TScanResult::None;
}

TScanResult ScanStrForCharSet(std::string_view s, size_t& pos, const TCharSet& targetChars, bool backward,
                              const TCharSet& stopChars) {
    return ScanForCharSet(pos, s, targetChars, stopChars, backward);
}

// Finds an innermost pair and sets endIdx one past the closer. Forwards, a new opener replaces the
// earlier one: "(a(b)" from 0 gives 2 and 5. On false the bounds may have been changed and mean
// nothing.
bool FindCharPair(size_t& startIdx, size_t& endIdx, std::string_view text, size_t pos, char closeCh, char openCh,
                  bool backward) {
    startIdx = endIdx = pos;
    const size_t n = text.size();
    bool first = false;
    if (!backward) {
        for (size_t i = pos; i < n; ++i) {
            char c = text[i];
            if (!first) {
                if (c == openCh) {
                    startIdx = i;
                    first = true;
                }
            } else if (c == closeCh) {
                endIdx = i + 1;
                return true;
            } else if (c == openCh) {
                startIdx = i;
            }
        }
        return false;
    }
    // Backwards the roles change: the nearest closer before pos is taken, a further closer on the
    // way replaces it, and the first opener after that ends the search.
    for (size_t i = std::min(pos, n); i-- > 0;) {
        char c = text[i];
        if (!first) {
            if (c == closeCh) {
                endIdx = i + 1;
                first = true;
            }
        } else if (c == openCh) {
            startIdx = i;
            return true;
        } else if (c == closeCh) {
            endIdx = i + 1;
        }
    }
    return false;
}

char ClosingBracket(char ch) {
    switch (ch) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        default: return '\0';
    }
}

// ---- Tokens, words and enclosed text ---------------------------------------------------------

bool NextToken(const char*& p, size_t& len, bool quoted, const TCharSet& delims, bool skipLeading) {
    // Without an end pointer the text must be zero-terminated. The call does not step past the
    // token, so the caller adds len to p before the next one.
    return NextTokenIn(p, nullptr, len, quoted, delims, skipLeading);
}

void GetFirstToken(const std::string& text, std::string& token, size_t& offset, const TCharSet& delims,
                   bool skipLeading, bool quoted) {
    token.clear();
    offset = 0;
    const char* p = text.c_str();
    size_t len;
    if (NextToken(p, len, quoted, delims, skipLeading)) {
        token.assign(p, len);
        // An empty token reports offset 0, even if blanks were skipped to reach it.
        offset = len ? static_cast<size_t>(p - text.c_str()) : 0;
    }
}

bool GetNthToken(const std::string& text, std::string& token, int n, const TCharSet& delims) {
    token.clear();
    if (n < 1) return false;
    const char* p = text.c_str();
    size_t len = 0;
    for (int k = 1; k <= n; ++k) {
        // Moves to the end of the last token; the blanks behind it are skipped as leading ones in
        // the next call. In "ab cd" with n 2, p goes on by 2 and the token found is cd.
        if (k > 1) p += len;
        if (!NextToken(p, len, true, delims, true)) return false;
    }
    token.assign(p, len);
    return !token.empty();
}

// Startpos goes in as a caret between bytes and comes back as the start of the word. A word counts
// when the caret is inside it or at either edge: in "foo bar", caret 5 gives bar with bounds 4 and
// 7.
bool GetWordAtPos(const std::string& s, size_t& startPos, size_t& endPos, std::string& word, const TCharSet& delims,
                  bool lineMode) {
    word.clear();
    endPos = startPos;
    if (s.empty() || startPos > s.size()) return false;
    const size_t caret = startPos;
    const char* base = s.c_str();
    const char* end = base + s.size();
    // The word's left bound: after the nearest delimiter before the caret (a line break in line mode).
    size_t ws = 0;
    for (size_t i = caret; i > 0; --i) {
        // Line mode honours quotes, and whether the caret is inside a quoted part is known only by
        // reading from the start of the line.
        if (lineMode ? IsLineBreak(s[i - 1]) : DelimLenBefore(base + i, base, delims) > 0) {
            ws = i;
            break;
        }
    }
    const char* p = base + ws;
    for (;;) {
        const char* q = p;
        size_t len;
        // Blanks are skipped only while p is before the caret. Once it is at the caret, a blank
        // there means that no word touches it.
        if (!NextTokenIn(q, end, len, lineMode, delims, static_cast<size_t>(p - base) < caret)) return false;
        size_t ts = static_cast<size_t>(q - base), te = ts + len;
        if (ts > caret) return false;
        if (te >= caret) {
            word.assign(s, ts, len);
            startPos = ts;
            endPos = te;
            return !word.empty();
        }
        // Go on after the delimiter that ended the token.
        p = base + te;
        if (!More(p, end)) return false;
        // Steps over a two-byte sign as a whole, and by at least one byte so that the loop makes
        // progress.
        p += std::max<size_t>(1, DelimLen(p, end, delims));
    }
}

bool PrevWordStart(const char*& p, size_t& len, const char* begin, const TCharSet& delims) {
    len = 0;
    if (!p || !begin) return false;
    const char* q = p;
    while (q > begin) {
        size_t dl = DelimLenBefore(q, begin, delims);
        if (dl) {
            // Delimiters are passed over until the first word byte has been counted; after that
            // the next one ends the word. From the end of "foo, bar," p comes to 5 with len 3.
            if (len > 0) break;
            q -= dl;
            continue;
        }
        --q;
        ++len;
    }
    // P is moved even when no word was found; it then equals begin, or stays as it was if it was
    // not beyond begin.
    p = q;
    return len > 0;
}

bool ExtractEnclosedFrom(const char*& p, char open, char close, std::string& s) {
    s.clear();
    if (!p) return false;
    const char* q = p;
    while (IsBlank(*q)) ++q;
    // The opener must be the first non-blank character. An opener given as zero is refused, since
    // it would match the end of the text.
    if (*q != open || *q == '\0') return false;
    const char* start = ++q;
    while (*q != '\0' && *q != close) ++q;
    if (*q == '\0') return false;
    s.assign(start, q);
    // P moves past the closer only on success, so after a failure the caller can try something
    // else from the same place.
    p = q + 1;
    return true;
}

const char* ExtractEnclosed(char open, char close, const char* p, std::string& s) {
    const char* q = p;
    return ExtractEnclosedFrom(q, open, close, s) ? q : nullptr;
}

bool ExtractBetweenChars(std::string_view s, std::string& text, char openCh, char closeCh, size_t pos, bool backward,
                         bool excludeDelims) {
    text.clear();
    size_t st, en;
    if (!FindCharPair(st, en, s, pos, closeCh, openCh, backward)) return false;
    if (excludeDelims)
        text.assign(s.substr(st + 1, en - st - 2));
    else
        text.assign(s.substr(st, en - st));
    return true;
}

bool ExtractBetweenDelims(std::string_view s, std::string& text, size_t pos, const TCharSet& delims,
                          const TCharSet& closeDelims) {
    text.clear();
    size_t a = pos;
    // A delimiter missing on either side is replaced by the start or end of s. In "a=bc;d" with =
    // and ; as delimiters, pos 3 finds them at 1 and 4 and gives bc.
    size_t from = ScanStrForCharSet(s, a, delims, true) == TScanResult::Found ? a + 1 : 0;
    size_t b = pos;
    size_t to = ScanStrForCharSet(s, b, closeDelims.Empty() ? delims : closeDelims, false) == TScanResult::Found
                    ? b
                    : s.size();
    if (to > from) text.assign(s.substr(from, to - from));
    return !text.empty();
}

std::string RemoveOuterChars(std::string_view s, char first, char last) {
    if (s.empty()) return {};
    bool f = s.front() == first, l = s.back() == last;
    // A single character would otherwise be counted at both ends, and the length below would wrap.
    if (s.size() == 1) return (f || l) ? std::string() : std::string(s);
    return std::string(s.substr(f ? 1 : 0, s.size() - (f ? 1 : 0) - (l ? 1 : 0)));
}

std::string RemoveOuterChar(std::string_view s, char ch) { return RemoveOuterChars(s, ch, ch); }

void LowerCaseTagNames(std::string& s) {
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        // Text starting with <! or <? is left alone, so comments, declarations and processing
        // instructions keep their case.
        if (s[i] != '<' || i + 1 >= n || s[i + 1] == '!' || s[i + 1] == '?') continue;
        size_t j = i + 1;
        // Stops at the first blank or >, which leaves attributes unchanged. The slash of a closing
        // tag is passed through, so </DIV> becomes </div>.
        for (; j < n && AboveSpace(s[j]) && s[j] != '>'; ++j) s[j] = AsciiLower(s[j]);
        i = j - 1;
    }
}

std::string StripTags(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '<') {
            r += s[i];
            continue;
        }
        size_t gt = s.find('>', i + 1);
        // A < without a later > drops the rest of the text. A > outside a tag is kept.
        if (gt == NPOS) break;
        i = gt;
    }
    return r;
}

// ---- Delimited item lists --------------------------------------------------------------------

bool ListHasItem(std::string_view list, std::string_view item, std::string_view delims) {
    auto g = NewDelimStringGetter(list, delims, 0);
    std::string part;
    while (g->Next(part))
        if (part == item) return true;
    return false;
}

void IncludeListItemVar(std::string& list, std::string_view item, std::string_view delims) {
    // The comparison is exact, including case, so an item that differs only in case is added
    // beside the present one.
    if (!ListHasItem(list, item, delims)) AppendWithSeparator(list, item, delims);
}

std::string IncludeListItem(std::string_view list, std::string_view item, std::string_view delims) {
    std::string r(list);
    IncludeListItemVar(r, item, delims);
    return r;
}

// Removes every item equal to item and joins the others again with the complete delims string as
// separator.
std::string ExcludeListItem(std::string_view list, std::string_view item, std::string_view delims) {
    std::vector<std::string> parts;
    SplitStr(list, delims, parts);
    std::string r;
    bool first = true;
    for (const std::string& p : parts) {
        if (p == item) continue;
        if (!first) r.append(delims);
        r.append(p);
        first = false;
    }
    return r;
}

// Counts what the getter yields and gives 0 when that is nothing, whereas SplitStr then reports
// one part.
size_t CountListItems(std::string_view list, std::string_view delims) {
    auto g = NewDelimStringGetter(list, delims, 0);
    std::string part;
    size_t n = 0;
    while (g->Next(part)) ++n;
    return n;
}

// Delims is a set of single characters, and just one of them is removed with the token: "a;;b"
// gives a and leaves ";b", so the next call gives an empty token. Without a delimiter the whole of
// s is the token.
void CutToken(std::string& s, std::string_view delims, std::string& token) {
    size_t p = PosOfAnyChar(s, delims);
    if (p == NPOS) {
        token = std::move(s);
        s.clear();
        return;
    }
    token.assign(s, 0, p);
    s.erase(0, p + 1);
}

void SplitStrWithPos(std::string_view s, std::string_view delims, std::vector<std::string>& parts,
                     std::vector<size_t>& positions, std::string_view quoteChars, uint8_t options) {
    parts.clear();
    positions.clear();
    // dsPlain is decided by whether quoteChars is empty, whatever options says about it; the other
    // option bits are passed on.
    uint8_t flags = quoteChars.empty() ? uint8_t(options | dsPlain) : uint8_t(options & ~dsPlain);
    auto g = NewDelimStringGetter(s, delims, flags);
    std::string part;
    while (g->Next(part)) {
        parts.push_back(part);
        positions.push_back(g->PartStart());
    }
    // There is at least one part in the result: when the getter yields nothing, s itself is the
    // part at position 0. Parts and positions keep the same length and order.
    if (parts.empty()) {
        parts.emplace_back(s);
        positions.push_back(0);
    }
}

void SplitStr(std::string_view s, std::string_view delims, std::vector<std::string>& parts,
              std::string_view quoteChars, uint8_t options) {
    std::vector<size_t> positions;
    SplitStrWithPos(s, delims, parts, positions, quoteChars, options);
}

// ---- Filling and conversions -----------------------------------------------------------------

std::string PadChars(char ch, std::string_view s, size_t width, int align) {
    // Longer text is returned whole and not cut. Width counts bytes, so a multi-byte character
    // uses up more than one.
    if (s.size() >= width) return std::string(s);
    size_t missing = width - s.size();
    if (align == 1) return std::string(missing, ch) + std::string(s);
    if (align == 2) return std::string(s) + std::string(missing, ch);
    // Any align other than 1 or 2 centres the text: "ab" at width 6 gets two fill characters on
    // each side.
    std::string side(missing / 2, ch);
    return side + std::string(s) + side;
}

std::string PadSpaces(std::string_view s, size_t width, int align) { return PadChars(' ', s, width, align); }

std::string ByteListToHex(std::string_view list) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (const std::string& raw : CommaTextItems(list)) {
        std::string item = Trim(raw);
        // One item that is no integer makes the whole result empty, not just shorter.
        if (!IsInteger(item)) return {};
        // Only the low byte is kept, so 266 is written as 0A, the same as 10.
        unsigned v = static_cast<unsigned>(std::stol(item)) & 0xFF;
        r += hex[v >> 4];
        r += hex[v & 15];
    }
    return r;
}

std::string HexToByteList(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = AsciiLower(c);
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string r;
    // Reads pairs of digits, so "0AFF" gives 10,255. A single digit left at the end is ignored,
    // while a pair with a non-hex character makes the whole result empty.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        if (!r.empty()) r += ',';
        r += std::to_string(hi * 16 + lo);
    }
    return r;
}

std::string DefaultIfEmpty(std::string_view s, std::string_view def) { return std::string(s.empty() ? def : s); }

}  // namespace orvik
