/*
 * Runs WriteFileAtomic against a real temporary directory and checks what is left on disk. A
 * successful write must replace the content, keep the mode and go through a symlink; a failed one
 * must leave the old bytes. Counting directory entries shows whether a temporary file stayed
 * behind. Failures are injected through the shared GetAtomicFileHooks().
 */
#include "foundation/files/atomic_file.h"
#include "support/test_util.h"
#include "foundation/files/atomic_file_testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvik;

TEST(AtomicFile, WritesNewAndReplacesKeepingMode) {
    TempDir dir;
    std::string f = dir.Path() + "/a.txt";
    ASSERT_TRUE(WriteFileAtomic(f, "one"));
    ASSERT_EQ(0, chmod(f.c_str(), 0640));
    ASSERT_TRUE(WriteFileAtomic(f, "two"));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(f, bytes));
    EXPECT_EQ("two", bytes);
    struct stat st {};
    ASSERT_EQ(0, stat(f.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1u, dir.List().size()) << "no temporary file left behind";
}

TEST(AtomicFile, SymlinkTargetIsWrittenAndLinkKept) {
    TempDir dir;
    std::string target = dir.Path() + "/real.txt", link = dir.Path() + "/link.txt";
    ASSERT_TRUE(WriteFileAtomic(target, "old"));
    // The relative target resolves from the link's own folder, so it names the file beside the
    // link.
    ASSERT_EQ(0, symlink("real.txt", link.c_str()));
    ASSERT_TRUE(WriteFileAtomic(link, "new"));
    struct stat st {};
    ASSERT_EQ(0, lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(target, bytes));
    EXPECT_EQ("new", bytes);
}

TEST(AtomicFile, FailuresLeaveOldFile) {
    TempDir dir;
    std::string f = dir.Path() + "/a.txt";
    ASSERT_TRUE(WriteFileAtomic(f, "keep me"));
    struct Case { const char* name; AtomicFileHooks hooks; };
    Case cases[] = {
        {"refused open", {[](const std::string&) { return false; }, {}, {}}},
        {"write fails part-way", {{}, {}, [](const std::string&, size_t off) { return off == 0; }}},
    };
    for (auto& c : cases) {
        GetAtomicFileHooks() = c.hooks;
        std::string err;
        // The payload is 3 MiB because the write hook accepts offset 0 and refuses later offsets,
        // so the failure needs a second chunk.
        EXPECT_FALSE(WriteFileAtomic(f, std::string(3 << 20, 'x'), &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
        // The hooks outlive the loop body, so they are reset before the check and the next case.
        GetAtomicFileHooks() = {};
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(f, bytes));
        EXPECT_EQ("keep me", bytes) << c.name;
        EXPECT_EQ(1u, dir.List().size()) << c.name;
    }
}
