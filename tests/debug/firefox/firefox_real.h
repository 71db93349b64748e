// The real firefox-esr for the session tests: the program linked into the private PATH, the
// command's server port from a bind to 127.0.0.1 port 0, and the debug profile made beforehand
// with a "user.js" that switches off the first-run pages, updates, telemetry and other fetches.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "debug/html/html_debugger.h"
#include "foundation/files/files.h"
#include "tests/debug/firefox/ff_fixture.h"

namespace orvik::test {

// Finds the installed browser and prepares a profile in which it can run under test without
// outside traffic. The program's path is looked up once and kept for the whole run.
// RealFirefoxFixture builds on the fixture for the back-end: its SetUp links the program into the
// test's own folder, installs a headless command on a free port and writes the preferences into
// the debug profile before the browser first starts. Its TearDown ends the browser, which can
// outlive a session.
inline const std::string& RealFirefox() {
    static const std::string path = [] {
        // Fixed folders are tried before the search by name; the result is empty when neither
        // finds the program, which SetUp reports as a failure.
        for (const std::string dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
            if (::access((dir + "firefox-esr").c_str(), X_OK) == 0) return dir + "firefox-esr";
        return ResolveProgramPath("firefox-esr");
    }();
    return path;
}
// Forces the lookup while the program's static objects are set up, before a fixture swaps PATH for
// its private one. Without it the first lookup would happen inside SetUp, with that PATH in place.
inline const bool FirefoxLookedUp = !RealFirefox().empty();

// A file that cannot be opened gives an empty string, not an error.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RealFirefoxFixture : public FirefoxFixture {
protected:
    void SetUp() override {
        FirefoxFixture::SetUp();
        // Checked after the base SetUp and before anything uses the path, so a missing browser
        // fails the test with a clear reason.
        ASSERT_FALSE(RealFirefox().empty()) << "firefox-esr is not installed (Debian package firefox-esr)";
        User.Env.Set("XDG_CACHE_HOME", User.Home + "/.cache");
        User.Env.Set("MOZ_CRASHREPORTER_DISABLE", "1");
        Link("firefox-esr", RealFirefox());
        Command("firefox-esr", "-headless", testnet::UnusedPort());
        // Profile receives the folder that belongs to this program path and the name "ffdbg"; the
        // session has to use the same folder for the preferences to count.
        GetProfileFolder(User.Bin + "/firefox-esr", "ffdbg", Profile);
        // Firefox reads "user.js" at its start and lets it override "prefs.js", so the file must
        // be there before the session launches the browser.
        TIsolatedUser::WriteFile(IncludeTrailingPathDelimiter(Profile) + "user.js", QuietPrefs());
    }
    void TearDown() override {
        // The session ends first, then the browser, which Stop leaves running for reuse. Both
        // happen before the base TearDown, which clears the debugger manager.
        if (FF && FF->Running) FF->Stop(0);
        if (FF && FF->Browser) {
            FF->Browser->Terminate(0);
            FF->Browser = nullptr;
        }
        FirefoxFixture::TearDown();
    }
    static std::string QuietPrefs() {
        std::string text;
        // The value is written unchanged, so text needs quotes of its own: "app.update.auto" with
        // false gives user_pref("app.update.auto", false); while a string is passed as
        // "\"ignore\"".
        auto pref = [&](const std::string& name, const std::string& value) {
            text += "user_pref(\"" + name + "\", " + value + ");\n";
        };
        pref("browser.startup.homepage_override.mstone", "\"ignore\"");
        pref("browser.aboutwelcome.enabled", "false");
        pref("startup.homepage_welcome_url", "\"\"");
        pref("startup.homepage_welcome_url.additional", "\"\"");
        pref("browser.startup.firstrunSkipsHomepage", "true");
        pref("trailhead.firstrun.didSeeAboutWelcome", "true");
        pref("app.update.disabledForTesting", "true");
        pref("app.update.auto", "false");
        pref("app.normandy.enabled", "false");
        pref("browser.safebrowsing.malware.enabled", "false");
        pref("browser.safebrowsing.phishing.enabled", "false");
        pref("browser.safebrowsing.downloads.enabled", "false");
        pref("browser.safebrowsing.update.enabled", "false");
        pref("datareporting.policy.dataSubmissionEnabled", "false");
        pref("datareporting.healthreport.uploadEnabled", "false");
        pref("toolkit.telemetry.enabled", "false");
        pref("toolkit.telemetry.unified", "false");
        pref("toolkit.telemetry.reportingpolicy.firstRun", "false");
        pref("extensions.update.enabled", "false");
        pref("extensions.getAddons.cache.enabled", "false");
        pref("extensions.systemAddon.update.enabled", "false");
        pref("browser.search.update", "false");
        pref("browser.newtabpage.enabled", "false");
        pref("browser.newtabpage.activity-stream.feeds.section.topstories", "false");
        pref("browser.newtabpage.activity-stream.feeds.topsites", "false");
        pref("browser.newtabpage.activity-stream.feeds.snippets", "false");
        pref("network.captive-portal-service.enabled", "false");
        pref("network.connectivity-service.enabled", "false");
        pref("browser.ping-centre.telemetry", "false");
        pref("services.settings.server", "\"\"");
        // This and the next two stop the browser from resolving names, fetching pages or opening
        // connections ahead of need.
        pref("network.dns.disablePrefetch", "true");
        pref("network.prefetch-next", "false");
        pref("network.http.speculative-parallel-limit", "0");
        pref("media.gmp-manager.url", "\"\"");
        pref("media.gmp-gmpopenh264.enabled", "false");
        pref("geo.provider.network.url", "\"\"");
        pref("browser.region.network.url", "\"\"");
        pref("toolkit.telemetry.server", "\"\"");
        return text;
    }
    // Filled in by SetUp; derived fixtures can use it after that to reach the profile's files.
    std::string Profile;
};

}  // namespace orvik::test
