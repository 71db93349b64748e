/*
 * Checks the browser code in four areas: the script-debugger values in the registry, finding and
 * launching browsers, automation of browser windows, and event sinks. Detection and launching work
 * on real files: shell scripts play the browsers, and desktop entries or PATH lead to them.
 * Automation runs over FakeDesktop, which SetDesktopWindows installs and which serves windows,
 * documents and packages from memory. The code under test keeps state between calls (the switch
 * state, the browser cache, the shared TBrowsers, the desktop), so the fixtures reset it around
 * each test.
 */
#include "documents/browsers/desktop_entries.h"
#include "documents/browsers/ie_automation.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/browsers/script_debugger_switches.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/system_helpers.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orvik {
namespace {

// ---- script-debugger switches ----

class IESwitchesTest : public ::testing::Test {
protected:
    // What a switch found is remembered outside the fixture. Left over from another test, it would
    // make the restore-before-any-switch test write values.
    void SetUp() override { ResetIEScriptDebuggerState(); }
    void TearDown() override { ResetIEScriptDebuggerState(); }
    struct Values {
        std::string A, B;
        uint32_t L;
        bool operator==(const Values&) const = default;
    };
    static Values Read() {
        return {RegReadStr(IEMainKey, "DisableScriptDebuggerIE", "<none>", HKEY_CURRENT_USER),
                RegReadStr(IEMainKey, "Disable Script Debugger", "<none>", HKEY_CURRENT_USER),
                RegReadDWord(IELockdownKey, "iexplore.exe", 999, HKEY_CURRENT_USER)};
    }
    TIsolatedUser user;
};

TEST_F(IESwitchesTest, OffWithNothingThereWritesTheDefaultsAndTheRestoreTheSame) {
    SwitchIEScriptDebugger(false);
    EXPECT_EQ(Read(), (Values{"yes", "yes", 1}));
    // Nothing was found before the switch, so the restore writes the defaults "yes", "yes" and 1;
    // it does not delete the values again.
    RestoreIEScriptDebugger();
    EXPECT_EQ(Read(), (Values{"yes", "yes", 1}));
}

TEST_F(IESwitchesTest, OnWritesNoAndTheRestoreWritesBackWhatWasFound) {
    // None of these three values is one that a switch writes itself, so only a copy saved before
    // the switch can bring them back.
    RegWriteStr(IEMainKey, "DisableScriptDebuggerIE", "maybe", HKEY_CURRENT_USER);
    RegWriteStr(IEMainKey, "Disable Script Debugger", "never", HKEY_CURRENT_USER);
    RegWriteDWord(IELockdownKey, "iexplore.exe", 7, HKEY_CURRENT_USER);
    SwitchIEScriptDebugger(true);
    EXPECT_EQ(Read(), (Values{"no", "no", 0}));
    RestoreIEScriptDebugger();
    EXPECT_EQ(Read(), (Values{"maybe", "never", 7}));
    // Once per switch: a value deleted afterwards stays deleted.
    HKEY key = 0;
    ASSERT_TRUE(RegKeyOpenWrite(IEMainKey, key, HKEY_CURRENT_USER));
    RegValueDelete(key, "Disable Script Debugger");
    RegKeyClose(key);
    RestoreIEScriptDebugger();
    EXPECT_EQ(Read(), (Values{"maybe", "<none>", 7}));
}

TEST_F(IESwitchesTest, ARestoreBeforeAnySwitchCreatesNothing) {
    RestoreIEScriptDebugger();
    HKEY key = 0;
    // Neither the key itself nor Software\Microsoft can be opened, so the restore has not left an
    // empty key behind on the way either.
    EXPECT_FALSE(RegKeyOpenRead(IEMainKey, key, HKEY_CURRENT_USER));
    EXPECT_FALSE(RegKeyOpenRead("Software\\Microsoft", key, HKEY_CURRENT_USER));
}

TEST_F(IESwitchesTest, AnUnwritableStoreDoesNotReachTheCaller) {
    // "plain" is a file, so no folder or file can be made beneath it and storing the user's
    // registry at plain/user.reg must fail.
    TIsolatedUser::WriteFile(user.Tmp.Path() + "/plain", "x");
    RegSetStoreFiles(user.Tmp.Path() + "/plain/user.reg", user.Tmp.Path() + "/machine.reg");
    EXPECT_NO_THROW(SwitchIEScriptDebugger(true));
    EXPECT_NO_THROW(RestoreIEScriptDebugger());
    EXPECT_EQ(Read().A, "<none>");
}

// ---- detection ----

class BrowsersTest : public ::testing::Test {
public:
    // Both the cached paths and the shared TBrowsers outlive a test, and both would carry results
    // from another user's folders into this one.
    void SetUp() override {
        ClearBrowserCache();
        FreeBrowsers();
    }
    void TearDown() override {
        FreeBrowsers();
        ClearBrowserCache();
    }
    // Mode 0755 makes the script executable. The path is returned so that a test can use it both
    // in an entry and as the expected result.
    std::string Program(const std::string& path) {
        TIsolatedUser::WriteFile(path, "#!/bin/sh\nexit 0\n", 0755);
        return path;
    }
    // Writes the part that all entries share; body adds the lines under test, such as Exec,
    // TryExec or Hidden, and must bring its own line ends.
    void Entry(const std::string& folder, const std::string& name, const std::string& body) {
        TIsolatedUser::WriteFile(folder + "/applications/" + name, "[Desktop Entry]\nType=Application\nName=X\n" + body);
    }
    TIsolatedUser user;
    TScopedTestUser scoped;
};

TEST_F(BrowsersTest, DetectionAsATable) {
    struct Case {
        const char* Name;
        int Kind;
        std::function<std::string(BrowsersTest&)> Prepare;  // gives the expected path ("" = none)
    };
    const Case cases[] = {
        {"firefox on PATH", bkFirefox, [](BrowsersTest& t) { return t.Program(t.user.Bin + "/firefox"); }},
        {"firefox-esr entry in the user's folder", bkFirefox,
         [](BrowsersTest& t) {
             // The name ffesr and its folder, which is not on PATH, give no hint of Firefox, so
             // only the desktop entry can lead to this program.
             const std::string p = t.Program(t.user.Tmp.Path() + "/progs/ffesr");
             t.Entry(t.user.DataHome, "firefox-esr.desktop", "Exec=" + p + " %u\n");
             return p;
         }},
        {"entry in a data folder with a quoted path holding a blank", bkFirefox,
         [](BrowsersTest& t) {
             const std::string p = t.Program(t.user.Tmp.Path() + "/my progs/firefox");
             t.Entry(t.user.SysData, "firefox.desktop", "Exec=\"" + p + "\" %U\n");
             return p;
         }},
        {"a hidden entry is skipped", bkFirefox,
         [](BrowsersTest& t) {
             // The same file name in both folders: the hidden entry in the user's folder also
             // masks the usable one in the system folder, so nothing is found.
             const std::string p = t.Program(t.user.Tmp.Path() + "/progs/firefox");
             t.Entry(t.user.DataHome, "firefox.desktop", "Exec=" + p + "\nHidden=true\n");
             t.Entry(t.user.SysData, "firefox.desktop", "Exec=" + p + "\n");
             return std::string();
         }},
        {"an entry whose program is missing is skipped", bkFirefox,
         [](BrowsersTest& t) {
             t.Entry(t.user.DataHome, "firefox.desktop", "Exec=" + t.user.Tmp.Path() + "/nothere %u\n");
             return std::string();
         }},
        {"a missing TryExec skips the entry", bkFirefox,
         [](BrowsersTest& t) {
             // The Exec program exists here; the missing TryExec program alone rules the entry
             // out.
             const std::string p = t.Program(t.user.Tmp.Path() + "/progs/firefox");
             t.Entry(t.user.DataHome, "firefox.desktop", "TryExec=/nothere/ff\nExec=" + p + "\n");
             return std::string();
         }},
        {"Exec starting with env and a variable", bkFirefox,
         [](BrowsersTest& t) {
             // The word env and the NAME=value words after it are passed over, so the program is
             // the third word of the line.
             const std::string p = t.Program(t.user.Tmp.Path() + "/progs/ff");
             t.Entry(t.user.DataHome, "firefox.desktop", "Exec=env MOZ_ENABLE_WAYLAND=1 " + p + " %u\n");
             return p;
         }},
        {"a bare Exec name is looked up on PATH", bkFirefox,
         [](BrowsersTest& t) {
             const std::string p = t.Program(t.user.Bin + "/ffwrapper");
             t.Entry(t.user.DataHome, "firefox.desktop", "Exec=ffwrapper %u\n");
             return p;
         }},
        {"chromium in Chrome's slot", bkChrome, [](BrowsersTest& t) { return t.Program(t.user.Bin + "/chromium"); }},
        {"chromium entry", bkChrome,
         [](BrowsersTest& t) {
             const std::string p = t.Program(t.user.Tmp.Path() + "/progs/chr");
             t.Entry(t.user.SysData, "chromium.desktop", "Exec=" + p + " %U\n");
             return p;
         }},
        {"opera", bkOpera, [](BrowsersTest& t) { return t.Program(t.user.Bin + "/opera"); }},
        {"safari only on PATH", bkSafari, [](BrowsersTest& t) { return t.Program(t.user.Bin + "/safari"); }},
        {"internet explorer never", bkInternetExplorer, [](BrowsersTest&) { return std::string(); }},
        {"an unknown kind", 7, [](BrowsersTest& t) {
             // Firefox is present, so a kind outside the known ones must not fall through to some
             // other browser's search.
             t.Program(t.user.Bin + "/firefox");
             return std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one user. Without emptying these folders and the cache, the firefox of
        // the first case would satisfy later ones that expect nothing.
        std::filesystem::remove_all(user.Bin);
        std::filesystem::remove_all(user.DataHome + "/applications");
        std::filesystem::remove_all(user.SysData + "/applications");
        std::filesystem::create_directories(user.Bin);
        ClearBrowserCache();
        const std::string expected = c.Prepare(*this);
        // Both outputs start out filled, which shows that a failed detection clears them and does
        // not leave the caller's old text in place.
        std::string path = "stale", args = "stale";
        EXPECT_EQ(DetectBrowser(c.Kind, path, args), !expected.empty());
        EXPECT_EQ(path, expected);
        EXPECT_EQ(args, "");
    }
}

TEST_F(BrowsersTest, ExecProgramWords) {
    EXPECT_EQ(ExecProgramWord("firefox %u"), "firefox");
    EXPECT_EQ(ExecProgramWord("\"/opt/my app/ff\" --new %U"), "/opt/my app/ff");
    EXPECT_EQ(ExecProgramWord("env A=1 B_2=x /snap/bin/ff %u"), "/snap/bin/ff");
    // The text holds two backslashes before the inner quote. The entry's string escape turns them
    // into one, and the quoting rule then reads backslash and quote as a plain quote, so the word
    // goes on to the last quote.
    EXPECT_EQ(ExecProgramWord("\"/opt/a\\\\\"b/ff\" %f"), "/opt/a\"b/ff");
    EXPECT_EQ(ExecProgramWord(""), "");
}

// Logs the names asked for in section "Paths", in order, and then reads as usual. This shows which
// values a load looks at, even those that are not in the file.
class RecordingIni : public TIniFileUTF8 {
public:
    using TIniFileUTF8::TIniFileUTF8;
    std::vector<std::string> Reads;
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) override {
        if (section == "Paths") Reads.push_back(ident);
        return TIniFileUTF8::ReadString(section, ident, def);
    }
};

TEST_F(BrowsersTest, LoadBrowserPathPrefersAStoredFileThatExists) {
    const std::string onPath = Program(user.Bin + "/firefox");
    // This program lies outside PATH and has no desktop entry, so only the stored setting can
    // produce its path.
    const std::string stored = Program(user.Tmp.Path() + "/other/firefox-nightly");
    IPtr<RecordingIni> ini(new RecordingIni(user.Tmp.Path() + "/settings.ini"));
    ini->WriteString("Paths", "FireFox", stored);
    ini->WriteString("Paths", "FireFoxA", "-private-window");
    std::string path, args;
    LoadBrowserPath(bkFirefox, path, args, *ini);
    EXPECT_EQ(path, stored);
    EXPECT_EQ(args, "-private-window");
    // The cache now holds it: detection keeps it while it exists.
    std::string detected, ignored;
    EXPECT_TRUE(DetectBrowser(bkFirefox, detected, ignored));
    EXPECT_EQ(detected, stored);

    // The cached program from the load above still exists, yet the result is the one on PATH: a
    // stored path that is gone leads to a new search and not back to the cache.
    ini->WriteString("Paths", "FireFox", user.Tmp.Path() + "/gone/firefox");
    LoadBrowserPath(bkFirefox, path, args, *ini);
    EXPECT_EQ(path, onPath);
}

TEST_F(BrowsersTest, SettingsLoadedHandlerLoadsFourKindsThenFiresOnce) {
    // Registration comes first: it hands out the id of the changed event, which the listener below
    // needs.
    RegisterBrowsersModule();
    ASSERT_GT(BrowsersChangedEvent(), 0);
    int fired = 0;
    // Only the address of owner counts; it identifies the listener for UnregisterAppEventObject.
    const char owner = 0;
    RegisterAppEvent(BrowsersChangedEvent(), AppEventProc(&owner, "count", [&](void*, bool&, int&) { ++fired; }));
    IPtr<RecordingIni> ini(new RecordingIni(user.Tmp.Path() + "/settings.ini"));
    FireAppEvent(10, static_cast<IFPIniFileUTF8*>(ini.get()));
    // Each kind is read as path, then arguments. Internet Explorer has no entry here, as it is
    // never detected.
    EXPECT_EQ(ini->Reads, (std::vector<std::string>{"FireFox", "FireFoxA", "Chrome", "ChromeA", "Opera", "OperaA",
                                                    "Safari", "SafariA"}));
    EXPECT_EQ(fired, 1);
    UnregisterAppEventObject(&owner);
    UnregisterBrowsersModule();
    // Emptied so that a read after unregistering would show up; the same event must now reach no
    // handler of this module.
    ini->Reads.clear();
    FireAppEvent(10, static_cast<IFPIniFileUTF8*>(ini.get()));
    EXPECT_TRUE(ini->Reads.empty());
}

TEST_F(BrowsersTest, StoredDefaultOfZeroOrOutOfRangeResolvesWithoutWriting) {
    struct Case {
        int Stored;
        bool Chrome;
        int Expected;
    };
    // 0 and 9 are unusable and resolve to 3 if Chrome's slot is filled, otherwise to 1. 5 and 6
    // are in range and are kept, although no such browser is installed.
    for (const Case& c : {Case{0, true, 3}, Case{0, false, 1}, Case{9, true, 3}, Case{9, false, 1}, Case{5, false, 5},
                          Case{6, false, 6}}) {
        SCOPED_TRACE(std::to_string(c.Stored) + (c.Chrome ? " chrome" : ""));
        std::filesystem::remove_all(user.Bin);
        std::filesystem::create_directories(user.Bin);
        if (c.Chrome) Program(user.Bin + "/chromium");
        ClearBrowserCache();
        // GetBrowsers hands out one shared object. It has to be dropped so that the next call
        // builds a new one from the value stored below.
        FreeBrowsers();
        IniWriteInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", c.Stored);
        EXPECT_EQ(GetBrowsers().DefaultBrowser(), c.Expected);
        // The resolved kind is not written back. With 9 stored and no Chrome, the default is 1 but
        // the file still says 9.
        EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", -5), c.Stored);
    }
}

TEST_F(BrowsersTest, DefaultChangesAreStoredAndToldToEachListenerOnce) {
    Program(user.Bin + "/firefox");
    TBrowsers& b = GetBrowsers();
    // An installed Firefox is not picked by itself: with nothing stored and no Chrome, the default
    // is 1.
    ASSERT_EQ(b.DefaultBrowser(), 1);
    std::vector<std::string> calls;
    // The two variables serve as listener identities through their addresses, so their equal
    // values do not matter.
    const char first = 0, second = 0;
    b.AddChangeListener(&first, [&](TBrowsers& s) { calls.push_back("first " + std::to_string(s.DefaultBrowser())); });
    b.AddChangeListener(&second, [&](TBrowsers&) { calls.push_back("second"); });
    // A second listener for an owner that already has one is ignored: "again" never shows up in
    // calls, and the first callback stays in place.
    b.AddChangeListener(&first, [&](TBrowsers&) { calls.push_back("again"); });
    // Setting the kind that is already in force tells nobody and stores nothing, which is why the
    // read below still gives its own default, -5.
    b.SetDefaultBrowser(1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", -5), -5);
    b.SetDefaultBrowser(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "second"}));
    EXPECT_EQ(IniReadInteger(GetUserIniFileName(), "Common", "DefaultBrowserId", -5), 2);
    b.RemoveChangeListener(&first);
    b.SetDefaultBrowser(42);  // invalid: 0, so Internet Explorer without Chrome
    EXPECT_EQ(b.DefaultBrowser(), 1);
    EXPECT_EQ(calls.back(), "second");
}

// ---- launching ----

TEST_F(BrowsersTest, PagesForInternetExplorerOrEdgeGoToTheDesktopsDefaultBrowser) {
    const std::string argsFile = user.Tmp.Path() + "/args.txt";
    // The script prints each argument followed by "|". A URL with a blank passed as one argument
    // ends in "two words|"; split by a shell it would end in "two|words|".
    const std::string fake = user.Tmp.Path() + "/progs/fakebrowser";
    // Shell built-ins only: PATH holds nothing but the test's own programs.
    TIsolatedUser::WriteFile(fake, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + argsFile + "'\n", 0755);
    // Nothing found yet: nothing starts.
    TProcessInformation info;
    // The two calls report in opposite ways: IELaunchURL returns 0 for success and 1 for failure,
    // LaunchEdge returns true for success.
    EXPECT_EQ(IELaunchURL(u"http://localhost/a", info, nullptr), 1);
    std::uint32_t pid = 0;
    EXPECT_FALSE(LaunchEdge("http://localhost/a", pid));

    Entry(user.DataHome, "fakebrowser.desktop", "Exec=" + fake + " %u\n");
    // Answers just the one question "get default-web-browser" with the name of the entry above,
    // whose Exec line then leads to the fake browser.
    TIsolatedUser::WriteFile(user.Bin + "/xdg-settings", "#!/bin/sh\n[ \"$1 $2\" = 'get default-web-browser' ] && echo fakebrowser.desktop\n", 0755);
    for (int round = 0; round < 2; ++round) {
        // Without this, the second round could pass on the file that the first one left behind.
        std::filesystem::remove(argsFile);
        const std::string url = "http://localhost/page?a=1&b=two words";
        if (round == 0) {
            ASSERT_EQ(IELaunchURL(UTF8ToWide(url), info, nullptr), 0);
            EXPECT_GT(info.ProcessId, 0u);
        } else {
            ASSERT_TRUE(LaunchEdge(url, pid));
            EXPECT_GT(pid, 0u);
        }
        // The started program runs on its own, so poll for up to about 5 seconds. The full text is
        // compared because the shell creates the file empty before printf fills it.
        for (int i = 0; i < 500 && TIsolatedUser::ReadFile(argsFile) != url + "|"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(TIsolatedUser::ReadFile(argsFile), url + "|");
    }
}

// ---- automation over a fake desktop ----

// A page's debug application; the automation only hands it on.
struct PageApplication : IRemoteDebugApplication {
    HRESULT ResumeFromBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread>, BREAKRESUMEACTION,
                                 ERRORRESUMEACTION) override { return E_NOTIMPL; }
    HRESULT CauseBreak() override { return E_NOTIMPL; }
    HRESULT ConnectDebugger(std::shared_ptr<IApplicationDebugger>) override { return E_NOTIMPL; }
    HRESULT DisconnectDebugger() override { return E_NOTIMPL; }
    HRESULT GetDebugger(std::shared_ptr<IApplicationDebugger>&) override { return E_NOTIMPL; }
    HRESULT QueryAlive() override { return S_OK; }
    HRESULT EnumThreads(std::shared_ptr<IEnumRemoteDebugApplicationThreads>&) override { return E_NOTIMPL; }
    HRESULT GetName(std::u16string&) override { return E_NOTIMPL; }
    HRESULT GetRootNode(std::shared_ptr<IDebugApplicationNode>&) override { return E_NOTIMPL; }
    HRESULT EnumGlobalExpressionContexts(std::shared_ptr<IEnumDebugExpressionContexts>&) override { return E_NOTIMPL; }
};

// One object plays the page, its command target and its service provider, since the debug
// application is obtained starting from the document alone.
struct FakeDoc : IHTMLDocument2, IOleCommandTarget, IServiceProvider {
    std::u16string Url;
    std::vector<uint32_t> Commands;
    std::u16string URL() override { return Url; }
    HRESULT Exec(const std::string& group, uint32_t command, uint32_t) override {
        EXPECT_EQ(group, CGID_MSHTML);
        Commands.push_back(command);
        return S_OK;
    }
    // Both ids must match, so asking for the right service with another interface fails as well.
    // Each successful call makes a new application.
    HRESULT QueryService(const std::string& service, const std::string& iid, std::shared_ptr<IComObject>& obj) override {
        if (service != SID_DebugApplication || iid != IID_IRemoteDebugApplication) return E_NOINTERFACE;
        obj = std::make_shared<PageApplication>();
        return S_OK;
    }
};

struct FakeBrowser : IWebBrowser2 {
    TWinHandle Window = 0;
    // Atomic because the window actions run on threads of their own while the test reads the
    // counters.
    std::atomic<int> Quits{0}, Refreshes{0}, Level{0};
    TWinHandle HWND() override { return Window; }
    void Refresh2(int level) override {
        Level = level;
        ++Refreshes;
    }
    void Quit() override { ++Quits; }
};

struct FakePackageSettings : IPackageDebugSettings {
    // Accepts only the name that FakeDesktop reports for the package, so success shows that the
    // name was passed on unchanged.
    HRESULT EnableDebugging(const std::u16string& name) override { return name == u"Edge_1.0" ? S_OK : E_FAIL; }
    HRESULT DisableDebugging(const std::u16string&) override { return S_OK; }
};

// Holds a small window tree: top-level 1 has child 11, top-level 2 has children 21 and 22. Only 11
// and 22 have the browser's window class; a test places a page by adding a document for one of
// them.
class FakeDesktop : public IDesktopWindows {
public:
    std::vector<std::shared_ptr<FakeBrowser>> Browsers;
    std::map<TWinHandle, uint32_t> Processes;
    std::map<TWinHandle, std::shared_ptr<FakeDoc>> Docs;
    std::atomic<int> Searches{0};
    std::atomic<int> Restores{0}, Foregrounds{0};
    bool HasPackage = true;

