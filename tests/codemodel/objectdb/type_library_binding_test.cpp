/*
 * Binds type libraries by GUID and checks which definition file each one leads to. The fixture
 * writes small DBF tables into a data folder of its own, and the test passes library records
 * holding little more than a GUID to BindTypeLibraryDefinitions, then reads LinkedFlag and the
 * language file list. The steps build on each other: the caret hooks are asked about the same
 * record and item store that the earlier binding produced, so their order matters.
 */
#include "codemodel/objectdb/object_database.h"

#include "codemodel/caret/caret_hooks.h"
#include "codemodel/objectdb/global_definitions.h"
#include "foundation/core/identity.h"
#include "foundation/settings/ini_files.h"
#include "platform/com/type_libraries.h"
#include "support/com_fixture.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "tests/codemodel/objectdb/object_db_fixture.h"
#include "tests/codemodel/vbscript/vbs_fill_fixture.h"

#include <gtest/gtest.h>

using namespace orvik;
using namespace orvik::test;

namespace {

class TypeLibraryBindingTest : public ScanStartupTest {
protected:
    void SetUp() override {
        ScanStartupTest::SetUp();
        InstallLangsFilesList(std::make_unique<TLangsFilesList>());
        // The object and the member share Id 4, and HelpId 7 and 8 are the keys of the two help
        // rows written below; the help checks rely on these numbers matching.
        Data.Tables("ActX", {{"1", "Global", "v1"}, {"4", "FileSystemObject", "", "", "0", "7"}},
                    {{"4", "GetFolder", "9", "(path)", "5", "Folder", "", "", "0", "8"}});
        Data.Write("ActX.h.dbf", HelpTable({{"7", "The file system object."}, {"8", "Gets a folder."}}));
        Data.Tables("WS", {{"1", "Global", "v1"}, {"4", "WScript", ""}}, {{"4", "Echo", "9"}});
    }
    void TearDown() override {
        ScanStartupTest::TearDown();
    }
    static TTypeLibInfo Lib(const std::string& guid) {
        TTypeLibInfo info;
        info.LibID = guid;
        info.Loaded = true;
        return info;
    }
    // Gives a null pointer when the list has no file of that name, so callers assert on the result
    // before they use it.
    static IPtr<ILangsFileItems> ItemsOf(const std::string& name) {
        IPtr<ILangsFile> file;
        IPtr<ILangsFileItems> items;
        if (GetLangsFilesList()->FindFile(name, file)) file->GetItems(items);
        return items;
    }
    // Members are destroyed in reverse order and only after TearDown, so the program folder still
    // points at the test's tables while the base class shuts down.
    TIsolatedUser User;
    TDataFolder Data;
    TScopedTestUser TestUser;
};

TEST_F(TypeLibraryBindingTest, ScriptingRuntimeAndHostLibraries) {
    TTypeLibInfo other = Lib("{00000000-0000-0000-0000-000000000001}");
    BindTypeLibraryDefinitions(other, 1);
    EXPECT_EQ(other.LinkedFlag, 0);
    // The GUID is one that binds further down; only the second argument, 2 instead of 1, keeps the
    // record unlinked and the file out of the list.
    TTypeLibInfo released = Lib("{420B2830-E718-11CF-893D-00A0C9054228}");
    BindTypeLibraryDefinitions(released, 2);
    EXPECT_EQ(released.LinkedFlag, 0);
    IPtr<ILangsFile> none;
    EXPECT_FALSE(GetLangsFilesList()->FindFile(ActXDefinitionFile, none));

    TTypeLibInfo actx = Lib("{420b2830-e718-11cf-893d-00a0c9054228}");  // any letter case
    BindTypeLibraryDefinitions(actx, 1);
    EXPECT_EQ(actx.LinkedFlag, 1);
    IPtr<ILangsFileItems> items = ItemsOf(ActXDefinitionFile);
    ASSERT_TRUE(items);
    int32_t fso = Find(items, "FileSystemObject");
    ASSERT_GE(fso, 0);
    IPtr<ILangsFile> file = items->GetFile();
    EXPECT_EQ(file->GetHighlighterKind(), 24);
    EXPECT_EQ(file->GetLibName(), "script56");
    // Bound once: a second load leaves the filled file as it is.
    BindTypeLibraryDefinitions(actx, 1);
    EXPECT_EQ(ItemsOf(ActXDefinitionFile), items);

    // The caret questions find the library's definitions and the help of its items.
    int index = AddTypeLibInfo(actx);
    // Starts at 0 so that the 1 expected below can only come from the hook.
    int32_t kind = 0;
    IPtr<ILangsFileItems> defs;
    ASSERT_TRUE(TypeLibDefinitionHook && TypeLibDefinitionHook(index, kind, defs));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(defs, items);
    std::string topic;
    EXPECT_TRUE(ItemHasHelp(items, *items->GetItem(fso)));
    EXPECT_TRUE(ItemHelpTopic(items, *items->GetItem(Find(items, "GetFolder")), topic));
    EXPECT_EQ(topic, "Gets a folder.");
    EXPECT_TRUE(ItemHelpTopic(items, *items->GetItem(fso), topic));
    EXPECT_EQ(topic, "The file system object.");
    // This record was never linked, so the hook has to refuse it although it has a valid index.
    int unbound = AddTypeLibInfo(other);
    EXPECT_FALSE(TypeLibDefinitionHook(unbound, kind, defs));

    // Three GUIDs lead to one file. From the second pass on the file already exists, yet each new
    // record must still get its LinkedFlag. No table row is called "this", so that item has to
    // come from the binding itself.
    for (const char* guid : {"{F935DC20-1CF0-11D0-ADB9-00C04FD58A0B}", "{563DC060-B09A-11D2-A24D-00104BD35090}",
                             "{95CEF0E5-A4ED-4703-B501-AE70A153697A}"}) {
        SCOPED_TRACE(guid);
        TTypeLibInfo wsh = Lib(guid);
        BindTypeLibraryDefinitions(wsh, 1);
        EXPECT_EQ(wsh.LinkedFlag, 1);
        IPtr<ILangsFileItems> host = ItemsOf(WshGlobalFile);
        ASSERT_TRUE(host);
        EXPECT_GE(Find(host, "Echo"), 0);
        EXPECT_GE(Find(host, "this"), 0);
        EXPECT_EQ(host->GetFile()->GetLibName(), "script56");
    }
    ClearTypeLibInfos();
}

}  // namespace
