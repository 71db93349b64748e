#include "documents/text/text_loading.h"

#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/text_codecs.h"
#include "foundation/files/atomic_file_testing.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

size_t TextLoadChunkSize = size_t(2) << 20;

namespace {

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Opens without waiting for a writer (a named pipe reads as empty), then reads blocking.
int OpenForRead(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// Reads up to Size bytes (fewer only at the end); -1 with errno on failure.
ssize_t ReadFull(int fd, char* buf, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

std::string_view BomOf(std::string_view encoding) {
    if (encoding == "utf8bom") return "\xEF\xBB\xBF";
    if (encoding == "ucs2le") return "\xFF\xFE";
    if (encoding == "ucs2be") return "\xFE\xFF";
    return {};
}

// The legacy page the guess falls back to, named as the whole-file reader names it.
std::string LegacyEncoding() {
    std::string name = NormalizeEncodingName("cp" + std::to_string(GetAnsiCodePage()));
    return name == "cp65001" ? "iso88591" : name;
}

// The style of the first break of a UTF-8 stream, across chunk bounds.
class TBreakTracker {
public:
    void Reset() {
        FStyle = -1;
        FPendingCR = false;
    }
    void Feed(const char* p, size_t n) {
        if (FStyle >= 0 || n == 0) return;
        if (FPendingCR) {
            FStyle = p[0] == '\n' ? 1 : 2;
            return;
        }
        const std::string_view s(p, n);
        const size_t i = s.find_first_of("\r\n");
        if (i == std::string_view::npos) return;
        if (s[i] == '\n') FStyle = 0;
        else if (i + 1 < n) FStyle = s[i + 1] == '\n' ? 1 : 2;
        else FPendingCR = true;
    }
    int Finish() {
        if (FStyle < 0 && FPendingCR) FStyle = 2;
        return FStyle;
    }
    bool Known() const { return FStyle >= 0; }

private:
    int FStyle = -1;
    bool FPendingCR = false;
};

}  // namespace

std::string GuessEncodingFromStart(const char* data, size_t size) {
    const std::string_view text(data, size);
    auto starts = [&](std::string_view p) { return text.size() >= p.size() && text.substr(0, p.size()) == p; };
    if (starts("\xEF\xBB\xBF")) return "utf8bom";
    if (starts("\xFF\xFE")) return "ucs2le";
    if (starts("\xFE\xFF")) return "ucs2be";
    static constexpr std::string_view kTag = "{%encoding ";
    if (text.size() >= kTag.size()) {
        for (size_t i = 0; i < kTag.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
            if (c != kTag[i]) return std::string();
        }
        size_t p = kTag.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        size_t e = p;
        while (e < text.size() && text[e] != '\0' && text[e] != '\t' && text[e] != ' ' && text[e] != '}') ++e;
        return NormalizeEncodingName(text.substr(p, e - p));
    }
    return std::string();
}

TTextLoadResult LoadTextFileStreamed(const std::string& fileName, const std::string& encoding, ITextLoadSink& sink) {
    TTextLoadResult r;
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        r.Encoding = encoding.empty() ? "utf8" : encoding;
        sink.Begin(0);
        return r;
    }
    r.Exists = true;
    auto fail = [&](int err) {
        r.ReadOk = false;
        r.ErrorCode = err;
        return r;
    };
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    if (hooks.CanRead && !hooks.CanRead(fileName)) {
        sink.Begin(0);
        return fail(EACCES);
    }
    TFd fd(OpenForRead(fileName));
    if (fd.Get() < 0) {
        const int err = errno;
        sink.Begin(0);
        return fail(err);
    }
    const uint64_t fileSize = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    // Each hand-over costs the sink something in proportion to what it already holds (the editor
    // counts the characters before the insertion point for its accessibility event): a large file
    // goes in two chunks of at most 64 MiB.
    size_t chunk = std::max<size_t>(TextLoadChunkSize, 64);
    if (TextLoadChunkSize >= (size_t(1) << 20)) chunk = std::clamp<size_t>(size_t(fileSize / 2), chunk, size_t(64) << 20);
    // A small regular file needs no more than its size: one byte over it shows the end at the first read.
    if (S_ISREG(st.st_mode)) chunk = std::min<size_t>(chunk, std::max<size_t>(size_t(fileSize) + 1, 64));
    // Not zeroed: each read fills what is used.
    std::unique_ptr<char[]> bufBlock(new char[chunk]);
    const std::string_view buf(bufBlock.get(), chunk);

    ssize_t first = ReadFull(fd.Get(), bufBlock.get(), chunk);
    if (first < 0) {
        const int err = errno;
        sink.Begin(0);
        return fail(err);
    }

    // How the bytes are read: as they are (UTF-8), as they are while they stay valid UTF-8
    // (falling back to the legacy page), or decoded.
    enum class TMode { Raw, Checked, Decoded } mode = TMode::Raw;
    std::string enc = encoding;
    if (enc.empty()) enc = GuessEncodingFromStart(buf.data(), size_t(first));
    TTextDecoder decoder;
    if (enc.empty()) {
        enc = "utf8";
        mode = TMode::Checked;
    } else if (IsUTF8EncodingName(enc)) {
        mode = TMode::Raw;
    } else if (decoder.Open(enc)) {
        mode = TMode::Decoded;
    } else {
        // A name no converter knows: UTF-8 when the bytes are, else the legacy page.
        enc = "utf8";
        mode = TMode::Checked;
    }

    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string_view bom = BomOf(enc);
        uint64_t expected = fileSize;
        if (mode == TMode::Decoded) {
            const std::string n = NormalizeEncodingName(enc);
            expected = (n == "ucs2le" || n == "ucs2be" || n == "utf16le" || n == "utf16be") ? fileSize / 2 + 16
                                                                                              : fileSize + fileSize / 8;
        }
        sink.Begin(expected);
        r.Size = 0;
        TBreakTracker breaks;
        TUTF8Validator validator;
        std::string decoded;
        bool restart = false;
        size_t have = size_t(first);
        size_t skip = (have >= bom.size() && std::string_view(buf.data(), bom.size()) == bom) ? bom.size() : 0;
        for (;;) {
            const bool last = have < buf.size();
            const char* p = buf.data() + skip;
            const size_t n = have - skip;
            if (mode == TMode::Decoded) {
                decoded.clear();
                decoder.Decode(p, n, last, decoded);
                breaks.Feed(decoded.data(), decoded.size());
                if (!decoded.empty()) sink.Append(decoded.data(), decoded.size());
                r.Size += decoded.size();
            } else {
                if (mode == TMode::Checked && !validator.Feed(p, n, last)) {
                    restart = true;
                    break;
                }
                breaks.Feed(p, n);
                if (n) sink.Append(p, n);
                r.Size += n;
            }
            if (last) break;
            skip = 0;
            const ssize_t got = ReadFull(fd.Get(), bufBlock.get(), chunk);
            if (got < 0) {
                r.Encoding = enc;
                r.FirstBreak = breaks.Finish();
                return fail(errno);
            }
            have = size_t(got);
        }
        if (!restart) {
            r.Encoding = enc;
            r.FirstBreak = breaks.Finish();
            return r;
        }
        // Not UTF-8 after all: read it again in the legacy page.
        enc = LegacyEncoding();
        if (decoder.Open(enc)) {
            mode = TMode::Decoded;
        } else {
            enc = "utf8";
            mode = TMode::Raw;
        }
        if (::lseek(fd.Get(), 0, SEEK_SET) != 0) {
            sink.Begin(0);
            return fail(errno);
        }
        first = ReadFull(fd.Get(), bufBlock.get(), chunk);
        if (first < 0) {
            sink.Begin(0);
            return fail(errno);
        }
    }
    r.Encoding = enc;
    return r;
}