    int ShellWindowsCount() override { return int(Browsers.size()); }
    std::shared_ptr<IComObject> ShellWindowsItem(int i) override { return Browsers.at(std::size_t(i)); }
    std::vector<TWinHandle> TopLevelWindows() override {
        // Each pass over the windows starts with the top-level ones, so this counts the searches
        // made while waiting for a page.
        ++Searches;
        return {1, 2};
    }
    std::vector<TWinHandle> ChildWindows(TWinHandle w) override {
        if (w == 1) return {11};
        if (w == 2) return {21, 22};
        return {};
    }
    std::string WindowClassName(TWinHandle w) override {
        // The odd mix of upper and lower case makes sure that the class name is compared without
        // regard to case.
        return w == 11 || w == 22 ? "internet explorer_SERVER" : "Frame";
    }
    // Tests with count first, as operator[] on a map would add an entry for every unknown window;
    // such a window gets process 0.
    uint32_t WindowProcessId(TWinHandle w) override { return Processes.count(w) ? Processes[w] : 0; }
    void RestoreWindow(TWinHandle) override { ++Restores; }
    void SetForegroundWindow(TWinHandle) override { ++Foregrounds; }
    std::shared_ptr<IComObject> DocumentFromWindow(TWinHandle w) override {
        return Docs.count(w) ? Docs[w] : nullptr;
    }
    std::shared_ptr<IComObject> CreateComObject(const std::string& clsid) override {
        if (clsid == CLSID_PackageDebugSettings) return std::make_shared<FakePackageSettings>();
        return nullptr;
    }
    bool FindPackagesByPackageFamily(const std::u16string& family, uint32_t filter, long& result,
                                     std::vector<std::u16string>& names) override {
        if (!HasPackage) return false;
        EXPECT_EQ(family, u"Microsoft.MicrosoftEdge_8wekyb3d8bbwe");
        EXPECT_EQ(filter, 16u);
        result = 0;
        names = {u"Edge_1.0"};
        return true;
    }
};

class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_shared<FakeDesktop>();
        SetDesktopWindows(desktop);
    }
    // The error hook goes too, because a test's hook captures a local counter by reference.
    void TearDown() override {
        SetDesktopWindows(nullptr);
        SetErrorBoxHook(nullptr);
    }
    std::shared_ptr<FakeDesktop> desktop;
};

