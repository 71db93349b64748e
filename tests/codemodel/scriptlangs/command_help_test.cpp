/*
 * Writes small command scripts that show a command's help, fetches help texts from a replaceable
 * source, and keeps a table of help index suffixes. A command name is checked before it gets into
 * a script or to the source, so both paths refuse anything but one plain word. The source and the
 * suffix table are process-wide, so the tests set them to a known state themselves.
 */
#include "codemodel/scriptlangs/command_help.h"

#include "codemodel/scriptlangs/help_index_map.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/scriptlangs/fake_help_source.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvik;
using orvik::test::TFakeHelpSource;

namespace {

TEST(CommandHelpTest, ScriptHoldsTheCommandAndOptionalPause) {
    for (bool pause : {false, true}) {
        SCOPED_TRACE(pause);
        std::string name;
        ASSERT_TRUE(WriteCommandHelpScript("dir", pause, name));
        EXPECT_EQ(name.substr(name.size() - 4), ".cmd");
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // folder as a prefix.
        EXPECT_EQ(name.rfind(GetTempDir(), 0), 0u) << "in the process's private folder";
        std::string expected = "@ECHO OFF\r\ndir /?\r\n";
        if (pause) expected += "@ECHO --- END ---\r\nPAUSE\r\n";
        EXPECT_EQ(TIsolatedUser::ReadFile(name), expected);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        // Only the owner may read or write the script, and nobody may execute it directly.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::string second;
        ASSERT_TRUE(WriteCommandHelpScript("dir", pause, second));
        EXPECT_NE(second, name) << "each script is a new file";
        ::unlink(name.c_str());
        ::unlink(second.c_str());
    }
}

TEST(CommandHelpTest, OnlyOneWordNamesAreWritten) {
    // The name goes into a command line as it is, so a '&' or a line break would add a second
    // command to the script. Blanks, path parts, percent signs and letters outside ASCII are
    // refused as well.
    const char* bad[] = {"", "dir & del x", "a b", "x\r\ndel y", "../x", "%PATH%", "dir;", "n\xc3\xa4me"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        std::string file = "stale";
        EXPECT_FALSE(WriteCommandHelpScript(name, true, file));
        // A refused name also clears the output, so a caller cannot pick up an earlier path.
        EXPECT_TRUE(file.empty());
    }
    std::string file;
    EXPECT_TRUE(WriteCommandHelpScript("Set_2", false, file));
    ::unlink(file.c_str());
}

TEST(CommandHelpTest, TextComesFromTheInstalledSource) {
    std::string text = "stale";
    GetCommandHelpText("dir", text);
    EXPECT_EQ(text, "") << "the default source knows nothing";
    IPtr<TFakeHelpSource> fake(new TFakeHelpSource());
    SetCommandHelpSource(fake);
    GetCommandHelpText("dir", text);
    EXPECT_EQ(text, "Displays a list of files.");
    GetCommandHelpText("unknown", text);
    EXPECT_EQ(text, "");
    GetCommandHelpText("dir x", text);
    EXPECT_EQ(text, "");
    // Three names were looked up, but "dir x" was turned away before the source saw it.
    EXPECT_EQ(fake->Asked, 2) << "a name that is no word is not asked";
    // Passing null goes back to the default source, so later tests do not meet the fake.
    SetCommandHelpSource(nullptr);
}

TEST(HelpIndexMapTest, ScriptHelpIsIndexedOnlyForTheIndexedSuffix) {
    ClearHelpIndexMap();
    EXPECT_FALSE(IsScriptHelpIndexed());
    // A name without an entry gets the default suffix.
    EXPECT_EQ(HelpTableSuffix("script56"), ".h.dbf");
    SetHelpIndexEntry("script56", ".1H.dbf");
    EXPECT_TRUE(IsScriptHelpIndexed());
    EXPECT_EQ(HelpTableSuffix("SCRIPT56"), ".1H.dbf");
    SetHelpIndexEntry("script56", ".2h.dbf");
    // Any suffix other than ".1h.dbf", compared without regard to case, counts as not indexed.
    EXPECT_FALSE(IsScriptHelpIndexed());
    // Setting an empty suffix leaves the name without an entry, as the failing lookup below shows.
    SetHelpIndexEntry("script56", "");
    std::string suffix = "x";
    EXPECT_FALSE(GetHelpIndexSuffix("script56", suffix));
    EXPECT_EQ(suffix, "");
    SetHelpIndexEntry("script56", ".1h.dbf");
    // Names are matched without regard to case, so this removes the entry set in lower case.
    RemoveHelpIndexEntry("Script56");
    EXPECT_FALSE(IsScriptHelpIndexed());
}

}  // namespace
