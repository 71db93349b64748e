/*
 * Checks the file name routines and the disk routines against fixed expectations on a POSIX
 * system. Name tests mostly run tables of input and wanted output, while disk tests build files
 * inside a TempDir and then look at what the routines left there. MessageCapture stands in for the
 * error and confirmation boxes, so messages can be counted and questions answered without a user.
 * Several tests change state shared by the whole process, namely the current folder, environment
 * variables, box hooks, write hooks and the version comparison, and put it back by hand, so the
 * order of steps within a test matters.
 */
#include "foundation/files/atomic_file.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/core/helpers.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orvik;

TEST(FileNames, ComparisonIsCaseSensitiveAndOrdered) {
    EXPECT_TRUE(IsSameFileName("/a/B.txt", "/a/B.txt"));
    EXPECT_FALSE(IsSameFileName("/a/b.txt", "/a/B.txt")) << "two names that differ in case are two files";
    EXPECT_FALSE(IsSameFileName("/a/b", "/a/b/"));
    // Only the sign of the result is fixed, not its size. A name that is a prefix of another sorts
    // first, so "a" comes before "ab".
    EXPECT_LT(CompareFileNames("a", "b"), 0);
    EXPECT_GT(CompareFileNames("b", "a"), 0);
    EXPECT_LT(CompareFileNames("a", "ab"), 0);
    // UTF-8 byte order is code point order: "é" (U+00E9) sorts after "z".
    EXPECT_GT(CompareFileNames("\xC3\xA9", "z"), 0);
    // FileNameCompare must hold the address of CompareFileNames itself, so that code going through
    // the pointer gets the same order as code calling the function.
    EXPECT_EQ(FileNameCompare, &CompareFileNames);

    // The part to look for comes first and the full name second. Swapping them still compiles, as
    // the third check shows by passing a longer first argument and getting false.
    EXPECT_TRUE(FileNameStartsWith("/home/u/", "/home/u/x.js"));
    EXPECT_FALSE(FileNameStartsWith("/Home/u/", "/home/u/x.js"));
    EXPECT_FALSE(FileNameStartsWith("/home/u/x.js/more", "/home/u/x.js"));
    EXPECT_TRUE(FileNameEndsWith(".min.js", "/a/b.min.js"));
    EXPECT_FALSE(FileNameEndsWith(".MIN.js", "/a/b.min.js"));
    EXPECT_TRUE(FileNameEndsWith("", "x"));
}

TEST(FileNames, ExtensionsIgnoreCase) {
    struct Case { const char* name; const char* ext; bool has; };
    // An empty extension asks whether the name has one at all: "a.b" does, "a" does not. A dot in
    // a folder name does not count, the last dot decides ("a.tar.gz" has ".gz"), and the whole
    // extension must match, so ".jsx" is not ".js".
    const Case cases[] = {
        {"a.JS", ".js", true},       {"a.js", ".JS", true},      {"/x.y/a", ".y", false},
        {"a", "", false},            {"a.b", "", true},          {"", "", false},
        {"", ".js", false},          {"a.jsx", ".js", false},    {"a.tar.gz", ".gz", true},
        {"\xC3\x89t\xC3\xA9.\xC3\x89T\xC3\x89", ".\xC3\xA9t\xC3\xA9", true},  // "Été.ÉTÉ" has ".été"
    };
    for (const auto& c : cases) EXPECT_EQ(c.has, HasFileExt(c.name, c.ext)) << c.name << " " << c.ext;
}

