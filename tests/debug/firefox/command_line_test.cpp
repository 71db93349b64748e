// The browser's command line and debug profile: the program's version decides the back-end, the
// start page, the server's port and the profile are added once, the profile gets the debug
// preferences, a missing browser is offered for download.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "debug/html/html_debugger.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "tests/debug/firefox/ff_fixture.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {
namespace {

// Starts shell scripts that pose as Firefox and compares the arguments they log, the messages and
// the session's state with those expected. Command sets the program and its parameters, the
// session is then run, and ReadLines gives the log with one argument per entry. A log that does
// not exist gives an empty list, which stands for "no browser was started"; the loops over cases
// therefore delete the log before each start. Cases share one debugger, so its browser is dropped
// after each of them.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class FirefoxCommandLineTest : public FirefoxFixture {
protected:
    void SetUp() override {
        FirefoxFixture::SetUp();
        FirefoxTestHooks().StartWaitMs = 3000;
        // The program folder is set outside the fixture, so the old one is kept for TearDown;
        // otherwise later tests would look in a temporary folder.
        OldProgramFolder = GetProgramFolder();
        // a blank in the help folder's path
        SetProgramFolder(User.Tmp.Path() + "/prog dir/");
        Log = User.Tmp.Path() + "/args.log";
    }
    void TearDown() override {
        SetProgramFolder(OldProgramFolder);
        FirefoxFixture::TearDown();
    }
    std::string ProfileOf(const std::string& exe) {
        std::string folder;
        // The folder follows from the program's path and the name "ffdbg", so this call gives the
        // very text expected after "-profile".
        GetProfileFolder(exe, "ffdbg", folder);
        return folder;
    }
    // A browser without "application.ini" that answers "--version" with Output only after Ms, and
    // only then writes Asked; every other start records its arguments into Log.
    std::string SlowFirefox(const std::string& output, int ms, const std::string& asked) {
        const std::string folder = User.Tmp.Path() + "/slow fx";
        // sleep takes seconds: 1500 ms becomes "1.500000". The version is echoed before Asked is
        // written, so once that file exists the answer has been given. Each argument goes on its
        // own line, which keeps one with a blank in it whole.
        const std::string script = "#!/bin/sh\n"
                                   "if [ \"$1\" = --version ]; then /bin/sleep " + std::to_string(ms / 1000.0) +
                                   "; echo '" + output + "'; echo x >'" + asked + "'; exit 0; fi\n"
                                   "for a in \"$@\"; do echo \"$a\" >>'" + Log + "'; done\n";
        // The mode makes the script executable; without it neither the version nor the browser
        // could be started.
        TIsolatedUser::WriteFile(folder + "/firefox", script, 0755);
        return folder + "/firefox";
    }
    std::string OldProgramFolder, Log;
};

TEST_F(FirefoxCommandLineTest, TheProgramsVersionDecides) {
    // The version comes from Ini or, where that is empty, from VersionOutput; with neither, 40 is
    // taken. Only the major number is kept: "52.9.0esr" gives 52. 32.0 is refused, 33.0 to 39.0.3
    // lead to the message about the other back-end, and 40 and higher start the browser.
    struct Case {
        std::string Ini, VersionOutput;
        std::string Message;  // empty: the browser is started
        int Version;
    } cases[] = {
        {"32.0", "", "Version 33 and higher only supported", 0},
        {"33.0", "", "switch to firefox_33", 0},
        {"39.0.3", "", "switch to firefox_33", 0},
        {"", "Mozilla Firefox 38.8.0", "switch to firefox_33", 0},
        {"", "Mozilla Firefox 52.9.0esr", "", 52},
        {"", "", "", 40},
        {"153.9.0", "", "", 153},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ini + "/" + c.VersionOutput);
        ::unlink(Log.c_str());
        const std::string exe = FakeFirefox(c.Ini, Log, c.VersionOutput);
        Command(exe, "", testnet::UnusedPort());
        // No debugger server answers on the unused port, so Run fails even where the browser was
        // started; the messages and the log tell the cases apart.
        EXPECT_FALSE(Run(Page()));
        if (c.Message.empty()) {
            EXPECT_TRUE(Messages.empty()) << OutputText();
            EXPECT_EQ(FF->FirefoxVersion, c.Version);
            EXPECT_FALSE(ReadLines(Log).empty()) << "the browser was not started";
        } else {
            EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
            EXPECT_TRUE(ReadLines(Log).empty()) << "a browser was started";
        }
        FF->Browser = nullptr;
        ::unlink(exe.c_str());
        ::unlink((GetFileDir(exe) + "/application.ini").c_str());
    }
}

