// The code tools: usage modes and their settings, the enabling rule, the invalidation of cached
// files, the results in the messages window, the jump from a message line, and the Node linters
// for real (eslint 8 and 9, tslint, csslint, stylelint) in the Node tool process.
#include "projects/tools/code_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/tidy/tidy_hooks.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/environment.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/external_tools.h"
#include "foundation/tools/node_tool_client.h"
#include "foundation/tools/tool_config_files.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

// Looked up once during static initialization. SetUp stops a test when it is empty and otherwise
// hands it to the tools through GetNodeExe.
const std::string gNode = ResolveProgramPath("node");
const std::string kSource = ORVIK_SOURCE_DIR;

// The messages window as the tools see it: groups are numbers, calls are recorded.
class TRecordingMessages : public IMessagesWindow {
public:
    // What is one of "set", "clear", "hide", "unhide" and "cleargroup"; File and Text stay empty
    // for calls that carry none, so a group-wide call never matches a search for a real file.
    struct TCall {
        std::string What, File, Text;
        TCustomMessagesFrame* Group;
    };
    TCustomMessagesFrame* AddGroup(const std::string& name, TMessageLineHandler handler, int flags,
                                   TMessagesFrameMaker) override {
        // The handle is a made-up address used only as a key and never dereferenced: the first
        // group gets 0x1000, the second 0x1010. It is unique because Names only grows, and never
        // null, so Group can return nullptr for "not added".
        auto* g = reinterpret_cast<TCustomMessagesFrame*>(uintptr_t(0x1000 + 16 * Names.size()));
        Names[g] = name;
        Handlers[name] = std::move(handler);
        Flags[name] = flags;
        return g;
    }
    void SetGroupTool(TCustomMessagesFrame* g, TCustomConfigFile* c) override { Tools[g] = c; }
    void SetGroupHidden(TCustomMessagesFrame* g, bool hidden) override {
        Calls.push_back({hidden ? "hide" : "unhide", "", "", g});
    }
    void SetGroupLineHandler(TCustomMessagesFrame*, TMessageLineHandler) override {}
    void SetFileMessages(const std::string& text, TCustomMessagesFrame* g, const std::string& file, int, bool,
                         bool) override {
        Calls.push_back({"set", file, text, g});
    }
    void ClearFileMessages(const std::string& file, TCustomMessagesFrame* g, bool) override {
        Calls.push_back({"clear", file, "", g});
    }
    void ClearGroup(TCustomMessagesFrame* g) override { Calls.push_back({"cleargroup", "", "", g}); }
    void ClearAllGroups() override {}
    void ShowGroup(TCustomMessagesFrame*, bool) override {}
    // Hands the handle back whether it is known or not; only the return value tells whether
    // AddGroup made it.
    bool FindGroup(TCustomMessagesFrame* g, TCustomMessagesFrame*& f, bool) override {
        f = g;
        return Names.count(g) > 0;
    }
    TCustomMessagesFrame* Group(const std::string& name) const {
        for (auto& [g, n] : Names)
            if (n == name) return g;
        return nullptr;
    }
    // The last call about File in the group Name; empty What when none.
    TCall Last(const std::string& name, const std::string& file) const {
        // Searched from the newest call back, so a later "clear" hides an earlier "set" for the
        // same file.
        for (auto it = Calls.rbegin(); it != Calls.rend(); ++it)
            if (it->Group == Group(name) && IsSameFileName(it->File, file)) return *it;
        return {};
    }
    std::map<TCustomMessagesFrame*, std::string> Names;
    std::map<std::string, TMessageLineHandler> Handlers;
    std::map<std::string, int> Flags;
    std::map<TCustomMessagesFrame*, TCustomConfigFile*> Tools;
    std::vector<TCall> Calls;
};

std::vector<std::string> SplitLines(const std::string& text) { return SplitToArray(text, '\n'); }

// Waits by pumping, not by sleeping: results reach the messages window through calls queued for
// the main thread, and CheckSynchronize is what runs them here. The condition is tested before the
// deadline, so one that already holds returns true at once without running anything queued.
bool Until(const std::function<bool()>& done, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(10);
    }
    return true;
}

class CodeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so TearDown has
        // to cope with a setup that stopped here.
        ASSERT_FALSE(gNode.empty()) << "node is needed for these tests (Debian package nodejs)";
        AppState.store(0);
        ResetUserDataFolderCache();
        SetActiveProjectDir("");
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // The program folder lies in the temporary tree, while its data folder is a link to the
        // source tree, so the tools work with the real scripts and packages.
        std::filesystem::create_directory_symlink(kSource + "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        SetAsyncToolScriptSource(kSource + "/data/asyncTool.js");
        NodeToolHooks().GetNodeExe = [](std::string& exe, bool) {
            exe = gNode;
            return true;
        };
        // Starting Node and loading a linter can be slow, hence the long limits. Until gives up
        // after 60 s by default, so a linter that hangs fails the test before the 120 s answer
        // limit is reached.
        ExternalToolTimeouts().StartMs = 60000;
        ExternalToolTimeouts().AnswerMs = 120000;
        CodeModelStartUp();
        CreateLangsFilesList();
        SetMessagesWindow(&Messages);
        // Records a jump as "x.js:12:5", without the folder, so that expected values do not depend
        // on the temporary path. Returning true reports the jump as done.
        TidyWindowHooks().JumpToFileLineCol = [this](const std::string& file, int line, int col) {
            Jumps.push_back(GetFileName(file) + ":" + std::to_string(line) + ":" + std::to_string(col));
            return true;
        };
        // CreateCodeTools is left to each test, because some must first write the user's ini file,
        // the project's configuration or a linter package for the tools to find.
        InitCodeTools();
        // The trailing slash is part of the value: the tests and LinkPackage append names to it
        // directly.
        Project = User.Tmp.Path() + "/project/";
        std::filesystem::create_directories(Project);
    }
    void TearDown() override {
        // The order matters from here on. The worker must have ended and its queued calls must
        // have run while the tools still exist; the second CheckSynchronize then runs whatever
        // DoneCodeTools left in the queue while Messages is still the installed window.
        Until([] { return !detail::ExternalToolWorkerRunning(); });
        CheckSynchronize(0);
        DoneCodeTools();
        CheckSynchronize(0);
        detail::ResetExternalToolsForTests();
        SetMessagesWindow(nullptr);
        // The jump hook captures this fixture, so it must not outlive it. Assigning fresh hook
        // structures also removes the Node path set for the test.
        TidyWindowHooks() = TTidyWindowHooks();
        NodeToolHooks() = TNodeToolHooks();
        SetAsyncToolScriptSource("");
        // The cached files are closed and their references dropped before the list that handed
        // them out is freed.
        for (auto& f : Files) f->GetObject()->Close();
        Files.clear();
        FreeLangsFilesList();
        CodeModelShutDown();
        SetActiveProjectDir("");
        SetProgramFolder("");
        ResetUserDataFolderCache();
        AppState.store(0);
    }
    static void Write(const std::string& name, const std::string& text) { TIsolatedUser::WriteFile(name, text); }
    // The linter package of the program's data (or another folder) linked into the project.
    void LinkPackage(const std::string& name, const std::string& from = std::string()) {
        std::filesystem::create_directories(Project + "node_modules");
        // The link's name, not the source folder's, is what the project sees, so "eslint9" can be
        // linked as "eslint". Linking the same name twice in one project throws, as the link
        // already exists.
        std::filesystem::create_directory_symlink(from.empty() ? kSource + "/data/node_modules/" + name : from,
                                                  Project + "node_modules/" + name);
    }
    void OpenProject() {
        // The folder is set before the event, so that handlers already see the new project.
        // CloseProject does the reverse: its handlers still see the closing project's folder.
        SetActiveProjectDir(Project);
        FireAppEvent(AppEventProjectOpened, nullptr);
    }
    void CloseProject() {
        FireAppEvent(AppEventProjectClosing, nullptr);
        SetActiveProjectDir("");
    }
    // The handlers run inside this call, so a test can check the enabled state on the next line.
    // Only calls queued for the messages window need a CheckSynchronize afterwards.
    static void Tick() { FireAppEvent(AppEventTimerTick, nullptr); }
    IPtr<ILangsFile> CachedFile(const std::string& name) {
        IPtr<ILangsFile> f;
        GetLangsFilesList()->GetFile(name, 0, f);
        // The extra reference keeps the file, and the markers in its settings, alive until
        // TearDown closes it.
        if (f) Files.push_back(f);
        return f;
    }
    // Puts the tool's name into the cached file's settings, standing in for a finished check. A
    // test then sees an invalidation as the marker's absence, without running a linter.
    static void Mark(const IPtr<ILangsFile>& f, const std::string& tool) {
        IPtr<IJsonObject> s;
        f->GetSettings(s);
        s->SetBoolean(tool, true);
    }
    static bool HasMark(const IPtr<ILangsFile>& f, const std::string& tool) {
        IPtr<IJsonObject> s;
        f->GetSettings(s);
        return s && s->Exists(tool);
    }
    // Runs the tool on File (its text from disk) and waits for the answer in the group.
    bool Lint(TExternalNodeTool* tool, const std::string& file) {
        // Only calls recorded after this point count, so an earlier result for the same file
        // cannot end the wait. An index is kept and not an iterator, because the vector may
        // reallocate while calls arrive.
        const size_t before = Messages.Calls.size();
        tool->Run(LoadTextFile(file), file, true);
        return Until([&] {
            // The group is not compared: a result from any tool for this file ends the wait. Run
            // one tool at a time on a file, and read the outcome through Messages.Last with the
            // tool's name.
            for (size_t i = before; i < Messages.Calls.size(); ++i)
                if (IsSameFileName(Messages.Calls[i].File, file) &&
                    (Messages.Calls[i].What == "set" || Messages.Calls[i].What == "clear"))
                    return true;
            return false;
        });
    }

    // Declared first and so destroyed last: the temporary folders are still there while the other
    // members go.
    TIsolatedUser User;
    TRecordingMessages Messages;
    std::vector<std::string> Jumps;
    std::vector<IPtr<ILangsFile>> Files;
    std::string Project;
};

