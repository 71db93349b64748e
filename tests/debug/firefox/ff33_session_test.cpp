// The Firefox 33 back-end's session: the command line with its debug profile and extension, the
// connection to the scripted extension, its events and the keep-alive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debug/firefox/ff_debugger33.h"
#include "debug/paths/paths_manager.h"
#include "foundation/files/files.h"
#include "tests/debug/firefox/ff33_fixture.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// Takes the Firefox 33 back-end through the stages of a session: preparing a launch and building
// its command line, connecting to the extension, and handling the extension's messages. The
// command-line tests work on real files in a temporary folder: browser scripts, a debug profile
// and the extension package. The connection and message tests start no browser; a flag in the
// launcher says whether it runs, and Ext answers for the extension. Long waits report through
// callbacks that arrive while the queue is pumped, so an outcome of -1 means "not yet", apart from
// 0 for failure.
const char* const kInstallQuestion =
    "To debug in FireFox you must install debugger extension. Extension will be installed in separate profile.";

class Firefox33CommandLineTest : public Firefox33Fixture {
protected:
    // Goes through both stages of a launch and is false when either one fails or the first takes
    // over 10 s. Messages is emptied first, so afterwards it holds what this one build said.
    bool Build(const std::string& exe, const std::string& params = "") {
        Messages.clear();
        FF->Exe = exe;
        // Params is both input and result: BuildCommandLine writes the extended options back into
        // it, so each build has to set it anew.
        FF->Params = params;
        // as a run builds it: after what must happen before the launch
        int ready = -1;
        FF->BeforeLaunchLater([&](bool ok) { ready = ok ? 1 : 0; });
        if (!PumpUntil([&] { return ready >= 0; }, 10000) || ready != 1) return false;
        return FF->BuildCommandLine();
    }
    std::string Package() const { return GetDataFolder() + "qxdebugger.xpi"; }
    // The path without a suffix is the folder of an unpacked extension; with ".xpi" added it is
    // the packed one.
    std::string Addon(const std::string& exe) {
        return ProfileOf(exe) + "/extensions/" + ffExtensionAddonId;
    }
};

TEST_F(Firefox33CommandLineTest, TheProgramsVersionDecides) {
    struct Case {
        std::string Version;
        std::string Message;  // empty: a command line is built
    } cases[] = {
        {"32.0", "Version 33 and higher only supported"},
        {"40.0", "switch to firefox_40"},
        {"", "switch to firefox_40"},  // no version at all
        {"33.0", ""},
        {"39.0.3", ""},
    };
    // The major number decides: 33 to 39 are built, so 39.0.3 passes, while 32 is refused and 40
    // is sent to the other back-end. For the empty version the script has no "application.ini" and
    // prints nothing for --version, and it is handled like 40.
    for (const Case& c : cases) {
        const bool ok = Build(FakeFirefox(c.Version));
        EXPECT_EQ(ok, c.Message.empty()) << c.Version;
        // The whole list is compared, so a refused version must not bring up the install question
        // as well.
        if (c.Message.empty()) EXPECT_EQ(Messages, std::vector<std::string>{kInstallQuestion}) << c.Version;
        else EXPECT_EQ(Messages, std::vector<std::string>{c.Message}) << c.Version;
    }
}

TEST_F(Firefox33CommandLineTest, ANewProfileAsksAndPassesThePackage) {
    const std::string exe = FakeFirefox("38.0");
    ConfirmAnswer = false;
    EXPECT_FALSE(Build(exe, "-x"));
    EXPECT_EQ(Messages, std::vector<std::string>{kInstallQuestion});
    // A declined question leaves the options as they were given, with neither package nor profile
    // added.
    EXPECT_EQ(FF->Params, "-x");

    ConfirmAnswer = true;
    FF->ConnectTried = true;
    ASSERT_TRUE(Build(exe, "-x "));
    // no question once a connection was tried, and the next connection waits the long time again
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(FF->ConnectTried);
    const std::string profile = ProfileOf(exe);
    // The blank at the end of "-x " is not doubled. Both paths are quoted, since the program
    // folder "prog dir" has a blank that would otherwise split the package's path in two.
    EXPECT_EQ(FF->Params, "-x \"" + Package() + "\" -no-remote -profile \"" + profile + "\"");
    // The profile notes which program it was built for; a later build compares that program's
    // version with the current one.
    EXPECT_EQ(TIsolatedUser::ReadFile(profile + "/orvik.cfg"), exe);

    // given options are kept, the profile option only when absent, "-no-remote" once
    ASSERT_TRUE(Build(exe, "-no-remote -profile \"/p\""));
    EXPECT_EQ(FF->Params, "-no-remote -profile \"/p\" \"" + Package() + "\"");
}

