/*
 * Checks the system helpers against state that the tests control: a registry kept in files, the
 * folders named by environment variables, and the programs found through PATH. The fixtures
 * redirect that state to temporary folders before each test and put it back afterwards, so the
 * user's own settings are not touched. Values are written and read back through the same
 * interface, while launched programs leave a record in a file, which is read only once the process
 * has ended.
 */
#include "foundation/system/system_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/process_helpers.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// gtest builds a new fixture for each test, so every one starts with two empty stores, one for the
// user and one for the machine, and no value passes from test to test.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { RegSetStoreFiles(Dir.Path() + "/user/registry", Dir.Path() + "/machine/registry"); }
    void TearDown() override { RegSetStoreFiles("", ""); }
    TempDir Dir;
};

// Exactly one quote goes from each end, and each end is looked at alone: ""twice"" keeps its inner
// pair, and a text with a quote at one end loses just that one. A lone quote becomes empty.
TEST_F(Registry, StringReadsStripOneQuoteAtEachEnd) {
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"\"/opt/my tool/run\"", "/opt/my tool/run"},
        {"\"\"twice\"\"", "\"twice\""},
        {"\"only leading", "only leading"},
        {"only trailing\"", "only trailing"},
        {"\"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RegWriteStr("Software\\Orvik", "v", c.stored, HKEY_CURRENT_USER));
        EXPECT_EQ(c.read, RegReadStr("Software\\Orvik", "v", "default", HKEY_CURRENT_USER)) << c.stored;
    }
    // Reads what the last turn of the loop left in the value, so "plain" must stay the last row of
    // the table.
    EXPECT_EQ(u"plain", RegReadStrW(u"Software\\Orvik", u"v", u"d", HKEY_CURRENT_USER));
    EXPECT_EQ("default", RegReadStr("Software\\Missing", "v", "default", HKEY_CURRENT_USER));
    EXPECT_EQ("default", RegReadStr("Software\\Orvik", "missing", "default", HKEY_CURRENT_USER));
    EXPECT_EQ(u"d", RegReadStrW(u"Software\\Missing", u"v", u"d", HKEY_CURRENT_USER));
}

TEST_F(Registry, TypesAreKept) {
    HKEY key = 0;
    ASSERT_TRUE(RegKeyCreate("Environment", key, HKEY_CURRENT_USER));
    // The last argument chooses the type: true stores the text as REG_EXPAND_SZ, which the query
    // below reports.
    EXPECT_TRUE(RegValueWriteStr(key, "PATH", "%HOME%/bin", true));
    EXPECT_TRUE(RegValueWriteStr(key, "NAME", "x", false));
    EXPECT_TRUE(RegValueWriteDWord(key, "COUNT", 42));
    RegKeyClose(key);

    ASSERT_TRUE(RegKeyOpenRead("Environment", key, HKEY_CURRENT_USER));
    TRegValue v;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValue(key, "PATH", v));
    EXPECT_EQ(REG_EXPAND_SZ, v.Type);
    EXPECT_EQ("%HOME%/bin", v.Text);  // not expanded
    // an integer read of a string gives the default; a string read of an integer too
    EXPECT_EQ(7u, RegValueReadDWord(key, "NAME", 7));
    EXPECT_EQ(42u, RegValueReadDWord(key, "COUNT", 7));
    // A key of 0 is accepted and gives the default, just as a missing value does.
    EXPECT_EQ(7u, RegValueReadDWord(0, "COUNT", 7));
    std::string s;
    // The false tells the caller that the default was used; s is filled in either case.
    EXPECT_FALSE(RegValueReadStr(key, "COUNT", "def", s));
    EXPECT_EQ("def", s);
    std::vector<std::string> names{"old"};
    // The last argument decides whether the list is emptied first: here "old" stays in front, and
    // the next call drops it. The third adds the text after the name, which is empty for the
    // integer COUNT.
    EXPECT_TRUE(RegValueNames(key, names, true, false));
    EXPECT_EQ((std::vector<std::string>{"old", "PATH=%HOME%/bin", "NAME=x", "COUNT="}), names);
    EXPECT_TRUE(RegValueNames(key, names, false, true));
    EXPECT_EQ((std::vector<std::string>{"PATH", "NAME", "COUNT"}), names);
    RegKeyClose(key);

    EXPECT_EQ(42u, RegReadDWord("Environment", "COUNT", 0, HKEY_CURRENT_USER));
    EXPECT_TRUE(RegWriteDWord("Environment", "COUNT", 43, HKEY_CURRENT_USER));
    EXPECT_EQ(43u, RegReadDWord("Environment", "COUNT", 0, HKEY_CURRENT_USER));
    EXPECT_TRUE(RegReadValueNames("Environment", names, false, HKEY_CURRENT_USER, true));
    // Three and not six: the names left from the call before were cleared.
    EXPECT_EQ(3u, names.size());
    EXPECT_FALSE(RegReadValueNames("Nothing", names, false, HKEY_CURRENT_USER, true));

    ASSERT_TRUE(RegKeyOpenWrite("Environment", key, HKEY_CURRENT_USER));
    EXPECT_TRUE(RegValueDelete(key, "NAME"));
    // The second deletion finds nothing and says so with false.
    EXPECT_FALSE(RegValueDelete(key, "NAME"));
    RegKeyClose(key);
    EXPECT_FALSE(RegValueDelete(0, "x"));
    EXPECT_FALSE(RegValueWriteStr(0, "x", "y", false));
    EXPECT_FALSE(RegValueWriteDWord(0, "x", 1));
}

