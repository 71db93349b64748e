/*
 * Runs the HTML Tidy integration and the real tidy program over the same pages and expects equal
 * exit codes, output and messages. The fixture gives each test its own temp user and settings
 * file, and starts and stops the module around the test body. Background runs report through a
 * callback that arrives while the test thread pumps its queue, so those tests start a run and then
 * wait in WaitFor. Menu, jump and file-opening actions go through the shared TidyWindowHooks,
 * which tests fill with recording lambdas and TearDown empties.
 */
#include "documents/tidy/html_tidy.h"

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/registries/project_hooks.h"
#include "documents/tidy/tidy_config_file.h"
#include "documents/tidy/tidy_hooks.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/config_files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace orvik {
namespace {

namespace fs = std::filesystem;

// The real tidy program, found at start, before a test's own PATH takes over.
const std::string kRealTidy = ResolveProgramPath("tidy");
const std::string& RealTidy() { return kRealTidy; }

class HtmlTidyTest : public ::testing::Test {
public:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so a machine without tidy reports this
        // message for each test instead of a row of misleading mismatches.
        ASSERT_FALSE(RealTidy().empty()) << "the tidy program is needed (Debian package tidy)";
        InitHtmlTidy();
        Ini = NewIniFile(user.Tmp.Path() + "/settings.ini");
    }
    void TearDown() override {
        DoneHtmlTidy();
        // The hooks hold lambdas that capture locals of the test body by reference. Those locals
        // are gone by now, so neither the window hooks nor the error box hook may survive into the
        // next test.
        TidyWindowHooks() = TTidyWindowHooks();
        SetErrorBoxHook(nullptr);
        SetActiveProject(nullptr);
    }
    // Returns the path it was given, so a call can stand where a path argument is expected and the
    // file exists before the outer function runs.
    std::string Write(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(name, text);
        return name;
    }
    // What the tidy program writes with "-o" and "-f" for the same page and configuration.
    void RunProgram(const std::string& page, const std::string& config, bool xml, int& code, std::string& out,
                    std::string& msgs) {
        const std::string o = user.Tmp.Path() + "/prog.out", f = user.Tmp.Path() + "/prog.msg";
        // Old results are removed first, so a run that writes no output, as for a page with
        // errors, can't be compared with what an earlier case left behind.
        fs::remove(o);
        fs::remove(f);
        TSpawnOptions options;
        options.Program = RealTidy();
        options.Args = {"-config", config, "-f", f, "-o", o};
        // The XML switch has to come before the page, which is the last argument.
        if (xml) options.Args.insert(options.Args.end(), {"--input-xml", "yes"});
        options.Args.push_back(page);
        TProcessHandle p = SpawnProcess(options);
        // ASSERT_ macros only work in a function returning void, which is why the results come
        // back through references. A failure here leaves only this helper; the calling test goes
        // on.
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->Wait(30000));
        code = p->ExitCode();
        out = TIsolatedUser::ReadFile(o);
        msgs = TIsolatedUser::ReadFile(f);
    }
    // A stand-in for the program that writes its arguments, one per line, and a messages file.
    std::string StandIn(const std::string& argsFile, bool writesOutput = true) {
        // The first command empties the arguments file, so it describes the latest run only.
        // Quoting "$@" keeps an argument with spaces on a single line, so the number of lines
        // equals the number of arguments.
        std::string script = "#!/bin/sh\n: > '" + argsFile + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                             argsFile + "'; done\n";
        // With output, the script steps through its arguments, writes one warning to the path
        // following -f and exits with 1, as tidy does for warnings. Without it, the script exits
        // with 3 and leaves the messages file alone.
        if (writesOutput)
            script += "while [ $# -gt 0 ]; do if [ \"$1\" = -f ]; then printf 'line 1 column 1 - Warning: x\\n' > \"$2\"; fi; shift; done\nexit 1\n";
        else script += "exit 3\n";
        // The comma operator fixes the order: write the script, make it executable, then return
        // the last operand, the path. Without the permission change the script could not be
        // started.
        return Write(user.Tmp.Path() + "/bin2/tidy-standin", script), fs::permissions(user.Tmp.Path() + "/bin2/tidy-standin", fs::perms::owner_all),
               user.Tmp.Path() + "/bin2/tidy-standin";
    }
    // Runs the main-thread queue until Done or about 10 s passed.
    static void WaitFor(const bool& done) {
        // The flag is a reference to the caller's local, set by a callback that runs on this same
        // thread inside the calls below, so it needs no atomic. Running out of rounds is not
        // reported here; callers have to check the flag or the callback's results themselves.
        for (int i = 0; i < 1000 && !done; ++i) {
            ConsoleTools::Tick();
            CheckSynchronize(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A newline at the end adds no empty entry: "a\nb\n" gives two lines, so the result can be
    // counted directly.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) out.push_back(l);
        return out;
    }

    // Members are destroyed in reverse order, so declaring the user first keeps its temp folder in
    // place until Ini, whose file lies there, has been released.
    TIsolatedUser user;
    TScopedTestUser scoped;
    IPtr<IFPIniFileUTF8> Ini;
};

// Each page goes through RunTidyText and then through the program, with the same path and the same
// user configuration. The cases cover tidy's three results: 0 for a clean page, 1 for warnings and
// 2 for errors.
TEST_F(HtmlTidyTest, RunTidyTextEqualsTheProgram) {
    struct Case {
        const char* Name;
        const char* Page;
        int Code;
    };
    const Case cases[] = {
        {"no doctype", "<title>x</title><p>hello", 1},
        {"clean", "<!DOCTYPE html>\n<html>\n<head>\n<title>x</title>\n</head>\n<body>\n<p>hello</p>\n</body>\n</html>\n", 0},
        {"an error", "<!DOCTYPE html><html><head><title>t</title></head><body><p>x</p></body></html>\n<foo", 2},
        {"non-ASCII text and a table", "<!DOCTYPE html>\n<html><head><title>é</title></head><body><table><tr><td>ü</td></tr></table><ul><li>x</ul><p><b>y</p></body></html>\n", 1},
    };
    // The narrow wrap width goes into the user configuration that both sides read, so a side that
    // ignored it could break lines differently.
    Write(TidyUserConfig(), "wrap: 60\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string page = Write(user.Tmp.Path() + "/docs/page.html", c.Page);
        std::string tidied, messages;
        const int code = RunTidyText(c.Page, page, tidied, messages);
        EXPECT_EQ(code, c.Code);
        // Starting at -1 keeps a program that never ran from looking like exit code 0.
        int progCode = -1;
        std::string progOut, progMsgs;
        RunProgram(page, TidyUserConfig(), false, progCode, progOut, progMsgs);
        EXPECT_EQ(code, progCode);
        EXPECT_EQ(tidied, progOut);
        EXPECT_EQ(messages, progMsgs);
        // rfind with position 0 can only match at the start, so this is a "begins with" test.
        if (std::string(c.Name) == "no doctype") EXPECT_EQ(messages.rfind("line 1 column 1 - Warning:", 0), 0u) << messages;
        if (c.Code == 1) EXPECT_NE(messages.find(" - Warning: "), std::string::npos);
        if (c.Code == 0) EXPECT_EQ(messages.find("line "), std::string::npos);
        // With errors tidy gives messages but no page, so the tidied text must be empty rather
        // than a partial document.
        if (c.Code == 2) EXPECT_EQ(tidied, "");
        else EXPECT_NE(tidied.find("<body>"), std::string::npos);
    }
}

// None of the three named files is written to disk; RunTidyText gets only the text and a path. The
// names cover two extensions and a name with no extension at all.
TEST_F(HtmlTidyTest, XmlDocumentsKeepTheirElements) {
    const std::string xml = "<?xml version=\"1.0\"?>\n<job id=\"a\"><script>x</script><item/></job>\n";
    for (const char* name : {"script.wsf", "data.xml", "noext"}) {
        SCOPED_TRACE(name);
        std::string tidied, messages;
        RunTidyText(xml, user.Tmp.Path() + "/" + name, tidied, messages);
        EXPECT_NE(tidied.find("<job id=\"a\">"), std::string::npos) << tidied;
        // Read as HTML, the text would be wrapped in an html element, so its absence shows that
        // the XML mode was used.
        EXPECT_EQ(tidied.find("<html"), std::string::npos);
        int code;
        std::string out, msgs;
        // The program is told to read XML by its switch, so its output is the reference for all
        // three names.
        RunProgram(Write(user.Tmp.Path() + "/x.xml", xml), TidyUserConfig(), true, code, out, msgs);
        EXPECT_EQ(tidied, out);
        EXPECT_EQ(messages, msgs);
    }
    std::string tidied, messages;
    // The counterpart: an HTML fragment must still be completed to a whole page with html and
    // body.
    RunTidyText("<p>text</p>", user.Tmp.Path() + "/page.html", tidied, messages);
    EXPECT_NE(tidied.find("<html>"), std::string::npos);
    EXPECT_NE(tidied.find("<body>"), std::string::npos);
}

TEST_F(HtmlTidyTest, AProjectConfigurationAboveTheDocumentApplies) {
    const std::string page = "<!DOCTYPE html><html><head><title>x</title></head><body><p>a</p></body></html>";
    // The space and the comma are there on purpose, to show that such a folder name gets through
    // whole.
    const std::string project = user.Tmp.Path() + "/my proj,1";
    Write(project + "/.htmltidyrc", "indent: yes\n");
    std::string inProject, elsewhere, msgs;
    // The page lies two folders below the configuration file, so the search has to climb from
    // sub/dir to the project folder. The second page has no such file above it.
    RunTidyText(page, Write(project + "/sub/dir/page.html", page), inProject, msgs);
    RunTidyText(page, Write(user.Tmp.Path() + "/other/page.html", page), elsewhere, msgs);
    // Guards the comparison below: if the indent option changed nothing, equal output would not
    // show that the project file was used.
    EXPECT_NE(inProject, elsewhere);
    int code;
    std::string out, progMsgs;
    RunProgram(project + "/sub/dir/page.html", project + "/.htmltidyrc", false, code, out, progMsgs);
    EXPECT_EQ(inProject, out);
}

TEST_F(HtmlTidyTest, TheBackgroundRunPassesEachPathAsOneArgument) {
    const std::string argsFile = user.Tmp.Path() + "/args.txt";
    // Replaces tidy by the script, so the test sees the exact arguments of the command line
    // instead of their effect.
    ApplyTidySettings(*Ini, StandIn(argsFile), "");
    const std::string project = user.Tmp.Path() + "/my proj,1";
    Write(project + "/.htmltidyrc", "indent: yes\n");
    struct Case {
        std::string File;
        bool Xml;
    };
    for (const Case& c : {Case{project + "/page.html", false}, Case{project + "/conf.xml", true}}) {
        SCOPED_TRACE(c.File);
        bool done = false;
        int code = 0;
        std::string output;
        // The return value only says whether the run was started, 0 here; the exit code and the
        // messages come later through the callback.
        ASSERT_EQ(RunTidyAsync("<p>x", c.File, [&](int exitCode, const std::string& out, void*) {
                      done = true;
                      code = exitCode;
                      output = out;
                  }, nullptr), 0);
        WaitFor(done);
        ASSERT_TRUE(done);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(output, "line 1 column 1 - Warning: x\n");
        const auto args = Lines(TIsolatedUser::ReadFile(argsFile));
        // Five arguments are -config, its path, -f, the messages path and the page; XML adds
        // --input-xml and yes for seven. Had "my proj,1" been split at its space, the HTML case
        // would count six. The ASSERT also keeps the indexes below in range.
        ASSERT_EQ(args.size(), c.Xml ? 7u : 5u);
        EXPECT_EQ(args[0], "-config");
        EXPECT_EQ(args[1], project + "/.htmltidyrc");
        EXPECT_EQ(args[2], "-f");
        if (c.Xml) {
            EXPECT_EQ(args[4], "--input-xml");
            EXPECT_EQ(args[5], "yes");
        }
        // The page reaches the program as a temporary file whose extension follows the kind of
        // document.
        EXPECT_EQ(fs::path(args.back()).extension(), c.Xml ? ".xml" : ".html");
        // Both temporary files, the messages and the page, must be gone once the callback has been
        // served.
        EXPECT_FALSE(fs::exists(args[3]));
        EXPECT_FALSE(fs::exists(args.back()));
    }
}

TEST_F(HtmlTidyTest, BackgroundCheckWithTheRealProgram) {
    ApplyTidySettings(*Ini, RealTidy(), "");
    bool done = false;
    // Not a code expected from tidy, so the 1 checked below can only have come through the
    // callback.
    int code = -5;
    std::string output;
    std::thread::id thread;
    ASSERT_EQ(RunTidyAsync("<title>x</title><p>hello", user.Tmp.Path() + "/page.html",
                           [&](int exitCode, const std::string& out, void* data) {
                               done = true;
                               code = exitCode;
                               output = out;
                               thread = std::this_thread::get_id();
                               // The caller's pointer must come back unchanged; the address of the
                               // flag serves as a recognizable value.
                               EXPECT_EQ(data, &done);
                           },
                           &done),
              0);
    WaitFor(done);
    ASSERT_TRUE(done);
    // The callback must arrive on the thread that pumps the queue, not on the one that waited for
    // the program, so callers may touch main-thread state in it.
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output.rfind("line 1 column 1 - Warning:", 0), 0u) << output;
    std::string tidied, messages;
    RunTidyText("<title>x</title><p>hello", user.Tmp.Path() + "/page.html", tidied, messages);
    // The background run and the direct call must report the same text for the same page.
    EXPECT_EQ(output, messages);
    int leftovers = 0;
    // Only regular files are counted, so folders that remain in the temp folder are allowed.
    for (auto& e : fs::recursive_directory_iterator(GetAppTempFolder()))
        leftovers += e.is_regular_file();
    EXPECT_EQ(leftovers, 0);
}

