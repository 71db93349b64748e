// Per-file library data: sequence numbers, explorer groups, the enabled switch, "default" aliased
// into another store, and the search for the file behind a module name in real folders.
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/core/active_project.h"
#include "support/code_model_fixture.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orvik;
using namespace orvik::test;

namespace {

// Checks the data a store keeps for its file, and the search for the file that a module name
// stands for. The first tests work on stores in memory, where Prepared() adds the standard items
// that the export calls refer to by index. The module tests write real files under a temporary
// folder and make its "proj" folder the active project. Several of them start with a stale output
// name, to show that a failed search clears it. Project, project folder and working directory are
// shared state, which the tests change and have to put back.
int g_enabledChanged = 0;

class TCountingData : public TCustomLangLibData {
public:
    using TCustomLangLibData::TCustomLangLibData;
    // Counts how often the data is told of a change, which is not the same as how often SetEnabled
    // is called.
    void EnabledChanged() override { ++g_enabledChanged; }
};

class TCountingLib : public TCustomLangLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override {
        return std::make_unique<TCountingData>(items);
    }
};

class LibDataTest : public CodeModelTest {
protected:
    // A store of File prepared by the base model: root, "export", "default" and the holder.
    IPtr<ILangsFileItems> Prepared(const IPtr<ILangsFile>& file) {
        IPtr<ILangsFileItems> items = Items(file);
        TLangsItemInfo info;
        info.SetFileItems(items);
        // No model is attached here: the store is prepared by the one it already has.
        items->GetLib()->InitFileItems(info);
        return items;
    }
};

TEST_F(LibDataTest, NumberItemGrowsTheNumbersToTheItemCount) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/n.js"));
    for (int i = 0; i < 10; ++i) items->AddItem("v" + std::to_string(i), -1, nullptr, ikVar);
    TCustomLangLibData* data = items->GetLibData();
    // Three entries for ten items, so numbering item 8 has to extend the list. The 7 is larger
    // than the counter below, which puts item 0 after item 8 in the last check.
    data->SequenceNumbers = {7, 7, 7};
    // The counter holds the next number to give: item 8 gets 5 and leaves it at 6, which then goes
    // to "late".
    data->SequenceCounter = 5;
    data->NumberItem(8);
    EXPECT_EQ(data->SequenceNumbers.size(), size_t(10));
    EXPECT_EQ(data->SequenceNumbers[8], 5);
    EXPECT_EQ(data->SequenceNumbers[5], 0) << "new entries start at 0";
    EXPECT_EQ(data->SequenceCounter, 6);
    // While numbering runs, new items are numbered and ordered by their numbers.
    int32_t late = items->AddItem("late", -1, nullptr, ikVar);
    EXPECT_EQ(data->SequenceNumbers[size_t(late)], 6);
    TCustomLangLib* lib = items->GetLib();
    EXPECT_EQ(lib->CompareItemsBySequence(items.get(), late, 8), 1);
    // Item 3 was filled in with 0 when the list grew, so it comes before item 8 with its 5.
    EXPECT_EQ(lib->CompareItemsBySequence(items.get(), 3, 8), -1);
    EXPECT_EQ(lib->CompareItemsBySequence(items.get(), 0, 8), 1) << "7 after 5";
}

// An alias is grouped by the kind it links to and not as an alias: one that links to a function
// lands in -4, the same group as a function itself.
TEST_F(LibDataTest, ExplorerGroupsByEffectiveKind) {
    IPtr<ILangsFileItems> items = Items(NewFile("/nowhere/g.js"));
    TCustomLangLibData* data = items->GetLibData();
    struct Case {
        const char* what;
        uint8_t kind, linkKind;
        int32_t group;
    } cases[] = {
        {"an alias of a function", ikAlias, ikFunction, -4},
        {"a variable", ikVar, 0, -3},
        {"a function", ikFunction, 0, -4},
        {"a const", ikConst, 0, -6},
        {"a class", ikClass, 0, -5},
        {"an alias of a class", ikAlias, ikClass, -5},
    };
    for (const Case& c : cases) {
        TLangsVarInfRec rec;
        rec.Kind = c.kind;
        // Filled in for the other kinds too, with 0, where the group has to come from the kind
        // alone.
        rec.EditAlias().LinkKind = c.linkKind;
        EXPECT_EQ(data->GetItemCategory(rec), c.group) << c.what;
    }
}

