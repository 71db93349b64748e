// The per-file data of the JavaScript models: private names, the module root, categories and
// owners in the code explorer, anonymous scopes, "window" and members that models add, the
// extensions of TypeScript files and the module names of import strings.
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/json.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvik;
using namespace orvik::test;

namespace {

// Fixture for tests of the JavaScript library data, which JsItems attaches to a store and Data
// reads back. A test builds a small item tree by hand and asks the data about it.
class JsLibDataTest : public CodeModelTest {
protected:
    void SetUp() override { RegisterJsLibBase(); }
    void TearDown() override {
        // The active project is global and would otherwise outlast the test. ModuleNamesTest sets
        // one and leaves the clearing to this method.
        SetActiveProject(nullptr);
        CodeModelTest::TearDown();
    }
    // A store of a JavaScript file with the JavaScript data, prepared as a fill prepares it.
    IPtr<ILangsFileItems> JsItems(const std::string& name) {
        IPtr<ILangsFileItems> items = Items(NewFile(name));
        // After AddLib and InitFileItems the store has the library's data, with the module root
        // and the export item behind ModuleIndex and ExportIndex. A store straight from Items has
        // just the base data.
        items->AddLib(GetSharedJsLib(), true);
        TLangsItemInfo info;
        info.SetFileItems(items);
        GetSharedJsLib()->InitFileItems(info);
        return items;
    }
    static TCustomJsLibData* Data(const IPtr<ILangsFileItems>& items) {
        return dynamic_cast<TCustomJsLibData*>(items->GetLibData());
    }
};

// A name is private when exactly one underscore leads and something follows it: _x is, while
// __proto, _ alone and a_b are not. Flag 0x8000 carries the mark.
TEST_F(JsLibDataTest, PrivateNames) {
    IPtr<ILangsFileItems> items = JsItems("/p/a.js");
    struct Case {
        const char* name;
        bool isPrivate;
    } cases[] = {{"_private", true}, {"_x", true}, {"__proto", false}, {"_", false}, {"public", false},
                 {"a_b", false}};
    for (const Case& c : cases) {
        TLangsVarInfRec item;
        item.Name = c.name;
        EXPECT_TRUE(Data(items)->ItemCompleted(0, item, true)) << c.name;
        EXPECT_EQ((item.Flags & 0x8000) != 0, c.isPrivate) << c.name;
    }
    GetSharedJsLib()->MarkPrivateNames = false;
    TLangsVarInfRec item;
    item.Name = "_private";
    Data(items)->ItemCompleted(0, item, false);
    // The library object is shared by the tests, so the switch goes back on before anything is
    // checked.
    GetSharedJsLib()->MarkPrivateNames = true;
    EXPECT_EQ(item.Flags & 0x8000, 0u);
}

TEST_F(JsLibDataTest, NewDataKnowsItsExtensionsAndRoot) {
    // Both extensions of a pair give the same result: a .tsx file still has .ts as default and
    // .tsx as extra.
    struct Case {
        const char* name;
        const char* ext;
        const char* extra;
    } cases[] = {{"/p/a.ts", ".ts", ".tsx"}, {"/p/a.tsx", ".ts", ".tsx"}, {"/p/a.js", ".js", ".jsx"},
                 {"/p/a.jsx", ".js", ".jsx"}};
    for (const Case& c : cases) {
        IPtr<ILangsFileItems> items = JsItems(c.name);
        // A second data object made straight on the store, to see what the constructor derives
        // from the file name; the module root comes from the data that JsItems set up.
        TCustomJsLibData data(items.get());
        EXPECT_EQ(data.DefaultExt, c.ext) << c.name;
        EXPECT_EQ(data.ExtraExts, std::vector<std::string>{c.extra}) << c.name;
        EXPECT_TRUE(data.Options & 0x4) << c.name;
        TLangsVarInfRec* root;
        ASSERT_TRUE(items->TryGetItem(Data(items)->ModuleIndex, root)) << c.name;
        EXPECT_EQ(root->TypeName, "Object") << c.name;
    }
}

TEST_F(JsLibDataTest, EnablingMovesTopLevelItemsUnderTheModuleRoot) {
    IPtr<ILangsFileItems> items = JsItems("/p/m.js");
    TCustomJsLibData* data = Data(items);
    // Added in the reverse of name order, so the sorted member list {a, b} differs from the order
    // of the indexes.
    int32_t b = items->AddItem("beta", -1, nullptr, ikVar);
    int32_t a = items->AddItem("Alpha", -1, nullptr, ikFunction);
    data->SetEnabled(true);
    TLangsVarInfRec* root = items->GetItem(data->ModuleIndex);
    EXPECT_EQ(items->GetItem(a)->ParentIndex, data->ModuleIndex);
    EXPECT_EQ(items->GetItem(b)->ParentIndex, data->ModuleIndex);
    // Both bits are set on the root when it takes over items; a store with nothing to move, as
    // below, gets neither.
    EXPECT_EQ(root->Flags & 0x808000, 0x808000u);
    EXPECT_EQ(root->Members.Sensitive(), (TIntArray{a, b})) << "the root's case-sensitive order";
    EXPECT_TRUE(root->Members.Insensitive().empty());
    EXPECT_NE(items->GetItem(data->ExportIndex)->ParentIndex, data->ModuleIndex);

    IPtr<ILangsFileItems> empty = JsItems("/p/e.js");
    Data(empty)->SetEnabled(true);
    EXPECT_EQ(empty->GetItem(Data(empty)->ModuleIndex)->Flags & 0x808000, 0u) << "nothing to move";
}

TEST_F(JsLibDataTest, FillStartResetsTheCounters) {
    IPtr<ILangsFileItems> items = JsItems("/p/c.js");
    TCustomJsLibData* data = Data(items);
    data->FillCounter = 4;
    data->ContextItem = 2;
    data->WindowItem = 3;
    data->ScopeItems = {1, 2};
    data->BeginFill();
    EXPECT_EQ(data->FillCounter, 0);
    EXPECT_EQ(data->ContextItem, -1);
    EXPECT_EQ(data->WindowItem, -1);
    EXPECT_EQ(data->ScopeItemCount(), 0);
    EXPECT_EQ(data->GetScopeItem(0), -1);
}

TEST_F(JsLibDataTest, ClassCategoriesFollowAliases) {
    IPtr<ILangsFileItems> items = JsItems("/p/k.js");
    TCustomJsLibData* data = Data(items);
    // The class flags choose the category: 0x4 gives -8, 0x8 gives -9 and neither gives -5.
    int32_t iface = items->AddItem("IShape", -1, nullptr, ikClass, 0x4);
    int32_t type = items->AddItem("TShape", -1, nullptr, ikClass, 0x8);
    int32_t cls = items->AddItem("Shape", -1, nullptr, ikClass);
    int32_t fn = items->AddItem("draw", -1, nullptr, ikFunction);
    int32_t alias = items->AddItem("Alias", -1, nullptr, ikVar);
    ASSERT_TRUE(MakeItemAliasByIndex(items.get(), *items->GetItem(alias), iface, items));
    EXPECT_EQ(data->GetItemCategory(*items->GetItem(iface)), -8);
    EXPECT_EQ(data->GetItemCategory(*items->GetItem(type)), -9);
    EXPECT_EQ(data->GetItemCategory(*items->GetItem(cls)), -5);
    // The alias is a variable itself but takes the category of its target IShape, -8.
    EXPECT_EQ(data->GetItemCategory(*items->GetItem(alias)), -8);
    EXPECT_EQ(data->GetItemCategory(*items->GetItem(fn)), -4);
}

// GetItemOwner answers two things: whether the item is listed, and under which item. The tree is
// set up so that an item's parent and its owner can differ.
TEST_F(JsLibDataTest, OwnerRules) {
    IPtr<ILangsFileItems> items = JsItems("/p/o.js");
    TCustomJsLibData* data = Data(items);
    auto add = [&](const char* name, int32_t parent, uint8_t kind, uint32_t flags = 0) {
        int32_t i = items->AddItem(name, -1, nullptr, kind, flags);
        items->GetItem(i)->ParentIndex = parent;
        return i;
    };
    int32_t holder = add("holder", -1, ikVar);
    int32_t defParent = add("defParent", -1, ikVar);
    items->GetItem(defParent)->SetDefKind(4);
    // defParent has no parent of its own, so holder can come as owner of byDef through this
    // reference alone.
    items->GetItem(defParent)->EditRare().DefRef = holder;
    int32_t topClass = add("Top", -1, ikClass);
    int32_t nestedClass = add("Nested", holder, ikClass);
    int32_t ifaceClass = add("INested", holder, ikClass, 0x4);
    // Flag 0x200000 keeps the class off the list, where Top, without it, is listed.
    int32_t globalClass = add("Global", -1, ikClass, 0x200000);
    int32_t instance = add("inst", holder, ikInstance);
    int32_t byDef = add("byDef", defParent, ikVar);
    // Members of a plain class go to the class's parent: inNested belongs to holder. Those of a
    // class with flag 0x4 stay with it: inIface belongs to ifaceClass.
    int32_t inNested = add("inNested", nestedClass, ikMethod);
    int32_t inIface = add("inIface", ifaceClass, ikMethod);
    int32_t inInstance = add("inInstance", instance, ikProperty);
    int32_t ownDef = add("ownDef", holder, ikVar);
    items->GetItem(ownDef)->SetDefKind(4);
    int32_t plain = add("plain", holder, ikVar);
    // listed is the expected result and owner the expected output. An unlisted item can still have
    // an owner: inst gives false with holder.
    struct Case {
        int32_t item;
        uint32_t flags;
        bool listed;
        int32_t owner;
    } cases[] = {
        {byDef, 0x2, true, holder},        {plain, 0x2, true, holder},      {ownDef, 0, false, holder},
        {globalClass, 0, false, -1},       {topClass, 0, true, -1},         {ifaceClass, 0, true, holder},
        {instance, 0, false, holder},      {byDef, 0, true, holder},        {inNested, 0, true, holder},
        {inIface, 0, true, ifaceClass},    {inInstance, 0, true, holder},   {plain, 0, true, holder},
        {nestedClass, 0, true, holder},
    };
    for (const Case& c : cases) {
        // No valid index, so the check on owner also shows that the call wrote it, even when it
        // returned false.
        int32_t owner = -99;
        EXPECT_EQ(data->GetItemOwner(*items->GetItem(c.item), owner, c.flags), c.listed) << items->GetItem(c.item)->Name;
        EXPECT_EQ(owner, c.owner) << items->GetItem(c.item)->Name;
    }
}

TEST_F(JsLibDataTest, AnonymousTopLevelScopesAreRecorded) {
    IPtr<ILangsFileItems> items = JsItems("/p/s.js");
    TCustomJsLibData* data = Data(items);
    int32_t f1 = items->AddItem("_@_func_1", -1, nullptr, ikFunction);
    int32_t named = items->AddItem("named", -1, nullptr, ikFunction);
    int32_t f2 = items->AddItem("_@_func_2", -1, nullptr, ikFunction);
    int32_t top = items->AddScopeRange(-1, f1, 0, nullptr, 0, 0, 100, nullptr);
    items->AddScopeRange(-1, named, 0, nullptr, 0, 101, 120, nullptr);
    items->AddScopeRange(top, f2, 0, nullptr, 0, 10, 20, nullptr);     // nested
    items->AddScopeRange(-1, f2, 6, nullptr, 0, 130, 140, nullptr);    // a With scope
    items->AddScopeRange(-1, f2, 0, nullptr, 0, 150, 160, nullptr);
    // f2 heads three ranges, and just the last counts: the first is nested in top and the second
    // has kind 6. So it is in the list once, after f1.
    EXPECT_EQ(data->ScopeItems, (TIntArray{f1, f2}));
    EXPECT_EQ(data->GetScopeItem(1), f2);
}

TEST_F(JsLibDataTest, SpecialContextOfTheContextItem) {
    IPtr<ILangsFileItems> items = JsItems("/p/x.js");
    TCustomJsLibData* data = Data(items);
    int32_t a = items->AddItem("a", -1, nullptr, ikVar);
    int32_t b = items->AddItem("b", -1, nullptr, ikVar);
    data->ContextItem = a;
    TLangsItemInfo info;
    info.SetFileItems(items);
    // Neither 6 nor 0, so the first answer must have been written by the call; the second starts
    // from 6 and must go back to 0.
    uint8_t kind = 9;
    SetItemRef(*info.CurLocate, a, items, -1);
    EXPECT_TRUE(data->GetSpecialContext(info, 0, kind));
    EXPECT_EQ(kind, 6);
    SetItemRef(*info.CurLocate, b, items, -1);
    EXPECT_FALSE(data->GetSpecialContext(info, 0, kind));
    EXPECT_EQ(kind, 0);
}

TEST_F(JsLibDataTest, WindowItemAndMembers) {
    IPtr<ILangsFileItems> items = JsItems("/p/w.js");
    TCustomJsLibData* data = Data(items);
    int32_t w = data->EnsureWindowItem();
    ASSERT_GE(w, 0);
    EXPECT_EQ(data->WindowItem, w);
    TLangsVarInfRec* rec = items->GetItem(w);
    EXPECT_EQ(rec->Name, "window");
    EXPECT_EQ(rec->Kind, ikVar);
    // Not -1 as for top-level items: the window item has a parent value of its own, -3.
    EXPECT_EQ(rec->ParentIndex, -3);
    EXPECT_EQ(rec->Flags & 0x10300000, 0x10300000u);
    EXPECT_EQ(rec->Flags & 0x100, 0u);
    EXPECT_EQ(rec->TypeName, "window");
    EXPECT_EQ(rec->ValueType, vtObject);
    EXPECT_EQ(data->EnsureWindowItem(), w) << "found again, not added";

    int32_t m = data->AddOrUpdateMember("open", "(url)", 0x100, vtObject, nullptr, w, ikMethod);
    ASSERT_GE(m, 0);
    EXPECT_EQ(items->GetItem(m)->ParentIndex, w);
    EXPECT_EQ(items->GetItem(m)->Kind, ikMethod);
    EXPECT_EQ(items->GetItem(m)->Params, "(url)");
    EXPECT_EQ(items->GetItem(m)->ValueType, vtObject);
    // Same name and parent, so the member is updated in place although the kind differs: params
    // and kind are replaced, flags are combined (0x100 and 0x4000 give 0x4100).
    EXPECT_EQ(data->AddOrUpdateMember("open", "(url, name)", 0x4000, vtVariant, nullptr, w, ikFunction), m);
    EXPECT_EQ(items->GetItem(m)->Params, "(url, name)");
    EXPECT_EQ(items->GetItem(m)->Kind, ikFunction);
    EXPECT_EQ(items->GetItem(m)->ValueType, vtObject) << "Variant keeps the value type";
    EXPECT_EQ(items->GetItem(m)->Flags & 0x4100, 0x4100u) << "flags are added";
    int32_t found;
    EXPECT_TRUE(data->FindChildItem("open", w, true, found));
    EXPECT_EQ(found, m);
    EXPECT_FALSE(data->FindChildItem("close", w, true, found));
    EXPECT_EQ(found, -1);
    // A syntax node is left to the reader: without a running reader nothing is typed.
    IPtr<TJsonValue> node = TJsonValue::NewObject();
    int32_t t = data->AddOrUpdateMember("status", "", 0, vtString, node.get(), w, ikProperty);
    EXPECT_EQ(items->GetItem(t)->ValueType, vtNone);
}

TEST_F(JsLibDataTest, AliasesStandForTargetsInTheSameItems) {
    IPtr<ILangsFileItems> items = JsItems("/p/al.js");
    IPtr<ILangsFileItems> other = JsItems("/p/other.js");
    TCustomJsLibData* data = Data(items);
    int32_t target = items->AddItem("target", -1, nullptr, ikVar);
    int32_t local = items->AddItem("local", -1, nullptr, ikVar);
    ASSERT_TRUE(MakeItemAliasByIndex(items.get(), *items->GetItem(local), target, items));
    int32_t far = other->AddItem("far", -1, nullptr, ikVar);
    int32_t remote = items->AddItem("remote", -1, nullptr, ikVar);
    ASSERT_TRUE(MakeItemAliasByIndex(items.get(), *items->GetItem(remote), far, other));
    int32_t index;
    // With false an alias is followed to its target, with true the alias itself is returned.
    EXPECT_TRUE(data->FindChildItem("local", -1, false, index));
    EXPECT_EQ(index, target);
    EXPECT_TRUE(data->FindChildItem("local", -1, true, index));
    EXPECT_EQ(index, local);
    // The target far sits in another store, and an index alone could not say so; the search
    // reports no hit.
    EXPECT_FALSE(data->FindChildItem("remote", -1, false, index));
    EXPECT_EQ(index, -1);
}

TEST_F(JsLibDataTest, FlagWordOnlyForJavaScriptData) {
    IPtr<ILangsFileItems> items = JsItems("/p/f.js");
    SetJsLibDataFlags(items.get(), 0x21);
    EXPECT_EQ(Data(items)->LibFlags, 0x21u);
    IPtr<ILangsFileItems> plain = Items(NewFile("/p/g.js"));
    SetJsLibDataFlags(plain.get(), 0x21);  // base data: left alone
    SetJsLibDataFlags(nullptr, 1);
}

// Adds a project folder on disk, made the active project, with scripts of both languages at
// several depths. The tests compare the names offered for import strings.
class ModuleNamesTest : public JsLibDataTest {
protected:
    void SetUp() override {
        JsLibDataTest::SetUp();
        Root = Tmp.Path() + "/proj/";
        for (const char* f : {"app.js", "lib/util.js", "lib/deep/x.jsx", "src/main.js", "node_modules/pkg/index.js",
                              "types/t.ts", "types/v.tsx", "readme.md"})
            TIsolatedUser::WriteFile(Root + f, "1");
        Project = std::make_shared<TProjectBase>();
        Project->SetFileName(Root + "p.prj");
        Project->SetRootDir(Root);
        SetActiveProject(Project);
    }
    // Fills a request for the given file and returns the entries sorted, as their order is not
    // part of the check. The file need not be on disk, as elsewhere/a.js below is not.
    std::vector<std::string> Names(const std::string& file) {
        IPtr<ILangsFileItems> items = JsItems(file);
        TCodeCompletionRec request;
        EXPECT_TRUE(Data(items)->FillModuleNames(request, GetFileDir(file)));
        EXPECT_TRUE(request.FileEntries) << "the entries are marked as file names";
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List()[i]);
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir Tmp;
    std::string Root;
    std::shared_ptr<TProjectBase> Project;
};

TEST_F(ModuleNamesTest, RelativeToTheCurrentFile) {
    // Names lose their extension and start with ./ or ../ from the file's folder; the current file
    // is listed too.
    EXPECT_EQ(Names(Root + "app.js"), (std::vector<std::string>{"./app", "./lib/deep/x", "./lib/util", "./src/main"}));
    EXPECT_EQ(Names(Root + "src/main.js"), (std::vector<std::string>{"../app", "../lib/deep/x", "../lib/util", "./main"}));
}

TEST_F(ModuleNamesTest, OutsideTheProjectRelativeToTheProjectFolder) {
    // No ./ in front here, since the names start from the project folder and not from the file.
    EXPECT_EQ(Names(Tmp.Path() + "/elsewhere/a.js"), (std::vector<std::string>{"app", "lib/deep/x", "lib/util", "src/main"}));
}

TEST_F(ModuleNamesTest, TypeScriptFilesListTypeScriptNames) {
    // t.ts and v.tsx both count, while the JavaScript files are left out.
    EXPECT_EQ(Names(Root + "types/t.ts"), (std::vector<std::string>{"./t", "./v"}));
}

TEST_F(ModuleNamesTest, ProjectFoldersAreSearchedInsteadOfTheProjectFolder) {
    // With folders set, app.js and src/main.js fall out, as they lie outside lib.
    Project->SetFolders({Root + "lib/"});
    EXPECT_EQ(Names(Root + "lib/util.js"), (std::vector<std::string>{"./deep/x", "./util"}));
    // Without an active project there is nothing to search: the result is false and the entries
    // are not marked as file names.
    SetActiveProject(nullptr);
    IPtr<ILangsFileItems> items = JsItems(Root + "app.js");
    TCodeCompletionRec request;
    EXPECT_FALSE(Data(items)->FillModuleNames(request, Root));
    EXPECT_FALSE(request.FileEntries);
}

}  // namespace
