/*
 * Packs files into zip archives and extracts them again, using libzip. A zipper collects entries,
 * and ZipAllFiles settles each one's archive name, adds it and writes the archive at the end;
 * errors there are thrown as EZipError. UnzipToFolder instead returns false, yet goes on with the
 * remaining entries after a bad one. Before it writes an entry it checks the name, then where the
 * existing folders really lead, then what already stands at the destination.
 */
#include "foundation/files/zip.h"

#include "foundation/core/caught.h"
#include "foundation/files/atomic_file.h"
#include "foundation/lists/string_lists.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"

#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace orvik {

namespace {

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which is freed here. A path that does not
    // exist, or a link without a target, gives an empty string.
    char* p = ::realpath(path.c_str(), nullptr);
    if (!p) return std::string();
    std::string out = p;
    std::free(p);
    return out;
}

// An archive name that stays inside the target folder: relative, no "..", "\" taken as a separator.
bool SafeEntryName(std::string& name) {
    // Changes the caller's string, so the destination path is later built from the converted name.
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a whole step counts: "a/../b" is refused, "a..b" passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool Inside(const std::string& real, const std::string& realRoot) {
    // The delimiter keeps "/output/x" from counting as inside "/out". Both paths must already be
    // resolved, and realRoot must not be empty, since every path begins with an empty prefix.
    return real == realRoot || FileNameStartsWith(IncludeTrailingPathDelimiter(realRoot), real);
}

// Creates Dir (below Root) with its parents, but only when the part that already exists resolves
// inside Root: making the folders first would follow a link in the target out of it.
bool ForceDirsInside(const std::string& dir, const std::string& realRoot) {
    std::string existing = dir;
    struct stat st {};
    // Climbs to the nearest part that exists: for "/out/a/b" with only "/out" present it stops at
    // "/out". lstat also sees a link whose target is missing; RealPath then gives an empty string
    // and the folder is refused.
    while (::lstat(existing.c_str(), &st) != 0) {
        // Only a missing part is a reason to climb; other errors, such as a file standing where a
        // folder is needed, fail at once.
        if (errno != ENOENT || !StepUpDir(existing) || existing.empty()) return false;
    }
    if (!Inside(RealPath(existing), realRoot)) return false;
    return ForceDirs(dir) && Inside(RealPath(dir), realRoot);
}

}  // namespace

void TZipper::AddEntry(const std::string& diskFileName, const std::string& archiveFileName) {
    Entries.push_back({diskFileName, archiveFileName});
}

void TZipper::ZipOneFile(TEntry& entry) {
    // A name that is already set is kept.
    if (!entry.ArchiveFileName.empty()) return;
    std::string name = entry.DiskFileName;
    // Archive names are relative: "/home/a.txt" is stored as "home/a.txt".
    size_t skip = name.find_first_not_of('/');
    entry.ArchiveFileName = skip == std::string::npos ? std::string() : name.substr(skip);
}

void TZipper::ZipAllFiles() {
    if (Entries.empty()) {
        // The zip library writes no file at all for an archive without entries (and removes an
        // older one): write the empty archive, the end record alone, ourselves.
        static const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');
        std::string error;
        if (!WriteFileAtomic(FileName, kEmptyArchive, &error))
            throw EZipError("Cannot write \"" + FileName + "\": " + error);
        return;
    }
    int err = 0;
    // ZIP_TRUNCATE ignores what an existing archive holds. The new one is written by zip_close,
    // not here.
    zip_t* za = zip_open(FileName.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw EZipError("Cannot create \"" + FileName + "\": " + ZipErrorText(err));
    // Does not return. It releases the archive without writing it, so za must not be used
    // afterwards.
    auto fail = [&](const std::string& text) {
        zip_discard(za);
        throw EZipError(text);
    };
    for (TEntry& entry : Entries) {
        ZipOneFile(entry);
        struct stat st {};
        // libzip reads the contents during zip_close, so testing here lets the message name the
        // file. stat follows links: a link to a file is packed as that file.
        if (::stat(entry.DiskFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::access(entry.DiskFileName.c_str(), R_OK) != 0)
            fail("Cannot read file \"" + entry.DiskFileName + "\"");
        zip_source_t* src = zip_source_file(za, entry.DiskFileName.c_str(), 0, -1);
        if (!src) fail("Cannot read file \"" + entry.DiskFileName + "\": " + zip_strerror(za));
        // On success the archive takes over src; on failure it still belongs to this code and is
        // freed below. With ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier
        // one.
        zip_int64_t index = zip_file_add(za, entry.ArchiveFileName.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            fail("Cannot add \"" + entry.ArchiveFileName + "\": " + zip_strerror(za));
        }
        // The Unix mode goes into the high 16 bits, where UnzipToFolder looks for it: a regular
        // file with 0644 has mode 0x81A4, stored as 0x81A40000.
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFREG | (st.st_mode & 0777)) << 16);
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(za) != 0) fail("Cannot write \"" + FileName + "\": " + zip_strerror(za));
}

