// The CommonJS and Node.js models on files filled by the syntax-tree reader (recorded trees): the
// module globals, what a module exports, typings of bare names and module names.
#include "libmodels/nodejs/nodejs_model.h"

#include <gtest/gtest.h>

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/parsing/parse_requests.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/nodejs/commonjs_resolve.h"
#include "libmodels/nodejs/node_environment.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {
namespace {

// Fills files from recorded trees with a chosen library attached. FillWith prepares and fills,
// Data reaches the library's own indexes such as ModuleExportsIndex, and Item finds members below
// an item.
class CommonJsModelTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        Env.Set("XDG_DATA_DIRS", Tmp.Path() + "/common");
        // The data folder is cached, so the changed variable takes effect only after this reset.
        ResetUserDataFolderCache();
        RegisterNodeJsLibs();
    }
    void TearDown() override {
        JsFillTest::TearDown();
        // Environment and folder caches are cleared after the base class is done, so the next test
        // does not meet paths from this one's temporary folder.
        ResetNodeEnvironment();
        ResetUserDataFolderCache();
    }
    // Attaches TLib to the file's current items and sets lfReuseJsLibrary before the fill. Tests
    // read the items that FillFile returns, not the ones prepared here.
    template <class TLib>
    IPtr<ILangsFileItems> FillWith(const std::string& name) {
        IPtr<ILangsFile> file = NewFile(name);
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        current->AddLib(GetLangsLibList()->GetLib<TLib>(), true);
        file->SetFlag(lfReuseJsLibrary, true);
        return FillFile(file, std::string());
    }
    // Name and parent must both match, so a member of the same name under another item is not
    // taken. Returns null when there is none.
    const TLangsVarInfRec* Item(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent) {
        for (int32_t i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name && items->GetItem(i)->ParentIndex == parent) return items->GetItem(i);
        return nullptr;
    }
    // Null when the items carry data of another kind, which is why callers assert the result
    // before using it.
    TCommonJsLibData* Data(const IPtr<ILangsFileItems>& items) {
        return dynamic_cast<TCommonJsLibData*>(items->GetLibData());
    }
};

TEST_F(CommonJsModelTest, ModuleGlobalsAndExports) {
    // Never assigning module.exports keeps module and exports out of the code explorer.
    IPtr<ILangsFileItems> plain = FillWith<TCommonJsLib>("cjs_plain.js");
    TCommonJsLibData* d = Data(plain);
    // On failure the message names the actual library and data types.
    ASSERT_TRUE(d) << (plain->GetLib() ? typeid(*plain->GetLib()).name() : "no lib") << " "
                   << (plain->GetLibData() ? typeid(*plain->GetLibData()).name() : "no data");
    // The index is verified before it is used to fetch the item.
    ASSERT_TRUE(plain->IsValidIndex(d->ModuleIndexItem));
    EXPECT_TRUE(plain->GetItem(d->ModuleIndexItem)->Flags & 0x8000000);
    EXPECT_TRUE(plain->GetItem(d->ExportsIndex)->Flags & 0x8000000);

    // module.exports = { a, _b }: _b is no longer private, and the module's export is that value.
    IPtr<ILangsFileItems> items = FillWith<TCommonJsLib>("cjs_exports.js");
    d = Data(items);
    ASSERT_TRUE(d);
    const TLangsVarInfRec* exp = items->GetItem(d->ModuleExportsIndex);
    EXPECT_FALSE(exp->Flags & 0x8000000);
    // Without this flag the loop would pass silently if no property "_b" existed.
    bool sawB = false;
    for (int32_t i = 0; i < items->Count(); ++i) {
        const TLangsVarInfRec* r = items->GetItem(i);
        if (r->Name == "_b" && r->Kind == ikProperty) {
            sawB = true;
            EXPECT_FALSE(r->Flags & 0x8000) << "exported members are not private";
        }
    }
    EXPECT_TRUE(sawB);
    // Once module.exports has been assigned, the flag that the plain file has on module is clear.
    EXPECT_FALSE(items->GetItem(d->ModuleIndexItem)->Flags & 0x8000000);

    // exports.x and module.exports.y reach the same item.
    IPtr<ILangsFileItems> both = FillWith<TCommonJsLib>("cjs_both.js");
    d = Data(both);
    ASSERT_TRUE(d);
    // Looking below ModuleExportsIndex, and not below the exports item, is what shows that both
    // spellings share one target.
    EXPECT_TRUE(Item(both, "x", d->ModuleExportsIndex)) << "exports.x is a member of module.exports";
    EXPECT_TRUE(Item(both, "y", d->ModuleExportsIndex));
}

