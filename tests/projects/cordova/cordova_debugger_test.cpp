// The Cordova debugger back-end against the stand-in tool: "Cordova Serve" reuses a server that
// answers and hands the session to a recording "chrome" back-end; the browser build runs only
// when the sources changed and the folder watch arms again; the run commands' scripts; the
// failures (offline without the browser platform, no browser debugger); PhoneGap's serve against a
// stand-in tool that answers HTTP.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/app_events.h"
#include "foundation/net/http.h"
#include "foundation/system/internet_check.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "projects/cordova/cordova_debugger.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/plugins/plugin_fixture.h"

namespace orvik {

namespace {

// Waits for a condition while running the work that other threads queue for the main thread; a
// plain sleep would leave that work undone. The condition is tested first, so a call can return
// true without synchronizing at all. After the timeout it returns false.
bool Pump(const std::function<bool()>& done, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Port 0, from the zeroed address, lets the system pick a free one, and getsockname then tells
// which. The socket is closed so that a server can bind the number.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The browser back-end as the hand-over sees it: one debug command for HTML documents.
class TRecordingBrowser : public TCustomDebugger {
public:
    explicit TRecordingBrowser(const std::string& name) { Name = name; }
    // Notes the hand-over instead of starting a browser, and returns true so that the caller sees
    // a started session.
    bool Run(const std::string& fileName, bool, bool, const std::string&, int32_t cmdId, bool noDebug,
             const std::string&, bool, bool, const std::string&) override {
        Runs.push_back(fileName + " id=" + std::to_string(cmdId) + " noDebug=" + (noDebug ? "1" : "0"));
        return true;
    }
    std::vector<std::string> Runs;
};

}  // namespace

class CordovaDebuggerTest : public PluginFixture {
protected:
    std::string State;
    std::unique_ptr<TCordovaPlugin> Plugin;
    // Not owned here: the debugger manager holds the object from AddChrome until TearDown.
    TRecordingBrowser* Chrome = nullptr;
    bool Online = true;
    std::vector<std::string> Captions;
    TProcessHandle Server;
    // Stays 0 unless a test starts a terminal; TearDown then ends the process tree under it.
    pid_t TerminalPid = 0;