// ---- usage modes -----------------------------------------------------------------------------------

TEST_F(CodeToolsTest, UsageIsReadLimitedAndSavedWithItsDefault) {
    // One value out of range, one valid value and one missing section (CSSLint), which must fall
    // back to the tool's own default.
    Write(GetUserIniFileName(), "[CodeTool_EsLint]\nUsage=7\n[CodeTool_TSLint]\nUsage=2\n");
    CreateCodeTools();
    EXPECT_EQ(EsLintTool()->Usage(), ctuIfProjectConfig) << "7 is outside 0..3";
    EXPECT_EQ(TSLintTool()->Usage(), ctuNever);
    EXPECT_EQ(CSSLintTool()->Usage(), CSSLintTool()->DefaultUsage());
    EXPECT_EQ(EsLintTool()->GetSectionName(), "CodeTool_EsLint");

    TIniFileUTF8 ini(User.Tmp.Path() + "/saved.ini");
    // Both keys exist before saving. TSLint's must be removed, not just left unwritten, since a
    // stale 2 would be read as "never" next time; CSSLint's 3 must be overwritten with ctuNever,
    // which is 2.
    ini.WriteInteger("CodeTool_TSLint", "Usage", 2);
    ini.WriteInteger("CodeTool_CSSLint", "Usage", 3);
    TSLintTool()->SetUsage(ctuAlways);  // TSLint's default
    CSSLintTool()->SetUsage(ctuNever);
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_FALSE(ini.ValueExists("CodeTool_TSLint", "Usage")) << "the default is not written";
    EXPECT_EQ(ini.ReadInteger("CodeTool_CSSLint", "Usage", -1), ctuNever);
    EXPECT_EQ(JsHintTool()->DefaultUsage(), ctuIfNoOtherTool);
    EXPECT_EQ(JsHintTool()->Name(), "JsHint");
}