TEST_F(Firefox33CommandLineTest, AnExistingProfileGetsACopyWithoutAQuestion) {
    const std::string exe = FakeFirefox("38.0");
    const std::string profile = ProfileOf(exe);
    // An extensions folder in the profile is what changes the path taken: the package is copied
    // into it, and no question is put.
    fs::create_directories(profile + "/extensions");
    ASSERT_TRUE(Build(exe));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(TIsolatedUser::ReadFile(Addon(exe) + ".xpi"), "placeholder package\n");
    // The package is already in the profile, so it is left off the command line.
    EXPECT_EQ(FF->Params, "-no-remote -profile \"" + profile + "\"");

    // an unpacked extension of the same version stays
    fs::remove(Addon(exe) + ".xpi");
    fs::create_directories(Addon(exe));
    TIsolatedUser::WriteFile(Addon(exe) + "/install.rdf", "x");
    // Nothing names a program of another major version for this profile, so the unpacked extension
    // is not replaced.
    ASSERT_TRUE(Build(exe));
    EXPECT_TRUE(fs::exists(Addon(exe) + "/install.rdf"));
}

TEST_F(Firefox33CommandLineTest, AnotherMajorVersionRemovesTheInstalledExtension) {
    const std::string exe = FakeFirefox("38.0");
    const std::string other = FakeFirefox("35.0");
    const std::string profile = ProfileOf(exe);
    fs::create_directories(Addon(exe));
    TIsolatedUser::WriteFile(Addon(exe) + "/install.rdf", "old");
    // The profile claims to have been used by version 35 while 38 is about to run. The differing
    // major numbers make the build remove the unpacked folder and copy the package in its place.
    TIsolatedUser::WriteFile(profile + "/orvik.cfg", other);
    ASSERT_TRUE(Build(exe));
    EXPECT_FALSE(fs::exists(Addon(exe)));
    EXPECT_EQ(TIsolatedUser::ReadFile(Addon(exe) + ".xpi"), "placeholder package\n");
    EXPECT_TRUE(Messages.empty());

    // an installed package goes the same way; a configuration naming no program keeps it
    TIsolatedUser::WriteFile(Addon(exe) + ".xpi", "old package");
    TIsolatedUser::WriteFile(profile + "/orvik.cfg", other);
    ASSERT_TRUE(Build(exe));
    // "old package" differs from the package's own content, so reading the file back tells a
    // replaced extension from a kept one.
    EXPECT_EQ(TIsolatedUser::ReadFile(Addon(exe) + ".xpi"), "placeholder package\n");
    TIsolatedUser::WriteFile(Addon(exe) + ".xpi", "old package");
    TIsolatedUser::WriteFile(profile + "/orvik.cfg", User.Tmp.Path() + "/no such program");
    ASSERT_TRUE(Build(exe));
    // The noted program does not exist, so there is no other version to compare with and the
    // installed file stays.
    EXPECT_EQ(TIsolatedUser::ReadFile(Addon(exe) + ".xpi"), "old package");
}

TEST_F(Firefox33CommandLineTest, AMissingPackageIsAnError) {
    fs::remove(Package());
    const std::string exe = FakeFirefox("38.0");
    EXPECT_FALSE(Build(exe));
    // The error takes the place of the install question: the user is not asked to agree to
    // something that cannot be installed.
    EXPECT_EQ(Messages, std::vector<std::string>{"The Firefox debugger extension \"" + Package() + "\" is missing."});
    // With this folder the build would copy the package instead of passing it, and that path has
    // to report the same error.
    fs::create_directories(ProfileOf(exe) + "/extensions");
    EXPECT_FALSE(Build(exe));
    EXPECT_EQ(Messages, std::vector<std::string>{"The Firefox debugger extension \"" + Package() + "\" is missing."});
}

