// The RequireJS models on a project in a fresh folder, with the real require.js and real fills.
#include "libmodels/loaders/requirejs_model.h"

#include <gtest/gtest.h>

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/links/linked_files_by_type.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/resolver/expression_paths.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/json_settings.h"
#include "libmodels/dom/markup_startup.h"
#include "libmodels/loaders/loader_fixture.h"
#include "libmodels/markup/dm_html.h"

namespace orvik {
namespace {

// Runs the RequireJS models on a small project on disk. MakeAmdProject writes the files and
// announces require.js, and a test then parses Main, since its "require.config" call is applied
// only while that file is parsed. After that, Data gives the model's data and sets Holder, through
// which the tests look at the items of require.js. The names of the loader file and of the
// configuration file are static in TRequireJsLib, so they are shared state that each step can
// change.
class RequireJsTest : public test::LoaderTest {
protected:
    // js/lib/require.js (the real one), jquery.js beside it, js/app/{main,util}.js and main.js
    // configuring the loader.
    void MakeAmdProject(const std::string& mainText) {
        OpenProject();
        RequireJs = Copy(test::NpmFixture("requirejs/require.js"), "js/lib/require.js");
        Write("js/lib/jquery.js", "define(function () { return { ajax: function (url) {} }; });\n");
        Write("js/app/util.js", "define({ helper: function (x) { return x; }, version: 1 });\n");
        Write("js/app/main.js", "define(['app/util'], function (util) { return {}; });\n");
        // A real file, so that the "single" entry of the configuration points at something that
        // exists but is no folder.
        Write("js/app/file.js", "var notAFolder = 1;\n");
        Main = Write("js/main.js", mainText);
        // Comes last, when all files are on disk. Main has only been written by now; its
        // configuration is unknown until a test parses it.
        Scan(RequireJs);
    }
    // Announces one file in the way a project scan does for a step, without walking the folder.
    // The models therefore know only of files named here or parsed by the test.
    static void Scan(const std::string& fileName) {
        ScanStepData step;
        step.FullPath = fileName;
        FireAppEvent(AppEventProjectScanStep, &step);
    }
    // RequireJsData also fills Holder, which keeps the items referenced while the plain pointer
    // returned here is in use. The pointer can be null after the failed EXPECT, so callers assert
    // it, and they call Data again after parses instead of keeping an old pointer.
    TRequireJsLibData* Data() {
        TRequireJsLibData* d = TRequireJsLib::RequireJsData(Holder);
        EXPECT_TRUE(d) << "the RequireJS file's items carry the RequireJS data";
        return d;
    }
    std::string RequireJs, Main;
    // Empty until Data has been called; a test that reads it must call Data first.
    IPtr<ILangsFileItems> Holder;
};

const char* kMainConfig =
    "require.config({\n"
    "  baseUrl: 'js/lib',\n"
    "  paths: { app: '../app', single: '../app/file.js', count: 3 },\n"
    "  shim: { 'legacy': { exports: 'Legacy' } }\n"
    "});\n";

TEST_F(RequireJsTest, ProjectScanFindsTheRequireJsFileOutsideNodeModules) {
    OpenProject();
    const std::string inModules = Copy(test::NpmFixture("requirejs/require.js"), "node_modules/requirejs/require.js");
    const std::string own = Copy(test::NpmFixture("requirejs/require.js"), "js/lib/require.js");
    // The package's copy is announced while no file is known yet. It is thus refused for its place
    // in "node_modules" and not because another file was there before it.
    Scan(inModules);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "") << "a package's copy is no project file";
    Scan(own);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), own);
    // It is linked into every script and page.
    bool js = false, html = false;
    // Both flags are collected over the whole list, because the script type and the page type have
    // separate entries for the same file.
    for (const auto& e : GetLinkedFilesByFileTypeList()->GetEntries()) {
        if (e.File && e.File->GetFileName() == own) {
            js = js || e.FileType == 11;
            html = html || e.FileType == 3;
        }
    }
    EXPECT_TRUE(js && html);

    // A script sees define, require, requirejs (linked to require) and require.config.
    IPtr<ILangsFileItems> items = Parse(Write("js/any.js", "var x = 1;\n"));
    ASSERT_TRUE(items);
    TRequireJsLibData* d = Data();
    ASSERT_TRUE(d);
    const TLangsVarInfRec* define = Holder->GetItem(d->DefineIndex);
    ASSERT_TRUE(define);
    EXPECT_EQ(define->Name, "define");
    EXPECT_EQ(define->Params, "(name, deps, callback)");
    ASSERT_TRUE(Holder->GetItem(d->RequireIndex));
    EXPECT_EQ(Holder->GetItem(d->RequireIndex)->Name, "require");
    ASSERT_TRUE(Holder->GetItem(d->ConfigIndex));
    EXPECT_EQ(Holder->GetItem(d->ConfigIndex)->ParentIndex, d->RequireIndex);
    // Looked up under the parent of "define", so it must be its neighbour and not a member of some
    // other item.
    const TLangsVarInfRec* requirejs = Named(Holder, "requirejs", define->ParentIndex);
    ASSERT_TRUE(requirejs);
    TLangsVarInfRec* target = nullptr;
    IPtr<ILangsFileItems> targetItems;
    ASSERT_TRUE(GetAliasTarget(*requirejs, target, targetItems) && target);
    // Compares the index and not the name, so the alias must lead to the very item that the model
    // keeps as "require".
    EXPECT_EQ(target->Index, d->RequireIndex);
    EXPECT_TRUE(items->IsFileLinked(Holder->GetFile())) << "the script links require.js";

    // Renaming it away and removing it on disk clear it.
    FilesChangedData renamed;
    // Only the event is fired and the file stays on disk, so it is the event that clears the name.
    // The variables tell what the action numbers stand for: 4 renamed, 1 added, 2 removed.
    renamed.Action = 4;
    renamed.FullPath = own;
    FireAppEvent(AppEventProjectFilesChanged, &renamed);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "");
    FilesChangedData added;
    added.Action = 1;
    added.FullPath = own;
    FireAppEvent(AppEventProjectFilesChanged, &added);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "") << "changes are followed only while a file is known";
    // A scan step brings the file back after the ignored change event, which gives the removal
    // below something to clear.
    Scan(own);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), own);
    FilesChangedData removed;
    removed.Action = 2;
    removed.FullPath = own;
    FireAppEvent(AppEventProjectFilesChanged, &removed);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "");
}

