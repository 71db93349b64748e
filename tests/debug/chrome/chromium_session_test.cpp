// Debugging a page in the real chromium (headless, a fresh profile folder): the session attaches to
// the empty start page, sends the browser to the page, stops at a breakpoint of the page's script
// file, reads a local back, and Stop leaves no browser process.
#include <gtest/gtest.h>

#include "foundation/system/process.h"
#include "tests/debug/chrome/chrome_fixture.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/support/proc_cmdline.h"

namespace orvik::test {
namespace {

// Processes whose command line holds Part.
int ProcessesWith(const std::string& part) {
    int n = 0;
    for (const TProcessEntry& e : ListProcesses()) {
        if (e.State == 'Z') continue;
        if (ProcessCmdline(e.Pid).find(part) != std::string::npos) ++n;
    }
    return n;
}

class ChromiumSessionTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        ASSERT_FALSE(RealChromium().empty()) << "chromium is not installed (Debian package chromium)";
        Link("chromium", RealChromium());
    }

    // The page with a breakpoint in its script runs in a fresh headless chromium: the session stops
    // there, reads a local, and Stop leaves no browser process.
    void RunThePageToItsBreakpoint() {
        const std::string page = Write("site dir/index.html",
                                       "<html><head><title>t</title></head><body>\n"
                                       "<script src=\"app.js\"></script>\n</body></html>\n");
        const std::string script = Write("site dir/app.js",
                                         "function run() {\n"          // 1
                                         "  var local = 41;\n"         // 2
                                         "  local += 1;\n"             // 3
                                         "  document.title = 'done ' + local;\n"
                                         "}\n"
                                         "run();\n");
        const std::string profile = User.Tmp.Path() + "/profile";
        Command(1001, "chromium",
                "--headless=new --remote-debugging-port=0 --user-data-dir=" + profile + " --no-first-run", "chrome", 3,
                9222);
        Chrome->ToggleBreakpoint(script, 3, 0);
        ASSERT_TRUE(Run(page)) << OutputText();
        EXPECT_GT(Chrome->Port, 0);
        ASSERT_TRUE(WaitEvent(dePaused, 1, 60000)) << OutputText();
        EXPECT_EQ(Chrome->Location->FileName, script);
        EXPECT_EQ(Chrome->Location->Line, 3);
        EXPECT_EQ(EvaluatedText(*Chrome, "local"), "41");
        EXPECT_GT(ProcessesWith(profile), 0);
        Chrome->Stop(0);
        EXPECT_FALSE(Chrome->Running);
        EXPECT_TRUE(PumpUntil([&] { return ProcessesWith(profile) == 0; }, 15000)) << "the browser is still running";
    }
};

TEST_F(ChromiumSessionTest, StopsInThePageScriptAndStopEndsTheBrowser) { RunThePageToItsBreakpoint(); }

// The start page has loaded (and its debugger is up) before the session sends the browser on: the
// page's script still stops at its breakpoint, as when the browser is slow to leave the start page.
TEST_F(ChromiumSessionTest, StopsInThePageScriptWhenTheStartPageLoadedFirst) {
    ChromeTestHooks().NavigateDelayMs = 1500;
    RunThePageToItsBreakpoint();
}

}  // namespace
}  // namespace orvik::test
