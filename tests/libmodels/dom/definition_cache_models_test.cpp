// The definition files beside the program kept between runs: completion after document.,
// document.body., window.location. and require("fs"). is the same from a start that reads the
// cache as from a first start that parses, also right after such a start, when the background
// fill of a blank script has left the definition files' models for the completion to load; a definition file changed by one byte is parsed again
// and its new member listed while the others come from the cache; truncated, zeroed and foreign
// entries are logged and rebuilt; two programs starting at once on an empty cache both complete
// right and leave one valid entry per file. The definition files are the ones the build generates,
// parsed by the built program as the parser tool.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codemodel/cache/definition_cache.h"
#include "codemodel/registries/definition_files.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/listing/completion_filling.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/scanners/caret_context.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/loaders/loader_fixture.h"
#include "libmodels/markup/dm_html.h"
#include "libmodels/nodejs/node_environment.h"
#include "libmodels/nodejs/nodejs_host_models.h"
#include "libmodels/nodejs/nodejs_model.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/support/tool_process_fixture.h"

extern char** environ;

namespace orvik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedEnv = "ORVIK_DEFCACHE_SHARED";  // a child's shared program and cache folders
constexpr const char* kOutEnv = "ORVIK_DEFCACHE_OUT";        // where a child writes what it completed

// The completions the table asks for, each with names it must offer.
struct TCase {
    const char* Key;
    const char* Statement;
    std::vector<const char*> Offered;
};
const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {"page", "document.", {"getElementById", "createElement", "body", "location"}},
        {"page", "document.body.", {"appendChild", "innerHTML", "style"}},
        {"page", "window.location.", {"href", "reload", "assign"}},
        {"node", "require(\"fs\").", {"readFileSync", "existsSync", "createReadStream"}},
    };
    return cases;
}

// The definition files the cases fill, relative to the data folder.
const std::vector<std::string>& DefinitionFiles() {
    static const std::vector<std::string> files = {"EcmaScript.js", "DOM.js", "HTML.js", "d.ts/node/nodejs_host.d.ts",
                                                   "d.ts/node/nodejs_globals.d.ts", "d.ts/node/fs.d.ts"};
    return files;
}

