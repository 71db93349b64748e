/*
 * Guesses text encodings, converts between them and UTF-8 with ICU, and loads and saves files on
 * top of that. Names are compared in a normalised form, lower case without hyphens. Loading as
 * UTF-8 goes from raw bytes through the guess, removal of the byte-order mark and conversion to
 * line-break normalisation; saving converts, puts the mark back and replaces the file atomically.
 * The encoding argument in loading is both input and output, and a later save needs its final
 * value. The ANSI code page is the shared setting behind "ansi" and behind the guess for text that
 * is not UTF-8.
 */
#include "foundation/files/encodings.h"

#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/files/atomic_file_testing.h"

#include <unicode/ucnv.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvik {

namespace {

std::atomic<int> gAnsiCodePage{1252};

struct ConverterCloser {
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const std::string& icuName) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(icuName.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

// The program's names for the code pages whose ICU alias would otherwise pick another table.
std::string IcuNameFor(const std::string& normalized) {
    static const struct { const char* name; const char* icu; } table[] = {
        {"ucs2le", "UTF-16LE"},   {"ucs2be", "UTF-16BE"},     {"utf16le", "UTF-16LE"},  {"utf16be", "UTF-16BE"},
        {"cp874", "windows-874"}, {"cp932", "windows-31j"},   {"cp936", "windows-936"}, {"cp949", "windows-949"},
        {"cp950", "windows-950"}, {"koi8", "KOI8-R"},          {"koi8r", "KOI8-R"}, {"koi8u", "KOI8-U"},          {"iso88591", "ISO-8859-1"},
        {"iso885915", "ISO-8859-15"}, {"iso88592", "ISO-8859-2"},
    };
    for (const auto& e : table)
        if (normalized == e.name) return e.icu;
    if (normalized.size() > 2 && normalized.compare(0, 2, "cp") == 0) {
        std::string num = normalized.substr(2);
        if (num.find_first_not_of("0123456789") == std::string::npos) {
            // cp1251 becomes windows-1251, cp866 becomes ibm-866.
            if (num.size() == 4 && num.compare(0, 2, "12") == 0) return "windows-" + num;
            return "ibm-" + num;
        }
    }
    // ICU ignores case and hyphens when it looks up a name, so iso88597 finds ISO-8859-7.
    return normalized;
}

// The converter for a program encoding name, or null; "utf8..." names are not converted at all.
ConverterPtr ConverterFor(std::string_view encoding) {
    std::string name = NormalizeEncodingName(encoding);
    // The page is looked up on each call, so a change by SetAnsiCodePage holds from the next
    // conversion on.
    if (name == "ansi") name = "cp" + std::to_string(GetAnsiCodePage());
    if (name.empty()) return nullptr;
    ConverterPtr conv = OpenConverter(IcuNameFor(name));
    // A mapped name that ICU does not know gets a second try in the program's own spelling.
    if (!conv && IcuNameFor(name) != name) conv = OpenConverter(name);
    return conv;
}

bool IsUtf8Name(std::string_view encoding) {
    std::string name = NormalizeEncodingName(encoding);
    return name == "utf8" || name == "utf8bom";
}

// Decodes to UTF-16 in a small pivot buffer and encodes from there. With ICU's default callbacks
// malformed or unmappable characters are substituted and do not fail the call; a real failure
// leaves the output empty.
bool Convert(UConverter* to, UConverter* from, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    // Converted through a block on the stack and appended: the output holds about what the text
    // needs (most legacy text is mostly ASCII), instead of four times the input cleared first.
    out.reserve(in.size() + in.size() / 4 + 16);
    char block[32768];
    UChar pivot[1024];
    // These two pointers live across rounds: UTF-16 already decoded but not yet written out waits
    // between them when the block fills.
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* source = in.data();
    const char* const sourceEnd = in.data() + in.size();
    ucnv_resetToUnicode(from);
    ucnv_resetFromUnicode(to);
    bool reset = true;
    for (;;) {
        char* target = block;
        // Cleared for each round, because ICU returns at once when handed a failure status.
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, block + sizeof block, &source, sourceEnd, pivot, &pivotSource, &pivotTarget,
                       pivot + std::size(pivot), reset, true, &status);
        reset = false;
        out.append(block, size_t(target - block));
        // A full block is no error: it has been appended, and source and pivot stand where the
        // next round goes on.
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) {
            out.clear();
            return false;
        }
        return true;
    }
}

