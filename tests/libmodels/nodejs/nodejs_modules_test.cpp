// The Node.js model's side of the project: the cached list of installed packages kept fresh by a
// real folder watch, the module-names and resolve-module events, the module-name listing over the
// project's folders, the choice of model per file and the module initialisation.
#include "libmodels/nodejs/nodejs_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "codemodel/completion/completion_request.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/registries/file_helpers.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_host_models.h"
#include "parsers/support/js_fill_fixture.h"
#include "support/tree_watcher.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class NodeJsModulesTest : public test::JsFillTest {
protected:
    void SetUp() override {
        JsFillTest::SetUp();
        P = Tmp.Path() + "/P/";
        for (const char* f : {"package.json", "node_modules/lodash/package.json", "node_modules/lodash/a.js",
                              "node_modules/lodash/b.js", "node_modules/@types/node/package.json",
                              "node_modules/lib/x.js", "src/main.js", "src/b.js", "lib/c.js"})
            Write(P + f, "{}");
        // The all-users folders inside the test's folder (the Node data folder is made there when it can be).
        Env.Set("XDG_DATA_DIRS", Tmp.Path() + "/common");
        ResetUserDataFolderCache();
        ResetNodeEnvironment();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        NodeEnvironmentHooks().ReparseNodeFiles = [] {};
        NodeEnvironmentHooks().WatchFolderTree = [this](const std::string& folder, std::function<void()> changed) {
            return Watcher.Watch(folder, std::move(changed));
        };
        NodeEnvironmentHooks().UnwatchFolderTree = [this](int id) { Watcher.Unwatch(id); };
        RegisterNodeJsLibs();
        Lib = GetNodeJsLib();
    }
    void TearDown() override {
        SetActiveProject(nullptr);
        JsFillTest::TearDown();
        // The model went with the code model: stale per-version folders went with it.
        for (const std::string& folder : PurgedFolders) EXPECT_FALSE(fs::exists(folder)) << folder;
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        ResetNodeEnvironment();
        ResetUserDataFolderCache();
    }
    static void Write(const std::string& name, const std::string& text) {
        fs::create_directories(fs::path(name).parent_path());
        test::WriteText(name, text);
    }
    void OpenProject() {
        auto project = std::make_shared<TProjectBase>();
        project->SetRootDir(P);
        SetActiveProject(project);
    }
    std::vector<std::string> ModuleNamesEventFor(const std::string& fileName) {
        TCodeCompletionRec request;
        request.FileName = fileName;
        FireAppEvent(LangsModuleNamesEvent(), &request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
        return names;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    // Waits (at most 10 s) for the watch to report a change.
    bool WaitForDrop() {
        for (int i = 0; i < 1000 && CheckFileExists(Lib->ModulesListFile()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !CheckFileExists(Lib->ModulesListFile());
    }

    std::string P;
    std::vector<std::string> PurgedFolders;
    test::TTreeWatcher Watcher;
    TNodeJsLib* Lib = nullptr;
};

TEST_F(NodeJsModulesTest, ModuleListCacheFollowsNodeModules) {
    // No project: the timer leaves the watch off and the events alone.
    FireAppEvent(32);
    EXPECT_FALSE(Lib->ModulesWatch());
    OpenProject();
    FireAppEvent(32);
    ASSERT_TRUE(Lib->ModulesWatch());
    ASSERT_TRUE(CheckFileExists(Lib->ModulesListFile()));
    EXPECT_EQ(Lib->ModulesListFile().rfind(GetAppTempFolder(), 0), 0u) << "in the private temporary folder";
    std::vector<std::string> names = ModuleNamesEventFor(P + "src/main.js");
    for (const char* n : {"lodash", "lodash/a", "lodash/b", "@types/node"}) EXPECT_TRUE(Has(names, n)) << n;
    EXPECT_FALSE(Has(names, "lib"));
    EXPECT_EQ(Watcher.Count(), 1);

    // A package added on disk deletes the list; the next request builds it again.
    Write(P + "node_modules/express/package.json", "{}");
    ASSERT_TRUE(WaitForDrop());
    // The monitor stops on its own thread just after the list is deleted.
    for (int i = 0; i < 1000 && Watcher.Count() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Watcher.Count(), 0) << "the monitor stops with the list";
    names = ModuleNamesEventFor(P + "src/main.js");
    EXPECT_TRUE(Has(names, "express"));
    EXPECT_TRUE(CheckFileExists(Lib->ModulesListFile()));

    // A file of another package gets that package's names directly.
    Write(Tmp.Path() + "/Q/package.json", "{}");
    Write(Tmp.Path() + "/Q/node_modules/left-pad/package.json", "{}");
    names = ModuleNamesEventFor(Tmp.Path() + "/Q/index.js");
    EXPECT_TRUE(Has(names, "left-pad"));
    EXPECT_FALSE(Has(names, "lodash"));

    // Suspended: neither event is handled, and the timer turns the watch off.
    Lib->SuspendModulesWatch();
    EXPECT_TRUE(ModuleNamesEventFor(P + "src/main.js").empty());
    std::string file;
    Write(P + "only_here.js", "");
    EXPECT_FALSE(GetFileFromModule("only_here", Tmp.Path() + "/elsewhere", file));
    FireAppEvent(32);
    EXPECT_FALSE(Lib->ModulesWatch());
    Lib->ResumeModulesWatch();
    FireAppEvent(32);
    EXPECT_TRUE(Lib->ModulesWatch());
    EXPECT_TRUE(GetFileFromModule("only_here", Tmp.Path() + "/elsewhere", file));

    // Event 17 (registered once the settings are loaded) drops the list.
    FireAppEvent(10);
    ASSERT_TRUE(CheckFileExists(Lib->ModulesListFile()));
    FireAppEvent(17);
    EXPECT_FALSE(CheckFileExists(Lib->ModulesListFile()));
}

TEST_F(NodeJsModulesTest, ResolveModuleEventFallsBackToTheProjectFolders) {
    Write(P + "shared.js", "");
    OpenProject();
    FireAppEvent(32);
    std::string file;
    // Not reachable from the requiring file's folder, found in the project's folder.
    ASSERT_TRUE(GetFileFromModule("shared", Tmp.Path() + "/elsewhere", file));
    EXPECT_EQ(file, P + "shared.js");
    ASSERT_TRUE(GetFileFromModule("lodash/a", Tmp.Path() + "/elsewhere", file));
    EXPECT_EQ(file, P + "node_modules/lodash/a.js");
    EXPECT_FALSE(GetFileFromModule("missing", Tmp.Path() + "/elsewhere", file));
    // The data of a Node.js file do the same for an import name.
    IPtr<ILangsFile> outside = NewFile("outside.js");
    IPtr<ILangsFileItems> items = TILangsFileItems::Create(outside);
    items->AddLib(Lib, true);
    ASSERT_TRUE(items->GetLibData()->ResolveImportName("shared", file, Tmp.Path() + "/elsewhere"));
    EXPECT_EQ(file, P + "shared.js");
}

TEST_F(NodeJsModulesTest, ModuleNamesOfTheProjectOrTheFilesOwnFolder) {
    Write(P + "src/sub/x.js", "");
    Write(P + "src/sub/y.js", "");
    auto namesOf = [&](const std::string& fileName) {
        IPtr<ILangsFile> file = TILangsFile::Create(fileName);
        Files.push_back(file);
        IPtr<ILangsFileItems> items = TILangsFileItems::Create(file);
        items->AddLib(Lib, true);
        TCodeCompletionRec request;
        request.FileName = fileName;
        items->GetLibData()->FillModuleNames(request, GetFileDir(fileName));
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(request.List().Get(i));
        return names;
    };
    // Without a project and without package.json: the file's own folder.
    Write(Tmp.Path() + "/loose/a.js", "");
    Write(Tmp.Path() + "/loose/deeper/b.js", "");
    std::vector<std::string> names = namesOf(Tmp.Path() + "/loose/main.js");
    EXPECT_TRUE(Has(names, "./a"));
    EXPECT_TRUE(Has(names, "./deeper/b"));
    // With a project: its folders, as the file in src names them.
    Write(Tmp.Path() + "/other/package.json", "{}");
    Write(Tmp.Path() + "/other/o.js", "");
    OpenProject();
    names = namesOf(P + "src/main.js");
    for (const char* n : {"./b", "../lib/c", "./sub"}) EXPECT_TRUE(Has(names, n)) << n << testing::PrintToString(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "./sub"), 1);
    EXPECT_FALSE(Has(names, "../node_modules/lodash/a")) << "node_modules is left out of a Node.js file's listing";
    EXPECT_FALSE(Has(names, "../../other/o"));
}

TEST_F(NodeJsModulesTest, ModelChoiceAndModuleInitialisation) {
    const std::string typings = TNodeJsLib::GetTypingsFolder();
    EXPECT_EQ(typings, GetDataFolder() + "d.ts/node/");
    Write(typings + "util.d.ts", "");
    Write(P + "node_modules/connect/package.json", "{}");
    Write(P + "node_modules/connect/lib/utils.js", "");
    Write(P + "node_modules/connect/lib/other.js", "");
    Write(P + "node_modules/amdefine/package.json", "{}");
    Write(P + "node_modules/amdefine/amdefine.js", "");
    Write(Tmp.Path() + "/loose/amdefine.js", "");
    auto libOf = [&](const std::string& name) {
        IPtr<ILangsFile> file = TILangsFile::Create(name);
        Files.push_back(file);
        file->SetHostKind(4);
        return GetJsLibForFile(file);
    };
    EXPECT_TRUE(dynamic_cast<TNodeJsGlobalLib*>(libOf(NodeJsHostTypingsFile())));
    EXPECT_TRUE(dynamic_cast<TNodeJsInternalLib*>(libOf(typings + "util.d.ts")));
    EXPECT_TRUE(dynamic_cast<TNodeJsConnectUtilLib*>(libOf(P + "node_modules/connect/lib/utils.js")));
    auto* amd = dynamic_cast<TNodeJsSpecialFuncsLib*>(libOf(P + "node_modules/amdefine/amdefine.js"));
    ASSERT_TRUE(amd);
    EXPECT_TRUE(amd->AmDefine);
    for (const std::string& plain : {P + "node_modules/connect/lib/other.js", Tmp.Path() + "/loose/amdefine.js",
                                     P + "src/main.js"})
        EXPECT_EQ(typeid(*libOf(plain)), typeid(TNodeJsLib)) << plain;

    // The host files are Node.js definition files linked into every Node.js file.
    std::vector<std::string> globals = GetGlobalFilesList()->Locked()->ToArrayOfObject(IntToObj(4));
    EXPECT_EQ(globals, (std::vector<std::string>{NodeJsHostTypingsFile(), NodeJsGlobalsTypingsFile()}));
    IPtr<ILangsFile> host = TILangsFile::Create(NodeJsHostTypingsFile());
    Files.push_back(host);
    EXPECT_TRUE(host->GetDefinition());
    EXPECT_EQ(host->GetHostKind(), 4);
    EXPECT_EQ(host->GetDefinitionPriority(), 80);
    EXPECT_TRUE(host->HasFlag(16));
    IPtr<ILangsFile> glob = TILangsFile::Create(NodeJsGlobalsTypingsFile());
    Files.push_back(glob);
    EXPECT_EQ(glob->GetDefinitionPriority(), 0);
    // Files of the typings folder and of node_modules count as Node.js files.
    uint8_t kind = 0;
    ASSERT_TRUE(GetHostInfo()->GetHostKindForFile(typings + "util.d.ts", kind));
    EXPECT_EQ(kind, 4);
}

TEST_F(NodeJsModulesTest, StaleVersionFoldersArePurgedWithTheModel) {
    std::string data;
    GetNodeDataFolder(data);
    ASSERT_EQ(data.rfind(Tmp.Path(), 0), 0u) << data;
    // A folder without "exe.txt", and one whose program is gone.
    fs::create_directories(data + "v0.0.1");
    Write(data + "v0.0.2/exe.txt", Tmp.Path() + "/gone/node");
    PurgedFolders = {data + "v0.0.1", data + "v0.0.2"};
    EXPECT_TRUE(fs::exists(data + "v0.0.1"));
}

}  // namespace
}  // namespace orvik