// The trailing "/" makes the prefix end at a folder: "/data/a/" does not match "/data/ab/x". An
// empty path stays empty and turns the cutting off.
void TqxZipper::SetBasePath(const std::string& path) { BasePath = IncludeTrailingPathDelimiter(path); }

void TqxZipper::ZipOneFile(TEntry& entry) {
    const std::string& disk = entry.DiskFileName;
    if (!BasePath.empty() && disk.size() >= BasePath.size()) {
        std::string_view head(disk.data(), BasePath.size());
        // CompareFileExts serves here as the comparison that ignores case, although no extension
        // is involved.
        bool under = CaseSensitive ? head == BasePath : CompareFileExts(head, BasePath) == 0;
        // With BasePath "/data/", the file "/data/x/y.txt" becomes "x/y.txt". This also replaces a
        // name given to AddEntry. A file outside the base falls through to the plain rule below.
        if (under) entry.ArchiveFileName = disk.substr(BasePath.size());
    }
    TZipper::ZipOneFile(entry);
}

bool ZipFolder(const std::string& folder, const std::string& zipFileName, const std::string& basePath) {
    TqxZipper zipper;
    zipper.SetBasePath(basePath);
    // Without a name the archive lands beside the folder: "/data/docs/" gives "/data/docs.zip".
    zipper.FileName = zipFileName.empty() ? ExcludeTrailingPathDelimiter(folder) + ".zip" : zipFileName;
    TStringList files;
    EnumFilesToList(folder, files, "", INT32_MAX, efNoDirs | efFullPath, "", 63, false);
    for (int i = 0; i < files.Count(); ++i) {
        // The archive itself may lie in the folder, from an earlier run.
        if (IsSameFileName(GetFullPath(files[i]), GetFullPath(zipper.FileName))) continue;
        zipper.AddEntry(files[i]);
    }
    zipper.ZipAllFiles();
    return true;
}

bool UnzipToFolder(const std::string& zipFileName, const std::string& folder) {
    try {
        if (!ForceDirs(folder)) return false;
        // Resolved only after ForceDirs, because realpath needs an existing folder.
        const std::string root = RealPath(folder);
        if (root.empty()) return false;
        int err = 0;
        zip_t* za = zip_open(zipFileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        if (!za) return false;
        // Turns false at the first problem and stays so, while the other entries are still
        // extracted.
        bool ok = true;
        const zip_int64_t count = zip_get_num_entries(za, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
                ok = false;
                continue;
            }
            std::string name = st.name;
            if (!SafeEntryName(name)) {
                ok = false;
                continue;
            }
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            // Stays 0 when the entry carries no Unix attributes; then only a trailing "/" in the
            // name marks a folder.
            zip_uint32_t mode = 0;
            if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
                opsys == ZIP_OPSYS_UNIX)
                mode = attributes >> 16;
            if (mode && S_ISLNK(mode)) {  // a link could point anywhere: not created
                ok = false;
                continue;
            }
            const std::string dest = root + "/" + name;
            if (name.back() == '/' || (mode && S_ISDIR(mode))) {
                if (!ForceDirsInside(ExcludeTrailingPathDelimiter(dest), root)) ok = false;
                continue;
            }
            // A link already in the folder must not carry the entry outside it.
            const std::string parent = GetFileDir(dest);
            if (!ForceDirsInside(parent, root)) {
                ok = false;
                continue;
            }
            // Zeroed so that st_mode is still 0 below when nothing stood at dest.
            struct stat existing {};
            // Only a regular file may be replaced; lstat makes a link count as a link, whatever it
            // points to.
            if (::lstat(dest.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
                ok = false;
                continue;
            }
            zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
            if (!zf) {
                ok = false;
                continue;
            }
            // The entry is gathered in memory first, so that one which breaks off or has the wrong
            // length never reaches the disk.
            std::string bytes;
            char buf[65536];
            bool readOk = true;
            for (;;) {
                zip_int64_t n = zip_fread(zf, buf, sizeof buf);
                if (n < 0) {
                    readOk = false;
                    break;
                }
                if (n == 0) break;
                bytes.append(buf, size_t(n));
            }
            zip_fclose(zf);
            if (!readOk || ((st.valid & ZIP_STAT_SIZE) && bytes.size() != st.size) ||
                !WriteFileAtomic(dest, bytes)) {
                ok = false;
                continue;
            }
            // Permissions are applied only to a file that was not there before.
            if (mode && S_ISREG(mode) && existing.st_mode == 0) {
                // The mask can be read only by setting it, so it is put back at once. A stored
                // 0666 under mask 022 becomes 0644.
                mode_t mask = ::umask(0);
                ::umask(mask);
                ::chmod(dest.c_str(), (mode & 0777) & ~mask);
            }
        }
        // The archive was only read, so there is nothing to write back.
        zip_discard(za);
        return ok;
    } catch (...) {
        LogCaught("Extracting " + zipFileName + " into " + folder);
        return false;
    }
}

}  // namespace orvik
