/*
 * Checks the start-up of the language scan and then one VBScript completion from file text to
 * member list. The first test watches, through a start-up hook, what is registered before and
 * after InitLangsScan, and what DoneLangsScan takes back. The second fixture adds a file list and
 * resolver hooks to the base fixture, so that filling a script can link its global table and look
 * up COM types. Its test runs in the order fill, inspect items, prepare the caret, rescan,
 * complete; each step relies on the one before.
 */
#include "codemodel/vbscript/langs_scan_startup.h"

#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/objectdb/global_definitions.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/resolver/resolver_hooks.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/vbscript/vbs_library.h"
#include "foundation/core/identity.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/settings/ini_files.h"
#include "support/com_fixture.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/objectdb/object_db_fixture.h"
#include "tests/codemodel/vbscript/vbs_fill_fixture.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace orvik;
using namespace orvik::test;

namespace {

TEST(LangsScanStartupTest, RegistersEverythingOnceInOrder) {
    // Registrations left by earlier tests in the same process would make the hook find libraries
    // too early.
    CodeModelShutDown();
    int hookRuns = 0;
    bool libsBeforeHook = true, optsBeforeHook = true;
    // The hook captures locals by reference, so it has to be cleared before the test returns.
    ResolverStartUpHook = [&] {
        ++hookRuns;
        TLangLibClass cls;
        libsBeforeHook = GetLangsLibList()->FindLibClass("TVbsLib", cls);
        // GetOpts is dereferenced before anything is registered, so the kind is compared: an
        // object for another kind does not count as registered.
        optsBeforeHook = GetLangsOptsList()->GetOpts(5)->LangKind == 5;
    };
    InitLangsScan();
    // The second call must do nothing; hookRuns would be 2 otherwise.
    InitLangsScan();
    EXPECT_TRUE(LangsScanInitialized());
    EXPECT_EQ(hookRuns, 1);
    EXPECT_FALSE(libsBeforeHook) << "the resolver's start-up runs first";
    EXPECT_FALSE(optsBeforeHook);

    TLangLibClass cls;
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("TVbsLib", cls));
    EXPECT_TRUE(GetLangsLibList()->FindLibClass("TCustomJsLib", cls));
    struct OptsCase {
        uint8_t Kind;
        const std::type_info& Type;
    };
    const OptsCase opts[] = {{6, typeid(TJsOpts)},  {5, typeid(TVbsOpts)}, {13, typeid(TCppOpts)},
                             {11, typeid(TIniOpts)}, {12, typeid(TBatOpts)}, {20, typeid(TUnixShellOpts)}};
    for (const OptsCase& o : opts) {
        SCOPED_TRACE(int(o.Kind));
        TCustomLangOpts* got = GetLangsOptsList()->GetOpts(o.Kind);
        // typeid on the dereferenced pointer gives the dynamic type, so options of another class
        // under the same kind fail here.
        EXPECT_EQ(typeid(*got), o.Type);
    }
    for (const char* name : {JScriptGlobalFile, VbsGlobalFile, WshGlobalFile, BatchCommandFileName}) {
        SCOPED_TRACE(name);
        TLangsFileProc proc;
        EXPECT_TRUE(GetLangsGlobalProcs()->FindFileProc(name, proc) && proc);
    }
    {
        // The list stays locked until this block ends, before the shutdown calls below.
        auto globals = GetGlobalFilesList()->Locked();
        int n = 0;
        for (int i = 0; i < globals->Count(); ++i)
            if (globals->Get(i) == WshGlobalFile) {
                ++n;
                EXPECT_EQ(ObjToInt(globals->GetObject(i)), 3);
            }
        // Exactly one entry shows that the repeated InitLangsScan added no duplicate.
        EXPECT_EQ(n, 1);
    }
    TCustomLangLib* http = nullptr;
    ASSERT_TRUE(GetLangsLibList()->FindDefaultLib(11, http));
    // The same object is expected, not merely a library of the same class.
    EXPECT_EQ(http, GetSharedJsLib());

    DoneLangsScan();
    EXPECT_FALSE(LangsScanInitialized());
    // The options outlive DoneLangsScan, but their command file name is emptied. The cast relies
    // on kind 12 being TBatOpts, as checked above.
    EXPECT_EQ(static_cast<TBatOpts*>(GetLangsOptsList()->GetOpts(12))->CommandFileName, "");
    ResolverStartUpHook = nullptr;
    CodeModelShutDown();
}