    void SetUp() override {
        PluginFixture::SetUp();
        State = User.Tmp.Path() + "/tool";
        ForceDirs(State);
        // The script logs its arguments and answers only "platform ls", with android first and
        // browser second. That order gives the run command its platform index. It has to be in
        // place before the plugin is created, since the plugin asks for the platforms right away.
        TIsolatedUser::WriteFile(User.Bin + "/cordova",
                                 "#!/bin/sh\n"
                                 "echo \"$*\" >> '" + State + "/calls.log'\n"
                                 "case \"$1 $2\" in\n"
                                 "  'platform ls') printf 'Installed platforms:\\n  android 12.0.0\\n  browser 7.0.0\\n"
                                 "Available platforms:\\n' ;;\n"
                                 "esac\n",
                                 0755);
        // Reads the member at each call, so a test can go offline halfway through.
        InternetConnectionHook() = [this] { return Online; };
        SetErrorBoxHook([this](const std::string& m, const std::string& caption) {
            Errors.push_back(m);
            Captions.push_back(caption);
        });
        // Batch runs are swallowed, so nothing is launched by this route.
        TCordovaPlugin::RunBatchHook() = [](const std::vector<std::string>&, bool, const std::string&, bool, bool) {};
        Write("www/index.html", "<html></html>");
        // This folder is what makes the browser platform count as added to the project.
        ForceDirs(Dir + "/platforms/browser");
        OpenProject();
        Plugin = std::make_unique<TCordovaPlugin>("Cordova", Active().get(), false, true);
        ASSERT_TRUE(Pump([&] { return !Plugin->ListingPlatforms(); }));
        // Pump can return before the last queued work has run, so it is run here, before the
        // debugger is looked at.
        CheckSynchronize();
        ASSERT_TRUE(Plugin->Debugger);
    }
    // Processes are ended first. The plugin goes before the project, because it was given a plain
    // pointer to it. The settings are put back to their defaults because serving stores the port
    // in them, which would carry over into the next test.
    void TearDown() override {
        if (Server) TerminateProcessTree(Server->Pid(), 1);
        if (TerminalPid > 0) TerminateProcessTree(TerminalPid, 1);
        ConfirmActionHook = nullptr;
        Plugin.reset();
        // Unregistering hands the ownership back, and the reset destroys the back-end.
        if (Chrome) DebuggerManager().UnregisterDebugger(Chrome).reset();
        FreeActiveProject();
        TCordovaPlugin::RunBatchHook() = nullptr;
        InternetConnectionHook() = nullptr;
        CordovaSettings() = TCordovaSettings();
        PluginFixture::TearDown();
    }
    void AddChrome() {
        auto chrome = std::make_unique<TRecordingBrowser>("chrome");
        // The pointer is taken before the object is moved into the manager.
        Chrome = chrome.get();
        DebuggerManager().RegisterDebugger(std::move(chrome));
        // The command list is read, extended and set again as a whole. Registering the back-end
        // alone adds no command; the entry "Chrome" with id 42 is what the hand-over runs, and its
        // owner must be filled in before the list goes back.
        TCommandInfoArray debug = DebuggerManager().GetCommands(false);
        TCommandInfo* c = AddCommandInfo(debug, 3, "Chrome", 42, "Chrome");
        c->Owner = Chrome;
        DebuggerManager().SetCommands(false, debug);
    }
    // A server on a free port, answering at its root.
    std::string StartServer() {
        const std::string port = std::to_string(FreePort());
        StartProcess("/usr/bin/python3", "-m http.server " + port + " --bind 127.0.0.1", Dir, 0, 0, nullptr, nullptr,
                     &Server);
        // The process needs time to start listening, so the request is repeated until it is
        // answered. A caller that gets the port back can rely on the server.
        EXPECT_TRUE(Pump([&] {
            std::string text;
            return HttpGetText("http://127.0.0.1:" + port + "/", text);
        }));
        return port;
    }
    int Builds() {
        int n = 0;
        const std::string log = TIsolatedUser::ReadFile(State + "/calls.log");
        // Counts the browser builds in the log; moving one character past each match keeps the
        // search from finding the same one again.
        for (size_t at = 0; (at = log.find("build --debug browser", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // Plays the part of a debug session that reports its state. The data lives on the stack, so
    // handlers can use it only during the call.
    void Fire(TDebuggerState state) {
        TDebuggerStateData data;
        data.State = state;
        FireAppEvent(DebuggerStateEvent(), &data);
    }
    // The false after the command id is noDebug, and it reaches the browser back-end unchanged as
    // noDebug=0.
    bool Serve() {
        return Plugin->Debugger->Run(Dir + "/www/index.html", false, false, "", CordovaServeCommandId, false, "", false,
                                     false, Dir);
    }
};

TEST_F(CordovaDebuggerTest, ServeReusesTheServerAndHandsOverToChrome) {
    AddChrome();
    // The server answers before Serve runs, so there is no reason to ask for another port.
    Plugin->ServePort = StartServer();
    bool asked = false;
    PluginUiHooks().InputQuery = [&](const std::string&, const std::string&, std::string&) { return asked = true; };
    ASSERT_TRUE(Serve());
    EXPECT_FALSE(asked) << "a server that answers is reused";
    // The id is that of the Chrome command, 42, not that of the serve command which started it.
    EXPECT_EQ(Chrome->Runs, std::vector<std::string>{Dir + "/www/index.html id=42 noDebug=0"});

    // The session's states: a build only when the sources changed, then the watch armed.
    EXPECT_EQ(Plugin->SourcesChanged.load(), 1);
    Fire(TDebuggerState::CommandLineBuilt);
    EXPECT_EQ(Builds(), 1);
    EXPECT_EQ(Plugin->SourcesChanged.load(), 0);
    Fire(TDebuggerState::CommandLineBuilt);
    EXPECT_EQ(Builds(), 1) << "unchanged sources start no build";
    // An edit under "www" is seen by the monitor (written again until its watch, armed on its own
    // thread, sees one); the refresh then rebuilds.
    int edits = 0;
    // Pump tests the condition about every 10 ms, so the file is written roughly every 200 ms,
    // each time with a different number in it.
    ASSERT_TRUE(Pump([&] {
        if (edits++ % 20 == 0) Write("www/app.js", "var changed = " + std::to_string(edits) + ";\n");
        return Plugin->SourcesChanged.load() == 1;
    }));
    Fire(TDebuggerState::RefreshFilesPrepared);
    EXPECT_EQ(Builds(), 2);
    EXPECT_EQ(Plugin->SourcesChanged.load(), 0);
    // Stopped: the handler is gone.
    Fire(TDebuggerState::Stopped);
    // Set by hand so that a handler still attached would build a third time.
    Plugin->SourcesChanged = 1;
    Fire(TDebuggerState::CommandLineBuilt);
    EXPECT_EQ(Builds(), 2);
}

TEST_F(CordovaDebuggerTest, PhonegapServeStartsItsServerInATerminalAndHandsOver) {
    // The stand-in tool: "serve --port N" serves "www" at the root of port N.
    TIsolatedUser::WriteFile(User.Bin + "/phonegap",
                             "#!/bin/sh\n"
                             "echo \"$*\" >> '" + State + "/phonegap.log'\n"
                             "case \"$1\" in\n"
                             "  serve) cd www && exec /usr/bin/python3 -m http.server \"$3\" --bind 127.0.0.1 ;;\n"
                             "  platform) printf 'Installed platforms:\\n  browser 7.0.0\\nAvailable platforms:\\n' ;;\n"
                             "esac\n",
                             0755);
    // The terminal script writes its own process id and then uses exec, which keeps that id. The
    // number in the file is therefore the process that runs the server script.
    const std::string pidFile = User.Tmp.Path() + "/terminal.pid";
    TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                             "#!/bin/sh\n"
                             "[ \"$1\" = -e ] && shift\n"
                             "echo $$ > '" + pidFile + "'\n"
                             "exec /bin/sh \"$@\" > '" + User.Tmp.Path() + "/terminal.log' 2>&1 </dev/null\n",
                             0755);
    // The old plugin is destroyed before its replacement is created for the same project.
    Plugin.reset();
    Plugin = std::make_unique<TPhonegapPlugin>("Phonegap", Active().get(), false, true);
    ASSERT_TRUE(Pump([&] { return !Plugin->ListingPlatforms(); }));
    CheckSynchronize();
    AddChrome();
    std::vector<std::string> mappings;
    // The hook receives the new mapping first; it is recorded as old to new.
    PluginUiHooks().AddServerPath = [&](const std::string& n, const std::string& o) { mappings.push_back(o + " -> " + n); };
    // Two different ports: the old one has no server, which forces the question, and the other is
    // the answer given to it.
    const std::string old = std::to_string(FreePort()), port = std::to_string(FreePort());
    Plugin->ServePort = old;  // nothing answers there: a new server is started
    PluginUiHooks().InputQuery = [&](const std::string&, const std::string& prompt, std::string& value) {
        EXPECT_EQ(prompt, "Port");
        value = port;
        return true;
    };
    std::string waited;
    // Takes the place of the waiting dialog. It has to pump, because the value it waits for is set
    // while other work goes on; if the value never arrives it returns false after the timeout.
    ConfirmActionHook = [&](const std::string& text, std::atomic<int32_t>* value, int32_t expected) {
        waited = text;
        return Pump([&] { return value->load() == expected; });
    };
    ASSERT_TRUE(Serve()) << TIsolatedUser::ReadFile(User.Tmp.Path() + "/terminal.log");
    std::ifstream(pidFile) >> TerminalPid;
    EXPECT_GT(TerminalPid, 0) << "the server runs in a terminal";
    EXPECT_EQ(waited, "Starting Cordova Serve");
    const std::string calls = TIsolatedUser::ReadFile(State + "/phonegap.log");
    // The line break in the searched text makes sure that no further arguments follow.
    EXPECT_NE(calls.find("serve --port " + port + " --no-autoreload\n"), std::string::npos) << calls;
    // The root of the new port maps to "www" and serves its page.
    const std::string www = Dir + "/www/";
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0], "http://localhost:" + old + "/=" + www + " -> http://localhost:" + port + "/=" + www);
    std::string page;
    EXPECT_TRUE(HttpGetText("http://127.0.0.1:" + port + "/index.html", page));
    EXPECT_EQ(page, "<html></html>");
    EXPECT_EQ(Plugin->ServePort, port);
    // The new port is remembered in the PhoneGap setting only; the Cordova port keeps its 8000.
    EXPECT_EQ(CordovaSettings().PhonegapPort, port);
    EXPECT_EQ(CordovaSettings().CordovaPort, "8000");
    EXPECT_EQ(Chrome->Runs, std::vector<std::string>{Dir + "/www/index.html id=42 noDebug=0"});
}

TEST_F(CordovaDebuggerTest, ServeFailsWithoutBrowserDebuggerOrOfflineWithoutThePlatform) {
    // A server that answers rules out the port as the cause, so the failure comes from the missing
    // browser debugger.
    Plugin->ServePort = StartServer();
    EXPECT_FALSE(Serve());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], rsCordovaNoBrowserDebugger);

