// Prepare's fields and folders, the run arguments, the watchdog and Refresh.
#include <gtest/gtest.h>

#include <atomic>

#include <cstdlib>

#include "debug/model/html_pages.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "libmodels/nodejs/node_environment.h"
#include "debug/framework/peer_activity.h"
#include "scripted_debugger.h"

namespace orvik::test {
namespace {

// Checks what a run prepares around a debug session: port, host, folders and start page, the split
// of the run arguments, the program to start, the silence watchdog and Refresh. Most tests start a
// session through the fixture's scripted debugger and then read its public fields or the fixture's
// records. The argument tests need no session and call the parsing methods directly on a
// registered debugger. Watchdog tests rely on the 20 ms intervals set in the fixture's SetUp and
// on Pump, which runs the queued main-thread work.
class PrepareTest : public TFrameworkFixture {};

TEST_F(PrepareTest, PortHostAndTheEmptyPage) {
    ASSERT_TRUE(Debug(Script("a.js")));
    EXPECT_EQ(Debugger->Port, 19787);
    EXPECT_EQ(Debugger->Host, "127.0.0.1");
    // A copy, because the next Run gives TempFolder a new value and the old path is still looked
    // up in the ini file below.
    const std::string first = Debugger->TempFolder;
    // Run answers false while a session is running, so the first one has to end before the page
    // can start.
    Debugger->Stop(0);
    // The placeholder page runs as "dummy.html" in the session's folder.
    Add(false, 3, 1003, "Page");
    const std::string empty = GetEmptyHtmlFile();
    ASSERT_TRUE(Debugger->Run(empty, false, false, "", 1003, false, "", true, true, ""));
    EXPECT_TRUE(Debugger->IsEmptyPage);
    EXPECT_EQ(Debugger->MainFile, Debugger->TempFolder + "/dummy.html");
    EXPECT_EQ(TIsolatedUser::ReadFile(Debugger->MainFile), "<HTML><BODY></BODY></HTML>");
    EXPECT_NE(Debugger->TempFolder, first);
    // The previous folder went with its entry; the new one is listed.
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    // The section is keyed by folder path, with "1" as the value, so a missing key means that the
    // folder is no longer waiting for deletion.
    EXPECT_FALSE(ini->ValueExists("TempDirToDel", first));
    EXPECT_EQ(ini->ReadString("TempDirToDel", Debugger->TempFolder, ""), "1");
}

TEST_F(PrepareTest, ArgumentsAndUrlParameters) {
    ::setenv("ORVIK_TEST_ARG", "value", 1);
    // CmdParams are the command's own parameters and Args the run arguments; Params and StartUrl
    // are the expected results. A word starting with "?" leaves the parameters and is appended to
    // the URL, and the last such word wins: "a ?q ?r" gives "URL?r". "--p " and "--p" both join
    // with "a" to "--p a", with exactly one blank.
    struct Case {
        std::string CmdParams, Args;
        std::string Params, StartUrl;
        bool HadEnvVars;
    } cases[] = {
        {"", "one ?x=1 two", "one two", "URL?x=1", false},
        {"", "%ORVIK_TEST_ARG% b", "value b", "URL", true},
        {"", "\"with blank\" c", "\"with blank\" c", "URL", false},
        {"--p ", "a", "--p a", "URL", false},
        {"--p", "a ?q ?r", "--p a", "URL?r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args);
        Debugger->Command.Params = c.CmdParams;
        Debugger->Url = "URL";
        // Without this the flag set by the %ORVIK_TEST_ARG% case would still be there in the next
        // one, which expects it to be off.
        Debugger->Status.Clear();
        Debugger->ParseArgs(c.Args);
        EXPECT_EQ(Debugger->Params, c.Params);
        EXPECT_EQ(Debugger->StartUrl, c.StartUrl);
        EXPECT_EQ(Debugger->Status.Has(TDebuggerStatus::ArgsHadEnvVars), c.HadEnvVars);
    }
    // Only the first %url% is replaced, and only then is the answer true. Without a placeholder
    // the file goes in front of the parameters, or behind them with Append; empty parameters leave
    // no stray blank, just 'f'.
    struct Url {
        std::string Params;
        bool Append, HadEnv;
        std::string Result;
        bool Replaced;
    } urls[] = {
        {"-a %url% -b %url%", false, false, "-a 'f' -b %url%", true},
        {"-a", false, false, "'f' -a", false},
        {"-a", true, false, "-a 'f'", false},
        // Run arguments with an environment reference keep the start file on the command line.
        {"one val", false, true, "'f' one val", false},
        {"", false, false, "'f'", false},
    };
    for (const Url& u : urls) {
        SCOPED_TRACE(u.Params);
        Debugger->Params = u.Params;
        Debugger->Status.Clear();
        if (u.HadEnv) Debugger->Status.Include(TDebuggerStatus::ArgsHadEnvVars);
        EXPECT_EQ(Debugger->ReplaceUrlParam("'f'", u.Append), u.Replaced);
        EXPECT_EQ(Debugger->Params, u.Result);
    }
}

TEST_F(PrepareTest, TheElectronProgramOfTheNpmPackage) {
    // The configured node's npm tells the prefix.
    const std::string prefix = User.Tmp.Path() + "/npm";
    TIsolatedUser::WriteFile(prefix + "/bin/electron", "#!/bin/sh\n", 0755);
    TIsolatedUser::WriteFile(User.Bin + "/node", "#!/bin/sh\n", 0755);
    // This npm prints the prefix whatever it is asked, which leads the lookup to the temporary
    // folder instead of a real installation. Mode 0755 is needed for the script to be run at all.
    TIsolatedUser::WriteFile(User.Bin + "/npm", "#!/bin/sh\necho " + prefix + "\n", 0755);
    ResetNodeEnvironment();
    SetNodeExe(User.Bin + "/node");
    TCommandInfoArray list = Manager().GetCommands(false);
    // Copying an existing command keeps its file type and owner, so that only the id and the
    // program differ.
    TCommandInfo c = list.front();
    c.Id = 1009;
    c.Exe = prefix + "/bin/electron";
    list.push_back(c);
    Manager().SetCommands(false, list);
    // A failing Connect leaves no session behind, so the second Run can follow without a Stop.
    // Run's answer is not looked at; only the program chosen beforehand matters.
    Debugger->ConnectOk = false;
    Debugger->Run(Script("a.js"), false, false, "", 1009, false, "", true, true, "");
    EXPECT_EQ(Debugger->Command.Exe, prefix + "/bin/electron") << "no package program: unchanged";
    const std::string dist = prefix + "/lib/node_modules/electron/dist/electron";
    TIsolatedUser::WriteFile(dist, "#!/bin/sh\n", 0755);
    Debugger->Run(Script("a.js"), false, false, "", 1009, false, "", true, true, "");
    EXPECT_EQ(Debugger->Command.Exe, dist);
    ResetNodeEnvironment();
}

TEST_F(PrepareTest, TheWatchdogAsksAfterTenSilentChecks) {
    ASSERT_TRUE(Debug(Script("a.js")));
    // Taken while the launcher is there; the child's exit code is read after the session has
    // ended.
    TProcessHandle child = Debugger->Launcher->ProcessHandle;
    Debugger->PollTimer->SetEnabled(false);  // silence
    int asked = 0;
    // The first answer, Cancel, keeps the session and lets the silence be counted anew; the
    // second, OK, ends it.
    QuestionAnswer = [&] { return ++asked == 1 ? dbgMrCancel : dbgMrOk; };
    // Ten checks at 20 ms make about 200 ms for each question, so two of them fit well into 5
    // seconds.
    ASSERT_TRUE(Pump(5000, [&] { return Questions.size() >= 2; }));
    EXPECT_EQ(Questions.front(), "Disconnect: Debugger is not responding. Disconnect?");
    ASSERT_TRUE(Pump(3000, [&] { return !Debugger->Running; }));
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    EXPECT_TRUE(child->Wait(2000));
    EXPECT_EQ(child->ExitCode(), 1) << "killed with exit code 1";
}

// The watchdog counts from the last byte received and never while the peer's bytes wait unread:
// a busy program with a talking peer is not asked about.
TEST_F(PrepareTest, TheWatchdogCountsFromTheLastByteReceived) {
    ASSERT_TRUE(Debug(Script("a.js")));
    Debugger->PollTimer->SetEnabled(false);  // no poll ticks from here on
    QuestionAnswer = [] { return dbgMrCancel; };
    // bytes keep coming for ten limits' time
    for (int i = 0; i < 50; ++i) {
        // Each round notes new data and then pumps for about 25 ms, far below the roughly 200 ms
        // of silence that bring up the question.
        NotePeerData(Debugger);
        Pump(20, [] { return false; });
    }
    EXPECT_TRUE(Questions.empty()) << "asked while the peer was talking";
    // bytes wait unread
    std::atomic<bool> waiting{true};
    // The probe alone holds the question back here: no data is noted any more, and the second of
    // pumping is several times the limit.
    SetPeerDataProbe(Debugger, [&] { return waiting.load(); });
    Pump(1000, [] { return false; });
    EXPECT_TRUE(Questions.empty()) << "asked while the peer's bytes waited";
    // silence: the question comes
    waiting.store(false);
    ASSERT_TRUE(Pump(5000, [&] { return !Questions.empty(); }));
    EXPECT_EQ(Questions.front(), "Disconnect: Debugger is not responding. Disconnect?");
    // The probe refers to the local variable waiting, so it is taken off before that goes out of
    // scope.
    SetPeerDataProbe(Debugger, nullptr);
}

TEST_F(PrepareTest, RefreshPassesItsStatesAndRestoresThePage) {
    Add(false, 3, 1003, "Page");
    ASSERT_TRUE(Debugger->Run(GetEmptyHtmlFile(), false, false, "", 1003, false, "", true, true, ""));
    // A stray file and a missing page: the refresh has to empty the folder and also write the page
    // again.
    TIsolatedUser::WriteFile(Debugger->TempFolder + "/old.js", "x");
    std::remove(Debugger->MainFile.c_str());
    States.clear();
    Calls.clear();
    Debugger->Refresh(true);
    EXPECT_EQ(States,
              (std::vector<TDebuggerState>{TDebuggerState::RefreshBegin, TDebuggerState::RefreshFilesPrepared}));
    EXPECT_TRUE(Calls.empty()) << "a soft refresh neither reloads nor brings to front";
    EXPECT_FALSE(CheckFileExists(Debugger->TempFolder + "/old.js"));
    EXPECT_TRUE(CheckFileExists(Debugger->MainFile));
    // Clears the flags so that ReloadPending can only come from the refresh that follows.
    Debugger->Status.Clear();
    Debugger->Refresh(false);
    EXPECT_TRUE(Debugger->Status.Has(TDebuggerStatus::ReloadPending));
    EXPECT_EQ(Calls, (std::vector<std::string>{"Reload"}));
}

}  // namespace
}  // namespace orvik::test