TEST(FileNames, EnsureFileExt) {
    // With keep set, an extension already there is accepted even if it differs: "a.txt" with ".js"
    // stays "a.txt". Without it the new one is appended, giving "a.txt.js". A match that differs
    // only in case, such as "a.JS", is never extended.
    struct Case { const char* name; const char* ext; bool keep; const char* want; };
    const Case cases[] = {
        {"a.txt", ".js", false, "a.txt.js"},
        {"a.txt", ".js", true, "a.txt"},
        {"a", ".js", false, "a.js"},
        {"a", ".js", true, "a.js"},
        {"a.JS", ".js", false, "a.JS"},
        {"a.JS", ".js", true, "a.JS"},
        {"/d.x/a", ".js", true, "/d.x/a.js"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, EnsureFileExt(c.name, c.ext, c.keep)) << c.name << c.keep;
}

TEST(FileNames, Parts) {
    // The dir column has no trailing slash and the path column has one, except that the root is
    // "/" in both. A name that starts with its only dot is all extension, so stripping
    // "/a/.bashrc" leaves "/a/".
    struct Case { const char* in; const char* dir; const char* path; const char* name; const char* ext; const char* strip; };
    const Case cases[] = {
        {"/a/b/c.txt", "/a/b", "/a/b/", "c.txt", ".txt", "/a/b/c"},
        {"/c.txt", "/", "/", "c.txt", ".txt", "/c"},
        {"c.txt", "", "", "c.txt", ".txt", "c"},
        {"/a.d/c", "/a.d", "/a.d/", "c", "", "/a.d/c"},
        {"/a/b/", "/a/b", "/a/b/", "", "", "/a/b/"},
        {"/a/.bashrc", "/a", "/a/", ".bashrc", ".bashrc", "/a/"},
        {"a\\b.txt", "", "", "a\\b.txt", ".txt", "a\\b"},  // a backslash is part of a name here
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dir, GetFileDir(c.in)) << c.in;
        EXPECT_EQ(c.path, GetFilePath(c.in)) << c.in;
        EXPECT_EQ(c.name, GetFileName(c.in)) << c.in;
        EXPECT_EQ(c.ext, GetFileExt(c.in)) << c.in;
        EXPECT_EQ(c.strip, StripFileExt(c.in)) << c.in;
        EXPECT_EQ(c.strip, RemoveFileExt(c.in)) << c.in;
    }
    // The extension is swapped if there is one and added if there is none, so "/a/b.ts" and "/a/b"
    // end up the same.
    EXPECT_EQ("/a/b.js", ReplaceFileExt("/a/b.ts", ".js"));
    EXPECT_EQ("/a/b.js", ReplaceFileExt("/a/b", ".js"));
    // By default only the last extension goes. With the extra flag the name is cut at its first
    // dot and the spaces around it are trimmed, so " jquery .min.js" becomes "jquery".
    EXPECT_EQ("jquery.min", ExtractFileNameOnly("/x/jquery.min.js"));
    EXPECT_EQ("jquery", ExtractFileNameOnly("/x/ jquery .min.js", true));
    EXPECT_EQ("/a/", IncludeTrailingPathDelimiter("/a"));
    EXPECT_EQ("/a/", IncludeTrailingPathDelimiter("/a/"));
    EXPECT_EQ("/a", ExcludeTrailingPathDelimiter("/a/"));
    // The root keeps its slash, since removing it would leave an empty name instead of a folder.
    EXPECT_EQ("/", ExcludeTrailingPathDelimiter("/"));
}

TEST(FileNames, AbsoluteAndFullPaths) {
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
    EXPECT_FALSE(IsAbsolutePath("C:\\x")) << "no drive letters here";
    EXPECT_FALSE(IsAbsolutePath(""));
    // The dots are folded in the text alone: these folders need not exist. A trailing slash in the
    // input survives, and going up from "/a" ends at the root.
    EXPECT_EQ("/a/c", GetFullPath("/a/b/../c"));
    EXPECT_EQ("/a/c/", GetFullPath("/a/./c/"));
    EXPECT_EQ("/", GetFullPath("/a/.."));

    TempDir dir;
    // The current folder belongs to the whole process, so it is remembered here and set back
    // below, before TempDir goes out of scope.
    std::string old = GetCurrentFolder();
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
    // The expected values are built from the folder as reported after chdir, not from dir.Path(),
    // so they hold even if the two spell the same folder differently.
    std::string cwd = GetCurrentFolder();
    EXPECT_EQ(cwd + "/x/y.txt", GetFullPath("x/y.txt"));
    EXPECT_EQ(GetFileDir(cwd), GetFullPath(".."));
    ASSERT_EQ(0, chdir(old.c_str()));

    // StepUpDir edits its argument and returns whether it could go up. The root stays as it is and
    // gives false, while a bare name has one step left and becomes empty.
    std::string p = "/a/b/c";
    EXPECT_TRUE(StepUpDir(p));
    EXPECT_EQ("/a/b", p);
    p = "/";
    EXPECT_FALSE(StepUpDir(p));
    EXPECT_EQ("/", p);
    p = "name";
    EXPECT_TRUE(StepUpDir(p));
    EXPECT_EQ("", p);
}

namespace {

// Captures what the routines show in the error box and answers their questions.
struct MessageCapture {
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    // Read through the captured pointer when a question arrives, so a test can change it between
    // two calls.
    bool answer = true;
    // Both hooks keep a pointer to this object, and the hooks are global. It must therefore stay
    // at its address while they are set, and a second instance would take over from the first.
    MessageCapture() {
        SetErrorBoxHook([this](const std::string& m, const std::string&) { errors.push_back(m); });
        SetConfirmBoxHook([this](const std::string& m, bool) {
            questions.push_back(m);
            return answer;
        });
    }
    // The hooks must be cleared before the vectors they write to are gone. The tests declare the
    // capture after TempDir, so this runs before the folder object is destroyed.
    ~MessageCapture() {
        SetErrorBoxHook(nullptr);
        SetConfirmBoxHook(nullptr);
    }
};

std::string Read(const std::string& f) {
    std::string b;
    ReadFileBytes(f, b);
    return b;
}

}  // namespace