// Copies the generated definition files and the tag tables into Data.
void SeedDataFolder(const std::string& data) {
    fs::create_directories(data);
    for (const char* name : {"EcmaScript.js", "DOM.js", "HTML.js"})
        fs::copy_file(std::string(ORVIK_BINARY_DIR) + "/data/" + name, data + name, fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(std::string(ORVIK_SOURCE_DIR) + "/data")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".dbf" &&
            (name.rfind("Tags", 0) == 0 || name.rfind("Params", 0) == 0 || name.rfind("Values", 0) == 0))
            fs::copy_file(entry.path(), data + name, fs::copy_options::overwrite_existing);
    }
    fs::create_directories(data + "d.ts/node");
    fs::copy(std::string(ORVIK_BINARY_DIR) + "/data/d.ts/node", data + "d.ts/node",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

class DefinitionCacheModelsTest : public test::LoaderTest {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    // The folder that holds the program and the cache: the test's own, or the one a parent test
    // shares with its children.
    std::string Base() {
        const char* shared = std::getenv(kSharedEnv);
        return shared && *shared ? std::string(shared) : Tmp.Path();
    }
    // A start of the program's code model and models, on the cache of Base().
    void Start() {
        LoaderTest::SetUp();
        Env.Set("XDG_CACHE_HOME", Base() + "/cache");
        SetProgramFolder(Base() + "/prog");
        if (!std::getenv(kSharedEnv)) {
            // The fixture's start wrote a small EcmaScript.js over the generated one.
            if (Seeded)
                fs::copy_file(std::string(ORVIK_BINARY_DIR) + "/data/EcmaScript.js", GetDataFolder() + "EcmaScript.js",
                              fs::copy_options::overwrite_existing);
            else
                SeedDataFolder(GetDataFolder());
            Seeded = true;
        }
        ResetUserDataFolderCache();
        ResetNodeEnvironment();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        NodeEnvironmentHooks().ReparseNodeFiles = [] {};
        RegisterNodeJsLibs();
        RegisterMarkupModels();
        OpenProject();
        Logged.clear();
        SetErrorLogHook([this](const std::string& text) { Logged.push_back(text); });
        SetDefinitionModelsLoadingHook([this](bool loading) {
            if (loading) ++Loading;
        });
        ResetDefinitionCacheCounts();
    }
    void Stop() {
        SetErrorLogHook(nullptr);
        SetDefinitionModelsLoadingHook(nullptr);
        LoaderTest::TearDown();
        FinalizeMarkupModels();
        FreeDmHtml();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        ResetNodeEnvironment();
        ResetUserDataFolderCache();
    }
    void Restart() {
        Stop();
        Start();
    }

    IPtr<ILangsFileItems> ParseNode(const std::string& path) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(path, 0, file);
        EXPECT_TRUE(file) << path;
        if (!file) return nullptr;
        Files.push_back(file);
        file->SetHostKind(4);
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr)) << path;
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    static std::vector<std::string> Complete(const IPtr<ILangsFileItems>& items, const std::string& statement) {
        const int32_t pos = int32_t(items->GetSourceText().size());
        TLangsItemInfo ii;
        ii.SetFileItems(items);
        ii.MoveTo(pos);
        ii.LineText = statement;
        ii.LineStart = pos - int32_t(statement.size());
        ii.CaretCol = int32_t(statement.size());
        ClearDefInfo(ii.DefInfo);
        ScanCaretContext(ii);
        TCodeCompletionRec request;
        FillResolverCompletion(ii, request);
        std::vector<std::string> names;
        for (int i = 0; i < request.List().Count(); ++i) names.push_back(GetCompletionItemName(request.List().Get(i)));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Every case's list, as a start of the program gives it: a page script of the project and a
    // Node.js file that linked the host declarations.
    std::map<std::string, std::vector<std::string>> CompleteAll() {
        std::map<std::string, std::vector<std::string>> lists;
        IPtr<ILangsFileItems> page = Parse(Write("app.js", "var n = 1;\n"));
        ParseNode(NodeJsHostTypingsFile());
        ParseNode(NodeJsGlobalsTypingsFile());
        IPtr<ILangsFileItems> node = ParseNode(Write("server/main.js", "var fs = require(\"fs\");\n"));
        EXPECT_TRUE(page && node);
        if (!page || !node) return lists;
        for (const TCase& c : Cases()) lists[c.Statement] = Complete(std::string(c.Key) == "page" ? page : node, c.Statement);
        return lists;
    }
    // A fill on a thread that stands for the definitions check, as the window fills the document
    // of its start when it is first idle.
    static bool FillInBackground(const IPtr<ILangsFile>& file) {
        std::atomic<bool> done{false}, ok{false};
        RunAnonymousThread(
            [&](TAnonymousThread* thread, void*) {
                SetCheckDefsThread(thread);
                ok = ParseFileItems(file, 0, thread, nullptr);
                SetCheckDefsThread(nullptr);
                done = true;
            },
            nullptr, true, false);
        EXPECT_TRUE(test::PumpUntil([&] { return done.load(); }, 60000));
        return ok;
    }
    // Every case's list right after a start: the start's blank page script and a blank Node.js
    // file are filled in the background, which loads no definition file; the completion's parse
    // (a priority parse, as the window's completion makes for a store filled so) loads them, in
    // the page script as it is, in the Node.js file once the user has typed its require.
    std::map<std::string, std::vector<std::string>> CompleteRightAfterTheStart() {
        std::map<std::string, std::vector<std::string>> lists;
        IPtr<ILangsFile> page, node;
        GetLangsFilesList()->GetFile(Write("blank.js", std::string(64, ' ') + "\n"), 0, page);
        GetLangsFilesList()->GetFile(Write("server/blank.js", "\n\n"), 0, node);
        EXPECT_TRUE(page && node);
        if (!page || !node) return lists;
        Files.push_back(page);
        Files.push_back(node);
        node->SetHostKind(4);
        const int loading = Loading;
        EXPECT_TRUE(FillInBackground(page));
        EXPECT_TRUE(FillInBackground(node));
        EXPECT_TRUE(page->HasFlag(lfDefinitionsDeferred) && node->HasFlag(lfDefinitionsDeferred));
        EXPECT_EQ(DefinitionCacheCounts().Hits, 0) << "no definition file was read";
        EXPECT_EQ(Loading, loading) << "no definition model was filled";
        for (const IPtr<ILangsFile>& file : {page, node}) {
            if (file == node) {
                ParseNode(NodeJsHostTypingsFile());
                ParseNode(NodeJsGlobalsTypingsFile());
                Write("server/blank.js", "var fs = require(\"fs\");\n");
            }
            EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
            EXPECT_FALSE(file->HasFlag(lfDefinitionsDeferred));
        }
        EXPECT_GT(Loading, loading) << "the definition models' fill was announced";
        IPtr<ILangsFileItems> pageItems, nodeItems;
        page->GetItems(pageItems);
        node->GetItems(nodeItems);
        EXPECT_TRUE(pageItems && nodeItems);
        if (!pageItems || !nodeItems) return lists;
        for (const TCase& c : Cases())
            lists[c.Statement] = Complete(std::string(c.Key) == "page" ? pageItems : nodeItems, c.Statement);
        return lists;
    }
    static bool Has(const std::vector<std::string>& v, const std::string& s) {
        return std::binary_search(v.begin(), v.end(), s);
    }
    static void ExpectOffered(const std::map<std::string, std::vector<std::string>>& lists) {
        for (const TCase& c : Cases()) {
            const auto it = lists.find(c.Statement);
            ASSERT_NE(it, lists.end()) << c.Statement;
            for (const char* name : c.Offered)
                EXPECT_TRUE(Has(it->second, name)) << c.Statement << " offers " << name << ": " << it->second.size();
        }
    }
    // Whether the cache holds a valid entry of each definition file for its present bytes.
    void ExpectValidEntries() {
        const std::string tool = JsParserToolIdentity();
        for (const std::string& rel : DefinitionFiles()) {
            const std::string file = GetDataFolder() + rel;
            std::string payload;
            EXPECT_TRUE(ReadDefinitionCache("jstree", file, test::ReadText(file), tool, payload)) << rel;
            EXPECT_FALSE(payload.empty()) << rel;
        }
    }

    bool Seeded = false;
    std::vector<std::string> Logged;
    std::atomic<int> Loading{0};  // definition models' fills begun
};