TEST_F(CodeToolsTest, TheEnabledStateFollowsTheUsageModeAtTheNextTick) {
    LinkPackage("eslint");
    Write(Project + ".eslintrc.json", "{\"rules\":{\"no-unused-vars\":\"error\"}}\n");
    CreateCodeTools();
    TExternalNodeTool* eslint = EsLintTool();
    TCodeTool* jshint = JsHintTool();
    // No project: "If Project Config Exists" stays off, JSHint ("If No Other Tool") is on.
    Tick();
    EXPECT_FALSE(eslint->Enabled());
    EXPECT_TRUE(jshint->Enabled());

    // Opening a project decides ESLint's state within the event itself, with no tick. JSHint gives
    // way only after the next one, which is why Tick stands before its check below.
    OpenProject();
    EXPECT_TRUE(eslint->Enabled()) << "the project's node_modules and .eslintrc.json";
    EXPECT_EQ(eslint->ModuleFolder(), Project + "node_modules/eslint/");
    std::string env;
    EXPECT_TRUE(GetEnvVar("ESLINT_MODULE_PATH", env));
    // The environment variable holds the folder without the trailing slash that ModuleFolder
    // carries.
    EXPECT_EQ(env, Project + "node_modules/eslint");
    EXPECT_TRUE(CheckFileExists(GetUserModulesFolder() + "eslint_tool.js")) << "the adapter is installed";
    Tick();
    EXPECT_FALSE(jshint->Enabled()) << "ESLint shares file types with JSHint";

    // With JSHint off, "If No Other Tool" finds no other checker.
    jshint->SetUsage(ctuNever);
    const struct {
        uint8_t Usage;
        bool Expected;
    } cases[] = {{ctuNever, false}, {ctuAlways, true}, {ctuNever, false}, {ctuIfNoOtherTool, true},
                 {ctuIfProjectConfig, true}};
    // ESLint is on when the loop starts, and each ctuNever row switches it off, so the row after
    // it must really switch it on and cannot pass on a state left over from before. The last row
    // goes from one enabled mode to another.
    for (const auto& c : cases) {
        eslint->SetUsage(c.Usage);
        Tick();
        EXPECT_EQ(eslint->Enabled(), c.Expected) << int(c.Usage);
    }
    // Put back for the end of the test, where JSHint must return by itself once the project is
    // closed.
    jshint->SetUsage(ctuIfNoOtherTool);

    // Without its configuration "If Project Config Exists" turns the tool off.
    std::filesystem::remove(Project + ".eslintrc.json");
    Tick();
    EXPECT_FALSE(eslint->Enabled());

    // The project closes: every tool is off; JSHint is back at the next tick.
    eslint->SetUsage(ctuAlways);
    Tick();
    // ESLint must be on before the project closes, or the check for "off" after it would prove
    // nothing. Closing switches it off at once, even in the mode ctuAlways.
    ASSERT_TRUE(eslint->Enabled());
    CloseProject();
    EXPECT_FALSE(eslint->Enabled());
    EXPECT_FALSE(jshint->Enabled());
    Tick();
    EXPECT_TRUE(jshint->Enabled());
}

TEST_F(CodeToolsTest, AMissingLinterPackageKeepsTheToolOffInEveryMode) {
    // The configuration is there from the start, so the missing package is the only thing that can
    // keep the tool off.
    Write(Project + ".csslintrc", "{}\n");
    CreateCodeTools();
    OpenProject();
    for (uint8_t usage : {ctuIfProjectConfig, ctuAlways, ctuNever, ctuIfNoOtherTool}) {
        // CSSLint's mode changes while the package is missing, and each tick evaluates it anew;
        // ctuNever is in the list only for completeness, as it would be off in any case.
        CSSLintTool()->SetUsage(usage);
        Tick();
        EXPECT_FALSE(CSSLintTool()->Enabled()) << int(usage);
    }
    // The package appears in the project: the tool is back at the next tick.
    LinkPackage("csslint");
    // The loop ended on ctuIfNoOtherTool, whose result depends on the other checkers; ctuAlways
    // leaves only the package to decide.
    CSSLintTool()->SetUsage(ctuAlways);
    Tick();
    EXPECT_TRUE(CSSLintTool()->Enabled());
}

TEST_F(CodeToolsTest, APackageAppearingInTheProjectRestartsTheToolOnIt) {
    // The global package is the program's own (a folder of its own stands for npm's global prefix).
    const std::string global = User.Tmp.Path() + "/global/";
    std::filesystem::create_directories(global + "lib/node_modules");
    std::filesystem::create_directory_symlink(kSource + "/data/node_modules/tslint", global + "lib/node_modules/tslint");
    Write(User.Home + "/.npmrc", "prefix=" + global + "\n");
    TIsolatedUser::WriteFile(User.Bin + "/npm", "#!/bin/sh\n[ \"$1\" = get ] && [ \"$2\" = prefix ] && echo " + global + "\n", 0755);
    CreateCodeTools();
    OpenProject();
    TExternalNodeTool* tslint = TSLintTool();
    Tick();
    if (!tslint->Enabled()) GTEST_SKIP() << "npm's global prefix is not taken from the test's npm";
    EXPECT_EQ(tslint->ModuleFolder(), global + "lib/node_modules/tslint/");
    // The tool goes off with the old package (the Node tool process restarts) and comes back on the new.
    LinkPackage("tslint");
    // A single tick has to do both halves of the change, leaving the global package and starting
    // again on the project's, because the checks follow directly.
    Tick();
    EXPECT_TRUE(tslint->Enabled());
    EXPECT_EQ(tslint->ModuleFolder(), Project + "node_modules/tslint/");
    std::string env;
    EXPECT_TRUE(GetEnvVar("TSLINT_MODULE_PATH", env));
    EXPECT_EQ(env, Project + "node_modules/tslint");
}