TEST_F(RequireJsTest, ProjectSettingsKeepBothFiles) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    ASSERT_EQ(TRequireJsLib::GetConfigFile(), Main) << "the file calling require.config is the configuration file";
    // One settings object serves the whole test: it is saved to, checked for deleted keys, and
    // then loaded from again.
    TJSONConfig config;
    config.SetFilename(Root + "p.json");
    FireAppEvent(AppEventProjectSaving, &config);
    // The settings hold names relative to the project's folder, while the models work with full
    // names: Root + "js/lib/require.js" is kept as "js/lib/require.js".
    EXPECT_EQ(config.ReadString("/requirejs", ""), "js/lib/require.js");
    EXPECT_EQ(config.ReadString("/requirecfg", ""), "js/main.js");

    // Closing clears both, unless the program is ending.
    AppState.fetch_or(asTerminating);
    // With the terminating flag set, closing leaves both names alone. The flag is part of the
    // global AppState, so its bit is cleared right after the event; otherwise the second closing,
    // and later tests, would still run as if the program were ending.
    FireAppEvent(AppEventProjectClosing, nullptr);
    AppState.fetch_and(uint16_t(~asTerminating));
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), RequireJs);
    FireAppEvent(AppEventProjectClosing, nullptr);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "");
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), "");
    // An empty value deletes its key.
    FireAppEvent(AppEventProjectSaving, &config);
    // The default "none" differs from an empty string, so getting it back shows that the key is
    // gone and not merely stored as empty.
    EXPECT_EQ(config.ReadString("/requirejs", "none"), "none");

    // Reopening restores both from the settings.
    config.WriteString("/requirejs", "js/lib/require.js");
    config.WriteString("/requirecfg", "js/main.js");
    FireAppEvent(AppEventProjectSettingsLoaded, &config);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), RequireJs);
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), Main);
    // Names outside the working folder are not taken.
    FireAppEvent(AppEventProjectClosing, nullptr);
    config.WriteString("/requirejs", "../outside/require.js");
    // The file really exists outside the project, so the empty result below is due to its place
    // and not to a missing file.
    Copy(test::NpmFixture("requirejs/require.js"), "../outside/require.js");
    FireAppEvent(AppEventProjectSettingsLoaded, &config);
    EXPECT_EQ(TRequireJsLib::GetRequireJsFile(), "");
}

