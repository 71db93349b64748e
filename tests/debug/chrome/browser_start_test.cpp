// The first session of a browser that is slow to start: the session waits for the browser's own
// announcement of its port (the "DevToolsActivePort" file in its profile, or the "DevTools
// listening" line of its captured output) and for its page to appear in the target list, says so
// in the status bar, and ends the browser only when it never announces within the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "debug/model/html_pages.h"
#include "foundation/system/process.h"
#include "foundation/system/urls_and_programs.h"
#include "tests/debug/chrome/chrome_fixture.h"
#include "tests/debug/chrome/devtools_peer.h"
#include "tests/support/proc_cmdline.h"

namespace orvik::test {
namespace {

class BrowserStartTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        DebugHooks().ShowStatus = [this](const std::string& text) { Statuses.push_back(text); };
        Page = Write("site/index.html", "<html><body><script src=\"app.js\"></script></body></html>\n");
        Write("site/app.js", "var a = 1;\n");
        Profile = User.Tmp.Path() + "/fresh profile";
    }
    void TearDown() override {
        DebugHooks().ShowStatus = nullptr;
        ChromeFixture::TearDown();
    }
    // A "chromium" that announces Port after a moment: in its profile (Mode "file"), on its error
    // output (Mode "line"), or not at all ("none"); "exit" ends it before it announces.
    void FakeBrowser(const std::string& mode, int port) {
        const std::string p = std::to_string(port);
        std::string announce;
        if (mode == "file") announce = "printf '" + p + "\\n/devtools/browser/x\\n' >\"$profile/DevToolsActivePort\"\n";
        if (mode == "line") announce = "echo 'DevTools listening on ws://127.0.0.1:" + p + "/devtools/browser/x' >&2\n";
        if (mode == "exit") announce = "exit 3\n";
        TIsolatedUser::WriteFile(User.Bin + "/chromium",
                                 "#!/bin/sh\n"
                                 "profile=\n"
                                 "for a in \"$@\"; do case \"$a\" in --user-data-dir=*) profile=\"${a#--user-data-dir=}\";; "
                                 "esac; done\n"
                                 "/bin/mkdir -p \"$profile\"\n"
                                 "/bin/sleep 1\n" +
                                     announce + "exec /bin/sleep 60\n",
                                 0755);
    }
    // The page command of debug.xml with a profile of its own; Console captures the output.
    void PageCommand(bool console) {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, 3, "chrome", 1001, "chrome");
        c->Exe = "chromium";
        c->Params = "--remote-debugging-port=0 --user-data-dir=\"" + Profile + "\"";
        c->Port = 9222;
        c->Host = "127.0.0.1";
        c->DebuggerName = "chrome";
        c->Console = console;
        c->RunOnServer = true;
        c->Owner = Chrome;
        DebuggerManager().SetCommands(false, list);
        CmdId = 1001;
    }
    bool StatusShown(const std::string& part) const {
        for (const std::string& s : Statuses)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    static std::string EmptyPageTarget() {
        return "[{\"type\": \"page\", \"url\": \"" + FileNameToEncodedUrl(GetEmptyHtmlFile()) +
               "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/devtools/page/E1\"}]";
    }

    std::string Page, Profile;
    std::vector<std::string> Statuses;
};