bool HasPrefix(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

}  // namespace

// Turns "ISO-8859-1" into "iso88591". Only hyphens are dropped and only A to Z lowered, so names
// in the tables have to be written in this form.
std::string NormalizeEncodingName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '-') continue;
        out += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    }
    return out;
}

int GetAnsiCodePage() noexcept { return gAnsiCodePage.load(std::memory_order_relaxed); }
void SetAnsiCodePage(int codePage) noexcept { gAnsiCodePage.store(codePage, std::memory_order_relaxed); }

// Tries the strongest evidence first: a byte-order mark, then an encoding tag at the very start,
// then the bytes themselves. Empty text gives an empty name; pure ASCII gives "utf8".
std::string GuessEncoding(std::string_view text) {
    if (text.empty()) return std::string();
    if (HasPrefix(text, "\xEF\xBB\xBF")) return "utf8bom";
    if (HasPrefix(text, "\xFF\xFE")) return "ucs2le";
    if (HasPrefix(text, "\xFE\xFF")) return "ucs2be";
    static constexpr std::string_view kTag = "{%encoding ";
    if (text.size() >= kTag.size()) {
        bool tag = true;
        for (size_t i = 0; i < kTag.size() && tag; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            tag = c == kTag[i];
        }
        if (tag) {
            size_t p = kTag.size();
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
            size_t e = p;
            while (e < text.size() && text[e] != '\0' && text[e] != '\t' && text[e] != ' ' && text[e] != '}') ++e;
            // "{%encoding CP1251}" gives "cp1251". The name is not checked here, and an empty one
            // is possible.
            return NormalizeEncodingName(text.substr(p, e - p));
        }
    }
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t scalarUntil = 0;  // bytes from a block with other characters, taken one by one
    for (size_t i = 0; i < n;) {
        // Whole blocks are tried again only once the bytes of the last rejected block are behind.
        if (i >= scalarUntil) {
#if defined(__SSE2__)
            // Blocks of 16 bytes of ASCII and two-byte characters (most European text) are checked
            // whole: each lead byte 110xxxxx followed by a continuation 10xxxxxx, and each
            // continuation preceded by such a lead. A block with anything else goes byte by byte.
            unsigned carry = 0;  // the block before ended with a lead byte
            while (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                const unsigned high = unsigned(_mm_movemask_epi8(v));
                if ((high | carry) == 0) {
                    i += 16;
                    continue;
                }
                // As signed bytes, continuations are below -64 and two-byte leads below -32.
                const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
                // Continuations are also below -32, hence the mask. A three-byte lead such as E4
                // is -28 and lands in neither set.
                const unsigned lead = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(-32)))) & ~cont;
                // Shifting the leads by one gives exactly the places where continuations must
                // stand: a lead at byte 3 requires one at byte 4. A lead at byte 15 shifts out to
                // bit 16, which is cut off here and handed to the next block as carry.
                if ((high & ~(cont | lead)) != 0 || cont != (((lead << 1) | carry) & 0xFFFF)) {
                    scalarUntil = i + 16;
                    break;
                }
                carry = lead >> 15;
                i += 16;
            }
            // A character begun at the end of the last block is taken from its lead.
            if (carry) --i;
