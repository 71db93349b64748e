/*
 * Checks the calls that pass a caret question on to the options registered for a language, using
 * options that count their lookups and can be told to fail. The first tests give a lookup context
 * kind 17 and watch which requests reach FindDeclaration and what becomes of the Busy guard. The
 * RescanTest cases use TJsOpts under an isolated user and follow the state that one TLangsItemInfo
 * carries from call to call. Nothing here takes the registered options out of the shared list
 * again, so the tests that use them begin with CountingOpts.
 */
#include "codemodel/caret/caret_entry_points.h"

#include "codemodel/caret/caret_help.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvik;

namespace {

// Options of kind 17 that count their declaration lookups.
class TCountingOpts : public TCommonOpts {
public:
    TCountingOpts() { LangKind = 17; }
    bool FindDeclaration(TLangsItemInfo& itemInfo) override {
        // Counted before the throw, so a lookup that fails still counts.
        ++Lookups;
        if (Throw) throw std::runtime_error("lookup failed");
        return Answer;
    }
    int Lookups = 0;
    bool Answer = false;
    bool Throw = false;
};

// The list takes ownership and the tests borrow the pointer. The fields are set on the object that
// Add returns, so a test starts with zero lookups and a false answer whichever object that is.
TCountingOpts* CountingOpts() {
    auto* opts = static_cast<TCountingOpts*>(GetLangsOptsList()->Add(std::make_unique<TCountingOpts>()));
    opts->Lookups = 0;
    opts->Answer = false;
    opts->Throw = false;
    opts->ResolvesWithoutStatement = false;
    return opts;
}

TEST(CaretEntryPointsTest, ResolveCaretSymbolWaitsForAnotherRequestAndLeavesItsGuard) {
    TCountingOpts* opts = CountingOpts();
    TLangsItemInfo info;
    info.LangKind = 17;
    info.LineText = "foo";
    info.Busy = true;
    // Answer is false here, so a true result cannot have come from FindDeclaration.
    EXPECT_TRUE(ResolveCaretSymbol(info));
    EXPECT_EQ(opts->Lookups, 0);
    EXPECT_TRUE(info.Busy) << "the other request's guard stays";
}

TEST(CaretEntryPointsTest, ResolveCaretSymbolAnswersWithoutLookup) {
    TCountingOpts* opts = CountingOpts();
    TLangsItemInfo info;
    info.LangKind = 17;
    EXPECT_TRUE(ResolveCaretSymbol(info)) << "no statement";
    EXPECT_EQ(opts->Lookups, 0);
    opts->ResolvesWithoutStatement = true;
    // The statement is still empty; this time the false is Answer itself, and the count goes from
    // 0 to 1.
    EXPECT_FALSE(ResolveCaretSymbol(info)) << "options that resolve without one look up";
    EXPECT_EQ(opts->Lookups, 1);
    info.LineText = "foo";
    info.Flags = 1;
    // Answer is still false, so the true result shows that the flag decided before any lookup.
    EXPECT_TRUE(ResolveCaretSymbol(info)) << "flag bit 0: nothing to look up";
    EXPECT_EQ(opts->Lookups, 1);
    info.Flags = 0;
    opts->Answer = true;
    EXPECT_TRUE(ResolveCaretSymbol(info));
    EXPECT_EQ(opts->Lookups, 2);
    EXPECT_FALSE(info.Busy);
    opts->Throw = true;
    EXPECT_THROW(ResolveCaretSymbol(info), std::runtime_error);
    EXPECT_FALSE(info.Busy) << "the guard ends also after an error";
}

TEST(CaretEntryPointsTest, EntryPointsReachTheOptionsOfTheLanguage) {
    CountingOpts();
    TLangsItemInfo info;
    info.LangKind = 17;
    info.CaretLineText = "foo";
    info.CaretCol = 0;
    EXPECT_TRUE(PrepareCaretContext(info));
    EXPECT_EQ(info.LineText, "foo");
    EXPECT_EQ(info.CaretExpression, "foo") << "the expression follows the preparation";
    info.CaretLineText.clear();
    info.CaretExpression = "kept";
    EXPECT_FALSE(PrepareCaretContext(info)) << "nothing at the caret";
    EXPECT_EQ(info.CaretExpression, "kept") << "no expression after a failed preparation";
    info.LineText = "bar(1, ";
    // "bar(1, " has 7 characters, so column 7 puts the caret behind the last one, inside the open
    // bracket.
    info.CaretCol = 7;
    info.Opts = GetLangsOptsList()->GetOpts(17);
    EXPECT_TRUE(RescanCaretContext(info));
    EXPECT_EQ(info.DefInfo.CallDepth, 1);
    // CallStack is indexed by depth: the one open call, at depth 1, is entry 1 and not entry 0.
    EXPECT_EQ(info.DefInfo.CallStack[1].CallName, "bar");
    info.Flags = lifHelpAvailable;
    EXPECT_TRUE(HasHelpAtCaretOfLanguage(info));
    info.Flags = 0;
    EXPECT_FALSE(HasHelpAtCaretOfLanguage(info));
    // Both strings start with old text, so the empty results show that they are overwritten even
    // when there is no topic.
    std::string helpFile = "stale", topic = "stale";
    GetHelpTopicOfLanguage(info, helpFile, topic);
    EXPECT_EQ(helpFile, "");
    EXPECT_EQ(topic, "");
}

// Scans Text (caret at '|') again through the options' rescan.
void Rescan(TCustomLangOpts& opts, TLangsItemInfo& info, std::string text) {
    // Text must contain a '|', otherwise erase throws. The bar's offset becomes the caret column:
    // "a.foo(1, |" gives column 9, the end of the remaining text.
    size_t bar = text.find('|');
    text.erase(bar, 1);
    info.Opts = &opts;
    info.LineText = text;
    info.CaretCol = int32_t(bar);
    opts.GetDefinitionInfo(info);
}

class RescanTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldShort = AppShortName;
        AppShortName = "orvik";
        ResetUserDataFolderCache();
    }
    // Runs before the fixture's members are destroyed, so User still exists while the caches are
    // dropped. The short name is global and has to be put back for later tests.
    void TearDown() override {
        ClearIniCache();
        ResetUserDataFolderCache();
        AppShortName = FOldShort;
    }
    TIsolatedUser User;
    std::string FOldShort;
};

