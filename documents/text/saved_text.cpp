/*
 * Produces the text as it is to be stored, with uniform line breaks, optional trimming and a
 * settled final break, and writes it in the chosen encoding. EmitSavedText cuts the text into
 * pieces and hands them to a sink, which either builds a string or feeds TSaveWriter. That class
 * encodes the pieces, gathers them into blocks and passes them to the atomic file writer, counting
 * lines and characters to locate a conversion failure. Separately, ConvertFileLineBreaks changes
 * the breaks of a file on disk by working on its raw bytes.
 */
#include "documents/text/saved_text.h"

#include "foundation/core/types.h"
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/text_codecs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

const char* StyleBreak(int style) {
    switch (style) {
        case 1: return "\r\n";
        case 2: return "\r";
        default: return "\n";
    }
}

// The next CR or LF at or after Pos; N when none. Two memchr cursors, each moved only when passed.
class TBreakScanner {
public:
    TBreakScanner(const char* text, size_t n) : FText(text), FN(n) {}
    // Calls must come with a pos that does not decrease, since a cached hit ahead of pos is
    // reused. A text without CR is searched for one a single time; the cursor then rests at FN.
    size_t Next(size_t pos) {
        if (FNextLF < pos || FNextLF == kUnset) FNextLF = Find('\n', pos);
        if (FNextCR < pos || FNextCR == kUnset) FNextCR = Find('\r', pos);
        return FNextLF < FNextCR ? FNextLF : FNextCR;
    }

private:
    static constexpr size_t kUnset = size_t(-1);
    size_t Find(char c, size_t pos) const {
        // Also keeps memchr away from the null pointer that an empty view may hold.
        if (pos >= FN) return FN;
        const void* p = std::memchr(FText + pos, c, FN - pos);
        return p ? size_t(static_cast<const char*>(p) - FText) : FN;
    }
    const char* FText;
    size_t FN;
    size_t FNextLF = kUnset;
    size_t FNextCR = kUnset;
};

// The format must take its arguments in this order: two strings, then two integers. Trailing ones
// it does not name are ignored by snprintf, and the result is cut at 1023 bytes.
std::string Format(const char* fmt, const std::string& a, const std::string& b = std::string(), int c = 0, int d = 0) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c, d);
    return buf;
}

std::string_view BomOf(std::string_view encoding) {
    if (encoding == "utf8bom") return "\xEF\xBB\xBF";
    if (encoding == "ucs2le") return "\xFF\xFE";
    if (encoding == "ucs2be") return "\xFE\xFF";
    return {};
}

}  // namespace

bool EmitSavedText(std::string_view text, const TSavedTextOptions& options, const TTextPieceSink& sink) {
    const char* b = text.data();
    const size_t n = text.size();
    const char* brk = StyleBreak(options.LineBreakStyle);
    const size_t brkLen = std::strlen(brk);
    // An empty range counts as success without calling the sink; false means that the sink refused
    // and the whole run stops.
    auto emit = [&](size_t from, size_t to) { return to <= from || sink(b + from, to - from); };
    auto trimmedEnd = [&](size_t lineStart, size_t lineEnd) {
        // Trims bytes up to 32, so tabs and other control characters go as well as blanks. The
        // unsigned comparison keeps UTF-8 bytes of 128 and above.
        if (!options.TrimTrailingWhitespace) return lineEnd;
        while (lineEnd > lineStart && static_cast<unsigned char>(b[lineEnd - 1]) <= 32) --lineEnd;
        return lineEnd;
    };

    TBreakScanner scanner(b, n);
    // Start of the text not yet handed out. Lines that need no change extend this span, so a text
    // already in the right form reaches the sink in one piece.
    size_t spanStart = 0;
    size_t lineStart = 0;
    for (;;) {
        const size_t j = scanner.Next(lineStart);
        if (j >= n) break;
        const size_t len = (b[j] == '\r' && j + 1 < n && b[j + 1] == '\n') ? 2 : 1;
        const size_t te = trimmedEnd(lineStart, j);
        const size_t next = j + len;
        // Drops just the one break at the very end: "a\n\n" becomes "a\n".
        if (next == n && !options.InsertFinalNewline) return emit(spanStart, te);
        const bool same = len == brkLen && std::memcmp(b + j, brk, len) == 0;
        // The line was trimmed or its break differs, so the span ends here. With style 0 and
        // trimming, "a \r\nb\n" yields "a", a new "\n", and then "b\n" as one untouched span.
        if (te != j || !same) {
            if (!emit(spanStart, te)) return false;
            if (!sink(brk, brkLen)) return false;
            spanStart = next;
        }
        lineStart = next;
    }
    // An empty text stays empty here even with InsertFinalNewline.
    if (lineStart >= n) return emit(spanStart, n);  // empty text, or it ended with a break
    const size_t te = trimmedEnd(lineStart, n);
    if (!emit(spanStart, te)) return false;
    return !options.InsertFinalNewline || sink(brk, brkLen);
}

