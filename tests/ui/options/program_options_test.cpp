/*
 * Checks the helpers behind the program options: tidying help paths, indexing script help, finding
 * the browser for a help topic, keeping the path history and copying data folders to a new root.
 * Most settings pass through the vendor's common ini file, so a test writes a value there first
 * and then calls the function that reads it. The fixture gives each file-based test an isolated
 * user and clears the caches afterwards.
 */
#include "ui/options/program_options.h"

#include <gtest/gtest.h>

#include "codemodel/scriptlangs/help_index_map.h"
#include "documents/browsers/installed_browsers.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/help/help_locations.h"

namespace orvik::test {
namespace {

TEST(ProgramOptions, HelpPathsAreTidiedOnLeavingTheBox) {
    // URLs and folders end in exactly one slash, and their letter case is kept. A .chm file gets
    // none, whatever the case of its extension, and an empty path stays empty rather than becoming
    // "/".
    const std::pair<const char*, const char*> cases[] = {
        {"http://x", "http://x/"},
        {"HTTP://x/", "HTTP://x/"},
        {"ms-help://lib", "ms-help://lib/"},
        {"/docs/jquery", "/docs/jquery/"},
        {"/docs/jquery/", "/docs/jquery/"},
        {"/help/script56.chm", "/help/script56.chm"},
        {"/help/SCRIPT.CHM", "/help/SCRIPT.CHM"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TidyHelpPath(in), out) << in;
}

class ProgramOptionsFiles : public ::testing::Test {
protected:
    TIsolatedUser User;
    TScopedTestUser Short;
    std::vector<std::string> Errors;
    void SetUp() override {
        // Collects error texts in place of showing a box. The lambda captures this, so TearDown
        // removes it.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
    }
    void TearDown() override {
        SetErrorBoxHook(nullptr);
        // The index map and browser cache outlive a fixture, so they are emptied to keep one
        // test's files out of the next.
        ClearHelpIndexMap();
        ClearBrowserCache();
    }
};

TEST_F(ProgramOptionsFiles, ScriptHelpIsIndexedOnlyWhenItIsALargeChm) {
    // The size limit is exclusive: 1500000 bytes is not enough and 1500001 is. The large .txt
    // shows that size alone does not count.
    struct Case {
        const char* Name;
        size_t Size;
        bool Indexed;
    } cases[] = {
        {"script56.chm", 1500001, true},
        {"exact.chm", 1500000, false},
        {"small.chm", 1000, false},
        {"large.txt", 1600000, false},
        {"missing.chm", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = User.Tmp.Path() + "/" + c.Name;
        // Size 0 marks the case whose file is never created.
        if (c.Size) TIsolatedUser::WriteFile(file, std::string(c.Size, 'x'));
        IniWriteString(GetVendorCommonIniFileName(), "Help", "script56", file);
        UpdateScriptHelp();
        // The first case leaves the help indexed and nothing clears it between rounds, so the
        // later ones also show that an update drops the old index.
        EXPECT_EQ(IsScriptHelpIndexed(), c.Indexed);
    }
}

TEST_F(ProgramOptionsFiles, TheResolverAnswersTheChosenBrowsersCommand) {
    const std::string chromium = User.Bin + "/chromium";
    // The executable bits let this stub pass for an installed browser.
    TIsolatedUser::WriteFile(chromium, "#!/bin/sh\n", 0755);
    std::string program, params;
    IniWriteInteger(GetVendorCommonIniFileName(), "Help", "jquery_id", bkChrome);
    EXPECT_TRUE(ResolveHelpBrowser("jquery", program, params));
    EXPECT_EQ(program, chromium);
    IniWriteInteger(GetVendorCommonIniFileName(), "Help", "jquery_id", bkOpera);
    EXPECT_FALSE(ResolveHelpBrowser("jquery", program, params)) << "not installed";
    // The successful call had put the chromium path here, so a failed one must empty it.
    EXPECT_TRUE(program.empty());
    EXPECT_FALSE(GetBrowserCommand(bkInternetExplorer, program, params));
    IniWriteInteger(GetVendorCommonIniFileName(), "Help", "jquery_id", bkDefault);
    EXPECT_FALSE(ResolveHelpBrowser("jquery", program, params)) << "the program's own help window";
    EXPECT_FALSE(ResolveHelpBrowser("css2.1", program, params)) << "nothing chosen";

    // The history: no duplicates.
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetVendorCommonIniFileName());
    AppendHelpHistory("extjs", "/a/", *ini);
    AppendHelpHistory("extjs", "/b/", *ini);
    AppendHelpHistory("extjs", "/a/", *ini);
    // Three appends leave two entries, separated by a comma.
    EXPECT_EQ(ini->ReadString("Help", "extjs_a", ""), "/a/,/b/");
}

TEST_F(ProgramOptionsFiles, DataFoldersAreCopiedIntoTheNewRoot) {
    const std::string oldRoot = User.Tmp.Path() + "/old/", newRoot = User.Tmp.Path() + "/new/";
    TIsolatedUser::WriteFile(oldRoot + "Common/Sites.ini", "[A]\n");
    TIsolatedUser::WriteFile(oldRoot + "orvik/orvik.ini", "[Common]\n");
    TIsolatedUser::WriteFile(oldRoot + "orvik/Template/Temp.ct", "x");
    TIsolatedUser::WriteFile(oldRoot + "other/keep.txt", "x");
    std::vector<std::string> failed;
    std::string error;
    EXPECT_TRUE(CopyUserDataFolders(oldRoot, newRoot, failed, error));
    EXPECT_EQ(TIsolatedUser::ReadFile(newRoot + "Common/Sites.ini"), "[A]\n");
    EXPECT_EQ(TIsolatedUser::ReadFile(newRoot + "orvik/Template/Temp.ct"), "x");
    // Only the "Common" and "orvik" folders are taken along; anything else under the old root
    // stays behind.
    EXPECT_FALSE(std::filesystem::exists(newRoot + "other"));

    // A new root inside a copied folder (or the old root itself) is refused before anything is copied.
    for (const std::string& target : {oldRoot + "orvik/sub/", oldRoot + "Common", oldRoot}) {
        EXPECT_FALSE(CopyUserDataFolders(oldRoot, target, failed, error)) << target;
        EXPECT_FALSE(error.empty());
    }
    // Refusal comes before any folder is made, so the target does not exist.
    EXPECT_FALSE(std::filesystem::exists(oldRoot + "orvik/sub"));

    // A file that cannot be copied is named.
    const std::string blocked = User.Tmp.Path() + "/blocked/";
    // A plain file occupies the name the copied folder needs, so copying into it fails.
    TIsolatedUser::WriteFile(blocked + "orvik", "a file where the folder should go");
    EXPECT_FALSE(CopyUserDataFolders(oldRoot, blocked, failed, error));
    // A refused root fills error, while a failed copy fills the list instead. The text left by the
    // refusals above has to be cleared.
    EXPECT_TRUE(error.empty());
    ASSERT_FALSE(failed.empty());
    EXPECT_NE(failed[0].find("orvik"), std::string::npos);
}

}  // namespace
}  // namespace orvik::test
