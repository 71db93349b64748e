/*
 * Walks folder trees depth first and hands each accepted entry to a string list, a std::function
 * or a plain callback. The free functions at the end set up a TPelmoraEnumFiles and start one of
 * its Enum methods, which choose the target and call Run. Run starts a Walk per root; Walk reads a
 * folder through ListFolder, applies the filters and passes entries to Report before entering
 * subfolders. A stop code travels back up through the recursion, and esStop also ends the
 * remaining roots.
 */
#include "foundation/files/enum_files.h"

#include "foundation/lists/string_lists.h"
#include "foundation/files/files.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

namespace {

// Dev and Ino stay 0 for files taken from the listing alone; Walk reads them for folders only.
struct TListed {
    TSearchRec Rec;
    uint64_t Dev = 0, Ino = 0;  // of the folder an entry leads to
};

// Gives local time as days, with 25569 being 1 January 1970 and the fraction the time of day. With
// a zone offset of 0, second 43200 gives 0.5 + 25569 = 25569.5. A time that cannot be converted
// gives 0.
double ToDateTime(const timespec& ts) {
    tm local {};
    time_t t = ts.tv_sec;
    if (!localtime_r(&t, &local)) return 0;
    return (double(ts.tv_sec) + double(local.tm_gmtoff)) / 86400.0 + 25569.0 + double(ts.tv_nsec) / 86400e9;
}

// The folder's entries other than "." and "..", sorted by name so that every run gives the same order.
std::vector<TListed> ListFolder(const std::string& folder, bool listingOnly) {
    std::vector<TListed> out;
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, so the walk goes on with its siblings.
    if (!d) return out;
    const int dfd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        TListed item;
        item.Rec.Name = std::string(n);
        // Links and entries of unreported type do not have DT_REG and fall through to the lookup,
        // which is needed to tell whether they lead to a folder.
        if (listingOnly && e->d_type == DT_REG) {
            item.Rec.Attr = (n[0] == '.' ? 2u : 0u) | 32u;
            out.push_back(std::move(item));
            continue;
        }
        struct stat st {};
        // Links are followed for what they lead to; a broken link is listed as a file.
        if (::fstatat(dfd, e->d_name, &st, 0) != 0 && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        uint32_t attr = 0;
        if (n[0] == '.') attr |= 2;
        if (S_ISDIR(st.st_mode)) attr |= 16;
        else attr |= 32;
        // Read-only means that no write bit is set for owner, group or others; a hidden file of
        // this kind gets 2 + 32 + 1 = 35.
        if ((st.st_mode & 0222) == 0) attr |= 1;
        item.Rec.Attr = attr;
        item.Rec.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
        item.Rec.Time = ToDateTime(st.st_mtim);
        item.Dev = uint64_t(st.st_dev);
        item.Ino = uint64_t(st.st_ino);
        out.push_back(std::move(item));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(),
              [](const TListed& a, const TListed& b) { return CompareFileNames(a.Rec.Name, b.Rec.Name) < 0; });
    return out;
}

bool IsEmptyMaskList(const std::string& masks) {
    return masks.find_first_not_of("; ") == std::string::npos;
}

}  // namespace

void TPelmoraEnumFiles::AddDir(const std::string& dir) { Dirs.push_back(dir); }

void TPelmoraEnumFiles::AddDirs(const std::vector<std::string>& dirs) { Dirs.insert(Dirs.end(), dirs.begin(), dirs.end()); }

void TPelmoraEnumFiles::EnumToStrings(TStringList& strings, bool append) {
    if (!append) strings.Clear();
    // Report prefers Strings to the callbacks, so it is set only for this run; left set, it would
    // capture the entries of a later callback run.
    Strings = &strings;
    Run();
    Strings = nullptr;
}

void TPelmoraEnumFiles::EnumWithProc(TEnumFilesProc proc, void* data) {
    Proc = proc;
    ProcData = data;
    Run();
}

void TPelmoraEnumFiles::EnumWithMethod(TEnumFilesMethod method) {
    Method = std::move(method);
    Run();
}

bool TPelmoraEnumFiles::FileMatches(const std::string& name) const {
    if (IsEmptyMaskList(IncludeMask)) return true;
    // The comparison flips the match when efInvertFiles is set: "a.txt" against "*.txt" then gives
    // true != true, so it is refused. An empty mask accepts everything, inverted or not.
    return MatchesMaskList(name, IncludeMask) != ((Options & efInvertFiles) != 0);
}

bool TPelmoraEnumFiles::DirMatches(const std::string& name) const {
    if (IsEmptyMaskList(ExcludeMask)) return true;
    // Without efInvertDirs a non-empty ExcludeMask keeps the matching folders; with it, a mask of
    // "bin" leaves out "bin" and its contents.
    return MatchesMaskList(name, ExcludeMask) != ((Options & efInvertDirs) != 0);
}

