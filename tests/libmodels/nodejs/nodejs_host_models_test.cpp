// The Node.js models over real fills (recorded trees) of Node.js files and of declaration files in
// the typings folder: require calls typed as the required module's exports, module names inside
// require's first argument, module.require and module-level this, util's inherits, connect's
// merge and amdefine's define.
#include "libmodels/nodejs/nodejs_host_models.h"

#include <gtest/gtest.h>

#include "codemodel/caret/call_params.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/items/member_access_paths.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/scanners/caret_context.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/nodejs/node_environment.h"
#include "parsers/support/js_fill_fixture.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class NodeJsHostModelsTest : public test::JsFillTest {
protected:
    void SetUp() override {
        // Comes first, since the lines below already use the temporary folder and the environment
        // of the base fixture.
        JsFillTest::SetUp();
        // The all-users folders inside the test's folder (the Node data folder is made there when it can be).
        Env.Set("XDG_DATA_DIRS", Tmp.Path() + "/common");
        // Dropped after the variable is set, so that the typings folder asked for below is worked
        // out from the test's folders.
        ResetUserDataFolderCache();
        ResetNodeEnvironment();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        // An empty function, so a change of the environment starts no reparse while a test is
        // looking at items.
        NodeEnvironmentHooks().ReparseNodeFiles = [] {};
        RegisterNodeJsLibs();
        Typings = TNodeJsLib::GetTypingsFolder();
        fs::create_directories(Typings);
        for (const char* n : {"nodejs_host.d.ts", "nodejs_globals.d.ts", "fs.d.ts", "util.d.ts"}) Place(n, Typings);
        Src = Tmp.Path() + "/P/src/";
        fs::create_directories(Src);
        test::WriteText(Tmp.Path() + "/P/package.json", "{}");
        // The two scripts lie side by side, which is why "./node_mod" can be required from
        // node_main.js.
        for (const char* n : {"node_main.js", "node_mod.js"}) Place(n, Src);
    }
    void TearDown() override {
        JsFillTest::TearDown();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        ResetNodeEnvironment();
        ResetUserDataFolderCache();
    }
    // The folder must end in a slash, because the file name is appended to it directly.
    void Place(const std::string& name, const std::string& folder) {
        fs::create_directories(folder);
        test::WriteText(folder + name, test::ReadText(test::TreeFixtureDir() + name));
    }
    // The cache's model of FileName, parsed as a Node.js file.
    IPtr<ILangsFileItems> Parse(const std::string& fileName) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(fileName, 0, file);
        EXPECT_TRUE(file) << fileName;
        // EXPECT_TRUE records a failure but carries on, so a null file has to be turned away here;
        // callers assert on the result.
        if (!file) return nullptr;
        Files.push_back(file);
        // The host kind has to be set before the parse for the file to be parsed as a Node.js
        // file.
        file->SetHostKind(4);
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr)) << fileName;
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    // Builds the caret state as if statement had just been typed and ended at pos. The text is not
    // put into the source; it is given as the current line only.
    std::unique_ptr<TLangsItemInfo> At(const IPtr<ILangsFileItems>& items, int32_t pos, const std::string& statement) {
        auto ii = std::make_unique<TLangsItemInfo>();
        ii->SetFileItems(items);
        ii->MoveTo(pos);
        ii->LineText = statement;
        // Line start and caret column must fit together: with pos 500 and "m." the line starts at
        // 498 and the caret stands in column 2, which is 500 again.
        ii->LineStart = pos - int32_t(statement.size());
        ii->CaretCol = int32_t(statement.size());
        ClearDefInfo(ii->DefInfo);
        // Comes last, as it works on the line and caret fields filled in above.
        ScanCaretContext(*ii);
        return ii;
    }
    // Returns the names completion would offer after statement, with the caret at the end of the
    // file.
    std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, const std::string& statement) {
        auto ii = At(items, int32_t(items->GetSourceText().size()), statement);
        TCodeCompletionRec request;
        FillResolverCompletion(*ii, request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // Searches below one parent item and turns "not found" into -1, so a caller can simply compare
    // with 0.
    static int32_t FindIn(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent) {
        int32_t index = -1;
        return items->FindItem(name, true, index, parent) ? index : -1;
    }

    std::string Typings, Src;
};

TEST_F(NodeJsHostModelsTest, RequireCallsStandForTheModulesExports) {
    // The host declarations come first: the checks on the module file below compare against this
    // very object and its require item.
    IPtr<ILangsFileItems> host = Parse(NodeJsHostTypingsFile());
    ASSERT_TRUE(host);
    auto* hostData = dynamic_cast<TNodeJsGlobalLibData*>(host->GetLibData());
    ASSERT_TRUE(hostData) << "the host declarations are served by the host model";
    ASSERT_TRUE(host->IsValidIndex(hostData->RequireIndex));
    // Parsing the declarations alone must leave this flag off.
    EXPECT_FALSE(hostData->Enabled);

    // The files of a Node.js project are Node.js files: the required module is one too.
    {
        IPtr<ILangsFile> mod;
        GetLangsFilesList()->GetFile(Src + "node_mod.js", 0, mod);
        Files.push_back(mod);
        // Only the kind is set here; the file is not parsed by the test, so its exports have to be
        // fetched when completion asks for them.
        mod->SetHostKind(4);
    }
    IPtr<ILangsFileItems> items = Parse(Src + "node_main.js");
    ASSERT_TRUE(items);
    // The cast doubles as the check that the Node.js model was chosen; the message names the model
    // and host kind found instead.
    auto* data = dynamic_cast<TNodeJsLibData*>(items->GetLibData());
    ASSERT_TRUE(data) << (items->GetLib() ? typeid(*items->GetLib()).name() : "none") << " host "
                      << int(items->GetFile()->GetHostKind());
    // module.require is the host's require; module-level this is module.exports.
    int32_t require = FindIn(items, "require", data->ModuleIndexItem);
    ASSERT_GE(require, 0);
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    ASSERT_TRUE(GetAliasTarget(*items->GetItem(require), target, targetItems));
    // Compares the objects themselves: the alias has to lead to the cached host items, not to a
    // second parse of the same file. The index then picks out require.
    EXPECT_EQ(targetItems.get(), host.get());
    EXPECT_EQ(target->Index, hostData->RequireIndex);
    EXPECT_GE(FindIn(items, "gamma", data->ModuleExportsIndex), 0) << "this.gamma is a member of module.exports";

    // require("./node_mod"). and require("fs"). list the modules' exports.
    std::vector<std::string> names = Complete(items, "require(\"./node_mod\").");
    EXPECT_TRUE(Has(names, "alpha")) << testing::PrintToString(names);
    EXPECT_TRUE(Has(names, "beta"));
    // A core module has no script in the project; its exports come from fs.d.ts in the typings
    // folder.
    names = Complete(items, "require(\"fs\").");
    EXPECT_TRUE(Has(names, "readFileSync")) << testing::PrintToString(names);
    // The variable bound to a required module lists its exports too.
    names = Complete(items, "m.");
    EXPECT_TRUE(Has(names, "alpha")) << testing::PrintToString(names);
    // A module that resolves to nothing gives no special answer.
    names = Complete(items, "require(\"./nothing\").");
    // alpha was offered just before, so this also shows that an earlier module's exports do not
    // stick to a call that fails to resolve.
    EXPECT_FALSE(Has(names, "alpha"));

    // The call as an alias item of the module file.
    auto ii = At(items, int32_t(items->GetSourceText().size()), "require(\"./node_mod\").");
    // The path is rebuilt by hand as a single call segment, so that the model's method can be
    // tried without the resolver that normally leads to it.
    ii->Path->Clear(true);
    ii->Path->InsertSegment("require", "(\"./node_mod\")", -1, '(');
    SetItemRef(*ii->CurLocate, hostData->RequireIndex, host, 0);
    // Ties the located require item to segment 0, the one that carries the argument text.
    ii->CurLocate->SegmentIndex = 0;
    TLangsVarInfRec call;
    ASSERT_TRUE(host->GetLib()->GetCallTargetItem(*ii, call));
    EXPECT_EQ(call.Kind, ikAlias);
    // The alias holds the full file name the argument resolved to, while the type name keeps the
    // argument as written, without its quotes.
    EXPECT_EQ(call.Alias().AliasText, Src + "node_mod.js");
    EXPECT_EQ(call.TypeName, "./node_mod");
}

TEST_F(NodeJsHostModelsTest, ModuleNamesInsideRequiresFirstArgument) {
    // The result is not needed; the call loads the host declarations that require is found in.
    Parse(NodeJsHostTypingsFile());
    IPtr<ILangsFileItems> items = Parse(Src + "node_main.js");
    ASSERT_TRUE(items);
    const int32_t end = int32_t(items->GetSourceText().size());
    // Both statements stop inside an open string, as they would while a name is being typed.
    for (const std::string& statement : {std::string("require(\"./"), std::string("require.resolve(\"")}) {
        auto ii = At(items, end, statement);
        FindCallParamsAtCaret(*ii, true, false);
        // All three low bits must be set together; a comparison with zero would pass with just one
        // of them.
        EXPECT_EQ(ii->Flags & 0x7, 0x7u) << statement;
    }
    auto second = At(items, end, "require(\"fs\", \"");
    FindCallParamsAtCaret(*second, true, false);
    // Fails only if both bits of 0x6 are set; one of them alone is allowed here.
    EXPECT_NE(second->Flags & 0x6, 0x6u) << "not inside a second argument";
}

TEST_F(NodeJsHostModelsTest, SpecialItemsOfCoreModulesConnectAndAmdefine) {
    IPtr<ILangsFileItems> util = Parse(Typings + "util.d.ts");
    ASSERT_TRUE(util);
    auto* utilData = dynamic_cast<TNodeJsInternalLibData*>(util->GetLibData());
    ASSERT_TRUE(utilData);
    // The index is checked before it is used, because -1 stands for "no such item", as the fs.d.ts
    // check below shows.
    ASSERT_TRUE(util->IsValidIndex(utilData->InheritsIndex));
    EXPECT_EQ(util->GetItem(utilData->InheritsIndex)->Name, "inherits");
    EXPECT_EQ(util->GetItem(utilData->InheritsIndex)->Kind, ikFunction);
    TLangsItemInfo ii;
    ii.SetFileItems(util);
    // Puts the caret state on the inherits item directly; no text has to be scanned for this
    // check.
    SetItemRef(*ii.CurLocate, utilData->InheritsIndex, util, 0);
    uint8_t kind = 0;
    EXPECT_TRUE(utilData->GetSpecialContext(ii, 0, kind));
    // kind started at 0, so the 4 was written by the call.
    EXPECT_EQ(kind, 4);
    IPtr<ILangsFileItems> fsItems = Parse(Typings + "fs.d.ts");
    auto* fsData = dynamic_cast<TNodeJsInternalLibData*>(fsItems->GetLibData());
    ASSERT_TRUE(fsData);
    EXPECT_EQ(fsData->InheritsIndex, -1) << "only util.d.ts gets inherits";

    // The path matters: the special model is expected for lib/utils.js inside a package folder
    // named connect, and both files have to be there before the parse.
    const std::string connect = Tmp.Path() + "/P/node_modules/connect/";
    Place("utils.js", connect + "lib/");
    test::WriteText(connect + "package.json", "{}");
    IPtr<ILangsFileItems> utils = Parse(connect + "lib/utils.js");
    auto* utilsData = dynamic_cast<TNodeJsConnectUtilLibData*>(utils->GetLibData());
    ASSERT_TRUE(utilsData) << (utils->GetLib() ? typeid(*utils->GetLib()).name() : "none");
    ASSERT_TRUE(utils->IsValidIndex(utilsData->MergeIndex));
    EXPECT_EQ(utils->GetItem(utilsData->MergeIndex)->Name, "merge");

    const std::string amd = Tmp.Path() + "/P/node_modules/amdefine/";
    Place("amdefine.js", amd);
    test::WriteText(amd + "package.json", "{}");
    IPtr<ILangsFileItems> amdItems = Parse(amd + "amdefine.js");
    // Here the index is kept in the library object itself, not in its per-file data, so the cast
    // is on GetLib.
    auto* amdLib = dynamic_cast<TNodeJsSpecialFuncsLib*>(amdItems->GetLib());
    ASSERT_TRUE(amdLib);
    ASSERT_TRUE(amdItems->IsValidIndex(amdLib->DefineIndex));
    EXPECT_EQ(amdItems->GetItem(amdLib->DefineIndex)->Name, "define");
    TLangsItemInfo call;
    call.SetFileItems(amdItems);
    SetItemRef(*call.CurLocate, amdLib->DefineIndex, amdItems, 0);
    // kind still holds the value from the inherits check, so only the returned bool says anything
    // here.
    EXPECT_TRUE(amdLib->ResolveSpecialCall(call, 0, kind));
}

}  // namespace
}  // namespace orvik