TEST_F(HtmlTidyTest, AMissingOrFailingProgramIsToldOncePerRun) {
    std::vector<std::string> errors;
    // Collects the texts that would otherwise appear in an error box, so the test can count them.
    SetErrorBoxHook([&](const std::string& text, const std::string&) { errors.push_back(text); });
    ApplyTidySettings(*Ini, user.Tmp.Path() + "/nothere/tidy", "");
    bool called = false;
    auto callback = [&](int, const std::string&, void*) { called = true; };
    // A program that can't be found is refused at once with -1, and the callback is never called,
    // so a caller must not wait for it.
    EXPECT_EQ(RunTidyAsync("<p>", "a.html", callback, nullptr), -1);
    EXPECT_EQ(errors, std::vector<std::string>{"File or folder \"" + user.Tmp.Path() + "/nothere/tidy\" is not exists"});
    // The second attempt fails in the same way but stays silent: the count of messages remains 1.
    EXPECT_EQ(RunTidyAsync("<p>", "a.html", callback, nullptr), -1);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(called);

    // A program that writes nothing: its exit code with an empty report, no message.
    errors.clear();
    ApplyTidySettings(*Ini, StandIn(user.Tmp.Path() + "/args.txt", false), "");
    bool done = false;
    int code = 0;
    // Starts non-empty, so the empty report expected below must have been delivered by the
    // callback.
    std::string report = "x";
    ASSERT_EQ(RunTidyAsync("<p>", user.Tmp.Path() + "/a.html", [&](int c, const std::string& out, void*) {
                  done = true;
                  code = c;
                  report = out;
              }, nullptr), 0);
    WaitFor(done);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(report, "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(HtmlTidyTest, SettingsKeepOnlyWhatDiffersFromTheDefaults) {
    ApplyTidySettings(*Ini, "/opt/tidy/bin/tidy", user.Tmp.Path() + "/conf/my.tidy");
    // "-" is the fallback for a missing key. Here both keys must exist; after the defaults are
    // applied below, reading "-" proves that they were removed rather than written out.
    EXPECT_EQ(Ini->ReadString("HtmlTidy", "exe", "-"), "/opt/tidy/bin/tidy");
    EXPECT_EQ(Ini->ReadString("HtmlTidy", "cfg", "-"), user.Tmp.Path() + "/conf/my.tidy");
    EXPECT_EQ(TidyConfigFile()->UserFile(), user.Tmp.Path() + "/conf/my.tidy");
    uint8_t type = 0;
    // A changed configuration path must also be registered with the configuration manager, under
    // the same type number as the default path further down.
    EXPECT_TRUE(ConfigManager().GetFileType(user.Tmp.Path() + "/conf/my.tidy", type));
    EXPECT_EQ(type, 68);
    ApplyTidySettings(*Ini, "tidy", TidyUserConfigDefault());
    EXPECT_EQ(Ini->ReadString("HtmlTidy", "exe", "-"), "-");
    EXPECT_EQ(Ini->ReadString("HtmlTidy", "cfg", "-"), "-");
    EXPECT_TRUE(ConfigManager().GetFileType(TidyUserConfigDefault(), type));
    EXPECT_EQ(type, 68);
    TConfigFileInfo* info = nullptr;
    ASSERT_TRUE(ConfigManager().FindInfoByKind("HtmlTidy", info));
    EXPECT_EQ(info->FileType, 68);

    // An older settings file becomes the user's configuration.
    Write(GetVendorCommonFolder(true) + "tidy-settings.txt", "indent: auto\n");
    // The old file is expected to be moved, not copied: its text turns up under the default path
    // and the old one is gone. With no exe key left in the settings, the program falls back to
    // plain "tidy".
    LoadTidySettings(*Ini);
    EXPECT_EQ(TIsolatedUser::ReadFile(TidyUserConfigDefault()), "indent: auto\n");
    EXPECT_FALSE(fs::exists(GetVendorCommonFolder() + "tidy-settings.txt"));
    EXPECT_EQ(TidyProgramPath(), "tidy");
}

TEST_F(HtmlTidyTest, JumpToTheMessagesLineAndCharacterColumn) {
    std::vector<std::tuple<std::string, int, int>> jumps;
    TidyWindowHooks().JumpToFileLineCol = [&](const std::string& f, int l, int c) {
        jumps.emplace_back(f, l, c);
        return true;
    };
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "line\n";
    const std::string plain = Write(user.Tmp.Path() + "/plain.html", text + "abcdefgh\n");
    const std::string accented = Write(user.Tmp.Path() + "/accent.html", text + "aébcdefg\n");
    const std::vector<std::string> lines{"line 12 column 5 - Warning: <p> is odd", "Info: no numbers here",
                                         "line 3 - Warning: one number"};
    EXPECT_TRUE(JumpToTidyMessage(lines, 0, plain));
    EXPECT_TRUE(JumpToTidyMessage(lines, 0, accented));
    // A message needs both a line and a column: the second has neither, the third only a line. A
    // file that doesn't exist is refused even with a complete message.
    EXPECT_FALSE(JumpToTidyMessage(lines, 1, plain));
    EXPECT_FALSE(JumpToTidyMessage(lines, 2, plain));
    EXPECT_FALSE(JumpToTidyMessage(lines, 0, user.Tmp.Path() + "/missing.html"));
    // Exactly two jumps also shows that the refused calls never reached the hook.
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0], std::make_tuple(plain, 12, 5));
    // The message counts characters while the hook gets a byte column. In "aébcdefg" the fifth
    // character is d; the four before it take 1 + 2 + 1 + 1 = 5 bytes in UTF-8, so d starts at
    // column 6. In the plain file both counts give 5.
    EXPECT_EQ(jumps[1], std::make_tuple(accented, 12, 6));
}