TEST_F(DefinitionCacheModelsTest, ACachedStartCompletesAsAFirstStart) {
    const auto cold = CompleteAll();
    ExpectOffered(cold);
    const TDefinitionCacheCounts first = DefinitionCacheCounts();
    EXPECT_EQ(first.Hits, 0);
    EXPECT_GE(first.Written, int(DefinitionFiles().size())) << "each definition file parsed once and kept";
    ExpectValidEntries();

    Restart();
    const auto cached = CompleteAll();
    ExpectOffered(cached);
    for (const TCase& c : Cases()) EXPECT_EQ(cached.at(c.Statement), cold.at(c.Statement)) << c.Statement;
    const TDefinitionCacheCounts second = DefinitionCacheCounts();
    EXPECT_EQ(second.Written, 0) << "no definition file parsed again";
    EXPECT_GE(second.Hits, int(DefinitionFiles().size()));
    EXPECT_EQ(second.Rebuilt, 0);
    EXPECT_TRUE(Logged.empty()) << Logged.front();

    // Right after a warm start, before the deferred fill.
    Restart();
    const auto early = CompleteRightAfterTheStart();
    ExpectOffered(early);
    for (const TCase& c : Cases()) EXPECT_EQ(early.at(c.Statement), cold.at(c.Statement)) << c.Statement;
    EXPECT_EQ(DefinitionCacheCounts().Written, 0) << "no definition file parsed again";
    EXPECT_EQ(DefinitionCacheCounts().Rebuilt, 0);
}

