/*
 * Takes apart, joins and shortens URLs and paths, finds programs and files, and turns texts into
 * lists and numbers. Program lookup goes from a given path to the search path and then to the
 * registry entries that RegisterAppPath writes; FindInstalledProgram builds on it and then scans
 * the program folders. The upward file search can share a per-thread memo, which lives as long as
 * some TFolderSearchBatch does. The value edit handlers form one process-wide list that exists
 * from the first registration until FinalizeValueEditHandlers. The last routines ask the user
 * before opening a download page and test for a network connection.
 */
#include "foundation/system/urls_and_programs.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "foundation/system/folder_search_batch.h"
#include "foundation/system/internet_check.h"
#include "foundation/system/system_helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/text_scan.h"
#include "foundation/lists/string_lists.h"
#include "foundation/core/types.h"
#include "foundation/text/delimited.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "foundation/threads/waits.h"

namespace orvik {

constexpr size_t npos = std::string::npos;

// ---- URLs ------------------------------------------------------------------------------------

uint8_t GetUrlKind(std::string_view s) {
    size_t p = s.find("://");
    if (p != npos) {
        std::string scheme = LowerCase(s.substr(0, p));
        if (scheme == "http") return ukHttp;
        if (scheme == "https") return ukHttps;
        if (scheme == "ftp") return ukFtp;
        if (scheme == "file") return ukFile;
        return ukOther;
    }
    if (LowerCase(s.substr(0, 7)) == "mailto:") return ukMailto;
    if (StartsWith("file:/", s)) return ukFile;
    return ukPath;
}

bool IsUrl(std::string_view s) { return GetUrlKind(s) != ukPath; }

// Inverse of GetUrlKind for the four kinds with a fixed prefix; mail, unknown schemes and paths
// give an empty string.
std::string GetUrlSchemePrefix(uint8_t kind) {
    switch (kind) {
        case ukHttp: return "http://";
        case ukHttps: return "https://";
        case ukFtp: return "ftp://";
        case ukFile: return "file://";
        default: return std::string();
    }
}

// Tests the shape only: three dots with a digit at both ends. That is enough to tell a numeric
// host from a name, but the numbers are not range-checked.
bool IsIPv4Address(std::string_view s) {
    if (CountChar('.', s) != 3 || s.empty() || !IsDigit(s.front())) return false;
    return IsDigit(s.back());
}

bool IsLoopbackHost(std::string_view host) {
    if (SameText(host, "localhost")) return true;
    return IsIPv4Address(host) && host == "127.0.0.1";
}

// Fills info from info.Url and succeeds for http URLs only; for others Kind is set and the call
// returns false. Host "a.b.c" with path "/d/e.htm?x=1" gives Domain "b.c", Subdomain "a", Folder
// "/d/", Document "e.htm?x=1" and Query "x=1". Document keeps the query.
bool SplitUrl(TUrlInfo& info) {
    info.Kind = ukPath;
    info.Host.clear();
    info.Domain.clear();
    info.Subdomain.clear();
    info.Document.clear();
    info.Extension.clear();
    info.Query.clear();
    info.Folder = "/";
    bool local = false;
    if (info.Url.empty()) return false;
    // The fragment is removed from info.Url itself, so the caller sees the shortened URL
    // afterwards.
    if (size_t h = info.Url.find('#'); h != npos) info.Url.erase(h);
    info.Kind = GetUrlKind(info.Url);
    if (info.Kind != ukHttp) return false;

    std::string t = info.Url.substr(info.Url.find("://") + 3);
    size_t p = t.find('/');
    // A query may follow the host directly. In "a.b?x=1" the host ends at "?", the rest has no
    // slash and becomes Document, and Folder stays "/".
    if (p == npos) p = t.find('?');
    if (p == npos) {
        info.Host = t;
        t.clear();
    } else {
        std::string host = t.substr(0, p);
        SplitAtChar(host, info.Host, info.Port, ':', true, true);
        t.erase(0, p);
    }
    info.Domain = info.Host;
    if (IsIPv4Address(info.Domain)) {
        local = info.Host == "127.0.0.1";
    } else {
        size_t dots = CountChar('.', info.Domain);
        if (dots == 0) {
            // Of the names without a dot only "localhost" is accepted; another one ends the split
            // with false.
            if (!SameText(info.Domain, "localhost")) return false;
            local = true;
        } else if (dots == 1) {
            info.Host = "www." + info.Host;
            info.Subdomain = "www";
        } else {
            // Finds the dot before the last two labels. "a.b.c.d" has three dots, so the second
            // one splits it into Subdomain "a.b" and Domain "c.d".
            size_t d = PosNth(".", info.Host, int(dots - 1));
            info.Domain = info.Host.substr(d + 1, 5000);
            info.Subdomain = info.Host.substr(0, d);
        }
    }
    if (!t.empty()) {
        size_t l = t.rfind('/');
        if (l == npos) {
            info.Document = t;
        } else {
            info.Document = t.substr(l + 1);
            info.Folder = t.substr(0, l + 1);
        }
    }
    if (info.Folder.empty()) info.Folder = "/";
    if (size_t q = info.Document.find('?'); q != npos) {
        info.Query = info.Document.substr(q + 1);
        // The extension is taken without the query; otherwise "e.php?f=x.gif" would be seen as a
        // gif.
        info.Extension = GetFileExt(info.Document.substr(0, q));
    } else {
        info.Extension = GetFileExt(info.Document);
    }
    if (info.Subdomain.empty() && !local) info.Subdomain = "www";
    return true;
}

std::string GetUrlSchemeHost(const TUrlInfo& info) {
    std::string r = GetUrlSchemePrefix(info.Kind) + info.Host;
    if (!info.Port.empty()) r += ":" + info.Port;
    return r;
}

std::string GetUrlRoot(const std::string& url) {
    TUrlInfo info;
    info.Url = url;
    if (!SplitUrl(info)) return std::string();
    std::string r = GetUrlSchemeHost(info) + "/";
    // On a loopback host the first folder is taken as the root of the site: with Folder
    // "/shop/img/" the root ends in "/shop/".
    if (IsLoopbackHost(info.Domain) && info.Folder.size() > 1)
        r += GetStrBeforeChar(info.Folder.substr(1), '/', false, true) + "/";
    return r;
}

// Applies rel to the folder base, with or without a slash at its end. "/a/b" with "../c" gives
// "/a/c", with "./c" or "c" it gives "/a/b/c". A rel that is a complete URL, or an absolute path
// on a path base, is returned unchanged.
std::string CombineUrl(const std::string& base, const std::string& rel) {
    // The root folder has no name left once its "/" is cut: remember it, or "/x" would become "x".
    bool baseIsRoot = base == "/";
    std::string b = base;
    if (!b.empty() && b.back() == '/') b.pop_back();
    if (rel == ".") return baseIsRoot ? base : b;
    // An empty rel stays empty here; ResolvePathOrUrl is the one that turns it into the base. An
    // empty base adds nothing, unless it was the root before its slash was cut.
    if (rel.empty() || (b.empty() && !baseIsRoot)) return rel;
    std::string r = rel;
    if (GetUrlKind(r) != ukPath) return rel;
    if (r == "..") return baseIsRoot ? base : GetFileDir(b);
    if (StartsWith("../", r)) {
        // Each "../" takes one name off b. From "/a/b" two steps leave b empty, which stands for
        // the root, and further steps find no slash and change nothing, so "../../../c" gives
        // "/c".
        while (StartsWith("../", r)) {
            r.erase(0, 3);
            size_t p = b.rfind('/');
            if (p != npos) b = Trim(b.substr(0, p));
        }
        // What is left may still be ".." or "." without a slash, or a name that starts with a dot.
        if (r == "..") {
            size_t p = b.rfind('/');
            // "/a/b" with "../.." arrives with b "/a"; its only slash is the first character, so
            // the result is "/" rather than an empty string.
            return p == npos ? b : p == 0 ? std::string("/") : b.substr(0, p);
        }
        if (r == ".") return b.empty() ? std::string("/") : b;
        if (StartsWith("./", r)) r.erase(0, 2);
        return b + "/" + r;
    }
    if (StartsWith("./", r)) return b + "/" + r.substr(2);
    if (r[0] == '/') {
        // An absolute path here is a complete file name; only a URL base has a root to put before it.
        if (GetUrlKind(base) == ukPath) return rel;
        // The root of an http base already ends with "/", so the leading one of r is dropped.
        return GetUrlRoot(base) + r.substr(1);
    }
    return b + "/" + r;
}

// Complete URLs and absolute paths win over the base; CombineUrl sees only the relative rest.
std::string ResolvePathOrUrl(const std::string& path, const std::string& base) {
    if (path.empty()) return base;
    if (path.find("://") != npos) return path;
    if (IsAbsolutePath(path)) return path;
    return CombineUrl(base, path);
}

namespace {

std::string RepeatUp(size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += "../";
    return r;
}

size_t CountSlashesFrom(const std::string& s, size_t from) {
    // The range check must come first, since an iterator beyond the end would be undefined
    // behaviour.
    return from >= s.size() ? 0 : size_t(std::count(s.begin() + ptrdiff_t(from), s.end(), '/'));
}

}  // namespace

// Walks both texts to the first difference, goes up once for each folder of the base after the
// common part and appends the rest of path. For path "/a/c/x" and base "/a/b" the common part is
// "/a/", one slash of the base remains, and the result is "../c/x". If more than maxUp steps are
// needed, or nothing useful is shared, path comes back unchanged; a negative maxUp counts as 0.
std::string MakeRelativeUrl(const std::string& path, const std::string& base, int maxUp) {
    const std::string& r = path;
    if (r.size() < 2) return r;
    // The closing slash makes names compare as a whole: without it "/a/bc" would count as lying
    // inside "/a/b".
    std::string b = IncludeTrailingPathDelimiter(base);
    if (b.size() < 2) return r;
    if (r[0] != b[0]) return r;
    const size_t up = maxUp < 0 ? 0 : size_t(maxUp);
    const size_t m = std::min(r.size(), b.size());
    size_t lastSlash = npos;  // length of the common part up to its last "/"
    for (size_t i = 0; i < m; ++i) {
        if (r[i] == b[i]) {
            if (r[i] == '/') lastSlash = i + 1;
            if (i + 1 < m) continue;
            // The whole base matched, so path lies below it and the remainder is the answer; a
            // path equal to the base gives an empty string.
            if (m == b.size()) return r.substr(m);
            // Path is shorter than the base and equal to its beginning.
            if (r.back() == '/') {
                // Path is a folder above the base: "/a/" seen from "/a/b/" gives "../".
                size_t n = CountSlashesFrom(b, m);
                return n > up ? r : RepeatUp(n);
            }
            if (b[m] == '/') {  // Path names one of the base's ancestors
                // Counting starts after the slash that ends the shared name. "/a" seen from
                // "/a/b/" leaves one slash, and the last "/" is cut because path had none, giving
                // "..".
                size_t n = CountSlashesFrom(b, m + 1);
                if (n > up) return r;
                std::string s = RepeatUp(n);
                if (!s.empty()) s.pop_back();
                return s;
            }
            if (lastSlash == npos) return r;
            // The match ended in the middle of a name of the base. "/a/b" seen from "/a/bc/d/" has
            // two slashes left and restarts after the common "/a/", giving "../../b".
            size_t n = CountSlashesFrom(b, m);
            return n > up ? r : RepeatUp(n) + r.substr(lastSlash);
        }
        // Without a common slash, as when the schemes already differ, there is no shared folder to
        // start from.
        if (r[i] == ':' || lastSlash == npos) return r;
        size_t n = CountSlashesFrom(b, i);
        if (n > up) return r;
        return RepeatUp(n) + r.substr(lastSlash);
    }
    return r;
}

std::string MakeRelativeFileName(const std::string& fileName, const std::string& baseFolder) {
    if (fileName.find("://") != npos) return fileName;
    // Allows two steps up. "/a/x" seen from "/a/b/c/d" would need three and therefore stays
    // absolute.
    return MakeRelativeUrl(fileName, baseFolder, 2);
}

std::string UrlToFilePath(const std::string& url, bool /*shortName*/) {
    uint8_t kind = GetUrlKind(url);
    // Only file URLs and unknown schemes lose their prefix; http, https and ftp keep it.
    std::string r = (kind == ukFile || kind == ukOther) ? RemoveUrlScheme(url) : url;
    // The query goes before decoding, so that an encoded "?" of the file name stays in it.
    if (size_t q = r.find('?'); q != npos) r.erase(q);
    return UrlDecode(r);
}

std::string FileNameToEncodedUrl(const std::string& fileName) {
    return UrlEncode(FileNameToURL(fileName, true, true));
}

std::string CleanPathOrUrl(const std::string& s) {
    // Double slashes are merged only in text without "://", because merging would break the scheme
    // separator.
    if (s.find("://") == npos) return StringReplaceUTF8(s, "//", "/", rfReplaceAll);
    return BackslashesToSlashes(s);
}

// ---- programs and folders ----------------------------------------------------------------------

std::string GetAppPathsKey() { return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"; }

namespace {

bool IsExecutable(const std::string& fileName) {
    // The permission test is not enough alone: on a folder X_OK means that it may be entered.
    return CheckFileExists(fileName) && ::access(fileName.c_str(), X_OK) == 0;
}

}  // namespace

// Tries the search path first, then the registry, machine-wide entries before those of the user.
// On failure fullPath is empty.
bool FindProgramFile(const std::string& name, std::string& fullPath) {
    fullPath.clear();
    if (name.empty()) return false;
    if (name.find('/') != npos) {
        // A name with a folder is taken as it stands; only such a name may point into the current folder.
        std::string p = IsAbsolutePath(name) ? name : GetFullPath(name);
        if (CheckFileExists(p)) {
            fullPath = p;
            return true;
        }
        return false;
    }
    std::string candidate = name;
    // Cuts one Windows extension, so "tool.exe" is looked up as "tool". The length test keeps a
    // name that is nothing but an extension, and the break stops after the first cut: "a.cmd.exe"
    // becomes "a.cmd".
    for (const char* ext : {".exe", ".cmd", ".bat"})
        if (EndsWithIgnoreCase(ext, candidate) && candidate.size() > 4) {
            candidate.resize(candidate.size() - 4);
            break;
        }
    if (FindOnSearchPath(candidate, fullPath)) return true;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        std::string p = RegReadStr(GetAppPathsKey() + candidate, "", "", root);
        // An entry can outlive its program, so it counts only if it still names an executable file
        // by absolute path.
        if (IsAbsolutePath(p) && IsExecutable(p)) {
            fullPath = p;
            return true;
        }
    }
    fullPath.clear();
    return false;
}

bool ResolveProgramPathInPlace(std::string& name) {
    // A separate output is required: FindProgramFile clears its result before it reads the name,
    // so passing name for both would wipe the input. It also leaves name untouched on failure.
    std::string full;
    if (!FindProgramFile(name, full)) return false;
    name = full;
    return true;
}

// Links are resolved first, so the entry carries the name and folder of the real file. The unnamed
// value holds the path that FindProgramFile reads back.
bool RegisterAppPath(const std::string& fileName) {
    std::string real;
    if (!ResolvePathLinks(fileName, real) || real.empty()) real = fileName;
    HKEY key = 0;
    if (!RegKeyCreate(GetAppPathsKey() + GetFileName(real), key, HKEY_CURRENT_USER)) return false;
    bool ok = RegValueWriteStr(key, "", real, false);
    // ok stands on the right so that this value is written even when the first write failed.
    ok = RegValueWriteStr(key, "Path", GetFileDir(real), false) && ok;
    RegKeyClose(key);
    return ok;
}

bool GetProgramFilesFolders(std::vector<std::string>& folders) {
    folders.clear();
    folders.push_back(IncludeTrailingPathDelimiter(GetProgramFilesFolder()));
    folders.push_back("/usr/local");
    return true;
}

// Accepts a normally found program only if its path ends with relPath. Otherwise it looks below
// the program folders for folders matching folderMask and takes the first that contains relPath.
// installDir is set in the second case only and stays empty in the first.
bool FindInstalledProgram(const std::string& relPath, std::string& fullPath, std::string& installDir,
                          const std::string& folderMask) {
    fullPath.clear();
    installDir.clear();
    if (FindProgramFile(GetFileName(relPath), fullPath) && FileNameEndsWith(relPath, fullPath)) return true;
    fullPath.clear();
    if (!folderMask.empty()) {
        std::string m = folderMask;
        while (!m.empty() && m.front() == '/') m.erase(0, 1);
        while (!m.empty() && m.back() == '/') m.pop_back();
        // With a leading slash r can be joined to a folder and cut off again as a whole.
        std::string r = relPath.empty() || relPath[0] != '/' ? "/" + relPath : relPath;
        // The mask may have fixed folders before its pattern: "vendor/app*" lists the folders
        // "app*" in "/opt/vendor/". A hit "/opt/vendor/app2/bin/x" for relPath "bin/x" gives
        // installDir "/opt/vendor/app2".
        std::string maskDir = GetFileDir(m);
        std::string maskName = GetFileName(m);
        std::vector<std::string> pfs;
        GetProgramFilesFolders(pfs);
        for (const std::string& pf : pfs) {
            std::string dir = IncludeTrailingPathDelimiter(pf);
            if (!maskDir.empty()) dir += maskDir + "/";
            TStringListUTF8 list;
            EnumFilesToList(dir, list, "", 0, efNoFiles | efFullPath, maskName, 63);
            for (int i = 0; i < list.Count(); ++i) {
                std::string candidate = ExcludeTrailingPathDelimiter(list[i]) + r;
                if (CheckFileExists(candidate)) {
                    fullPath = candidate;
                    installDir = RemoveFileNameTail(candidate, r);
                    return true;
                }
            }
        }
    }
    fullPath.clear();
    return false;
}

namespace {

// The folder listings of the batches alive on this thread: (folder, mask) -> the first match, or
// empty for none.
struct TFolderSearchMemo {
    // Number of batches alive on this thread; batches may be nested, and 0 means that nothing is
    // remembered.
    int Depth = 0;
    std::map<std::pair<std::string, std::string>, std::string> Found;
};
// One memo per thread, so no lock is needed and a batch has no effect on searches of other
// threads.
thread_local TFolderSearchMemo tFolderSearchMemo;

// Outside a batch each call reads the folder. Inside one the first answer for a folder and mask is
// kept, misses included, so files created or deleted meanwhile go unnoticed until the outermost
// batch ends.
bool FindFirstInFolder(const std::string& mask, const std::string& folder, std::string& found) {
    TFolderSearchMemo& memo = tFolderSearchMemo;
    if (memo.Depth == 0) return FindFirstFileInDir(mask, folder, found);
    auto key = std::make_pair(folder, mask);
    if (auto it = memo.Found.find(key); it != memo.Found.end()) {
        found = it->second;
        return !found.empty();
    }
    const bool ok = FindFirstFileInDir(mask, folder, found);
    memo.Found.emplace(std::move(key), ok ? found : std::string());
    return ok;
}

}  // namespace

// Must be destroyed on the thread that created it, because both ends count in that thread's memo.
TFolderSearchBatch::TFolderSearchBatch() { ++tFolderSearchMemo.Depth; }

TFolderSearchBatch::~TFolderSearchBatch() {
    // Only the end of the outermost batch drops the answers; an inner one leaves them to the batch
    // around it.
    if (--tFolderSearchMemo.Depth == 0) tFolderSearchMemo.Found.clear();
}

bool FindFileInParentFolders(const std::string& name, const std::string& startDir, std::string& fullPath) {
    std::string folder;
    return FindFileInParentFoldersEx(name, startDir, fullPath, folder);
}

// Climbs from startDir to the folder below the root. With start "/a/b/" and name "x.ini" it tries
// "/a/b/x.ini" and then "/a/x.ini". On success folder is the place of the hit; on failure both
// outputs are empty. Neither output may be the same string as name, which is read after they are
// changed.
bool FindFileInParentFoldersEx(const std::string& name, const std::string& startDir, std::string& fullPath,
                               std::string& folder) {
    fullPath.clear();
    bool wild = name.find_first_of("*?") != npos;
    folder = ExcludeTrailingPathDelimiter(startDir);
    // The root folder plays the part of a drive root: it is never searched.
    while (!folder.empty() && folder != "/") {
        if (wild) {
            std::string found;
            // Only masks pass through the batch memo; plain names are tested on disk each time.
            if (FindFirstInFolder(name, folder, found)) {
                fullPath = found;
                return true;
            }
        } else {
            std::string candidate = folder + "/" + name;
            if (CheckFileExists(candidate)) {
                fullPath = candidate;
                return true;
            }
        }
        size_t len = folder.size();
        folder = GetFileDir(folder);
        // Ends the climb if GetFileDir no longer shortens the path, which would otherwise loop
        // forever.
        if (folder.size() == len) break;
    }
    fullPath.clear();
    folder.clear();
    return false;
}

// The list is separated by colons and its order decides. The output is the folder that contains
// the file, not the full file name.
bool FindFileInFolderList(const std::string& name, const std::string& folderList, std::string& folder) {
    folder.clear();
    std::vector<std::string> parts;
    SplitStr(folderList, ":", parts);
    for (const std::string& part : parts) {
        std::string f = ExcludeTrailingPathDelimiter(part);
        // An empty entry would turn into "/" plus the name and so search the root folder.
        if (f.empty()) continue;
        if (CheckFileExists(f + "/" + name)) {
            folder = f;
            return true;
        }
    }
    return false;
}

bool FileIsInFolder(const std::string& fileName, const std::string& folder) {
    if (fileName.empty() || folder.empty()) return false;
    // Holds at any depth. The slash added to the folder keeps "/a/bc/x" from counting as inside
    // "/a/b".
    return FileNameStartsWith(IncludeTrailingPathDelimiter(GetFullPath(folder)), GetFullPath(fileName));
}

// Compares the parent folder itself: "/a/b/x" is directly in "/a/b" but not in "/a".
bool FileIsDirectlyInFolder(const std::string& fileName, const std::string& folder) {
    if (fileName.empty() || folder.empty()) return false;
    return IsSameFileName(IncludeTrailingPathDelimiter(GetFileDir(GetFullPath(fileName))),
                          IncludeTrailingPathDelimiter(GetFullPath(folder)));
}

// "/opt/app/bin/x" without "/bin/x" is "/opt/app"; text that does not end with the tail is
// returned whole.
std::string RemoveFileNameTail(const std::string& s, const std::string& tail) {
    if (tail.size() <= s.size() && FileNameEndsWith(tail, s)) return s.substr(0, s.size() - tail.size());
    return s;
}

std::string RemoveFileNamePrefix(const std::string& s, const std::string& prefix) {
    if (prefix.size() <= s.size() && FileNameStartsWith(prefix, s)) return s.substr(prefix.size());
    return s;
}

// Creates a new empty folder, not a file, and returns its name: the prefix plus the first free
// number from 1 to 999999. The parent folder must exist, as mkdir makes one level only. After a
// false result name may still hold a candidate.
bool MakeUniqueFileName(std::string& name, const std::string& folder, const std::string& prefix) {
    std::string dir = folder.empty() ? GetTempDir() : IncludeTrailingPathDelimiter(folder);
    name.clear();
    if (dir.empty()) return false;
    for (unsigned n = 1; n < 1000000; ++n) {
        std::string candidate = dir + prefix + std::to_string(n);
        if (CheckFileExists(candidate) || CheckDirExists(candidate)) continue;
        name = candidate;
        if (::mkdir(candidate.c_str(), 0777) == 0) return true;
        // mkdir is the real test for uniqueness. If another process takes the name after the check
        // above, EEXIST moves on to the next number; any other error would recur, so the search
        // ends.
        if (errno != EEXIST) return false;
    }
    return false;
}

// Opens the folder itself or, for anything else, the folder around it, so a missing file still
// works as long as its folder exists.
bool ShowInExplorer(const std::string& fileName) {
    if (fileName.empty()) return false;
    std::string folder = CheckDirExists(fileName) ? fileName : GetFileDir(fileName);
    if (!CheckDirExists(folder)) return false;
    return ShellOpen(folder, "", folder, false);
}

// ---- lists, texts, numbers ---------------------------------------------------------------------

TStringListUTF8* LoadListFile(const std::string& fileName, bool createIfMissing) {
    // The result is never null and belongs to the caller. Until release the unique_ptr frees the
    // list if loading or saving throws.
    auto list = std::make_unique<TStringListUTF8>();
    if (CheckFileExists(fileName)) list->LoadFromFile(fileName);
    else if (createIfMissing && !fileName.empty()) list->SaveToFile(fileName);
    return list.release();
}

std::string ReplaceTextIgnoreCase(const std::string& s, const std::string& oldStr, const std::string& newStr,
                                  bool all) {
    return StringReplaceUTF8(s, oldStr, newStr, rfIgnoreCase | (all ? rfReplaceAll : 0u));
}

// Sorts the names with their original line numbers attached and then fetches each value by that
// number, which keeps pairs together. From "b=2", "a=1" the sorted list holds a with 1 and b with
// 0, giving names a, b and values 1, 2.
void ListToNamesValues(std::vector<std::string>& names, std::vector<std::string>& values, const TStringList& source,
                       bool sort, bool caseSensitive) {
    TStringListUTF8 l(false, caseSensitive);
    for (int i = 0; i < source.Count(); ++i) l.AddObject(source.GetName(i), IntToObj(i));
    if (sort) l.Sort();
    names.assign(size_t(l.Count()), std::string());
    values.assign(size_t(l.Count()), std::string());
    for (int i = 0; i < l.Count(); ++i) {
        names[size_t(i)] = l[i];
        values[size_t(i)] = source.GetValueFromIndex(int(ObjToInt(l.GetObject(i))));
    }
}

void LoadNamesValuesFile(std::vector<std::string>& names, std::vector<std::string>& values,
                         const std::string& fileName, bool sort, bool caseSensitive) {
    names.clear();
    values.clear();
    if (!CheckFileExists(fileName)) return;
    TStringListUTF8 list;
    list.LoadFromFile(fileName);
    ListToNamesValues(names, values, list, sort, caseSensitive);
}

void SplitNameItemLists(const TStringList& source, std::vector<std::string>& names, IFPStringListUTF8* target,
                        bool sort, bool caseSensitive) {
    names.assign(size_t(source.Count()), std::string());
    if (target) {
        target->Clear();
        target->SetCaseSensitive(caseSensitive);
    }
    for (int i = 0; i < source.Count(); ++i) {
        std::string name, rest;
        SplitAtChar(source[i], name, rest, '=', false, true);
        names[size_t(i)] = name;
        if (!target) continue;
        auto getter = NewDelimStringGetter(rest, ",", dsTrimBlanks);
        std::string part;
        while (getter->Next(part)) target->AddObject(part, IntToObj(i));
    }
    if (target && sort) target->Instance()->Sort();
}

namespace {

// Decimal text ([+-] digits [. digits] [e [+-] digits], at least one digit before the exponent) in
// ten-thousandths, rounded on the digits themselves: through a double, 0.00015 would fall just short
// of its tie. A tie goes to the even count. False for other text and for counts beyond 64 bits.
bool DecimalToCurrency(const std::string& text, TCurrency& result) {
    size_t i = 0;
    const size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;  // the significant digits, leading zeros left out
    int64_t scale = 0;   // value = digits * 10^scale
    bool anyDigit = false;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        // Dropping leading zeros makes the length of digits a true measure of size; anyDigit still
        // records that a lone "0" was a number.
        if (!digits.empty() || text[i] != '0') digits += text[i];
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (!digits.empty() || text[i] != '0') digits += text[i];
            // Counts dropped zeros too: "0.05" leaves digits "5" with scale -2.
            --scale;
        }
    }
    if (!anyDigit) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (i == n || !isDigit(text[i])) return false;
        int64_t exponent = 0;
        for (; i < n && isDigit(text[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1000000000);  // saturates
        scale += expNegative ? -exponent : exponent;
    }
    if (i != n) return false;
    scale += 4;  // ten-thousandths
    // Zero is settled before the size checks, so a huge exponent on it does no harm.
    if (digits.empty()) {
        result = 0;
        return true;
    }
    std::string whole = digits;
    bool roundUp = false;
    if (scale >= 0) {
        // With at least one significant digit, more than 19 added zeros cannot fit. The test also
        // bounds the append when the exponent has saturated.
        if (scale > 19) return false;
        whole.append(static_cast<size_t>(scale), '0');
    } else {
        // cut is the number of digits beyond the fourth decimal. "1.23456" has scale -1 here, so
        // "6" is dropped from "123456" and 12345 is rounded up to 12346.
        const uint64_t cut = static_cast<uint64_t>(-scale);
        std::string dropped;
        if (cut > whole.size()) {
            dropped = "0";  // below a tenth of the last place kept: less than half
            whole.clear();
        } else if (cut == whole.size()) {
            // All digits fall just behind the last place kept: 0.00006 rounds to one
            // ten-thousandth, while the tie 0.00005 goes to 0 since an empty whole counts as even.
            dropped.swap(whole);
        } else {
            dropped = whole.substr(whole.size() - cut);
            whole.erase(whole.size() - cut);
        }
        if (dropped[0] > '5') {
            roundUp = true;
        } else if (dropped[0] == '5') {
            // Only an exact half is a tie. 0.00015 drops "5" after the odd 1 and becomes 2;
            // 0.00025 drops it after the even 2 and stays 2.
            const bool beyondHalf = dropped.find_first_not_of('0', 1) != std::string::npos;
            const bool odd = !whole.empty() && (whole.back() - '0') % 2 == 1;
            roundUp = beyondHalf || odd;
        }
    }
    // Nineteen decimal digits always fit into uint64_t, so the loop below cannot overflow; the
    // signed limit is checked after rounding.
    if (whole.size() > 19) return false;
    uint64_t magnitude = 0;
    for (char c : whole) magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (roundUp) ++magnitude;
    if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    result = negative ? -static_cast<TCurrency>(magnitude) : static_cast<TCurrency>(magnitude);
    return true;
}

}  // namespace