TEST_F(Firefox33CommandLineTest, AStillRunningBrowserIsEndedFirst) {
    const std::string exe = FakeFirefox("38.0");
    TSpawnOptions options;
    options.Program = "/bin/sleep";
    options.Args = {"60"};
    TProcessHandle process = SpawnProcess(options);
    ASSERT_TRUE(process);
    // Plays the browser left over from an earlier session. It is a real process, so that its end
    // can be observed.
    FF->BrowserProcess = process;
    ASSERT_TRUE(Build(exe));
    EXPECT_TRUE(PumpUntil([&] { return !IsProcessRunning(process); }, 5000));
    // forgotten once it has ended
    FF->AfterProcessEnd();
    EXPECT_FALSE(FF->BrowserProcess);
}

// A tracer that holds the end of the process Pid from its parent for Seconds after it died, as a
// browser that takes its time to exit; it writes Ready once it traces.
const char* const kExitHolder = R"py(import ctypes, os, sys, time
pid, hold, ready = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
libc = ctypes.CDLL(None, use_errno=True)
if libc.ptrace(0x4206, pid, None, None) != 0:  # PTRACE_SEIZE
    sys.exit("cannot trace: %d" % ctypes.get_errno())
open(ready, "w").close()
def state():
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return "X"
while state() not in ("Z", "X"):
    time.sleep(0.01)
time.sleep(hold)
while True:
    _, status = os.waitpid(pid, 0x40000000)  # __WALL
    if os.WIFEXITED(status) or os.WIFSIGNALED(status):
        break
)py";

// The browser of the last session takes 1.5 s to end once killed: the window answers a key within
// 100 ms while the launch waits for it, and the launch goes on once it has ended.
TEST_F(Firefox33CommandLineTest, TheWindowAnswersWhileTheOldBrowserTakesItsTimeToEnd) {
    const std::string exe = FakeFirefox("38.0");
    TSpawnOptions options;
    options.Program = "/bin/sleep";
    options.Args = {"60"};
    TProcessHandle process = SpawnProcess(options);
    ASSERT_TRUE(process);
    const std::string script = User.Tmp.Path() + "/hold_exit.py", ready = User.Tmp.Path() + "/holding";
    TIsolatedUser::WriteFile(script, kExitHolder);
    TSpawnOptions holder;
    holder.Program = "/usr/bin/python3";
    holder.Args = {script, std::to_string(process->Pid()), "1.5", ready};
    TProcessHandle tracer = SpawnProcess(holder);
    ASSERT_TRUE(tracer);
    // The tracer has to be attached before the process is killed, or its end would not be held.
    // The wait also stops when the tracer itself ends, and the next check tells the two cases
    // apart.
    ASSERT_TRUE(PumpUntil([&] { return CheckFileExists(ready) || !IsProcessRunning(tracer); }, 10000));
    ASSERT_TRUE(CheckFileExists(ready)) << "the stand-in cannot hold a process's end here";
    FF->BrowserProcess = process;
    FF->Exe = exe;
    int launch = -1;
    // Called directly and not through Build, which would pump until the preparation is over and
    // leave no moment to look at the window in between.
    FF->BeforeLaunchLater([&](bool ok) { launch = ok ? 1 : 0; });
    const long long ms = KeyHandledAfterMs();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    EXPECT_EQ(launch, -1) << "the launch did not wait for the old browser";
    // Already killed but still held by the tracer, the process has not ended as far as its parent
    // can tell, and the launch has to go by that.
    EXPECT_TRUE(IsProcessRunning(process));
    ASSERT_TRUE(PumpUntil([&] { return launch >= 0; }, 10000));
    EXPECT_EQ(launch, 1);
    EXPECT_FALSE(IsProcessRunning(process));
    EXPECT_TRUE(FF->BuildCommandLine());
    // The tracer leaves by itself after passing on the end of the process.
    EXPECT_TRUE(PumpUntil([&] { return !IsProcessRunning(tracer); }, 5000));
}

