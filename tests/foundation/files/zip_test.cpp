/*
 * Packs small folders into zip archives inside a temporary directory, unpacks them again and
 * compares names, contents and modes. Archives made by ZipFolder or TqxZipper are read back with
 * libzip through Names, so a fault in the project's own reader cannot hide one in its writer.
 * WriteArchive goes the other way and builds archives with entries that the extraction has to
 * refuse. The two directions report failure differently: the writer raises EZipError, while
 * UnzipToFolder returns false.
 */
#include "foundation/files/atomic_file.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "support/test_util.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik;

namespace {

// The result of ReadFileBytes is dropped, so a test notices an unreadable file only by comparing
// the returned content with what it expects.
std::string Read(const std::string& f) {
    std::string b;
    ReadFileBytes(f, b);
    return b;
}

// The names come back sorted, so expectations do not depend on the order in which the entries were
// written. An archive that cannot be opened and one without entries both give an empty list; where
// that matters, a test opens the archive itself.
std::vector<std::string> Names(const std::string& zipFile) {
    std::vector<std::string> out;
    int err = 0;
    zip_t* za = zip_open(zipFile.c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) out.push_back(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    std::sort(out.begin(), out.end());
    return out;
}

// Writes an archive with the given entries as they stand (no checks), optionally marking one a link.
struct RawEntry { std::string name; std::string data; bool link = false; };
void WriteArchive(const std::string& zipFile, const std::vector<RawEntry>& entries) {
    int err = 0;
    zip_t* za = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(nullptr, za);
    for (const auto& e : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it. The strings in entries must therefore stay alive and unchanged until zip_close,
        // which is when the data is read.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(idx, 0) << e.name;
        // A Unix mode sits in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000. For such an entry the data is the path the link points to.
        if (e.link)
            zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(0, zip_close(za));
}

}  // namespace

TEST(Zip, FolderRoundTripWithBasePath) {
    TempDir dir;
    const std::string src = dir.Path() + "/src";
    // The comma operator makes the folders first and then yields the file name. One ForceDirs call
    // for the deepest folder creates src and src/sub as well.
    ASSERT_TRUE(WriteFileAtomic((ForceDirs(src + "/sub/deeper"), src + "/a.txt"), "alpha"));
    // The length is given because the data starts with a zero byte; without it the string would be
    // empty.
    ASSERT_TRUE(WriteFileAtomic(src + "/sub/b.bin", std::string("\0\1\2\xFF", 4)));
    ASSERT_TRUE(WriteFileAtomic(src + "/sub/deeper/\xC3\xA9t\xC3\xA9.js", "x"));
    ASSERT_TRUE(WriteFileAtomic(src + "/run.sh", "#!/bin/sh\n"));
    ASSERT_EQ(0, chmod((src + "/run.sh").c_str(), 0755));

    const std::string zipFile = dir.Path() + "/out.zip";
    EXPECT_TRUE(ZipFolder(src, zipFile, src));
    // Only files are listed: there are no entries such as "sub/" for the folders.
    EXPECT_EQ((std::vector<std::string>{"a.txt", "run.sh", "sub/b.bin", "sub/deeper/\xC3\xA9t\xC3\xA9.js"}), Names(zipFile));

    // Neither "dest" nor "dest/new" exists yet, so the extraction has to make both levels.
    const std::string dest = dir.Path() + "/dest/new";
    EXPECT_TRUE(UnzipToFolder(zipFile, dest));
    EXPECT_EQ("alpha", Read(dest + "/a.txt"));
    EXPECT_EQ(std::string("\0\1\2\xFF", 4), Read(dest + "/sub/b.bin"));
    EXPECT_EQ("x", Read(dest + "/sub/deeper/\xC3\xA9t\xC3\xA9.js"));
    struct stat st {};
    ASSERT_EQ(0, stat((dest + "/run.sh").c_str(), &st));
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the executable bit survives";

    // Base path one level up: the folder's name becomes part of every entry.
    EXPECT_TRUE(ZipFolder(src, zipFile, dir.Path()));
    // The second run writes to the same archive. Had the old entries survived, "a.txt" would sort
    // before "src/a.txt" and be the first name.
    EXPECT_EQ("src/a.txt", Names(zipFile).front());
}

TEST(Zip, DefaultArchiveNameAndEntryNames) {
    TempDir dir;
    const std::string src = dir.Path() + "/Pack";
    ASSERT_TRUE(ForceDirs(src));
    ASSERT_TRUE(WriteFileAtomic(src + "/a.txt", "a"));
    // The trailing slash must not reach the default name: "/d/Pack/" has to give "/d/Pack.zip",
    // not a file called ".zip" inside the folder.
    EXPECT_TRUE(ZipFolder(src + "/", "", src));
    EXPECT_TRUE(CheckFileExists(dir.Path() + "/Pack.zip")) << "beside the folder, named after it";
    EXPECT_EQ((std::vector<std::string>{"a.txt"}), Names(dir.Path() + "/Pack.zip"));

    // A base path that the files do not lie under: the writer's default name (no leading "/").
    const std::string other = dir.Path() + "/other.zip";
    EXPECT_TRUE(ZipFolder(src, other, "/nowhere"));
    EXPECT_EQ((std::vector<std::string>{(src + "/a.txt").substr(1)}), Names(other));

    // Base paths match without regard to case; with CaseSensitive they must match exactly.
    std::string upper = src;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F have where char is signed.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    for (bool caseSensitive : {false, true}) {
        TqxZipper z;
        z.CaseSensitive = caseSensitive;
        z.SetBasePath(upper);
        // SetBasePath adds the missing slash and leaves the case as given, so the cut falls right
        // after a folder name.
        EXPECT_EQ(upper + "/", z.BasePath);
        z.FileName = other;
        z.AddEntry(src + "/a.txt");
        z.ZipAllFiles();
        // When case is ignored the base path is cut off and "a.txt" remains. When it counts, the
        // upper-case path does not match, and the entry gets the full path without its first
        // slash.
        EXPECT_EQ(caseSensitive ? (src + "/a.txt").substr(1) : "a.txt", Names(other).front()) << caseSensitive;
    }

    // An empty folder still gives an archive (an empty one), replacing what was there before.
    const std::string empty = dir.Path() + "/Empty";
    ASSERT_TRUE(ForceDirs(empty));
    const std::string emptyZip = dir.Path() + "/empty.zip";
    // The older file is plain text, so a writer that tried to open and update it as an archive
    // would fail here.
    ASSERT_TRUE(WriteFileAtomic(emptyZip, "an older file"));
    EXPECT_TRUE(ZipFolder(empty, emptyZip, empty));
    EXPECT_TRUE(CheckFileExists(emptyZip));
    int err = 0;
    // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening. Names would not do
    // here, since it returns an empty list for a broken archive too.
    zip_t* za = zip_open(emptyZip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(nullptr, za) << "a valid archive";
    EXPECT_EQ(0, zip_get_num_entries(za, 0));
    zip_discard(za);
    EXPECT_TRUE(UnzipToFolder(emptyZip, dir.Path() + "/unpacked-empty"));
    EXPECT_TRUE(CheckDirExists(dir.Path() + "/unpacked-empty"));

    // The writer raises when it cannot do its work.
    EXPECT_THROW(ZipFolder(src, dir.Path() + "/no/such/folder/x.zip", src), EZipError);
    // With no files to read, creating the archive is the only step that can fail, and it must
    // still raise.
    EXPECT_THROW(ZipFolder(empty, dir.Path() + "/no/such/folder/e.zip", empty), EZipError);
    const std::vector<std::string> before = Names(other);
    TqxZipper z;
    z.FileName = other;
    // Adding a file that does not exist raises nothing yet; the error comes when ZipAllFiles tries
    // to read it.
    z.AddEntry(dir.Path() + "/missing.txt");
    EXPECT_THROW(z.ZipAllFiles(), EZipError);
    EXPECT_EQ(before, Names(other)) << "a failed write keeps the old archive";
}

TEST(Zip, DamagedArchivesAndUncreatableFolders) {
    TempDir dir;
    const std::string good = dir.Path() + "/good.zip";
    WriteArchive(good, {{"a.txt", std::string(4000, 'a')}, {"b.txt", "bbbb"}});
    const std::string bytes = Read(good);

    struct Case { const char* what; std::string data; };
    std::string flipped = bytes;
    // A local file header has 30 bytes and the name "a.txt" five, so with no extra field the data
    // starts at offset 35. XOR with a nonzero value is certain to change the byte.
    flipped[40] ^= 0x55;  // inside the first entry's data: its checksum no longer matches
    const Case cases[] = {
        {"not a zip at all", "hello, this is text"},
        {"cut in half", bytes.substr(0, bytes.size() / 2)},
        {"damaged data", flipped},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        const std::string bad = dir.Path() + "/bad.zip";
        ASSERT_TRUE(WriteFileAtomic(bad, c.data));
        // Starting from true means that a call which throws, and so assigns nothing, also fails
        // the check for false below.
        bool result = true;
        EXPECT_NO_THROW(result = UnzipToFolder(bad, dir.Path() + "/out"));
        EXPECT_FALSE(result) << c.what;
    }
    EXPECT_FALSE(UnzipToFolder(dir.Path() + "/missing.zip", dir.Path() + "/out2"));

    // A folder that cannot be made (its parent is a file): false, nothing extracted.
    ASSERT_TRUE(WriteFileAtomic(dir.Path() + "/file", "x"));
    EXPECT_FALSE(UnzipToFolder(good, dir.Path() + "/file/sub"));
    // The same archive unpacks elsewhere, so the false above came from the folder and not from the
    // archive.
    EXPECT_TRUE(UnzipToFolder(good, dir.Path() + "/ok"));
    EXPECT_EQ(std::string(4000, 'a'), Read(dir.Path() + "/ok/a.txt"));
}

TEST(Zip, EntriesCannotEscapeTheFolder) {
    TempDir dir;
    // The target lies two levels down so that names with one or two ".." still land inside the
    // temporary directory, where the checks below can find them. For example "../x1" would become
    // t/x1, and "sub/../../x3" would become t/x3.
    const std::string target = dir.Path() + "/t/inner";
    ASSERT_TRUE(ForceDirs(dir.Path() + "/outside"));
    ASSERT_TRUE(ForceDirs(target));
    // A link already inside the target that points outside.
    ASSERT_EQ(0, symlink((dir.Path() + "/outside").c_str(), (target + "/door").c_str()));

    const std::string zipFile = dir.Path() + "/evil.zip";
    WriteArchive(zipFile, {
        {"../x1", "bad"},
        {"../../x2", "bad"},
        {"sub/../../x3", "bad"},
        {"..\\x4", "bad"},
        {dir.Path() + "/outside/x5", "bad"},
        {"door/x6", "bad"},
        {"door/sub/x7", "bad"},  // the folders must not be made through the link either
        {"door/newdir/", ""},
        {"ln", dir.Path() + "/outside", true},
        {"fine/ok.txt", "good"},
    });
    EXPECT_FALSE(UnzipToFolder(zipFile, target)) << "refused entries make the result false";
    // This entry is the last one in the archive, so the extraction has to go on after each refusal
    // instead of stopping at the first.
    EXPECT_EQ("good", Read(target + "/fine/ok.txt")) << "the safe entries are still extracted";
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report on the folder behind it.
    EXPECT_NE(0, lstat((target + "/ln").c_str(), &st)) << "links are not created";
    // One count covers the absolute name, both files behind "door", and the folders "sub" and
    // "newdir".
    EXPECT_EQ(0, CountDirEntries(dir.Path() + "/outside", true));
    EXPECT_FALSE(CheckFileExists(dir.Path() + "/t/x1"));
    EXPECT_FALSE(CheckFileExists(dir.Path() + "/x2"));
    EXPECT_FALSE(CheckFileExists(dir.Path() + "/t/x3"));
    EXPECT_FALSE(CheckFileExists(dir.Path() + "/t/x4"));
    // Listing the top level also catches a stray file under a name that the checks above do not
    // ask for.
    std::vector<std::string> top = dir.List();
    std::sort(top.begin(), top.end());
    EXPECT_EQ((std::vector<std::string>{"evil.zip", "outside", "t"}), top);
}