TEST_F(RescanTest, SameCallAsBeforeFollowsTheInnermostCall) {
    auto js = NewLangOpts<TJsOpts>();
    TLangsItemInfo info;
    struct Step {
        const char* text;
        bool same;
    } const steps[] = {
        {"a.foo(1, |", false},    // the first scan has nothing before it
        {"a.foo(1, 2|", true},    // typing in the same call's arguments
        {"a.foo(1, 2, x|", true},
        {"a.foo(1, bar(|", false},  // into a nested call
        {"a.foo(1, bar(x|", true},
        {"b.foo(1, bar(x|", true},  // the innermost call is still bar
        {"b.foo(1, |", false},      // out of it: another call than before
        {"x|", false},              // outside calls
        {"x|", false},
    };
    // All steps share one info, because each scan is compared with the one before it. The expected
    // values therefore depend on the order of the rows.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        Rescan(*js, info, s.text);
        EXPECT_EQ(info.SameCallAsBefore, s.same);
    }
}

TEST_F(RescanTest, PendingDeclarationRunsOnceForHelp) {
    TIsolatedUser::WriteFile(User.Tmp.Path() + "/prog/data/JsKeys.txt", "while=while_topic\nfor\nthis\n");
    // The key file is written and the program folder set before the options are made, so both are
    // in place whenever the options read them.
    SetProgramFolder(User.Tmp.Path() + "/prog/");
    auto js = NewLangOpts<TJsOpts>();
    TLangsItemInfo info;
    info.Opts = js.get();
    info.LangKind = 6;
    info.LineText = "while";
    info.DefInfo.IsKeyword = true;
    info.DefInfo.Word = "while";
    info.Flags = lifDeclarationPending;
    EXPECT_TRUE(HasHelpAtCaret(info));
    EXPECT_FALSE(info.Flags & lifDeclarationPending);
    // With the help flag removed by hand and no pending lookup left, nothing can set it again. The
    // topic is still found below, so it does not depend on this flag.
    info.Flags &= ~uint32_t(lifHelpAvailable);
    EXPECT_FALSE(HasHelpAtCaret(info)) << "the lookup ran once";
    std::string helpFile = "x", topic;
    GetHelpTopicAtCaret(info, helpFile, topic);
    EXPECT_EQ(topic, "while_topic");
    EXPECT_EQ(helpFile, "");
    std::string slotTopic, slotHelpFile = "x";
    // This method takes the topic first and the help file second, the reverse of
    // GetHelpTopicAtCaret.
    js->GetHelpTopicAt(info, slotTopic, slotHelpFile);
    EXPECT_EQ(slotTopic, "while_topic");
    EXPECT_EQ(slotHelpFile, "");
    info.DefInfo.Word = "for";
    info.Flags = lifDeclarationPending;
    EXPECT_FALSE(js->IsKeywordAt(info)) << "a keyword without help";
    GetHelpTopicAtCaret(info, helpFile, topic);
    EXPECT_EQ(topic, "");
    // TearDown does not reset the program folder, so the test that set it does.
    SetProgramFolder(std::string());
}

}  // namespace
