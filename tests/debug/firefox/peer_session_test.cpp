// Sessions on the scripted server: the attach sequence of each Firefox generation, the first load,
// a greeting that is not Firefox's, attach attempts running out, the kept connection, and the
// tab's and thread's events.
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/net/socket.h"
#include "tests/debug/firefox/ff_fixture.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {
namespace {

// Runs whole sessions of the back-end against a scripted peer and checks them from both ends: the
// packets the peer received, and the state, actors and events on the debugger's side. The fixture
// maps a page to its URL and points the command at a fake browser that is given a log path. A test
// then scripts the peer, starts a session or connects directly, and sends further packets by hand
// to play the browser's part. Received packets are reduced to "to/type" strings so that sequences
// can be compared, and texts that do not parse are left out.
std::vector<std::string> Types(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) {
        IPtr<IJsonObject> o;
        if (JsonParseObject(t, o, false) && o) out.push_back(o->ReadString("to", "") + "/" + o->ReadString("type", ""));
    }
    return out;
}

class FirefoxPeerSessionTest : public FirefoxFixture {
protected:
    // The time allowed for a greeting is set to 1500 ms for each test; tests that need a shorter
    // or longer wait change it after this.
    void SetUp() override {
        FirefoxFixture::SetUp();
        FirefoxTestHooks().GreetingMs = 1500;
        Log = User.Tmp.Path() + "/args.log";
        PagePath = Page();
        FF->PathsManager->MapFileToUrl(PagePath, PageUrl);
    }
    // A session of a browser of Version (0: today's) on the peer.
    bool Start(TFFPeer& peer, const std::string& version) {
        Command(FakeFirefox(version, Log), "", peer.Port());
        return Run(PagePath);
    }
    // The start-up goes on after ConnectLater on its own thread: its end is waited for here.
    bool Connect() {
        // Stays -1 until the callback comes, which lets the pump tell "still running" from a
        // failure reported as 0. A time-out and a failure both return false.
        int outcome = -1;
        FF->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
        PumpUntil([&] { return outcome >= 0; }, 60000);
        return outcome == 1;
    }
    // The log file's existence is the sign that the fake browser was launched. Nothing here
    // deletes it, so a launch in one round of a loop would also show in the later ones.
    bool BrowserStarted() {
        std::ifstream in(Log);
        return bool(in);
    }
    std::string Log, PagePath, PageUrl;
};