// A VBScript file filled through its options, with "VBS Global" from a test table and the stand-in
// COM registry: completion after "fso." lists the FileSystemObject's members.
class VbsEndToEndTest : public ScanStartupTest {
protected:
    void SetUp() override {
        ScanStartupTest::SetUp();
        // A new list for each test keeps files of an earlier one from being found by name.
        InstallLangsFilesList(std::make_unique<TLangsFilesList>());
        InstallResolverHooks();
    }
    void TearDown() override {
        // Undone in reverse order: the resolver hooks go before the base fixture tears down.
        RemoveResolverHooks();
        ScanStartupTest::TearDown();
    }
    TIsolatedUser User;
    ComFixture Com;
    TDataFolder Data;
    TScopedTestUser TestUser;
};

TEST_F(VbsEndToEndTest, CompletionAfterACreatedObject) {
    // The global table holds just two functions: CreateObject, which the script needs, and MsgBox,
    // which must stay out of the member list at the end.
    Data.Tables("Vbs", {{"1", "Global", "v1"}},
                {{"1", "CreateObject", "11", "(class)", "5", "", "X=", "", "128", "0"},
                 {"1", "MsgBox", "11", "(prompt)", "2"}});
    // The text stops right after "fso.", so its size is also the caret position used below.
    const std::string text =
        "Dim n\r\n"
        "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
        "Sub Walk()\r\n"
        "  Set folder = fso.GetFolder(\"/tmp\")\r\n"
        "  For Each f In folder.Files\r\n"
        "  Next\r\n"
        "End Sub\r\n"
        "fso.";
    const std::string name = User.Tmp.Path() + "/script.vbs";
    TIsolatedUser::WriteFile(name, text);
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(name, 0, file);
    ASSERT_TRUE(file);
    FFiles.push_back(file);
    bool filled = false;
    IPtr<ILangsFileItems> filledItems = FillFile(file, text, &filled);
    ASSERT_TRUE(filled);
    TCustomLangOpts* opts = GetLangsOptsList()->GetOpts(5);
    IPtr<ILangsFileItems> items;
    file->GetItems(items);
    // The fill has to work on the file's own items, not on a separate set.
    ASSERT_EQ(items, filledItems);

    // "VBS Global" is linked and filled from its table.
    IPtr<ILangsFile> global;
    ASSERT_TRUE(GetLangsFilesList()->FindFile(VbsGlobalFile, global));
    EXPECT_TRUE(items->IsFileLinked(global));
    IPtr<ILangsFileItems> globalItems;
    global->GetItems(globalItems);
    EXPECT_GE(Find(globalItems, "CreateObject"), 0);

    int32_t fso = Find(items, "fso");
    ASSERT_GE(fso, 0);
    EXPECT_EQ(items->GetItem(fso)->TypeName, "IFileSystem3");  // the class's default interface
    // The same flag that the filler sets on a variable assigned with New.
    EXPECT_TRUE(items->GetItem(fso)->Flags & 0x10000);

    // Inside the procedure: a value of a member call, and the elements of a collection.
    int32_t walk = Find(items, "Walk");
    // Types pass along a chain: fso.GetFolder gives folder the type IFolder, and the elements of
    // folder.Files give f the type IFile. Both names are searched under Walk, as they are set
    // there first.
    int32_t folder = Find(items, "folder", walk, false), element = Find(items, "f", walk, false);
    ASSERT_GE(folder, 0);
    ASSERT_GE(element, 0);
    EXPECT_EQ(items->GetItem(folder)->TypeName, "IFolder");
    EXPECT_EQ(items->GetItem(element)->ValueType, vtObject);
    EXPECT_EQ(items->GetItem(element)->TypeName, "IFile");

    TLangsItemInfo info;
    info.SetFileItems(items);
    info.MoveTo(int32_t(text.size()));
    ASSERT_TRUE(PrepareCaretContext(info));
    // Only the caret's line is taken, although the text has many lines before it.
    EXPECT_EQ(info.LineText, "fso.");
    RescanCaretContext(info);
    TCodeCompletionRec request;
    opts->FillCompletion(info, request);
    std::string all;
    // The entries are joined so that a member is found even if its entry holds more than the name.
    for (int i = 0; i < request.List().Count(); ++i) all += request.List()[i] + "|";
    for (const char* member : {"GetFolder", "OpenTextFile", "Drives"}) EXPECT_NE(all.find(member), std::string::npos) << all;
    // MsgBox is visible through the linked global file, so its absence shows that the list is
    // limited to members of the object.
    EXPECT_EQ(all.find("MsgBox"), std::string::npos) << all;
}

}  // namespace
