// The self-test runner without a window: the checks of one test file over a small project whose
// script the real code model parses (through the program as its parser tool), the log's format,
// the missing project, file and scope, the choice of the test-file folder, a run for one file, and
// a scan that never ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/compsettings/completion_settings_helper.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/parsing/parse_requests.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_intf.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/jstree/js_tree_reader.h"
#include "parsers/startup/parser_tools_startup.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/selftest/self_test.h"
#include "ui/selftest/test_checks.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, because the first getline fails, so a
// missing log shows up as a plain mismatch in the comparison that follows.
std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Cuts the last character without looking at it, so the argument has to end in a slash, as Dir
// does.
std::string ExcludeTrailingSlash(const std::string& s) { return s.substr(0, s.size() - 1); }

// Puts each log line on a line of its own for failure messages; the comparisons themselves work on
// the vector.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Gives each test its own copy of the fixture project and a host that records what the runner asks
// for. The runner works on process-wide state (the host, the active project, the code model's
// lists), so whatever SetUp installs has to be undone by TearDown before the next test starts.
class SelfTestRunnerTest : public ::testing::Test {
protected:
    // The code model comes up first, then the parser tool, and the host last, since its callbacks
    // use both. Parts that may already exist in the process are created only when missing, and a
    // flag remembers that for TearDown.
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // True when no resolver is running at this point, so TearDown shuts the resolver down only
        // if it was not already there before the test.
        FResolverStarted = !IsResolverStarted();
        if (!LangsScanInitialized()) {
            InitLangsScan();
            FScanStarted = true;
        }
        // Parsing runs in a separate process, and this names the executable to start for it.
        IpcToolHooks().Program = ORVIK_PROGRAM;
        RegisterIpcToolProcs();
        RegisterJsTreeReader();
        if (!GetCodeCompletionHelper()) {
            CreateCodeCompletionHelper();
            FHelperMade = true;
        }
        // The test folder is remembered in globals (TestDir, TestResultFile), so one left by an
        // earlier test is dropped here.
        ResetTestDir();
        // The trailing slash belongs to the value: the tests build paths as Dir + "src/lib.js" and
        // write Dir to "test.ini" as it is.
        Dir = User.Tmp.Path() + "/selftest/";
        // A copy, because the tests overwrite and delete its files and the run writes
        // TestResult.txt into it.
        fs::copy(std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/selftest", Dir, fs::copy_options::recursive);
        InstallHost();
    }
    void TearDown() override {
        // The host goes first: its callbacks hold this fixture's address and must not stay behind
        // in the global once the fixture is destroyed.
        SelfTestHost() = TSelfTestHost();
        ResetTestDir();
        if (FHelperMade) FreeCodeCompletionHelper();
        UnregisterJsTreeReader();
        ReleaseParserTools();
        IpcToolHooks().Program.clear();
        FreeLangsFilesList();
        if (FScanStarted) DoneLangsScan();
        if (FResolverStarted) ResolverShutDown();
        SetActiveProject(nullptr);
        ClearIniCache();
        // Runs what is still queued for the main thread, so that no call from this test is
        // executed during the next one.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // The program around the run, without a window: a project is its folder, a file its model.
    void InstallHost() {
        // A reference to the global host, so each assignment below takes effect at once. A test
        // that needs another behaviour replaces single callbacks after SetUp.
        TSelfTestHost& h = SelfTestHost();
        h.ProcessMessages = [] { CheckSynchronize(0); };
        // Records the path before anything else, so Opened shows how often and in which order the
        // runner opened projects. Making the project active replaces the one opened before.
        h.OpenProject = [this](const std::string& file) {
            Opened.push_back(file);
            auto project = std::make_shared<TProjectBase>();
            project->SetFileName(file);
            // The root is the project file's folder with a slash put back, since parent_path()
            // returns it without one.
            project->SetRootDir(fs::path(file).parent_path().string() + "/");
            SetActiveProject(project);
            return true;
        };
        // With no scan running and no work pending the runner has nothing to wait for; the
        // time-out test replaces the first of these.
        h.ScanRunning = [] { return false; };
        h.WorkPending = [] { return false; };
        // The model is handed back through the reference, and a file for which the list gives none
        // counts as not opened.
        h.OpenFile = [this](const std::string& file, IPtr<ILangsFile>& model) {
            OpenedFiles.push_back(file);
            GetLangsFilesList()->GetFile(file, 0, model);
            return model != nullptr;
        };
        // ASSERT_TRUE returns from this lambda alone, which it can do because the lambda returns
        // nothing. A failed parse marks the test as failed while the run itself goes on.
        h.RequestParse = [](const IPtr<ILangsFile>& model) {
            ASSERT_TRUE(ParseFileItems(model, prPriorityEditor, nullptr, nullptr));
        };
        // The request above has already parsed the file when it returns, so the answer is yes the
        // first time it is asked.
        h.ParseDone = [](const IPtr<ILangsFile>&) { return true; };
        // Keeps the sequence of switches, which lets a test see that the mode was turned off again
        // after the run.
        h.SetBatchMode = [this](bool on) { BatchModes.push_back(on); };
    }
    // Writes the user's "test.ini", from which the runner takes its folder; dir is stored exactly
    // as passed.
    void WriteTestIni(const std::string& dir) {
        TIsolatedUser::WriteFile(TestIniWriteFile(), "[Common]\nPath=" + dir + "\n");
    }
    // An empty argument runs the folder's test files, a path limits the run to that file. EXPECT
    // rather than ASSERT, because the function returns a value and the log is still worth
    // comparing after a failed run.
    std::vector<std::string> RunAll(const std::string& only = "") {
        WriteTestIni(Dir);
        EXPECT_TRUE(RunTests(only));
        return Lines(Dir + "TestResult.txt");
    }

    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::string Dir;
    std::vector<std::string> Opened, OpenedFiles;
    std::vector<bool> BatchModes;
    // Each flag is set when this test found the part missing; TearDown leaves the parts alone that
    // were there before.
    bool FResolverStarted = false, FScanStarted = false, FHelperMade = false;
};

// Runs the fixture's own test file unchanged. Its one difference is label, which the code model
// sees as String while the test file expects Boolean; checks that agree leave no trace in the log.
TEST_F(SelfTestRunnerTest, ChecksOfOneTestFileLogOnlyTheirDifferences) {
    std::vector<std::string> log = RunAll();
    SCOPED_TRACE(Joined(log));
    EXPECT_EQ(Opened, std::vector<std::string>{Dir + "test.orvpr"});
    // Switched on once and off once, so the program is not left in batch mode.
    EXPECT_EQ(BatchModes, (std::vector<bool>{true, false}));
    const std::vector<std::string> expected = {
        "    ---  Test Start  ---",
        Dir + "test.orvpr",
        "  [src/app.js]",
        "      not same return type label[String] : Boolean",
        "    ---  Test End  ---",
    };
    EXPECT_EQ(log, expected);
}


// Each line of a test file over the fixture project, alone in its section: the messages it logs.
TEST_F(SelfTestRunnerTest, EachKindOfCheckLogsItsMessages) {
    // One check and what it should log. The value after "=" is kind;return type;parameters;child
    // count, and an empty part is not compared: "box=;;;3" logs "box ChildCount[2] <> 3" since box
    // has two children, while "box=;;;x" logs nothing because x is no number. Kinds compare
    // without regard to case, so VAR matches var.
    struct Case {
        // The source file relative to the project, optionally with ":scope" to look names up
        // inside that function: "src/app.js:greet" finds local, plain "src/app.js" does not.
        const char* section;
        const char* line;
        std::vector<std::string> messages;
    } cases[] = {
        {"src/app.js", "#box.width=property;Number", {}},
        {"src/app.js", "#box.depth=var", {"not located \"#box.depth\""}},
        {"src/app.js", "counter=var;Number", {}},
        {"src/app.js", "counter=function", {"not same type counter[var] : function"}},
        {"src/app.js", "counter=VAR", {}},
        {"src/app.js", "counter=variable", {"not same type counter[var] : variable"}},
        {"src/app.js", "counter=", {}},
        {"src/app.js", "nothing=", {"not located \"nothing\""}},
        {"src/app.js", ";counter=function", {}},
        {"src/app.js", "greet=;;( name , times )", {}},
        {"src/app.js", "greet=;;(a)", {"not same params greet[(name, times)] : (a)"}},
        {"src/app.js", "label=;Boolean", {"not same return type label[String] : Boolean"}},
        {"src/app.js", "box=;;;3", {"box ChildCount[2] <> 3"}},
        {"src/app.js", "box=;;;x", {}},
        {"src/app.js", "@Shape=;;;2", {}},
        {"src/app.js", "@Shape=;;;5", {"Shape ChildCount[2] <> 5"}},
        {"src/app.js", "@Nope=", {"Class not located \"Nope\""}},
        {"src/app.js", "@Shape.grow=method;;(by)", {}},
        {"src/app.js", "@Shape.grow=property", {"not same type Shape.grow[method] : property"}},
        {"src/app.js", "@Shape.size=", {"Property not located \"Shape.size\""}},
        {"src/app.js", "@Shape.=", {"Not correct ClassProp path: \"@Shape.\""}},
        {"src/app.js", ">function greet>return|local=var;Number", {}},
        {"src/app.js", ">function greet>return|local=function", {"not same type local[var] : function"}},
        {"src/app.js", ">function greet>no such text|local=function", {}},
        {"src/app.js", ">function greet|", {}},
        {"src/app.js", "local=", {"not located \"local\""}},
        {"src/app.js:greet", "local=var;Number", {}},
        {"src/app.js:greet", "name=function", {"not same type name[var] : function"}},
        {"src/app.js:counter", "local=", {"not found scope \"counter\""}},
        {"src/app.js", "#<missing.js>counter=var", {}},
        {"src/app.js", "<missing.js>nothing=", {"not located \"nothing\""}},
        {"src/app.js", "$=2", {"Not Locate Module: app"}},
        {"src/mod.d.ts", "$=2", {}},
        {"src/mod.d.ts", "$=5", {"mod ChildCount[2] <> 5"}},
        {"src/mod.d.ts", "$.double=function", {}},
        {"src/mod.d.ts", "$.double=var", {"not same type mod.double[function] : var"}},
        {"src/mod.d.ts", "$.nothing=var", {}},
        {"src/gone.js", "counter=var", {"File not exists"}},
    };
    WriteTestIni(Dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.line);
        // Overwrites the same test file for each case, so every run holds a single check.
        // "../test" is taken relative to the tests folder and without extension, and leads to Dir
        // + "test.orvpr".
        TIsolatedUser::WriteFile(Dir + "tests/app.orvtest", std::string("[Main]\nProject=../test\n\n[") + c.section +
                                                                 "]\n" + c.line + "\n");
        ASSERT_TRUE(RunTests(""));
        std::vector<std::string> expected = {"    ---  Test Start  ---"};
        // The project and section lines are headings that appear only together with a message, so
        // a check that passes leaves just the start and end lines.
        if (!c.messages.empty()) {
            expected.push_back(Dir + "test.orvpr");
            expected.push_back(std::string("  [") + c.section + "]");
            for (const std::string& m : c.messages) expected.push_back("      " + m);
        }
        expected.push_back("    ---  Test End  ---");
        EXPECT_EQ(Lines(Dir + "TestResult.txt"), expected) << Joined(Lines(Dir + "TestResult.txt"));
    }
}