#endif
            // Runs of ASCII, by far the most of a source file, eight bytes at a time, up to the
            // first byte that is not.
            while (i + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, b + i, sizeof word);
                const uint64_t high = word & 0x8080808080808080ull;
                // The top bit of byte 3 is bit 31, and 31 / 8 = 3 skips the three ASCII bytes
                // before it. On a big-endian machine the byte steps below do this instead.
                if (high) {
                    if constexpr (std::endian::native == std::endian::little) i += size_t(std::countr_zero(high)) / 8;
                    break;
                }
                i += 8;
            }
        }
        if (i >= n) break;
        unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Two-byte characters, the common case of European text, without the general steps.
        if ((c & 0xE0) == 0xC0 && i + 1 < n && (b[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        // Counts the continuation bytes the lead calls for; 0 marks a byte that cannot begin a
        // character. A character cut off by the end of the text counts as malformed too.
        size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        bool ok = more > 0 && i + more < n;
        for (size_t k = 1; ok && k <= more; ++k) ok = (b[i + k] & 0xC0) == 0x80;
        if (!ok) {
            // One malformed sequence settles it for the whole text. Page 65001 is UTF-8 itself,
            // which the text has just failed, so Latin-1 stands in, having a character for each
            // byte value. That name is not in normalised form, so DecodeTextUTF8 normalises the
            // guess.
            std::string name = NormalizeEncodingName("cp" + std::to_string(GetAnsiCodePage()));
            return name == "cp65001" ? "ISO-8859-1" : name;
        }
        i += more + 1;
    }
    return "utf8";
}

// False for empty text and for text with a UTF-8 mark, since those guesses are empty and
// "utf8bom"; a leading tag is believed without looking at the bytes.
bool IsUTF8Text(std::string_view text) { return GuessEncoding(text) == "utf8"; }

namespace {
std::string_view BomOf(std::string_view encoding) {
    if (encoding == "utf8bom") return "\xEF\xBB\xBF";
    if (encoding == "ucs2le") return "\xFF\xFE";
    if (encoding == "ucs2be") return "\xFE\xFF";
    return {};
}
}  // namespace

std::string AddBOM(std::string_view encoding, std::string_view text) {
    std::string_view bom = BomOf(encoding);
    if (bom.empty() || HasPrefix(text, bom)) return std::string(text);
    return std::string(bom) + std::string(text);
}

std::string StripBOM(std::string_view encoding, std::string_view text) {
    std::string_view bom = BomOf(encoding);
    if (!bom.empty() && HasPrefix(text, bom)) text.remove_prefix(bom.size());
    return std::string(text);
}

bool IsKnownEncoding(std::string_view encoding) { return IsUtf8Name(encoding) || ConverterFor(encoding) != nullptr; }

std::vector<TEncodingEntry> GetEncodingList() {
    static const struct { const char* display; const char* name; } table[] = {
        {"UTF-8", "utf8"},
        {"UTF-8 With BOM", "utf8bom"},
        {"Unicode Little Endian", "ucs2le"},
        {"Unicode Big Endian", "ucs2be"},
        {"ANSI", "ansi"},
        {"Central European (Windows-1250)", "cp1250"},
        {"Cyrillic (Windows-1251)", "cp1251"},
        {"Western European (Windows-1252)", "cp1252"},
        {"Greek (Windows-1253)", "cp1253"},
        {"Turkish (Windows-1254)", "cp1254"},
        {"Hebrew (Windows-1255)", "cp1255"},
        {"Arabic (Windows-1256)", "cp1256"},
        {"Baltic (Windows-1257)", "cp1257"},
        {"Vietnamese (Windows-1258)", "cp1258"},
        {"Thai (Windows-874)", "cp874"},
        {"Japanese (Shift-JIS, 932)", "cp932"},
        {"Chinese Simplified (GBK, 936)", "cp936"},
        {"Korean (949)", "cp949"},
        {"Chinese Traditional (Big5, 950)", "cp950"},
        {"OEM United States (437)", "cp437"},
        {"OEM Multilingual Latin 1 (850)", "cp850"},
        {"OEM Cyrillic (866)", "cp866"},
        {"Western European (ISO 8859-1)", "iso88591"},
        {"Central European (ISO 8859-2)", "iso88592"},
        {"Latin 3 (ISO 8859-3)", "iso88593"},
        {"Baltic (ISO 8859-4)", "iso88594"},
        {"Cyrillic (ISO 8859-5)", "iso88595"},
        {"Arabic (ISO 8859-6)", "iso88596"},
        {"Greek (ISO 8859-7)", "iso88597"},
        {"Hebrew (ISO 8859-8)", "iso88598"},
        {"Turkish (ISO 8859-9)", "iso88599"},
        {"Nordic (ISO 8859-10)", "iso885910"},
        {"Thai (ISO 8859-11)", "iso885911"},
        {"Baltic (ISO 8859-13)", "iso885913"},
        {"Celtic (ISO 8859-14)", "iso885914"},
        {"Latin 9 (ISO 8859-15)", "iso885915"},
        {"Latin 10 (ISO 8859-16)", "iso885916"},
        {"Cyrillic (KOI8-R)", "koi8r"},
        {"Cyrillic (KOI8-U)", "koi8u"},
    };
    std::vector<TEncodingEntry> out;
    // Offers only what can be converted on this machine: an entry other than the UTF-8 ones is
    // kept if its converter opens now.
    for (const auto& e : table)
        if (IsUtf8Name(e.name) || ConverterFor(e.name)) out.push_back({e.display, e.name});
    return out;
}

// UTF-8 names copy the bytes unchecked, mark included. An unknown name returns false and leaves
// the output as it was, while a failed conversion empties it.
bool ConvertToUTF8(std::string_view encoding, std::string_view bytes, std::string& utf8) {
    if (IsUtf8Name(encoding)) {
        utf8.assign(bytes);
        return true;
    }
    ConverterPtr from = ConverterFor(encoding);
    ConverterPtr to = OpenConverter("UTF-8");
    if (!from || !to) return false;
    return Convert(to.get(), from.get(), bytes, utf8);
}

bool ConvertFromUTF8(std::string_view encoding, std::string_view utf8, std::string& bytes) {
    if (IsUtf8Name(encoding)) {
        bytes.assign(utf8);
        return true;
    }
    ConverterPtr to = ConverterFor(encoding);
    ConverterPtr from = OpenConverter("UTF-8");
    if (!from || !to) return false;
    // A character the page cannot hold becomes "?", not the page's control-character substitute.
    UErrorCode status = U_ZERO_ERROR;
    // The status is not read: an encoding whose characters take at least two bytes, such as
    // UTF-16, refuses a one-byte substitute and keeps its own.
    ucnv_setSubstChars(to.get(), "?", 1, &status);
    return Convert(to.get(), from.get(), utf8, bytes);
}

std::string NormalizeLineBreaksToFirst(std::string_view text) {
    size_t first = text.find_first_of("\r\n");
    std::string_view brk = "\r\n";
    if (first != std::string_view::npos) {
        if (text[first] == '\n') brk = "\n";
        else if (first + 1 < text.size() && text[first + 1] == '\n') brk = "\r\n";
        else brk = "\r";
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // CR LF is one break, so its LF is skipped; with LF found first, "a\nb\r\nc\r" becomes
            // "a\nb\nc\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += brk;
        } else if (c == '\n') {
            out += brk;
        } else {
            out += c;
        }
    }
    return out;
}