TEST_F(RequireJsTest, ConfigurationResolvesModuleIds) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    TRequireJsLibData* d = Data();
    ASSERT_TRUE(d);
    // The configuration file is in "js", yet 'js/lib' gives "js/lib/" and not "js/js/lib/": no
    // such folder exists beside the file, and the one under the project's folder is found further
    // up. The stored folder ends with a slash.
    EXPECT_EQ(d->BaseFolder, Root + "js/lib/");
    ASSERT_EQ(d->PathsKeys.size(), 1u) << "a file and a number are no paths folders";
    EXPECT_EQ(d->PathsKeys[0], "app");
    std::string file;
    // The key "app" is replaced by its path, taken from the base folder: "js/lib/" with "../app"
    // is "js/app", and "main" with ".js" completes the name.
    EXPECT_TRUE(d->FindModuleFile("app/main", Root + "js", nullptr, file));
    EXPECT_EQ(file, Root + "js/app/main.js");
    // No key of the paths matches "jquery", so the id is taken from the base folder itself.
    EXPECT_TRUE(d->FindModuleFile("jquery", Root + "js", nullptr, file));
    EXPECT_EQ(file, Root + "js/lib/jquery.js");
    // The entry for "single" was dropped because it names a file, and the base folder has no
    // "single.js" either.
    EXPECT_FALSE(d->FindModuleFile("single", Root + "js", nullptr, file));
    EXPECT_FALSE(d->FindModuleFile("missing", Root + "js", nullptr, file));
    // A failed lookup leaves the output empty; the jquery.js of the last successful call must not
    // remain in it.
    EXPECT_EQ(file, "");
    ASSERT_EQ(d->ShimList.size(), 1u);
    // Each entry pairs a module id with the global name it exports, taken from "shim: { 'legacy':
    // { exports: 'Legacy' } }".
    EXPECT_EQ(d->ShimList[0].first, "legacy");
    EXPECT_EQ(d->ShimList[0].second, "Legacy");
}

TEST_F(RequireJsTest, BaseUrlForms) {
    struct Case {
        const char* baseUrl;
        const char* configAt;
        const char* expected;
    } cases[] = {
        {"./", "js/cfg/main", "js/cfg/"},
        {"/", "js/cfg/main", "js/cfg/"},
        // Only above the configuration folder: found by walking up to the working folder.
        {"vendor", "js/cfg/deep/main", "vendor/"},
        {"nowhere", "js/cfg/main", "js/cfg/"},
    };
    OpenProject();
    RequireJs = Copy(test::NpmFixture("requirejs/require.js"), "js/lib/require.js");
    // The file's content doesn't matter; writing it creates the "vendor" folder that the third row
    // has to find.
    Write("vendor/x.js", "");
    Scan(RequireJs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseUrl);
        // The distance from the start of the array is the row number, so the files are named
        // main0.js to main3.js. Each row thus gets a file that has not been parsed before; the
        // loop variable must stay a reference for this to work.
        const std::string cfg = Write(std::string(c.configAt) + std::to_string(&c - cases) + ".js",
                                      std::string("require.config({ baseUrl: '") + c.baseUrl + "' });\n");
        // A configuration file that is already known is kept, so it is cleared before each row;
        // otherwise the first row's file would stay in charge.
        TRequireJsLib::SetConfigFile("");
        ASSERT_TRUE(Parse(cfg));
        TRequireJsLibData* d = Data();
        ASSERT_TRUE(d);
        // For "vendor" the search starts in "js/cfg/deep" and goes up until the project's folder
        // has it. "nowhere" is found at no level, so the folder of the configuration file is used
        // instead.
        EXPECT_EQ(d->BaseFolder, Root + c.expected);
        std::filesystem::remove(cfg);
    }
}