TEST(FileRoutines, ExistenceTests) {
    TempDir dir;
    MessageCapture msgs;
    const std::string f = dir.Path() + "/f.txt";
    ASSERT_TRUE(SaveTextFile(f, "abc"));
    // The two flags are never both true: a folder is not a file for CheckFileExists, and a missing
    // or empty name is neither.
    struct Case { std::string name; bool file; bool folder; };
    const Case cases[] = {
        {f, true, false},
        {dir.Path(), false, true},
        {"", false, false},
        {dir.Path() + "/missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.file, CheckFileExists(c.name)) << c.name;
        EXPECT_EQ(c.folder, CheckDirExists(c.name)) << c.name;
    }
    EXPECT_TRUE(msgs.errors.empty()) << "no message unless asked";
    // The second argument asks for a message. The path exists but is a folder, which is enough for
    // the file check to fail and report.
    EXPECT_FALSE(CheckFileExists(dir.Path(), true));
    ASSERT_EQ(1u, msgs.errors.size());
    EXPECT_EQ("File or folder \"" + dir.Path() + "\" is not exists", msgs.errors[0]);

    // Three letters make three bytes, so SaveTextFile adds no mark or line end. For a missing file
    // the size is -1, which differs from the 0 of an empty one, while the date is 0.
    EXPECT_EQ(3, GetFileSize(f));
    EXPECT_EQ(-1, GetFileSize(dir.Path() + "/missing"));
    EXPECT_EQ(0, GetFileDateTime(dir.Path() + "/missing"));
    const TDateTime when = 45000.5;  // 2023-03-15 12:00 local time
    ASSERT_TRUE(SetFileDateTime(f, when));
    // Dates count in days, so 1.0 / 86400000 is one millisecond and the tolerance here is two.
    EXPECT_NEAR(when, GetFileDateTime(f), 1.0 / 86400000 * 2);
    const int32_t age = GetFileAge(f);
    // The age packs date and time into bit fields: years since 1980 from bit 25, month from bit
    // 21, day from bit 16, hour from bit 11. For 2023-03-15 12:00 that is 43, 3, 15 and 12. The
    // lowest field counts seconds in steps of two, which is why adding 1 below moves the time by
    // two seconds.
    EXPECT_EQ(((2023 - 1980) << 25) | (3 << 21) | (15 << 16) | (12 << 11), age);
    ASSERT_TRUE(SetFileAge(f, age + 1));  // two seconds later
    EXPECT_NEAR(when + 2.0 / 86400, GetFileDateTime(f), 1e-6);

    EXPECT_FALSE(IsFileReadOnly(f));
    ASSERT_EQ(0, chmod(f.c_str(), 0444));
    EXPECT_TRUE(IsFileReadOnly(f)) << "no write bits, even for root";
}

TEST(FileRoutines, FolderListings) {
    TempDir dir;
    const std::string d = dir.Path();
    EXPECT_TRUE(IsDirEmpty(d));
    EXPECT_TRUE(IsDirEmpty(d + "/missing")) << "a folder that cannot be listed counts as empty";
    ASSERT_TRUE(ForceDirs(d + "/a/b/c"));
    EXPECT_FALSE(IsDirEmpty(d));
    EXPECT_TRUE(IsDirEmpty(d, true)) << "only empty sub-folders";
    ASSERT_TRUE(CreateEmptyFile(d + "/a/b/c/x.txt"));
    EXPECT_FALSE(IsDirEmpty(d, true));
    ASSERT_TRUE(CreateEmptyFile(d + "/y.js"));
    ASSERT_TRUE(CreateEmptyFile(d + "/z.JS"));
    // Only files are counted, so folder "a" is left out and the two scripts give 2. The recursive
    // count adds x.txt three levels down and gives 3.
    EXPECT_EQ(2, CountDirEntries(d));
    EXPECT_EQ(3, CountDirEntries(d, true));
    EXPECT_EQ(0, CountDirEntries(d + "/missing", true));
    std::string found;
    // The mask ignores case, so both y.js and z.JS fit. Folder listings come in no fixed order,
    // hence either one is accepted.
    EXPECT_TRUE(FindFirstFileInDir("*.js", d, found));
    EXPECT_TRUE(found == d + "/y.js" || found == d + "/z.JS") << found;
    EXPECT_TRUE(FindFirstFileInDir("a", d, found));
    EXPECT_EQ(d + "/a", found) << "folders count too";
    EXPECT_FALSE(FindFirstFileInDir("*.ts", d, found));
    // A failed search clears the result, so the name found by the search before it cannot be taken
    // for a new match.
    EXPECT_EQ("", found);
}

TEST(FileRoutines, CreateAndDelete) {
    TempDir dir;
    MessageCapture msgs;
    const std::string d = dir.Path();
    EXPECT_FALSE(ForceDirs(""));
    EXPECT_TRUE(ForceDirs(d + "/p/q/r"));
    EXPECT_TRUE(ForceDirs(d + "/p/q/r")) << "an existing folder is fine";
    EXPECT_TRUE(CreateDirMsg(d + "/p/s"));
    EXPECT_FALSE(CreateDirMsg(d + "/p/s", true)) << "already there";
    // CreateDirMsg makes one level only, unlike ForceDirs, so a missing parent makes it fail. No
    // message was asked for, which is why two errors are counted below and not three.
    EXPECT_FALSE(CreateDirMsg(d + "/none/t"));
    ASSERT_TRUE(SaveTextFile(d + "/file", "x"));
    // A regular file stands where a parent folder is needed, so the path can't be made.
    EXPECT_FALSE(ForceDirs(d + "/file/sub", true));
    ASSERT_EQ(2u, msgs.errors.size());
    EXPECT_EQ("Cannot create directory \"" + d + "/p/s\"", msgs.errors[0]);
    EXPECT_EQ("Cannot create directory \"" + d + "/file/sub\"", msgs.errors[1]);
    msgs.errors.clear();

    const std::string f = d + "/new/deep/e.txt";
    // The folders "new" and "deep" do not exist yet, so the routine has to create the parents
    // along with the file.
    EXPECT_TRUE(EnsureFileExists(f));
    ASSERT_TRUE(SaveTextFile(f, "keep"));
    EXPECT_TRUE(EnsureFileExists(f));
    EXPECT_EQ("keep", Read(f)) << "an existing file is left alone";
    // Unlike EnsureFileExists, this empties a file that is already there.
    EXPECT_TRUE(CreateEmptyFile(f));
    EXPECT_EQ("", Read(f));
    EXPECT_FALSE(CreateEmptyFile(d + "/file/sub/x", true));
    EXPECT_EQ(1u, msgs.errors.size());
    msgs.errors.clear();

    TFileHandle h;
    // The flags decide whether a missing file is created: without O_CREAT the open fails, and the
    // next line succeeds on the same name.
    EXPECT_FALSE(FileOpenOrCreate(d + "/o.txt", h, O_RDWR));
    EXPECT_TRUE(FileOpenOrCreate(d + "/o.txt", h, O_RDWR | O_CREAT));
    EXPECT_EQ(2, write(h.Fd(), "hi", 2));
    h.Close();
    EXPECT_TRUE(FileOpenOrCreate(d + "/o.txt", h, O_RDONLY | O_CREAT));
    h.Close();
    EXPECT_EQ("hi", Read(d + "/o.txt")) << "opening an existing file with create does not empty it";

    // Deleting files: confirmation, declined questions, failures.
    msgs.answer = false;
    // The second argument asks for an error message and the third for a confirmation. They work
    // separately: the later calls leave out the question, and show an error only when the second
    // is set.
    EXPECT_FALSE(DeleteFileMsg(d + "/o.txt", true, true));
    EXPECT_TRUE(CheckFileExists(d + "/o.txt"));
    ASSERT_EQ(1u, msgs.questions.size());
    EXPECT_EQ("Delete \"" + d + "/o.txt\"?", msgs.questions[0]);
    EXPECT_TRUE(msgs.errors.empty()) << "a declined question shows nothing";
    msgs.answer = true;
    EXPECT_TRUE(DeleteFileMsg(d + "/o.txt", true, true));
    EXPECT_FALSE(CheckFileExists(d + "/o.txt"));
    EXPECT_FALSE(DeleteFileMsg(d + "/o.txt"));
    EXPECT_TRUE(msgs.errors.empty());
    EXPECT_FALSE(DeleteFileMsg(d + "/o.txt", true));
    ASSERT_EQ(1u, msgs.errors.size());
    EXPECT_EQ("Unable to delete file or folder \"" + d + "/o.txt\"", msgs.errors[0]);
    msgs.errors.clear();
    msgs.questions.clear();

    // Deleting folders.
    EXPECT_TRUE(DeleteDir(d + "/missing", false, true, true)) << "a missing folder is already gone";
    EXPECT_TRUE(msgs.questions.empty());
    // The folder "outside" is not there yet; SaveTextFile makes missing parents itself, which
    // other tests use to build whole trees.
    ASSERT_TRUE(SaveTextFile(d + "/outside/precious.txt", "keep"));
    // The link sits inside the tree that is deleted below and points out of it. A delete that
    // followed it would take precious.txt along.
    ASSERT_EQ(0, symlink((d + "/outside").c_str(), (d + "/p/q/link").c_str()));
    ASSERT_TRUE(SaveTextFile(d + "/p/q/r/f.txt", "x"));
    msgs.answer = false;
    EXPECT_FALSE(DeleteDir(d + "/p", false, true));
    EXPECT_TRUE(CheckDirExists(d + "/p"));
    msgs.answer = true;
    // With the second argument true only the contents go and the folder itself stays. The later
    // call with false removes the folder too.
    EXPECT_TRUE(DeleteDir(d + "/p/q", true));
    EXPECT_TRUE(CheckDirExists(d + "/p/q"));
    EXPECT_TRUE(IsDirEmpty(d + "/p/q"));
    EXPECT_EQ("keep", Read(d + "/outside/precious.txt")) << "a link inside is removed, not followed";
    EXPECT_TRUE(DeleteDir(d + "/p", false, true));
    EXPECT_FALSE(CheckDirExists(d + "/p"));
    EXPECT_TRUE(msgs.errors.empty());
}

TEST(FileRoutines, Rename) {
    TempDir dir;
    MessageCapture msgs;
    const std::string a = dir.Path() + "/a.txt", b = dir.Path() + "/b.txt";
    ASSERT_TRUE(SaveTextFile(a, "A"));
    ASSERT_TRUE(SaveTextFile(b, "B"));
    // A plain POSIX rename would silently replace b.txt, so the routine has to refuse a taken name
    // itself. Both files must come out unchanged.
    EXPECT_FALSE(RenameFileMsg(a, b, true)) << "an existing name is not replaced";
    EXPECT_EQ("B", Read(b));
    EXPECT_EQ("A", Read(a));
    ASSERT_EQ(1u, msgs.errors.size());
    EXPECT_EQ("Cannot rename file \"" + a + "\"", msgs.errors[0]);
    EXPECT_TRUE(RenameFileMsg(a, dir.Path() + "/A.txt")) << "a change of case is a new name here";
    EXPECT_EQ("A", Read(dir.Path() + "/A.txt"));
    // The file a.txt has just become A.txt, so there is nothing left to rename. The call fails
    // without a message because none was asked for, and the error count stays at 1.
    EXPECT_FALSE(RenameFileMsg(a, dir.Path() + "/c.txt"));
    EXPECT_EQ(1u, msgs.errors.size());
}

TEST(FileRoutines, CopyFileWithFlags) {
    TempDir dir;
    MessageCapture msgs;
    const std::string src = dir.Path() + "/src.txt", dst = dir.Path() + "/dst.txt";
    ASSERT_TRUE(SaveTextFile(src, "new"));
    ASSERT_EQ(0, chmod(src.c_str(), 0750));
    // The time is set after the file is written, since writing would move it to now. The value
    // 44000.25 is 06:00 on its day, and cfKeepTime must carry it over to the copy below.
    ASSERT_TRUE(SetFileDateTime(src, 44000.25));
    ASSERT_TRUE(SaveTextFile(dst, "old"));

    struct Case { const char* what; uint32_t flags; bool want; const char* content; size_t errors; };
    // The cases share one target and run in order. The first two must leave "old" in place so that
    // the third can show a real overwrite, so a case added after it would start from "new".
    const Case cases[] = {
        {"bit 1 onto an existing file: false, no message even with bit 8", cfFailIfExists | cfReportErrors, false, "old", 0},
        {"bit 16 without a newer version: nothing replaced", cfIfNewerVersion | cfReportErrors, false, "old", 0},
        {"without bit 1 it overwrites", 0, true, "new", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.want, CopyFileWithFlags(src, dst, c.flags)) << c.what;
        EXPECT_EQ(c.content, Read(dst)) << c.what;
        EXPECT_EQ(c.errors, msgs.errors.size()) << c.what;
    }

    // Missing source: false, silently; a folder that is not there needs bit 2.
    EXPECT_FALSE(CopyFileWithFlags(dir.Path() + "/missing", dst, cfReportErrors));
    EXPECT_TRUE(msgs.errors.empty());
    const std::string deep = dir.Path() + "/x/y/copy.txt";
    EXPECT_FALSE(CopyFileWithFlags(src, deep, cfReportErrors));
    ASSERT_EQ(1u, msgs.errors.size()) << "a failed copy with bit 8 is reported";
    msgs.errors.clear();
    EXPECT_TRUE(CopyFileWithFlags(src, deep, cfCreateDir | cfKeepTime));
    EXPECT_EQ("new", Read(deep));
    EXPECT_NEAR(44000.25, GetFileDateTime(deep), 1e-6);
    struct stat st {};
    ASSERT_EQ(0, stat(deep.c_str(), &st));
    // The mask drops the file type bits from st_mode, leaving the permissions. 0750 was given to
    // the source above so that it differs from the usual mode of a new file.
    EXPECT_EQ(0750u, st.st_mode & 0777) << "a new copy gets the source's permissions";
    // Both flags only hold back the replacing of an existing target. Here there is none, so the
    // copy goes through.
    EXPECT_TRUE(CopyFileWithFlags(src, dir.Path() + "/fresh.txt", cfFailIfExists | cfIfNewerVersion));

    // A copy that fails part-way leaves the old file and reports it.
    ASSERT_TRUE(SaveTextFile(dst, "old"));
    // Makes each chunk write report failure, as a full disk might. The old text must survive, so
    // the target may be replaced only once the new contents are complete.
    GetAtomicFileHooks().WriteChunk = [](const std::string&, size_t) { return false; };
    EXPECT_FALSE(CopyFileWithFlags(src, dst, cfReportErrors));
    // The hooks are global, so they must be reset before the copies further down, which are
    // expected to succeed.
    GetAtomicFileHooks() = {};
    EXPECT_EQ("old", Read(dst));
    EXPECT_EQ(1u, msgs.errors.size());

    // The version rule, once a comparison is at hand.
    SetFileVersionCompare([](const std::string& a, const std::string& b) { return Read(a).compare(Read(b)); });
    // For this check a file's text serves as its version. The source holds "new": compared with
    // "aaa" the result is positive and the copy is made, compared with "zzz" it is negative and
    // the target stays.
    ASSERT_TRUE(SaveTextFile(dst, "aaa"));
    EXPECT_TRUE(CopyFileWithFlags(src, dst, cfIfNewerVersion)) << "\"new\" > \"aaa\"";
    ASSERT_TRUE(SaveTextFile(dst, "zzz"));
    EXPECT_FALSE(CopyFileWithFlags(src, dst, cfIfNewerVersion));
    EXPECT_EQ("zzz", Read(dst));
    // The comparison is global as well; taking it away restores the state in which no version
    // counts as newer.
    SetFileVersionCompare(nullptr);
}

TEST(FileRoutines, CopyDirTree) {
    TempDir dir;
    const std::string s = dir.Path() + "/s", d = dir.Path() + "/d/e";
    // Each file holds its own relative path, so a file copied to the wrong place would show by its
    // contents.
    for (const char* f : {"a.js", "b.txt", "sub/c.js", "sub/deeper/d.js", ".git/config"})
        ASSERT_TRUE(SaveTextFile(s + "/" + f, f));
    // The link leads back to the top of the tree, so a copy that followed it would go round in a
    // circle.
    ASSERT_EQ(0, symlink(s.c_str(), (s + "/sub/loop").c_str()));
    // A missing source folder gives -1, and a finished copy gives 0. The target "d/e" does not
    // exist either, so the next call must create both levels.
    EXPECT_EQ(-1, CopyDirTree(dir.Path() + "/missing", d));
    EXPECT_EQ(0, CopyDirTree(s, d));
    EXPECT_EQ("a.js", Read(d + "/a.js"));
    EXPECT_EQ("sub/deeper/d.js", Read(d + "/sub/deeper/d.js"));
    EXPECT_FALSE(CheckDirExists(d + "/.git")) << "folders starting with a dot are not copied";
    EXPECT_FALSE(CheckDirExists(d + "/sub/loop")) << "a link to a folder is not followed";

    const std::string d2 = dir.Path() + "/d2";
    // 63 & ~16 is 47, the same set of bits as 63 with only the folder bit taken out.
    EXPECT_EQ(0, CopyDirTree(s, d2, 0, 63 & ~16));
    EXPECT_TRUE(CheckFileExists(d2 + "/a.js"));
    EXPECT_FALSE(CheckDirExists(d2 + "/sub")) << "without the folder bit only the top files";
    const std::string d3 = dir.Path() + "/d3";
    EXPECT_EQ(0, CopyDirTree(s, d3, 0, 63, "*.JS"));
    EXPECT_TRUE(CheckFileExists(d3 + "/a.js"));
    EXPECT_FALSE(CheckFileExists(d3 + "/b.txt"));
    EXPECT_FALSE(CheckDirExists(d3 + "/sub")) << "folders are only entered when their names match the mask";

    ASSERT_TRUE(SaveTextFile(d + "/a.js", "changed"));
    // Files skipped because they exist do not count as failures: the result is still 0 and the
    // changed file is kept.
    EXPECT_EQ(0, CopyDirTree(s, d, cfFailIfExists));
    EXPECT_EQ("changed", Read(d + "/a.js"));
}

TEST(FileRoutines, CopyingATreeWithANamedPipeDoesNotHang) {
    TempDir dir;
    const std::string s = dir.Path() + "/s", d = dir.Path() + "/d";
    ASSERT_TRUE(SaveTextFile(s + "/a.txt", "a"));
    ASSERT_EQ(0, mkfifo((s + "/pipe").c_str(), 0600));
    // Opening a pipe for reading normally blocks until a writer appears, so the copies run on
    // another thread and the test can stop waiting. The lambda captures by reference, which works
    // because the future is declared after those variables and is destroyed first.
    auto copy = std::async(std::launch::async, [&] {
        bool single = CopyFileWithFlags(s + "/pipe", dir.Path() + "/single", cfReportErrors);
        return std::make_pair(single, CopyDirTree(s, d));
    });
    // The destructor of a future from std::async waits for its task. If the thread is stuck, it
    // has to be released before FAIL returns, or the test itself would hang.
    if (copy.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer that leaves at once lets a blocked reader go on, so that the test ends.
        for (int i = 0; i < 8 && copy.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; ++i) {
            // With O_NONBLOCK this open fails at once if nobody is reading. If a reader is
            // waiting, it wakes up, and the close then gives it the end of the file. The loop
            // repeats because each of the two copies may block in turn.
            int w = open((s + "/pipe").c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) close(w);
            copy.wait_for(std::chrono::seconds(1));
        }
        FAIL() << "copying a named pipe waits for a writer";
    }
    auto [single, tree] = copy.get();
    EXPECT_FALSE(single) << "a pipe has no contents to copy";
    // In a tree the pipe is passed over and is no error, while copying it by itself returns false.
    EXPECT_EQ(0, tree);
    EXPECT_EQ("a", Read(d + "/a.txt"));
    EXPECT_FALSE(CheckFileExists(d + "/pipe"));
}

TEST(FileRoutines, LinksAndParents) {
    TempDir dir;
    const std::string d = dir.Path();
    ASSERT_TRUE(ForceDirs(d + "/real/inner"));
    ASSERT_TRUE(SaveTextFile(d + "/real/inner/f.txt", "x"));
    // The link text is relative, so it counts from the folder that holds the link.
    // GetReparseTarget must return the full path, not the bare "real".
    ASSERT_EQ(0, symlink("real", (d + "/ln").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (d + "/broken").c_str()));

    std::string out;
    EXPECT_TRUE(GetReparseTarget(d + "/ln", out));
    EXPECT_EQ(d + "/real", out);
    EXPECT_FALSE(GetReparseTarget(d + "/broken", out)) << "the target must exist";
    EXPECT_FALSE(GetReparseTarget(d + "/real", out)) << "not a link";

    // The search is for a parent that is a link, not just one that exists: "real/inner" exists,
    // yet the next search gives false and clears the result.
    EXPECT_TRUE(FindExistingParent(d + "/ln/inner/f.txt", out));
    EXPECT_EQ(d + "/ln", out);
    EXPECT_FALSE(FindExistingParent(d + "/real/inner/f.txt", out));
    EXPECT_EQ("", out);
    EXPECT_FALSE(FindExistingParent(d + "/ln", out)) << "never the path itself";

    EXPECT_TRUE(ResolvePathLinks(d + "/ln/inner/f.txt", out));
    EXPECT_EQ(d + "/real/inner/f.txt", out);
    std::string p = d + "/ln";
    // This form changes its argument directly. A path without links must come back unchanged, as
    // the second call shows.
    ResolvePathLinksInPlace(p);
    EXPECT_EQ(d + "/real", p);
    p = d + "/real/inner";
    ResolvePathLinksInPlace(p);
    EXPECT_EQ(d + "/real/inner", p);
}

TEST(FileRoutines, UniqueAndTemporaryFiles) {
    TempDir dir;
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const std::string d = dir.Path() + "/u";
    ASSERT_TRUE(SaveTextFile(d + "/tmp1.txt", ""));
    ASSERT_TRUE(ForceDirs(d + "/tmp2.txt"));
    // Numbers are tried from 1 up. A file has tmp1.txt and a folder has tmp2.txt, so 3 is the
    // first free one; once the folder is deleted, 2 is free again.
    EXPECT_EQ("tmp3.txt", GetUniqueFileName(d, ".txt", "tmp", false)) << "files and folders both count";
    ASSERT_TRUE(DeleteDir(d + "/tmp2.txt"));
    EXPECT_EQ("tmp2.txt", GetUniqueFileName(d, ".txt", "tmp", false));
    EXPECT_EQ(d + "/tmp2.txt", GetUniqueFileName(d, ".txt", "tmp", true));
    // A trailing slash on the folder is not doubled, and with no prefix or extension the number
    // alone is the name.
    EXPECT_EQ(d + "/1", GetUniqueFileName(d + "/", "", ""));

    // The private temporary folders.
    const std::string sys = GetSystemTempFolder();
    // The folder name carries the effective user id, so two users sharing one runtime folder get
    // separate ones. The result ends with a slash, ready for a name to be added.
    EXPECT_EQ(dir.Path() + "/orvik-" + std::to_string(geteuid()) + "/", sys);
    struct stat st {};
    ASSERT_EQ(0, stat(sys.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    const std::string app = GetAppTempFolder(true);
    EXPECT_TRUE(FileNameStartsWith(sys, app));
    EXPECT_NE(std::string::npos, app.find(std::to_string(getpid()))) << "one folder per process";
    EXPECT_TRUE(CheckDirExists(app));
    EXPECT_EQ(app + "pre1.js", GetUniqueTempFileName(".js", "pre"));

    // A folder that someone else prepared (here: a link) is not used.
    TempDir other;
    setenv("XDG_RUNTIME_DIR", other.Path().c_str(), 1);
    ASSERT_EQ(0, symlink(dir.Path().c_str(), (other.Path() + "/orvik-" + std::to_string(geteuid())).c_str()));
    EXPECT_EQ("", GetSystemTempFolder());
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");

    // Temporary files with an owner go with it.
    std::string f1, f2, f3, kept;
    {
        TTempFileOwner owner;
        ASSERT_TRUE(CreateTempFile(f1, &owner, ".tmp", d, "t"));
        ASSERT_TRUE(CreateTempFile(f2, &owner, ".tmp", d, "t"));
        ASSERT_TRUE(CreateTempFile(kept, nullptr, ".cmd", d, "t"));
        // An owner is known only by its address, so a plain int will do. Unlike TTempFileOwner it
        // can't announce its own end, which is why NotifyTempFileOwnerDestroyed is called by hand
        // below.
        int other = 0;
        ASSERT_TRUE(CreateTempFile(f3, &other, ".tmp", d, "t"));
        EXPECT_EQ(d + "/t1.tmp", f1);
        // The number is 2 because t1.tmp is already on disk: CreateTempFile makes the file and
        // does not just pick a name.
        EXPECT_EQ(d + "/t2.tmp", f2);
        EXPECT_TRUE(CheckFileExists(f1));
        EXPECT_TRUE(CheckFileExists(f2));
        NotifyTempFileOwnerDestroyed(&other);
        EXPECT_FALSE(CheckFileExists(f3));
        // Only the files of the owner named in the notice go; those of the other owner stay until
        // its scope ends.
        EXPECT_TRUE(CheckFileExists(f1));
    }
    EXPECT_FALSE(CheckFileExists(f1));
    EXPECT_FALSE(CheckFileExists(f2));
    EXPECT_TRUE(CheckFileExists(kept)) << "a file without an owner stays";
    std::string none;
    // The file tmp1.txt is used as if it were a folder, so nothing can be created under it and the
    // name stays empty.
    EXPECT_FALSE(CreateTempFile(none, nullptr, ".tmp", d + "/tmp1.txt/x"));
    EXPECT_EQ("", none);
}

TEST(FileRoutines, TemporaryFilesGoneWhenProgramEnds) {
    TempDir dir;
    const std::string f = dir.Path() + "/child-made.tmp";
    // A child process registers a file with an owner that it never destroys, then exits normally.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Static, so that its address stays valid while the exit handlers run.
        static int owner;
        std::string name;
        bool ok = CreateTempFile(name, &owner, ".tmp", dir.Path(), "child-made") && name == dir.Path() + "/child-made1.tmp";
        // std::exit runs the exit handlers but does not destroy local objects, so the child's copy
        // of the TempDir object does not clean up the folder the parent still uses. Status 3 tells
        // a failed creation from a normal end.
        std::exit(ok ? 0 : 3);
    }
    int status = 0;
    // The parent must wait for the child to end first, or it might look for the file before the
    // cleanup has run.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_FALSE(CheckFileExists(dir.Path() + "/child-made1.tmp"));
    (void)f;
}

TEST(FileRoutines, ProgramAndUserFolders) {
    TempDir dir;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", dir.Path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(dir.Path() + "/", GetUserProfileFolder());
    // Without XDG_DOCUMENTS_DIR the folder is taken from HOME. Neither "Documents" nor "Docs" is
    // created here, so the routine only forms a name and does not require the folder to exist.
    EXPECT_EQ(dir.Path() + "/Documents/", GetMyDocumentsFolder());
    setenv("XDG_DOCUMENTS_DIR", (dir.Path() + "/Docs").c_str(), 1);
    EXPECT_EQ(dir.Path() + "/Docs/", GetMyDocumentsFolder());
    unsetenv("XDG_DOCUMENTS_DIR");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ('/', GetProgramFilesFolderWithDelim().back());

    // The test program's own folder.
    const std::string app = GetAppFolder();
    // The program's name is joined on directly, so GetAppFolder must end with a slash. The check
    // also ties the test to its binary's name, so renaming the binary means changing this line.
    EXPECT_TRUE(CheckFileExists(app + "orvik_foundation_tests")) << app;
}

TEST(FileNames, ResolveRelativeFileName) {
    EXPECT_EQ(ResolveRelativeFileName("b/c.js", "/a"), "/a/b/c.js");
    EXPECT_EQ(ResolveRelativeFileName("../c.js", "/a/b/"), "/a/c.js");
    EXPECT_EQ(ResolveRelativeFileName("./x/../c.js", "/a"), "/a/c.js");
    // A full path ignores the base folder but still has its dots folded, while the web address
    // below is returned untouched, dots included.
    EXPECT_EQ(ResolveRelativeFileName("/z/../y.js", "/a"), "/y.js");
    EXPECT_EQ(ResolveRelativeFileName("http://h/a/../b.js", "/a"), "http://h/a/../b.js");
    EXPECT_EQ(ResolveRelativeFileName("", "/a/"), "/a/");
    // A base that is itself relative is taken from the current folder, so the result is a full
    // path here too.
    EXPECT_EQ(ResolveRelativeFileName("c.js", "rel"), GetFullPath(GetCurrentFolder() + "/rel/c.js"));
}
