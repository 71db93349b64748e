/*
 * Converts text between UTF-8 and a named encoding chunk by chunk, and checks UTF-8 across chunk
 * bounds. Decoder and encoder each own two ICU converters and a UTF-16 pivot buffer, and send
 * their chunks through Pump, so a character cut in two waits in that state for the next call. Open
 * has to succeed first, then the chunks follow in text order, with last set on the final one.
 * Names that mean UTF-8 bypass ICU: their bytes are appended unchecked, and checking them is the
 * separate job of TUTF8Validator.
 */
#include "foundation/files/text_codecs.h"

#include "foundation/files/encodings.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf8.h>

#include <vector>

namespace orvik {

namespace {

struct TConverterCloser {
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

TConverterPtr OpenIcu(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    TConverterPtr conv(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    return conv;
}

// The same names the whole-text conversion knows.
TConverterPtr OpenProgramEncoding(std::string_view encoding) {
    std::string name = NormalizeEncodingName(encoding);
    // The system page becomes an ordinary page name: 1252 gives "cp1252", which the number rule
    // below turns into "windows-1252".
    if (name == "ansi") name = "cp" + std::to_string(GetAnsiCodePage());
    if (name.empty()) return nullptr;
    // These names need a spelling that the number rule below would not produce: without its row,
    // "cp932" would become "ibm-932", a different converter from "windows-31j".
    static const struct { const char* name; const char* icu; } table[] = {
        {"ucs2le", "UTF-16LE"},   {"ucs2be", "UTF-16BE"},   {"utf16le", "UTF-16LE"},  {"utf16be", "UTF-16BE"},
        {"cp874", "windows-874"}, {"cp932", "windows-31j"}, {"cp936", "windows-936"}, {"cp949", "windows-949"},
        {"cp950", "windows-950"}, {"koi8", "KOI8-R"},       {"iso88591", "ISO-8859-1"},
        {"iso885915", "ISO-8859-15"}, {"iso88592", "ISO-8859-2"},
    };
    std::string icu = name;
    for (const auto& e : table)
        if (name == e.name) icu = e.icu;
    // Four digits starting with 12 name a Windows page ("cp1251" gives "windows-1251"), other
    // numbers an IBM one ("cp866" gives "ibm-866"). A tail that is not all digits leaves the name
    // as it is.
    if (icu == name && name.size() > 2 && name.compare(0, 2, "cp") == 0) {
        std::string num = name.substr(2);
        if (num.find_first_not_of("0123456789") == std::string::npos)
            icu = (num.size() == 4 && num.compare(0, 2, "12") == 0) ? "windows-" + num : "ibm-" + num;
    }
    TConverterPtr conv = OpenIcu(icu.c_str());
    // When the derived spelling is unknown to ICU, the normalized name gets a try as one of ICU's
    // own aliases.
    if (!conv && icu != name) conv = OpenIcu(name.c_str());
    return conv;
}

// One streaming step From -> To through a pivot that lives between calls.
bool Pump(UConverter* to, UConverter* from, std::vector<UChar>& pivot, UChar*& pivotSource, UChar*& pivotTarget,
          bool& first, const char* data, size_t size, bool last, std::string& out, UErrorCode& status) {
    const char* source = data;
    const char* sourceLimit = data + size;
    // The output is appended: used marks the end of the finished bytes, and the space after it is
    // scratch until the final resize.
    size_t used = out.size();
    // A first guess, not a limit: 1000 bytes of input get room for 2064, and the overflow branch
    // grows it when that is too little.
    out.resize(used + size * 2 + 64);
    for (;;) {
        char* target = out.data() + used;
        // ICU functions return at once when they are handed a failure code, so the overflow of the
        // previous round has to be cleared.
        status = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, sourceLimit, pivot.data(), &pivotSource,
                       &pivotTarget, pivot.data() + pivot.size(), first, last, &status);
        // A true value resets both converters and the pivot. It must be false from the second
        // round on, or a retry would drop the text still waiting there.
        first = false;
        used = size_t(target - out.data());
        // Nothing is lost on overflow: source and the pivot pointers have moved past what was
        // consumed, so the next round goes on from there. The target pointer is taken anew because
        // the resize may move the string.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2 + 64);
            continue;
        }
        // Text converted before a failure stays in out; Encode cuts it off again itself.
        out.resize(used);
        return U_SUCCESS(status);
    }
}

}  // namespace

bool IsUTF8EncodingName(std::string_view encoding) {
    const std::string name = NormalizeEncodingName(encoding);
    return name == "utf8" || name == "utf8bom";
}

// ---- TUTF8Validator ----------------------------------------------------------------------------

bool TUTF8Validator::Feed(const char* data, size_t size, bool last) {
    // Once invalid, the object stays invalid, so another text needs a new one.
    if (!FValid) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    // Finishes the sequence the previous chunk began: after a chunk ending in E2 82 one byte is
    // pending, and AC as the next byte completes it.
    while (FPending > 0 && i < size) {
        if ((b[i] & 0xC0) != 0x80) return FValid = false;
        --FPending;
        ++i;
    }
    while (i < size) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= size) {
            uint64_t w;
            __builtin_memcpy(&w, b + i, 8);
            // A set high bit in one of the eight bytes ends the fast run; the code below then
            // steps up to that byte singly.
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= size) break;
        const unsigned char c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many bytes follow: E2 gives 2. A continuation byte in this
        // place, or F8 and above, gives 0 and is invalid.
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (more == 0) return FValid = false;
        ++i;
        int k = 0;
        while (k < more && i < size) {
            if ((b[i] & 0xC0) != 0x80) return FValid = false;
            ++k;
            ++i;
        }
        // Above 0 only when the chunk ended inside the sequence.
        FPending = more - k;
    }
    if (last && FPending > 0) FValid = false;
    return FValid;
}