// The browser listens before it has opened its page: the first lists hold no page (or only a page
// of its own), and the session asks again until its page is there. The port comes from either of
// the browser's announcements.
TEST_F(BrowserStartTest, WaitsForTheAnnouncementAndThePage) {
    struct Case {
        const char* Mode;
        bool Console;
    } cases[] = {{"file", false}, {"line", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        DevToolsPeer peer;
        peer.TargetsAt = [](int n) {
            if (n == 1) return std::string("[]");
            if (n < 4)
                return std::string("[{\"type\": \"page\", \"url\": \"chrome://welcome/\", "
                                   "\"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/devtools/page/W\"}]");
            return EmptyPageTarget();
        };
        FakeBrowser(c.Mode, peer.Port());
        PageCommand(c.Console);
        Statuses.clear();
        ASSERT_TRUE(Run(Page, c.Console)) << OutputText();
        EXPECT_EQ(Chrome->Port, peer.Port());
        EXPECT_EQ(peer.Paths(), std::vector<std::string>{"/devtools/page/E1"});
        EXPECT_FALSE(peer.WaitFor("Page.navigate").empty());
        EXPECT_TRUE(StatusShown("Waiting for chromium to start (up to 20 s)...")) << ::testing::PrintToString(Statuses);
        EXPECT_TRUE(StatusShown("Waiting for chromium to open the page")) << ::testing::PrintToString(Statuses);
        ASSERT_FALSE(Statuses.empty());
        EXPECT_EQ(Statuses.back(), "") << "the status bar is cleared after the wait";
        EXPECT_FALSE(OutputHas("Cannot connect")) << OutputText();
        Chrome->Stop(0);
        ASSERT_TRUE(Finish());
    }
}

// A browser that never announces is ended once the limit has passed, with a message that names it
// and what was waited for; one that ends by itself is reported as ended.
TEST_F(BrowserStartTest, ABrowserThatNeverAnnouncesIsReported) {
    ChromeTestHooks().LearnPortMs = 3000;
    struct Case {
        const char* Mode;
        const char* Said;
    } cases[] = {{"none", "chromium did not announce its debugging port within 3 s"},
                 {"exit", "chromium ended before it announced its debugging port"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        FakeBrowser(c.Mode, 1);
        PageCommand(false);
        Statuses.clear();
        EXPECT_FALSE(Run(Page, false));
        EXPECT_TRUE(OutputHas(c.Said)) << OutputText();
        EXPECT_TRUE(OutputHas("DevToolsActivePort")) << OutputText();
        EXPECT_FALSE(OutputHas("Cannot connect")) << OutputText();
        EXPECT_TRUE(StatusShown("Waiting for chromium to start (up to 3 s)..."));
        EXPECT_EQ(Statuses.back(), "");
        EXPECT_FALSE(Chrome->Running);
        EXPECT_EQ(Chrome->Launcher, nullptr);
    }
}

// The start page's debugger answers "enable" only after 5 s: the window answers a key within 100 ms
// meanwhile, and the session then sets its breakpoints and sends the browser to the page.
TEST_F(BrowserStartTest, TheWindowAnswersWhileTheBrowsersFirstReplyIsHeld) {
    DevToolsPeer peer;
    std::atomic<bool> asked{false}, released{false};
    peer.Targets = EmptyPageTarget();
    peer.Answer = [&](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("Debugger.enable") != std::string::npos) {
            asked = true;
            std::this_thread::sleep_for(std::chrono::seconds(5));
            released = true;
        }
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    FakeBrowser("file", peer.Port());
    PageCommand(false);
    Chrome->ToggleBreakpoint(Dir + "/site/app.js", 1, 0);
    ASSERT_TRUE(Chrome->Run(Page, false, false, "", CmdId, false, "", true, true, "")) << OutputText();
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 20000)) << OutputText();
    const long long ms = KeyHandledAfterMs();
    EXPECT_FALSE(released.load()) << "handled while the reply is still held";
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    EXPECT_TRUE(Chrome->Connecting());
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Connecting(); }, 20000));
    EXPECT_EQ(Chrome->ConnectOutcome(), 1) << OutputText();
    const std::string navigate = peer.WaitFor("Page.navigate", 5000);
    const std::string breakpoint = peer.WaitFor("setBreakpointByUrl", 0);
    EXPECT_FALSE(navigate.empty());
    EXPECT_FALSE(breakpoint.empty()) << "the breakpoints go before the navigation";
    const std::vector<std::string> got = peer.Received();
    const auto at = [&](const std::string& m) { return std::find(got.begin(), got.end(), m) - got.begin(); };
    EXPECT_LT(at(breakpoint), at(navigate));
    EXPECT_EQ(peer.WaitFor("Debugger.pause", 0), "") << "an answered start page needs no pause";
    Chrome->Stop(0);
    ASSERT_TRUE(Finish());
}

// The page never appears in the list of a browser that did announce: the message says so.
TEST_F(BrowserStartTest, ABrowserThatNeverListsThePageIsReported) {
    ChromeTestHooks().LearnPortMs = 2000;
    DevToolsPeer peer;
    peer.TargetsAt = [](int) { return std::string("[]"); };
    FakeBrowser("file", peer.Port());
    PageCommand(false);
    EXPECT_FALSE(Run(Page, false));
    EXPECT_TRUE(OutputHas("chromium did not open the page within 2 s (no target \"" +
                          FileNameToEncodedUrl(GetEmptyHtmlFile()) + "\""))
        << OutputText();
    EXPECT_TRUE(peer.Paths().empty());
}

// The real chromium, headless, with a profile folder it has never seen: the first session attaches,
// stops at the breakpoint of the page's script, and ends the browser on Stop.
TEST_F(BrowserStartTest, TheFirstSessionOfAFreshChromiumProfileStops) {
    ASSERT_FALSE(RealChromium().empty()) << "chromium is not installed (Debian package chromium)";
    Link("chromium", RealChromium());
    const std::string script = Dir + "/site/app.js";
    Write("site/app.js", "function run() {\n  var local = 41;\n  local += 1;\n}\nrun();\n");
    ASSERT_FALSE(std::filesystem::exists(Profile));
    Command(1001, "chromium",
            "--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking "
            "--disable-component-update --disable-sync --remote-debugging-port=0 --user-data-dir=\"" +
                Profile + "\"",
            "chrome", 3, 9222);
    Chrome->ToggleBreakpoint(script, 3, 0);
    ASSERT_TRUE(Run(Page)) << OutputText();
    EXPECT_TRUE(StatusShown("Waiting for chromium to start")) << ::testing::PrintToString(Statuses);
    ASSERT_TRUE(WaitEvent(dePaused, 1, 60000)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, script);
    EXPECT_EQ(Chrome->Location->Line, 3);
    Chrome->Stop(0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const TProcessEntry& e : ListProcesses())
                if (e.State != 'Z' && ProcessCmdline(e.Pid).find(Profile) != std::string::npos) return false;
            return true;
        },
        15000))
        << "the browser is still running";
}

}  // namespace
}  // namespace orvik::test
