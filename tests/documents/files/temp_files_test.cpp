// The temporary-file list and its list file, and the least file monitor on real inotify notices.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "documents/files/file_monitor.h"
#include "documents/files/temp_file_list.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

// The list of temporary files outlives a single test, so it is freed on both sides of each one.
// The isolated user keeps the list file away from the real settings.
struct TempFilesTest : ::testing::Test {
    TIsolatedUser User;
    TScopedTestUser TestUser;
    void SetUp() override { FreeTempFileList(); }
    void TearDown() override { FreeTempFileList(); }
    std::string Make(const std::string& name) {
        const std::string path = User.Tmp.Path() + "/" + name;
        TIsolatedUser::WriteFile(path, "x");
        return path;
    }
};

}  // namespace

TEST_F(TempFilesTest, NothingListedCreatesNoListFile) {
    // The argument true asks for the clean-up of what an earlier run left, false for the one at
    // the end of this run. Neither may create a list file when there is nothing to list.
    CleanupTempFiles(true);
    EXPECT_FALSE(CheckFileExists(GetTempFilesListName()));
    CleanupTempFiles(false);
    EXPECT_FALSE(CheckFileExists(GetTempFilesListName()));
    EXPECT_NE(GetTempFilesListName().find("/Template/Styles/CSSRelFiles.tx"), std::string::npos);
}

TEST_F(TempFilesTest, ListedFilesAreDeletedAtTheEnd) {
    const std::string a = Make("a.css"), b = Make("b.css");
    AddTempFile(a);
    AddTempFile(b);
    AddTempFile(User.Tmp.Path() + "/missing.css");  // dropped silently
    // Deletes the listed files, empties the list in memory and removes the list file, which the
    // checks below confirm one by one.
    CleanupTempFiles(false);
    EXPECT_FALSE(CheckFileExists(a));
    EXPECT_FALSE(CheckFileExists(b));
    EXPECT_TRUE(GetTempFiles().empty());
    EXPECT_FALSE(CheckFileExists(GetTempFilesListName()));
}

TEST_F(TempFilesTest, AListFileOfAnEarlierRunIsHandledAndRemoved) {
    const std::string a = Make("old.css");
    const std::string folder = User.Tmp.Path() + "/keepdir";
    std::filesystem::create_directories(folder);
    // A relative name would act on the process's folder, and a folder is never deleted.
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    // The process's folder is moved to where relative.css lies, so that acting on the bare name
    // would really hit the file and the test would notice.
    std::filesystem::current_path(User.Tmp.Path());
    const std::string relative = Make("relative.css");
    // One name per line: an absolute file, a relative name and a folder. Only the first may be
    // deleted, yet the list file goes in any case.
    TIsolatedUser::WriteFile(GetTempFilesListName(), a + "\n" + "relative.css\n" + folder + "\n");
    CleanupTempFiles(true);
    EXPECT_FALSE(CheckFileExists(a));
    EXPECT_TRUE(CheckFileExists(relative));
    EXPECT_TRUE(CheckDirExists(folder));
    EXPECT_FALSE(CheckFileExists(GetTempFilesListName()));
    EXPECT_TRUE(GetTempFiles().empty());
    // The current folder belongs to the whole process, so later tests need the old one back.
    std::filesystem::current_path(oldCwd);
}

TEST_F(TempFilesTest, TheMonitorReportsAWrittenFileOnTheMainThread) {
    const std::string watched = Make("watched.cfg");
    const std::string other = Make("other.cfg");
    std::vector<std::string> seen;
    int owner = 0;
    // With true the handler runs in the main thread, inside CheckSynchronize below, so seen needs
    // no lock. The address of owner identifies the watch for its removal.
    MonitorFile(watched, [&](const std::string& name) { seen.push_back(name); }, &owner, true);
    // This file changes too but is not monitored; a report about it would break the exact count.
    TIsolatedUser::WriteFile(other, "y");
    TIsolatedUser::WriteFile(watched, "changed");
    // A later time stamp, however fast the write came after the first one.
    SetFileDateTime(watched, GetFileDateTime(watched) + 2.0 / 86400);
    // The loop ends at the first report, and 10 s is only the limit for a slow machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) CheckSynchronize(20);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], watched);
    // Once the owner's watches are gone it hears nothing.
    UnmonitorOwner(&owner);
    TIsolatedUser::WriteFile(watched, "again");
    // Moves the stamp 4 s ahead, a change that would be reported if the watch still existed.
    SetFileDateTime(watched, GetFileDateTime(watched) + 4.0 / 86400);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) CheckSynchronize(20);
    EXPECT_EQ(seen.size(), 1u);
    StopFileMonitor();
}
