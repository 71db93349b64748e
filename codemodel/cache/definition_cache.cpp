/*
 * Keeps parse results on disk and gives them back when the stored keys match the present file,
 * program and parser. Writing lays down the keys, then the payload's length and hash, then the
 * payload, and commits the whole through an atomic writer. Reading walks the same fields in the
 * same order and sorts what it finds into a hit, a stale entry or a bad one. The field order lives
 * in both paths, so a change to one needs the other changed and DefinitionCacheFormat raised.
 * Outcomes go to process-wide counters under one lock.
 */
#include "codemodel/cache/definition_cache.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/atomic_file.h"
#include "foundation/settings/app_folders.h"

namespace orvik {

namespace {

std::mutex gCountsLock;
TDefinitionCacheCounts gCounts;

// Takes a pointer to a member so that one locked increment serves the four counters.
void Count(int TDefinitionCacheCounts::*field) {
    std::lock_guard g(gCountsLock);
    ++(gCounts.*field);
}

// Eight bytes with no terminating zero, so uses of it must pass sizeof kMagic along.
constexpr char kMagic[8] = {'O', 'R', 'V', 'D', 'E', 'F', 'C', '\n'};

// The low byte goes first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// A four-byte length, then the bytes: "abc" becomes 03 00 00 00 61 62 63.
void PutText(std::string& out, std::string_view s) {
    PutU32(out, uint32_t(s.size()));
    out.append(s);
}

// Reads the header fields in order; any read past the end fails the whole header.
class THeaderReader {
public:
    // Holds a view, and Text and Raw hand out views into the same bytes, so the buffer must
    // outlive them all.
    explicit THeaderReader(std::string_view bytes) : F(bytes) {}
    bool U32(uint32_t& v) { return LittleEndian(v); }
    bool U64(uint64_t& v) { return LittleEndian(v); }
    bool Text(std::string_view& s) {
        uint32_t n = 0;
        // FPos never passes F.size(), so the subtraction cannot wrap; adding n to FPos instead
        // might overflow on a damaged length.
        if (!U32(n) || F.size() - FPos < n) return false;
        s = F.substr(FPos, n);
        FPos += n;
        return true;
    }
    bool Raw(size_t n, std::string_view& s) {
        if (F.size() - FPos < n) return false;
        s = F.substr(FPos, n);
        FPos += n;
        return true;
    }
    size_t Pos() const { return FPos; }

private:
    template <class T>
    bool LittleEndian(T& v) {
        if (F.size() - FPos < sizeof(T)) return false;
        v = 0;
        // The uint8_t cast keeps bytes from 0x80 up from being sign-extended into the higher bits.
        for (size_t i = 0; i < sizeof(T); ++i) v |= T(uint8_t(F[FPos + i])) << (8 * i);
        FPos += sizeof(T);
        return true;
    }
    std::string_view F;
    size_t FPos = 0;
};

std::string HexOf(uint64_t v) {
    // Sixteen hex digits and the terminating zero; leading zeros keep the width fixed.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// The entry's header up to the payload: every key the entry must match.
std::string Header(const std::string& fileName, std::string_view source, const std::string& tool) {
    std::string h(kMagic, sizeof kMagic);
    PutU32(h, DefinitionCacheFormat);
    PutText(h, AppVersionText);
    PutText(h, tool);
    PutText(h, fileName);
    PutU64(h, uint64_t(source.size()));
    PutU64(h, DefinitionCacheHash(source));
    return h;
}

void LogBadEntry(const std::string& entry, const std::string& fileName, const char* why) {
    LogError("Definition cache: entry \"" + entry + "\" for \"" + fileName + "\" " + why + "; it is rebuilt");
}

}  // namespace

uint64_t DefinitionCacheHash(std::string_view bytes) {
    // Eight bytes a step, each word mixed in with a multiply and a rotation.
    constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
    // The length seeds the hash. Without it "a" and "a" followed by a zero byte would have the
    // same tail word and collide.
    uint64_t h = 0xCBF29CE484222325ull ^ (uint64_t(bytes.size()) * kPrime);
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ (w * kPrime)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    // Gathers the 0 to 7 bytes left over. For 11 bytes the loop above takes 8 and the last 3 land
    // in the low 24 bits here.
    uint64_t tail = 0;
    for (size_t k = 0; i < bytes.size(); ++i, ++k) tail |= uint64_t(uint8_t(bytes[i])) << (8 * k);
    h = (h ^ (tail * kPrime)) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return h;
}

std::string DefinitionCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME falls back to /tmp/.cache.
        base = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/orvik/";
}

bool IsCachedDefinitionFile(const std::string& fileName) {
    if (fileName.empty() || fileName[0] != '/') return false;
    const auto under = [&](std::string folder) {
        if (folder.empty()) return false;
        // The closing slash makes this a match on whole folder names: "/opt/app" must not accept
        // "/opt/application/x.d.ts". The folder itself does not count as a file under it.
        if (folder.back() != '/') folder += '/';
        return fileName.size() > folder.size() && fileName.compare(0, folder.size(), folder) == 0;
    };
    return under(GetProgramFolder()) || under(GetDataFolder());
}

std::string DefinitionCacheEntryFile(const std::string& kind, const std::string& fileName) {
    // With no slash in the name, npos + 1 wraps to 0 and the whole name is taken.
    std::string base = fileName.substr(fileName.find_last_of('/') + 1);
    for (char& c : base)
        if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '_' || c == '-')) c = '_';
    // Replacing and cutting can make two names alike; the hash of the full path in the entry's
    // name tells them apart. "/a/lib.d.ts" of kind "dom" gives "dom-lib.d.ts-", 16 hex digits and
    // ".entry".
    if (base.size() > 60) base.resize(60);
    return DefinitionCacheFolder() + kind + "-" + base + "-" + HexOf(DefinitionCacheHash(fileName)) + ".entry";
}

