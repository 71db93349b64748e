// The grunt, gulp and webpack plug-ins over configuration files parsed by the real parser tool (the
// built program): task entries and code items from the syntax tree, the commands of a task, the
// configuration-section hooks, the web-server mappings they register and keep in the project, and
// the create-react-app wizard with a scripted generator.
#include <gtest/gtest.h>

#include <filesystem>

#include "codemodel/caret/caret_hooks.h"
#include "codemodel/items/code_items.h"
#include "codemodel/links/file_outdated.h"
#include "codemodel/listing/member_listing.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/host_info.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "editor/completion/completion_item_text.h"
#include "editor/highlighters/javascript.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/runner.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jstree/js_nodes.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/plugins/task_runners.h"
#include "projects/plugins/webpack_plugin.h"
#include "projects/react/create_react_app.h"

namespace orvik {

namespace {

// Follows a configuration file from disk to what the user gets from it: a test writes the file and
// opens the project, Parse has the parser tool read it and then runs the calls queued for the main
// thread, and only after that are menu entries, code items and server mappings compared.
// TaskRunnerTest starts the code model, resolver and parser before it creates the plug-ins, and
// takes the plug-ins down first. The two text functions here only format completion items for the
// resolver.
std::string ItemText(const std::string& kind, const std::string& name, const std::string& type,
                     const std::string& description) {
    return FormatCompletionItemEx(kind, name, type, description);
}
// The last parameter is there for the signature ResolverStartUp takes and is ignored.
std::string ItemTextShort(const std::string& name, const std::string& type, const void*) {
    return FormatCompletionItem(name, type, {});
}

// A Gruntfile in the usual wrapper.
std::string Gruntfile(const std::string& body) { return "module.exports = function (grunt) {\n" + body + "\n};\n"; }

}  // namespace

// Adds a running code model, the parser tool and the created plug-ins to PluginFixture. What it
// starts is global to the process, so whatever SetUp changes must be undone in TearDown or the
// next test inherits it.
class TaskRunnerTest : public PluginFixture {
protected:
    std::vector<std::pair<std::string, std::string>> Mappings;  // new, old

