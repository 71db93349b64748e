// A whole Firefox 33 session through Run: the fake browser starts with the debug profile and the
// extension package, the scripted extension connects, a stop in the page's script is shown,
// evaluation and stepping reach the extension, and stopping ends the browser.
#include <gtest/gtest.h>

#include "debug/files/debug_files.h"
#include "debug/firefox/ff_debugger33.h"
#include "tests/debug/firefox/ff33_fixture.h"

namespace orvik::test {
namespace {

// Drives whole debug sessions against a fake browser executable and a scripted extension. Each
// test writes a page, starts it with Run, then alternates between making the extension speak and
// pumping messages, because the back-end's reactions arrive asynchronously. Checks read the
// debugger's state and the commands the extension recorded; clearing that record first limits a
// check to what follows.
class Firefox33EndToEndTest : public Firefox33Fixture {
protected:
    void SetUp() override {
        Firefox33Fixture::SetUp();
        SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
        Log = User.Tmp.Path() + "/args.log";
    }
    std::string Log;
};

TEST_F(Firefox33EndToEndTest, ASessionStopsStepsEvaluatesAndEnds) {
    const std::string exe = FakeFirefox("38.0", Log);
    Command(exe);
    const std::string page = Write("page.html", "<html>\n<script>\nvar a = 1;\nvar b = 2;\n</script>\n</html>\n");
    ASSERT_TRUE(Run(page)) << OutputText();
    EXPECT_TRUE(FF->Connected);
    ASSERT_TRUE(FF->BrowserProcess);
    // The browser is a separate process, so its arguments reach the log some time after Run
    // returns; reading before they appear would make the checks below fail at random.
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(Log).find("-no-remote") != std::string::npos; }, 5000));
    const std::string args = TIsolatedUser::ReadFile(Log);
    EXPECT_NE(args.find(GetDataFolder() + "qxdebugger.xpi\n"), std::string::npos) << args;
    EXPECT_NE(args.find("-profile\n" + ProfileOf(exe) + "\n"), std::string::npos) << args;
    Settle();
    EXPECT_EQ(Join(Ext.Commands()).substr(0, 1), "2");
    EXPECT_EQ(Ext.Commands().back(), 200);

    // a stop at a breakpoint in the page's script
    std::string url;
    FF->FileToUrl(page, url);
    FF->ToggleBreakpoint(page, 4, 1);
    Settle();
    // The extension records the request text decoded, so the expected text is decoded too;
    // otherwise an escape in the url, such as %20, would never match.
    EXPECT_EQ(Ext.TextsOf(5), std::vector<std::string>{ScriptedExtension::Decode("5\n\v" + url + "\n\v4")});
    Ext.Announce("bp\n\v" + url + "\n\v4\n\v3");
    ASSERT_TRUE(PumpUntil([&] { return FF->Paused.load(); }, 5000)) << OutputText() << Join(Ext.Commands());
    EXPECT_EQ(FF->Location->Line, 4);
    EXPECT_EQ(FF->Location->Frames.size(), 3u);

    // another "bp" while paused changes nothing
    Ext.Announce("bp\n\v" + url + "\n\v3\n\v1");
    PumpUntil([&] { return Ext.CountOf(1) >= 2; }, 3000);
    PumpFor(50);
    EXPECT_EQ(FF->Location->Line, 4);

    Ext.Answer(14, "OK\n\vb\n\v2\n\vnumber\n\vfalse\n\vfalse");
    TDebugPropertyInfo info;
    const TDebugPropertyInfoArray value = Answer([&](TDebugAsyncRequest* r) { EXPECT_TRUE(FF->Evaluate("b", info, r)); });
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].Value, "2");

    Ext.ClearRequests();
    FF->StepOver();
    Settle();
    EXPECT_EQ(Ext.CountOf(10), 1) << Join(Ext.Commands());

    // Kept in a copy because the debugger's own handle is expected to be empty after
    // AfterProcessEnd.
    const TProcessHandle browser = FF->BrowserProcess;
    Ext.ClearRequests();
    EXPECT_TRUE(FF->Stop(0));
    Settle();
    // Compares the whole record, so the order counts and any further command fails the test.
    EXPECT_EQ(Join(Ext.Commands()), "8 101");
    EXPECT_FALSE(FF->Connected);
    EXPECT_TRUE(PumpUntil([&] { return !IsProcessRunning(browser); }, 5000));
    FF->AfterProcessEnd();
    EXPECT_FALSE(FF->BrowserProcess);
}

TEST_F(Firefox33EndToEndTest, NoDisconnectCommandsOnceTheBrowserHasEnded) {
    const std::string exe = FakeFirefox("38.0", Log);
    Command(exe);
    const std::string page = Write("page.html", "<html></html>\n");
    ASSERT_TRUE(Run(page)) << OutputText();
    TerminateProcessHandle(FF->BrowserProcess, 1);
    // Waits until the launcher is gone or sees the exit, so that Stop meets an ended browser.
    ASSERT_TRUE(PumpUntil([&] { return !FF->Launcher || !FF->Launcher->IsRunning(); }, 5000));
    Ext.ClearRequests();
    FF->Stop(0);
    Settle();
    EXPECT_EQ(Ext.CountOf(8), 0);
    EXPECT_EQ(Ext.CountOf(101), 0);
}

TEST_F(Firefox33EndToEndTest, TheBrowsersGoingAwayEndsTheSession) {
    const std::string exe = FakeFirefox("38.0", Log);
    Command(exe);
    const std::string page = Write("page.html", "<html></html>\n");
    ASSERT_TRUE(Run(page)) << OutputText();
    Ext.ClearRequests();
    // Posts straight to the window without queuing an event, unlike Announce.
    Ext.Post(101);
    ASSERT_TRUE(PumpUntil([&] { return !FF->Running.load(); }, 5000));
    EXPECT_FALSE(FF->Connected);
    EXPECT_EQ(Ext.CountOf(8), 0);
}

}  // namespace
}  // namespace orvik::test
