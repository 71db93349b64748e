// Debugging a page in the real firefox-esr (headless, fresh HOME and XDG folders, the debug
// profile made beforehand with no background fetches): the session starts the browser, attaches in
// watcher mode and loads the page; a second session reuses the browser; the browser's end ends the
// session.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "debug/html/html_debugger.h"
#include "foundation/files/files.h"
#include "tests/debug/firefox/firefox_real.h"

namespace orvik::test {
namespace {

class FirefoxSessionTest : public RealFirefoxFixture {
protected:
    void SetUp() override {
        RealFirefoxFixture::SetUp();
        // the browser started through a wrapper that keeps the profile's "prefs.js" as the browser
        // found it (the browser rewrites it without the values equal to its defaults)
        Snapshot = User.Tmp.Path() + "/prefs at start.js";
        ::unlink((User.Bin + "/firefox-esr").c_str());
        TIsolatedUser::WriteFile(User.Bin + "/firefox-esr",
                                 "#!/bin/sh\n"
                                 "[ -f '" + Snapshot + "' ] || /bin/cp '" + Profile + "/prefs.js' '" + Snapshot + "' 2>/dev/null\n"
                                 "exec '" + RealFirefox() + "' \"$@\"\n",
                                 0755);
    }
    std::string Snapshot;
};

TEST_F(FirefoxSessionTest, StartsAttachesLoadsReusesAndEndsWithTheBrowser) {
    const std::string page = Write("site dir/index.html", "<html><head><title>t</title></head><body>\n"
                                                          "<p>page</p>\n</body></html>\n");
    std::string pageUrl;
    FF->PathsManager->MapFileToUrl(page, pageUrl);
    ASSERT_TRUE(Run(page)) << OutputText();
    EXPECT_EQ(FF->State.load(), TDebuggerState::Connected);
    EXPECT_TRUE(FF->WatcherMode);
    EXPECT_FALSE(FF->TabActor.empty());
    EXPECT_FALSE(FF->ThreadActor.empty());
    std::string console;
    EXPECT_TRUE(FF->FindActorByRole(ffConsole, console));
    ASSERT_TRUE(FF->Browser);
    const pid_t pid = FF->Browser->Pgid();
    ASSERT_TRUE(PumpUntil([&] { return FF->PageUrl == pageUrl && FF->LinkFlags.Has(TFFLinkFlag::PageLoaded); }, 30000))
        << FF->PageUrl;
    EXPECT_GE(FF->FirefoxVersion, 75);
    const std::string prefs = ReadFile(Snapshot);
    for (const char* line : {"user_pref(\"devtools.chrome.enabled\", true);",
                             "user_pref(\"devtools.debugger.remote-enabled\", true);",
                             "user_pref(\"devtools.debugger.prompt-connection\", false);",
                             "user_pref(\"browser.shell.checkDefaultBrowser\", false);",
                             "user_pref(\"browser.tabs.warnOnClose\", false);"})
        EXPECT_NE(prefs.find(line), std::string::npos) << line << "\n" << prefs;

    // the browser outlives the session and serves the next one
    FF->Stop(0);
    EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
    EXPECT_TRUE(FF->Browser && FF->Browser->IsActive());
    ASSERT_TRUE(Run(page)) << OutputText();
    EXPECT_EQ(FF->State.load(), TDebuggerState::Connected);
    ASSERT_TRUE(FF->Browser);
    EXPECT_EQ(FF->Browser->Pgid(), pid);
    ASSERT_TRUE(PumpUntil([&] { return FF->LinkFlags.Has(TFFLinkFlag::PageLoaded); }, 30000));

    // the browser's end ends the session
    FF->Browser->Terminate(0);
    EXPECT_TRUE(PumpUntil([&] { return FF->State.load() == TDebuggerState::Stopped; }, 15000)) << int(FF->State.load());
    EXPECT_FALSE(FF->Running);
}

}  // namespace
}  // namespace orvik::test