TEST_F(DefinitionCacheModelsTest, AFileChangedByOneByteIsParsedAgainAndTheOthersComeFromTheCache) {
    ExpectOffered(CompleteAll());
    Restart();
    // HTMLDocument's hasFocus becomes hasFocuz.
    const std::string html = GetDataFolder() + "HTML.js";
    std::string text = test::ReadText(html);
    const size_t cls = text.find("class HTMLDocument");
    ASSERT_NE(cls, std::string::npos);
    const size_t member = text.find("    hasFocus() {}", cls);
    ASSERT_NE(member, std::string::npos);
    text[member + std::string("    hasFocu").size()] = 'z';
    test::WriteText(html, text);

    const auto lists = CompleteAll();
    ExpectOffered(lists);
    EXPECT_TRUE(Has(lists.at("document."), "hasFocuz"));
    EXPECT_FALSE(Has(lists.at("document."), "hasFocus"));
    const TDefinitionCacheCounts counts = DefinitionCacheCounts();
    EXPECT_EQ(counts.Stale, 1) << "HTML.js";
    EXPECT_EQ(counts.Written, 1) << "HTML.js only";
    EXPECT_GE(counts.Hits, int(DefinitionFiles().size()) - 1);
    EXPECT_TRUE(Logged.empty());
    ExpectValidEntries();
}