TEST_F(Registry, MachineKeysCannotBeWritten) {
    EXPECT_FALSE(RegWriteStr("Software\\Orvik", "v", "x", HKEY_LOCAL_MACHINE));
    EXPECT_FALSE(RegWriteDWord("Software\\Orvik", "v", 1, HKEY_LOCAL_MACHINE));
    HKEY key = 0;
    EXPECT_FALSE(RegKeyCreate("Software\\Orvik", key, HKEY_LOCAL_MACHINE));
    // Reading a machine key is allowed and gives the default, which also shows that the refused
    // write left nothing behind.
    EXPECT_EQ("none", RegReadStr("Software\\Orvik", "v", "none", HKEY_LOCAL_MACHINE));
    // the user's keys are unaffected and still writable
    EXPECT_TRUE(RegWriteStr("Software\\Orvik", "v", "x", HKEY_CURRENT_USER));
}

TEST(SystemInfo, VersionAndFolders) {
    double v = GetOSVersionNumber();
    EXPECT_GT(v, 0);
    EXPECT_EQ(0, CompareOSVersion(v));
    // Versions are doubles, so they compare with a tolerance: a difference of 0.0005 counts as
    // equal and one of 0.5 does not.
    EXPECT_EQ(0, CompareOSVersion(v + 0.0005));
    EXPECT_EQ(0, CompareOSVersion(v - 0.0005));
    EXPECT_EQ(1, CompareOSVersion(v - 0.5));
    EXPECT_EQ(-1, CompareOSVersion(v + 0.5));

    std::string pf = GetProgramFilesFolder();
    ASSERT_FALSE(pf.empty());
    EXPECT_NE('/', pf.back());
    EXPECT_EQ("", GetSpecialFolder(0x7777));
}

TEST(SystemInfo, SpecialFoldersFollowTheXdgVariables) {
    TempDir dir;
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME"};
    std::vector<std::pair<std::string, std::string>> saved;
    // The text "\x01" marks a variable that was not set, so the loop at the end can unset it again
    // and still tell it from one set to an empty text.
    for (const char* n : names) saved.emplace_back(n, getenv(n) ? getenv(n) : std::string("\x01"));
    setenv("XDG_CONFIG_HOME", (dir.Path() + "/cfg/").c_str(), 1);
    // A relative path is ignored, as the XDG rules ask, so the data folder falls back to
    // .local/share under HOME. The slash at the end of the config folder above is dropped.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(dir.Path() + "/cfg", GetSpecialFolder(CSIDL_APPDATA));
    EXPECT_EQ(dir.Path() + "/.local/share", GetSpecialFolder(CSIDL_LOCAL_APPDATA));
    EXPECT_EQ(dir.Path() + "/Documents", GetSpecialFolder(CSIDL_PERSONAL));
    EXPECT_EQ(dir.Path(), GetSpecialFolder(CSIDL_PROFILE));
    // The checks above are EXPECTs, which do not leave the test, so this loop runs even after a
    // failure and later tests see the old environment.
    for (auto& [n, v] : saved) {
        if (v == "\x01") unsetenv(n.c_str());
        else setenv(n.c_str(), v.c_str(), 1);
    }
}