void TPelmoraEnumFiles::Run() {
    for (const std::string& dir : Dirs) {
        if (!CheckDirExists(dir)) continue;
        // Walk cuts this prefix off by length to get relative paths, so the root must already end
        // in its delimiter.
        const std::string root = IncludeTrailingPathDelimiter(dir);
        std::vector<std::pair<uint64_t, uint64_t>> chain;
        struct stat st {};
        // The root's identity comes first in the chain, so a link back to the root is not entered.
        if (::stat(root.c_str(), &st) == 0) chain.emplace_back(uint64_t(st.st_dev), uint64_t(st.st_ino));
        if (Walk(root, root, 0, chain) == esStop) break;
    }
}

void TPelmoraEnumFiles::Report(const TSearchRec& rec, const std::string& fullFolder, const std::string& relative,
                               int& stop) {
    const bool relativeNames = (Options & efRelative) != 0;
    if (Strings) {
        std::string name = (Options & efNoExt) ? StripFileExt(rec.Name) : rec.Name;
        // For root "/a/" and file "/a/b/c.txt", efFullPath alone gives "/a/b/c.txt"; otherwise the
        // entry is "b/c.txt".
        Strings->Add(((Options & efFullPath) && !relativeNames ? fullFolder : relative) + name);
    } else if (Method) {
        Method(rec, relativeNames ? relative : fullFolder, stop);
    } else if (Proc) {
        Proc(rec, relativeNames ? relative : fullFolder, stop, ProcData);
    }
}

int TPelmoraEnumFiles::Walk(const std::string& folder, const std::string& root, int level,
                            std::vector<std::pair<uint64_t, uint64_t>>& chain) {
    // With MaxDepth 0 the root's own entries, folders included, are still reported, but no
    // subfolder is listed.
    if (level > MaxDepth) return esContinue;
    const std::string relative = folder.substr(root.size());
    int stop = esContinue;
    // The listing is complete and its handle closed before any callback or recursion, so a deep
    // tree does not hold one open handle per level.
    for (const TListed& item : ListFolder(folder, ListingOnly)) {
        const TSearchRec& rec = item.Rec;
        // A folder refused here or by DirMatches is not entered either, so its whole subtree is
        // left out.
        if (!EntryPassesAttrFilter(rec.Name, (rec.Attr & 16) != 0, uint32_t(Attr))) continue;
        if (rec.Attr & 16) {
            if (!DirMatches(rec.Name)) continue;
            if (!(Options & efNoDirs)) Report(rec, folder, relative, stop);
            if (stop == esSkipDir) {
                // The skip is used up here, so the folder's siblings are still walked.
                stop = esContinue;
            } else if (stop != esStop) {
                // A link back to a folder of the current path would make the walk endless.
                const std::pair<uint64_t, uint64_t> id{item.Dev, item.Ino};
                if (std::find(chain.begin(), chain.end(), id) == chain.end()) {
                    // The chain holds only the folders from the root down to the current one. Two
                    // sibling links to one folder are therefore both entered, while a loop is cut.
                    chain.push_back(id);
                    stop = Walk(folder + rec.Name + "/", root, level + 1, chain);
                    chain.pop_back();
                }
            }
        } else if (!(Options & efNoFiles) && FileMatches(rec.Name)) {
            Report(rec, folder, relative, stop);
        }
        if (stop == esStop) break;
    }
    return stop;
}

namespace {

// ListingOnly keeps its default of false, so runs through the free functions look up every entry
// and fill in Size and Time for files.
void SetEnumOptions(TPelmoraEnumFiles& e, const std::string& includeMask, int32_t maxDepth, uint8_t options,
                    const std::string& excludeMask, int32_t attr) {
    e.IncludeMask = includeMask;
    e.ExcludeMask = excludeMask;
    e.MaxDepth = maxDepth;
    e.Options = options;
    e.Attr = attr;
}

}  // namespace

void EnumFiles(const std::string& dir, TEnumFilesMethod method, const std::string& includeMask, int32_t maxDepth,
               uint8_t options, const std::string& excludeMask, int32_t attr) {
    if (!CheckDirExists(dir)) return;
    EnumFilesInDirs({dir}, std::move(method), includeMask, maxDepth, options, excludeMask, attr);
}

void EnumFilesInDirs(const std::vector<std::string>& dirs, TEnumFilesMethod method, const std::string& includeMask,
                     int32_t maxDepth, uint8_t options, const std::string& excludeMask, int32_t attr) {
    if (dirs.empty()) return;
    TPelmoraEnumFiles e;
    e.AddDirs(dirs);
    SetEnumOptions(e, includeMask, maxDepth, options, excludeMask, attr);
    e.EnumWithMethod(std::move(method));
}

void EnumFilesToList(const std::string& dir, TStringList& list, const std::string& includeMask, int32_t maxDepth,
                     uint8_t options, const std::string& excludeMask, int32_t attr, bool append) {
    if (!CheckDirExists(dir)) {
        if (!append) list.Clear();
        return;
    }
    TPelmoraEnumFiles e;
    e.AddDir(dir);
    SetEnumOptions(e, includeMask, maxDepth, options, excludeMask, attr);
    e.EnumToStrings(list, append);
}

}  // namespace orvik