std::string MakeSavedText(std::string_view text, const TSavedTextOptions& options) {
    std::string out;
    out.reserve(text.size() + 16);
    EmitSavedText(text, options, [&](const char* p, size_t size) {
        out.append(p, size);
        return true;
    });
    return out;
}

namespace {

// Collects the saved text's pieces, converts them and writes them in large blocks; counts lines
// and characters of what was converted so that a failure can say where it happened.
class TSaveWriter {
public:
    static constexpr size_t kBlock = size_t(1) << 20;

    TSaveWriter(TAtomicFileWriter& writer, TTextEncoder& encoder, int style, std::string* saved)
        : FWriter(writer), FEncoder(encoder), FBreakChar(style == 2 ? '\r' : '\n'), FSaved(saved) {
        // The extra half block leaves room for output that passes kBlock before the next flush.
        FOut.reserve(kBlock + kBlock / 2);
    }

    bool Piece(const char* p, size_t size) {
        // Receives the text before encoding, so after a failed save it may hold just the first
        // part.
        if (FSaved) FSaved->append(p, size);
        if (FEncoder.PassThrough()) {
            // Pending output is flushed first to keep the byte order; the large piece is then
            // written straight from the caller's memory.
            if (size >= kBlock / 4) return Flush() && Write(std::string_view(p, size));
            FOut.append(p, size);
            return FOut.size() < kBlock || Flush();
        }
        // Slices end on character bounds, so a failure is found in the slice that holds it.
        while (size > 0) {
            size_t cut = size;
            if (cut > kBlock) {
                cut = kBlock;
                while (cut > 0 && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80) --cut;
                // A whole block of continuation bytes has no character bound; cutting it anyway
                // keeps the loop moving.
                if (cut == 0) cut = kBlock;
            }
            size_t fail = 0;
            if (!FEncoder.Encode(p, cut, false, FOut, &fail)) {
                Locate(p, fail);
                return false;
            }
            // Counted after the slice succeeds; on failure Locate counts just the bytes ahead of
            // the bad one, so nothing is counted twice.
            Count(p, cut);
            if (FOut.size() >= kBlock && !Flush()) return false;
            p += cut;
            size -= cut;
        }
        return true;
    }

    // Must follow the last piece: it lets the encoder finish and writes out what is still below
    // the block size.
    bool Finish() {
        if (!FEncoder.PassThrough()) {
            size_t fail = 0;
            if (!FEncoder.Encode("", 0, true, FOut, &fail)) {
                Locate("", 0);
                return false;
            }
        }
        return Flush();
    }

    bool Unmappable() const { return FUnmappable; }
    int FailLine() const { return FFailLine; }
    int FailColumn() const { return FFailColumn; }

private:
    bool Flush() {
        if (FOut.empty()) return true;
        const bool ok = Write(FOut);
        FOut.clear();
        return ok;
    }
    bool Write(std::string_view bytes) { return FWriter.Write(bytes); }

    static int CharsIn(const char* p, size_t size) {
        int n = 0;
        // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter adds one.
        for (size_t i = 0; i < size; ++i) n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
        return n;
    }
    void Count(const char* p, size_t size) {
        const char* end = p + size;
        const char* lineStart = p;
        for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, FBreakChar, size_t(end - q)))); ++q) {
            ++FLines;
            FColumn = 0;
            lineStart = q + 1;
        }
        // Added to, not set, because one line may arrive in several pieces.
        FColumn += CharsIn(lineStart, size_t(end - lineStart));
    }
    void Locate(const char* p, size_t offset) {
        FUnmappable = true;
        Count(p, offset);
        FFailLine = FLines + 1;
        FFailColumn = FColumn + 1;
    }

    TAtomicFileWriter& FWriter;
    TTextEncoder& FEncoder;
    // The last byte of the chosen break. Pieces arrive with their breaks already converted, so
    // this byte marks each line end once, also for CR LF.
    const char FBreakChar;
    std::string* FSaved;
    std::string FOut;
    int FLines = 0;
    int FColumn = 0;
    bool FUnmappable = false;
    int FFailLine = 0;
    int FFailColumn = 0;
};

}  // namespace