// A missing project stops the whole run rather than just its own test file: b.orvtest comes after
// a.orvtest, has a valid project and a failing check, and still adds nothing to the log.
TEST_F(SelfTestRunnerTest, MissingProjectEndsTheRunAndTheLogStillEnds) {
    // Test files come from the folder itself when it has no "tests" sub-folder.
    fs::remove_all(Dir + "tests");
    TIsolatedUser::WriteFile(Dir + "a.orvtest", "[Main]\nProject=absent\n\n[src/app.js]\nnothing=\n");
    TIsolatedUser::WriteFile(Dir + "b.orvtest", "[Main]\nProject=test\n\n[src/app.js]\nnothing=\n");
    const std::vector<std::string> log = RunAll();
    EXPECT_EQ(log, (std::vector<std::string>{"    ---  Test Start  ---", Dir + "absent.orvpr",
                                             "      Project file not exists", "    ---  Test End  ---"}))
        << Joined(log);
    EXPECT_TRUE(Opened.empty());

    // With the project there the folder's test file runs.
    fs::remove(Dir + "a.orvtest");
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"    ---  Test Start  ---", Dir + "test.orvpr", "  [src/app.js]",
                                                 "      not located \"nothing\"", "    ---  Test End  ---"}));
    EXPECT_EQ(Opened, std::vector<std::string>{Dir + "test.orvpr"});
}