TEST_F(RequireJsTest, DependenciesTypeTheCallbackParameters) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    IPtr<ILangsFileItems> items =
        Parse(Write("js/app/page.js",
                    "define(['jquery', 'app/util', 'nothing/here'], function ($, util, none) {\n"
                    "  var u = util;\n"
                    "});\n"));
    ASSERT_TRUE(items);
    // Returns the item that a callback parameter stands for. Null means that there is no item of
    // that name or that it has no alias target, so the tests for "util" and "$" need a real
    // target.
    auto aliasTarget = [&](const char* name) -> const TLangsVarInfRec* {
        const TLangsVarInfRec* p = Named(items, name, 0, true);
        if (!p) return nullptr;
        TLangsVarInfRec* target = nullptr;
        IPtr<ILangsFileItems> targetItems;
        if (!GetAliasTarget(*p, target, targetItems)) return nullptr;
        return target;
    };
    const TLangsVarInfRec* util = aliasTarget("util");
    ASSERT_TRUE(util) << "util stands for the module item of app/util";
    // The module item is named by the last part of the id, so "app/util" gives "util".
    EXPECT_EQ(util->Name, "util");
    const TLangsVarInfRec* jq = aliasTarget("$");
    ASSERT_TRUE(jq);
    EXPECT_EQ(jq->Name, "jquery");
    EXPECT_FALSE(aliasTarget("none")) << "an unresolved dependency leaves its parameter untyped";
    // The module item of the file itself.
    EXPECT_TRUE(Named(items, "page", 0, true));
}

TEST_F(RequireJsTest, ObjectModulesAndTheCommonJsWrapper) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    IPtr<ILangsFileItems> util = Parse(Root + "js/app/util.js");
    ASSERT_TRUE(util);
    const TLangsVarInfRec* module = Named(util, "util", 0, true);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Kind, ikModule);
    // The members are looked up with the module's own index as their parent, so they must hang
    // directly below it.
    EXPECT_TRUE(Named(util, "helper", module->Index)) << "define({...}) gives the module item its members";

    IPtr<ILangsFileItems> wrapper =
        Parse(Write("js/app/wrap.js", "define(function (require) {\n  var u = require('app/util');\n});\n"));
    ASSERT_TRUE(wrapper);
    // A variable named "require" in the wrapper would hide the loader's function from the call
    // inside. An item of that name is accepted only if it is of another kind.
    EXPECT_FALSE(Named(wrapper, "require", 0, true) && Named(wrapper, "require", 0, true)->Kind == ikVar)
        << "the wrapper's parameter list is dropped";
    // require("app/util") at the caret stands for that module, so its members complete after it.
    TLangsItemInfo info;
    info.SetFileItems(wrapper);
    // Moves into the wrapper's body, so that the expression is resolved from the place where the
    // call is written.
    info.MoveTo(int32_t(wrapper->GetSourceText().find("var u")));
    ASSERT_TRUE(ResolveExpression("require('app/util')", info, 0, -2, -1, nullptr, 0));
    ASSERT_TRUE(info.CurLocate->Rec);
    EXPECT_EQ(info.CurLocate->Rec->Name, "util");
    EXPECT_EQ(info.CurLocate->Rec->Kind, ikModule);
    // The resolved item is in the store of util.js, so the search goes through CurLocate's items
    // and not through those of the wrapper.
    EXPECT_TRUE(Named(info.CurLocate->Items, "helper", info.CurLocate->ItemIndex)) << "the members listed after the call";
}