TEST_F(FirefoxCommandLineTest, TheArgumentsAndTheNewProfile) {
    const std::string exe = FakeFirefox("61.0", Log);
    const int port = testnet::UnusedPort();
    Command(exe, "-headless", port);
    const std::string profile = ProfileOf(exe);
    // The profile must not exist yet, so that each line of prefs.js below comes from this run.
    EXPECT_FALSE(CheckDirExists(profile));
    EXPECT_FALSE(Run(Page()));
    // The blank of "prog dir" has to arrive as %20, or the start page would not be one valid
    // address.
    const std::string startPage = "file://" + User.Tmp.Path() + "/prog%20dir/Help/ffserver.html";
    // The command's own parameter stays in front; the start page and the added options follow in a
    // fixed order.
    EXPECT_EQ(ReadLines(Log), (std::vector<std::string>{"-headless", startPage, "-no-remote", "-start-debugger-server",
                                                        std::to_string(port), "-profile", profile}))
        << OutputText();
    EXPECT_EQ(ReadLines(IncludeTrailingPathDelimiter(profile) + "prefs.js"),
              (std::vector<std::string>{"user_pref(\"devtools.chrome.enabled\", true);",
                                        "user_pref(\"devtools.debugger.remote-enabled\", true);",
                                        "user_pref(\"devtools.debugger.prompt-connection\", false);",
                                        "user_pref(\"browser.shell.checkDefaultBrowser\", false);",
                                        "user_pref(\"browser.tabs.warnOnClose\", false);"}));
    // the last session's windows are not restored
    TIsolatedUser::WriteFile(profile + "/sessionstore.jsonlz4", "x");
    TIsolatedUser::WriteFile(profile + "/sessionstore.js", "x");
    TIsolatedUser::WriteFile(profile + "/sessionstore-backups/recovery.jsonlz4", "x");
    // This run finds the profile in place and clears the session files in it. The log now holds
    // both runs and is not read again.
    EXPECT_FALSE(Run(Page()));
    EXPECT_FALSE(CheckFileExists(profile + "/sessionstore.jsonlz4"));
    EXPECT_FALSE(CheckFileExists(profile + "/sessionstore.js"));
    EXPECT_FALSE(CheckDirExists(profile + "/sessionstore-backups"));
}