// ---- Files -------------------------------------------------------------------------------------

bool WaitForFileOpen(const std::string& fileName, TFileOpenMode mode, TFileHandle& stream, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    stream.Close();
    for (;;) {
        // Tested before each attempt, so a timeout of 0 opens nothing. Any failed open, even for a
        // missing file, is retried about every millisecond until then.
        if (Clock::now() >= deadline) return false;
        // A named pipe would block the open until some writer comes: open without waiting, then
        // read as usual (a pipe without a writer reads as empty).
        int fd = mode == TFileOpenMode::Read
                     ? ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                     : ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        // Non-blocking mode was wanted for the open only; left on, a read from a pipe with no data
        // yet would fail instead of waiting.
        if (fd >= 0 && mode == TFileOpenMode::Read) {
            int flags = ::fcntl(fd, F_GETFL);
            if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        if (fd >= 0) {
            stream = TFileHandle(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool ReadFileToString(const std::string& fileName, std::string& text, bool reportErrors) {
    text.clear();
    // A file refused here skips the wait of up to a second and also the error report at the end.
    if (!CheckFileExists(fileName, false)) return false;
    bool ok = false;
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    TFileHandle f;
    if ((!hooks.CanRead || hooks.CanRead(fileName)) && WaitForFileOpen(fileName, TFileOpenMode::Read, f, 1000)) {
        // Read straight into the string: sized from the file, grown when the file turns out longer.
        struct stat st {};
        // The extra byte lets the end be seen without growing: a file of 100 bytes gets 101, the
        // first read fills 100 and the next, with room for one, returns 0.
        size_t capacity = ::fstat(f.Fd(), &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 65536;
        size_t length = 0;
        text.resize(capacity);
        for (;;) {
            // Room must be left before each read, as a read of zero bytes returns 0 and would look
            // like the end of the file.
            if (length == text.size()) text.resize(text.size() * 2);
            ssize_t n = ::read(f.Fd(), text.data() + length, text.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                length = 0;
                break;
            }
            if (n == 0) {
                ok = true;
                break;
            }
            length += size_t(n);
        }
        text.resize(length);
    }
    if (!ok && reportErrors) ReportFileError(TFileMessage::ReadFailed, fileName);
    return ok;
}

std::string LoadTextFile(const std::string& fileName, bool normalizeLineBreaks) {
    std::string text;
    ReadFileToString(fileName, text, false);
    if (normalizeLineBreaks) return NormalizeLineBreaksToFirst(text);
    return text;
}

bool SaveTextFile(const std::string& fileName, std::string_view text, bool reportErrors) {
    // WriteFileAtomic puts its temporary file in the target's folder, so the folder is needed
    // first.
    if (!ForceDirs(GetFileDir(fileName), reportErrors)) return false;
    if (WriteFileAtomic(fileName, text)) return true;
    if (reportErrors) ReportFileError(TFileMessage::WriteDenied, fileName);
    return false;
}

std::string LoadTextFileUTF8(std::string& encoding, const std::string& fileName, bool normalizeLineBreaks) {
    std::string raw;
    // On failure raw stays empty, so the text is empty and an unset encoding becomes "utf8".
    ReadFileToString(fileName, raw, false);
    return DecodeTextUTF8(encoding, std::move(raw), normalizeLineBreaks);
}

std::string DecodeTextUTF8(std::string& encoding, std::string raw, bool normalizeLineBreaks) {
    if (encoding.empty()) {
        encoding = NormalizeEncodingName(GuessEncoding(raw));
        if (encoding.empty()) encoding = "utf8";
    }
    // Without a mark to strip the bytes are moved, not copied.
    const std::string_view bom = BomOf(encoding);
    std::string text = !bom.empty() && HasPrefix(raw, bom) ? StripBOM(encoding, raw) : std::move(raw);
    if (!HasPrefix(encoding, "utf8")) {
        std::string utf8;
        if (ConvertToUTF8(encoding, text, utf8)) {
            text = std::move(utf8);
        } else {
            // A name no converter knows: read the bytes as UTF-8 when they are, else in the legacy page,
            // and say which one was used so that saving writes the same bytes back.
            std::string guessed = NormalizeEncodingName(GuessEncoding(text));
            // Take an unknown name, the bytes 63 61 66 E9 and page 1252: E9 starts a character
            // that is cut off, so the guess is cp1252, the text is converted from that page and
            // the encoding becomes "cp1252".
            if (guessed.empty() || guessed == "utf8" || !ConvertToUTF8(guessed, text, utf8)) {
                encoding = "utf8";
            } else {
                encoding = guessed;
                text = std::move(utf8);
            }
        }
    }
    // Normalised after decoding: in UTF-16 the bytes 0A and 0D also occur inside other characters.
    if (normalizeLineBreaks) return NormalizeLineBreaksToFirst(text);
    return text;
}

bool SaveTextFileUTF8(const std::string& fileName, std::string_view text, std::string_view encoding, bool reportErrors) {
    std::string bytes;
    if (!HasPrefix(encoding, "utf8")) {
        // Converted in full before anything is written, so a failure leaves the old file alone.
        if (!ConvertFromUTF8(encoding, text, bytes)) {
            if (reportErrors) ReportFileError(TFileMessage::SaveFailed, fileName);
            return false;
        }
    } else {
        bytes.assign(text);
    }
    // The converted bytes carry no mark of their own for ucs2le and ucs2be, so it is added here;
    // one already in the text is not doubled.
    return SaveTextFile(fileName, AddBOM(encoding, bytes), reportErrors);
}

std::u16string LoadWideFile(const std::string& fileName) {
    if (!CheckFileExists(fileName, false)) return std::u16string();
    std::string raw;
    TFileHandle f;
    if (!WaitForFileOpen(fileName, TFileOpenMode::Read, f, 1)) return std::u16string();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.Fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::u16string();
        if (n == 0) break;
        raw.append(buf, size_t(n));
    }
    // Pairs are read low byte first, 41 04 giving U+0441. An odd last byte is dropped and a
    // byte-order mark stays as the first character.
    std::u16string out(raw.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char16_t(uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8));
    return out;
}

bool SaveWideFile(const std::string& fileName, std::u16string_view text, bool reportErrors) {
    // Low byte first on any machine, the reverse of LoadWideFile; no mark is added.
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = char(text[i] & 0xFF);
        bytes[2 * i + 1] = char(text[i] >> 8);
    }
    return SaveTextFile(fileName, bytes, reportErrors);
}

}  // namespace orvik