TEST_F(HtmlTidyTest, TheProjectMenuItemAndItsCopy) {
    int made = 0;
    std::vector<bool> enabled;
    std::function<void()> click;
    std::vector<std::string> opened;
    TTidyWindowHooks& hooks = TidyWindowHooks();
    hooks.AddConfigMenuItem = [&](const std::string& caption, std::function<void()> onClick) {
        EXPECT_EQ(caption, ".htmltidyrc");
        ++made;
        // Keeps the handler so that the test can play the user's click later.
        click = onClick;
        return true;
    };
    hooks.EnableConfigMenuItem = [&](bool e) { enabled.push_back(e); };
    hooks.OpenFile = [&](const std::string& f) {
        opened.push_back(f);
        return true;
    };
    const std::string folder = user.Tmp.Path() + "/proj/";
    fs::create_directories(folder);
    auto project = std::make_shared<TProjectBase>();
    project->SetRootDir(folder);
    SetActiveProject(project);
    Write(TidyUserConfig(), "wrap: 99\n");
    THtmlTidyConfigFile* config = TidyConfigFile();
    // Two updates must create the item once but set its enabled state each time.
    config->UpdateMenuItem();
    config->UpdateMenuItem();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));
    ASSERT_TRUE(click);
    // The click copies the user's configuration into the project folder and opens the copy.
    click();
    EXPECT_EQ(TIsolatedUser::ReadFile(folder + ".htmltidyrc"), "wrap: 99\n");
    EXPECT_EQ(opened, std::vector<std::string>{folder + ".htmltidyrc"});
    // Once the project has its own file there is nothing left to copy, so the item must be
    // disabled, not created again.
    config->UpdateMenuItem();
    EXPECT_EQ(enabled.back(), false);
    EXPECT_EQ(made, 1);
}