TEST_F(RequireJsTest, ModuleIdsOfferedInsideTheQuotes) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    TRequireJsLibData* d = Data();
    ASSERT_TRUE(d);
    auto* lib = dynamic_cast<TRequireJsLib*>(Holder->GetLib());
    ASSERT_TRUE(lib);
    IPtr<ILangsFileItems> page = Parse(Write("js/app/page.js", "define([''], function () {});\n"));
    TLangsItemInfo info;
    info.SetFileItems(page);
    info.File = page->GetFile();
    // The context is set up by hand instead of being scanned from a line: "define" is the called
    // function and ArgIndex the place of the string. The item comes from Holder, which the call to
    // Data above has set.
    SetItemRef(*info.CurLocate, d->DefineIndex, Holder, 0);
    info.DefInfo.ArgIndex = 1;
    ASSERT_TRUE(lib->IsModuleIdContext(info));
    TCodeCompletionRec request;
    ASSERT_TRUE(lib->FillSpecialCompletion(info, request));
    std::vector<std::string> ids;
    for (int i = 0; i < request.List().Count(); ++i) ids.push_back(request.List().Get(i));
    // The ids come from three places: "jquery" from the base folder, "app/util" and "app/main"
    // through the "app" key, and "./util" and "./main" from the folder of the edited page.js.
    for (const char* id : {"jquery", "app/util", "app/main", "./util", "./main"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id << " in " << testing::PrintToString(ids);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "app/page"), ids.end()) << "the edited file is not offered";

    // Without a configuration nothing is listed: request kind 15.
    d->SetBaseFolder("");
    TCodeCompletionRec empty;
    // The call still succeeds without a base folder; the empty list and the request's mode tell
    // the caller that nothing could be offered.
    ASSERT_TRUE(lib->FillSpecialCompletion(info, empty));
    EXPECT_EQ(empty.List().Count(), 0);
    EXPECT_EQ(empty.Mode, 15);
}

TEST_F(RequireJsTest, BadInputChangesNothing) {
    MakeAmdProject(kMainConfig);
    ASSERT_TRUE(Parse(Main));
    // A copy of the text and not a reference into the data, since the parses below could change
    // the value it is compared with.
    const std::string before = Data()->BaseFolder;
    // All texts go into the same file, which is written and parsed again each time. They hold
    // wrong argument types, missing arguments, a dependency list with non-strings, and an extra
    // argument after a configuration; none may replace what main.js has set.
    for (const char* text : {"require.config('not an object');\n", "require.config({ paths: { a: 1 } }, 2);\n",
                             "define([1, null, 'jquery'], function (a, b, c) {});\n", "define();\n",
                             "require();\n", "define('named');\n", "define([], function () {});\n"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Parse(Write("js/bad.js", text)));
    }
    TRequireJsLibData* d = Data();
    ASSERT_TRUE(d);
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), Main);
    EXPECT_EQ(d->BaseFolder, before);
}

TEST_F(RequireJsTest, OneFileModelKeepsItsModules) {
    // Registered before the file is parsed, so that "bundle.js" gets this model by its name.
    GetLibInfo()->AddFileMask(LibClassOf<TRequireJsOneFileLib>(), "bundle.js");
    IPtr<ILangsFileItems> items =
        Parse(Write("bundle.js", "(function () {\n"
                                 "  var require = function (id) {}, define = function (id, factory) {};\n"
                                 "  define('a', function () { return { run: function () {} }; });\n"
                                 "  var a = require('a');\n"
                                 "})();\n"));
    ASSERT_TRUE(items);
    auto* d = dynamic_cast<TRequireJsOneFileLibData*>(items->GetLibData());
    ASSERT_TRUE(d);
    TStringListUTF8 ids;
    d->FillModuleIds(ids, items->GetFileName());
    EXPECT_GE(ids.IndexOf("a"), 0) << ids.GetCommaText();
    std::string file;
    EXPECT_TRUE(d->FindModuleFile("a", "", nullptr, file));
    // The module is defined inside the bundle, so its file is the bundle itself and not an "a.js"
    // on disk.
    EXPECT_EQ(file, items->GetFileName());
}

}  // namespace
}  // namespace orvik