// A browser without "application.ini" that takes 1.5 s to tell its version: the window answers a
// key within 100 ms meanwhile, and the version decides as before once it came.
TEST_F(Firefox33CommandLineTest, TheWindowAnswersWhileTheProgramTellsItsVersion) {
    struct Case {
        std::string VersionOutput;
        std::string Message;  // the one message of the command line
        bool Built;
    } cases[] = {
        {"Mozilla Firefox 38.0", kInstallQuestion, true},
        {"Mozilla Firefox 41.0.2", "switch to firefox_40", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.VersionOutput);
        // The script writes this file after it has printed its version, so a file found too early
        // would mean the key was handled late. It is removed for each case because both use the
        // same path.
        const std::string folder = User.Tmp.Path() + "/slow fx", asked = User.Tmp.Path() + "/asked";
        ::unlink(asked.c_str());
        // No "application.ini" is written beside the script, which leaves running it with
        // --version as the way to learn the version.
        TIsolatedUser::WriteFile(folder + "/firefox",
                                 "#!/bin/sh\n[ \"$1\" = --version ] && { /bin/sleep 1.5; echo '" + c.VersionOutput +
                                     "'; echo x >'" + asked + "'; exit 0; }\nexec /bin/sleep 600\n",
                                 0755);
        Messages.clear();
        FF->Exe = folder + "/firefox";
        FF->Params.clear();
        int launch = -1;
        FF->BeforeLaunchLater([&](bool ok) { launch = ok ? 1 : 0; });
        const long long ms = KeyHandledAfterMs();
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        EXPECT_FALSE(CheckFileExists(asked)) << "the key came after the version";
        EXPECT_EQ(launch, -1);
        ASSERT_TRUE(PumpUntil([&] { return launch >= 0; }, 10000));
        // The preparation succeeds for both versions, as it merely finds the version out. Refusing
        // is left to BuildCommandLine: 41.0.2 gets 1 here and false on the next line.
        EXPECT_EQ(launch, 1);
        EXPECT_EQ(FF->BuildCommandLine(), c.Built);
        EXPECT_EQ(Messages, std::vector<std::string>{c.Message});
    }
}

TEST_F(Firefox33CommandLineTest, CheckPrerequisitesOffersTheDownloadWithoutTheProgram) {
    Command("no-such-firefox");
    // A run would fill in the command; without one it is copied by hand from the registered list.
    FF->Command = DebuggerManager().GetCommands(false)[0];
    FF->Exe = "no-such-firefox";
    EXPECT_FALSE(FF->CheckPrerequisites());
    // The option is set although the check failed, so it does not depend on the program being
    // found.
    EXPECT_TRUE(FF->Options.Has(TDebuggerOption::RefreshResendsBreakpoints));
    const std::string exe = FakeFirefox("38.0");
    FF->Exe = exe;
    EXPECT_TRUE(FF->CheckPrerequisites());
}

class Firefox33ConnectTest : public Firefox33Fixture {};

TEST_F(Firefox33ConnectTest, TheConnectionSequence) {
    int tries = 0;
    // Refuses twice and accepts the third time, which accounts for the three 2s at the head of the
    // sequence.
    Ext.AnswerWith(2, [&](const ScriptedExtension::Request&) { return ++tries < 3 ? "ERR" : "OK"; });
    GiveLauncher();
    FF->StartUrl = "http://127.0.0.1:1/my page.html";
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(FF->Connected);
    EXPECT_TRUE(FF->ConnectTried);
    // Connect waits for the outcome, not for the requests asked along the way; the last of them
    // may still be open.
    Settle();
    // 2 is repeated until accepted, 100 passes the message window's handle and a library path, 102
    // has to be accepted too, and 200 carries the start URL. In the list below, index 3 is
    // therefore 100 and index 5 is 200.
    EXPECT_EQ(Join(Ext.Commands()), "2 2 2 100 102 200");
    const std::vector<ScriptedExtension::Request> r = Ext.Requests();
    EXPECT_EQ(r[3].Text,
              "100\n\v" + std::to_string(FF->MsgForm->Handle()) + "\n\v" + User.Tmp.Path() + "/prog dir/qxipc.dll");
    // The blank in the path is encoded while the slash stays as it is.
    EXPECT_NE(r[3].Raw.find("prog%20dir/qxipc.dll"), std::string::npos);
    EXPECT_EQ(r[5].Raw, "200%0A%0Bhttp://127.0.0.1:1/my%20page.html%0A%0B1");
}

