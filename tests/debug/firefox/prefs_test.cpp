// The profile's "prefs.js" edited line by line: exact names, the browser's own line form,
// comments left alone, no write when nothing changed, a missing file created.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "debug/firefox/firefox_prefs.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Opens in binary mode, so the text comes back byte for byte and line ends can be compared as they
// are. A file that can't be opened gives an empty string and no error, so a failed write shows up
// as a text mismatch.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own isolated
// user and no prefs.js from the test before.
class FirefoxPrefsTest : public ::testing::Test {
protected:
    std::string File(const std::string& text) {
        const std::string path = User.Tmp.Path() + "/prefs.js";
        TIsolatedUser::WriteFile(path, text);
        return path;
    }
    TIsolatedUser User;
};

TEST_F(FirefoxPrefsTest, ALineWithBlanksIsRewrittenInTheBrowsersForm) {
    const std::string path = File("// Mozilla User Preferences\n\n  user_pref(\"browser.tabs.warnOnClose\", true);\n"
                                  "user_pref(\"other\", 1);\n");
    {
        // No save call is made here. The object writes its changes when it is destroyed, so the
        // file may be read back only after this block has closed.
        TFireFoxPrefs prefs(path);
        int index = -1;
        ASSERT_TRUE(prefs.FindPref("browser.tabs.warnOnClose", index));
        EXPECT_EQ(index, 2);
        EXPECT_TRUE(prefs.GetBool("browser.tabs.warnOnClose", false));
        prefs.SetBoolIfDifferent("browser.tabs.warnOnClose", false);
        EXPECT_TRUE(prefs.Modified);
    }
    EXPECT_EQ(ReadAll(path), "// Mozilla User Preferences\n\nuser_pref(\"browser.tabs.warnOnClose\", false);\n"
                             "user_pref(\"other\", 1);\n");
}

TEST_F(FirefoxPrefsTest, ACommentIsNoPreferenceLine) {
    const std::string path = File("// user_pref(\"devtools.chrome.enabled\", false);\n");
    {
        TFireFoxPrefs prefs(path);
        // Starts at 0 so that the -1 checked below must have been set by FindPref itself when it
        // found nothing.
        int index = 0;
        EXPECT_FALSE(prefs.FindPref("devtools.chrome.enabled", index));
        EXPECT_EQ(index, -1);
        EXPECT_TRUE(prefs.GetBool("devtools.chrome.enabled", true));
        // GetBool just gave true, but only as the default. The value is not in the file, so
        // setting true still counts as a difference and appends a line, leaving the comment as it
        // was.
        prefs.SetBoolIfDifferent("devtools.chrome.enabled", true);
    }
    EXPECT_EQ(ReadAll(path), "// user_pref(\"devtools.chrome.enabled\", false);\n"
                             "user_pref(\"devtools.chrome.enabled\", true);\n");
}

TEST_F(FirefoxPrefsTest, ReadingValues) {
    TFireFoxPrefs prefs(File("user_pref(\"a.quoted\", \"false\");\nuser_pref(\"a.yes\", true);\n"
                             "user_pref(\"a.number\", 0);\nuser_pref(\"a.text\", \"abc\");\n"));
    // In these checks the default is the opposite of the expected value, so falling back to it
    // would fail. A quoted "false" and the number 0 both read as false.
    EXPECT_FALSE(prefs.GetBool("a.quoted", true));
    EXPECT_TRUE(prefs.GetBool("a.yes", false));
    EXPECT_FALSE(prefs.GetBool("a.number", true));
    // absent, or no Boolean: the default
    EXPECT_TRUE(prefs.GetBool("a.absent", true));
    EXPECT_FALSE(prefs.GetBool("a.absent", false));
    EXPECT_TRUE(prefs.GetBool("a.text", true));
    std::string value;
    prefs.GetValue("a.text", value);
    // The quotes of the stored text are taken off: "abc" in the file becomes abc.
    EXPECT_EQ(value, "abc");
    EXPECT_FALSE(prefs.Modified);
}

TEST_F(FirefoxPrefsTest, TheSameValueLeavesTheFileUntouched) {
    // There is no blank after the comma, unlike the form the class writes. A needless rewrite of
    // the line would therefore change the text as well as the time.
    const std::string text = "user_pref(\"browser.shell.checkDefaultBrowser\",false);\n";
    const std::string path = File(text);
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    struct stat before {};
    ::stat(path.c_str(), &before);
    {
        TFireFoxPrefs prefs(path);
        prefs.SetBoolIfDifferent("browser.shell.checkDefaultBrowser", false);
        EXPECT_FALSE(prefs.Modified);
    }
    EXPECT_EQ(ReadAll(path), text);
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The nanoseconds are compared too, because a rewrite within the same second would leave
    // tv_sec equal.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(FirefoxPrefsTest, ALongerNameIsNeverTakenForAShorterOne) {
    // the browser's own preference, which a substring match would overwrite
    const std::string path = File("user_pref(\"browser.tabs.warnOnCloseOtherTabs\", true);\n");
    {
        TFireFoxPrefs prefs(path);
        int index = 0;
        EXPECT_FALSE(prefs.FindPref("browser.tabs.warnOnClose", index));
        EXPECT_TRUE(prefs.GetBool("browser.tabs.warnOnClose", true));
        prefs.SetBoolIfDifferent("browser.tabs.warnOnClose", false);
    }
    EXPECT_EQ(ReadAll(path), "user_pref(\"browser.tabs.warnOnCloseOtherTabs\", true);\n"
                             "user_pref(\"browser.tabs.warnOnClose\", false);\n");
}

TEST_F(FirefoxPrefsTest, AMissingFileIsCreatedWithTheDebugPreferences) {
    const std::string path = User.Tmp.Path() + "/new/prefs.js";
    ::mkdir((User.Tmp.Path() + "/new").c_str(), 0755);
    {
        TFireFoxPrefs prefs(path);
        EXPECT_TRUE(prefs.Lines.empty());
        ApplyDebugProfilePrefs(prefs);
        // Five preferences were added, yet the flag is already down: ApplyDebugProfilePrefs has
        // saved them by the time it returns and doesn't leave that to the end of the block.
        EXPECT_FALSE(prefs.Modified);
    }
    // New lines stand in the order in which they were set, so reordering the calls in
    // ApplyDebugProfilePrefs changes this text.
    EXPECT_EQ(ReadAll(path), "user_pref(\"devtools.chrome.enabled\", true);\n"
                             "user_pref(\"devtools.debugger.remote-enabled\", true);\n"
                             "user_pref(\"devtools.debugger.prompt-connection\", false);\n"
                             "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                             "user_pref(\"browser.tabs.warnOnClose\", false);\n");
}

}  // namespace
}  // namespace orvik::test