// ---- invalidation ------------------------------------------------------------------------------------

TEST_F(CodeToolsTest, EnablingAndAChangedConfigurationDropTheMarkersOfTheFilesTheyGovern) {
    LinkPackage("eslint");
    Write(Project + ".eslintrc.json", "{\"rules\":{}}\n");
    Write(Project + "sub/.eslintrc.json", "{\"rules\":{}}\n");
    Write(Project + "a.js", "var a;\n");
    Write(Project + "b.json", "{}\n");
    Write(Project + "sub/c.js", "var c;\n");
    Write(Project + "d.css", "a{}\n");
    CreateCodeTools();
    TExternalNodeTool* eslint = EsLintTool();
    // The four files cover different cases: a.js and b.json are governed by the root
    // configuration, sub/c.js by the nearer one in its folder, and d.css has a type ESLint does
    // not check.
    auto a = CachedFile(Project + "a.js"), b = CachedFile(Project + "b.json"), c = CachedFile(Project + "sub/c.js"),
         d = CachedFile(Project + "d.css");
    ASSERT_TRUE(a && b && c && d);
    for (auto& f : {a, b, c, d}) Mark(f, "EsLint");
    CheckSynchronize(0);
    ASSERT_TRUE(Messages.Group("EsLint")) << "the group is made on the main thread";

    // Emptied so that the indexes 0 and 1 below mean the first two calls caused by enabling the
    // tool.
    Messages.Calls.clear();
    OpenProject();
    ASSERT_TRUE(eslint->Enabled());
    // Enabling drops the tool's marker from all four files, d.css included. The configuration
    // change further down is narrower and spares d.css and sub/c.js.
    for (auto& f : {a, b, c, d}) EXPECT_FALSE(HasMark(f, "EsLint")) << f->GetFileName();
    CheckSynchronize(0);
    ASSERT_GE(Messages.Calls.size(), 2u);
    EXPECT_EQ(Messages.Calls[0].What, "unhide");
    EXPECT_EQ(Messages.Calls[1].What, "cleargroup") << "an enabled tool starts with an empty tab";

    // Each file finds its configuration (and the watch learns them); then one changes.
    for (auto& f : {a, b, c}) eslint->ConfigFile()->GetConfigFileFor(f->GetFileName());
    // Enabling removed the markers, so they are set again; otherwise the checks after the change
    // would see them missing for the wrong reason.
    for (auto& f : {a, b, c, d}) Mark(f, "EsLint");
    // The second write comes more than a whole second after the first, so the change shows even
    // where file times are compared in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Write(Project + ".eslintrc.json", "{\"rules\":{\"semi\":\"error\"}}\n");
    Tick();
    EXPECT_FALSE(HasMark(a, "EsLint"));
    EXPECT_FALSE(HasMark(b, "EsLint"));
    EXPECT_TRUE(HasMark(c, "EsLint")) << "sub/ has a configuration of its own";
    EXPECT_TRUE(HasMark(d, "EsLint")) << "not a file type of ESLint";

    // Going off hides the tab (its messages stay).
    Messages.Calls.clear();
    eslint->SetUsage(ctuNever);
    Tick();
    CheckSynchronize(0);
    ASSERT_FALSE(Messages.Calls.empty());
    EXPECT_EQ(Messages.Calls[0].What, "hide");
}

// ---- results and the jump ------------------------------------------------------------------------------

