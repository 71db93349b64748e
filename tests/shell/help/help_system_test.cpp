/*
 * Checks how a help name and a topic become an address and reach a viewer. In most tests the
 * viewer classes are replaced by recorders that append to one shared list, so the tests read the
 * chosen viewer and address from there. Other tests put the real shell or browser viewer back, or
 * start a small script that writes its arguments to a file. The registry of viewers, the hooks and
 * the viewer classes are global, so the fixture restores the classes and frees the viewers after
 * each test.
 */
#include "shell/help/help_system.h"

#include "codemodel/startup/shared_paths.h"
#include "documents/frames/frame_help.h"
#include "foundation/core/helpers.h"
#include "foundation/files/enum_files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/threads/thread.h"
#include "platform/registry/registry.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace orvik {
namespace {

// A viewer that records what it was asked to show.
struct TRecorded {
    std::string Viewer;
    std::string Name;
    std::string Address;
};
// One list for the whole program, because the recorders are made inside the help system and the
// tests hold no pointer to them. SetUp clears it.
std::vector<TRecorded>& Shown() {
    static std::vector<TRecorded> shown;
    return shown;
}

class TRecordingDB : public TCustomHelpDB {
public:
    TRecordingDB(const std::string& name, std::string viewer) : TCustomHelpDB(name), Viewer(std::move(viewer)) {}
    std::string Viewer;
    void ShowTopic(const std::string& topic) override { Shown().push_back({Viewer, Name, topic}); }
};

// The returned factory keeps the pointer and not a copy of the text, so viewer has to be a literal
// or something else that outlives it.
THelpDBClass Recording(const char* viewer) {
    return [viewer](const std::string& name) { return std::make_unique<TRecordingDB>(name, viewer); };
}

class HelpSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Program = user.Tmp.Path() + "/prog/";
        std::filesystem::create_directories(Program + "Help");
        // The help file only has to exist here: the recorders never open it.
        TIsolatedUser::WriteFile(Program + "Help/orvik.chm", "chm");
        SetProgramFolder(Program);
        // These functions return references to the factories in use. Copies are kept for TearDown
        // and for the tests that want a real viewer back.
        SavedClasses = {CHMHelpDBClass(), IEHelpDBClass(), ShellHelpDBClass()};
        CHMHelpDBClass() = Recording("chm");
        IEHelpDBClass() = Recording("ie");
        ShellHelpDBClass() = Recording("shell");
        // Error messages are collected in Errors and not shown in a box.
        SetErrorBoxHook([this](const std::string& text, const std::string&) { Errors.push_back(text); });
        Shown().clear();
    }
    void TearDown() override {
        // The viewers are freed before the real classes return. The error hook holds this
        // fixture's address, so it too must go before the fixture does.
        FreeHelpDatabases();
        CHMHelpDBClass() = SavedClasses[0];
        IEHelpDBClass() = SavedClasses[1];
        ShellHelpDBClass() = SavedClasses[2];
        SetErrorBoxHook(nullptr);
        SetProgramFolder("");
    }
    TIsolatedUser user;
    TScopedTestUser scoped;
    std::string Program;
    std::vector<THelpDBClass> SavedClasses;
    std::vector<std::string> Errors;
};