// Cuts a known unit off the end of value and returns the number in ten-thousandths: "12px" with
// unit "px" gives 120000. Text that is not a number gives -10000, which equals the result for
// "-1". unitName may be set even then.
TCurrency ParseValueWithUnit(std::string& unitName, const std::string& unitsText, const std::string& value) {
    unitName.clear();
    std::string t = value;
    // The NUL marks the end of the text, so searching for unit plus NUL finds a unit only at the
    // very end.
    t.push_back('\0');
    TStringListUTF8 units;
    units.SetTextStr(unitsText);
    // The first matching line wins, so a unit that is the ending of another has to come later:
    // with "m" before "cm", "5cm" would leave "5c".
    for (int i = 0; i < units.Count(); ++i) {
        const std::string& u = units[i];
        if (u.empty()) continue;
        size_t p = t.find(u + std::string(1, '\0'));
        if (p != npos) {
            t.erase(p);
            unitName = u;
            break;
        }
    }
    if (unitName.empty()) t = value;
    TCurrency result;
    return DecimalToCurrency(Trim(t), result) ? result : -10000;
}

std::string FloatToStrWithSep(char sep, double value) {
    char buf[64];
    // Fifteen significant digits hide the binary remainder of values such as 0.1. Large and small
    // numbers come out with an exponent, which is then shortened: "1.5e-07" becomes "1.5E-7" and
    // "1e+20" becomes "1E20".
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    if (size_t e = s.find_first_of("eE"); e != npos) {
        std::string mant = s.substr(0, e), exp = s.substr(e + 1);
        std::string sign;
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
            if (exp[0] == '-') sign = "-";
            exp.erase(0, 1);
        }
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + sign + exp;
    }
    if (size_t d = s.find('.'); d != npos) s[d] = sep;
    return s;
}

