/*
 * Treats a path as plain text: it is split at its last "/" and the name after that at its last
 * ".". Two position helpers decide where name and extension begin, so a change to them shifts the
 * results of the splitting, stripping and extension tests together. Names compare byte by byte;
 * extensions compare without case, through ICU once non-ASCII text is involved. The file system is
 * asked for the current folder alone, against which relative names are expanded.
 */
#include "foundation/qx_utils_files.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace orvik {

namespace {

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::u16string ToU16(std::string_view s) {
    // UTF-8 text never needs more UTF-16 units than it has bytes, so this size is enough; len
    // later cuts off what was not written.
    std::u16string out(s.size(), u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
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
    // A dot before the name belongs to a folder: in "/a.b/c" the dot is at 2 and the name starts
    // at 5, so there is no extension. A leading dot counts, so ".profile" is an extension as a
    // whole.
    if (dot == std::string_view::npos || dot < NameStart(fileName)) return std::string_view::npos;
    return dot;
}

}  // namespace

int CompareFileNames(std::string_view a, std::string_view b) noexcept {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsSameFileName(std::string_view a, std::string_view b) noexcept { return FileNameCompare(a, b) == 0; }

// Compares bytes, not path steps: "/a/b" also matches "/a/bc", so a test for a folder needs the
// prefix with its trailing "/".
bool FileNameStartsWith(std::string_view prefix, std::string_view fileName) noexcept {
    return fileName.size() >= prefix.size() && FileNameCompare(fileName.substr(0, prefix.size()), prefix) == 0;
}

bool FileNameEndsWith(std::string_view suffix, std::string_view fileName) noexcept {
    return fileName.size() >= suffix.size() &&
           FileNameCompare(fileName.substr(fileName.size() - suffix.size()), suffix) == 0;
}

int CompareFileExts(std::string_view a, std::string_view b) {
    // Lowering A to Z by hand gives the order that the folding below would give, without a
    // conversion. One non-ASCII byte in either text sends both through ICU.
    if (IsAscii(a) && IsAscii(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
            if (x >= 'A' && x <= 'Z') x += 32;
            if (y >= 'A' && y <= 'Z') y += 32;
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    std::u16string ua = ToU16(a), ub = ToU16(b);
    UErrorCode status = U_ZERO_ERROR;
    int r = u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), int32_t(ua.size()),
                             reinterpret_cast<const UChar*>(ub.data()), int32_t(ub.size()),
                             U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    if (U_FAILURE(status)) return CompareFileNames(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IsSameFileExt(std::string_view a, std::string_view b) { return CompareFileExts(a, b) == 0; }

std::string GetFileDir(std::string_view fileName) {
    size_t start = NameStart(fileName);
    if (start == 0) return std::string();
    // The root is its own folder: for "/x" the general cut would leave an empty text, which stands
    // for no folder.
    if (start == 1) return "/";
    return std::string(fileName.substr(0, start - 1));
}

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

std::string ReplaceFileExt(std::string_view fileName, std::string_view ext) {
    return StripFileExt(fileName) + std::string(ext);
}

std::string ExtractFileNameOnly(std::string_view path, bool cutAtFirstDot) {
    std::string name = GetFileName(path);
    if (!cutAtFirstDot) return StripFileExt(name);
    // Here "a.tar.gz" gives "a", while the StripFileExt branch gives "a.tar".
    name = name.substr(0, name.find('.'));
    const char* ws = " \t\r\n\v\f";
    size_t b = name.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    size_t e = name.find_last_not_of(ws);
    return name.substr(b, e - b + 1);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string s(path);
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool HasFileExt(std::string_view fileName, std::string_view ext) {
    if (fileName.empty()) return false;
    size_t dot = ExtStart(fileName);
    if (ext.empty()) return dot != std::string_view::npos;
    return dot != std::string_view::npos && IsSameFileExt(fileName.substr(dot), ext);
}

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

std::string GetFullPath(std::string_view fileName) {
    std::filesystem::path p{std::string(fileName)};
    // An empty name becomes the current folder: "/a" joined with "" gives "/a/", and the slash is
    // taken off below. Normalising works on the text alone, so symbolic links are not followed.
    if (!IsAbsolutePath(fileName)) p = std::filesystem::path(GetCurrentFolder()) / p;
    std::string s = p.lexically_normal().string();
    // "/a/b/.." normalises to "/a/": keep a trailing "/" only where the name had one.
    bool hadSlash = !fileName.empty() && fileName.back() == '/';
    if (!hadSlash && s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// "/a/b" becomes "/a", then "/". From there "/" stays as it is, as does an empty path, and the
// result is false, so a loop that climbs while this is true comes to an end.
bool StepUpDir(std::string& path) {
    std::string up = GetFileDir(path);
    bool shorter = up.size() < path.size();
    path = std::move(up);
    return shorter;
}

}  // namespace orvik
