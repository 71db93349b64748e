// The browsers' profile folders: one per browser program, kept between sessions, and the clean-up
// that drops the folders of browsers that are gone and of no entry.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "debug/html/html_debugger.h"
#include "foundation/files/files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TEST(BrowserProfiles, OneFolderPerBrowserAndTheCleanUp) {
    TIsolatedUser user;
    TScopedTestUser names;
    const std::string a = user.Bin + "/browser-a", b = user.Bin + "/browser-b";
    TIsolatedUser::WriteFile(a, "#!/bin/sh\n", 0755);
    TIsolatedUser::WriteFile(b, "#!/bin/sh\n", 0755);
    std::string fa, fb, again;
    GetProfileFolder(a, "chromedbg", fa);
    std::filesystem::create_directories(fa);
    GetProfileFolder(b, "chromedbg", fb);
    std::filesystem::create_directories(fb);
    EXPECT_EQ(GetFileName(fa), "chromedbg1");
    EXPECT_EQ(GetFileName(fb), "chromedbg2");
    GetProfileFolder(a, "chromedbg", again);
    EXPECT_EQ(again, fa);
    EXPECT_EQ(GetFileDir(GetProfilesFileName()), GetFileDir(fa));

    // a folder nobody names and the folder of an uninstalled browser go; the rest stays
    const std::string stray = GetFileDir(fa) + "/stray";
    std::filesystem::create_directories(stray);
    std::filesystem::remove(b);
    CleanProfiles();
    EXPECT_TRUE(CheckDirExists(fa));
    EXPECT_FALSE(CheckDirExists(fb));
    EXPECT_FALSE(CheckDirExists(stray));
    const std::string list = TIsolatedUser::ReadFile(GetProfilesFileName());
    EXPECT_NE(list.find(a + "=chromedbg1"), std::string::npos) << list;
    EXPECT_EQ(list.find(b), std::string::npos) << list;
    // an entry whose folder is gone gets a new folder
    std::filesystem::remove_all(fa);
    GetProfileFolder(a, "chromedbg", again);
    EXPECT_EQ(GetFileName(again), "chromedbg1");
}

// Processes naming folders at once: every entry stays, and no two browsers share a folder even
// before either has made it.
TEST(BrowserProfiles, ProcessesAddingAtOnceKeepEveryEntry) {
    TIsolatedUser user;
    TScopedTestUser names;
    constexpr int kProcesses = 6, kEach = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                std::string folder;
                GetProfileFolder("/opt/browser-" + std::to_string(p) + "-" + std::to_string(i), "chromedbg", folder);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> keys, folders;
    std::istringstream in(TIsolatedUser::ReadFile(GetProfilesFileName()));
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.rfind('=');
        ASSERT_NE(eq, std::string::npos) << line;
        keys.insert(line.substr(0, eq));
        folders.insert(line.substr(eq + 1));
    }
    EXPECT_EQ(keys.size(), size_t(kProcesses * kEach));
    EXPECT_EQ(folders.size(), size_t(kProcesses * kEach)) << "each browser its own folder";
}

}  // namespace
}  // namespace orvik::test