TEST_F(LibDataTest, EnabledStaysOffForAFileWithFlag16) {
    IPtr<ILangsFile> plain = NewFile("/nowhere/e1.js");
    IPtr<ILangsFile> flagged = NewFile("/nowhere/e2.js");
    // The flag belongs to the file and is set before the data is asked to switch on, since
    // SetEnabled is what respects it.
    flagged->SetFlag(16, true);
    Items(plain)->AddLib(GetLangsLibList()->GetLib<TCountingLib>(), true);
    Items(flagged)->AddLib(GetLangsLibList()->GetLib<TCountingLib>(), true);
    // Reset after both models are attached, so that calls made while attaching are not counted.
    g_enabledChanged = 0;
    Items(flagged)->GetLibData()->SetEnabled(true);
    EXPECT_FALSE(Items(flagged)->GetLibData()->Enabled);
    EXPECT_EQ(g_enabledChanged, 0);
    Items(plain)->GetLibData()->SetEnabled(true);
    Items(plain)->GetLibData()->SetEnabled(true);  // no change: not told again
    EXPECT_TRUE(Items(plain)->GetLibData()->Enabled);
    EXPECT_EQ(g_enabledChanged, 1);
}

TEST_F(LibDataTest, DefaultAliasedIntoAnotherStoreGivesThatStoreAndIndex) {
    IPtr<ILangsFileItems> items = Prepared(NewFile("/nowhere/d1.js"));
    IPtr<ILangsFileItems> other = Items(NewFile("/nowhere/d2.js"));
    // Moves the target off the first place, so an index that was merely left at 0 cannot pass for
    // it.
    other->AddItem("pad", -1, nullptr, ikVar);
    int32_t target = other->AddItem("main", -1, nullptr, ikFunction);
    TCustomLangLibData* data = items->GetLibData();
    // No item has a negative index, so the check below proves that the call wrote a new value.
    int32_t index = -5;
    IPtr<ILangsFileItems> exportItems;
    EXPECT_FALSE(data->GetDefaultExport(index, exportItems)) << "\"default\" of kind 0";
    EXPECT_TRUE(data->LinkExportItem(target, other, true, true));
    ASSERT_TRUE(data->GetDefaultExport(index, exportItems));
    EXPECT_EQ(exportItems, other);
    EXPECT_EQ(index, target);
    EXPECT_EQ(items->GetItem(data->DefaultIndex)->Flags & 0x10000000, 0u) << "made visible";
    IPtr<ILangsFileItems> members;
    int32_t found;
    EXPECT_TRUE(data->FindExportMember("default", true, members, found));
    // The member found is the "default" item of this store. GetDefaultExport above follows the
    // alias instead and gives the target in the other store.
    EXPECT_EQ(found, data->DefaultIndex);
    // A target that is not there leaves "default" of kind 0.
    EXPECT_FALSE(data->LinkExportItem(99, other, true, false));
    EXPECT_FALSE(data->HasDefaultExport());
}

TEST_F(LibDataTest, ExportGlobalsMakesTheGlobalsTheExportMembers) {
    IPtr<ILangsFile> f = NewFile("/nowhere/x.js");
    IPtr<ILangsFileItems> items = Prepared(f);
    TCustomLangOpts* opts = CaseOpts();
    int32_t b = items->AddItem("beta", -1, opts, ikVar);
    // The leading underscore is what sets this item apart: it is global like the other two but has
    // to stay out of the exports.
    items->AddItem("_hidden", -1, opts, ikVar);
    int32_t a = items->AddItem("alpha", -1, opts, ikFunction);
    TCustomLangLibData* data = items->GetLibData();
    data->ExportGlobals(opts, true, true);
    TIntArray members;
    IPtr<ILangsFileItems> memberItems;
    ASSERT_TRUE(data->GetRootMembers(members, memberItems, true));
    EXPECT_EQ(memberItems, items);
    // Looked up by search because the order of the members is not part of what is checked.
    EXPECT_NE(std::find(members.begin(), members.end(), a), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), b), members.end());
    for (int32_t m : members) EXPECT_NE(items->GetItem(m)->Name, "_hidden");
    int32_t index;
    IPtr<ILangsFileItems> exportItems;
    ASSERT_TRUE(data->GetDefaultExport(index, exportItems)) << "\"default\" stands for \"export\"";
    EXPECT_EQ(index, data->ExportIndex);
}

