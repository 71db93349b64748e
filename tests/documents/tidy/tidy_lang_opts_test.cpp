/*
 * Checks what THtmlTidyOpts offers for a line of a tidy configuration file: completion items, the
 * hint and the help topic. The fixture copies the option list into a temporary program folder and
 * makes that the program folder before a test creates its object, so a test may delete the list
 * freely. The help setting is written once per run, so that state is reset before and after each
 * test.
 */
#include "documents/tidy/tidy_lang_opts.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/shared_paths.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvik {
namespace {

class TidyLangOptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Program = user.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(Program + "data");
        std::filesystem::copy_file(std::string(ORVIK_SOURCE_DIR) + "/data/tidy_config.xml", Program + "data/tidy_config.xml");
        SetProgramFolder(Program);
        ResetTidyHelpSetting();
    }
    void TearDown() override {
        SetProgramFolder("");
        ResetTidyHelpSetting();
    }
    // The caret column counts the characters before the caret, so 8 in "indent: " is the end of
    // the line. The object is passed in by reference because callers read its ListColumnWidth
    // afterwards.
    static std::vector<std::string> Fill(THtmlTidyOpts& opts, const std::string& line, int caretCol) {
        TLangsItemInfo info;
        info.LineText = line;
        info.CaretCol = caretCol;
        TCodeCompletionRec request;
        opts.FillCompletionList(info, request);
        std::vector<std::string> out;
        for (int i = 0; i < request.List().Count(); ++i) out.push_back(request.List()[i]);
        return out;
    }
    TIsolatedUser user;
    TScopedTestUser scoped;
    std::string Program;
};

TEST_F(TidyLangOptsTest, ValuesByTheOptionsTypeAndNamesOnTheName) {
    THtmlTidyOpts opts;
    EXPECT_EQ(Fill(opts, "indent: ", 8), (std::vector<std::string>{"auto", "yes", "no"}));
    EXPECT_EQ(opts.ListColumnWidth, 0);
    // The caret stands before the 7, in the value of a numeric option, for which there is nothing
    // to list.
    EXPECT_TRUE(Fill(opts, "wrap: 7", 6).empty());
    EXPECT_EQ(Fill(opts, "quiet: ", 7), (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(Fill(opts, "doctype:", 8).front(), "omit");
    EXPECT_EQ(Fill(opts, "input-encoding: u", 17).size(), 14u);
    const auto names = Fill(opts, "ind", 3);
    // The typed "ind" doesn't narrow the list: every option is returned.
    EXPECT_EQ(names.size(), opts.Options().size());
    EXPECT_GT(names.size(), 90u);
    // Names ask for a column of 120, while the values above left the width at 0.
    EXPECT_EQ(opts.ListColumnWidth, 120);
    EXPECT_NE(std::find(names.begin(), names.end(), "indent-spaces"), names.end());
}

TEST_F(TidyLangOptsTest, HintIsTheDescriptionAndHelpTheAnchor) {
    THtmlTidyOpts opts;
    TLangsItemInfo info;
    info.LineText = "indent: auto";
    info.CaretCol = 3;
    EXPECT_TRUE(opts.FindDeclaration(info));
    EXPECT_EQ(info.Flags, 16u);
    EXPECT_EQ(info.HintDescription, opts.FindOption("indent")->Description);
    EXPECT_NE(info.HintDescription.find("indent block-level tags"), std::string::npos);
    std::string topic, helpFile;
    // Uses the same line and caret as the hint; the topic is the option's name as an anchor.
    opts.GetHelpTopic(info, topic, helpFile);
    EXPECT_EQ(topic, "#indent");
    EXPECT_EQ(helpFile, "HtmlTidy");
    std::string value;
    ASSERT_TRUE(ReadHelpSetting("HtmlTidy", value));
    EXPECT_EQ(value, "file://" + Program + "Help/HtmlTidy/HtmlTidy-QuickRef.html");
    // Written once a run: a value changed meanwhile stays.
    WriteHelpSetting("HtmlTidy", "changed");
    opts.GetHelpTopic(info, topic, helpFile);
    ASSERT_TRUE(ReadHelpSetting("HtmlTidy", value));
    EXPECT_EQ(value, "changed");
}

TEST_F(TidyLangOptsTest, WithoutTheOptionListThereAreNoItems) {
    // Removed before the object exists, so the list can't have been read already.
    std::filesystem::remove(Program + "data/tidy_config.xml");
    THtmlTidyOpts opts;
    EXPECT_TRUE(Fill(opts, "ind", 3).empty());
    EXPECT_TRUE(Fill(opts, "indent: ", 8).empty());
    TLangsItemInfo info;
    info.LineText = "indent: yes";
    // The declaration still counts as found, only with an empty hint.
    EXPECT_TRUE(opts.FindDeclaration(info));
    EXPECT_EQ(info.HintDescription, "");
}

}  // namespace
}  // namespace orvik