TEST(SystemInfo, FilesAndTheSearchPath) {
    TempDir dir;
    std::string file = dir.Path() + "/f.txt";
    std::ofstream(file) << "x";
    // Widening byte by byte gives the right path only while the path is plain ASCII.
    EXPECT_TRUE(WideFileExists(std::u16string(file.begin(), file.end())));
    std::string folder = dir.Path();
    EXPECT_FALSE(WideFileExists(std::u16string(folder.begin(), folder.end())));
    EXPECT_FALSE(WideFileExists(u"/no/such/file"));
    EXPECT_FALSE(WideFileExists(u""));
    EXPECT_EQ(u"/a/b", ExtractFileDirW(u"/a/b/c.txt"));
    EXPECT_EQ(u"/", ExtractFileDirW(u"/c.txt"));
    EXPECT_EQ(u"", ExtractFileDriveW(u"/a/b"));

    std::string full = "x";
    EXPECT_TRUE(FindOnSearchPath("sh", full));
    EXPECT_EQ('/', full[0]);
    // A failed search empties the result, so the path found for "sh" cannot be taken for this
    // program's.
    EXPECT_FALSE(FindOnSearchPath("orvik-no-such-program", full));
    EXPECT_EQ("", full);
    EXPECT_EQ("caf\xc3\xa9", OemToUTF8("caf\xe9"));
}

TEST(SystemInfo, NoWindowQueriesOfOtherProcesses) {
    // Starts at 99 to show that a failed search sets the handle to 0 and does not just leave it
    // alone.
    TWindowHandle w = 99;
    EXPECT_FALSE(FindProcessWindow(getpid(), w));
    EXPECT_EQ(0u, w);
    EXPECT_FALSE(IsWindowOfProcess(1, getpid()));
    EXPECT_FALSE(GetProcessHandleFromHwnd(1));
    EXPECT_FALSE(IsProcessInForeground(getpid()));
}

TEST(ShellOpen, AProgramRunsInItsOwnFolderWithItsParameters) {
    TempDir dir;
    std::string out = dir.Path() + "/out";
    TProcessHandle p;
    // With no folder given the program starts in its own one; the second call names a folder, and
    // that one wins. The child's pwd writes where it runs.
    ASSERT_TRUE(ShellOpenFileEx(TestChild(), "pwd \"" + out + "\"", "", p, true));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(FolderOfChild(), ReadFile(out));
    ASSERT_TRUE(ShellOpenEx(TestChild(), "pwd \"" + out + "\"", dir.Path(), p, true));
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(dir.Path(), ReadFile(out));
    EXPECT_FALSE(ShellOpenFile(dir.Path() + "/missing", "", "", false));
    EXPECT_FALSE(ShellOpen("", "", "", false));
}

// Puts a fake xdg-open first on PATH. It writes each argument on a line of its own, so a name with
// blanks that was split on the way would show as several lines.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        OldPath = getenv("PATH") ? getenv("PATH") : "";
        std::string opener = Bin.Path() + "/xdg-open";
        Record = Work.Path() + "/opened";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Record << "'\n";
        chmod(opener.c_str(), 0755);
        setenv("PATH", (Bin.Path() + ":" + OldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", OldPath.c_str(), 1); }
    // Waits for the opener to exit before reading, as the record may be missing or half written
    // until then. Each run overwrites the record, so it shows the latest call alone.
    std::string Opened(TProcessHandle& p) {
        EXPECT_TRUE(p && p->Wait(30000));
        return ReadFile(Record);
    }
    TempDir Bin, Work;
    std::string OldPath, Record;
};

TEST_F(FakeOpener, DocumentsAndUrlsGoToTheDesktopOpener) {
    std::string doc = Work.Path() + "/-notes.txt";
    std::ofstream(doc) << "text";
    TProcessHandle p;
    // a relative name is taken in the folder given, and passed on as a full path (never as an option)
    ASSERT_TRUE(ShellOpenEx("-notes.txt", "ignored", Work.Path(), p, true));
    EXPECT_EQ(doc + "\n", Opened(p));
    // The blank, the question mark and the dollar sign must come through unchanged in a single
    // argument.
    ASSERT_TRUE(ShellOpenEx("https://example.org/a b?c=$d", "", "", p, true));
    EXPECT_EQ("https://example.org/a b?c=$d\n", Opened(p));
    // a file marked executable that is no program is opened, not run
    std::string marked = Work.Path() + "/marked.txt";
    std::ofstream(marked) << "just text";
    // The mode says executable, but the content is neither a binary nor a script with an
    // interpreter line, so the mode alone must not decide.
    chmod(marked.c_str(), 0755);
    ASSERT_TRUE(ShellOpenEx(marked, "", "", p, true));
    EXPECT_EQ(marked + "\n", Opened(p));
}

}  // namespace
}  // namespace orvik