TEST_F(DefinitionCacheModelsTest, DamagedEntriesAreLoggedAndRebuilt) {
    const auto cold = CompleteAll();
    ExpectOffered(cold);
    const std::string entry = DefinitionCacheEntryFile("jstree", GetDataFolder() + "DOM.js");
    ASSERT_TRUE(fs::exists(entry));
    const std::string whole = test::ReadText(entry);
    struct {
        const char* Name;
        std::string Bytes;
        const char* Logged;
    } const cases[] = {
        {"truncated", whole.substr(0, whole.size() / 2), "truncated"},
        {"zeroed", std::string(whole.size(), '\0'), "damaged"},
        // The program's version stands after the magic and the format.
        {"foreign version", [&] {
             std::string b = whole;
             b[8] = char(DefinitionCacheFormat + 7);
             return b;
         }(),
         "another program version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        test::WriteText(entry, c.Bytes);
        Restart();
        const auto lists = CompleteAll();
        for (const TCase& k : Cases()) EXPECT_EQ(lists.at(k.Statement), cold.at(k.Statement)) << k.Statement;
        ASSERT_EQ(Logged.size(), 1u);
        EXPECT_NE(Logged[0].find("DOM.js"), std::string::npos) << Logged[0];
        EXPECT_NE(Logged[0].find(c.Logged), std::string::npos) << Logged[0];
        const TDefinitionCacheCounts counts = DefinitionCacheCounts();
        EXPECT_EQ(counts.Rebuilt, 1);
        EXPECT_EQ(counts.Written, 1) << "DOM.js parsed and written again";
        ExpectValidEntries();
    }
}

// The parser's tool process runs only for what the cache cannot answer: a start on a warm cache
// that reads only definition files never starts it; a script's parse does, and completes as the
// first start did; a definition file changed by one byte starts it at the next start.
TEST_F(DefinitionCacheModelsTest, TheParserToolStartsOnlyForWhatTheCacheCannotAnswer) {
    const auto toolRuns = [] {
        return IpcToolJob(IpcToolKindParser) != nullptr || IpcServerRunning(IpcToolServerId(IpcToolKindParser));
    };
    const auto cold = CompleteAll();
    ExpectOffered(cold);
    EXPECT_TRUE(toolRuns()) << "the first start parses";

    Restart();  // the restart ends the tool process
    ASSERT_FALSE(toolRuns());
    ParseNode(NodeJsHostTypingsFile());
    ParseNode(NodeJsGlobalsTypingsFile());
    EXPECT_GE(DefinitionCacheCounts().Hits, 2);
    EXPECT_FALSE(toolRuns()) << "every definition file came from the cache";
    const auto lists = CompleteAll();
    EXPECT_TRUE(toolRuns()) << "a script's parse starts the tool";
    for (const TCase& c : Cases()) EXPECT_EQ(lists.at(c.Statement), cold.at(c.Statement)) << c.Statement;
    EXPECT_EQ(DefinitionCacheCounts().Written, 0);

    Restart();
    ASSERT_FALSE(toolRuns());
    ParseNode(NodeJsHostTypingsFile());
    EXPECT_FALSE(toolRuns()) << "the host's declarations are unchanged";
    // The globals' declarations grow by one byte.
    const std::string globals = NodeJsGlobalsTypingsFile();
    test::WriteText(globals, test::ReadText(globals) + "\n");
    ParseNode(globals);
    EXPECT_TRUE(toolRuns()) << "the changed file is parsed";
    EXPECT_EQ(DefinitionCacheCounts().Stale, 1);
    EXPECT_EQ(DefinitionCacheCounts().Written, 1);
    EXPECT_TRUE(Logged.empty());
}

// The child of the next test: one program start on the parent's folders, writing what it completed.
TEST_F(DefinitionCacheModelsTest, ChildStart) {
    const char* out = std::getenv(kOutEnv);
    if (!out || !std::getenv(kSharedEnv)) GTEST_SKIP() << "started by TwoStartsAtOnceOnAnEmptyCache";
    const auto lists = CompleteAll();
    ExpectOffered(lists);
    std::ofstream f(out);
    for (const auto& [statement, names] : lists) {
        f << statement << '\n';
        for (const std::string& n : names) f << ' ' << n << '\n';
    }
}

TEST_F(DefinitionCacheModelsTest, TwoStartsAtOnceOnAnEmptyCache) {
    if (std::getenv(kSharedEnv)) GTEST_SKIP() << "a child";
    const std::string shared = Tmp.Path() + "/shared";
    SeedDataFolder(shared + "/prog/data/");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<pid_t> children;
    for (int k = 0; k < 2; ++k) {
        std::vector<std::string> env;
        // Without the parent's test shard, which could leave out the one test the child is asked for.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("GTEST_", 0) != 0) env.push_back(*e);
        env.push_back(std::string(kSharedEnv) + "=" + shared);
        env.push_back(std::string(kOutEnv) + "=" + Tmp.Path() + "/out" + std::to_string(k));
        std::vector<std::string> args = {self, "--gtest_filter=DefinitionCacheModelsTest.ChildStart"};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed";
    }
    const std::string out0 = test::ReadText(Tmp.Path() + "/out0");
    EXPECT_FALSE(out0.empty());
    EXPECT_EQ(out0, test::ReadText(Tmp.Path() + "/out1")) << "both starts complete alike";
    // One valid entry per definition file, nothing half-written beside them.
    Env.Set("XDG_CACHE_HOME", shared + "/cache");
    SetProgramFolder(shared + "/prog");
    ExpectValidEntries();
    EXPECT_TRUE(Logged.empty());
    std::map<std::string, int> perFile;
    for (const auto& e : fs::directory_iterator(shared + "/cache/orvik")) {
        const std::string name = e.path().filename().string();
        if (name == "npm-prefix" || name == "node-version") continue;  // programs' answers kept beside
        EXPECT_EQ(e.path().extension(), ".entry") << name;
        ++perFile[name];
    }
    for (const std::string& rel : DefinitionFiles())
        EXPECT_EQ(perFile.count(fs::path(DefinitionCacheEntryFile("jstree", GetDataFolder() + rel)).filename().string()),
                  1u)
            << rel;
}

}  // namespace
}  // namespace orvik