namespace {
// Null until the first registration and again after FinalizeValueEditHandlers.
std::vector<TValueEditHandler>* gValueEditHandlers = nullptr;
}

// Asks the handlers in list order until one returns true. A handler must not register another
// during the call, since a growing vector would invalidate this loop.
bool CallValueEditHandlers(int kind, std::string& value, const std::string& text1, const std::string& text2) {
    if (!gValueEditHandlers) return false;
    for (TValueEditHandler h : *gValueEditHandlers)
        if (h && h(kind, value, text1, text2)) return true;
    return false;
}

// atFront puts the handler ahead of those already registered, so it gets the first chance to take
// an edit.
void RegisterValueEditHandler(TValueEditHandler handler, bool atFront) {
    if (!gValueEditHandlers) gValueEditHandlers = new std::vector<TValueEditHandler>();
    if (atFront) gValueEditHandlers->insert(gValueEditHandlers->begin(), handler);
    else gValueEditHandlers->push_back(handler);
}

// A later registration starts a new list.
void FinalizeValueEditHandlers() {
    delete gValueEditHandlers;
    gValueEditHandlers = nullptr;
}

// ---- asking the user, the Internet ------------------------------------------------------------

bool OfferDownload(const std::string& name, const std::string& url) {
    // The question is shown on the main thread only; other threads get false without asking.
    if (!IsMainThread()) return false;
    if (!ShowConfirmBox(FormatText(QuestDownloadText(), {name, url}), false)) return false;
    // Only web addresses go to the desktop's opener: another scheme could start a program.
    uint8_t kind = GetUrlKind(url);
    if (kind == ukHttp || kind == ukHttps) ShellOpen(url, "", GetUserProfileFolder(), false);
    // Reports that the user agreed, not that something was opened.
    return true;
}

bool AskNotInstalled(const std::string& name, const std::string& extra) {
    // extra is added after formatting, so placeholder characters in it stay as they are.
    return ShowConfirmBox(FormatText(QuestInstallText(), {name}) + extra, false);
}

// Returns a reference so that callers can assign the hook. As a local static it is constructed on
// first use, whatever the order in which globals are initialised.
std::function<bool()>& InternetConnectionHook() {
    static std::function<bool()> hook;
    return hook;
}

// A set hook replaces the whole test. Otherwise one interface that is up, running, not loopback
// and has an IPv4 or IPv6 address is enough; no data is sent, so this shows a network link and not
// that a server can be reached.
bool IsInternetConnected() {
    if (InternetConnectionHook()) return InternetConnectionHook()();
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (struct ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        // ifa_addr is null for an interface without an address, so it is tested before its family
        // is read below.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        int family = a->ifa_addr->sa_family;
        connected = family == AF_INET || family == AF_INET6;
    }
    ::freeifaddrs(list);
    return connected;
}

bool CheckInternetConnection(bool report, const std::string& caption) {
    bool ok = IsInternetConnected();
    if (!ok && report) ShowErrorBox(rs_errinternetneed, caption);
    return ok;
}

}  // namespace orvik
