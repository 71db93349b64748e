/*
 * Checks the resolver's start-up and shutdown: the shared objects they make and free, the hooks
 * they install, and the paths, settings and active text that can be asked for around them.
 * ResolverStartUp may be called repeatedly; later calls keep the existing objects but still accept
 * formatter functions. Nearly everything here is global, so the fixture begins with a shutdown and
 * ends by clearing or restoring the hooks. Tests that hold files or items drop them before the
 * shutdown frees the files list.
 */
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/startup/shared_paths.h"

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/caret/caret_hooks.h"
#include "codemodel/listing/assigned_values.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/resolver/path_evaluation.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/files_list_intf.h"
#include "codemodel/fill/fill_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "platform/com/type_libraries.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// The two builders mark their result with different prefixes, so a test can see from the text
// which one was called.
std::string BuilderEx(const std::string&, const std::string& name, const std::string&, const std::string&) {
    return "ex:" + name;
}
std::string Builder(const std::string& name, const std::string&, const void*) { return "plain:" + name; }

class ResolverStartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // another module's start-up may have run the resolver's already
        ResolverShutDown();
        // Saved here and put back last in TearDown, after the cached folders have been reset.
        FOldShort = AppShortName;
        AppShortName = "orvik";
        // Settings and folder paths cached by an earlier test would still belong to another user
        // folder, so both caches are emptied before anything asks for them.
        ClearIniCache();
        ResetUserDataFolderCache();
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // Taken after the shutdown above, so these are the formatters that were in place without
        // the resolver.
        FOldEx = FormatCompletionItemExProc;
        FOld = FormatCompletionItemProc;
    }
    void TearDown() override {
        // The shutdown comes first, while the program folder and the user's settings are still the
        // ones the resolver was started with.
        ResolverShutDown();
        // The tests put lambdas here that refer to their local variables, so the set is replaced
        // before another test could call them.
        ValueDialogHooks() = TValueDialogHooks();
        FormatCompletionItemExProc = FOldEx;
        FormatCompletionItemProc = FOld;
        SharedDefinitionsLoader = nullptr;
        TypeLibNotify = nullptr;
        FindEntryTypesHook = nullptr;
        StoredCompletionTypeHook = nullptr;
        ResolveItemReferenceHook = nullptr;
        RemoveAssignedValueHooks();
        RemoveResolverHooks();
        SetProgramFolder(std::string());
        ClearIniCache();
        ResetUserDataFolderCache();
        AppShortName = FOldShort;
    }
    TIsolatedUser User;
    std::string FOldShort;
    TFormatCompletionItemExProc FOldEx;
    TFormatCompletionItemProc FOld;
};

