/*
 * Handles file names as UTF-8 text with "/" separators, and the files and folders behind them:
 * splitting, comparing and mask-matching names, reading and setting times, creating, copying,
 * renaming, deleting, following links and making temporary files. The name functions work on the
 * text, while the disk functions make system calls and give failure back as a return value, with a
 * message box where the caller asks for one. Functions that need a whole folder listing take it
 * from ListDir before acting on its entries. The version comparison and the temporary folder hook
 * are process-wide atomics, and the list of owned temporary files sits behind a mutex.
 */
#include "foundation/files/files.h"

#include "foundation/system/system_helpers.h"
#include "foundation/files/atomic_file.h"
#include "foundation/core/types.h"
#include "foundation/core/helpers.h"
#include "foundation/system/versions.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvik {

namespace {

// Bytes from 0x80 up occur only in multi-byte UTF-8 sequences, so one such byte sends
// CompareFileExts to the Unicode comparison. An empty string counts as ASCII.
bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::u16string ToU16(std::string_view s) {
    // One UTF-16 unit per input byte is enough room: sequences of 1 to 3 bytes become one unit and
    // a 4-byte sequence becomes two. The string is cut to the real length afterwards.
    std::u16string out(s.size(), u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Malformed UTF-8 does not fail the conversion; each bad sequence is replaced by U+FFFD.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, s.data(),
                         int32_t(s.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::u16string();
    out.resize(size_t(len));
    return out;
}

// Position just after the last "/" (0 when there is none).
size_t NameStart(std::string_view fileName) {
    size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot, or npos.
size_t ExtStart(std::string_view fileName) {
    size_t dot = fileName.rfind('.');
    // A dot before the last "/" belongs to a folder. In "/a.b/c" the last dot is at 2 and the name
    // starts at 5, so there is no extension. A leading dot in the name does count, so ".profile"
    // is all extension.
    if (dot == std::string_view::npos || dot < NameStart(fileName)) return std::string_view::npos;
    return dot;
}

}  // namespace

// Compares byte by byte and is case-sensitive; for valid UTF-8 this is also code point order. The
// result is narrowed to -1, 0 or 1.
int CompareFileNames(std::string_view a, std::string_view b) noexcept {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsSameFileName(std::string_view a, std::string_view b) noexcept { return FileNameCompare(a, b) == 0; }

bool FileNameStartsWith(std::string_view prefix, std::string_view fileName) noexcept {
    return fileName.size() >= prefix.size() && FileNameCompare(fileName.substr(0, prefix.size()), prefix) == 0;
}

bool FileNameEndsWith(std::string_view suffix, std::string_view fileName) noexcept {
    // The length test must come first: for a longer suffix the subtraction would wrap round and
    // substr would throw, which ends the program in a noexcept function.
    return fileName.size() >= suffix.size() &&
           FileNameCompare(fileName.substr(fileName.size() - suffix.size()), suffix) == 0;
}

// Extensions compare without regard to case, unlike the byte order of CompareFileNames. Plain
// ASCII pairs are handled by the loop, and anything else goes through ICU case folding.
int CompareFileExts(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
            if (x != y) return x < y ? -1 : 1;
        }
        // Equal up to the shorter length, so the shorter one sorts first: ".c" comes before
        // ".cpp".
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    std::u16string ua = ToU16(a), ub = ToU16(b);
    UErrorCode status = U_ZERO_ERROR;
    int r = u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), int32_t(ua.size()),
                             reinterpret_cast<const UChar*>(ub.data()), int32_t(ub.size()),
                             U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    // If ICU cannot compare them, the case-sensitive byte order still gives a definite answer.
    if (U_FAILURE(status)) return CompareFileNames(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsSameFileExt(std::string_view a, std::string_view b) { return CompareFileExts(a, b) == 0; }

// The folder comes back without its trailing "/", except for the root: "/a/b" gives "/a", "/a"
// gives "/" and "a" gives an empty string.
std::string GetFileDir(std::string_view fileName) {
    size_t start = NameStart(fileName);
    if (start == 0) return std::string();
    if (start == 1) return "/";
    return std::string(fileName.substr(0, start - 1));
}

// Keeps the trailing "/", so this result followed by that of GetFileName is the original string
// again.
std::string GetFilePath(std::string_view fileName) { return std::string(fileName.substr(0, NameStart(fileName))); }

std::string GetFileName(std::string_view fileName) { return std::string(fileName.substr(NameStart(fileName))); }

std::string GetFileExt(std::string_view fileName) {
    size_t dot = ExtStart(fileName);
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

std::string StripFileExt(std::string_view fileName) {
    size_t dot = ExtStart(fileName);
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

std::string RemoveFileExt(std::string_view fileName) { return StripFileExt(fileName); }

// The new extension is appended as given and must bring its own dot: "a.txt" with ".bak" gives
// "a.bak". A name without an extension simply gains one.
std::string ReplaceFileExt(std::string_view fileName, std::string_view ext) {
    return StripFileExt(fileName) + std::string(ext);
}

// For "/x/ a.tar.gz" the result is " a.tar" without cutAtFirstDot and "a" with it, because only
// the second form also trims white space.
std::string ExtractFileNameOnly(std::string_view path, bool cutAtFirstDot) {
    std::string name = GetFileName(path);
    if (!cutAtFirstDot) return StripFileExt(name);
    // With no dot, find returns npos and substr keeps the whole name.
    name = name.substr(0, name.find('.'));
    const char* ws = " \t\r\n\v\f";
    size_t b = name.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    size_t e = name.find_last_not_of(ws);
    return name.substr(b, e - b + 1);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    // An empty path stays empty. Adding "/" to it would turn a relative name joined behind it into
    // one under the root.
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    // The size test keeps the root "/" intact. One delimiter at most is removed.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool HasFileExt(std::string_view fileName, std::string_view ext) {
    if (fileName.empty()) return false;
    size_t dot = ExtStart(fileName);
    // An empty ext asks whether the name has an extension at all.
    if (ext.empty()) return dot != std::string_view::npos;
    return dot != std::string_view::npos && IsSameFileExt(fileName.substr(dot), ext);
}

// Adds ext unless it is already there in any letter case. "a.txt" with ".bak" becomes "a.txt.bak",
// or stays "a.txt" when keepOtherExt is set.
std::string EnsureFileExt(std::string_view fileName, std::string_view ext, bool keepOtherExt) {
    size_t dot = ExtStart(fileName);
    if (dot != std::string_view::npos) {
        if (IsSameFileExt(fileName.substr(dot), ext) || keepOtherExt) return std::string(fileName);
    }
    return std::string(fileName) + std::string(ext);
}

bool IsAbsolutePath(std::string_view path) noexcept { return !path.empty() && path[0] == '/'; }

std::string GetCurrentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string() : p.string();
}

// Works on the text apart from looking up the current folder, so the file need not exist and links
// are not followed. In "/w", "a/../b" gives "/w/b" and an empty name gives "/w".
std::string GetFullPath(std::string_view fileName) {
    std::filesystem::path p{std::string(fileName)};
    if (!IsAbsolutePath(fileName)) p = std::filesystem::path(GetCurrentFolder()) / p;
    std::string s = p.lexically_normal().string();
    // "/a/b/.." normalises to "/a/": keep a trailing "/" only where the name had one.
    bool hadSlash = !fileName.empty() && fileName.back() == '/';
    if (!hadSlash && s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Returns false once the path can get no shorter, which is what ends a caller's loop: "/a/b" goes
// to "/a", then "/", where the next call returns false. A bare "a" goes to an empty string and
// returns true.
bool StepUpDir(std::string& path) {
    std::string up = GetFileDir(path);
    bool shorter = up.size() < path.size();
    path = std::move(up);
    return shorter;
}


// ---- Masks -----------------------------------------------------------------------------------------

namespace {

std::u32string FoldedCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    int32_t i = 0;
    const int32_t n = int32_t(s.size());
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    while (i < n) {
        UChar32 c;
        // U8_NEXT moves i past the whole sequence and gives a negative value for malformed bytes,
        // which then become U+FFFD.
        U8_NEXT(b, i, n, c);
        if (c < 0) c = 0xFFFD;
        // Simple folding maps one code point to one code point, so "?" in a mask still stands for
        // exactly one character of the name.
        out += char32_t(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    return out;
}

// Matches one "[...]" set at Mask[p] (p after "["); returns the position after "]" or npos when unterminated.
size_t MatchSet(const std::u32string& mask, size_t p, char32_t c, bool& matched) {
    bool negate = p < mask.size() && mask[p] == U'!';
    if (negate) ++p;
    bool hit = false;
    bool first = true;
    // A "]" directly after "[" or "[!" is a member of the set and does not close it, so "[]x]"
    // matches "]" or "x".
    while (p < mask.size() && (mask[p] != U']' || first)) {
        first = false;
        char32_t lo = mask[p], hi = lo;
        // A range needs a character on both sides of the "-". In "[a-]" the "]" closes the set, so
        // "a" and "-" are two single members.
        if (p + 2 < mask.size() && mask[p + 1] == U'-' && mask[p + 2] != U']') {
            hi = mask[p + 2];
            p += 3;
        } else {
            ++p;
        }
        if (c >= lo && c <= hi) hit = true;
    }
    // Without a closing "]" there is no set, and matched is left unset; the caller must test the
    // returned position first.
    if (p >= mask.size()) return std::u32string::npos;
    matched = hit != negate;
    return p + 1;
}

// Walks name and mask together and, on a mismatch, returns to the last "*" and lets it take one
// more character. For "abab" and "*ab", the first "ab" uses up the mask with name left over, so
// the star grows to "a" and then "ab", and the rest matches. Only the last star needs remembering,
// since growing an earlier one could not help.
bool MatchFolded(const std::u32string& name, const std::u32string& mask) {
    size_t n = 0, m = 0;
    size_t starM = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size()) {
            char32_t mc = mask[m];
            if (mc == U'*') {
                // The star first takes nothing: the mask moves on while n stays, and starN records
                // where to resume.
                starM = m++;
                starN = n;
                continue;
            }
            if (mc == U'?') {
                ++m;
                ++n;
                continue;
            }
            if (mc == U'[') {
                bool matched = false;
                size_t after = MatchSet(mask, m + 1, name[n], matched);
                // A closed set that does not accept the character falls through to the star retry
                // below.
                if (after != std::u32string::npos) {
                    if (matched) {
                        m = after;
                        ++n;
                        continue;
                    }
                } else if (name[n] == U'[') {  // an unterminated "[" stands for itself
                    ++m;
                    ++n;
                    continue;
                }
            } else if (mc == name[n]) {
                ++m;
                ++n;
                continue;
            }
        }
        // No star has been passed, so nothing can absorb the mismatch.
        if (starM == std::u32string::npos) return false;
        m = starM + 1;
        n = ++starN;
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    // The name is used up, so the mask must be too, apart from trailing stars, which can match
    // nothing.
    return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    // "*.*" matches names without a dot as well, such as "Makefile"; MatchFolded would insist on
    // the dot.
    if (mask == "*" || mask == "*.*") return true;
    return MatchFolded(FoldedCodePoints(name), FoldedCodePoints(mask));
}

// Masks are separated by ";" with optional spaces, as in "*.c; *.h", and one match is enough. A
// list holding no mask at all, such as an empty string or ";", matches every name.
bool MatchesMaskList(std::string_view name, std::string_view maskList) {
    bool any = false;
    size_t start = 0;
    // start may equal the size, where substr gives an empty piece that is skipped; end + 1 then
    // goes past the size and ends the loop.
    while (start <= maskList.size()) {
        size_t end = maskList.find(';', start);
        if (end == std::string_view::npos) end = maskList.size();
        std::string_view mask = maskList.substr(start, end - start);
        while (!mask.empty() && mask.front() == ' ') mask.remove_prefix(1);
        while (!mask.empty() && mask.back() == ' ') mask.remove_suffix(1);
        if (!mask.empty()) {
            any = true;
            if (MatchesMask(name, mask)) return true;
        }
        start = end + 1;
    }
    return !any;
}

// ---- Messages ----------------------------------------------------------------------------------------

namespace {

const char* MessageFormat(TFileMessage msg) {
    switch (msg) {
        case TFileMessage::NotExists: return rs_filenotexists;
        case TFileMessage::CreateDirFailed: return rs_errcreatedir;
        case TFileMessage::DeleteFailed: return rs_errdeletefile;
        case TFileMessage::RenameFailed: return rs_errrenamefile;
        case TFileMessage::CopyFailed: return rs_errcopyfile;
        case TFileMessage::ReadFailed: return rs_errfileread;
        case TFileMessage::WriteDenied: return rs_errfilewrite;
        case TFileMessage::SaveFailed: return rs_errsavefile;
    }
    // Reached only for a value outside the enum; the format then holds nothing but the placeholder
    // for the name.
    return "%s";
}

// OK/Cancel: true when the user agreed.
bool ConfirmDelete(std::string_view name) { return ShowConfirmBoxFmt(rs_deleteitem, {std::string(name)}, false); }

}  // namespace

void ReportFileError(TFileMessage msg, std::string_view name) {
    ShowErrorBoxFmt(MessageFormat(msg), {std::string(name)});
}

void ReportErrorText(const std::string& text) { ShowErrorBox(text); }

// ---- Existence and attributes ----------------------------------------------------------------------

namespace {

// stat follows links, so a link whose target is missing counts as not existing here.
bool StatOf(const std::string& name, struct stat& st) { return !name.empty() && ::stat(name.c_str(), &st) == 0; }

// lstat looks at the entry itself, so a name held by a dangling link counts as taken. Searches for
// a free name depend on this.
bool ExistsAny(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

// One folder entry. A link to a folder has both flags set, so code that must stay inside a tree
// has to test IsLink as well as IsDir.
struct TDirEntry {
    std::string Name;
    bool IsDir = false;   // a folder, or a link to one
    bool IsLink = false;
};

// The entries of Dir other than "." and ".."; false when it cannot be listed.
bool ListDir(const std::string& dir, std::vector<TDirEntry>& entries) {
    entries.clear();
    // An empty dir lists the current folder; base then stays empty too, and the entry names work
    // as relative paths.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    std::string base = IncludeTrailingPathDelimiter(dir);
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        TDirEntry entry;
        entry.Name = std::string(n);
        unsigned char type = e->d_type;
        // Some file systems leave d_type unknown, so the type comes from lstat. Everything other
        // than a link or a folder is treated as a regular file, as only those two matter here.
        if (type == DT_UNKNOWN) {
            struct stat lst {};
            if (::lstat((base + entry.Name).c_str(), &lst) == 0)
                type = S_ISLNK(lst.st_mode) ? DT_LNK : S_ISDIR(lst.st_mode) ? DT_DIR : DT_REG;
        }
        entry.IsLink = type == DT_LNK;
        if (type == DT_DIR) entry.IsDir = true;
        else if (type == DT_LNK) {
            struct stat st {};
            // stat goes through the link to its target; a dangling link is therefore not a folder.
            entry.IsDir = ::stat((base + entry.Name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(d);
    return true;
}

// Returns local time in days, with the fraction as the time of day; 1970-01-01 is day 25569. Noon
// of that day in a zone with no offset is 43200 / 86400 + 25569 = 25569.5. A failed conversion
// gives 0.
double TimespecToDateTime(const timespec& ts) {
    tm local {};
    time_t t = ts.tv_sec;
    if (!localtime_r(&t, &local)) return 0;
    double secs = double(ts.tv_sec) + double(local.tm_gmtoff);
    return secs / 86400.0 + 25569.0 + double(ts.tv_nsec) / 86400e9;
}

bool DateTimeToTimespec(TDateTime dt, timespec& out) {
    double localSecs = (dt - 25569.0) * 86400.0;
    // floor rather than truncation keeps the fraction non-negative before 1970: -0.5 seconds
    // becomes -1 whole second plus 0.5.
    double whole = std::floor(localSecs);
    time_t asUtc = time_t(whole);
    tm parts {};
    // gmtime_r only splits the local clock reading into calendar fields, without a zone shift.
    // mktime then reads those fields as local time, and tm_isdst = -1 lets it work out daylight
    // saving for that date.
    if (!gmtime_r(&asUtc, &parts)) return false;
    parts.tm_isdst = -1;
    time_t t = mktime(&parts);
    if (t == time_t(-1)) return false;
    out.tv_sec = t;
    out.tv_nsec = long(std::llround((localSecs - whole) * 1e9));
    // Rounding can produce a full second of nanoseconds, which utimensat would reject, so it is
    // carried over.
    if (out.tv_nsec >= 1000000000L) {
        out.tv_sec += 1;
        out.tv_nsec -= 1000000000L;
    }
    return true;
}

bool SetMTime(const std::string& fileName, const timespec& mtime) {
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time alone; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = mtime;
    return ::utimensat(AT_FDCWD, fileName.c_str(), times, 0) == 0;
}

}  // namespace

// Anything that is not a folder counts as a file, including devices and pipes. Links are followed.
bool CheckFileExists(const std::string& fileName, bool reportErrors) {
    struct stat st {};
    bool ok = StatOf(fileName, st) && !S_ISDIR(st.st_mode);
    if (!ok && reportErrors) ReportFileError(TFileMessage::NotExists, fileName);
    return ok;
}

bool CheckDirExists(const std::string& dir, bool reportErrors) {
    struct stat st {};
    bool ok = StatOf(dir, st) && S_ISDIR(st.st_mode);
    if (!ok && reportErrors) ReportFileError(TFileMessage::NotExists, dir);
    return ok;
}

// The match can be a folder as well as a file, since the entry's type is not looked at. The result
// carries dir in front, or is the bare name when dir is empty.
bool FindFirstFileInDir(std::string_view mask, const std::string& dir, std::string& fileName) {
    fileName.clear();
    // Names only, in the listing's order, up to the first match: a search up a tree of large
    // folders need not copy or stat every entry.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (MatchesMask(n, mask)) {
            fileName = IncludeTrailingPathDelimiter(dir) + std::string(n);
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool IsDirEmpty(const std::string& dir, bool ignoreEmptySubDirs) {
    std::vector<TDirEntry> entries;
    // A folder that is missing or cannot be listed gives true.
    if (!ListDir(dir, entries)) return true;
    for (const auto& e : entries) {
        // A link is an entry of its own; an empty folder behind it is not this folder's content.
        if (ignoreEmptySubDirs && e.IsDir && !e.IsLink && IsDirEmpty(IncludeTrailingPathDelimiter(dir) + e.Name, true))
            continue;
        return false;
    }
    return true;
}

// Counts direct entries only. Links to folders count as folders, and a folder that cannot be
// listed gives 0.
int CountDirEntries(const std::string& dir, bool includeDirs) {
    std::vector<TDirEntry> entries;
    if (!ListDir(dir, entries)) return 0;
    int n = 0;
    for (const auto& e : entries)
        if (includeDirs || !e.IsDir) ++n;
    return n;
}

bool IsFileReadOnly(const std::string& fileName) {
    struct stat st {};
    if (!StatOf(fileName, st)) return false;
    // The mode test catches a file with no write bit for anyone even when running as root, for
    // whom access would succeed. access covers the rest, such as another user's file or a
    // read-only mount.
    return (st.st_mode & 0222) == 0 || ::access(fileName.c_str(), W_OK) != 0;
}

// -1 means the file could not be examined, which keeps it apart from an empty file with size 0.
int64_t GetFileSize(const std::string& fileName) {
    struct stat st {};
    return StatOf(fileName, st) ? int64_t(st.st_size) : -1;
}

TDateTime GetFileDateTime(const std::string& fileName) {
    struct stat st {};
    if (!StatOf(fileName, st)) return 0;
    return TimespecToDateTime(st.st_mtim);
}

bool SetFileDateTime(const std::string& fileName, TDateTime dateTime) {
    timespec ts {};
    return DateTimeToTimespec(dateTime, ts) && SetMTime(fileName, ts);
}

// Packs local time into 32 bits: year since 1980, month and day in the upper half, hour, minute
// and two-second steps in the lower. 2024-03-05 14:30:21 gives 44<<9 | 3<<5 | 5 = 22629 and 14<<11
// | 30<<5 | 10 = 29642, so an odd second is lost. From 2044 the year sets the sign bit, so callers
// must test for -1 and not for any negative value.
int32_t GetFileAge(const std::string& fileName) {
    struct stat st {};
    if (!StatOf(fileName, st)) return -1;
    tm t {};
    time_t secs = st.st_mtim.tv_sec;
    // tm_year counts from 1900, so below 80 is before 1980, which the packed form cannot hold.
    if (!localtime_r(&secs, &t) || t.tm_year < 80) return -1;
    uint32_t date = uint32_t((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    uint32_t time = uint32_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return int32_t(date << 16 | time);
}

// Unpacks what GetFileAge packs. Fractions of a second are set to zero, and the local time is
// turned back with mktime deciding on daylight saving.
bool SetFileAge(const std::string& fileName, int32_t age) {
    uint32_t v = uint32_t(age);
    tm t {};
    t.tm_year = int((v >> 25) & 0x7F) + 80;
    t.tm_mon = int((v >> 21) & 0x0F) - 1;
    t.tm_mday = int((v >> 16) & 0x1F);
    t.tm_hour = int((v >> 11) & 0x1F);
    t.tm_min = int((v >> 5) & 0x3F);
    t.tm_sec = int(v & 0x1F) * 2;
    t.tm_isdst = -1;
    time_t secs = mktime(&t);
    if (secs == time_t(-1)) return false;
    timespec ts {secs, 0};
    return SetMTime(fileName, ts);
}

// ---- Creating, deleting, copying, renaming ----------------------------------------------------------

TFileHandle& TFileHandle::operator=(TFileHandle&& o) noexcept {
    // Without this test, moving a handle onto itself would close the very descriptor it should
    // keep.
    if (this != &o) {
        Close();
        FFd = o.Release();
    }
    return *this;
}

void TFileHandle::Close() noexcept {
    if (FFd >= 0) ::close(FFd);
    // Resetting to -1 makes a second Close harmless; the system may already have given the old
    // number to another file.
    FFd = -1;
}

bool ForceDirs(const std::string& dir, bool reportErrors) {
    bool ok = false;
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Success is judged by whether the folder is there afterwards, not by ec, so a folder that
        // already existed is a success. An empty name fails.
        ok = CheckDirExists(dir);
    }
    if (!ok && reportErrors) ReportFileError(TFileMessage::CreateDirFailed, dir);
    return ok;
}

// Creates one level only and, unlike ForceDirs, fails if the folder already exists.
bool CreateDirMsg(const std::string& dir, bool reportErrors) {
    bool ok = !dir.empty() && ::mkdir(dir.c_str(), 0777) == 0;
    if (!ok && reportErrors) ReportFileError(TFileMessage::CreateDirFailed, dir);
    return ok;
}

namespace {
// extraFlags decides what happens to an existing file: O_TRUNC empties it, O_EXCL makes the call
// fail.
bool CreateEmpty(const std::string& fileName, int extraFlags, bool reportErrors) {
    std::string dir = GetFileDir(fileName);
    if (!ForceDirs(dir, false)) {
        if (reportErrors) ReportFileError(TFileMessage::CreateDirFailed, dir);
        return false;
    }
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | extraFlags, 0666);
    if (fd < 0) {
        if (reportErrors) ReportErrorText(GetOSErrorMessage(errno));
        return false;
    }
    ::close(fd);
    return true;
}
}  // namespace

bool CreateEmptyFile(const std::string& fileName, bool reportErrors) {
    return CreateEmpty(fileName, O_TRUNC, reportErrors);
}

// An existing file keeps its contents; the truncating create runs only when there is none.
bool EnsureFileExists(const std::string& fileName, bool reportErrors) {
    return CheckFileExists(fileName) || CreateEmptyFile(fileName, reportErrors);
}

bool FileOpenOrCreate(const std::string& fileName, TFileHandle& handle, int flags, bool reportErrors) {
    // Closed before anything can fail, so after a false return the handle holds no descriptor.
    handle.Close();
    // Creation is a separate step so that missing parent folders are made too. O_EXCL keeps it
    // from touching a file that another process created after the check.
    if ((flags & O_CREAT) && !CheckFileExists(fileName) && !CreateEmpty(fileName, O_EXCL, reportErrors)) {
        if (!CheckFileExists(fileName)) return false;  // someone else may have made it meanwhile
    }
    // The file exists by now, and leaving O_EXCL in would make this open fail on the file just
    // created.
    int fd = ::open(fileName.c_str(), (flags & ~(O_CREAT | O_EXCL)) | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reportErrors) ReportErrorText(GetOSErrorMessage(errno));
        return false;
    }
    handle = TFileHandle(fd);
    return true;
}

// unlink removes a link itself and leaves its target. When the user declines, the result is false
// with no error message.
bool DeleteFileMsg(const std::string& fileName, bool reportErrors, bool confirm) {
    if (confirm && !ConfirmDelete(fileName)) return false;
    bool ok = !fileName.empty() && ::unlink(fileName.c_str()) == 0;
    if (!ok && reportErrors) ReportFileError(TFileMessage::DeleteFailed, fileName);
    return ok;
}

bool DeleteDir(const std::string& dir, bool onlyContents, bool confirm, bool reportErrors) {
    // Nothing to delete counts as success. A name that is not a folder also ends here, untouched.
    if (!CheckDirExists(dir)) return true;
    if (confirm && !ConfirmDelete(dir)) return false;
    std::error_code ec;
    bool ok = true;
    if (onlyContents) {
        std::vector<TDirEntry> entries;
        // The entries are collected before any is deleted, so removal does not disturb the
        // listing. One failure makes the result false, but the remaining entries are still tried.
        ok = ListDir(dir, entries);
        for (const auto& e : entries) {
            std::filesystem::remove_all(IncludeTrailingPathDelimiter(dir) + e.Name, ec);
            if (ec) ok = false;
        }
    } else {
        // A link to the folder is removed as a link; remove_all never follows links inside.
        std::filesystem::remove_all(dir, ec);
        ok = !ec;
    }
    if (!ok && reportErrors) ReportFileError(TFileMessage::DeleteFailed, dir);
    return ok;
}

bool RenameFileMsg(const std::string& oldName, const std::string& newName, bool reportErrors) {
    bool ok = false;
    if (!oldName.empty() && !newName.empty()) {
        // rename(2) would silently replace an existing NewName.
        ok = ::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0;
        // EINVAL or ENOSYS can mean that the file system or kernel lacks RENAME_NOREPLACE, so a
        // plain rename is tried if the new name is free. errno is tested before ExistsAny, whose
        // lstat could change it.
        if (!ok && (errno == EINVAL || errno == ENOSYS) && !ExistsAny(newName))
            ok = ::rename(oldName.c_str(), newName.c_str()) == 0;
    }
    if (!ok && reportErrors) ReportFileError(TFileMessage::RenameFailed, oldName);
    return ok;
}

namespace {
// The programs' own version records (without parameters).
int CompareFileVersions(const std::string& source, const std::string& dest) {
    return CompareProgramVersions(source, dest, std::string());
}
std::atomic<TFileVersionCompare> gVersionCompare{&CompareFileVersions};
}  // namespace

void SetFileVersionCompare(TFileVersionCompare compare) noexcept {
    // Null restores the default, so the stored pointer is never null and CopyFileWithFlags can
    // call it without a test.
    gVersionCompare.store(compare ? compare : &CompareFileVersions);
}

bool CopyFileWithFlags(const std::string& source, const std::string& dest, uint32_t flags) {
    // Looked up before writing, because afterwards the destination exists either way and the
    // permission step below could not tell a new file from an old one.
    const bool destExists = CheckFileExists(dest);
    if ((flags & cfFailIfExists) && destExists) return false;
    struct stat src {};
    // A named pipe or socket has no contents to copy; reading a pipe would wait for a writer.
    if (!StatOf(source, src) || S_ISDIR(src.st_mode) || S_ISFIFO(src.st_mode) || S_ISSOCK(src.st_mode)) return false;
    if (flags & cfCreateDir) {
        std::string dir = GetFileDir(dest);
        if (!dir.empty() && !CheckDirExists(dir) && !ForceDirs(dir)) return false;
    }
    if ((flags & cfIfNewerVersion) && destExists) {
        // Only a strictly newer source is copied; an equal version returns false, without a
        // message even under cfReportErrors.
        if (gVersionCompare.load()(source, dest) <= 0) return false;
    }
    std::string error;
    std::string bytes;
    bool ok = ReadFileBytes(source, bytes);
    // errno must be read straight after the failed read, before another call can overwrite it.
    if (!ok) error = std::string(std::strerror(errno));
    // The copy goes through the atomic write: a failed copy leaves Dest as it was.
    if (ok) ok = WriteFileAtomic(dest, bytes, &error);
    // Only a new destination gets the source's permissions. The 0777 mask leaves out the setuid,
    // setgid and sticky bits.
    if (ok && !destExists) ::chmod(dest.c_str(), src.st_mode & 0777);
    // Has to follow the write, which would itself set a new time. If it fails, the copy still
    // counts as done.
    if (ok && (flags & cfKeepTime)) SetMTime(dest, src.st_mtim);
    if (!ok && (flags & cfReportErrors)) {
        if (!error.empty()) ReportErrorText(error);
        else ReportFileError(TFileMessage::CopyFailed, source);
    }
    return ok;
}

// An entry passes when attr allows each attribute it has: 2 for a leading dot, 16 for a folder. A
// folder ".git" has 18, so attr 16 leaves 2 over and refuses it, while attr 18 lets it through.
bool EntryPassesAttrFilter(std::string_view name, bool isDir, uint32_t attr) {
    uint32_t a = 0;
    if (!name.empty() && name[0] == '.') a |= 2;
    if (isDir) a |= 16;
    return (a & ~attr & (2 | 4 | 16)) == 0;
}

// Returns -1 only when the source is no folder or the destination cannot be made. Failures of
// single files or subfolders do not change the 0.
int CopyDirTree(const std::string& sourceDir, const std::string& destDir, uint32_t copyFlags, uint32_t attr,
                std::string_view mask) {
    if (!CheckDirExists(sourceDir) || !ForceDirs(destDir)) return -1;
    if (mask.empty()) mask = "*.*";
    std::vector<TDirEntry> entries;
    ListDir(sourceDir, entries);
    const std::string from = IncludeTrailingPathDelimiter(sourceDir), to = IncludeTrailingPathDelimiter(destDir);
    for (const auto& e : entries) {
        // The mask applies to folders too: with "*.txt" a subfolder "docs" is skipped along with
        // everything in it.
        if (!EntryPassesAttrFilter(e.Name, e.IsDir, attr) || !MatchesMask(e.Name, mask)) continue;
        if (e.IsDir) {
            // A link to a folder is not entered: it could lead back into the tree being copied.
            if (e.Name[0] != '.' && !e.IsLink) CopyDirTree(from + e.Name, to + e.Name, copyFlags, attr, mask);
        } else {
            CopyFileWithFlags(from + e.Name, to + e.Name, copyFlags);
        }
    }
    return 0;
}

// ---- Links, temporary files, folders -------------------------------------------------------------------

bool FindExistingParent(const std::string& path, std::string& ancestor) {
    ancestor.clear();
    std::string p = ExcludeTrailingPathDelimiter(path);
    // Climbs from the parent upwards, so path itself is not examined and the nearest match wins.
    while (StepUpDir(p) && !p.empty()) {
        struct stat st {};
        // lstat is needed to see a link as a link. A non-folder with more than one hard link also
        // ends the search.
        if (::lstat(p.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && st.st_nlink > 1))) {
            ancestor = p;
            return true;
        }
        if (p == "/") break;
    }
    return false;
}

bool GetReparseTarget(const std::string& path, std::string& target) {
    target.clear();
    // With a trailing "/" the system would go through the link and readlink would fail on the
    // folder behind it.
    std::string p = ExcludeTrailingPathDelimiter(path);
    std::vector<char> buf(4096);
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return false;
    // readlink does not terminate the text, so the length must come from n.
    std::string t(buf.data(), size_t(n));
    // A relative target counts from the folder holding the link: "/a/b" pointing to "../c" gives
    // "/a/../c", then "/c".
    if (!IsAbsolutePath(t)) t = GetFilePath(p) + t;
    t = GetFullPath(t);
    // A target that does not exist is refused. It may itself be a link, since only one step is
    // followed.
    if (!ExistsAny(t)) return false;
    target = t;
    return true;
}

bool ResolvePathLinks(const std::string& path, std::string& realPath) {
    realPath.clear();
    std::string target, ancestor;
    if (GetReparseTarget(path, target)) {
        realPath = target;
        return true;
    }
    if (FindExistingParent(path, ancestor) && GetReparseTarget(ancestor, target)) {
        // Puts the rest of the path behind the link's target: for "/a/b/c" with "/a/b" pointing to
        // "/x", the result is "/x" + "/c".
        realPath = target + path.substr(ancestor.size());
        return true;
    }
    return false;
}

void ResolvePathLinksInPlace(std::string& path) {
    std::string real;
    if (ResolvePathLinks(path, real)) path = real;
}

// Tries 1, 2, 3 and so on until a name is free: with "t1.tmp" present, prefix "t" and ext ".tmp"
// give "t2.tmp". The file is not created, so the name is not reserved; CreateTempFile claims it.
std::string GetUniqueFileName(const std::string& dir, std::string_view ext, std::string_view prefix, bool fullPath) {
    const std::string base = IncludeTrailingPathDelimiter(GetFullPath(dir));
    for (unsigned long n = 1;; ++n) {
        std::string name = std::string(prefix) + std::to_string(n) + std::string(ext);
        if (!ExistsAny(base + name)) return fullPath ? base + name : name;
    }
}

std::string GetUniqueTempFileName(std::string_view ext, std::string_view prefix, bool fullPath) {
    std::string dir = GetAppTempFolder(true);
    if (dir.empty()) return std::string();
    return GetUniqueFileName(dir, ext, prefix, fullPath);
}

namespace {

// Remembers temporary files with their owners and deletes them when the owner goes or, at the
// latest, when this object is destroyed at normal program exit. Owners are compared by address and
// not dereferenced. FLock guards FFiles.
class TAutoTempFileDeleter {
public:
    ~TAutoTempFileDeleter() {
        std::lock_guard lock(FLock);
        for (auto it = FFiles.rbegin(); it != FFiles.rend(); ++it) ::unlink(it->first.c_str());
        FFiles.clear();
        // From here on CreateTempFile and NotifyTempFileOwnerDestroyed leave the destroyed object
        // alone.
        gone.store(true);
    }
    void Add(const std::string& fileName, const void* owner) {
        std::lock_guard lock(FLock);
        FFiles.emplace_back(fileName, owner);
    }
    void OwnerDestroyed(const void* owner) {
        // The names are moved out under the lock and the files deleted after it is released, so
        // other threads do not wait for the disk.
        std::vector<std::string> doomed;
        {
            std::lock_guard lock(FLock);
            // Going backwards means an erase shifts only entries that were already visited.
            for (size_t i = FFiles.size(); i-- > 0;) {
                if (FFiles[i].second != owner) continue;
                doomed.push_back(std::move(FFiles[i].first));
                FFiles.erase(FFiles.begin() + std::ptrdiff_t(i));
            }
        }
        for (const auto& f : doomed) ::unlink(f.c_str());
    }
    // Static, so it can still be read after the object itself is gone.
    static inline std::atomic<bool> gone{false};

private:
    std::mutex FLock;
    std::vector<std::pair<std::string, const void*>> FFiles;
};

TAutoTempFileDeleter& TempFileDeleter() {
    // Built on first use, so code running during static initialisation can already register files.
    static TAutoTempFileDeleter deleter;
    return deleter;
}

}  // namespace

// Creates an empty file, closes it and returns its name. With an owner it is deleted
// automatically; with a null owner that is left to the caller.
bool CreateTempFile(std::string& fileName, const void* owner, std::string_view ext, const std::string& dir,
                    std::string_view prefix) {
    fileName.clear();
    std::string folder = dir.empty() ? GetAppTempFolder(true) : dir;
    if (folder.empty() || !ForceDirs(ExcludeTrailingPathDelimiter(folder))) return false;
    // The name is taken with O_EXCL, so two callers racing for the same number both get a file of their own.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = GetUniqueFileName(folder, ext, prefix, true);
        // Mode 0600 lets only the current user read or write the file.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            ::close(fd);
            fileName = name;
            if (owner && !TAutoTempFileDeleter::gone.load()) TempFileDeleter().Add(name, owner);
            return true;
        }
        // Only a name taken in the meantime is worth another number; an error such as a missing
        // permission would just repeat.
        if (errno != EEXIST) return false;
    }
    return false;
}

// Owners passed to CreateTempFile should call this when they are destroyed; otherwise their files
// stay until the program exits.
void NotifyTempFileOwnerDestroyed(const void* owner) {
    if (owner && !TAutoTempFileDeleter::gone.load()) TempFileDeleter().OwnerDestroyed(owner);
}

namespace {

std::atomic<TTempFolderHook> gTempFolderHook{nullptr};

std::string ExeFileName() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    return n > 0 ? std::string(buf.data(), size_t(n)) : std::string();
}

// Makes (or checks) a folder only this user can enter: a real folder, not a link, owned by us, mode 0700.
bool EnsurePrivateFolder(const std::string& dir) {
    // An existing entry is not yet a failure; the checks below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Any access for group or others is taken away: 0755 & 077 is 055, so the mode is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

}  // namespace

void SetTempFolderHook(TTempFolderHook hook) noexcept { gTempFolderHook.store(hook); }

std::string GetSystemTempFolder() {
    // A hook's folder is used as returned, without being created or checked for privacy here.
    if (TTempFolderHook hook = gTempFolderHook.load()) return IncludeTrailingPathDelimiter(hook());
    std::string base;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* v = std::getenv(var);
        // The first variable naming an existing absolute folder wins, so XDG_RUNTIME_DIR comes
        // before TMPDIR.
        if (v && IsAbsolutePath(v) && CheckDirExists(v)) {
            base = v;
            break;
        }
    }
    if (base.empty()) base = "/tmp";
    // The user id keeps users of a shared folder apart: user 1000 gets "/tmp/orvik-1000/". The
    // folder is created by this call, and failure gives an empty string.
    std::string dir = IncludeTrailingPathDelimiter(base) + "orvik-" + std::to_string(::geteuid());
    return EnsurePrivateFolder(dir) ? dir + "/" : std::string();
}

std::string GetAppFolder() {
    // Worked out on the first call and kept; the result ends in "/".
    static const std::string folder = GetFilePath(ExeFileName());
    return folder;
}

std::string GetAppTempFolder(bool forceCreate) {
    std::string base = GetSystemTempFolder();
    if (base.empty()) return std::string();
    // The process id gives each running copy its own folder, such as "/tmp/orvik-1000/prog.4321/".
    // Without forceCreate that folder may not exist yet.
    std::string dir = base + ExtractFileNameOnly(ExeFileName()) + "." + std::to_string(::getpid());
    if (forceCreate) {
        // EnsurePrivateFolder makes one level only, so a hook's base folder must be created first.
        ForceDirs(GetFileDir(dir));
        if (!EnsurePrivateFolder(dir)) return std::string();
    }
    return dir + "/";
}

std::string GetUserProfileFolder() { return IncludeTrailingPathDelimiter(GetSpecialFolder(CSIDL_PROFILE)); }

std::string GetMyDocumentsFolder() { return IncludeTrailingPathDelimiter(GetSpecialFolder(CSIDL_PERSONAL)); }

std::string GetProgramFilesFolderWithDelim() { return IncludeTrailingPathDelimiter(GetProgramFilesFolder()); }

}  // namespace orvik

namespace orvik {

// base is a folder, not a file: "../x.txt" with "/a/b" gives "/a/x.txt". An empty path returns
// base unchanged, and an empty base means the current folder.
std::string ResolveRelativeFileName(std::string_view path, std::string_view base) {
    if (path.empty()) return std::string(base);
    // URLs are returned as they are, because normalising would shorten "://" to ":/".
    if (path.find("://") != std::string_view::npos) return std::string(path);
    if (IsAbsolutePath(path) || base.empty()) return GetFullPath(path);
    return GetFullPath(IncludeTrailingPathDelimiter(base) + std::string(path));
}

}  // namespace orvik
