/*
 * Builds a compiled help file in memory and writes it in one go. The names are checked and sorted,
 * then the directory listing and the content are gathered side by side, and only then are the
 * headers made, since they hold the sizes and offsets of both. The folder variant reads the files
 * below a folder into entries and hands them to the same writer.
 */
#include "shell/help/chm_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvik {

namespace {

// Least significant byte first, whatever the machine's byte order: 0x409 is written as 09 04 00
// 00.
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF);
}
// The directory's variable-length integers: 7 bits a byte, most significant first.
void PutEncInt(std::string& out, uint64_t v) {
    // Ten bytes hold the largest value, as 64 bits in groups of 7 need ten groups. The groups come
    // out lowest first and are written backwards.
    char buf[10];
    int n = 0;
    do {
        buf[n++] = char(v & 0x7F);
        v >>= 7;
    } while (v);
    // The high bit marks that more bytes follow, so only the last byte lacks it. 300 splits into 2
    // and 0x2C and is written as 82 2C; 0 still takes one byte.
    for (int i = n - 1; i >= 0; --i) out += char(buf[i] | (i ? 0x80 : 0));
}

// These lengths must match the bytes appended below, because the offsets are computed from them:
// 0x60 is 4 + 5*4 + 32 + 5*8, and 0x54 is 4 + 12*4 + 32.
constexpr uint32_t kItsfLen = 0x60;
constexpr uint32_t kSection0Len = 0x18;
constexpr uint32_t kItspLen = 0x54;
constexpr uint32_t kPmglLen = 0x14;

}  // namespace

bool WriteChmFile(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& entries,
                  std::string& error) {
    // The copy leaves the caller's order alone. All names are checked before anything is written,
    // so a bad one leaves an existing file untouched.
    std::vector<std::pair<std::string, std::string>> sorted = entries;
    for (const auto& [name, bytes] : sorted) {
        if (name.empty() || name[0] != '/') {
            error = "entry name without a leading slash: " + name;
            return false;
        }
        for (unsigned char c : name)
            if (c < 0x20 || c > 0x7E) {
                error = "entry name is not printable ASCII: " + name;
                return false;
            }
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // The content section and the directory entries (name, section 0, offset, length).
    std::string content, listing;
    // Offsets count from the start of the content section: after a first entry of 10 bytes, the
    // second has offset 10. The offset must be recorded before the bytes are appended.
    for (const auto& [name, bytes] : sorted) {
        PutEncInt(listing, name.size());
        listing += name;
        PutEncInt(listing, 0);
        PutEncInt(listing, content.size());
        PutEncInt(listing, bytes.size());
        content += bytes;
    }
    // One leaf chunk holds the whole directory (so no index chunk is needed).
    uint32_t blockLen = 4096;
    while (blockLen < kPmglLen + listing.size()) blockLen *= 2;
    // The chunk size doubles from 4096 until header and listing fit. A listing of 5000 bytes needs
    // 5020, so the chunk is 8192 bytes with 3172 free.
    std::string chunk = "PMGL";
    Put32(chunk, uint32_t(blockLen - kPmglLen - listing.size()));  // free space
    Put32(chunk, 0);
    Put32(chunk, 0xFFFFFFFFu);  // previous chunk: none
    Put32(chunk, 0xFFFFFFFFu);  // next chunk: none
    chunk += listing;
    chunk.resize(blockLen, '\0');

    std::string itsp = "ITSP";
    Put32(itsp, 1);
    Put32(itsp, kItspLen);
    Put32(itsp, 10);
    Put32(itsp, blockLen);
    Put32(itsp, 2);            // quick-reference density
    Put32(itsp, 1);            // index depth: leaf chunks only
    Put32(itsp, 0xFFFFFFFFu);  // index root: none
    Put32(itsp, 0);            // first leaf chunk
    Put32(itsp, 0xFFFFFFFFu);
    Put32(itsp, 1);            // chunks
    Put32(itsp, 0xFFFFFFFFu);
    Put32(itsp, 0x409);
    itsp.append(32, '\0');

    // The parts follow each other without gaps: the directory starts at 0x78, and with a 4096-byte
    // chunk it is 4180 bytes long, so the content starts at 4300.
    const uint64_t dirOffset = kItsfLen + kSection0Len;
    const uint64_t dirLen = itsp.size() + chunk.size();
    const uint64_t dataOffset = dirOffset + dirLen;
    const uint64_t fileLen = dataOffset + content.size();

    std::string out = "ITSF";
    Put32(out, 3);
    Put32(out, kItsfLen);
    Put32(out, 1);
    // A constant here keeps the output independent of the time of writing.
    Put32(out, 0);      // time stamp
    Put32(out, 0x409);  // language
    out.append(32, '\0');
    Put64(out, kItsfLen);
    Put64(out, kSection0Len);
    Put64(out, dirOffset);
    Put64(out, dirLen);
    Put64(out, dataOffset);
    // Header section 0: its mark and the file's length.
    Put32(out, 0x01FE);
    Put32(out, 0);
    Put64(out, fileLen);
    Put32(out, 0);
    Put32(out, 0);
    out += itsp;
    out += chunk;
    out += content;

    std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
    f << out;
    // Closing flushes the buffer, so the test after it also catches errors that show up only then,
    // such as a full disk. A failed write can leave a partial file behind.
    f.close();
    if (!f) {
        error = "cannot write " + fileName;
        return false;
    }
    return true;
}

bool WriteChmFromFolder(const std::string& fileName, const std::string& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> entries;
    std::error_code ec;
    // Directory links are followed, and folders yield no entries of their own, so empty ones
    // vanish. An error while opening or advancing ends the loop and is reported below, before any
    // output is written.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // The generic form gives forward slashes on each platform: "a/b.htm" below the folder
        // becomes "/a/b.htm".
        entries.emplace_back("/" + fs::relative(it->path(), folder).generic_string(), ss.str());
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return WriteChmFile(fileName, entries, error);
}

}  // namespace orvik