bool SaveTextStreamed(const std::string& fileName, std::string_view text, const TSavedTextOptions& options,
                      const std::string& encoding, TSaveTextResult& result, std::string* saved) {
    result = TSaveTextResult();
    if (saved) saved->clear();
    TTextEncoder encoder;
    // Comes before the writer is opened, so an unknown encoding ends the save without touching the
    // file.
    if (!encoder.Open(encoding, true)) {
        result.Kind = TSaveTextResult::skUnknownEncoding;
        result.Message = Format(rs_errunknownencoding, fileName, encoding);
        return false;
    }
    TAtomicFileWriter writer;
    auto writeFailed = [&] {
        result.Kind = TSaveTextResult::skWriteFailed;
        // Read before Format and Abandon, whose own calls could change errno.
        result.ErrorCode = errno;
        result.Message = Format(rs_errfilewrite, fileName);
        writer.Abandon();
        return false;
    };
    if (!writer.Open(fileName)) return writeFailed();
    const std::string_view bom = BomOf(encoding);
    // Goes directly to the writer, so the mark is neither in saved nor counted as a column.
    if (!bom.empty() && !writer.Write(bom)) return writeFailed();
    TSaveWriter out(writer, encoder, options.LineBreakStyle, saved);
    const bool ok = EmitSavedText(text, options, [&](const char* p, size_t size) { return out.Piece(p, size); }) &&
                    out.Finish();
    if (!ok) {
        // Both a failed conversion and a failed write make ok false; this flag is set by the
        // conversion alone and tells them apart.
        if (out.Unmappable()) {
            writer.Abandon();
            result.Kind = TSaveTextResult::skUnmappable;
            result.Line = out.FailLine();
            result.Column = out.FailColumn();
            result.Message = Format(rs_errencodingsave, fileName, encoding, result.Line, result.Column);
            return false;
        }
        return writeFailed();
    }
    if (!writer.Commit()) return writeFailed();
    return true;
}

bool ConvertFileLineBreaks(const std::string& fileName, const std::string& encoding, int style, std::string* error) {
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes)) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const std::string name = NormalizeEncodingName(encoding);
    const bool le = name == "ucs2le" || name == "utf16le";
    const bool be = name == "ucs2be" || name == "utf16be";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    // Whole units must be compared here: U+010A in little-endian is the bytes 0A 01, and a
    // bytewise search would take its first byte for a line feed.
    if (le || be) {
        // 16-bit units: CR is 0D 00 (LE) or 00 0D (BE).
        auto unit = [&](size_t i) -> unsigned {
            const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            return le ? (a | (b << 8)) : ((a << 8) | b);
        };
        auto put = [&](unsigned u) {
            if (le) {
                out += char(u & 0xFF);
                out += char(u >> 8);
            } else {
                out += char(u >> 8);
                out += char(u & 0xFF);
            }
        };
        size_t i = 0;
        // Rounded down to an even size so that unit() does not read past the end; an odd last byte
        // is copied unchanged after the loop.
        const size_t n = bytes.size() & ~size_t(1);
        while (i < n) {
            const unsigned u = unit(i);
            if (u == 0x0D || u == 0x0A) {
                // Steps onto the LF of a CR LF pair, and the common step below then passes it, so
                // the pair yields one break.
                if (u == 0x0D && i + 2 < n && unit(i + 2) == 0x0A) i += 2;
                if (style == 1) {
                    put(0x0D);
                    put(0x0A);
                } else {
                    put(style == 2 ? 0x0D : 0x0A);
                }
            } else {
                out += bytes[i];
                out += bytes[i + 1];
            }
            i += 2;
        }
        if (bytes.size() & 1) out += bytes.back();
    } else {
        // Every other page here keeps CR and LF as single bytes of their own.
        const char* brk = StyleBreak(style);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r' || c == '\n') {
                // Skips the LF of a pair; a lone CR or LF is a break of its own, so "\r\n\r" gives
                // two.
                if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
                out += brk;
            } else {
                out += c;
            }
        }
    }
    std::string err;
    // The file is written again even when no break had to change.
    if (!WriteFileAtomic(fileName, out, &err)) {
        if (error) *error = err;
        return false;
    }
    return true;
}

}  // namespace orvik