TEST_F(HelpSystemTest, AddressesAsATable) {
    const std::string folder = user.Tmp.Path() + "/html ref";
    std::filesystem::create_directories(folder);
    const std::string chm = user.Tmp.Path() + "/script56.chm";
    TIsolatedUser::WriteFile(chm, "x");
    struct Case {
        const char* Name;
        const char* Setting;  // nullptr: none
        std::string SettingValue;
        const char* Topic;
        std::string Viewer;
        std::string Address;
    };
    const std::string own = Program + "Help/orvik.chm";
    // With no setting, htm4.01 falls back on the program's own help file and its E_NoHelp page,
    // whatever the topic. A folder setting gives an encoded file address, and a help file gets
    // /html/ before the topic and .htm after it. For a web address an empty topic becomes
    // cover.html, and in the ms-its row backslashes turn into slashes. A topic that is itself a
    // web address is used as it is.
    const std::vector<Case> cases = {
        {"", nullptr, "", "", "chm", own + "::/orvik/intro.htm"},
        {"htm4.01", nullptr, "", "a.htm", "chm", own + "::/HTML41_W3/E_NoHelp.htm"},
        {"jquery", nullptr, "", "x", "chm", own + "::/E_NoHelp.htm"},
        {"htm4.01", "htm4.01", folder, "elem/p.html", "ie", FileNameToEncodedUrl(folder + "/elem/p.html")},
        {"script56", "script56", chm, "jsobjects", "chm", chm + "::/html/jsobjects.htm"},
        {"css2.1", "css2.1", "https://css.example/ref/", "", "ie", "https://css.example/ref/cover.html"},
        {"extjs", "extjs", "ms-its:C:\\docs\\ext.chm::\\", "a\\b.htm", "ie", "ms-its:C:/docs/ext.chm::/a/b.htm"},
        {"shell", nullptr, "", "any thing/at all", "shell", "any thing/at all"},
        {"", nullptr, "", "http://example.org/x", "ie", "http://example.org/x"},
        {"asp", nullptr, "", "objects/req", "ie", "http://localhost/iishelp/iis/htm/asp/objects/req.htm"},
        {"jsHint", "jsHint", "ms-help://MS.X/", "page.htm", "ie", "ms-help://MS.X/page.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " / " + c.Topic);
        // Viewers are dropped between rows so that each row starts with none. Settings are not:
        // the row for htm4.01 without a setting has to stand before the one that writes it.
        FreeHelpDatabases();
        Shown().clear();
        if (c.Setting) WriteHelpSetting(c.Setting, c.SettingValue);
        ShowHelpTopic(c.Name, c.Topic);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].Viewer, c.Viewer);
        EXPECT_EQ(Shown()[0].Address, c.Address);
        // Help files share one viewer under this name, whichever reference was asked for.
        if (c.Viewer == "chm") EXPECT_EQ(Shown()[0].Name, "_chm");
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(HelpSystemTest, FramesShowTopicsThroughTheInstalledHook) {
    // With no hook installed the call reports that nothing was shown.
    EXPECT_FALSE(FrameShowHelpTopic("css2.1", "color"));
    InstallFrameHelp();
    EXPECT_TRUE(FrameShowHelpTopic("css2.1", "color"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Address, Program + "Help/orvik.chm::/CSS21_W3/E_NoHelp.htm");
    // The hook is global and would otherwise stay set for later tests.
    SetFrameHelpHook(nullptr);
}

TEST_F(HelpSystemTest, MissingHelpFilesAreToldAndMakeNoDatabase) {
    WriteHelpSetting("script56", user.Tmp.Path() + "/gone.chm");
    // A configured file that is missing is reported by its own path, with no fall back on the
    // program's help file, which still exists at this point.
    ShowHelpTopic("script56", "x");
    std::filesystem::remove(Program + "Help/orvik.chm");
    ShowHelpTopic("", "");
    ShowHelpTopic("htm4.01", "");
    EXPECT_EQ(Errors, (std::vector<std::string>{"File or folder \"" + user.Tmp.Path() + "/gone.chm\" is not exists",
                                                "File or folder \"" + Program + "Help/orvik.chm\" is not exists",
                                                "File or folder \"" + Program + "Help/orvik.chm\" is not exists"}));
    // The file is checked before a viewer is registered, so the three failed requests leave none
    // behind.
    EXPECT_EQ(HelpDatabaseCount(), 0);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(HelpSystemTest, TheRegistry) {
    // Without a class the search only looks; given one, as below, it makes the viewer when the
    // name is new. Names are compared without regard to case.
    EXPECT_EQ(FindHelpDatabase("nothing"), nullptr);
    THelpDBClass cls = Recording("x");
    TCustomHelpDB* a = FindHelpDatabase("Alpha", &cls);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindHelpDatabase("ALPHA"), a);
    std::vector<std::string> asked;
    RegisterHelpResolver([&](const std::string& name, std::string& file, std::string& params) {
        asked.push_back("first " + name + " [" + file + params + "]");
        // Values left by a resolver that declines must not reach the next one: the second still
        // records empty brackets.
        file = "dirty";
        params = "dirty";
        return false;
    });
    RegisterHelpResolver([&](const std::string& name, std::string& file, std::string& params) {
        asked.push_back("second " + name + " [" + file + params + "]");
        if (name != "beta") return false;
        file = "/usr/bin/browser";
        params = "--new %s";
        return true;
    });
    // Resolvers are asked in the order they were registered. The second accepts beta, so a command
    // line viewer is made with its file and parameters, the %s still in place.
    auto* beta = dynamic_cast<TCommandLineHelpDB*>(GetHelpDatabase("beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->FileName, "/usr/bin/browser");
    EXPECT_EQ(beta->Params, "--new %s");
    EXPECT_EQ(asked, (std::vector<std::string>{"first beta []", "second beta []"}));
    TCustomHelpDB* gamma = GetHelpDatabase("gamma");
    // No resolver takes gamma, so it gets the browser class, which SetUp made a recorder. The cast
    // relies on that.
    EXPECT_EQ(static_cast<TRecordingDB*>(gamma)->Viewer, "ie");
    EXPECT_EQ(HelpDatabaseCount(), 3);
    RemoveHelpDatabase("BETA");
    EXPECT_EQ(FindHelpDatabase("beta"), nullptr);
    // Removing one viewer leaves the pointers to the others valid.
    EXPECT_EQ(FindHelpDatabase("alpha"), a);
    EXPECT_EQ(FindHelpDatabase("gamma"), gamma);
}

TEST_F(HelpSystemTest, KeywordsAndErrorCodes) {
    struct Case {
        const char* Keyword;
        std::string Address;
    };
    const std::string own = Program + "Help/orvik.chm::/";
    // A bare keyword gets orvik/ in front and .htm behind. One with a slash keeps its own folder,
    // one with # gets no extension, and an empty one leads to the intro page.
    for (const Case& c : {Case{"codecomp", own + "orvik/codecomp.htm"}, Case{"a#b", own + "orvik/a#b"},
                          Case{"x/y", own + "x/y.htm"}, Case{"", own + "orvik/intro.htm"},
                          Case{"scpCode", own + "orvik/scpCode.htm"}}) {
        SCOPED_TRACE(c.Keyword);
        Shown().clear();
        ShowKeywordTopic(c.Keyword);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].Address, c.Address);
    }
    std::vector<std::string> asked;
    SetFrameContextHelpHook([&](const std::string& k) {
        asked.push_back(k);
        return true;
    });
    Shown().clear();
    // Once the context hook answers true the keyword goes no further, so nothing is recorded as
    // shown.
    ShowKeywordTopic("scpCode");
    ShowKeywordTopic("taginsp");
    EXPECT_EQ(asked, (std::vector<std::string>{"scpCode", "taginsp"}));
    EXPECT_TRUE(Shown().empty());
    SetFrameContextHelpHook(nullptr);

    ShowHelpForErrorCode(5000);
    // 5000 shows nothing, while 5001 to 5003 have pages of their own and 5004 gets the intro page.
    EXPECT_TRUE(Shown().empty());
    for (auto [code, page] : std::vector<std::pair<int, std::string>>{
             {5001, "orvik/dbgerr.htm"}, {5002, "orvik/wsherr.htm"}, {5003, "orvik/ieerr.htm"}, {5004, "orvik/intro.htm"}}) {
        Shown().clear();
        ShowHelpForErrorCode(code);
        ASSERT_EQ(Shown().size(), 1u) << code;
        EXPECT_EQ(Shown()[0].Address, own + page);
    }
}

TEST_F(HelpSystemTest, TheCommandLineViewerGivesTheTopicAsOneArgument) {
    const std::string argsFile = user.Tmp.Path() + "/args.txt";
    const std::string program = user.Tmp.Path() + "/bin/recorder";
    // The script first writes its arguments to a .part file, one to a line, then copies them over
    // and ends with END. A reader can meet a half-written file, so only the END line tells that it
    // is complete.
    TIsolatedUser::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile + ".part'\n: > '" + argsFile + "'\nwhile read -r l; do printf '%s\\n' \"$l\" >> '" + argsFile + "'; done < '" + argsFile + ".part'\nprintf 'END\\n' >> '" + argsFile + "'\n", 0755);
    // The parameters are split before %s is replaced, so a topic with blanks or quotes stays one
    // argument. Empty parameters give the topic alone, and the percent sign in 100% is left as it
    // is.
    EXPECT_EQ(TCommandLineHelpDB::BuildArguments("--page %s", "a b\"c"), (std::vector<std::string>{"--page", "a b\"c"}));
    EXPECT_EQ(TCommandLineHelpDB::BuildArguments("", "t"), std::vector<std::string>{"t"});
    EXPECT_EQ(TCommandLineHelpDB::BuildArguments("-x 100% %s", "t"), (std::vector<std::string>{"-x", "100%", "t"}));
    for (const std::string& topic : {std::string("plain"), std::string("with blanks \"and\" a quote")}) {
        SCOPED_TRACE(topic);
        // Without this the second round could read the finished file of the first.
        std::filesystem::remove(argsFile);
        TCommandLineHelpDB db("t");
        db.FileName = program;
        db.Params = "--page %s";
        db.ShowTopic(topic);
        std::string got;
        // Looks every 10 ms for up to about 5 seconds, as the program runs on its own after
        // ShowTopic returns.
        for (int i = 0; i < 500; ++i) {
            got = TIsolatedUser::ReadFile(argsFile);
            if (got.size() > 4 && got.compare(got.size() - 4, 4, "END\n") == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(got, "--page\n" + topic + "\nEND\n");
    }
    TCommandLineHelpDB missing("m");
    missing.FileName = user.Tmp.Path() + "/nothere";
    EXPECT_FALSE(missing.IsAvailable());
    missing.ShowTopic("x");  // does nothing
}

TEST_F(HelpSystemTest, ShellPagesGoToTheDesktopsOpener) {
    // Puts the real shell viewer back in place of the recorder.
    ShellHelpDBClass() = SavedClasses[2];
    const std::string argsFile = user.Tmp.Path() + "/opened.txt";
    // The script ends every argument with a bar, so an address split at its blank would read a|b|
    // and not a b|.
    TIsolatedUser::WriteFile(user.Bin + "/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + argsFile + "'\n", 0755);
    ShowHelpTopic("shell", "https://example.org/a b");
    std::string got;
    for (int i = 0; i < 500 && (got = TIsolatedUser::ReadFile(argsFile)).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(got, "https://example.org/a b|");
}

// A window per Internet Explorer viewer; closing it lets the next request make a new one.
struct TFakeWindow : IHelpViewerWindow {
    // Set by the factory before the window is handed over, since ShowUrl writes through it.
    std::vector<std::string>* Log;
    void ShowUrl(const std::string& url) override { Log->push_back(url); }
};

TEST_F(HelpSystemTest, ClosingTheWindowOfAViewerMakesANewOneNextTime) {
    IEHelpDBClass() = SavedClasses[1];
    std::vector<std::string> log;
    std::vector<TIEHelpDB*> owners;
    SetHelpWindowFactory([&](TIEHelpDB& owner) {
        owners.push_back(&owner);
        auto w = std::make_unique<TFakeWindow>();
        w->Log = &log;
        return w;
    });
    WriteHelpSetting("htm4.01", "https://html.example/");
    ShowHelpTopic("htm4.01", "p.html");
    ASSERT_EQ(owners.size(), 1u);
    // Quit unregisters the viewer at once, but the object lives until the queue runs below. After
    // that owners[0] points to freed memory, so only the number of owners is read.
    owners[0]->Quit();
    EXPECT_EQ(FindHelpDatabase("htm4.01"), nullptr);
    CheckSynchronize(0);  // the old viewer is freed from the queue
    ShowHelpTopic("htm4.01", "q.html");
    EXPECT_EQ(owners.size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"https://html.example/p.html", "https://html.example/q.html"}));
    // The factory refers to locals of this test and must not outlive them.
    SetHelpWindowFactory(nullptr);
}

TEST_F(HelpSystemTest, ScriptReferenceLookups) {
    const std::string root = user.Tmp.Path() + "/search";
    TIsolatedUser::WriteFile(root + "/a/b/c/d/script56.chm", "x");
    TIsolatedUser::WriteFile(root + "/z/script56.chm", "x");
    TScriptHelpSearch search;
    int visited = 0;
    // The search object is passed along as the callback's data and receives the path that was
    // found.
    EnumFiles(root, [&](const TSearchRec& rec, const std::string& folder, int& stop) {
        ++visited;
        IsScriptHelpFile(rec, folder, stop, &search);
    });
    // Two folders hold the file at different depths and the listing order is not fixed, so either
    // path will do.
    EXPECT_TRUE(search.Result == root + "/a/b/c/d/script56.chm" || search.Result == root + "/z/script56.chm")
        << search.Result;
    // While shutting down the search stops at once.
    AppState |= asTerminating;
    TScriptHelpSearch none;
    TSearchRec rec;
    rec.Name = "script56.chm";
    int stop = esContinue;
    // The name matches, yet with the terminating flag set the callback asks to stop and leaves
    // Result empty.
    IsScriptHelpFile(rec, root + "/", stop, &none);
    // AppState is global, so the flag is cleared before anything else is checked.
    AppState &= uint16_t(~asTerminating);
    EXPECT_EQ(stop, esStop);
    EXPECT_EQ(none.Result, "");

    std::string url;
    EXPECT_FALSE(FindMsdnScriptHelp(url));
    TIsolatedUser::WriteFile(user.Tmp.Path() + "/machine.reg",
                             "[SOFTWARE\\Microsoft\\MSDN\\QTR]\n[SOFTWARE\\Microsoft\\MSDN\\QTR\\8.0]\n"
                             "[SOFTWARE\\Microsoft\\MSDN\\8.0\\Help\\0x0409]\n"
                             "[SOFTWARE\\Microsoft\\MSDN\\8.0\\Help\\0x0409\\{A}]\n\"FileName\"=\"ms-help://MS.VSCC/\"\n"
                             "[SOFTWARE\\Microsoft\\MSDN\\8.0\\Help\\0x0409\\{B}]\n\"FileName\"=\"MS-HELP://ms.msdnqtr.v80.en\"\n"
                             "[SOFTWARE\\Microsoft\\MSDN\\8.0\\Help\\0x0409\\{C}]\n\"FileName\"=\"ms-help://MS.MSDNQTR.v90/\"\n");
    // Of the three entries under 8.0, {B} is taken: the differing case does not matter, and a
    // missing slash is added at the end of its address.
    ASSERT_TRUE(FindMsdnScriptHelp(url));
    EXPECT_EQ(url, "MS-HELP://ms.msdnqtr.v80.en/");
}

}  // namespace
}  // namespace orvik
