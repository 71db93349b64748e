/*
 * Checks the registry that recognises configuration files by name and knows the file type and kind
 * of each. Register appends a record and returns a pointer to it; the lookups by name or kind
 * return the first record that fits, so the order of registration decides between duplicates. A
 * failed lookup resets its output parameter instead of leaving an old result there.
 */
#include "foundation/settings/config_files.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// A registry of its own with the program's usual records.
class ConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order of these calls fixes the indexes 0 to 4 that the tests expect.
        Reg.Register("/home/u/.config/Pelmora/orvik/FileTypes.xml", "FtCfg", 67, &FtLib);
        Reg.Register(".editorconfig", "", 18);
        Reg.Register("/home/u/.config/Pelmora/orvik/tidy-settings.txt", "HtmlTidy", 68);
        Reg.Register(".jshintrc", "", 29);
        Reg.Register("*.lintcfg", "", 18);
    }
    TConfigManager Reg;
    int FtLib = 0;
};

}  // namespace

TEST_F(ConfigFilesTest, MatchesBareNamesAnywhereFullPathsOnlyAsSpelled) {
    // A name registered without a folder, or a mask, is compared with the last part of the path in
    // any letter case. One registered with its folder must match whole and by exact case, so
    // /tmp/FileTypes.xml gives -1.
    struct Case {
        const char* Name;
        int Index;
    } cases[] = {
        {"/srv/app/.jshintrc", 3},
        {"/srv/app/.JSHINTRC", 3},
        {".jshintrc", 3},
        {"/srv/app/.jshintrc.bak", -1},
        {"/srv/app/jshintrc", -1},
        {"/home/u/.config/Pelmora/orvik/FileTypes.xml", 0},
        {"/home/u/.config/Pelmora/orvik/filetypes.xml", -1},
        {"/tmp/FileTypes.xml", -1},
        {"FileTypes.xml", -1},
        {"/a/b/x.lintcfg", 4},
        {"/a/b/Y.LINTCFG", 4},
        {"/a/b/x.lintcfgx", -1},
        {"/a/b/.editorconfig", 1},
        {"", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reg.IndexOfFile(c.Name), c.Index) << c.Name;
        EXPECT_EQ(Reg.IsConfigFile(c.Name), c.Index >= 0) << c.Name;
    }
}

TEST_F(ConfigFilesTest, FileTypeAndInfoOfAMatch) {
    uint8_t fileType = 99;
    EXPECT_TRUE(Reg.GetFileType("/x/.jshintrc", fileType));
    EXPECT_EQ(fileType, 29);
    EXPECT_FALSE(Reg.GetFileType("/x/readme.txt", fileType));
    // The failed lookup replaced the 29 from the match before it, so a caller that ignores the
    // result does not go on with a stale type.
    EXPECT_EQ(fileType, 0);

    TConfigFileInfo* info = nullptr;
    ASSERT_TRUE(Reg.FindInfo("/home/u/.config/Pelmora/orvik/FileTypes.xml", info));
    EXPECT_EQ(info->Kind, "FtCfg");
    EXPECT_EQ(info->LibClass, &FtLib) << "the class reference comes back as stored";
    EXPECT_FALSE(Reg.FindInfo("/x/none", info));
    EXPECT_EQ(info, nullptr);
}

TEST_F(ConfigFilesTest, FindByKindIgnoresLetterCase) {
    TConfigFileInfo* info = nullptr;
    ASSERT_TRUE(Reg.FindInfoByKind("htmltidy", info));
    EXPECT_EQ(info->FileType, 68);
    // The lookup hands out the stored record itself, not a copy, so changes through the pointer
    // reach the registry.
    EXPECT_EQ(info, Reg.GetInfo(2));
    EXPECT_FALSE(Reg.FindInfoByKind("UICfg", info));
    EXPECT_EQ(info, nullptr);
}

TEST_F(ConfigFilesTest, ASecondRegistrationIsAddedAndTheFirstWins) {
    // The repeated name becomes a sixth record at index 5. Lookups still stop at index 3, so the
    // file type stays 29 and not 1.
    TConfigFileInfo* second = Reg.Register(".jshintrc", "lint", 1);
    EXPECT_EQ(Reg.Count(), 6);
    EXPECT_EQ(Reg.GetInfo(5), second);
    uint8_t fileType = 0;
    ASSERT_TRUE(Reg.GetFileType("/p/.jshintrc", fileType));
    EXPECT_EQ(fileType, 29);
    EXPECT_EQ(Reg.IndexOfFile("/p/.jshintrc"), 3);
}

TEST_F(ConfigFilesTest, GetItemTestsTheRange) {
    // Any pointer that is not null will do; it is never followed and only shows that a failed
    // GetItem sets it to null.
    TConfigFileInfo* info = reinterpret_cast<TConfigFileInfo*>(this);
    EXPECT_FALSE(Reg.GetItem(-1, info));
    EXPECT_EQ(info, nullptr);
    info = reinterpret_cast<TConfigFileInfo*>(this);
    EXPECT_FALSE(Reg.GetItem(Reg.Count(), info));
    EXPECT_EQ(info, nullptr);
    ASSERT_TRUE(Reg.GetItem(1, info));
    EXPECT_EQ(info->FileName, ".editorconfig");
}

TEST_F(ConfigFilesTest, RecordsKeepTheirAddressAndTakeHandlerAndEvents) {
    TConfigFileInfo* first = Reg.GetInfo(0);
    // Callers keep pointers to records, so growth must not move them. Five hundred more would make
    // a plain vector of records reallocate.
    for (int i = 0; i < 500; ++i) Reg.Register("f" + std::to_string(i), "", 1);
    EXPECT_EQ(Reg.GetInfo(0), first);
    int calls = 0;
    first->Handler = AppEventIdProc(this, "cfg", [&](void*, bool&, int&, int) { ++calls; });
    AddConfigFileEvents(first, {23, 24});
    // A second call appends to the event numbers of the first and does not replace them.
    AddConfigFileEvents(first, {30});
    EXPECT_EQ(first->EventIds, (TIntArray{23, 24, 30}));
    TConfigFileInfo* again = nullptr;
    ASSERT_TRUE(Reg.FindInfoByKind("ftcfg", again));
    ASSERT_TRUE(bool(again->Handler.Call));
    bool stop = false;
    int result = 0;
    again->Handler.Call(nullptr, stop, result, 23);
    EXPECT_EQ(calls, 1);
}

TEST(ConfigManagerTest, OneRegistryPerProcess) { EXPECT_EQ(&ConfigManager(), &ConfigManager()); }