// Version 74 attaches to the tab itself, 75 first asks the tab for its target, and the watcher
// generation (0) has targets and resources delivered by a watcher and sends no attach at all. Want
// holds the sequence up to the first navigateTo.
TEST_F(FirefoxPeerSessionTest, EachGenerationAttachesItsWay) {
    struct Case {
        int Version;
        std::string Ini;
        std::vector<std::string> Want;
    } cases[] = {
        {74, "74.0", {"root/listTabs", "tab1/attach", "thread1/attach", "tab1/navigateTo"}},
        {75, "75.0", {"root/listTabs", "tab1/getTarget", "target1/attach", "thread1/attach", "target1/navigateTo"}},
        {0,
         "153.9.0",
         {"root/listTabs", "tab1/getWatcher", "watcher1/watchTargets", "watcher1/watchResources",
          "watcher1/getBreakpointListActor", "watcher1/getThreadConfigurationActor", "threadconf1/updateConfiguration",
          "tab1/navigateTo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Ini);
        TFFPeer peer(c.Version);
        ASSERT_TRUE(Start(peer, c.Ini)) << OutputText();
        EXPECT_EQ(FF->State.load(), TDebuggerState::Connected);
        EXPECT_EQ(FF->ThreadActor, "thread1");
        // On 74 the tab's descriptor is also the actor to talk to; from 75 on the target is a
        // separate actor.
        EXPECT_EQ(FF->TabActor, c.Version == 74 ? "tab1" : "target1");
        std::string console;
        EXPECT_TRUE(FF->FindActorByRole(ffConsole, console));
        EXPECT_EQ(console, "console1");
        EXPECT_TRUE(FF->Attached);
        EXPECT_EQ(FF->WatcherMode, c.Version == 0);
        // Waits for the second load so that the list copied next is long enough; the result is
        // checked further down.
        peer.WaitReceived("navigateTo", 2);
        std::vector<std::string> got = Types(peer.Received());
        ASSERT_GE(got.size(), c.Want.size());
        // Packets after the first navigateTo are cut off, so the comparison covers the order of
        // the attach sequence and not what follows it.
        got.resize(c.Want.size());
        EXPECT_EQ(got, c.Want);
        // the first load and the one after the breakpoints
        EXPECT_TRUE(peer.WaitReceived("navigateTo", 2));
        EXPECT_EQ(peer.ReceivedOf("navigateTo").size(), 2u);
        EXPECT_NE(peer.ReceivedOf("navigateTo")[0].find(PageUrl), std::string::npos) << peer.ReceivedOf("navigateTo")[0] << " " << PageUrl;
        // A server that already listens on the port is used as it is, without launching a browser.
        EXPECT_FALSE(BrowserStarted());
        // the attach sequence's pause gets a resume, not a stop
        EXPECT_EQ(CountOf(dePaused), 0);
        FF->Stop(0);
        EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
        // detach only where the attach was the tab's own
        if (c.Version) EXPECT_TRUE(peer.WaitReceived("detach", 2));
        else PumpFor(100);
        // The two older generations send two detach packets and the watcher generation none. The
        // short pump before this gives an unwanted one time to arrive.
        EXPECT_EQ(peer.ReceivedOf("detach").size(), c.Version == 0 ? 0u : 2u);
    }
}

// The peer reports the session's own page as already open, so both loads become reloads and no
// navigateTo is sent. The request goes to tab1 in both generations, but its name differs.
TEST_F(FirefoxPeerSessionTest, TheSamePageIsReloaded) {
    for (int version : {74, 0}) {
        SCOPED_TRACE(version);
        TFFPeer peer(version, PageUrl);
        ASSERT_TRUE(Start(peer, version ? "74.0" : "153.0")) << OutputText();
        const char* reload = version ? "reload" : "reloadDescriptor";
        EXPECT_TRUE(peer.WaitReceived(reload, 2));
        EXPECT_EQ(peer.ReceivedOf(reload, "tab1").size(), 2u);
        EXPECT_TRUE(peer.ReceivedOf("navigateTo").empty());
        // The next round uses the same back-end with a new peer, so this session has to end first.
        FF->Stop(0);
    }
}

TEST_F(FirefoxPeerSessionTest, AGreetingThatIsNotFirefoxsStartsNothing) {
    FirefoxTestHooks().GreetingMs = 500;
    // A greeting counts as Firefox's when it comes from "root" and its "traits" is an object. The
    // first fails on the sender, the second has no traits, and the third has a number in their
    // place.
    for (const std::string& greeting : {std::string(R"({"from":"other","traits":{}})"),
                                       std::string(R"({"from":"root","applicationType":"browser"})"),
                                       std::string(R"({"from":"root","traits":3})"), std::string()}) {
        SCOPED_TRACE(greeting);
        TFFPeer peer(0);
        peer.Greeting = greeting;
        EXPECT_FALSE(Start(peer, "153.0"));
        EXPECT_TRUE(OutputHas("Port " + std::to_string(peer.Port()) +
                              " on 127.0.0.1 is used by another program: close it or change the port of "
                              "\"firefox_40\" in debug.xml"))
            << OutputText();
        EXPECT_FALSE(BrowserStarted());
        // The refusal comes before the first request, so the other program is sent nothing.
        EXPECT_TRUE(peer.Received().empty());
        EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
    }
}

TEST_F(FirefoxPeerSessionTest, AttachAttemptsRunOut) {
    // An empty tab list makes the attach try again, up to 50 times; a pause of 1 ms between
    // attempts keeps the test short.
    FirefoxTestHooks().AttachRetryMs = 1;
    TFFPeer peer(0);
    peer.SetAnswer("root/listTabs", {R"({"from":"root","tabs":[]})"});
    EXPECT_FALSE(Start(peer, "153.0"));
    EXPECT_EQ(peer.ReceivedOf("listTabs").size(), 50u);
    EXPECT_TRUE(OutputHas("Cannot connect to the debugger at 127.0.0.1:" + std::to_string(peer.Port())))
        << OutputText();
}

// The browser's server greets only 3 s after the connection: Run returns at once, the window
// answers a key within 100 ms meanwhile, and the session attaches once the greeting came.
TEST_F(FirefoxPeerSessionTest, TheWindowAnswersWhileTheGreetingIsHeld) {
    // Must be longer than the 3 s for which the greeting is held, or the start-up would give up
    // before it is sent.
    FirefoxTestHooks().GreetingMs = 10000;
    TFFPeer peer(0);
    const std::string greeting = peer.Greeting;
    peer.Greeting.clear();
    Command(FakeFirefox("153.0", Log), "", peer.Port());
    // Run is called directly because Start comes back with the session already connected, which is
    // too late to look at the window during the start-up.
    ASSERT_TRUE(FF->Run(PagePath, false, false, "", CmdId, false, "", true, true, "")) << OutputText();
    EXPECT_TRUE(FF->Connecting()) << "Run returns before the start-up is over";
    // The connection has to be open before the key is timed, so that the measurement falls into
    // the wait for the greeting.
    ASSERT_TRUE(PumpUntil([&] { return peer.Server.Accepted() >= 1; }, 10000));
    const long long ms = KeyHandledAfterMs();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    PumpFor(3000);
    EXPECT_TRUE(FF->Connecting());
    peer.Send(greeting);
    ASSERT_TRUE(PumpUntil([&] { return !FF->Connecting(); }, 30000));
    EXPECT_EQ(FF->ConnectOutcome(), 1) << OutputText();
    EXPECT_FALSE(peer.ReceivedOf("listTabs").empty());
    EXPECT_FALSE(BrowserStarted()) << "a server that listens needs no browser";
}

// The tab list is answered only 3 s after it was asked: the attach waits on the start-up thread,
// the window answers a key within 100 ms meanwhile, and the session attaches with the answer.
TEST_F(FirefoxPeerSessionTest, TheWindowAnswersWhileTheTabListIsHeld) {
    TFFPeer peer(0);
    // The usual answer is saved before the table entry is emptied, so that the test can send it by
    // hand later.
    const std::vector<std::string> tabs = peer.TableAnswer("root", "listTabs");
    peer.SetAnswer("root/listTabs", {});
    Command(FakeFirefox("153.0", Log), "", peer.Port());
    ASSERT_TRUE(FF->Run(PagePath, false, false, "", CmdId, false, "", true, true, "")) << OutputText();
    ASSERT_TRUE(PumpUntil([&] { return !peer.ReceivedOf("listTabs").empty(); }, 10000));
    // Three rounds of 1000 ms make up the 3 s, with the window checked at the start of each rather
    // than once.
    for (int i = 0; i < 3; ++i) {
        const long long ms = KeyHandledAfterMs();
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        PumpFor(1000);
    }
    EXPECT_TRUE(FF->Connecting());
    // The held request is still the first one: waiting for an answer does not count as a failed
    // attempt and causes no repeat.
    EXPECT_EQ(peer.ReceivedOf("listTabs").size(), 1u);
    peer.Send(tabs[0]);
    ASSERT_TRUE(PumpUntil([&] { return !FF->Connecting(); }, 30000));
    EXPECT_EQ(FF->ConnectOutcome(), 1) << OutputText();
    EXPECT_EQ(FF->ThreadActor, "thread1");
    EXPECT_TRUE(peer.WaitReceived("navigateTo", 2));
}

// With KeepSocket set, Disconnect leaves the socket open for a later Connect. It is used again
// only if the command's Id is the same and the connection is still alive; the peer's count of
// accepted connections shows which happened.
TEST_F(FirefoxPeerSessionTest, AKeptConnectionServesOnlyItsCommandWhileItLives) {
    TFFPeer peer(75);
    // Connect is called without Run, so the values a start would otherwise supply are set here.
    FF->Host = "127.0.0.1";
    FF->Port = peer.Port();
    FF->FirefoxVersion = 75;
    FF->Command.Id = 1002;
    FF->StartUrl = "about:blank";
    FF->Options.Include(TDebuggerOption::KeepSocket);
    ASSERT_TRUE(Connect());
    // Kept for comparing addresses only; it is not dereferenced, so it may outlive the socket.
    TThreadInetSocket* first = FF->Socket.get();
    FF->Disconnect();
    ASSERT_EQ(FF->Socket.get(), first);
    // the same command on the live connection: no new one
    ASSERT_TRUE(Connect());
    EXPECT_EQ(peer.Server.Accepted(), 1);
    // The connection is reused but the attach is not: the second Connect asks for the tab list
    // again.
    EXPECT_EQ(peer.ReceivedOf("listTabs").size(), 2u);
    FF->Disconnect();
    // another command
    FF->Command.Id = 1009;
    ASSERT_TRUE(Connect());
    EXPECT_EQ(peer.Server.Accepted(), 2);
    FF->Disconnect();
    // a connection the browser closed
    peer.Drop();
    // Gives the back-end time to notice the closed connection. The command is unchanged, so the
    // loss of the connection is the one reason left for a new socket.
    PumpFor(100);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(peer.Server.Accepted(), 3);
    FF->Options.Exclude(TDebuggerOption::KeepSocket);
    FF->Disconnect();
    // Without KeepSocket, Disconnect gives up the socket as well.
    EXPECT_FALSE(FF->Socket);
}

class FirefoxEventsTest : public FirefoxPeerSessionTest,
                          public ::testing::WithParamInterface<int> {};

// Follows the page-loaded flag through a navigation and then replaces the page twice. The first
// replacement belongs to the back-end's own pending load and passes quietly; the second counts as
// a reload in the browser and has to interrupt the thread.
TEST_P(FirefoxEventsTest, NavigationsAndReloads) {
    const bool watcher = GetParam() == 0;
    TFFPeer peer(GetParam());
    ASSERT_TRUE(Start(peer, watcher ? "153.0" : "74.0")) << OutputText();
    const std::string tab = watcher ? "target1" : "tab1";
    auto loaded = [&] { return FF->LinkFlags.Has(TFFLinkFlag::PageLoaded); };
    // The same event in two forms: a "will-navigate" document event from the watcher, or the tab's
    // "tabNavigated" with state "start". The end of the load is paired in the same way below.
    auto willNavigate = [&](const std::string& url) {
        if (watcher)
            peer.Send(R"({"from":"watcher1","type":"resources-available-array","array":[["document-event",[{"name":"will-navigate","newURI":")" +
                      url + R"("}]]]})");
        else
            peer.Send(R"({"from":"tab1","type":"tabNavigated","state":"start","url":")" + url + R"("})");
    };
    auto loadDone = [&] {
        if (watcher)
            peer.Send(R"({"from":"target1","type":"resources-available-array","array":[["document-event",[{"name":"dom-complete"}]]]})");
        else
            peer.Send(R"({"from":"tab1","type":"tabNavigated","state":"stop","url":"x"})");
    };
    loadDone();
    ASSERT_TRUE(PumpUntil(loaded, 3000));
    willNavigate("http://127.0.0.1/next.html");
    ASSERT_TRUE(PumpUntil([&] { return FF->PageUrl == "http://127.0.0.1/next.html"; }, 3000));
    EXPECT_FALSE(loaded());
    loadDone();
    ASSERT_TRUE(PumpUntil(loaded, 3000));

    // the page replaced: first by the back-end's own load, then by a reload in the browser
    int n = 0;
    // The watcher generation gets a new target with new actor names, numbered one above n, so the
    // second call brings target3 and thread3. On 74 the tab reports the frames destroyed and its
    // actors stay the same.
    auto replaced = [&] {
        ++n;
        if (watcher)
            peer.Send(FFPeerTarget(n));
        else
            peer.Send(R"({"from":"tab1","type":"frameUpdate","destroyAll":true})");
    };
    // Still set from the start, which loads the page a second time after the breakpoints.
    ASSERT_TRUE(FF->Status.Has(TDebuggerStatus::ReloadPending));
    replaced();
    ASSERT_TRUE(PumpUntil([&] { return !FF->Status.Has(TDebuggerStatus::ReloadPending); }, 3000));
    EXPECT_FALSE(loaded());
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::PausedAfterReload));
    PumpFor(100);
    // The pump before this gives a wrong interrupt time to reach the peer; only then does an empty
    // list mean something.
    EXPECT_TRUE(peer.ReceivedOf("interrupt").empty());
    replaced();
    ASSERT_TRUE(peer.WaitReceived("interrupt"));
    EXPECT_TRUE(FF->Status.Has(TDebuggerStatus::PausedAfterReload));
    const std::string thread = watcher ? "thread3" : "thread1";
    EXPECT_EQ(Types(peer.ReceivedOf("interrupt")), std::vector<std::string>{thread + "/interrupt"});
    if (watcher) {
        // the new target's actors replace the old one's
        EXPECT_EQ(FF->TabActor, "target3");
        EXPECT_EQ(FF->ThreadActor, "thread3");
        // Role 0 means the actor is no longer registered. The breakpoint list keeps its role
        // because it came from the watcher, which outlives the targets.
        EXPECT_EQ(FF->ActorRole("thread1"), 0);
        EXPECT_EQ(FF->ActorRole("thread2"), 0);
        EXPECT_EQ(FF->ActorRole("bplist1"), ffBreakpointList);
    }
    // the thread's end is answered
    peer.Send(R"({"from":")" + thread + R"(","type":"exited"})");
    // "exited" from the current thread has to be answered with a release to that same thread, in
    // both generations.
    ASSERT_TRUE(peer.WaitReceived("release"));
    EXPECT_EQ(Types(peer.ReceivedOf("release")), std::vector<std::string>{thread + "/release"});
}

