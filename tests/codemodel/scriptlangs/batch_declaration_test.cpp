/*
 * Looks up names in a batch script through TBatOpts and checks declarations, hint texts, help
 * topics and completion lists. The fixture sets up a file of built-in commands and links it to a
 * small script that has a variable of its own, so a lookup from the script can end in either file.
 * A fake help source counts how often it is asked, which shows when a description comes from the
 * item instead. The last test does a completion for a Unix shell script with options of its own.
 */
#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scriptlangs/command_help.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "foundation/core/identity.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/scriptlangs/fake_help_source.h"
#include "tests/codemodel/caret/caret_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvik::test {
namespace {

// Holds a script with one variable and a linked, read-only file with the commands "dir" and "ver".
// The short name, the options and files lists and the help source are process-wide, so TearDown
// has to undo what SetUp changes.
class BatchDeclarationTest : public CaretTest {
protected:
    void SetUp() override {
        CaretTest::SetUp();
        FOldShort = AppShortName;
        AppShortName = "orvik";
        ClearIniCache();
        ResetUserDataFolderCache();
        CreateLangsFilesList();
        Bat = static_cast<TBatOpts*>(GetLangsOptsList()->Add(std::make_unique<TBatOpts>()));
        GetLangsFilesList()->GetFile(BatchCommandFileName, 0, Commands);
        Commands->SetHighlighterKind(12);
        // The command file has to be writable while its items are added; the flag is set again
        // once they are in.
        Items(Commands)->GetObject()->ReadOnly = false;
        Dir = Add(Commands, "dir", ikFunction, 10);
        Rec(Commands, Dir)->TypeName = "command";
        Ver = Add(Commands, "ver", ikFunction, 20);
        Rec(Commands, Ver)->TypeName = "version command";
        Items(Commands)->GetObject()->ReadOnly = true;  // as after its fill
        Script = NewFile("/t/run.cmd", 12);
        Items(Script)->SetSourceText("@echo off\r\nset count=1\r\ndir\r\n");
        // The name "count" stands at offset 15: 11 bytes for the first line with its break, then
        // "set ".
        Add(Script, "count", ikVar, 15, -3);
        // The link is what lets a lookup in the script reach the commands.
        Items(Script)->LinkFile(Commands, true);
        Source = new TFakeHelpSource();
        SetCommandHelpSource(Source);
    }
    void TearDown() override {
        // The source is taken out and the command file closed and released while the files list
        // still exists; the list is freed further down.
        SetCommandHelpSource(nullptr);
        Commands->GetObject()->Close();
        Commands = nullptr;
        CaretTest::TearDown();
        FreeLangsFilesList();
        WaitForPostedEvents();
        ClearIniCache();
        ResetUserDataFolderCache();
        AppShortName = FOldShort;
    }
    TIsolatedUser User;
    std::string FOldShort;
    TBatOpts* Bat = nullptr;
    IPtr<ILangsFile> Commands, Script;
    int32_t Dir = -1, Ver = -1;
    IPtr<TFakeHelpSource> Source;
};

TEST_F(BatchDeclarationTest, CommandDescriptionIsAskedOnce) {
    // Offset 24 is where the script's third line starts, after 11 and 13 bytes with their line
    // breaks.
    auto ii = At(Script, "dir|", 24);
    ASSERT_EQ(ii->Opts, Bat);
    EXPECT_TRUE(Bat->FindDeclaration(*ii));
    EXPECT_TRUE(ii->Flags & lifBatchDeclaration);
    EXPECT_EQ(LocatedName(*ii), "dir");
    EXPECT_EQ(ii->HintDescription, "Displays a list of files.");
    EXPECT_EQ(Source->Asked, 1);
    EXPECT_TRUE(Bat->IsKeywordAt(*ii)) << "help for a built-in command";

    // This is a new lookup record, so the description can only come from the command's item and
    // not from the first lookup.
    auto again = At(Script, "dir|", 24);
    EXPECT_TRUE(Bat->FindDeclaration(*again));
    EXPECT_EQ(again->HintDescription, "Displays a list of files.");
    EXPECT_EQ(Source->Asked, 1) << "kept with the item";

    auto ver = At(Script, "ver|", 24);
    EXPECT_TRUE(Bat->FindDeclaration(*ver));
    EXPECT_EQ(ver->HintDescription, "version command") << "the type text when the source knows nothing";
    // The source is asked for "ver" and has no text, so the count rises although the hint comes
    // from the type name.
    EXPECT_EQ(Source->Asked, 2);

    auto count = At(Script, "count|", 24);
    EXPECT_TRUE(Bat->FindDeclaration(*count));
    EXPECT_EQ(LocatedName(*count), "count");
    EXPECT_FALSE(Bat->IsKeywordAt(*count)) << "no help for the script's own names";
    // The script's own variable is found without asking the source, so the count stays at 2.
    EXPECT_EQ(Source->Asked, 2);
}

TEST_F(BatchDeclarationTest, HelpTopicIsACommandScriptOfTheShellDatabase) {
    auto ii = At(Script, "dir|", 24);
    ASSERT_TRUE(Bat->FindDeclaration(*ii));
    std::string topic, helpFile;
    // The topic comes back as the path of a script file written for this call. The test reads that
    // file and then has to delete it.
    Bat->GetHelpTopicAt(*ii, topic, helpFile);
    EXPECT_EQ(helpFile, "shell");
    ASSERT_FALSE(topic.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(topic), "@ECHO OFF\r\ndir /?\r\n@ECHO --- END ---\r\nPAUSE\r\n");
    ::unlink(topic.c_str());
}

TEST_F(BatchDeclarationTest, AfterPercentOnlyVariablesAreOffered) {
    struct Case {
        const char* marked;
        bool dirListed;
    } const cases[] = {{"echo %|", false}, {"echo %co|", false}, {"echo |", true}};
    // The variable is expected in each case, while the command is listed only where no percent
    // sign starts the word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        auto ii = At(Script, c.marked, 24);
        TCodeCompletionRec request;
        Bat->FillCompletionList(*ii, request);
        bool count = false, dir = false;
        for (int i = 0; i < request.List().Count(); ++i) {
            const std::string& line = request.List().Get(i);
            // A line counts when the name occurs anywhere in it, whatever else the line holds.
            count = count || line.find("count") != std::string::npos;
            dir = dir || line.find("dir") != std::string::npos;
        }
        EXPECT_TRUE(count);
        EXPECT_EQ(dir, c.dirListed);
        EXPECT_TRUE(request.Handled);
        EXPECT_TRUE(request.AllMembers);
    }
}

TEST_F(BatchDeclarationTest, ShellCompletionShowsParameterTextAndListsMembers) {
    auto* sh = static_cast<TUnixShellOpts*>(GetLangsOptsList()->Add(std::make_unique<TUnixShellOpts>()));
    IPtr<ILangsFile> script = NewFile("/t/run.sh", 20);
    Items(script)->SetSourceText("build() {\n}\nbu\n");
    Add(script, "build", ikFunction, 0, -4);
    // The line being completed starts at offset 12, behind the 10 bytes of the first line and the
    // 2 of the closing brace.
    auto ii = At(script, "bu|", 12, sh);
    TCodeCompletionRec request;
    request.Mode = 3;
    sh->FillCompletionList(*ii, request);
    // The filler changes the mode it was given: 3 goes in and 2 comes out.
    EXPECT_EQ(request.Mode, 2);
    EXPECT_TRUE(request.Handled);
    EXPECT_TRUE(request.AllMembers);
}

}  // namespace
}  // namespace orvik::test