TEST_F(CodeToolsTest, ResultsCleanReportsClearTheFileOtherTextIsShownAsItIs) {
    CreateCodeTools();
    CheckSynchronize(0);
    const std::string file = Project + "x.js";
    const struct {
        TExternalNodeTool* Tool;
        std::string Answer;
        std::string Expected;  // "clear" or the text shown
    } cases[] = {
        {EsLintTool(), "{\"errorCount\":0,\"warningCount\":0,\"messages\":[]}", "clear"},
        {EsLintTool(), " {} ", "clear"},
        {EsLintTool(), "{\"errorCount\":1,\"warningCount\":0}", "{\"errorCount\":1,\"warningCount\":0}"},
        {EsLintTool(), "{\"errorCount\":0,\"warningCount\":2}", "{\"errorCount\":0,\"warningCount\":2}"},
        {EsLintTool(), "Oops: no configuration", "Oops: no configuration"},
        {TSLintTool(), "[]", "clear"},
        {TSLintTool(), "{}", "clear"},
        {TSLintTool(), "\n[ {\"line\": 1} ]\n", "[ {\"line\": 1} ]"},
        {CSSLintTool(), "", "clear"},
    };
    // The answers are handed straight to ResultProc, with no linter and no queue, so exactly one
    // call must be recorded by the time it returns. For ESLint the two counts decide: 0 and 0
    // clears the file, while 2 warnings without an error still show the report. Blanks and line
    // breaks around the text are ignored, as " {} " and TSLint's padded list show.
    for (const auto& c : cases) {
        Messages.Calls.clear();
        c.Tool->ResultProc(c.Tool, c.Answer, file);
        ASSERT_EQ(Messages.Calls.size(), 1u) << c.Answer;
        const auto& call = Messages.Calls[0];
        EXPECT_EQ(call.Group, Messages.Group(c.Tool->Name()));
        if (c.Expected == "clear") {
            EXPECT_EQ(call.What, "clear") << c.Answer;
        } else {
            EXPECT_EQ(call.What, "set") << c.Answer;
            EXPECT_EQ(call.Text, c.Expected);
        }
    }
    // Without a messages window the result is dropped.
    SetMessagesWindow(nullptr);
    Messages.Calls.clear();
    EsLintTool()->ResultProc(EsLintTool(), "{\"errorCount\":3}", file);
    EXPECT_TRUE(Messages.Calls.empty());
}

TEST_F(CodeToolsTest, ADoubleClickFindsTheMessageAroundTheLine) {
    CreateCodeTools();
    CheckSynchronize(0);
    const std::vector<std::string> lines = {
        "[",                       // 0: above the first "{"
        "  {",                     // 1
        "    \"ruleId\": \"semi\",",  // 2
        "    \"line\": 12,",       // 3
        "    \"column\": 5",       // 4
        "  },",                    // 5
        "  {",                     // 6
        "    \"col\": 7,",         // 7
        "    \"line\": 30",        // 8
        "  }",                     // 9
        "]",                       // 10
    };
    const struct {
        int Index;
        std::string Jump;  // empty: nothing found
    } cases[] = {
        {4, "x.js:12:5"},   // the "column" line, "line" above it
        {3, "x.js:12:5"},   // "line", then "column" downward
        {2, "x.js:12:5"},
        {1, "x.js:12:5"},   // the "{" ends the upward search at once
        {0, ""},            // above the first "{": downward, where the "{" ends the search
        {7, "x.js:30:7"},   // CSSLint's "col"
        {8, "x.js:30:7"},
        {10, "x.js:30:7"},  // below the last message: upward into it
    };
    TExternalNodeTool* tool = EsLintTool();
    for (const auto& c : cases) {
        Jumps.clear();
        const bool found = tool->MessageLineClick(lines, c.Index, Project + "x.js");
        EXPECT_EQ(found, !c.Jump.empty()) << c.Index;
        // An empty list compares as an empty string, so this one check covers both a wrong jump
        // and a jump made where nothing should be found.
        EXPECT_EQ(Jumps.empty() ? std::string() : Jumps[0], c.Jump) << c.Index;
    }
    // The group's handler is the tool's.
    ASSERT_TRUE(Messages.Handlers.count("EsLint"));
    Jumps.clear();
    EXPECT_TRUE(Messages.Handlers["EsLint"](lines, 4, Project + "x.js"));
    EXPECT_EQ(Jumps, std::vector<std::string>{"x.js:12:5"});
    // Text that is not JSON finds nothing.
    EXPECT_FALSE(tool->MessageLineClick({"Oops", "no configuration"}, 1, Project + "x.js"));
}

