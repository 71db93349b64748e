// Reading the completion options of section "scpCode".
#include "editor/completion/completion_settings.h"

#include "foundation/settings/ini_files.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orvik {
namespace {

// width and lines are the current values, used where the text does not set them. The settings are
// returned by value, so they outlive the temporary folder.
TCompletionSettings ReadFrom(const std::string& text, int width = 400, int lines = 8) {
    TempDir dir;
    const std::string name = dir.Path() + "/codecomp.ini";
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the ini file is opened.
    std::ofstream(name) << text;
    IPtr<TIniFileUTF8> ini(new TIniFileUTF8(name));
    return ReadCompletionSettings(*ini, width, lines);
}

// Sort kinds outside the valid ones and smart key modes above 3 fall back to 2, while width and
// lines are raised to their minimums of 200 and 4. LettersCount depends on AutoLaunch: without it
// the count is 0 even if the key says 3, and with it a missing count gives 2.
TEST(CompletionSettings, ValuesAreBroughtIntoRange) {
    struct Case {
        std::string Text;
        int SortKind, Width, Lines, LettersCount, SmartKey;
    } cases[] = {
        {"[scpCode]\nSortByName=3\n", 2, 400, 8, 0, 2},
        {"[scpCode]\nSortByName=1\n", 1, 400, 8, 0, 2},
        {"[scpCode]\nSortByName=0\n", 2, 400, 8, 0, 2},
        {"[scpCode]\nwidth=150\n", 2, 200, 8, 0, 2},
        {"[scpCode]\nwidth=350\n", 2, 350, 8, 0, 2},
        {"[scpCode]\nlines=2\n", 2, 400, 4, 0, 2},
        {"[scpCode]\nlines=12\n", 2, 400, 12, 0, 2},
        {"[scpCode]\nSmartKey=7\n", 2, 400, 8, 0, 2},
        {"[scpCode]\nSmartKey=3\n", 2, 400, 8, 0, 3},
        {"[scpCode]\nSmartKey=0\n", 2, 400, 8, 0, 0},
        {"[scpCode]\nAutoLaunch=0\nLettersCount=3\n", 2, 400, 8, 0, 2},
        {"[scpCode]\nAutoLaunch=1\nLettersCount=3\n", 2, 400, 8, 3, 2},
        {"[scpCode]\nAutoLaunch=1\n", 2, 400, 8, 2, 2},
        {"[other]\nSortByName=1\n", 2, 400, 8, 0, 2},
    };
    for (const auto& c : cases) {
        const TCompletionSettings s = ReadFrom(c.Text);
        EXPECT_EQ(s.SortKind, c.SortKind) << c.Text;
        EXPECT_EQ(s.Width, c.Width) << c.Text;
        EXPECT_EQ(s.Lines, c.Lines) << c.Text;
        EXPECT_EQ(s.LettersCount, c.LettersCount) << c.Text;
        EXPECT_EQ(s.SmartKeyMode, c.SmartKey) << c.Text;
    }
}

// The second half sets three switches to the opposite of their defaults, which proves that each
// key is really read.
TEST(CompletionSettings, Defaults) {
    const TCompletionSettings s = ReadFrom("", 150, 2);
    EXPECT_TRUE(s.MatchText);
    EXPECT_FALSE(s.AutoSelIfOneMatch);
    EXPECT_TRUE(s.AutoOnDot);
    EXPECT_FALSE(s.HtmlTagCase);
    EXPECT_TRUE(ReadFrom("[scpCode]\nHtmlTagCase=1\n").HtmlTagCase);
    EXPECT_EQ(s.Width, 200);  // the current width, brought into range
    EXPECT_EQ(s.Lines, 4);
    const TCompletionSettings t = ReadFrom("[scpCode]\nMatchText=0\nAutoSelIfOneMatch=1\nAutoOnDot=0\n");
    EXPECT_FALSE(t.MatchText);
    EXPECT_TRUE(t.AutoSelIfOneMatch);
    EXPECT_FALSE(t.AutoOnDot);
}

// Two groups of keys: some are removed when they hold their default, others are written whatever
// their value.
TEST(CompletionSettings, SavingDropsTheKeysThatHoldTheirDefaults) {
    TempDir dir;
    const std::string name = dir.Path() + "/codecomp.ini";
    // The dropped keys are put into the file first with other values than the defaults. A writer
    // that merely skipped defaults would leave these old values in force.
    std::ofstream(name) << "[scpCode]\nMatchText=0\nAutoSelIfOneMatch=1\nSmartKey=1\nAutoOnDot=0\nSmartBracket=0\n";
    IPtr<TIniFileUTF8> ini(new TIniFileUTF8(name));
    TCompletionSettings defaults;
    WriteCompletionSettings(*ini, defaults);
    for (const char* key : {"MatchText", "AutoSelIfOneMatch", "SmartKey", "AutoOnDot", "SmartBracket"})
        EXPECT_FALSE(ini->ValueExists("scpCode", key)) << key;
    for (const char* key : {"SortByName", "width", "lines", "AutoLaunch", "HtmlTagCase"})
        EXPECT_TRUE(ini->ValueExists("scpCode", key)) << key;

    // Every value set here differs from its default, so a key that was lost on the way would come
    // back changed and show up below.
    TCompletionSettings other;
    other.MatchText = false;
    other.AutoSelIfOneMatch = true;
    other.SmartKeyMode = 0;
    other.AutoOnDot = false;
    other.SmartBracket = false;
    other.LettersCount = 3;
    WriteCompletionSettings(*ini, other);
    // Reads from the same ini object that was just written. The count of 3 can only come back if
    // AutoLaunch was saved as switched on, since reading gives 0 without it.
    const TCompletionSettings back = ReadCompletionSettings(*ini, 400, 8);
    EXPECT_FALSE(back.MatchText);
    EXPECT_TRUE(back.AutoSelIfOneMatch);
    EXPECT_EQ(back.SmartKeyMode, 0);
    EXPECT_FALSE(back.AutoOnDot);
    EXPECT_FALSE(back.SmartBracket);
    EXPECT_EQ(back.LettersCount, 3);
}

}  // namespace
}  // namespace orvik