bool ReadDefinitionCache(const std::string& kind, const std::string& fileName, std::string_view source,
                         const std::string& tool, std::string& payload) {
    // Cleared first, so a false return leaves the caller with an empty payload.
    payload.clear();
    const std::string entry = DefinitionCacheEntryFile(kind, fileName);
    std::string bytes;
    if (!ReadFileBytes(entry, bytes)) return false;  // no entry yet
    THeaderReader r(bytes);
    std::string_view magic;
    uint32_t format = 0;
    std::string_view version, entryTool, path;
    uint64_t sourceSize = 0, sourceHash = 0;
    // The && chain reads the fields in the order Header wrote them and stops at the first failure.
    const bool headerRead = r.Raw(sizeof kMagic, magic) && magic == std::string_view(kMagic, sizeof kMagic) &&
                            r.U32(format) && r.Text(version) && r.Text(entryTool) && r.Text(path) &&
                            r.U64(sourceSize) && r.U64(sourceHash);
    // Holds the first reason found; the checks below are skipped once it is set.
    const char* bad = nullptr;
    if (!headerRead) {
        bad = "is damaged or truncated";
    } else if (format != DefinitionCacheFormat || version != AppVersionText) {
        bad = "was written by another program version";
    } else if (entryTool != tool || path != fileName) {
        bad = "belongs to another parser or file";
    }
    // A stale entry is sound, just old, so it stays on disk until the next write replaces it.
    if (!bad && (sourceSize != source.size() || sourceHash != DefinitionCacheHash(source))) {
        // The file changed since: parsed again, and the entry replaced then.
        Count(&TDefinitionCacheCounts::Stale);
        return false;
    }
    uint64_t size = 0, sum = 0;
    // The length must equal the remaining bytes exactly, so a cut entry and one with extra bytes
    // both fail. Pos() counts from behind the checksum because && evaluates it after both reads.
    if (!bad && !(r.U64(size) && r.U64(sum) && size == bytes.size() - r.Pos()))
        bad = "is damaged or truncated";
    if (!bad && DefinitionCacheHash(std::string_view(bytes).substr(r.Pos())) != sum) bad = "fails its checksum";
    if (bad) {
        LogBadEntry(entry, fileName, bad);
        ::unlink(entry.c_str());
        Count(&TDefinitionCacheCounts::Rebuilt);
        return false;
    }
    payload.assign(bytes, r.Pos(), std::string::npos);
    Count(&TDefinitionCacheCounts::Hits);
    return true;
}

bool WriteDefinitionCache(const std::string& kind, const std::string& fileName, std::string_view source,
                          const std::string& tool, std::string_view payload) {
    const std::string folder = DefinitionCacheFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    std::string head = Header(fileName, source, tool);
    // Length and checksum follow the keys in the order ReadDefinitionCache expects them.
    PutU64(head, uint64_t(payload.size()));
    PutU64(head, DefinitionCacheHash(payload));
    TAtomicFileWriter writer;
    const std::string entry = DefinitionCacheEntryFile(kind, fileName);
    // The first failing step ends the chain, and Abandon then drops the unfinished write.
    if (!writer.Open(entry) || !writer.Write(head) || !writer.Write(payload) || !writer.Commit()) {
        writer.Abandon();
        return false;
    }
    Count(&TDefinitionCacheCounts::Written);
    return true;
}

TDefinitionCacheCounts DefinitionCacheCounts() {
    std::lock_guard g(gCountsLock);
    return gCounts;
}

void ResetDefinitionCacheCounts() {
    std::lock_guard g(gCountsLock);
    gCounts = TDefinitionCacheCounts();
}

}  // namespace orvik