namespace orvik {
namespace {

// Pages whose loader script names its entry module in "data-main".
class RequireJsPageTest : public RequireJsTest {
protected:
    void SetUp() override {
        RequireJsTest::SetUp();
        RegisterMarkupModels();
    }
    // The base class goes first, so the project and the loader models are let go while the markup
    // models are still registered.
    void TearDown() override {
        RequireJsTest::TearDown();
        FinalizeMarkupModels();
        FreeDmHtml();
    }
    // Looks for a link item by its bare file name, such as "main.js", under parent -2. A missing
    // item and one of another kind both give false.
    static bool LinksTo(const IPtr<ILangsFileItems>& page, const std::string& name) {
        const TLangsVarInfRec* link = Named(page, name, -2);
        return link && link->Kind == ikLink;
    }
};

TEST_F(RequireJsPageTest, DataMainSetsTheBaseFolderAndTheConfiguration) {
    // This main.js calls "require" but not "require.config", so the base folder and the
    // configuration file are still empty and can only come from a page.
    MakeAmdProject("require(['app/util'], function (util) {});\n");
    Write("js/plain.js", "var plain = 1;\n");
    const std::string other = Write("js/other.js", "var other = 1;\n");
    // Parsed while the loader is already known and before any page is, so that it has a model that
    // must be marked as changed once the page sets the configuration.
    ASSERT_TRUE(Parse(other));
    TRequireJsLibData* d = Data();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->BaseFolder, "");
    ASSERT_EQ(TRequireJsLib::GetConfigFile(), "");
    IPtr<ILangsFile> otherFile;
    GetLangsFilesList()->GetFile(other, 0, otherFile);
    ASSERT_FALSE(otherFile->GetChanged());

    // A script that is not the loader: the entry module is only linked.
    IPtr<ILangsFileItems> plain = Parse(Write("plain.html", "<script data-main=\"js/app/util\" src=\"js/plain.js\"></script>\n"));
    ASSERT_TRUE(plain);
    // The id in "data-main" has no extension, and the link is made to "util.js".
    EXPECT_TRUE(LinksTo(plain, "util.js"));
    EXPECT_EQ(d->BaseFolder, "");
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), "");

    // The loader's page: the module gets ".js", its folder becomes the base folder, the module the
    // configuration file, and the scripts that see the loader are parsed again.
    IPtr<ILangsFileItems> page = Parse(Write("index.html", "<script data-main=\"js/main\" src=\"js/lib/require.js\"></script>\n"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(LinksTo(page, "main.js"));
    // Fetched again, because parsing the page can have changed or replaced the loader's data.
    d = Data();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->BaseFolder, Root + "js/");
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), Main);
    EXPECT_TRUE(otherFile->GetChanged());
    std::string file;
    // No paths are set here, so the id is simply put on the new base folder: Root + "js/" with
    // "app/util" and ".js".
    EXPECT_TRUE(d->FindModuleFile("app/util", Root, nullptr, file));
    EXPECT_EQ(file, Root + "js/app/util.js");

    // Known values stay.
    ASSERT_TRUE(Parse(Write("second.html", "<script data-main=\"js/app/main.js\" src=\"js/lib/require.js\"></script>\n")));
    // On its own this page would give "js/app/" and js/app/main.js; the values set by the first
    // page are kept.
    EXPECT_EQ(Data()->BaseFolder, Root + "js/");
    EXPECT_EQ(TRequireJsLib::GetConfigFile(), Main);
}

}  // namespace
}  // namespace orvik