// A run for one file has two forms, told apart by the path: a source file selects its own
// sections, a test file its full contents. Neither writes a project line, unlike a run over the
// folder.
TEST_F(SelfTestRunnerTest, ARunForOneFile) {
    TIsolatedUser::WriteFile(Dir + "tests/app.orvtest",
                             "[Main]\nProject=../test\n\n[src/app.js]\nnothing=\n\n[src/lib.js]\nlibNothing=\n");
    // A source file: only its own sections, no project opened, no project line.
    std::vector<std::string> log = RunAll(Dir + "src/lib.js");
    EXPECT_EQ(log, (std::vector<std::string>{"    ---  Test Start  ---", "  [src/lib.js]",
                                             "      not located \"libNothing\"", "    ---  Test End  ---"}))
        << Joined(log);
    EXPECT_TRUE(Opened.empty());
    // src/app.js has a failing check in the same test file, but it is not even opened.
    EXPECT_EQ(OpenedFiles, std::vector<std::string>{Dir + "src/lib.js"});
    // A test file: its project's sections.
    log = RunAll(Dir + "tests/app.orvtest");
    EXPECT_EQ(log, (std::vector<std::string>{"    ---  Test Start  ---", "  [src/app.js]", "      not located \"nothing\"",
                                             "  [src/lib.js]", "      not located \"libNothing\"",
                                             "    ---  Test End  ---"}))
        << Joined(log);
    // A file no test file holds.
    const std::string other = Dir + "src/mod.js";
    // The file exists in no section, so the log names it by its full path instead of staying
    // empty.
    log = RunAll(other);
    EXPECT_EQ(log, (std::vector<std::string>{"    ---  Test Start  ---", "      \"" + other + "\" not a test file",
                                             "    ---  Test End  ---"}))
        << Joined(log);
}

