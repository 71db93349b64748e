// The DevTools back-end's hosts and command lines with fake programs: which program runs with
// which arguments per command id, the port flags, the program prompts, refusals and the messages
// that name the Debian package of a missing program.
#include <gtest/gtest.h>

#include <filesystem>

#include "codemodel/filetypes/file_types.h"
#include "debug/files/debug_files.h"
#include "debug/model/html_pages.h"
#include "foundation/core/active_project.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "debug/paths/paths_manager.h"
#include "tests/debug/chrome/chrome_fixture.h"

namespace orvik::test {
namespace {

// Takes a session object through its prerequisite check and command-line build without calling
// Run, then compares the program, parameters, port and flags it ends up with. Build fills the
// session's fields by hand and calls the two steps in order, stopping at the first that refuses.
// The programs are small shell scripts that Fake writes into the isolated user's Bin folder, so a
// test decides which names can be found there before it calls Build. Chrome is the same object for
// the whole test, so stored program paths and browser profiles carry over from one Build to the
// next.
class ChromeCommandLineTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        Script = Write("my dir/main.js", "1;\n");
        Page = Write("my dir/index.html", "<html></html>\n");
    }
    void TearDown() override {
        // The project folder is set through a free function rather than on the session, so it
        // would outlast the ts-node test if it were not cleared.
        SetActiveProjectDir("");
        ChromeFixture::TearDown();
    }
    // A fake program printing Version for "-v" (and "--version").
    std::string Fake(const std::string& name, const std::string& version = "v20.1.0") {
        const std::string path = User.Bin + "/" + name;
        // With other arguments the script prints nothing and exits 0. Fake("node", "v7.10.1")
        // answers "node -v" with v7.10.1, which is how a test chooses the version.
        TIsolatedUser::WriteFile(path, "#!/bin/sh\ncase \"$1\" in -v|--version) echo " + version + "; exit 0;; esac\nexit 0\n",
                                 0755);
        return path;
    }
    // Prepares the session's fields as Run does, then the two steps; False when a step refused.
    bool Build(int32_t id, const std::string& exe, const std::string& params, const std::string& file,
               const std::string& engine = "", uint8_t fileType = 11, const std::string& runArgs = "") {
        TCommandInfo c;
        c.Id = id;
        c.Exe = exe;
        c.Params = params;
        c.FileType = fileType;
        c.DebuggerName = engine;
        c.Host = "127.0.0.1";
        c.Owner = Chrome;
        Chrome->Command = c;
        Chrome->Exe = exe;
        // A name that is not found stays as given, so the prerequisite check still runs and can
        // report the missing program.
        if (std::string full; !exe.empty() && FindProgramFile(exe, full)) Chrome->Exe = full;
        Chrome->NoDebug = false;
        Chrome->MainFile = file;
        Chrome->Port = 0;
        Chrome->Host.clear();
        Chrome->Url = fileType == 3 ? FileNameToBrowserUrl(file) : file;
        Chrome->FillDebugFiles();
        if (!Chrome->CheckPrerequisites()) return false;
        // c was copied into the session before the check, so a port the check puts into
        // Chrome->Command would not be seen here. DefaultPort is read after the check, which for
        // node leaves it at 9229.
        Chrome->Port = c.Port > 0 ? c.Port : Chrome->DefaultPort;
        Chrome->Host = "127.0.0.1";
        Chrome->ParseArgs(runArgs);
        return Chrome->BuildCommandLine();
    }
    std::string Script, Page;
};

