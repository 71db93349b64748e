/*
 * Builds a program folder with sample defaults, runs SeedDefaultFiles and checks what reaches the
 * user's folders. The tests first prepare the user's side, with a changed file, an old file name,
 * a link or a broken archive, then seed, often more than once, and compare what was kept with what
 * was replaced.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "shell/startup/default_files.h"
#include "shell/shell_fixture.h"

using namespace orvik;
namespace fs = std::filesystem;

namespace {

class DefaultFilesTest : public ::testing::Test {
protected:
    // Each source has its own destination: Common, Template and orvik go to the vendor, template
    // and application folders, user goes to HOME, and app.zip is unpacked into the modules folder.
    DefaultFilesTest() {
        Src = S.Prog + "DefaultFiles/";
        Put("Common/hl.txt", "common");
        Put("Template/t.html", "template");
        Put("orvik/sub/o.ini", "[A]\nb=1\n");
        Put("orvik/.hidden/skip.txt", "no");
        // A file whose name starts with a dot is copied, unlike the dot folder above.
        Put("user/.profile-note", "user");
        const std::string zipSrc = S.User.Tmp.Path() + "/zipsrc/";
        TIsolatedUser::WriteFile(zipSrc + "index.js", "module.exports = 1;");
        TIsolatedUser::WriteFile(zipSrc + "lib/x.js", "x");
        ZipFolder(zipSrc, Src + "app.zip", zipSrc);
    }
    void Put(const std::string& rel, const std::string& text) { TIsolatedUser::WriteFile(Src + rel, text); }
    std::string Common() { return GetVendorCommonFolder(); }
    // The trailing slash has to go: with it, a path to a link would resolve to the link's target,
    // and the symlink checks would look at the wrong thing.
    std::string Modules() { return ExcludeTrailingPathDelimiter(GetUserModulesFolder()); }

    TShellUser S;
    std::string Src;
};

TEST_F(DefaultFilesTest, AFreshUserGetsEveryFolderAndAReRunKeepsTheirChanges) {
    SeedDefaultFiles();
    EXPECT_EQ(TIsolatedUser::ReadFile(Common() + "hl.txt"), "common");
    EXPECT_EQ(TIsolatedUser::ReadFile(GetUserTemplateFolder() + "t.html"), "template");
    EXPECT_EQ(TIsolatedUser::ReadFile(GetUserAppFolder() + "sub/o.ini"), "[A]\nb=1\n");
    EXPECT_FALSE(fs::exists(GetUserAppFolder() + ".hidden")) << "folders starting with a dot are not copied";
    EXPECT_EQ(TIsolatedUser::ReadFile(S.User.Home + "/.profile-note"), "user");
    EXPECT_EQ(TIsolatedUser::ReadFile(Modules() + "/lib/x.js"), "x");
    EXPECT_EQ(GetUserAppFolder(), S.User.ConfigHome + "/PelmoraSoft/orvik/");

    // Seeding works file by file: a changed file stays, while a deleted one comes back.
    TIsolatedUser::WriteFile(Common() + "hl.txt", "mine");
    fs::remove(GetUserTemplateFolder() + "t.html");
    SeedDefaultFiles();
    EXPECT_EQ(TIsolatedUser::ReadFile(Common() + "hl.txt"), "mine");
    EXPECT_EQ(TIsolatedUser::ReadFile(GetUserTemplateFolder() + "t.html"), "template");
}

TEST_F(DefaultFilesTest, TheOldCompletionFileIsRenamedOnlyWhenTheNewOneIsMissing) {
    TIsolatedUser::WriteFile(GetVendorCommonFolder(true) + "codecomp_js.ini", "old");
    SeedDefaultFiles();
    EXPECT_EQ(TIsolatedUser::ReadFile(Common() + "codecomp.ini"), "old");
    EXPECT_FALSE(fs::exists(Common() + "codecomp_js.ini"));

    // With both names present neither file is touched, so the new one still reads "old".
    TIsolatedUser::WriteFile(Common() + "codecomp_js.ini", "older");
    SeedDefaultFiles();
    EXPECT_EQ(TIsolatedUser::ReadFile(Common() + "codecomp.ini"), "old");
    EXPECT_EQ(TIsolatedUser::ReadFile(Common() + "codecomp_js.ini"), "older");
}

TEST_F(DefaultFilesTest, UnusableModulesAreReplacedAndALinkLosesOnlyItself) {
    // This folder has content but no index.js, so it is replaced as a whole and the junk goes with
    // it.
    TIsolatedUser::WriteFile(Modules() + "/junk.js", "junk");
    SeedDefaultFiles();
    EXPECT_FALSE(fs::exists(Modules() + "/junk.js"));
    EXPECT_TRUE(fs::exists(Modules() + "/index.js"));

    fs::remove_all(Modules());
    const std::string elsewhere = S.User.Tmp.Path() + "/elsewhere";
    TIsolatedUser::WriteFile(elsewhere + "/keep.js", "keep");
    fs::create_directory_symlink(elsewhere, Modules());
    SeedDefaultFiles();
    EXPECT_FALSE(fs::is_symlink(Modules()));
    EXPECT_TRUE(fs::exists(Modules() + "/index.js"));
    EXPECT_EQ(TIsolatedUser::ReadFile(elsewhere + "/keep.js"), "keep") << "the link's target is untouched";
    EXPECT_FALSE(fs::exists(elsewhere + "/index.js"));

    // A link to a usable folder stays.
    fs::remove_all(Modules());
    // With index.js present the folder behind the link counts as usable. Its text differs from the
    // archive's, so an overwrite would show.
    TIsolatedUser::WriteFile(elsewhere + "/index.js", "mine");
    fs::create_directory_symlink(elsewhere, Modules());
    SeedDefaultFiles();
    EXPECT_TRUE(fs::is_symlink(Modules()));
    EXPECT_EQ(TIsolatedUser::ReadFile(elsewhere + "/index.js"), "mine");
}

TEST_F(DefaultFilesTest, MissingOrDamagedDefaultsRaiseNothing) {
    // Starts with the zip signature, so a look at the first bytes alone would accept it. The
    // failed unpacking must not stop the plain copies either.
    TIsolatedUser::WriteFile(Src + "app.zip", "PK\x03\x04 this is no archive");
    EXPECT_NO_THROW(SeedDefaultFiles());
    EXPECT_FALSE(fs::exists(Modules())) << "nothing half unpacked";
    EXPECT_TRUE(fs::exists(Common() + "hl.txt"));

    fs::remove_all(Src);
    fs::remove_all(S.User.ConfigHome);
    EXPECT_NO_THROW(SeedDefaultFiles());
    EXPECT_FALSE(fs::exists(Modules()));
}

TEST_F(DefaultFilesTest, AnIniReadBeforeSeedingIsReadAfresh) {
    const std::string ini = GetUserAppFolder(true) + "sub/o.ini";
    // This read puts the still missing file into the cache. Unless seeding drops that entry, the
    // second read would answer "none" again.
    EXPECT_EQ(GetCachedIniFile(ini)->ReadString("A", "b", "none"), "none");
    SeedDefaultFiles();
    EXPECT_EQ(GetCachedIniFile(ini)->ReadString("A", "b", "none"), "1");
}

}  // namespace