TEST_F(CodeToolsTest, TheUserConfigurationPathIsEscapedInTheOptions) {
    CreateCodeTools();
    // The folder's name holds blanks, double quotes and a backslash. Pasted unescaped into the
    // options, the first quote would end the JSON string early.
    const std::string odd = User.Tmp.Path() + "/odd \"q\" back\\slash/";
    std::filesystem::create_directories(odd);
    Write(odd + ".eslintrc.json", "{}");
    TCustomConfigFile* config = EsLintTool()->ConfigFile();
    config->SetUserLevelFile(odd + ".eslintrc.json");
    const std::string options = EsLintTool()->RunOptions(Project + "x.js");
    IPtr<IJsonObject> obj;
    // The options are parsed back and not compared as text, so any valid JSON escaping of the path
    // passes.
    ASSERT_TRUE(JsonParseObject(options, obj, false)) << options;
    EXPECT_EQ(obj->GetString("configFile"), odd + ".eslintrc.json");
    // A project configuration: the linter finds it itself.
    Write(Project + ".eslintrc.json", "{}");
    // The user-level file is still set here; the project's configuration takes precedence, and the
    // options become empty.
    EXPECT_EQ(EsLintTool()->RunOptions(Project + "x.js"), "");
}

// ---- the real linters ------------------------------------------------------------------------------------

// ESLint's report as the user reads it: a line per finding; clean reports clear, other text stays.
TEST_F(CodeToolsTest, EsLintReportsBecomeOneLinePerFinding) {
    // Severity 1 is shown as a warning and 2 as an error. A null ruleId leaves out the bracketed
    // rule name, and a line break inside a message becomes a blank, so that one finding stays on
    // one line and a click can be matched to it.
    const struct {
        const char* Answer;
        const char* Shown;
    } cases[] = {
        {"{}", ""},
        {R"({"errorCount":0,"warningCount":0,"messages":[]})", ""},
        {R"({"errorCount":1,"warningCount":1,"messages":[{"ruleId":"semi","severity":1,"message":"Missing semicolon.",)"
         R"("line":2,"column":7},{"ruleId":null,"severity":2,"message":"Parsing error:\nUnexpected token","line":9,"column":1}]})",
         "line 2 column 7 - Warning: Missing semicolon. (semi)\nline 9 column 1 - Error: Parsing error: Unexpected token\n"},
        {"Error: Cannot find module 'eslint'", "Error: Cannot find module 'eslint'"},
    };
    for (const auto& c : cases) EXPECT_EQ(EsLintFindingLines(c.Answer), c.Shown) << c.Answer;
    // The start values cannot occur in a finding, so an output that was left untouched would show
    // up in the checks.
    int line = -1, col = -1;
    bool stop = false;
    EXPECT_TRUE(TExternalNodeTool::ParseFindingLine("line 9 column 1 - Error: x", line, col, stop));
    EXPECT_EQ(line, 9);
    EXPECT_EQ(col, 1);
    EXPECT_TRUE(stop);
}