TEST_F(Firefox33ConnectTest, AnExtensionThatNeverAnswersFailsAfterTheLimits) {
    // The first connection gets the long limit and later ones the short limit, told apart by
    // ConnectTried. Both are cut down here to keep the test quick.
    FF33TestHooks().FirstWaitMs = 1500;
    FF33TestHooks().WaitMs = 400;
    Ext.Answer(2, "ERR");
    GiveLauncher();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Connect());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 1400);
    EXPECT_LT(ms, 5000);
    EXPECT_FALSE(FF->Connected);
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Connect());
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 350);
    // The upper bound lies below the 1500 ms of the first limit, so passing it shows that the
    // second try used the short one.
    EXPECT_LT(ms, 1400);
    // Command 2 was not accepted in either try, so neither went on to 100.
    EXPECT_EQ(Ext.CountOf(100), 0);

    // command 102 unanswered fails the same way
    Ext.Answer(2, "OK");
    Ext.Answer(102, "ERR");
    EXPECT_FALSE(Connect());
    // This third try gets past 2 and sends 100 once, then stops at the refused 102 before any page
    // is opened.
    EXPECT_EQ(Ext.CountOf(100), 1);
    EXPECT_EQ(Ext.CountOf(200), 0);
    EXPECT_FALSE(FF->Connected);
}

TEST_F(Firefox33ConnectTest, ABrowserThatEndsEndsTheWait) {
    Ext.Answer(2, "ERR");
    GiveLauncher();
    // The thread holds its own copy of the shared flag, and the flag is atomic because the
    // connection reads it from another thread.
    std::thread ender([alive = Alive] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        alive->store(false);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Connect());
    // Joined before the test can leave: destroying a thread that is still joinable ends the whole
    // program. For that reason the check above is an EXPECT, which does not return early.
    ender.join();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 3000);
}

// The extension refuses command 2 for 2 s: the wait runs on the start-up thread, the window
// answers a key within 100 ms meanwhile, and the session connects once the extension takes it.
TEST_F(Firefox33ConnectTest, TheWindowAnswersWhileTheExtensionIsAwaited) {
    Ext.Answer(2, "ERR");
    GiveLauncher();
    int outcome = -1;
    FF->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
    EXPECT_TRUE(FF->Connecting() || outcome < 0);
    // Two refused tries prove that the wait is under way before the keys are timed.
    ASSERT_TRUE(PumpUntil([&] { return Ext.CountOf(2) >= 2; }, 5000));
    // Two keys, each followed by a second of pumping, spread the check over the wait and not just
    // its start.
    for (int i = 0; i < 2; ++i) {
        const long long ms = KeyHandledAfterMs();
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        PumpFor(1000);
    }
    // The queue was pumped for two seconds, so an outcome already reached would have been
    // delivered by now.
    EXPECT_EQ(outcome, -1);
    Ext.Answer(2, "OK");
    ASSERT_TRUE(PumpUntil([&] { return outcome >= 0; }, 10000));
    EXPECT_EQ(outcome, 1);
    EXPECT_TRUE(FF->Connected);
    Settle();
    EXPECT_EQ(Ext.Commands().back(), 200);
}

// An evaluation the extension answers only after 800 ms (under its 1 s limit): the window answers
// a key within 100 ms meanwhile, and the value comes with the answer.
TEST_F(Firefox33ConnectTest, TheWindowAnswersWhileAnEvaluationIsHeld) {
    Ext.AnswerWith(14, [](const ScriptedExtension::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return std::string("OK\n\vb\n\v2\n\vnumber\n\vfalse\n\vfalse");
    });
    GiveLauncher();
    ASSERT_TRUE(Connect());
    Settle();
    std::vector<std::string> values;
    // The back-end gets a pointer to this request and calls back through it, so it has to live
    // until the answer is in.
    TDebugAsyncRequest request;
    request.Callback = [&](void*, const TDebugPropertyInfoArray& got) {
        values.push_back(got.empty() ? "none" : got[0].Value);
    };
    TDebugPropertyInfo info;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(FF->DoEvaluate("b", info, &request));
    // The call itself must return at once; the value is not waited for inside it.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    EXPECT_TRUE(request.Pending);
    // From here the extension has the request and is holding its answer, so the key falls into
    // that wait.
    ASSERT_TRUE(PumpUntil([&] { return Ext.CountOf(14) >= 1; }, 5000));
    const long long ms = KeyHandledAfterMs();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    EXPECT_TRUE(values.empty());
    ASSERT_TRUE(PumpUntil([&] { return !values.empty(); }, 5000));
    EXPECT_EQ(values, std::vector<std::string>{"2"});
}