int DetectFileLineBreak(const std::string& fileName, const std::string& encoding, int defaultStyle) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return defaultStyle;
    const AtomicFileHooks& hooks = GetAtomicFileHooks();
    if (hooks.CanRead && !hooks.CanRead(fileName)) return defaultStyle;
    TFd fd(OpenForRead(fileName));
    if (fd.Get() < 0) return defaultStyle;
    // The first break is nearly always in the first few lines: a small first read, then larger
    // ones; the buffer is not zeroed, each read fills what is used.
    constexpr size_t kFirstRead = 4096, kRead = 65536;
    std::unique_ptr<char[]> buf(new char[kRead]);
    size_t want = kFirstRead;
    TTextDecoder decoder;
    TBreakTracker breaks;
    std::string decoded;
    bool firstChunk = true;
    bool decode = false;
    for (;;) {
        const ssize_t got = ReadFull(fd.Get(), buf.get(), want);
        if (got < 0) return defaultStyle;
        const bool last = size_t(got) < want;
        want = kRead;
        if (firstChunk) {
            firstChunk = false;
            std::string enc = encoding.empty() ? GuessEncodingFromStart(buf.get(), size_t(got)) : encoding;
            // Line breaks are the same bytes in UTF-8 and in the legacy pages.
            decode = !enc.empty() && !IsUTF8EncodingName(enc) && decoder.Open(enc);
        }
        if (decode) {
            decoded.clear();
            decoder.Decode(buf.get(), size_t(got), last, decoded);
            breaks.Feed(decoded.data(), decoded.size());
        } else {
            breaks.Feed(buf.get(), size_t(got));
        }
        if (breaks.Known() || last) break;
    }
    const int style = breaks.Finish();
    return style < 0 ? defaultStyle : style;
}

}  // namespace orvik