TEST_F(CodeToolsTest, EsLint8AndEsLint9FindingsLandInTheirGroup) {
    LinkPackage("eslint");
    Write(Project + ".eslintrc.json", "{\"rules\":{\"no-unused-vars\":\"error\"}}\n");
    Write(Project + "a.js", "var unused = 1;\n");
    CreateCodeTools();
    OpenProject();
    ASSERT_TRUE(EsLintTool()->Enabled());
    ASSERT_TRUE(Lint(EsLintTool(), Project + "a.js"));
    auto call = Messages.Last("EsLint", Project + "a.js");
    ASSERT_EQ(call.What, "set") << call.Text;
    // One readable line per finding, and a double click on it jumps to the place.
    std::vector<std::string> lines = SplitLines(call.Text);
    ASSERT_FALSE(lines.empty()) << call.Text;
    // "var " takes four characters, so the unused name starts at column 5, counted from 1.
    EXPECT_EQ(lines[0], "line 1 column 5 - Error: 'unused' is assigned a value but never used. (no-unused-vars)");
    EXPECT_TRUE(Messages.Handlers["EsLint"](lines, 0, Project + "a.js"));
    EXPECT_EQ(Jumps, std::vector<std::string>{"a.js:1:5"});
    // Fixed: the file leaves the group.
    Write(Project + "a.js", "var used = 1;\nconsole.log(used);\n");
    // Lint reads the text from disk again, so rewriting the file is enough to check the corrected
    // code.
    ASSERT_TRUE(Lint(EsLintTool(), Project + "a.js"));
    EXPECT_EQ(Messages.Last("EsLint", Project + "a.js").What, "clear");
    CloseProject();

    // ESLint 9 with only a flat configuration.
    const std::string eslint9 = kSource + "/tests/fixtures/npm/node_modules/eslint9";
    ASSERT_TRUE(CheckDirExists(eslint9)) << "scripts/install-deps installs the test fixtures";
    // A separate folder keeps the ESLint 8 link and .eslintrc.json out of this part, so that only
    // the flat configuration can enable the tool. Project is changed after CloseProject and before
    // LinkPackage, which builds its paths from it.
    Project = User.Tmp.Path() + "/flat/";
    LinkPackage("eslint", eslint9);
    Write(Project + "eslint.config.mjs", "export default [{ rules: { 'no-unused-vars': 'error' } }];\n");
    Write(Project + "b.js", "let other = 2;\n");
    OpenProject();
    ASSERT_TRUE(EsLintTool()->Enabled()) << "a flat configuration counts as the project's";
    ASSERT_TRUE(Lint(EsLintTool(), Project + "b.js"));
    call = Messages.Last("EsLint", Project + "b.js");
    ASSERT_EQ(call.What, "set") << call.Text;
    EXPECT_NE(call.Text.find("'other' is assigned a value but never used"), std::string::npos) << call.Text;

    // A change of that file lints the file again (its marker goes, the cache queues it).
    auto b = CachedFile(Project + "b.js");
    ASSERT_TRUE(b);
    Mark(b, "EsLint");
    // The lookup is needed before the change: it is how the watch learns that b.js depends on
    // eslint.config.mjs.
    EsLintTool()->ConfigFile()->GetConfigFileFor(Project + "b.js");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Write(Project + "eslint.config.mjs", "export default [{ rules: { 'no-unused-vars': 'off' } }];\n");
    Tick();
    EXPECT_FALSE(HasMark(b, "EsLint"));
    // The tick only removed the marker; the check itself is started here by hand. With the rule
    // switched off the report is clean, and the file leaves the group.
    ASSERT_TRUE(Lint(EsLintTool(), Project + "b.js"));
    EXPECT_EQ(Messages.Last("EsLint", Project + "b.js").What, "clear");
}

TEST_F(CodeToolsTest, TSLintCSSLintAndStyleLintReportTheirFindings) {
    for (const char* p : {"tslint", "csslint", "stylelint"}) LinkPackage(p);
    Write(Project + "tslint.json", "{\"rules\":{\"semicolon\":[true,\"always\"]}}\n");
    Write(Project + "a.ts", "let a = 1\n");
    Write(Project + ".csslintrc", "{\"empty-rules\":true}\n");
    Write(Project + ".stylelintrc", "{\"rules\":{\"block-no-empty\":true}}\n");
    Write(Project + "s.css", "a { color: red; }\n.b {}\n");
    CreateCodeTools();
    OpenProject();
    const struct {
        TExternalNodeTool* Tool;
        std::string File, Finding, Jump;
    } cases[] = {
        {TSLintTool(), "a.ts", "Missing semicolon", "a.ts:1:10"},
        {CSSLintTool(), "s.css", "Rule is empty.", "s.css:2:1"},
        {StyleLintTool(), "s.css", "block-no-empty", "s.css:2:4"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.Tool->Enabled()) << c.Tool->Name();
        ASSERT_TRUE(Lint(c.Tool, Project + c.File)) << c.Tool->Name();
        // Two of the tools check the same s.css, so the group's name is what separates their
        // results.
        auto call = Messages.Last(c.Tool->Name(), Project + c.File);
        ASSERT_EQ(call.What, "set") << c.Tool->Name();
        EXPECT_NE(call.Text.find(c.Finding), std::string::npos) << call.Text;
        auto lines = SplitLines(call.Text);
        Jumps.clear();
        // The click is on the third line of the report, and the handler must still arrive at the
        // finding's line and column.
        EXPECT_TRUE(Messages.Handlers[c.Tool->Name()](lines, 2, Project + c.File));
        EXPECT_EQ(Jumps, std::vector<std::string>{c.Jump}) << call.Text;
    }
}

}  // namespace
}  // namespace orvik