class Firefox33MessageTest : public Firefox33Fixture {
protected:
    void Connect() {
        GiveLauncher();
        // Named in full because this class's own Connect hides the one of the fixture. A failed
        // ASSERT leaves just this function, not the test that called it.
        ASSERT_TRUE(Firefox33Fixture::Connect());
        Settle();
        // The connection's own requests are dropped, so the tests count from the first message on.
        Ext.ClearRequests();
    }
    // Posts, then runs the queue until the extension has seen Count requests.
    void Announce(const std::string& event, size_t count) {
        Ext.Announce(event);
        EXPECT_TRUE(PumpUntil([&] { return Ext.Requests().size() >= count; }, 5000)) << event;
        // Count is a minimum; pumping a little longer lets surplus requests arrive, where the
        // comparisons of the full list will catch them.
        PumpFor(30);
    }
};

TEST_F(Firefox33MessageTest, MessagesBeforeTheConnectionAreIgnored) {
    // Command 2 is still accepted, so the connection gets as far as 102 and fails there, with
    // Connected left false.
    Ext.Answer(102, "ERR");
    FF33TestHooks().WaitMs = 300;
    GiveLauncher();
    EXPECT_FALSE(Firefox33Fixture::Connect());
    Ext.ClearRequests();
    Ext.Announce("ready");
    Ext.Post(16);
    PumpFor(200);
    // Neither the event nor the plain message may cause a request, not even the fetch with command
    // 1.
    EXPECT_TRUE(Ext.Requests().empty());
}

TEST_F(Firefox33MessageTest, EventsResumeOrSendBreakpoints) {
    Connect();
    Announce("ready", 2);
    // 1 fetches the event's text and 4 lets the page go on; the extension would otherwise stay
    // halted after "ready".
    EXPECT_EQ(Join(Ext.Commands()), "1 4");
    Ext.ClearRequests();
    FF->BreakRequested = true;
    Announce("loop", 2);
    // With a break requested, the page is resumed with the extra 1, the same text that
    // DoResume(true) sends.
    EXPECT_EQ(Ext.TextsOf(4), std::vector<std::string>{"4\n\v1"});
    FF->BreakRequested = false;

    // unknown names and empty events do nothing more
    Ext.ClearRequests();
    Announce("whatever\n\vx", 1);
    Ext.Post(1);
    PumpUntil([&] { return Ext.Requests().size() >= 2; }, 3000);
    PumpFor(50);
    // Both messages are fetched with 1, and no 4 follows, as neither brought an event that has to
    // be resumed.
    EXPECT_EQ(Join(Ext.Commands()), "1 1");

    // a new global of the reloaded page clears the reload marks
    const std::string page = Write("a page.html", "<html></html>\n");
    std::string url;
    FF->FileToUrl(page, url);
    Ext.ClearRequests();
    FF->Status.Include(TDebuggerStatus::ReloadPending);
    FF->Status.Include(TDebuggerStatus::PausedAfterReload);
    // A URL without a file behind it is resumed like the other but leaves the reload marks alone.
    Announce("new_global\n\v" + std::string("file:///no/such/file.html"), 2);
    EXPECT_TRUE(FF->Status.Has(TDebuggerStatus::ReloadPending));
    // The list was not cleared since the event before, so four requests are awaited: two from then
    // and two from now.
    Announce("new_global\n\v" + url, 4);
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::ReloadPending));
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::PausedAfterReload));
    EXPECT_EQ(Join(Ext.Commands()), "1 4 1 4");
}