TEST_F(ResolverStartUpTest, RunsOnceAndFreesEverything) {
    ASSERT_FALSE(IsResolverStarted());
    // With the list freed, the one found after the start-up must have been made by it.
    FreeLangsFilesList();
    ResolverStartUp({&BuilderEx, &Builder});
    ASSERT_TRUE(IsResolverStarted());
    TLangsFilesList* cache = GetLangsFilesList();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(GetLangsFilesIntf(), cache);
    TCodeCompletionHelper* helper = GetCodeCompletionHelper();
    ASSERT_NE(helper, nullptr);
    TLangsItemInfo* infos[3];
    for (int i = 0; i < 3; ++i) {
        infos[i] = GetSharedItemInfo(i);
        ASSERT_NE(infos[i], nullptr);
    }
    EXPECT_EQ(GetSharedDefInfo(0), &infos[0]->DefInfo);
    EXPECT_EQ(GetSharedDefInfo(1), &infos[1]->DefInfo);
    // Three item infos are shared, but only the first two are reachable as definition infos; index
    // 2 gives null.
    EXPECT_EQ(GetSharedDefInfo(2), nullptr);

    // the hooks
    EXPECT_EQ(FormatCompletionItemExProc("function", "f", "", ""), "ex:f");
    EXPECT_EQ(FormatCompletionItemProc("v", "", nullptr), "plain:v");
    EXPECT_NE(SharedDefinitionsLoader, nullptr);
    EXPECT_TRUE(bool(ResolveItemReferenceHook));
    EXPECT_TRUE(bool(TypeNameResolver));
    EXPECT_TRUE(bool(DeclarationResolver));
    EXPECT_TRUE(bool(TypeLibNotify));
    EXPECT_TRUE(bool(FindEntryTypesHook));
    EXPECT_TRUE(bool(StoredCompletionTypeHook));
    EXPECT_TRUE(bool(CallResultObjectResolver));
    bool edited = false;
    // Replaces the real dialog, so the value-edit handler installed by the start-up can run
    // without a user. The new text has to come back through the handler into value.
    ValueDialogHooks().EditTextDialog = [&](std::string& value) {
        edited = true;
        value = "edited";
        return true;
    };
    std::string value = "v";
    EXPECT_TRUE(CallValueEditHandlers(7, value, "", ""));
    EXPECT_TRUE(edited);
    EXPECT_EQ(value, "edited");

    // a second start-up makes nothing new
    ResolverStartUp();
    EXPECT_EQ(GetLangsFilesList(), cache);
    EXPECT_EQ(GetCodeCompletionHelper(), helper);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetSharedItemInfo(i), infos[i]);
    // A start-up without builders leaves those given before in place.
    EXPECT_EQ(FormatCompletionItemProc("v", "", nullptr), "plain:v");

    ResolverShutDown();
    EXPECT_FALSE(IsResolverStarted());
    EXPECT_EQ(GetLangsFilesList(), nullptr);
    EXPECT_EQ(GetLangsFilesIntf(), nullptr);
    EXPECT_EQ(GetCodeCompletionHelper(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetSharedItemInfo(i), nullptr);
    // a start-up after the end works again and keeps one value-edit handler
    ResolverStartUp();
    EXPECT_NE(GetLangsFilesList(), nullptr);
    int calls = 0;
    // Counts how often one edit request reaches the dialog. The resolver has been started, shut
    // down and started again by now, so a count of 1 shows that the handlers did not pile up.
    ValueDialogHooks().EditTextDialog = [&](std::string&) {
        ++calls;
        return false;
    };
    value = "x";
    CallValueEditHandlers(7, value, "", "");
    EXPECT_EQ(calls, 1);
}

// After CodeModelStartUp the hook is set but the resolver is not yet running; calling the hook is
// what starts it.
TEST_F(ResolverStartUpTest, TheScannersStartUpRunsItFirst) {
    // the hook InitLangsScan calls before its own steps
    CodeModelStartUp();
    ASSERT_TRUE(bool(ResolverStartUpHook));
    ASSERT_FALSE(IsResolverStarted());
    ResolverStartUpHook();
    EXPECT_TRUE(IsResolverStarted());
    EXPECT_NE(GetCodeCompletionHelper(), nullptr);
}

// The ini section names the language, the key a type and the value an entry name, so "Element=el"
// gives el the type Element. Both hooks must find this, one through the item's TypeName and the
// other through a string. The file is written before the start-up, so the settings are there from
// the beginning.
TEST_F(ResolverStartUpTest, TheCaretAndTheListingAskTheSettings) {
    TIsolatedUser::WriteFile(IncludeTrailingPathDelimiter(GetVendorCommonFolder(true)) + "codecomp.ini",
                             "[js]\nElement=el\n");
    ResolverStartUp();
    std::string name = User.Tmp.Path() + "/src/a.js";
    TIsolatedUser::WriteFile(name, "");
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(name, 0, file);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    TLangsVarInfRec item;
    ASSERT_TRUE(FindEntryTypesHook("el", item, 6, items));
    EXPECT_EQ(item.TypeName, "Element");
    TLangsItemInfo info;
    info.SetFileItems(items);
    info.LangKind = 6;
    std::string type;
    ASSERT_TRUE(StoredCompletionTypeHook(info, "el", type));
    EXPECT_EQ(type, "Element");
    // A name that the settings do not list is reported as not found.
    EXPECT_FALSE(StoredCompletionTypeHook(info, "other", type));
    // The info, the items and the file are let go in turn before the shutdown frees the files list
    // they came from.
    info.SetFileItems(nullptr);
    items = nullptr;
    file = nullptr;
    ResolverShutDown();
    EXPECT_FALSE(FindEntryTypesHook) << "no hook is left over the freed settings";
    EXPECT_FALSE(StoredCompletionTypeHook);
}