TEST_F(AutomationTest, AFileUrlMatchesThePageWithBackslashesAndOtherCase) {
    auto doc = std::make_shared<FakeDoc>();
    // Differs from the URL searched for in both slashes and case, so both sides must be normalized
    // before they are compared.
    doc->Url = u"file:///Work\\Pages\\Index.HTML";
    desktop->Docs[22] = doc;
    std::shared_ptr<IRemoteDebugApplication> app;
    EXPECT_TRUE(WaitForPageDebugApplication("file:///work/pages/index.html", app, true, 0));
    EXPECT_NE(app, nullptr);
    // The flag picks the command sent to the page: true gives 15204, false gives 15202.
    EXPECT_EQ(doc->Commands, std::vector<uint32_t>{15204});
    EXPECT_TRUE(GetPageDebugApplication(*doc, app, false));
    EXPECT_EQ(doc->Commands.back(), 15202u);
    EXPECT_EQ(NormalizePageUrl("file:///a\\b"), "/a/b");
    EXPECT_EQ(NormalizePageUrl("http://h\\x"), "http://h/x");
}

TEST_F(AutomationTest, TimeOutZeroSearchesOnceAndNoMatchEndsAtTheDeadline) {
    auto doc = std::make_shared<FakeDoc>();
    doc->Url = u"http://localhost/other.html";
    desktop->Docs[11] = doc;
    std::shared_ptr<IRemoteDebugApplication> app;
    EXPECT_FALSE(WaitForPageDebugApplication("http://localhost/page.html", app, false, 0));
    // The first search comes before the deadline is looked at, so a time-out of 0 still finds a
    // page that is already open.
    EXPECT_EQ(desktop->Searches, 1);
    desktop->Searches = 0;
    EXPECT_FALSE(WaitForPageDebugApplication("http://localhost/page.html", app, false, 60));
    // At least two passes show that the wait repeats its search before it gives up, and does not
    // just sleep until the deadline.
    EXPECT_GE(desktop->Searches, 2);
    EXPECT_EQ(app, nullptr);
    THWNDArray windows;
    ASSERT_TRUE(GetIEServerWindows(windows));
    EXPECT_EQ(windows, (THWNDArray{11, 22}));
}