// A time-out gives up one test file and goes on with the next, whereas a missing project ends the
// run.
TEST_F(SelfTestRunnerTest, AScanThatNeverEndsTimesOutAndTheNextTestFileRuns) {
    TIsolatedUser::WriteFile(Dir + "tests/a.orvtest", "[Main]\nProject=../test\n\n[src/app.js]\nnothing=\n");
    TIsolatedUser::WriteFile(Dir + "tests/b.orvtest", "[Main]\nProject=../test\n\n[src/lib.js]\nlibNothing=\n");
    // The fixture's own test file would run as well and add its difference to the log.
    fs::remove(Dir + "tests/app.orvtest");
    int scans = 0;
    // The first project's scan never reports its end; the second one's has none to wait for.
    SelfTestHost().ScanRunning = [&scans] { return ++scans == 1; };
    // Short enough for a quick test; the message counts whole seconds, so 300 ms appears as "(0
    // s)".
    SelfTestHost().WaitMs = 300;
    const std::vector<std::string> log = RunAll();
    EXPECT_EQ(log, (std::vector<std::string>{"    ---  Test Start  ---", Dir + "test.orvpr",
                                             "      Time out waiting for the project scan (0 s)",
                                             Dir + "test.orvpr", "  [src/lib.js]",
                                             "      not located \"libNothing\"", "    ---  Test End  ---"}))
        << Joined(log);
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(SelfTestRunnerTest, TheTestFolderAndTheCompletionSettingsOfTestProjects) {
    // No folder: silent is false, the folder dialog's answer is written to the user's "test.ini".
    EXPECT_FALSE(InitTestDir(true));
    std::string asked;
    SelfTestHost().ChooseFolder = [&](std::string& folder) {
        asked = "yes";
        // Answers without the trailing slash. TestDir then has the slash added, while "test.ini"
        // keeps the answer as given.
        folder = ExcludeTrailingSlash(Dir);
        return true;
    };
    EXPECT_TRUE(InitTestDir(false));
    EXPECT_EQ(asked, "yes");
    EXPECT_EQ(TestDir, Dir);
    EXPECT_EQ(TestResultFile, Dir + "TestResult.txt");
    EXPECT_EQ(IniReadString(TestIniWriteFile(), "Common", "Path", ""), ExcludeTrailingSlash(Dir));
    // An all-users "test.ini" is read first.
    ResetTestDir();
    // The next file is written directly and not through the ini functions, so contents read
    // earlier must not be served from the cache.
    ClearIniCache();
    const std::string other = User.Tmp.Path() + "/other";
    fs::create_directories(other);
    TIsolatedUser::WriteFile(GetAllUsersAppFolder() + "test.ini", "[Common]\nPath=" + other + "\n");
    EXPECT_EQ(GetTestDir(), other + "/");

    // During a run the completion settings are the test folder's, afterwards the user's again.
    ResetTestDir();
    // Left in place, this file would win over the user's "test.ini" written next.
    fs::remove(GetAllUsersAppFolder() + "test.ini");
    WriteTestIni(Dir);
    std::string before, during;
    GetCodeCompletionHelper()->GetUserFileName(before);
    // OpenProject is called in the middle of a run, which makes it the place to read the settings
    // file in use at that time.
    SelfTestHost().OpenProject = [&](const std::string&) {
        GetCodeCompletionHelper()->GetUserFileName(during);
        return true;
    };
    ASSERT_TRUE(RunTests(""));
    EXPECT_EQ(during, Dir + "config/codecomp.ini");
    std::string after;
    GetCodeCompletionHelper()->GetUserFileName(after);
    EXPECT_EQ(after, before);

    // Event 20: a project inside the test folder takes its settings, any other the user's common ones.
    RegisterSelfTestEvents();
    TProjectBase inside, outside;
    inside.SetFileName(Dir + "test.orvpr");
    // Just the path counts for this decision; the folder is not created.
    outside.SetFileName(User.Tmp.Path() + "/elsewhere/p.orvpr");
    FireAppEvent(AppEventProjectOpened, &inside);
    std::string now;
    GetCodeCompletionHelper()->GetUserFileName(now);
    EXPECT_EQ(now, Dir + "config/codecomp.ini");
    FireAppEvent(AppEventProjectOpened, &outside);
    GetCodeCompletionHelper()->GetUserFileName(now);
    EXPECT_EQ(now, GetVendorCommonFolder() + "codecomp.ini");
    // TearDown does not unregister these events, so it has to happen here.
    UnregisterSelfTestEvents();
    EXPECT_FALSE(SelfTestEventsRegistered());
}

TEST(SelfTestChecksTest, ExpectedValuesAndTypeLibraryHints) {
    // The parts are trimmed, so " String " becomes "String", and a comma inside the parameter list
    // does not split it.
    TSelfTestExpected e = ParseExpectedValue("method; String ;(a, b);4");
    EXPECT_EQ(e.Kind, "method");
    EXPECT_EQ(e.ReturnType, "String");
    EXPECT_EQ(e.Params, "(a, b)");
    EXPECT_EQ(e.ChildCount, 4);
    // -1 stands for "no count to compare", both when the part is no number and when it is absent.
    EXPECT_EQ(ParseExpectedValue("var;;;x").ChildCount, -1);
    EXPECT_EQ(ParseExpectedValue("var").ChildCount, -1);
    EXPECT_EQ(ExpectedCount(" 12 "), 12);
    // The whole text must be a number apart from surrounding blanks: " 12 " gives 12, while "1x"
    // is not read as 1.
    EXPECT_EQ(ExpectedCount("1x"), -1);

    // A hint reads "kind Name(params): Type - help". Parameters and type may be missing and stay
    // empty; a hint with nothing before the help text is refused.
    struct HintCase {
        const char* hint;
        bool ok;
        const char* kind;
        const char* type;
        const char* params;
    } hints[] = {
        {"method GetFolder(FolderPath: String): IFolder - Get folder", true, "method", "IFolder", "FolderPath: String"},
        {"property Drives : IDriveCollection", true, "property", "IDriveCollection", ""},
        {"property Name", true, "property", "", ""},
        {"   - only help", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const HintCase& h : hints) {
        SCOPED_TRACE(h.hint);
        TSelfTestFound f;
        ASSERT_EQ(FoundFromHint(h.hint, f), h.ok);
        if (!h.ok) continue;
        EXPECT_EQ(f.KindName, h.kind);
        EXPECT_EQ(f.TypeText, h.type);
        EXPECT_EQ(f.Params, h.params);
    }
    // A key is taken apart from the left: an optional sign, an optional file in angle brackets,
    // then the name, whose dots stay in place.
    TSelfTestKey k = SplitCheckKey("@<lib>Shape.grow");
    EXPECT_EQ(k.Sign, '@');
    EXPECT_EQ(k.FileName, "lib");
    EXPECT_EQ(k.Name, "Shape.grow");
    k = SplitCheckKey("<lib.js>a.b");
    // Without a sign the field is the character with value 0, not a blank.
    EXPECT_EQ(k.Sign, 0);
    EXPECT_EQ(k.FileName, "lib.js");
    EXPECT_EQ(k.Name, "a.b");
}

}  // namespace
}  // namespace orvik::test