TEST_F(CommonJsModelTest, NodeJsTypingsAndModuleNames) {
    // The typings are written to the data folder in use for this test, so the core modules known
    // here are the ones created below.
    const std::string typings = GetDataFolder() + "d.ts/node/";
    std::filesystem::create_directories(typings);
    test::WriteText(typings + "fs.d.ts", "export function readFileSync(p: string): string;\n");
    test::WriteText(typings + "child_process.d.ts", "\n");
    auto* node = GetLangsLibList()->GetLib<TNodeJsLib>();
    std::string file;
    std::filesystem::create_directories(Tmp.Path() + "/P/src");
    test::WriteText(Tmp.Path() + "/P/package.json", "{}");
    test::WriteText(Tmp.Path() + "/P/src/util.js", "");
    test::WriteText(Tmp.Path() + "/P/src/b.js", "");
    // "fs" resolves to its typings although the requiring folder has no such file. The third
    // argument is the folder of the requiring file.
    EXPECT_TRUE(node->ResolveRequire("fs", file, Tmp.Path() + "/P/src"));
    EXPECT_EQ(file, typings + "fs.d.ts");
    // The plain CommonJS model takes util.js beside the requiring file.
    EXPECT_TRUE(GetLangsLibList()->GetLib<TCommonJsLib>()->ResolveRequire("util", file, Tmp.Path() + "/P/src"));
    EXPECT_EQ(file, Tmp.Path() + "/P/src/util.js");
    std::string name;
    EXPECT_TRUE(node->ResolveModuleName("module.exports.parse", name, TILangsFile::Create(Tmp.Path() + "/P/src/util.js")));
    // "module.exports" is replaced by the file's base name and joined to the member with an
    // underscore: util.js and "parse" give "util_parse".
    EXPECT_EQ(name, "util_parse");
    // Module names of a Node.js file: the project's scripts and the core modules.
    IPtr<ILangsFile> main = TILangsFile::Create(Tmp.Path() + "/P/src/main.js");
    Files.push_back(main);
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(main);
    items->AddLib(node, true);
    // Adding the library has created the matching data object, which is what lists the module
    // names.
    auto* data = dynamic_cast<TNodeJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data);
    TCodeCompletionRec request;
    request.FileName = Tmp.Path() + "/P/src/main.js";
    // Scripts are offered relative to the given folder and without extension, "./b" for src/b.js;
    // core modules by bare name, taken from the typings.
    ASSERT_TRUE(data->FillModuleNames(request, Tmp.Path() + "/P/src"));
    std::vector<std::string> names;
    for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
    // Only presence is checked, so the order is free and further names may be listed.
    for (const char* n : {"./b", "./util", "fs", "child_process"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n << testing::PrintToString(names);
    EXPECT_TRUE(request.Handled);
}

TEST_F(CommonJsModelTest, RequiredModuleStandsForItsExports) {
    std::filesystem::create_directories(Tmp.Path() + "/src");
    std::vector<IPtr<ILangsFile>> cached;
    for (const char* name : {"cjs_exports.js", "cjs_req.js"}) {
        // The sources are copied side by side into one real folder, so that the second file can
        // find the first by a relative path.
        test::WriteText(Tmp.Path() + "/src/" + name, test::ReadText(test::TreeFixtureDir() + name));
        IPtr<ILangsFile> file;
        // Both files come from the shared files list, so the module reached through require is the
        // same object as the one held here.
        GetLangsFilesList()->GetFile(Tmp.Path() + "/src/" + name, 0, file);
        ASSERT_TRUE(file);
        Files.push_back(file);
        IPtr<ILangsFileItems> current;
        file->GetItems(current);
        current->AddLib(GetLangsLibList()->GetLib<TCommonJsLib>(), true);
        file->SetFlag(lfReuseJsLibrary, true);
        cached.push_back(file);
    }
    // Only the requiring file is parsed explicitly; the items of the exporting file are
    // nevertheless expected to hold its members below.
    ASSERT_TRUE(ParseFileItems(cached[1], prPriorityEditor, nullptr, nullptr));
    IPtr<ILangsFileItems> items, module;
    cached[1]->GetItems(items);
    cached[0]->GetItems(module);
    // "m" is searched below the module item, where this file's own variables stand.
    const TLangsVarInfRec* m = Item(items, "m", Data(items)->ModuleIndex);
    ASSERT_TRUE(m);
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    ASSERT_TRUE(GetAliasTarget(*m, target, targetItems));
    // Compares identity, not content: the alias must lead into the other file's items.
    EXPECT_EQ(targetItems.get(), module.get());
    EXPECT_EQ(target->Index, Data(module)->ModuleExportsIndex) << "m stands for the module's module.exports";
    // The members are found under the alias target, so completing on "m" can reach them, "_b"
    // included.
    EXPECT_TRUE(Item(module, "a", target->Index));
    EXPECT_TRUE(Item(module, "_b", target->Index));
}

}  // namespace
}  // namespace orvik