// The configuration files' checking pass runs on the timer thread and asks the main thread.
TEST_F(HtmlTidyTest, ACheckPassOnTheTimerThreadMakesTheItemOnceAndReportsAProjectFile) {
    int made = 0;
    std::vector<bool> enabled;
    TidyWindowHooks().AddConfigMenuItem = [&](const std::string&, std::function<void()>) {
        ++made;
        return true;
    };
    TidyWindowHooks().EnableConfigMenuItem = [&](bool e) { enabled.push_back(e); };
    const std::string folder = user.Tmp.Path() + "/tickproj";
    fs::create_directories(folder);
    SetActiveProjectDir(folder + "/");
    // Fires the tick on a second thread while this one keeps serving its queue. Joining straight
    // away could hang, since the timer thread may be waiting for an answer that only this thread
    // can give. The flag is atomic because both threads use it.
    auto pass = [] {
        std::atomic<bool> done{false};
        std::thread timer([&] {
            FireAppEvent(AppEventTimerTick, nullptr);
            done = true;
        });
        while (!done) CheckSynchronize(10);
        timer.join();
    };
    pass();
    pass();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));
    // From here on the project has a file of its own, so the next pass must disable the existing
    // item.
    Write(folder + "/.htmltidyrc", "indent: yes\n");
    pass();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(enabled.back(), false);
    SetActiveProjectDir("");
}