TEST_F(ChromeCommandLineTest, NodeCommandLines) {
    Fake("node");
    // In the first row "-x" holds neither a port flag nor %url%, so the flag goes in front and the
    // quoted script last. In the second the user's port 0 stands, so Port is 0 and not the
    // default.
    struct Case {
        std::string Name, Params, RunArgs, WantParams;
        int WantPort;
    } cases[] = {
        // without "%url%" the script follows the parameters
        {"port flag in front", "-x", "", "--inspect-brk=9229 -x \"" + Script + "\"", 9229},
        {"the default parameters", "--inspect-brk=127.0.0.1:0 %url%", "a", "--inspect-brk=127.0.0.1:0 \"" + Script + "\" a", 0},
        {"the user's flag kept, no second", "--inspect=7000 %url%", "", "--inspect=7000 \"" + Script + "\"", 7000},
        {"a flag inside a quoted name is no flag", "%url% \"my --inspect-brk=1234\"", "",
         "--inspect-brk=9229 \"" + Script + "\" \"my --inspect-brk=1234\"", 9229},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Build(1003, "node", c.Params, Script, "nodejs_8", 11, c.RunArgs));
        EXPECT_EQ(Chrome->Command.Id, ChromeIdNode);  // the engine name makes it node's
        EXPECT_EQ(Chrome->Params, c.WantParams);
        EXPECT_EQ(Chrome->Port, c.WantPort);
        // DefaultPort does not follow the user's flag: in the 7000 row Port is 7000 while this
        // stays 9229.
        EXPECT_EQ(Chrome->DefaultPort, 9229);
        EXPECT_TRUE(Chrome->RunInJob);
        EXPECT_TRUE(Chrome->Command.Console);
        EXPECT_FALSE(Chrome->CanReload());
    }
}

TEST_F(ChromeCommandLineTest, OldNodeIsSentToItsOwnEngine) {
    Fake("node", "v7.10.1");
    std::string opened;
    DebugHooks().OpenDebugEngineConfig = [&](const std::string& engine, TCommandInfo&) { opened = engine; };
    EXPECT_FALSE(Build(1003, "node", "", Script, "nodejs_8"));
    EXPECT_EQ(opened, "nodejs_1");
    EXPECT_EQ(Chrome->Command.Id, 1003);  // the id put back
}

TEST_F(ChromeCommandLineTest, MissingProgramsNameTheirPackages) {
    EXPECT_FALSE(Build(1003, "node", "", Script, "nodejs_8"));
    EXPECT_TRUE(OutputHas("\"nodejs\"")) << OutputText();
    Output.clear();
    EXPECT_FALSE(Build(1001, "chromium", "", Page, "chrome", 3));
    EXPECT_TRUE(OutputHas("\"chromium\"")) << OutputText();
    // a page command for another file type runs nothing
    Fake("chromium");
    // The fake browser exists by now, so this refusal comes from file type 11 and not from a
    // missing program.
    EXPECT_FALSE(Build(1001, "chromium", "", Script, "chrome", 11));
}

TEST_F(ChromeCommandLineTest, ChromiumProfilesAndPortFlags) {
    Fake("chromium");
    ASSERT_TRUE(Build(1001, "chromium", "--remote-debugging-port=0", Page, "chrome", 3));
    std::string emptyUrl;
    DefaultPathsManager()->MapFileToUrl(GetEmptyHtmlFile(), emptyUrl);
    const std::vector<std::string> args = SplitCommandLine(Chrome->Params);
    auto profileArg = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--user-data-dir=", 0) == 0; });
    ASSERT_NE(profileArg, args.end()) << Chrome->Params;
    // 16 is the length of "--user-data-dir=", so what remains is the bare folder path.
    const std::string profile = profileArg->substr(16);
    EXPECT_EQ(GetFileName(profile), "chromedbg1");
    EXPECT_EQ(std::count(args.begin(), args.end(), "--remote-debugging-port=0"), 1);
    EXPECT_EQ(args.back(), emptyUrl);
    EXPECT_EQ(Chrome->Port, 0);
    EXPECT_TRUE(Chrome->Command.SeparateProfile);
    EXPECT_TRUE(Chrome->CanReload());
    // the same browser keeps its profile; another gets the next one
    ASSERT_TRUE(Build(1001, "chromium", "", Page, "chrome", 3));
    EXPECT_NE(Chrome->Params.find(profile), std::string::npos);
    // Without a flag in the parameters the default port is added; the space after 9222 rules out a
    // longer number.
    EXPECT_NE(Chrome->Params.find("--remote-debugging-port=9222 "), std::string::npos) << Chrome->Params;
    // Build starts no browser that would make the folder, so the test makes it. With chromedbg1 on
    // disk the other browser is given chromedbg2.
    std::filesystem::create_directories(profile);
    Fake("google-chrome");
    ASSERT_TRUE(Build(1001, "google-chrome", "", Page, "chrome", 3));
    EXPECT_NE(Chrome->Params.find("chromedbg2"), std::string::npos) << Chrome->Params;
    // the user's profile is kept, no second one
    ASSERT_TRUE(Build(1001, "chromium", "--user-data-dir=/tmp/mine", Page, "chrome", 3));
    EXPECT_EQ(Chrome->Params.find("chromedbg"), std::string::npos) << Chrome->Params;
    // any target: no profile
    ASSERT_TRUE(Build(1001, "chromium", "%ProjectDir%", Page, "chrome", 3));
    EXPECT_EQ(Chrome->Params.find("--user-data-dir"), std::string::npos) << Chrome->Params;
    EXPECT_TRUE(Chrome->AnyTarget);
}