TEST_F(AutomationTest, WithoutTheEdgePackageThereIsNoDebugApplication) {
    desktop->HasPackage = false;
    auto doc = std::make_shared<FakeDoc>();
    std::shared_ptr<IRemoteDebugApplication> app;
    EXPECT_FALSE(SetEdgeDebugging(true));
    EXPECT_FALSE(GetPageDebugApplication(*doc, app, true));
    // The package is checked before the page is touched: without it the document gets no command
    // at all.
    EXPECT_TRUE(doc->Commands.empty());
}

TEST_F(AutomationTest, TheStandInFindsNothingAndShowsNothing) {
    // Passing null takes the fake away again; the calls below must then fail quietly, without an
    // error box.
    SetDesktopWindows(nullptr);
    int errors = 0;
    SetErrorBoxHook([&](const std::string&, const std::string&) { ++errors; });
    std::shared_ptr<IWebBrowser2> browser;
    EXPECT_EQ(FindIEOfProcess(42, browser), 1);
    EXPECT_EQ(browser, nullptr);
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(SetEdgeDebugging(true));
    auto doc = std::make_shared<FakeDoc>();
    std::shared_ptr<IRemoteDebugApplication> app;
    EXPECT_FALSE(GetPageDebugApplication(*doc, app, true));
    THWNDArray windows;
    EXPECT_FALSE(GetIEServerWindows(windows));
}