// ---- module files ----

class TRootProject : public TProjectBase {
public:
    explicit TRootProject(std::string root) : FRoot(std::move(root)) {}
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    // The root is passed with its closing slash, so a sibling folder such as "/proj2/" does not
    // count as inside.
    bool ContainsFile(const std::string& fileName) override { return fileName.rfind(FRoot, 0) == 0; }
    std::string GetRootDir() override { return FRoot; }
    void SetModified(bool) override {}

private:
    std::string FRoot;
};

class ModuleFilesTest : public LibDataTest {
protected:
    void SetUp() override {
        // The closing slash matters twice: the project tests it as a prefix, and the tests append
        // file names to it directly.
        Root = Tmp.Path() + "/proj/";
        std::filesystem::create_directories(Root);
        SetActiveProjectDir(Root);
        SetActiveProject(std::make_shared<TRootProject>(Root));
    }
    void TearDown() override {
        LibDataTest::TearDown();
        // The active project is set outside the fixture object, so without this and the next call
        // the following test would still see it.
        SetActiveProject(nullptr);
        SetActiveProjectDir(std::string());
    }
    std::string Write(const std::string& rel, const std::string& text = "") {
        std::string name = Tmp.Path() + "/" + rel;
        // An output stream creates the file but not its folders, so these have to exist first.
        std::filesystem::create_directories(std::filesystem::path(name).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk when the name is returned.
        std::ofstream(name) << text;
        return name;
    }
    // The file does not have to exist on disk; its name alone tells where a search starts, as with
    // "/elsewhere/a.js".
    TCustomLangLibData* DataOf(const std::string& fileName) { return Items(NewFile(fileName))->GetLibData(); }

    TempDir Tmp;
    std::string Root;
};

TEST_F(ModuleFilesTest, DotSlashNamesAreNotLookedUp) {
    // These two files put something at either reading of the name, so the refusal comes from the
    // "./" and not from a missing file.
    Write("proj/node_modules/./x/./x.d.ts");
    Write("proj/node_modules/x/x.d.ts");
    std::string fileName = "stale";
    EXPECT_FALSE(FindNodeModuleTypings("./x", fileName, DataOf(Root + "a.js")));
    EXPECT_EQ(fileName, "");
}

TEST_F(ModuleFilesTest, TypingsUnderNodeModules) {
    // No package.json here: the typings are found because they carry the name of the module's
    // folder.
    std::string own = Write("proj/node_modules/own/own.d.ts");
    // The path in "types" is relative to the package's own folder, so the result is
    // node_modules/pkg/lib/pkg.d.ts.
    Write("proj/node_modules/pkg/package.json", R"({"name": "pkg", "types": "lib/pkg.d.ts"})");
    std::string pkg = Write("proj/node_modules/pkg/lib/pkg.d.ts");
    Write("proj/node_modules/both/package.json", R"({"typings": "t.d.ts", "types": "u.d.ts"})");
    std::string both = Write("proj/node_modules/both/t.d.ts");
    Write("proj/node_modules/both/u.d.ts");
    // Valid JSON but an array, so there are no named fields to read and the search has to go on
    // without them.
    Write("proj/node_modules/bad/package.json", "[1, 2]");
    std::string bad = Write("proj/node_modules/bad/index.d.ts");
    std::string typed = Write("proj/node_modules/@types/typed/index.d.ts");
    struct Case {
        const char* module;
        std::string file;  // where the lookup runs from
        std::string expected;
    } cases[] = {
        {"own", Root + "a.js", own},
        {"pkg", Root + "a.js", pkg},
        {"both", Root + "a.js", both},       // "typings" before "types"
        {"bad", Root + "a.js", bad},         // not an object: index.d.ts
        {"typed", Root + "a.js", typed},     // "@types" for a file under the project's root (flag 5)
        {"typed", "/elsewhere/a.js", ""},    // not for a file outside it
        {"missing", Root + "a.js", ""},
    };
    for (const Case& c : cases) {
        std::string fileName = "stale";
        // An empty expected name means the search has to fail, so one column gives both the return
        // value and the output.
        EXPECT_EQ(FindNodeModuleTypings(c.module, fileName, DataOf(c.file)), !c.expected.empty()) << c.module;
        EXPECT_EQ(fileName, c.expected) << c.module << " from " << c.file;
    }
}

TEST_F(ModuleFilesTest, RelativeModulesWithExtensionsAndDeclarations) {
    std::string base = Tmp.Path() + "/proj/src";
    std::string js = Write("proj/src/x.js");
    std::string dts = Write("proj/src/y.d.ts");
    std::string mjs = Write("proj/src/z.mjs");
    std::string exact = Write("proj/src/w.json");
    // The file lies in the same folder as the modules, which the check without a base folder
    // depends on.
    TCustomLangLibData* data = DataOf(base + "/main.js");
    // The extensions are set by hand so the results do not depend on what a model would supply.
    // For "./z" there is no z.js, and the further extension gives z.mjs.
    data->DefaultExt = ".js";
    data->ExtraExts = {".mjs"};
    struct Case {
        const char* module;
        std::string expected;
    } cases[] = {
        {"./x", js},       // DefaultExt appended
        {"./y", dts},      // only the declaration file exists
        {"./z", mjs},      // a further extension
        {"./w.json", exact},
        {"./none", ""},
    };
    for (const Case& c : cases) {
        std::string fileName = "stale";
        EXPECT_EQ(data->ResolveModuleFile(c.module, fileName, base), !c.expected.empty()) << c.module;
        EXPECT_EQ(fileName, c.expected) << c.module;
    }
    // Without a base folder the folder of the data's file is taken.
    std::string fileName;
    EXPECT_TRUE(data->ResolveModuleFile("./x", fileName, ""));
    EXPECT_EQ(fileName, js);
}

TEST_F(ModuleFilesTest, WithoutAProjectNodeModulesOfTheCurrentFolderAreNotUsed) {
    // A file that would be found if the search fell back to a node_modules folder relative to the
    // working directory.
    Write("cwd/node_modules/q/q.d.ts");
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir((Tmp.Path() + "/cwd").c_str()), 0);
    // SetUp made a project active, so it is taken away again together with its folder.
    SetActiveProject(nullptr);
    SetActiveProjectDir(std::string());
    std::string fileName;
    bool found = FindNodeModuleTypings("q", fileName, DataOf("/elsewhere/a.js"));
    // The working directory belongs to the whole process. It is restored before the result is
    // checked, so a failed check cannot leave later tests in the wrong folder.
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(fileName, "");
}

TEST_F(ModuleFilesTest, FilesInAFolder) {
    std::string dir = Tmp.Path() + "/proj/lib";
    std::string a = Write("proj/lib/a.js");
    std::string b = Write("proj/lib/b.ts");
    TCustomLangLibData* data = DataOf(Root + "main.js");
    data->DefaultExt = ".js";
    data->ExtraExts = {".ts"};
    std::string fileName;
    // The name has no extension: "a" becomes a.js through DefaultExt, and "b" becomes b.ts through
    // the further extension.
    EXPECT_TRUE(data->FindModuleInFolder("a", dir, fileName));
    EXPECT_EQ(fileName, a);
    EXPECT_TRUE(data->FindModuleInFolder("b", dir, fileName));
    EXPECT_EQ(fileName, b);
    // An extension already in the name is not exchanged for another: a.js exists, yet asking for
    // "a.ts" fails and clears the name left by the search before.
    EXPECT_FALSE(data->FindModuleInFolder("a.ts", dir, fileName));
    EXPECT_EQ(fileName, "");
}

}  // namespace