// The browser can end a session by detaching the tab or by closing the connection. Both must lead
// to the same state: stopped, the tab's actor forgotten, and deStopped reported once, not once per
// cause.
TEST_P(FirefoxEventsTest, TheTabOrTheConnectionGoingEndsTheSession) {
    const bool watcher = GetParam() == 0;
    for (bool closeConnection : {false, true}) {
        SCOPED_TRACE(closeConnection);
        TFFPeer peer(GetParam());
        ASSERT_TRUE(Start(peer, watcher ? "153.0" : "74.0")) << OutputText();
        if (closeConnection) peer.Drop();
        else peer.Send(std::string(R"({"from":")") + (watcher ? "target1" : "tab1") + R"(","type":"tabDetached"})");
        ASSERT_TRUE(PumpUntil([&] { return FF->State.load() == TDebuggerState::Stopped; }, 5000));
        EXPECT_FALSE(FF->Running);
        EXPECT_TRUE(FF->TabActor.empty());
        EXPECT_EQ(CountOf(deStopped), 1);
    }
}

// The parameter is the peer's version, with 0 standing for the watcher generation. The names
// become part of the test names, so they must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Generations, FirefoxEventsTest, ::testing::Values(74, 0),
                         [](const auto& info) { return info.param ? std::string("Firefox74") : std::string("Watcher"); });

}  // namespace
}  // namespace orvik::test