// Waits until the thread count is back at baseline, for at most about 5 seconds. It reports
// nothing on running out of time; the checks that follow it would then fail.
void WaitForActionThreads(int baseline) {
    for (int i = 0; i < 500 && RunningThreadCount() > baseline; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(AutomationTest, ActionsOnTheWindowOfAProcess) {
    auto browser = std::make_shared<FakeBrowser>();
    browser->Window = 500;
    desktop->Processes[500] = 42;
    desktop->Browsers.push_back(browser);
    // Taken before any action starts, since the count may include threads that have nothing to do
    // with this test.
    const int baseline = RunningThreadCount();

    EXPECT_EQ(RunIEActionsThread(42, 2), 1);
    WaitForActionThreads(baseline);
    EXPECT_EQ(browser->Quits, 1);

    EXPECT_EQ(RunIEActionsThread(42, 0), 1);
    WaitForActionThreads(baseline);
    EXPECT_EQ(desktop->Restores, 1);
    EXPECT_EQ(desktop->Foregrounds, 1);
    EXPECT_EQ(browser->Refreshes, 1);
    // Action 0 restores the window, brings it to the front and refreshes the page with level 3;
    // action 2 above just quits.
    EXPECT_EQ(browser->Level, 3);

    // No window belongs to process 43. The result is 1 all the same, so it does not tell whether a
    // window was found; the unchanged counters do.
    EXPECT_EQ(RunIEActionsThread(43, 2), 1);
    EXPECT_EQ(RunIEActionsThread(43, 0), 1);
    WaitForActionThreads(baseline);
    EXPECT_EQ(browser->Quits, 1);
    EXPECT_EQ(desktop->Restores, 1);
    EXPECT_EQ(browser->Refreshes, 1);
}

// ---- event sinks ----

struct FakePoint : IConnectionPoint {
    std::vector<std::string> Calls;
    HRESULT Advise(IComObject*, uint32_t& cookie) override {
        Calls.push_back("advise");
        cookie = 5;
        return S_OK;
    }
    HRESULT Unadvise(uint32_t cookie) override {
        Calls.push_back("unadvise " + std::to_string(cookie));
        return S_OK;
    }
};

// Knows the one interface "{EVENTS}". The point is a member handed out as a raw pointer, so it is
// valid only as long as the source lives.
struct FakeSource : IConnectionPointContainer {
    FakePoint Point;
    HRESULT FindConnectionPoint(const std::string& iid, IConnectionPoint*& point) override {
        if (iid != "{EVENTS}") return CONNECT_E_NOCONNECTION;
        point = &Point;
        return S_OK;
    }
};

TEST(EventSinksTest, ConnectAndDisconnect) {
    FakeSource source;
    IComObject sink;
    // Starts non-zero to show that a failed connect sets the cookie to 0 and does not leave it as
    // it was.
    uint32_t cookie = 99;
    ConnectEventSink(&source, "{OTHER}", &sink, cookie);
    EXPECT_EQ(cookie, 0u);
    ConnectEventSink(&source, "{EVENTS}", &sink, cookie);
    EXPECT_EQ(cookie, 5u);
    // Cookie 0 means not connected, so disconnecting makes no Unadvise call.
    uint32_t none = 0;
    DisconnectEventSink(&source, "{EVENTS}", none);
    EXPECT_EQ(source.Point.Calls, std::vector<std::string>{"advise"});
    DisconnectEventSink(&source, "{EVENTS}", cookie);
    // The cookie is cleared after use, so a repeated disconnect with the same variable would be
    // the harmless case above.
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(source.Point.Calls.back(), "unadvise 5");

    // This object is no connection point container at all. That too must end with cookie 0, here
    // starting from 7.
    IComObject plain;
    cookie = 7;
    ConnectEventSink(&plain, "{EVENTS}", &sink, cookie);
    EXPECT_EQ(cookie, 0u);
}

}  // namespace
}  // namespace orvik