TEST_F(Firefox33MessageTest, NewScriptsGetTheirBreakpoints) {
    const std::string a = Write("a.js", "x();\ny();\n");
    const std::string b = Write("b.js", "z();\n");
    Command("/nowhere/firefox");
    FF->FillDebugFiles();
    FF->Running.store(true);
    FF->ToggleBreakpoint(a, 2, 1);
    FF->ToggleBreakpoint(b, 1, 1);
    FF->Running.store(false);
    Connect();
    std::string ua, ub;
    FF->FileToUrl(a, ua);
    FF->FileToUrl(b, ub);
    // One event names both scripts, separated by LF VT. Four requests are expected: the fetch, a 5
    // for each script's breakpoint, and the resume.
    Announce("newscript\n\v" + ua + "\n\v" + ub, 4);
    const std::vector<std::string> sets = Ext.TextsOf(5);
    // Looks each breakpoint up anywhere in the list, as the order of the two scripts does not
    // matter.
    EXPECT_NE(std::find(sets.begin(), sets.end(), ScriptedExtension::Decode("5\n\v" + ua + "\n\v2")), sets.end());
    EXPECT_NE(std::find(sets.begin(), sets.end(), ScriptedExtension::Decode("5\n\v" + ub + "\n\v1")), sets.end());
    // The resume comes last, so the new scripts do not run before their breakpoints are in place.
    EXPECT_EQ(Ext.Commands().back(), 4);
}

TEST_F(Firefox33MessageTest, KeepAliveAfterQuietTime) {
    Connect();
    FF->OnPollTick(nullptr);
    EXPECT_TRUE(Ext.Requests().empty());
    // Moves the back-end's clock instead of sleeping; 10001 ms without a message is past the quiet
    // time.
    FF33TestHooks().ClockOffsetMs += 10001;
    FF->OnPollTick(nullptr);
    Settle();
    EXPECT_EQ(Join(Ext.Commands()), "16 1");
    // the fetch was a message: quiet again
    Ext.ClearRequests();
    FF->OnPollTick(nullptr);
    EXPECT_TRUE(Ext.Requests().empty());
    // a message in between postpones them
    FF33TestHooks().ClockOffsetMs += 6000;
    Ext.Post(5);
    PumpFor(50);
    // 12000 ms have now gone by since the last keep-alive but just 6000 since the posted message,
    // and the latter counts.
    FF33TestHooks().ClockOffsetMs += 6000;
    FF->OnPollTick(nullptr);
    EXPECT_TRUE(Ext.Requests().empty());
    // Brings the time since that message to 11000 ms, so the keep-alive is due.
    FF33TestHooks().ClockOffsetMs += 5000;
    FF->OnPollTick(nullptr);
    Settle();
    EXPECT_EQ(Join(Ext.Commands()), "16 1");
}

TEST_F(Firefox33MessageTest, FailedKeepAlivesAreCountedUpToAHundred) {
    Connect();
    Ext.Answer(16, "OK");  // an empty reply fails too
    TDebugMessage m;
    m.WParam = 16;
    // each answered before the next is asked
    const auto keepAlive = [&] {
        // Handing the message over directly sends a keep-alive without regard to the clock. Settle
        // then makes sure its failure is counted before the next one.
        FF->HandleMessage(m);
        Settle();
    };
    for (int i = 0; i < 99; ++i) keepAlive();
    EXPECT_EQ(FF->PollFailures, 99);
    Ext.Answer(16, "ERR");
    keepAlive();
    // 99 empty replies and one refusal make 100: both kinds of failure go into the same count.
    EXPECT_EQ(FF->PollFailures, 100);
    Ext.ClearRequests();
    keepAlive();
    // At 100 failures the back-end stops asking, so the count stays where it is.
    EXPECT_TRUE(Ext.Requests().empty());
    EXPECT_EQ(FF->PollFailures, 100);
    // a good contact resets the count
    Ext.Post(7);
    PumpFor(50);
    EXPECT_EQ(FF->PollFailures, 0);
    Ext.Answer(16, "OK\n\valive");
    keepAlive();
    EXPECT_EQ(FF->PollFailures, 0);
    // The list was last cleared before the attempt that sent nothing, so the one 16 in it was sent
    // after the count went back to 0.
    EXPECT_EQ(Ext.CountOf(16), 1);
}

}  // namespace
}  // namespace orvik::test
