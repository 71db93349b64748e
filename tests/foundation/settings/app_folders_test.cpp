/*
 * Checks how the folder functions settle where user data lives, and how the write probes, file
 * deletion and temporary names behave on a real file system. The fixture tests put a roaming ini
 * or a switch file on disk and call GetVendorDataFolder, which picks the root and leaves the
 * choice in DataFolderIdx: 0 for the default, 1 for a stored path, 2 for portable mode. Both the
 * root and the ini files are cached, so a test that changes its settings resets the root before it
 * asks again. The tests without the fixture need no more than a temporary folder.
 */
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/core/identity.h"
#include "foundation/settings/ini_files.h"
#include "foundation/core/helpers.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

// A user and a program folder of their own, the identity "orvik" by "Pelmora".
class AppFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Prog = User.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(Prog);
        SetProgramFolder(Prog);
        // The names are globals shared by the whole test process; TearDown puts these old values
        // back.
        FOldShort = AppShortName;
        FOldVendor = VendorName;
        AppShortName = "orvik";
        VendorName = "Pelmora";
        // The caches are emptied once the folder and the names are in place, so the first question
        // of a test is answered from these and not from a root settled earlier.
        ClearIniCache();
        ResetUserDataFolderCache();
        DataFolderIdx = 0;
    }
    void TearDown() override {
        // A changed ini file may be written as it leaves the cache. TearDown runs before the
        // members are destroyed, so such a write still finds this test's folders.
        ClearIniCache();
        ResetUserDataFolderCache();
        SetProgramFolder("");
        AppShortName = FOldShort;
        VendorName = FOldVendor;
        DataFolderIdx = 0;
    }
    // Put together by hand from the config folder, so that comparing it with GetRoamingIniFileName
    // is a real check.
    std::string Roaming() const { return User.ConfigHome + "/Pelmora/orvik/orvik.ini"; }
    // The index is passed as text, so a test can store what is no valid number, such as "x". The
    // file is written straight to disk, past the ini cache.
    void WriteRoaming(const std::string& idx, const std::string& path) {
        TIsolatedUser::WriteFile(Roaming(), "[Common]\nAppDataIdx=" + idx + "\nAppDataPath=" + path + "\n");
    }
    // The file name follows AppShortName, which SetUp sets to "orvik"; under another name the
    // switch would not be found.
    void WritePortable(bool on) {
        TIsolatedUser::WriteFile(Prog + "orvik.cfg", std::string("[Common]\nPortable=") + (on ? "1" : "0") + "\n");
    }

    TIsolatedUser User;
    std::string Prog;

private:
    std::string FOldShort, FOldVendor;
};

}  // namespace

TEST_F(AppFoldersTest, DefaultRootWithoutSettings) {
    // With neither a roaming ini nor a switch file, the root is the vendor folder below the config
    // folder. The data, tools and help folders do not follow the root: they stay beside the
    // program.
    const std::string root = User.ConfigHome + "/Pelmora/";
    EXPECT_EQ(GetVendorDataFolder(), root);
    EXPECT_EQ(DataFolderIdx.load(), 0);
    EXPECT_EQ(GetUserIniFileName(), root + "orvik/orvik.ini");
    EXPECT_TRUE(std::filesystem::is_directory(root + "orvik")) << "the user folder is made for its files";
    EXPECT_EQ(GetDockLayoutFileName(), root + "orvik/orvikDI_2.ini");
    EXPECT_EQ(GetVendorCommonIniFileName(), root + "Common/Pelmora.ini");
    EXPECT_EQ(GetUserTemplateFolder(), root + "orvik/Template/");
    EXPECT_EQ(GetUserModulesFolder(true), root + "orvik/modules/");
    EXPECT_TRUE(std::filesystem::is_directory(root + "orvik/modules"));
    EXPECT_EQ(GetRoamingIniFileName(), Roaming());
    EXPECT_EQ(GetPortableCfgFileName(), Prog + "orvik.cfg");
    EXPECT_EQ(GetDataFolder(), Prog + "data/");
    EXPECT_EQ(GetToolsFolder(), Prog + "Tools/");
    EXPECT_EQ(GetHelpFolder(), Prog + "Help/");
}

TEST_F(AppFoldersTest, PortableSwitchBesideTheProgram) {
    // Both settings are present and disagree: the roaming ini asks for index 1, the switch file
    // for portable mode. The switch wins, and the roaming folder is not even created.
    WriteRoaming("1", User.Tmp.Path() + "/chosen");
    WritePortable(true);
    EXPECT_EQ(GetVendorDataFolder(), Prog + "config/");
    EXPECT_EQ(DataFolderIdx.load(), 2);
    EXPECT_EQ(GetUserIniFileName(), Prog + "config/orvik/orvik.ini");
    EXPECT_FALSE(std::filesystem::exists(User.Tmp.Path() + "/chosen")) << "the roaming choice is not used";

    // The options dialog turns it off again through the switch file.
    ASSERT_TRUE(SetPortableMode(false));
    // The root is remembered after the first question, so the changed switch takes effect only
    // after this reset. With the switch off, the roaming choice that was there all along comes
    // into force.
    ResetUserDataFolderCache();
    EXPECT_EQ(GetVendorDataFolder(), User.Tmp.Path() + "/chosen/");
    EXPECT_EQ(DataFolderIdx.load(), 1);
    ASSERT_TRUE(SetPortableMode(true));
    EXPECT_NE(TIsolatedUser::ReadFile(Prog + "orvik.cfg").find("Portable="), std::string::npos);
    ResetUserDataFolderCache();
    EXPECT_EQ(GetVendorDataFolder(), Prog + "config/");
}