    void SetUp() override {
        PluginFixture::SetUp();
        // Set before the data folder is asked for, so that the small EcmaScript.js below is
        // written to the temporary folder and stands in for the full library declarations.
        SetProgramFolder(User.Tmp.Path() + "/prog");
        ForceDirs(GetDataFolder());
        TIsolatedUser::WriteFile(GetDataFolder() + "EcmaScript.js", "var Object; var Array; function parseInt(s) {}\n");
        // The list the base fixture may have made goes before the code model is restarted. With
        // the flag cleared, the base TearDown leaves the list alone, and this class frees it
        // itself.
        if (FOwnFiles) {
            FreeLangsFilesList();
            FOwnFiles = false;
        }
        // Shutting down first gives a fresh start whatever state the process was in.
        CodeModelShutDown();
        CodeModelStartUp();
        InitLangsScan();
        ResolverStartUp({&ItemText, &ItemTextShort});
        RegisterJScriptHighlighters();
        RegisterJsTreeReader();
        SetJsTreeParser(nullptr);
        // Copied before Program is changed, so that TearDown can put the whole set back.
        FSavedHooks = IpcToolHooks();
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        // Mappings grows in call order, so back() is the latest registration.
        PluginUiHooks().AddServerPath = [this](const std::string& n, const std::string& o) { Mappings.push_back({n, o}); };
        // The plug-ins come last, when the hooks and the parser they depend on are in place.
        CreateTaskRunnerPlugins();
        CreateWebpackPlugin();
    }
    void TearDown() override {
        FreeActiveProject();
        // Runs what is still queued while the plug-ins exist; queued calls such as QueueAddTask
        // refer to a plug-in object that the next two lines free.
        CheckSynchronize();
        FreeWebpackPlugin();
        FreeTaskRunnerPlugins();
        // Files are closed and their references dropped before the list they came from is freed.
        for (auto& f : Files) f->GetObject()->Close();
        Files.clear();
        FreeLangsFilesList();
        while (detail::AppEventDeliveryThreadRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wait above comes first so that no event is still being delivered on another thread
        // while the reader and the parser tools are taken away.
        UnregisterJsTreeReader();
        ReleaseParserTools();
        ResolverShutDown();
        // These are global pointers that outlive the resolver, so they are cleared once it is shut
        // down.
        FindEntryTypesHook = nullptr;
        StoredCompletionTypeHook = nullptr;
        DoneLangsScan();
        CodeModelShutDown();
        // Tool kinds count from 1 and the last one is included. The counter is a uint8_t, so the
        // last kind must stay below 255 for the loop to end.
        for (uint8_t k = 1; k <= IpcToolKindLast; ++k) ResetIpcTool(k);
        // Restored only after the tools started with the test's Program have been reset.
        IpcToolHooks() = FSavedHooks;
        SetProgramFolder("");
        PluginFixture::TearDown();
    }
    // The code model's file of a project file, parsed now; the calls queued for the main thread run.
    IPtr<ILangsFileItems> Parse(const std::string& rel) {
        IPtr<ILangsFile> file;
        GetLangsFilesList()->GetFile(Dir + "/" + rel, 0, file);
        // EXPECT with a plain return, since the ASSERT macros work only in functions that return
        // void. Callers get null and have to check for it.
        EXPECT_TRUE(file);
        if (!file) return nullptr;
        // Holds the reference until TearDown closes the file.
        Files.push_back(file);
        // Makes a repeated call parse again, so a test can rewrite a configuration file and call
        // Parse without reopening the project.
        SetOutdated(file, true);
        EXPECT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
        // The plug-ins queue their menu and mapping changes during the parse; without this call a
        // test would still see the old entries.
        CheckSynchronize();
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        return items;
    }
    // The pointer is borrowed from Host and must not be used once the project is closed, which
    // removes the root. Null when no root has the caption.
    TRecordedMenuItem* RootNamed(const std::string& caption) {
        for (auto& r : Host.Roots)
            if (r->Caption() == caption) return r.get();
        return nullptr;
    }
    // The item Name under the item Parent (-1: any); -1 when none.
    static int32_t Child(const IPtr<ILangsFileItems>& items, const std::string& name, int32_t parent) {
        // A parent of -2 accepts an item at any depth, while every other value, -1 included, must
        // equal ParentIndex. The first match in list order wins, and null items give -1.
        for (int32_t i = 0; items && i < items->Count(); ++i)
            if (items->GetItem(i)->Name == name && (parent == -2 || items->GetItem(i)->ParentIndex == parent)) return i;
        return -1;
    }
    // The item at the path "A/B/C" from the top; -1 when any step is missing.
    static int32_t Path(const IPtr<ILangsFileItems>& items, const std::vector<std::string>& names) {
        // Starting from -2 lets the first name match at any depth; each later name must lie
        // directly under the item just found. There is no second try with another item of the same
        // name, and an empty path gives -2.
        int32_t parent = -2;
        for (const std::string& n : names) {
            parent = Child(items, n, parent);
            if (parent < 0) return -1;
        }
        return parent;
    }
    std::vector<IPtr<ILangsFile>> Files;
    TIpcToolHooks FSavedHooks;
};

// Each case checks the same parse from two sides, the menu entries and the code items, since both
// are filled from one syntax tree.
TEST_F(TaskRunnerTest, GruntfilesGiveTaskEntriesAndItems) {
    // The size of Hints is also the expected TaskCount: two empty strings mean two tasks without a
    // description, an empty list means no task. Items are paths that must be found, NoItems paths
    // that must not.
    struct Case {
        const char* Name;
        std::string Text;
        std::vector<std::string> Menu;
        std::vector<std::string> Hints;  // of the task entries
        std::vector<std::vector<std::string>> Items;
        std::vector<std::vector<std::string>> NoItems;
    };
    // Only a string literal passed to grunt's own registerTask counts, and a group appears only
    // when it has content: configuration sections alone give "Grunt" but no "Tasks". The separator
    // and the two links are there in every case.
    const Case cases[] = {
        {"a task with a description",
         Gruntfile("  grunt.registerTask('build', 'Build it', function () {});"),
         {"build", "-", "Search Plugins", "Documentation"},
         {"Build it"},
         {{"Grunt", "Tasks", "build"}},
         {}},
        {"a name that is no string literal",
         Gruntfile("  var name = 'x';\n  grunt.registerTask(name, 'Hidden', function () {});"),
         {"-", "Search Plugins", "Documentation"},
         {},
         {},
         {{"Grunt"}}},
        {"tasks in file order, one without description",
         Gruntfile("  grunt.registerTask('default', ['build']);\n  grunt.registerTask('build', function () {});"),
         {"default", "build", "-", "Search Plugins", "Documentation"},
         {"", ""},
         {{"Grunt", "Tasks", "default"}, {"Grunt", "Tasks", "build"}},
         {}},
        {"configuration sections",
         Gruntfile("  grunt.initConfig({ pkg: grunt.file.readJSON('package.json'), uglify: { options: {} } });"),
         {"-", "Search Plugins", "Documentation"},
         {},
         {{"Grunt", "initConfig", "pkg"}, {"Grunt", "initConfig", "uglify"}},
         {{"Grunt", "Tasks"}}},
        {"no grunt calls", "var x = 1;\n", {"-", "Search Plugins", "Documentation"}, {}, {}, {{"Grunt"}}},
        {"another object's registerTask", Gruntfile("  other.registerTask('nope', 'x');"),
         {"-", "Search Plugins", "Documentation"}, {}, {}, {{"Grunt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Write("Gruntfile.js", c.Text);
        OpenProject();
        TGruntPlugin* grunt = GruntPlugin();
        ASSERT_TRUE(grunt->Active);
        TRecordedMenuItem* root = RootNamed("Grunt");
        ASSERT_TRUE(root);
        IPtr<ILangsFileItems> items = Parse("Gruntfile.js");
        ASSERT_TRUE(items);
        EXPECT_EQ(root->Captions(), c.Menu);
        EXPECT_EQ(grunt->TaskCount, int(c.Hints.size()));
        // Task entries stand before the separator, so menu entry i is task i.
        for (size_t i = 0; i < c.Hints.size(); ++i) {
            EXPECT_EQ(root->Item(int(i))->Hint(), c.Hints[i]);
            EXPECT_EQ(root->Item(int(i))->Tag(), trTask);
        }
        for (const auto& path : c.Items) EXPECT_GE(Path(items, path), 0) << path.back();
        for (const auto& path : c.NoItems) EXPECT_LT(Path(items, path), 0) << path.back();
        // A second parse rebuilds the entries, it does not add them again.
        Parse("Gruntfile.js");
        EXPECT_EQ(root->Captions(), c.Menu);
        // Removes the root, so the next case starts with an empty menu in the same folder.
        FreeActiveProject();
        EXPECT_EQ(RootNamed("Grunt"), nullptr);
    }
}

// Covers a task from its place in the source text to the command lines it runs.
TEST_F(TaskRunnerTest, TaskEntriesCarryTheirRangeAndRunInTheTerminal) {
    const std::string text = Gruntfile("  grunt.registerTask(\"build\", \"Build it\", function () {});");
    Write("Gruntfile.js", text);
    OpenProject();
    IPtr<ILangsFileItems> items = Parse("Gruntfile.js");
    const int32_t task = Path(items, {"Grunt", "Tasks", "build"});
    ASSERT_GE(task, 0);
    EXPECT_EQ(items->GetItem(task)->Kind, 1);
    // StartPos counts from 0 and EndPos is exclusive. The wrapper's first line takes 36 characters
    // and the call up to its parenthesis 21, so the range is 57 to 64: the seven characters of the
    // name with its quotes.
    EXPECT_EQ(text.substr(size_t(items->GetItem(task)->StartPos),
                          size_t(items->GetItem(task)->EndPos - items->GetItem(task)->StartPos)),
              "\"build\"")
        << "the task spans its first argument";
    EXPECT_EQ(items->GetItem(Path(items, {"Grunt"}))->Kind, ikExport);
    // Not a place in the text, which is only 98 characters long: the group item has no source
    // range of its own.
    EXPECT_EQ(items->GetItem(Path(items, {"Grunt"}))->StartPos, 100);

    TGruntPlugin* grunt = GruntPlugin();
    // The space in the path shows that the tool is quoted as one shell word.
    grunt->ToolPath = "/opt/node tools/grunt";
    std::vector<std::string> lines;
    // Starts as true so that the check below proves BuildCommands sets it.
    bool redirect = true;
    ASSERT_TRUE(grunt->BuildCommands("build", trTask, lines, redirect));
    EXPECT_FALSE(redirect) << "tasks always run in a terminal";
    const std::string cd = "cd " + ShellQuote(Active()->RealWorkingDir);
    EXPECT_EQ(lines, (std::vector<std::string>{cd, "'/opt/node tools/grunt' 'build' --force"}))
        << "no pause line: the terminal waits for Enter itself";
    // Emptied before each call so that the comparison sees the lines of that call alone.
    lines.clear();
    ASSERT_TRUE(grunt->BuildCommands("default", trTask, lines, redirect));
    EXPECT_EQ(lines, (std::vector<std::string>{cd, "'/opt/node tools/grunt' --force"}))
        << "\"default\" runs without a task argument";
    lines.clear();
    // A tag that is not a task is refused and adds no lines.
    EXPECT_FALSE(grunt->BuildCommands("x", trSearchPlugins, lines, redirect));
    EXPECT_TRUE(lines.empty());

    TRecordedMenuItem* root = RootNamed("Grunt");
    ASSERT_TRUE(root);
    root->ByTag(trSearchPlugins)->Click();
    root->ByTag(trDocumentation)->Click();
    EXPECT_EQ(ShellOpened, (std::vector<std::string>{grunt->SearchPluginsUrl, grunt->DocumentationUrl}));
    EXPECT_NE(grunt->SearchPluginsUrl.find("gruntjs.com"), std::string::npos);
}

TEST_F(TaskRunnerTest, SectionHandlersGetTheirStagesInOrder) {
    std::vector<std::string> calls;
    // Each record is the stage, followed by the value's kind when a value is passed: "1:5" is
    // stage 1 with the object literal. The handler keeps a reference to the local list, so no
    // Gruntfile may be parsed after the test body ends.
    GruntPlugin()->AddConfigHandler("concat", [&](TAcornFillFileItems*, TJsonValue* value, int stage) {
        calls.push_back(std::to_string(stage) + (value ? ":" + std::to_string(JsKind(value)) : ""));
    });
    Write("Gruntfile.js", Gruntfile("  grunt.initConfig({ concat: { dist: {} }, other: { a: 1 }, plain: 5 });"));
    OpenProject();
    Parse("Gruntfile.js");
    // The sections "other" and "plain" leave no record, as the handler is registered for "concat"
    // alone.
    EXPECT_EQ(calls, (std::vector<std::string>{"0", "1:5", "2"}));
    Parse("Gruntfile.js");
    EXPECT_EQ(calls, (std::vector<std::string>{"0", "1:5", "2", "0", "1:5", "2"})) << "once per fill";

    // A section whose value is no object literal, or a file without it: stages 0 and 2 only.
    calls.clear();
    Write("Gruntfile.js", Gruntfile("  grunt.initConfig({ concat: 'x' });"));
    Parse("Gruntfile.js");
    EXPECT_EQ(calls, (std::vector<std::string>{"0", "2"}));
}

// Gulp shares the grunt plug-in's class but puts its tasks directly under "Gulp", without a
// "Tasks" group. The last call in the file names its task by a variable and so gives no entry.
TEST_F(TaskRunnerTest, GulpTasksAndTheFilesOwnModel) {
    Write("gulpfile.js", "var gulp = require('gulp');\ngulp.task('hello', function (done) { done(); });\n"
                         "gulp.task('default', gulp.series('hello'));\ngulp.task(someName, function () {});\n");
    OpenProject();
    EXPECT_FALSE(GruntPlugin()->Active);
    TGruntPlugin* gulp = GulpPlugin();
    ASSERT_TRUE(gulp->Active);
    IPtr<ILangsFileItems> items = Parse("gulpfile.js");
    TRecordedMenuItem* root = RootNamed("Gulp");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Captions(), (std::vector<std::string>{"hello", "default", "-", "Search Plugins", "Documentation"}));
    EXPECT_GE(Path(items, {"Gulp", "hello"}), 0);
    EXPECT_GE(Path(items, {"Gulp", "default"}), 0);
    EXPECT_EQ(gulp->ToolName, "gulp");
    EXPECT_TRUE(gulp->ToolPackage.empty());
    EXPECT_EQ(gulp->InitCaption, "Gulp");
    root->ByTag(trDocumentation)->Click();
    // Asserted because the next line reads the first element.
    ASSERT_EQ(ShellOpened.size(), 1u);
    EXPECT_NE(ShellOpened[0].find("gulp"), std::string::npos);
}

// The queued calls must look at the plug-in's state when they run, not when they were queued.
TEST_F(TaskRunnerTest, EntriesQueuedAfterThePluginWentInactiveAreDropped) {
    Write("gulpfile.js", "gulp.task('hello', function () {});\n");
    OpenProject();
    TGruntPlugin* gulp = GulpPlugin();
    gulp->QueueClearTasks();
    // From another thread the calls wait for the main thread; the project closes first.
    std::thread worker([gulp] {
        gulp->QueueAddTask("late", "");
        gulp->QueueRegisterServerPath();
    });
    // Joining before the project closes makes sure both calls are already queued; they then run in
    // CheckSynchronize, after the close.
    worker.join();
    FreeActiveProject();
    CheckSynchronize();
    EXPECT_EQ(RootNamed("Gulp"), nullptr);
    EXPECT_TRUE(Mappings.empty()) << "nothing registered for a closed project";
    EXPECT_EQ(gulp->TaskCount, 0);
}

// Follows one mapping through registering, saving, reopening, a change of project and removal.
TEST_F(TaskRunnerTest, DefaultMappingFollowsTheProjectAndIsKeptInTheProjectFile) {
    Write("Gruntfile.js", Gruntfile("  grunt.registerTask('build', function () {});"));
    OpenProject();
    Parse("Gruntfile.js");
    // A mapping is the server's address, an equals sign and the local folder. This Gruntfile names
    // no server, so port 9000 and the folder "app" are the defaults.
    const std::string first = "http://localhost:9000/=" + Dir + "/app/";
    ASSERT_EQ(Mappings.size(), 1u);
    EXPECT_EQ(Mappings[0], std::make_pair(first, std::string()));
    EXPECT_EQ(GruntPlugin()->ServerPath, first);

    // Saved under "grunt/server-path", read back when the project opens again.
    ASSERT_TRUE(Active()->Save(true, true));
    TJSONConfig saved;
    saved.SetFilename(Dir + "/p.prj");
    EXPECT_EQ(saved.ReadString("/grunt/server-path", ""), first) << Read(Dir + "/p.prj");
    FreeActiveProject();
    // Cleared so that the value checked after reopening can only come from the project file.
    GruntPlugin()->ServerPath.clear();
    ASSERT_TRUE(OpenProjectFile(Dir + "/p.prj"));
    EXPECT_EQ(GruntPlugin()->ServerPath, first);

    // Another grunt project: its own folder, in the first one's place.
    const std::string other = User.Tmp.Path() + "/other";
    TIsolatedUser::WriteFile(other + "/Gruntfile.js", Gruntfile("  grunt.registerTask('x', function () {});"));
    TIsolatedUser::WriteFile(other + "/q.prj", "{}");
    FreeActiveProject();
    ASSERT_TRUE(OpenProjectFile(other + "/q.prj"));
    IPtr<ILangsFile> file;
    GetLangsFilesList()->GetFile(other + "/Gruntfile.js", 0, file);
    // The steps of Parse done by hand, because Parse looks only below Dir.
    Files.push_back(file);
    SetOutdated(file, true);
    ASSERT_TRUE(ParseFileItems(file, prPriorityEditor, nullptr, nullptr));
    CheckSynchronize();
    ASSERT_FALSE(Mappings.empty());
    EXPECT_EQ(Mappings.back(), std::make_pair("http://localhost:9000/=" + other + "/app/", std::string()));

    // An empty mapping removes the key.
    TJSONConfig config;
    config.SetFilename(User.Tmp.Path() + "/settings.json");
    config.WriteString("/grunt/server-path", "old");
    // Both are cleared because gulp keeps its mapping under the same key; either one left over
    // could write it again.
    GruntPlugin()->ServerPath.clear();
    GulpPlugin()->ServerPath.clear();
    FireAppEvent(AppEventProjectSaving, &config);
    // The default comes back only when the key is missing, so this tells a removed key from an
    // empty one.
    EXPECT_EQ(config.ReadString("/grunt/server-path", "gone"), "gone");
}

// The plug-ins for grunt and gulp share one key, so the mapping must be saved even when grunt is
// inactive.
TEST_F(TaskRunnerTest, AGulpOnlyProjectKeepsItsMappingUnderTheGruntKey) {
    Write("gulpfile.js", "gulp.task('hello', function () {});\n");
    OpenProject();
    Parse("gulpfile.js");
    const std::string mapping = "http://localhost:9000/=" + Dir + "/app/";
    ASSERT_FALSE(Mappings.empty());
    EXPECT_EQ(Mappings.back().first, mapping);
    ASSERT_TRUE(Active()->Save(true, true));
    TJSONConfig saved;
    saved.SetFilename(Dir + "/p.prj");
    EXPECT_EQ(saved.ReadString("/grunt/server-path", ""), mapping) << Read(Dir + "/p.prj");
}

TEST_F(TaskRunnerTest, WebpackDevServerMappings) {
    struct Case {
        const char* Name;
        std::string Config;
        bool PublicFolder;
        std::string Mapping;  // "<dir>" stands for the project folder
    };
    // Port and host count only as string literals, so the number 8123 leaves the default 8080.
    // "First wins" holds for each option by itself: port 7001 comes from the first devServer, and
    // host "h" from the second because the first has none. Without contentBase, an existing
    // "public" folder is used, otherwise the project folder.
    const Case cases[] = {
        {"all three options", "module.exports = { devServer: { port: \"8123\", host: \"127.0.0.1\", contentBase: \"dist\" } };",
         false, "http://127.0.0.1:8123/=<dir>/dist/"},
        {"no devServer, a public folder", "module.exports = { entry: './src/index.js' };", true,
         "http://localhost:8080/=<dir>/public/"},
        {"no devServer, no public folder", "module.exports = { entry: './src/index.js' };", false,
         "http://localhost:8080/=<dir>/"},
        {"a numeric port", "module.exports = { devServer: { port: 8123 } };", false, "http://localhost:8080/=<dir>/"},
        {"the first devServer wins",
         "var dev = { devServer: { port: \"7001\" } };\nmodule.exports = { devServer: { port: \"7002\", host: \"h\" } };",
         false, "http://h:7001/=<dir>/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Mappings.clear();
        // The cases share one project folder, so a "public" folder left by an earlier case would
        // change the next result.
        std::filesystem::remove_all(Dir + "/public");
        if (c.PublicFolder) ForceDirs(Dir + "/public");
        Write("webpack.config.js", c.Config);
        OpenProject();
        ASSERT_TRUE(WebpackPlugin()->Active);
        Parse("webpack.config.js");
        std::string want = c.Mapping;
        // Replaces the five characters of the placeholder; each Mapping must contain it, or
        // replace throws.
        want.replace(want.find("<dir>"), 5, Dir);
        ASSERT_FALSE(Mappings.empty());
        EXPECT_EQ(Mappings.back().first, want);
        EXPECT_EQ(WebpackPlugin()->ServerPath, want);
        FreeActiveProject();
        // An old mapping must not reach the next case as the one to be replaced.
        WebpackPlugin()->ServerPath.clear();
    }
}

TEST_F(TaskRunnerTest, WebpackNewPortReplacesTheOldMappingAndIsKeptInTheProject) {
    Write("webpack.config.js", "module.exports = { devServer: { port: \"8001\" } };");
    OpenProject();
    Parse("webpack.config.js");
    const std::string first = "http://localhost:8001/=" + Dir + "/";
    ASSERT_FALSE(Mappings.empty());
    EXPECT_EQ(Mappings.back(), std::make_pair(first, std::string()));
    Write("webpack.config.js", "module.exports = { devServer: { port: \"8002\" } };");
    Parse("webpack.config.js");
    // The second value is the mapping being replaced, which lets the receiver drop port 8001 when
    // it adds 8002.
    EXPECT_EQ(Mappings.back(), std::make_pair("http://localhost:8002/=" + Dir + "/", first));

    ASSERT_TRUE(Active()->Save(true, true));
    // The four backslashes in this literal are two in the file, where JSON escapes them, and one
    // in the key itself. It is a single flat key, unlike grunt's, which is read by a path with
    // slashes.
    EXPECT_NE(Read(Dir + "/p.prj").find("\"webpack\\\\server-path\""), std::string::npos)
        << "one key whose name holds a backslash: " << Read(Dir + "/p.prj");
    FreeActiveProject();
    WebpackPlugin()->ServerPath.clear();
    ASSERT_TRUE(OpenProjectFile(Dir + "/p.prj"));
    EXPECT_EQ(WebpackPlugin()->ServerPath, "http://localhost:8002/=" + Dir + "/");
}

// Both files describe a server, with different ports, so the port tells which one was used.
TEST_F(TaskRunnerTest, GruntfileSectionCountsOnlyWithoutWebpackConfig) {
    const std::string grunt = Gruntfile(
        "  grunt.initConfig({ 'webpack-dev-server': { options: { port: \"9123\", contentBase: \"www\" } } });");
    Write("Gruntfile.js", grunt);
    Write("webpack.config.js", "module.exports = { devServer: { port: \"8123\" } };");
    OpenProject();
    Parse("webpack.config.js");
    Parse("Gruntfile.js");
    ASSERT_FALSE(Mappings.empty());
    // The whole list is searched, since the Gruntfile is parsed second and must not add its port
    // at any point.
    for (const auto& m : Mappings) EXPECT_EQ(m.first.find("9123"), std::string::npos) << m.first;
    EXPECT_EQ(WebpackPlugin()->ServerPath, "http://localhost:8123/=" + Dir + "/");
    FreeActiveProject();

    std::filesystem::remove(Dir + "/webpack.config.js");
    Mappings.clear();
    WebpackPlugin()->ServerPath.clear();
    OpenProject();
    // The plug-in is inactive without its own file, yet the Gruntfile's section still sets its
    // mapping below.
    EXPECT_FALSE(WebpackPlugin()->Active);
    Parse("Gruntfile.js");
    const std::string want = "http://localhost:9123/=" + Dir + "/www/";
    // Other plug-ins may register mappings from the same parse, so the position in the list is
    // left open.
    bool found = false;
    for (const auto& m : Mappings) found = found || m.first == want;
    EXPECT_TRUE(found) << "the section's options give the mapping";
    EXPECT_EQ(WebpackPlugin()->ServerPath, want);
}

TEST_F(TaskRunnerTest, WebpackPluginIsMadeWhenStartUpIsDone) {
    // SetUp has already made a plug-in; it has to go before its creation can be observed.
    FreeWebpackPlugin();
    RegisterWebpackModule();
    EXPECT_EQ(WebpackPlugin(), nullptr) << "not before application event 9";
    FireAppEvent(AppEventStartupDone);
    ASSERT_NE(WebpackPlugin(), nullptr);
    EXPECT_EQ(WebpackPlugin()->InitCaption, "webpack");
    EXPECT_EQ(WebpackPlugin()->ConfigFileName, "webpack.config.js");
    uint8_t host = 0;
    EXPECT_TRUE(GetHostInfo()->GetHostKindForFile(Dir + "/webpack.config.js", host));
    EXPECT_EQ(host, 4);
    // Made once: a second event keeps the plug-in.
    TWebpackPlugin* made = WebpackPlugin();
    FireAppEvent(AppEventStartupDone);
    EXPECT_EQ(WebpackPlugin(), made);
}

// Runs the wizard three times: with success, with a refused folder name and with a failing
// generator. Only the first may change the text passed in.
TEST_F(TaskRunnerTest, CreateReactAppWizardRunsTheGeneratorAndAddsTheServer) {
    const std::string log = User.Tmp.Path() + "/cra.log";
    // The scripted generator logs its working folder and arguments, then writes a package.json. It
    // is found by name because User.Bin comes first on PATH.
    TIsolatedUser::WriteFile(User.Bin + "/create-react-app",
                             "#!/bin/sh\necho \"$(pwd) $*\" >> '" + log + "'\nmkdir -p \"$1\"\n"
                             "echo '{\"name\":\"'\"$1\"'\"}' > \"$1/package.json\"\n",
                             0755);
    RegisterCreateReactApp();
    TProjectWizardClass cls = nullptr;
    ASSERT_TRUE(FindProjectWizard("CreateReactApp", cls));
    TProjectTypeClass type = nullptr;
    EXPECT_TRUE(FindProjectType("CreateReactApp", type));
    TProjectPluginClass plugin;
    EXPECT_TRUE(FindPluginClass("CreateReactApp", plugin));

    const std::string folder = Dir + "/myapp";
    ForceDirs(folder);
    std::unique_ptr<TCustomProjectWizard> wizard = cls("CreateReactApp", folder + "/myapp.prj", folder);
    // Members without the outer braces; the wizard appends to them, and the braces are added below
    // before parsing.
    std::string json = "\"type\":\"CreateReactApp\"";
    ASSERT_TRUE(wizard->Execute(json));
    // The generator runs once, in the parent folder, with the project folder's name as its only
    // argument.
    EXPECT_EQ(TIsolatedUser::ReadFile(log), Dir + " myapp\n");
    EXPECT_TRUE(CheckFileExists(folder + "/package.json"));
    // rfind from position 0 tests that the text starts this way, so the given type must stay in
    // front.
    EXPECT_EQ(json.rfind("\"type\":\"CreateReactApp\",\"WebServer\":{\"ServerPath\":\"", 0), 0u) << json;
    EXPECT_NE(json.find(",\"Value\" : \""), std::string::npos) << json;
    IPtr<IJsonObject> parsed;
    ASSERT_TRUE(JsonParseObject("{" + json + "}", parsed, false) && parsed) << json;
    TJSONConfig check;
    check.SetFilename(User.Tmp.Path() + "/check.json");
    TIsolatedUser::WriteFile(User.Tmp.Path() + "/check.json", "{" + json + "}");
    // The name was first set before the file existed; switching away and back makes the
    // configuration read what has been written since.
    check.SetFilename(User.Tmp.Path() + "/other.json");
    check.SetFilename(User.Tmp.Path() + "/check.json");
    EXPECT_EQ(check.ReadString("/WebServer/ServerPath", ""), "http://localhost:3000/");
    EXPECT_EQ(check.ReadString("/WebServer/Value", ""), "http://localhost:3000/");

    // A folder name not all lower case is refused before anything runs.
    const std::string upper = Dir + "/MyApp";
    ForceDirs(upper);
    std::string kept = "\"type\":\"CreateReactApp\"";
    EXPECT_FALSE(cls("CreateReactApp", upper + "/MyApp.prj", upper)->Execute(kept));
    EXPECT_EQ(kept, "\"type\":\"CreateReactApp\"");
    // The log still holds the single line of the first run, so the generator was not started.
    EXPECT_EQ(TIsolatedUser::ReadFile(log), Dir + " myapp\n");

    // A generator that fails leaves the text and answers False.
    TIsolatedUser::WriteFile(User.Bin + "/create-react-app", "#!/bin/sh\nexit 3\n", 0755);
    const std::string failing = Dir + "/broken";
    ForceDirs(failing);
    std::string left = "\"type\":\"CreateReactApp\"";
    EXPECT_FALSE(cls("CreateReactApp", failing + "/broken.prj", failing)->Execute(left));
    EXPECT_EQ(left, "\"type\":\"CreateReactApp\"");
    // The failure must also be told to the user, through the collected output lines.
    EXPECT_TRUE(OutputHas("ERROR")) << OutputText();
}

}  // namespace orvik