// The first start-up makes the objects without builders, and the second only adds one. A null
// member of the pair is allowed, so a caller can pass just the builder it has.
TEST_F(ResolverStartUpTest, EarlyStartUpTakesTheBuildersLater) {
    ResolverStartUp();
    TLangsFilesList* cache = GetLangsFilesList();
    ResolverStartUp({&BuilderEx, nullptr});
    EXPECT_EQ(GetLangsFilesList(), cache);
    EXPECT_EQ(FormatCompletionItemExProc("k", "n", "", ""), "ex:n");
}

TEST_F(ResolverStartUpTest, SharedPathsAndHelpSettings) {
    std::string s;
    GetEcmaScriptDefsPath(s);
    EXPECT_EQ(s, User.Tmp.Path() + "/prog/data/EcmaScript.js");
    GetJScriptGlobalName(s);
    EXPECT_EQ(s, "JScript Global");

    // The string still holds the previous result, so this also shows that the call empties it
    // while the resolver is not started.
    GetAppCodeCompFileName(s);
    EXPECT_EQ(s, "");
    ResolverStartUp();
    GetAppCodeCompFileName(s);
    EXPECT_EQ(s, User.Tmp.Path() + "/prog/data/codecomp.ini");
    GetUserCodeCompFileName(s);
    EXPECT_EQ(s, IncludeTrailingPathDelimiter(GetVendorCommonFolder()) + "codecomp.ini");
    GetTempCodeCompFileName(s);
    // Only the folder is compared; the test leaves the temporary file's own name open.
    EXPECT_EQ(GetFilePath(s), IncludeTrailingPathDelimiter(GetTempDir()));

    std::string value = "old";
    // A failed read also clears the output, so "old" does not survive as if it had been the stored
    // value.
    EXPECT_FALSE(ReadHelpSetting("Missing", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(WriteHelpSetting("Empty", ""));
    // An empty value can be written, but it reads back as if there were no entry.
    EXPECT_FALSE(ReadHelpSetting("Empty", value));
    EXPECT_TRUE(WriteHelpSetting("script56", "/help/script56.chm"));
    EXPECT_TRUE(ReadHelpSetting("script56", value));
    EXPECT_EQ(value, "/help/script56.chm");
    // The file is read directly afterwards, so the check covers what has reached the disk and not
    // what the cache holds.
    ClearIniCache();
    std::string text = TIsolatedUser::ReadFile(GetVendorCommonIniFileName());
    EXPECT_NE(text.find("[Help]"), std::string::npos) << text;
    EXPECT_NE(text.find("script56=/help/script56.chm"), std::string::npos) << text;
}

// Three stages are checked: before the start-up, after it with no active file, and with one. The
// first two give a null start pointer, so callers must be ready for null even while the resolver
// is running.
TEST_F(ResolverStartUpTest, ActiveFileText) {
    EXPECT_EQ(GetActiveFileTextStart(), nullptr);
    std::string text = "x";
    GetActiveFileText(text);
    EXPECT_EQ(text, "");
    ResolverStartUp();
    EXPECT_EQ(GetActiveFileTextStart(), nullptr);

    std::string name = User.Tmp.Path() + "/src/a.js";
    TIsolatedUser::WriteFile(name, "");
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(name, 0, file);
    GetLangsFilesList()->SetActiveFile(name);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    // The file on disk is empty, so the text returned below can only come from the store of the
    // active file.
    items->SetSourceText("var a = 1;");
    GetActiveFileText(text);
    EXPECT_EQ(text, "var a = 1;");
    const char* start = GetActiveFileTextStart();
    ASSERT_NE(start, nullptr);
    EXPECT_STREQ(start, "var a = 1;");
    // Both references go before TearDown shuts the resolver down and frees the list.
    file = nullptr;
    items = nullptr;
}

}  // namespace