TEST_F(FirefoxCommandLineTest, ThePortAndProfileOfTheCommandStay) {
    const std::string exe = FakeFirefox("60.0", Log);
    // Want is the whole argument list in order. Options the command already has are not added
    // again, "-no-remote" is added in all three cases, and with DefaultProfile no "-profile"
    // appears. "%url%" is not passed on: the start page stands in front of "-private".
    struct Case {
        std::string Params;
        bool DefaultProfile;
        std::vector<std::string> Want;
    } cases[] = {
        {"-start-debugger-server 7001 -profile /tmp/own", false,
         {"-start-debugger-server", "7001", "-profile", "/tmp/own", "START", "-no-remote"}},
        {"", true, {"START", "-no-remote", "-start-debugger-server", "PORT"}},
        {"%url% -private", true, {"START", "-private", "-no-remote", "-start-debugger-server", "PORT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params);
        ::unlink(Log.c_str());
        const int port = testnet::UnusedPort();
        Command(exe, c.Params, port, c.DefaultProfile);
        EXPECT_FALSE(Run(Page()));
        std::vector<std::string> want;
        // START and PORT are filled in here, since the temporary folder and the port are known
        // only at run time.
        for (const std::string& w : c.Want)
            want.push_back(w == "START"  ? "file://" + User.Tmp.Path() + "/prog%20dir/Help/ffserver.html"
                           : w == "PORT" ? std::to_string(port)
                                         : w);
        EXPECT_EQ(ReadLines(Log), want) << OutputText();
        FF->Browser = nullptr;
    }
}

// The message names the browser and its download page, the package hint goes to the output, and
// neither a browser nor a connected event results.
TEST_F(FirefoxCommandLineTest, AMissingBrowserIsOfferedForDownload) {
    Command("firefox-esr-not-here", "", testnet::UnusedPort());
    EXPECT_FALSE(Run(Page()));
    ASSERT_EQ(Messages.size(), 1u) << OutputText();
    EXPECT_NE(Messages[0].find("FireFox"), std::string::npos) << Messages[0];
    EXPECT_NE(Messages[0].find("https://www.mozilla.org/firefox/"), std::string::npos) << Messages[0];
    EXPECT_TRUE(OutputHas("install the Debian package \"firefox-esr\"")) << OutputText();
    EXPECT_FALSE(FF->Browser);
    EXPECT_EQ(CountOf(deConnected), 0);
}

// A browser that takes 1.5 s to tell its version: Run returns, the window answers a key within
// 100 ms while the program is still asked, and the version decides as before once it came.
TEST_F(FirefoxCommandLineTest, TheWindowAnswersWhileTheProgramTellsItsVersion) {
    struct Case {
        std::string VersionOutput;
        std::string Message;  // empty: the browser is started
        int Version;
    } cases[] = {
        {"Mozilla Firefox 52.9.0esr", "", 52},
        {"Mozilla Firefox 38.8.0", "switch to firefox_33", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.VersionOutput);
        ::unlink(Log.c_str());
        const std::string asked = User.Tmp.Path() + "/asked";
        ::unlink(asked.c_str());
        const std::string exe = SlowFirefox(c.VersionOutput, 1500, asked);
        Command(exe, "", testnet::UnusedPort());
        Messages.clear();
        Output.clear();
        // Reset so that 52 can only come from this case's answer, and not from an earlier run.
        FF->FirefoxVersion = 0;
        // True means only that the start was accepted; whether a browser follows is known when
        // Connecting has become false.
        ASSERT_TRUE(FF->Run(Page(), false, false, "", CmdId, false, "", true, true, "")) << OutputText();
        EXPECT_TRUE(FF->Connecting());
        const long long ms = KeyHandledAfterMs();
        // A negative time would pass the upper limit as well, so it is ruled out first.
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        // Without this check a key handled after the answer would look like a window that stayed
        // responsive.
        EXPECT_FALSE(CheckFileExists(asked)) << "the key came after the version";
        EXPECT_TRUE(ReadLines(Log).empty()) << "the browser started before its version was known";
        ASSERT_TRUE(PumpUntil([&] { return !FF->Connecting(); }, 20000));
        EXPECT_TRUE(CheckFileExists(asked));
        if (c.Message.empty()) {
            EXPECT_TRUE(Messages.empty()) << OutputText();
            EXPECT_EQ(FF->FirefoxVersion, c.Version);
            EXPECT_FALSE(ReadLines(Log).empty()) << "the browser was not started";
            EXPECT_TRUE(OutputHas(exe + " ")) << OutputText();
        } else {
            EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
            EXPECT_TRUE(ReadLines(Log).empty()) << "a browser was started";
            EXPECT_FALSE(OutputHas(exe + " ")) << "no command line is shown: " << OutputText();
        }
        // Both cases end stopped: one browser started but no server took the connection, the other
        // was not started at all.
        EXPECT_FALSE(FF->Running);
        EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
        FF->Browser = nullptr;
    }
}

// Stopped while its browser's version is asked, a session starts no browser once the answer came.
TEST_F(FirefoxCommandLineTest, AStopWhileTheVersionIsAskedStartsNothing) {
    const std::string asked = User.Tmp.Path() + "/asked";
    Command(SlowFirefox("Mozilla Firefox 52.9.0esr", 1000, asked), "", testnet::UnusedPort());
    ASSERT_TRUE(FF->Run(Page(), false, false, "", CmdId, false, "", true, true, ""));
    EXPECT_TRUE(FF->Connecting());
    PumpFor(300);  // the program is being asked
    EXPECT_TRUE(FF->Stop(0));
    EXPECT_FALSE(FF->Connecting());
    EXPECT_FALSE(FF->Running);
    // The program still finishes its answer after Stop. Only from then on could a browser be
    // started by mistake, and the 500 ms below leave it time to write the log.
    ASSERT_TRUE(PumpUntil([&] { return CheckFileExists(asked); }, 10000));
    PumpFor(500);
    EXPECT_TRUE(ReadLines(Log).empty()) << "a browser was started";
    EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
}

}  // namespace
}  // namespace orvik::test