TEST_F(AppFoldersTest, StoredIndexOutsideTheChoicesCountsAsDefault) {
    // Index 2 stands for portable mode and cannot be chosen through the roaming ini; 7 and -1 are
    // out of range and "x" is no number. Each reads as 0, and the stored path is then ignored too.
    for (const char* idx : {"2", "7", "-1", "x"}) {
        // WriteRoaming bypasses the ini cache, so an object cached in the previous pass would
        // still answer with the previous index.
        ClearIniCache();
        ResetUserDataFolderCache();
        WriteRoaming(idx, User.Tmp.Path() + "/chosen");
        // Starts at 9, which is no choice at all, so a reader that left it untouched would be
        // noticed.
        uint8_t i = 9;
        std::string path;
        ReadDataFolderSettings(i, path, false);
        EXPECT_EQ(i, 0) << idx;
        EXPECT_EQ(GetVendorDataFolder(), User.ConfigHome + "/Pelmora/") << idx;
        EXPECT_EQ(DataFolderIdx.load(), 0) << idx;
    }
}

TEST_F(AppFoldersTest, ChosenRootMovesUserAndCommonFolders) {
    // A relative path is resolved against the program folder, not the working directory:
    // "../shared" seen from <tmp>/prog/ gives <tmp>/shared/. An absolute path is taken as it is,
    // and the root ends in a slash in either case.
    struct Case {
        std::string stored;
        std::string root;
    } cases[] = {
        {"", Prog},
        {"data", Prog + "data/"},
        {"../shared", User.Tmp.Path() + "/shared/"},
        {User.Tmp.Path() + "/abs", User.Tmp.Path() + "/abs/"},
    };
    for (const Case& c : cases) {
        ClearIniCache();
        ResetUserDataFolderCache();
        WriteRoaming("1", c.stored);
        EXPECT_EQ(GetVendorDataFolder(), c.root) << c.stored;
        EXPECT_EQ(DataFolderIdx.load(), 1) << c.stored;
        EXPECT_EQ(GetUserAppFolder(), c.root + "orvik/") << c.stored;
        EXPECT_EQ(GetVendorCommonFolder(), c.root + "Common/") << c.stored;
        // The ini that names the root cannot lie below that root, since its reader would need the
        // answer to find it.
        EXPECT_EQ(GetRoamingIniFileName(), Roaming()) << "the choice itself stays in the config folder";
        EXPECT_TRUE(std::filesystem::is_directory(c.root)) << c.stored;
    }
}

TEST_F(AppFoldersTest, UnwritableChosenRootFallsBackSilently) {
    // Root may write anywhere, so the chosen root lies below a file, where no folder can be made.
    TIsolatedUser::WriteFile(User.Tmp.Path() + "/blocker", "x");
    // The ini asks for index 1, yet DataFolderIdx ends at 0: it tells which root is in use, not
    // which one was asked for.
    WriteRoaming("1", User.Tmp.Path() + "/blocker/data");
    int errors = 0;
    SetErrorBoxHook([&](const std::string&, const std::string&) { ++errors; });
    EXPECT_EQ(GetVendorDataFolder(), User.ConfigHome + "/Pelmora/");
    EXPECT_EQ(DataFolderIdx.load(), 0);
    EXPECT_EQ(errors, 0);
    // The hook refers to a local variable, so it has to go before the test returns.
    SetErrorBoxHook(nullptr);

    // The same for portable mode.
    ClearIniCache();
    ResetUserDataFolderCache();
    // A plain file takes the name of the portable folder, so that folder cannot be made. The
    // roaming ini still names the blocked path, so both choices fail and the default root remains.
    TIsolatedUser::WriteFile(Prog + "config", "not a folder");
    WritePortable(true);
    EXPECT_EQ(GetVendorDataFolder(), User.ConfigHome + "/Pelmora/");
    EXPECT_EQ(DataFolderIdx.load(), 0);
}

TEST_F(AppFoldersTest, AllUsersFoldersAreNotOpenedUp) {
    const std::string vendor = GetAllUsersVendorFolder(true);
    EXPECT_EQ(vendor, User.SysData + "/Pelmora/");
    EXPECT_EQ(GetAllUsersAppFolder(true), vendor + "orvik/");
    struct stat st {};
    ASSERT_EQ(::stat((vendor + "orvik").c_str(), &st), 0);
    // Bit 0002 is the write right for others. The mode is read from the folder that the call above
    // has just made.
    EXPECT_EQ(st.st_mode & 0002, 0u) << "not writable by everyone";
    EXPECT_FALSE(GrantFullAccess(vendor));
}