TEST_F(ChromeCommandLineTest, NwAndPhantomJsPrograms) {
    // from "Paths", from PATH, from the dialog (written to the settings), cancelled
    const std::string nwAt = Fake("nw-elsewhere");
    Chrome->NwPath = nwAt;
    ASSERT_TRUE(Build(ChromeIdNwJs, "", "", Script, "", 11));
    EXPECT_EQ(Chrome->Exe, nwAt);
    EXPECT_EQ(Chrome->Params, "\"" + Script + "\" --remote-debugging-port=9222");
    // the application folder packed with its files at the root
    ASSERT_TRUE(PumpUntil([&] { return CheckFileExists(GetFileDir(Script) + ".nw"); }, 10000));

    // With no stored path the program is looked up by name, and the result is written back to
    // NwPath.
    Chrome->NwPath.clear();
    const std::string nwInPath = Fake("nw");
    ASSERT_TRUE(Build(ChromeIdNwJs, "", "", Script, "", 11));
    EXPECT_EQ(Chrome->NwPath, nwInPath);

    int asked = 0;
    const std::string chosen = Fake("my-phantom");
    DebugHooks().OpenFileDialog = [&](std::string& file, const std::string&, const std::string&) {
        ++asked;
        file = chosen;
        return true;
    };
    Chrome->PhantomJsPath.clear();
    ASSERT_TRUE(Build(ChromeIdPhantomJs, "", "", Script, "", 11));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Chrome->Exe, chosen);
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("Paths", "PhantomJs", ""), chosen);
    EXPECT_FALSE(Chrome->CanReload());

    DebugHooks().OpenFileDialog = [&](std::string&, const std::string&, const std::string&) { return false; };
    // With a stored path that does not exist and a cancelled dialog, the build is refused and the
    // stale path is emptied rather than kept.
    Chrome->PhantomJsPath = "/no/such/phantomjs";
    EXPECT_FALSE(Build(ChromeIdPhantomJs, "", "", Script, "", 11));
    EXPECT_TRUE(Chrome->PhantomJsPath.empty());
}

TEST_F(ChromeCommandLineTest, EdgeListenerAndTsNode) {
    Fake("msedge");
    ASSERT_TRUE(Build(ChromeIdEdge, "msedge", "--x", Page, "", 3));
    // Edge gets neither a port flag nor a profile folder here, just the user's parameters and the
    // empty page's file name.
    EXPECT_EQ(Chrome->Params, "--x " + GetEmptyHtmlFile());
    ASSERT_TRUE(Build(ChromeIdListener, "", "", Page, "", 3));
    EXPECT_EQ(Chrome->Exe, "notepad");

    // ts-node: the configured node, "-r" and the project's ts-node, the script, the run arguments
    Fake("node");
    // The trailing slash matters: the paths below are made by plain concatenation.
    const std::string project = Dir + "/proj/";
    std::filesystem::create_directories(project + "node_modules/ts-node");
    SetActiveProjectDir(project);
    ASSERT_TRUE(Build(ChromeIdTsNode, "", "", Script, "", 11, "r1"));
    EXPECT_EQ(GetFileName(Chrome->Exe), "node");
    EXPECT_EQ(Chrome->Params, "--inspect-brk=9239 -r " + project + "node_modules/ts-node/register \"" + Script + "\" r1");
    // none: nothing to run
    SetActiveProjectDir(Dir + "/empty/");
    ASSERT_TRUE(Build(ChromeIdTsNode, "", "", Script, "", 11));
    // Build succeeds even so, which means a true result alone does not prove there is a program to
    // run: Exe has to be looked at as well.
    EXPECT_TRUE(Chrome->Exe.empty());
}

}  // namespace
}  // namespace orvik::test