    AddChrome();
    ::rmdir((Dir + "/platforms/browser").c_str());
    // With its folder removed, the platform would have to be added first, and that needs a
    // connection.
    Online = false;
    Errors.clear();
    Captions.clear();
    EXPECT_FALSE(Serve());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "No Internet Connection");
    // The caption names the command that could not be run.
    EXPECT_EQ(Captions[0], "platforms add browser --save");
    EXPECT_TRUE(Chrome->Runs.empty());
}

TEST_F(CordovaDebuggerTest, RunCommandWritesOneLineToARedirectedScript) {
    TCordovaDebugger& d = *Plugin->Debugger;
    d.Command.Id = 1;  // the second installed platform
    // The id indexes the installed platforms: 0 is android and 1 is browser, which ends up as the
    // last word of the command.
    ASSERT_TRUE(d.BuildCommandLine());
    EXPECT_TRUE(d.Redirect);
    EXPECT_EQ(d.WorkDir, Active()->RealWorkingDir);
    EXPECT_EQ(Plugin->Commands,
              std::vector<std::string>{ShellQuote(User.Bin + "/cordova") + " -d 'run' '--debug' 'browser'"});
    // The script itself is what gets started, and the command line stands inside it.
    EXPECT_EQ(d.Exe, d.ScriptFile);
    const std::string script = TIsolatedUser::ReadFile(d.ScriptFile);
    EXPECT_NE(script.find(Plugin->Commands[0] + "\n"), std::string::npos) << script;
    // The script runs as written: the tool gets the words.
    std::vector<std::string> out;
    // Runs the script for real. The shell removes the quotes, so the log shows plain words, and
    // the exit code 0 shows that the script is executable and valid.
    ASSERT_EQ(RunProgramCaptureOutput(d.ScriptFile, "", &out, 20, Dir, true), 0);
    EXPECT_NE(TIsolatedUser::ReadFile(State + "/calls.log").find("-d run --debug browser\n"), std::string::npos);
}

}  // namespace orvik