TEST(AppFolderWrites, WriteAccessTests) {
    TempDir tmp;
    const std::string file = tmp.Path() + "/kept.txt";
    TIsolatedUser::WriteFile(file, "content");
    // A probe must leave no trace: an existing file keeps its content, and a file made for the
    // probe is removed again.
    EXPECT_TRUE(TestWriteAccess(file, false));
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "content");
    EXPECT_TRUE(TestWriteAccess(tmp.Path() + "/new.txt", false));
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "/new.txt"));
    // Nothing can be created below a plain file, not even by root, so this fails for whichever
    // user runs the tests.
    EXPECT_FALSE(TestWriteAccess(file + "/below", false));

    std::vector<std::string> errors;
    SetErrorBoxHook([&](const std::string& m, const std::string&) { errors.push_back(m); });
    const std::string missing = tmp.Path() + "/missing";
    // The second argument asks for an error box, the third for making a missing folder. With the
    // third off, the missing folder is an error; further down, with it on, the whole path
    // "missing/deep" is made.
    EXPECT_FALSE(TestFolderWriteAccess(missing, true, false));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "File or folder \"" + missing + "\" is not exists");
    EXPECT_FALSE(TestWriteAccess(file + "/below", true));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "\"" + file + "/below\" write access denied");
    SetErrorBoxHook(nullptr);

    EXPECT_TRUE(TestFolderWriteAccess(missing + "/deep/", false, true));
    EXPECT_TRUE(std::filesystem::is_directory(missing + "/deep"));
    EXPECT_EQ(TIsolatedUser::ReadFile(file), "content");
    EXPECT_TRUE(std::filesystem::is_empty(missing + "/deep")) << "the probe file is gone";
    EXPECT_TRUE(TestFolderTreeWriteAccess(tmp.Path(), false, false, 2));
    // A plain file is no folder, so the tree test fails at depth 0 already.
    EXPECT_FALSE(TestFolderTreeWriteAccess(file, false, false, 0));
    // An entry that cannot be written (a link to nowhere: it cannot be opened, nor made anew) fails the tree.
    std::filesystem::create_directories(tmp.Path() + "/tree/sub");
    std::filesystem::create_symlink(tmp.Path() + "/nowhere", tmp.Path() + "/tree/sub/dangling");
    // Depth 0 does not enter "sub", where the link lies; depth 1 does.
    EXPECT_TRUE(TestFolderTreeWriteAccess(tmp.Path() + "/tree", false, false, 0)) << "below the depth limit";
    EXPECT_FALSE(TestFolderTreeWriteAccess(tmp.Path() + "/tree", false, false, 1));
}

TEST(AppFolderWrites, DeleteFilesKeepsFoldersAndDepth) {
    TempDir tmp;
    for (const char* f : {"a.tmp", "b.txt", "sub/c.tmp", "sub/deeper/d.tmp"})
        TIsolatedUser::WriteFile(tmp.Path() + "/" + f, "x");
    // Depth 1 reaches the folder and its direct subfolders: a.tmp and sub/c.tmp go, while
    // sub/deeper/d.tmp is one level too deep.
    DeleteFilesInFolder(tmp.Path(), "*.tmp", 1);
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "/a.tmp"));
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/b.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "/sub/c.tmp"));
    EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/sub/deeper/d.tmp")) << "below the depth limit";
    DeleteFilesInFolder(tmp.Path(), "", 0);
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() + "/b.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.Path() + "/sub"));
}

TEST(AppFolderTemp, PrivateFolderAndFreeNames) {
    TempDir tmp;
    TEnvScope env;
    env.Set("XDG_RUNTIME_DIR", tmp.Path());
    const std::string dir = GetTempDir();
    ASSERT_FALSE(dir.empty());
    // A search backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test.
    EXPECT_EQ(dir.rfind(tmp.Path() + "/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // Mode 0700 gives the owner all rights and everybody else none, which matters because
    // temporary files may hold private data.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Neither call creates its file, so nothing on disk tells the second call that the first name
    // is taken; the names have to differ by themselves.
    std::string a = GetTempFileNameIn("", "pre");
    std::string b = GetTempFileNameIn("", "pre");
    EXPECT_EQ(a.rfind(dir + "pre", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
    EXPECT_NE(a, b) << "names are not predictable from one another";
    EXPECT_FALSE(std::filesystem::exists(a)) << "the caller creates the file";
    std::string c = GetTempFileNameIn(tmp.Path(), "x");
    EXPECT_EQ(c.rfind(tmp.Path() + "/x", 0), 0u);

    TIsolatedUser::WriteFile(dir + "left.txt", "x");
    std::string unique;
    ASSERT_TRUE(MakeUniqueFileName(unique, "", "job"));
    // Numbering starts at 1, and left.txt does not count because it is not a "job" file.
    EXPECT_EQ(unique, dir + "job1");
}
