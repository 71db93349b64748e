/*
 * Builds and takes apart URLs in passes over the bytes of a text. Two character sets decide what
 * stays unescaped: a narrow one for paths made from file names, and a wider one that also admits
 * "#", "?", brackets and the backslash for UrlEncode, whose input may already be a URL. For the
 * same reason UrlEncode steps over whole escapes, while FileNameToURL escapes every "%" of a plain
 * name. UrlDecode appends raw bytes for "%xx" and a whole UTF-8 character for "%uxxxx".
 */
#include "foundation/text/url_text.h"

#include "foundation/text/strings.h"

#include <cstdint>

namespace orvik {

namespace {

constexpr size_t NPOS = std::string::npos;
const char kHex[] = "0123456789abcdef";

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "%" is not in the set: UrlEncode looks for a whole escape first, so a "%" that gets this far
// stands alone and becomes "%25".
bool IsUrlSafe(unsigned char c) {
    static constexpr TCharSet safe = TCharSet("!#$&'()*+,-./:;=?@[\\]_~") + TCharSet::Range('0', '9') +
                                     TCharSet::Range('A', 'Z') + TCharSet::Range('a', 'z');
    return safe.Contains(c);
}

// Characters that may stand unescaped in the path of a file URL.
bool IsPathChar(unsigned char c) {
    static constexpr TCharSet ok = TCharSet("-._~!$&'()*+,;=:@/") + TCharSet::Range('0', '9') +
                                   TCharSet::Range('A', 'Z') + TCharSet::Range('a', 'z');
    return ok.Contains(c);
}

// Length of an escape at S[i] ("%xx" or "%uxxxx"), 0 when there is none.
size_t EscapeLenAt(std::string_view s, size_t i) {
    if (s[i] != '%') return 0;
    // The length test comes first, so an escape cut off by the end of the text counts as none.
    if (i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) return 3;
    if (i + 5 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U') && IsHex(s[i + 2]) && IsHex(s[i + 3]) &&
        IsHex(s[i + 4]) && IsHex(s[i + 5]))
        return 6;
    return 0;
}

}  // namespace

std::string FileNameToURL(std::string_view fileName, bool backslashesToSlashes, bool thirdSlash) {
    std::string r(fileName);
    bool fromFileName = false;
    if (r.find("://") != NPOS) {
        if (!StartsWithIgnoreCase("file://", r)) return r;
        r.replace(0, 7, "file://");
    } else {
        r.insert(0, "file://");
        fromFileName = true;
    }
    // Backslashes first, so that a name starting with one does not get a fourth slash.
    if (backslashesToSlashes) r = BackslashesToSlashes(r);
    if (thirdSlash && (r.size() <= 7 || r[7] != '/')) r.insert(7, "/");
    // A text that came with a scheme may hold escapes already; encoding it again would turn "%20"
    // into "%2520".
    if (!fromFileName) return r;
    // A file name may hold characters that mean something in a URL ("%", "#", "?", spaces).
    std::string out = r.substr(0, 7);
    for (size_t i = 7; i < r.size(); ++i) {
        unsigned char c = r[i];
        if (IsPathChar(c)) {
            out += char(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 15];
        }
    }
    return out;
}

std::string RemoveUrlScheme(std::string_view s) {
    // The lower limit of 2 keeps a drive letter from passing for a scheme: in "C:/x" the colon is
    // at offset 1.
    size_t p = s.find(":/");
    if (p == NPOS || p < 2) return std::string(s);
    size_t e = p + 1;
    while (e < s.size() && s[e] == '/') ++e;
    // "file:///home/x" names the absolute path "/home/x".
    if (e - (p + 1) >= 3) --e;
    return std::string(s.substr(e));
}

std::string SpacesToPercent20(std::string_view s) { return StringReplaceUTF8(s, " ", "%20", rfReplaceAll); }

std::string Percent20ToSpaces(std::string_view s) { return StringReplaceUTF8(s, "%20", " ", rfReplaceAll); }

std::string UrlEncode(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return std::string(s);
    // Each escaped byte grows from one to three, hence 2 more. The count also shows when nothing
    // needs escaping, and must use the same tests as the second pass.
    size_t extra = 0;
    for (size_t i = 0; i < s.size();) {
        if (size_t n = EscapeLenAt(s, i)) {
            i += n;
            continue;
        }
        if (!IsUrlSafe(s[i])) extra += 2;
        ++i;
    }
    if (extra == 0) return std::string(s);
    std::string r;
    r.reserve(s.size() + extra);
    for (size_t i = 0; i < s.size();) {
        if (size_t n = EscapeLenAt(s, i)) {
            r.append(s.substr(i, n));
            i += n;
            continue;
        }
        unsigned char c = s[i++];
        if (IsUrlSafe(c)) {
            r += char(c);
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

std::string UrlDecode(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '%' || i + 2 >= s.size()) {
            r += s[i++];
            continue;
        }
        if (s[i + 1] == 'u' || s[i + 1] == 'U') {
            if (i + 5 >= s.size()) {  // cut short: never read past the end
                r += s[i++];
                continue;
            }
            uint32_t v = static_cast<uint16_t>(HexToInt(s.substr(i + 2, 4)));
            i += 6;
            if (v == 0) {
                r += ' ';
            } else if (v >= 0xD800 && v <= 0xDBFF) {
                // A high surrogate joins the low one of a following "%uxxxx".
                uint32_t lo = 0;
                if (i + 5 < s.size() && s[i] == '%' && (s[i + 1] == 'u' || s[i + 1] == 'U'))
                    lo = static_cast<uint16_t>(HexToInt(s.substr(i + 2, 4)));
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // For "%uD83D%uDE00" this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    AppendUTF8(r, 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00));
                    i += 6;
                } else {
                    AppendUTF8(r, 0xFFFD);
                }
            } else if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUTF8(r, 0xFFFD);
            } else {
                AppendUTF8(r, v);
            }
            continue;
        }
        int v = HexToInt(s.substr(i + 1, 2));
        // The value goes in as one raw byte, so "%C3%A9" yields the two bytes that together form
        // one UTF-8 character.
        r += v == 0 ? ' ' : char(v);
        i += 3;
    }
    return r;
}

}  // namespace orvik