// ---- TTextDecoder ------------------------------------------------------------------------------

struct TTextDecoder::TImpl {
    TConverterPtr From, To;
    // Must not be resized after Open, since PivotSource and PivotTarget point into it.
    std::vector<UChar> Pivot = std::vector<UChar>(4096);
    UChar* PivotSource = nullptr;
    UChar* PivotTarget = nullptr;
    bool First = true;
};

TTextDecoder::TTextDecoder() = default;
TTextDecoder::~TTextDecoder() = default;

bool TTextDecoder::Open(std::string_view encoding) {
    // Opening again drops the state of an unfinished text. After a failed Open, Decode returns
    // false.
    FImpl.reset();
    FPassThrough = IsUTF8EncodingName(encoding);
    if (FPassThrough) return true;
    auto impl = std::make_unique<TImpl>();
    impl->From = OpenProgramEncoding(encoding);
    impl->To = OpenIcu("UTF-8");
    if (!impl->From || !impl->To) return false;
    // Equal pointers mean an empty pivot. They stay valid when impl is moved, because the buffer
    // itself does not move.
    impl->PivotSource = impl->PivotTarget = impl->Pivot.data();
    FImpl = std::move(impl);
    return true;
}

bool TTextDecoder::Decode(const char* data, size_t size, bool last, std::string& out) {
    if (FPassThrough) {
        out.append(data, size);
        return true;
    }
    if (!FImpl) return false;
    UErrorCode status;
    return Pump(FImpl->To.get(), FImpl->From.get(), FImpl->Pivot, FImpl->PivotSource, FImpl->PivotTarget,
                FImpl->First, data, size, last, out, status);
}

// ---- TTextEncoder ------------------------------------------------------------------------------

struct TTextEncoder::TImpl {
    TConverterPtr From, To;
    std::string Encoding;
    std::vector<UChar> Pivot = std::vector<UChar>(4096);
    UChar* PivotSource = nullptr;
    UChar* PivotTarget = nullptr;
    bool First = true;
};

TTextEncoder::TTextEncoder() = default;
TTextEncoder::~TTextEncoder() = default;

bool TTextEncoder::Open(std::string_view encoding, bool strict) {
    FImpl.reset();
    FStrict = strict;
    FPassThrough = IsUTF8EncodingName(encoding);
    if (FPassThrough) return true;
    auto impl = std::make_unique<TImpl>();
    impl->To = OpenProgramEncoding(encoding);
    impl->From = OpenIcu("UTF-8");
    if (!impl->From || !impl->To) return false;
    impl->Encoding = std::string(encoding);
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        // Set on To, the side where UTF-16 becomes bytes of the target encoding; without it ICU
        // would write a substitute and report success.
        ucnv_setFromUCallBack(impl->To.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    } else {
        ucnv_setSubstChars(impl->To.get(), "?", 1, &status);
    }
    impl->PivotSource = impl->PivotTarget = impl->Pivot.data();
    FImpl = std::move(impl);
    return true;
}

bool TTextEncoder::Encode(const char* data, size_t size, bool last, std::string& out, size_t* failOffset) {
    if (FPassThrough) {
        out.append(data, size);
        return true;
    }
    if (!FImpl) return false;
    const size_t before = out.size();
    UErrorCode status;
    if (Pump(FImpl->To.get(), FImpl->From.get(), FImpl->Pivot, FImpl->PivotSource, FImpl->PivotTarget, FImpl->First,
             data, size, last, out, status))
        return true;
    // A failed chunk adds nothing: the part Pump had already appended is removed.
    out.resize(before);
    if (failOffset) {
        // Rare path: find the first character of the chunk that the page cannot hold.
        *failOffset = 0;
        // A separate converter, so that the search leaves the state of the running conversion
        // alone. It tries the characters one by one: for "aЖ" in windows-1252 the "a" passes and
        // the offset becomes 1. It stays 0 when no character fails by itself.
        TConverterPtr test = OpenProgramEncoding(FImpl->Encoding);
        if (test) {
            UErrorCode st = U_ZERO_ERROR;
            ucnv_setFromUCallBack(test.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
            const auto* s = reinterpret_cast<const uint8_t*>(data);
            int32_t i = 0;
            const int32_t n = int32_t(size);
            while (i < n) {
                const int32_t start = i;
                UChar32 cp;
                U8_NEXT(s, i, n, cp);
                // Malformed UTF-8 is reported like an unmappable character.
                if (cp < 0) {
                    *failOffset = size_t(start);
                    break;
                }
                // Characters above U+FFFF take two UTF-16 units.
                UChar u16[2];
                int32_t len = 0;
                U16_APPEND_UNSAFE(u16, len, cp);
                char buf[16];
                st = U_ZERO_ERROR;
                ucnv_resetFromUnicode(test.get());
                ucnv_fromUChars(test.get(), buf, sizeof buf, u16, len, &st);
                if (U_FAILURE(st)) {
                    *failOffset = size_t(start);
                    break;
                }
            }
        }
    }
    return false;
}

}  // namespace orvik