// Records the name of each file it is asked to check instead of checking it, which makes the
// rechecks visible to the test.
class TRecheckCache : public TLangsFilesList {
public:
    std::vector<std::string> Checked;
    void CheckFileLibraries(const IPtr<ILangsFile>& file, bool) override { Checked.push_back(file->GetFileName()); }
};

TEST_F(HtmlTidyTest, AChangedProjectFileRechecksTheHtmlModelsUsingIt) {
    auto cache = std::make_unique<TRecheckCache>();
    // Ownership moves to the installed list on the next line; this raw pointer stays usable until
    // FreeLangsFilesList at the end.
    TRecheckCache* list = cache.get();
    InstallLangsFilesList(std::move(cache));
    const std::string project = user.Tmp.Path() + "/proj";
    const std::string rc = Write(project + "/.htmltidyrc", "indent: yes\n");
    std::vector<std::string> names{Write(project + "/a.html", "<p>"), Write(project + "/b.asp", "<p>"),
                                   Write(project + "/c.php", "<p>"), Write(project + "/d.js", "x"),
                                   Write(user.Tmp.Path() + "/elsewhere/e.html", "<p>")};
    for (const std::string& n : names) {
        IPtr<ILangsFile> f;
        list->GetFile(n, 0, f);
    }
    // Loading the files may already have asked for checks, so only those caused by the
    // configuration change are kept.
    list->Checked.clear();
    TidyConfigFile()->ConfigChanged(rc);
    // The order of the rechecks is not part of the expectation. The .js file is left out by its
    // kind and e.html because it lies outside the project folder.
    std::sort(list->Checked.begin(), list->Checked.end());
    EXPECT_EQ(list->Checked, (std::vector<std::string>{names[0], names[1], names[2]}));
    FreeLangsFilesList();
}

}  // namespace
}  // namespace orvik
