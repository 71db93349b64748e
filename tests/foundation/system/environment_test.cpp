/*
 * Pins down how %NAME% references are expanded and collapsed, how colon-separated folder lists are
 * searched and edited, and how the user's stored environment relates to that of the running
 * process. The expansion and list rules are tables of input and expected output. The process cases
 * change real variables inside a TEnvScope, while the stored cases work on a TIsolatedUser and
 * compare the stored text with what std::getenv then returns. Stored text may keep its references,
 * so several checks look at both the raw and the expanded form.
 */
#include "foundation/system/environment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/system/system_helpers.h"
#include "foundation/lists/string_lists.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

// Unset and empty both come back as ""; where the difference matters, the tests call std::getenv
// themselves.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Gives the text as stored, with references such as %HOME% left unexpanded.
std::string StoredUserPath() { return RegReadStr(EnvUserKey, "PATH", "", HKEY_CURRENT_USER); }

}  // namespace

// Percent signs are paired from the right. In "%ORVIK_T_A%ORVIK_T_B%" the last two enclose
// ORVIK_T_B, which becomes "bee", and the first sign is left without a partner, giving
// "%ORVIK_T_Abee". An unknown name, an empty name and a lone sign stay as they are, and the result
// is false when nothing was replaced.
TEST(EnvExpand, ReferencesMatchedFromTheEnd) {
    TEnvScope env;
    env.Unset("ORVIK_T_A");
    env.Set("ORVIK_T_B", "bee");
    struct Case {
        const char* in;
        const char* out;
        bool replaced;
    } cases[] = {
        {"%ORVIK_T_A%ORVIK_T_B%", "%ORVIK_T_Abee", true},
        {"100%", "100%", false},
        {"%%", "%%", false},
        {"%ORVIK_T_A%", "%ORVIK_T_A%", false},
        {"é€/%ORVIK_T_B%/ü", "é€/bee/ü", true},
        {"%ORVIK_T_B%%ORVIK_T_B%", "beebee", true},
        {"a%b%ORVIK_T_B%", "a%bbee", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string r;
        EXPECT_EQ(TryExpandEnvVars(c.in, r), c.replaced) << c.in;
        EXPECT_EQ(r, c.out) << c.in;
    }
    env.Set("ORVIK_T_A", "ay");
    env.Unset("ORVIK_T_B");
    std::string r;
    // ORVIK_T_A is set now, but the failed lookup of ORVIK_T_B has already consumed the last two
    // signs, so one sign remains and cannot form a pair.
    EXPECT_FALSE(TryExpandEnvVars("%ORVIK_T_A%ORVIK_T_B%", r)) << "the pair B is used up first";
    EXPECT_EQ(r, "%ORVIK_T_A%ORVIK_T_B%");
    EXPECT_EQ(EnvVarRef("X"), "%X%");
}

TEST(EnvPathList, WholeEntriesCaseSensitive) {
    const size_t none = std::string::npos;
    // pos is the zero-based offset at which the matching entry starts: in "/a:/x:/b" the text
    // "/a:" fills 0 to 2, so "/x" is at 3. A trailing "/" on either side is ignored, yet "/"
    // itself still counts as an entry.
    struct Case {
        const char* item;
        const char* list;
        size_t pos;
    } cases[] = {
        {"/x/bin", "/opt/x/bin", none},  // the tail of a longer entry is another folder
        {"/x/bin", "/opt/x/bin:/b", none},
        {"/x", "/a:/x:/b", 3},
        {"/x/", "/a:/x", 3},
        {"/x", "/a:/x/:/b", 3},
        {"/X", "/a:/x", none},
        {"/x", "/xy:/x", 4},
        {"/x", "", none},
        {"/", "/usr/bin:/", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(PathListItemPos(c.item, c.list), c.pos) << c.item << " in " << c.list;
}

TEST(EnvPathList, RemoveTakesExactlyOneEntry) {
    // One separator goes with the entry, so "/a:/x:/b" becomes "/a:/b" and a list of one becomes
    // empty. With duplicates a single entry is taken, and a list without a match is left
    // unchanged.
    struct Case {
        const char* item;
        const char* list;
        const char* after;
        bool removed;
    } cases[] = {
        {"/x", "/a:/x:/b", "/a:/b", true},
        {"/x", "/a:/x/:/b", "/a:/b", true},
        {"/x/", "/a:/x:/b", "/a:/b", true},
        {"/x", "/x:/a", "/a", true},
        {"/x", "/a:/x", "/a", true},  // no empty entry (the current folder) is left at the end
        {"/x", "/x", "", true},
        {"/x", "/x:/x", "/x", true},
        {"/x/bin", "/opt/x/bin:/b", "/opt/x/bin:/b", false},
        {"/x", "/a:/b", "/a:/b", false},
    };
    for (const Case& c : cases) {
        std::string list = c.list;
        EXPECT_EQ(RemovePathListItem(c.item, list), c.removed) << c.item << " from " << c.list;
        EXPECT_EQ(list, c.after) << c.item << " from " << c.list;
    }
}

TEST(EnvProcess, AddAndRemoveFolders) {
    TEnvScope env;
    env.Set("PATH", "/usr/x:/d/y");
    // True means the folder is in the list afterwards, whether or not it had to be added. The
    // existing spelling without "/" is kept.
    EXPECT_TRUE(AddFolderToEnvPath("/usr/x/"));
    EXPECT_EQ(Env("PATH"), "/usr/x:/d/y") << "a folder already present is not added again";
    EXPECT_TRUE(AddFolderToEnvPath("/usr/X"));
    EXPECT_EQ(Env("PATH"), "/usr/x:/d/y:/usr/X") << "names differing in case are two folders";
    EXPECT_TRUE(AddFolderToEnvPath("/y"));
    EXPECT_EQ(Env("PATH"), "/usr/x:/d/y:/usr/X:/y") << "the tail of /d/y is not /y";

    EXPECT_TRUE(RemoveFolderFromEnvPath("/d/y/"));
    EXPECT_EQ(Env("PATH"), "/usr/x:/usr/X:/y");
    EXPECT_FALSE(RemoveFolderFromEnvPath("/nowhere"));
    EXPECT_EQ(Env("PATH"), "/usr/x:/usr/X:/y");

    env.Unset("ORVIK_T_LIST");
    // An unset variable starts as an empty list, so no separator is put before the first folder.
    EXPECT_TRUE(AddFolderToEnvPath("/first", "ORVIK_T_LIST"));
    EXPECT_EQ(Env("ORVIK_T_LIST"), "/first");
    EXPECT_FALSE(RemoveFolderFromEnvPath("/first", "ORVIK_T_UNSET_LIST"));

    env.Set("ORVIK_T_ROOT", "/opt/t");
    env.Set("ORVIK_T_LIST", "");
    // Items are trimmed and their references expanded before they are added, so "
    // %ORVIK_T_ROOT%/bin " ends up as "/opt/t/bin".
    EXPECT_TRUE(AddFoldersToEnvPath(" %ORVIK_T_ROOT%/bin : /b ", ':', "ORVIK_T_LIST"));
    EXPECT_EQ(Env("ORVIK_T_LIST"), "/opt/t/bin:/b");

    std::string value;
    EXPECT_FALSE(GetEnvVar("ORVIK_T_UNSET", value));
    EXPECT_EQ(value, "");
    // The value holds an "=" itself; a name ends at the first one, so the listed line reads
    // ORVIK_T_NEW=v=1.
    ASSERT_TRUE(SetEnvVar("ORVIK_T_NEW", "v=1"));
    EXPECT_TRUE(GetEnvVar("ORVIK_T_NEW", value));
    EXPECT_EQ(value, "v=1");
    TStringList list;
    EXPECT_TRUE(ListProcessEnvVars(list));
    EXPECT_GE(list.IndexOf("ORVIK_T_NEW=v=1"), 0);
    EXPECT_TRUE(DeleteEnvVar("ORVIK_T_NEW"));
    EXPECT_FALSE(GetEnvVar("ORVIK_T_NEW", value));
}

TEST(EnvStored, AllUsersFallsBackToTheUser) {
    TIsolatedUser user;
    user.Env.Unset("ORVIK_T_STORED");
    // The machine's environment is read-only for the program, as for an ordinary user.
    EXPECT_TRUE(SetRegistryEnvVar("ORVIK_T_STORED", "%HOME%/x", true, true));
    std::string value;
    // The entry is found with 1 and, further down, with 0, but not with 2: it went to the user's
    // part although all users were asked for.
    EXPECT_TRUE(GetRegistryEnvVar("ORVIK_T_STORED", value, false, 1));
    EXPECT_EQ(value, "%HOME%/x");
    EXPECT_FALSE(GetRegistryEnvVar("ORVIK_T_STORED", value, false, 2));
    // Passing true here expands the value; the earlier read with false returned the stored text.
    EXPECT_TRUE(GetRegistryEnvVar("ORVIK_T_STORED", value, true, 0));
    EXPECT_EQ(value, user.Home + "/x");
    EXPECT_EQ(Env("ORVIK_T_STORED"), "%HOME%/x") << "the process gets the value too";
    EXPECT_EQ(GetRegistryEnvVarDef("ORVIK_T_MISSING", false, "dflt"), "dflt");

    EXPECT_TRUE(DeleteRegistryEnvVar("ORVIK_T_STORED", true, false));
    EXPECT_FALSE(GetRegistryEnvVar("ORVIK_T_STORED", value, false, 0));
    // Checked without Env, because an empty variable left behind would look the same there.
    EXPECT_EQ(std::getenv("ORVIK_T_STORED"), nullptr);
    EXPECT_FALSE(DeleteRegistryEnvVar("ORVIK_T_STORED", true, false));
    // An "=" in a name could not be told from the one that separates name and value.
    EXPECT_FALSE(SetRegistryEnvVar("BAD=NAME", "x", false, false));
}

TEST(EnvStored, AddFolderToSystemPathMergesEntries) {
    TIsolatedUser user;
    const std::string tools = user.Home + "/tools";
    std::filesystem::create_directories(tools);

    // A fresh store has no environment key yet: the first folder still gets stored.
    ASSERT_TRUE(AddFolderToSystemPath(tools, false, false));
    EXPECT_EQ(StoredUserPath(), tools);
    EXPECT_NE(PathListItemPos(tools, Env("PATH")), std::string::npos);
    EXPECT_NE(PathListItemPos(user.Bin, Env("PATH")), std::string::npos) << "the process PATH keeps its folders";

    // With Collapse the literal entry becomes its reference instead of a second entry.
    ASSERT_TRUE(AddFolderToSystemPath(tools, true, true));
    EXPECT_EQ(StoredUserPath(), "%HOME%/tools");
    // And back again without it; a trailing "/" does not make another folder.
    ASSERT_TRUE(AddFolderToSystemPath(tools + "/", false, false));
    // A matching entry takes the newest spelling here, whereas AddFolderToEnvPath leaves the old
    // one in place.
    EXPECT_EQ(StoredUserPath(), tools + "/");
    ASSERT_TRUE(AddFolderToSystemPath(tools, false, false));
    EXPECT_EQ(StoredUserPath(), tools);
    ASSERT_TRUE(AddFolderToSystemPath("/opt/other", false, false));
    EXPECT_EQ(StoredUserPath(), tools + ":/opt/other");

    // The entry is matched despite the extra "/", and it leaves both the store and the process
    // PATH.
    EXPECT_TRUE(RemoveFolderFromSystemPath(tools + "/", true));
    EXPECT_EQ(StoredUserPath(), "/opt/other");
    EXPECT_EQ(PathListItemPos(tools, Env("PATH")), std::string::npos);
    EXPECT_FALSE(RemoveFolderFromSystemPath(tools, false));
}

TEST(EnvCollapse, PreferredNamesThenStoredThenHome) {
    TIsolatedUser user;
    const std::string proj = user.Home + "/proj";
    const std::string pf = user.Tmp.Path() + "/Program Files";
    std::filesystem::create_directories(proj + "/src");
    std::filesystem::create_directories(pf);
    std::filesystem::create_directories(pf + " (x86)/app");
    std::string r;

    // Only HOME fits.
    EXPECT_TRUE(CollapseEnvVars(proj + "/src/a.js", r));
    EXPECT_EQ(r, "%HOME%/proj/src/a.js");

    // A stored variable comes before HOME; the stored PATH is never used.
    ASSERT_TRUE(SetRegistryEnvVar("PATH", proj, false, false));
    user.Env.Set("PATH", user.Bin);
    EXPECT_TRUE(CollapseEnvVars(proj + "/src/a.js", r));
    EXPECT_EQ(r, "%HOME%/proj/src/a.js");
    // The value ends in "/", yet the collapsed text has a single "/" after the reference.
    ASSERT_TRUE(SetRegistryEnvVar("ORVIK_T_PROJ", proj + "/", false, false));
    EXPECT_TRUE(CollapseEnvVars(proj + "/src/a.js", r));
    EXPECT_EQ(r, "%ORVIK_T_PROJ%/src/a.js");

    // A preferred name wins over both.
    user.Env.Set("ORVIK_T_SRC", proj + "/src");
    RegisterCollapseVarName("ORVIK_T_SRC");
    EXPECT_TRUE(CollapseEnvVars(proj + "/src/a.js", r));
    EXPECT_EQ(r, "%ORVIK_T_SRC%/a.js");
    // Registered names stay in force between calls, so they are cleared before the remaining
    // checks and later tests.
    ClearCollapseVarNames();

    // The shorter folder is written as its reference inside a longer name; expanding restores it.
    ASSERT_TRUE(SetRegistryEnvVar("ORVIK_T_PF", pf, false, false));
    EXPECT_TRUE(CollapseEnvVars(pf + " (x86)/app", r));
    EXPECT_EQ(r, "%ORVIK_T_PF% (x86)/app");
    // Expansion reads the process environment, so the variable has to be set there as well as in
    // the store.
    user.Env.Set("ORVIK_T_PF", pf);
    EXPECT_EQ(ExpandEnvVars(r), pf + " (x86)/app");

    // A folder that does not exist is not used; nothing fits outside every folder.
    EXPECT_FALSE(CollapseEnvVars("/usr/share/x", r));
    // On failure the result still holds the input text, so a caller can use it either way.
    EXPECT_EQ(r, "/usr/share/x");
}

TEST(EnvStored, StoredUserEnvironmentReachesTheProcess) {
    TIsolatedUser user;
    HKEY key = 0;
    ASSERT_TRUE(RegKeyCreate(EnvUserKey, key, HKEY_CURRENT_USER));
    // The last argument marks a value as expandable: PATH and ORVIK_T_EXP have their %HOME%
    // replaced when applied, while ORVIK_T_PLAIN, written with false, arrives literally.
    ASSERT_TRUE(RegValueWriteStr(key, "PATH", "%HOME%/bin:/opt/t/bin", true));
    ASSERT_TRUE(RegValueWriteStr(key, "ORVIK_T_PLAIN", "%HOME%", false));
    ASSERT_TRUE(RegValueWriteStr(key, "ORVIK_T_EXP", "%HOME%/e", true));
    RegKeyClose(key);
    user.Env.Unset("ORVIK_T_PLAIN");
    user.Env.Unset("ORVIK_T_EXP");

    ApplyStoredUserEnvironment();
    // PATH is merged and not replaced: the folders the process already had come first and the
    // stored ones follow.
    EXPECT_EQ(Env("PATH"), user.Bin + ":" + user.Home + "/bin:/opt/t/bin");
    EXPECT_EQ(Env("ORVIK_T_PLAIN"), "%HOME%");
    EXPECT_EQ(Env("ORVIK_T_EXP"), user.Home + "/e");
    ApplyStoredUserEnvironment();
    EXPECT_EQ(Env("PATH"), user.Bin + ":" + user.Home + "/bin:/opt/t/bin") << "applying twice adds nothing";
}
