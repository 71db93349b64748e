// The browsers' profile folders: one per browser program, kept between sessions, and the clean-up
// that drops the folders of browsers that are gone and of no entry.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace orvik::test
