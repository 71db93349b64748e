// The Active Scripting back-end: its commands, the host command lines, the prerequisites with and
// without a Process Debug Manager, the attach to a real host started stopped (a shell script named
// like the host, answered for by the stand-in host) and the end of a session.
#include "debug/activescript/ms_debugger.h"

#include "debug/activescript/ms_script_utils.h"
#include "debug/comserver/com_server.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "documents/browsers/installed_browsers.h"
#include "documents/browsers/script_debugger_switches.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/strings.h"
#include "platform/browser_windows/desktop_windows.h"
#include "platform/registry/registry.h"
#include "support/active_script_host.h"
#include "tests/debug/launchers/launcher_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>

namespace orvik::test {
namespace {

// Two debug runs without a Process Debug Manager must end with this exact text: the one where no
// pdm.dll is found, and the one after regsvr32 was called for it.
const char* const kNoPdm =
    "Active Scripting debugging is not available on this system: the Process Debug Manager exists only on Windows.";

// One message box as the ShowMessageDlg hook received it. The tests compare the help number too,
// since the back-end uses different ones: 5001 for the missing debug manager, 5002 for Windows
// Script Host.
struct Shown {
    std::string Text;
    uint32_t Buttons;
    int Help;
};

// Runs the real back-end against replaced surroundings: the system folder is a directory of shell
// scripts, message boxes land in Messages, and debug events and state changes are recorded as they
// arrive. The hooks are process-wide, so what SetUp installs has to be taken back in TearDown, or
// the next test would call into a fixture that is gone.
class MSDebuggerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        ResetMSDebuggerHooks();
        // The built-in pauses are cut to nothing so the tests run quickly. A test that measures a
        // pause sets it again itself, as EndOfASessionAndReloads does with ReloadKeyPauseMs.
        MSDebuggerHooks().RegisterPauseMs = 0;
        MSDebuggerHooks().ProviderPauseMs = 0;
        MSDebuggerHooks().ReloadKeyPauseMs = 0;
        ResetIEScriptDebuggerState();
        // Takes the place of the main form: a message with wParam 3001 has its LParam passed on as
        // a debug event code. Events posted this way reach Events once messages are pumped, which
        // is why tests call PumpFor before they look there.
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        // Answers OK at once, so a message box can't block the test, and keeps what the user would
        // have seen.
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t buttons, int help) {
            Messages.push_back({text, buttons, help});
            return dbgMrOk;
        };
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        HostDir = User.Tmp.Path() + "/system32";
        std::filesystem::create_directories(HostDir);
        // The host programs are looked up here, so a host counts as installed once HostProgram has
        // written it into HostDir. The Windows folder is given as empty.
        ScriptHostHooks().SystemFolder = [this] { return HostDir; };
        ScriptHostHooks().WindowsFolder = [] { return std::string(); };
        // WshVersion is read at each call, so a test can change the host's version after SetUp.
        ScriptHostHooks().ProgramVersion = [this](const std::string&) { return WshVersion; };
        RegisterScriptUIClass();
        int code = 0;
        std::ostringstream err;
        // InitComServer returning true fails the setup, with the text it wrote to err. The fatal
        // assertion leaves SetUp here and D stays null.
        ASSERT_FALSE(InitComServer(code, err)) << err.str();
        RegisterMSDebugger();
        D = MSDebugger();
        ASSERT_TRUE(D);
        SetActiveDebugger(D);
    }
    void TearDown() override {
        // D is null when SetUp stopped early; googletest calls TearDown even then.
        if (D && D->Running) D->Stop(0);
        // Events posted by Stop are delivered here, while the listeners and the main form handler
        // are still in place.
        PumpFor(50);
        UnregisterAppEventObject(this);
        UnsubscribeDebugEvents(this, "events");
        // This hook captures the fixture, so it must be gone before the fixture is destroyed.
        DebugHooks().ShowMessageDlg = nullptr;
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        FreeComServer();
        FinalizeBreakState();
        BreakState() = TBreakState();
        SetDesktopWindows(nullptr);
        ResetScriptHostHooks();
        ResetMSDebuggerHooks();
        ResetIEScriptDebuggerState();
        PumpFor(20);
        AppState.store(0);
    }
    // A host program: writes its arguments and process id, then sleeps (or exits with Exit). Each
    // file is written aside and renamed, so a test that sees it sees it whole.
    std::string HostProgram(const std::string& name, bool exitAtOnce = false) {
        const std::string path = HostDir + "/" + name, out = Dir + "/" + name;
        // The exec matters: sleep takes over the shell's process, so the id written from $$ stays
        // that of the running host. Without it the shell would wait with sleep as its child, and
        // ending the recorded process could leave sleep behind.
        TIsolatedUser::WriteFile(path,
                                 "#!/bin/sh\n"
                                 "echo \"$@\" >'" + out + ".args.part' && /bin/mv '" + out + ".args.part' '" + out + ".args'\n"
                                 "echo $$ >'" + out + ".pid.part' && /bin/mv '" + out + ".pid.part' '" + out + ".pid'\n" +
                                     (exitAtOnce ? std::string("exit 0\n") : std::string("exec /bin/sleep 30\n")),
                                 0755);
        return path;
    }
    // Reads what the host received, not the command line as built: the shell's echo joins the
    // arguments with blanks and the quotes are gone. A command line of "/t/d.vbs" in quotes
    // followed by //Logo reads back as /t/d.vbs //Logo. The file must exist by then, so wait for
    // it first.
    std::string HostArgs(const std::string& name) { return Trim(TIsolatedUser::ReadFile(Dir + "/" + name + ".args")); }
    // The back-end's debug (or run) commands as the framework lists them.
    void InstallCommands() {
        // Fills both lists, because Run finds its command by id in the list for its mode: 0 gives
        // cscript and 1 gives wscript. With an empty XML node and no modified flag, no default
        // commands are written to the file types.
        for (bool noDebug : {true, false}) {
            TCommandInfoArray list;
            int32_t nextId = 2000;
            D->GetCommands(noDebug, list, nextId, pugi::xml_node(), nullptr);
            DebuggerManager().SetCommands(noDebug, list);
        }
    }
    // Sets the session's fields BuildCommandLine reads.
    void Session(const std::string& file, uint8_t fileType, const std::string& exe, const std::string& params,
                 bool noDebug, int32_t id = 0) {
        // Everything is set anew because BuildCommandLine writes its result back into the same
        // fields: Params goes in as a b and comes out with the quoted file in front and the
        // switches behind. Calling it twice without Session in between would build on the first
        // result.
        D->Command = TCommandInfo{};
        D->Command.FileType = fileType;
        D->Command.Exe = exe;
        D->Command.Id = id;
        D->MainFile = file;
        D->Url = file;
        D->StartUrl = file;
        D->Params = params;
        D->NoDebug = noDebug;
        D->CreationFlags = 0;
        D->RunInJob = false;
        D->Exe.clear();
        D->ResetSession();
        Messages.clear();
    }

    TMSDebugger* D = nullptr;
    std::string HostDir;
    std::string WshVersion = "5.8";
    std::vector<Shown> Messages;
    std::vector<int> Events;
    std::vector<TDebuggerState> States;
};

// Each command is compared as file type, short caption and id, in list order.
TEST_F(MSDebuggerTest, CommandsOfBothLists) {
    for (double version : {0.0, 6.3, 10.0}) {
        MSDebuggerHooks().WindowsVersion = version;
        for (bool noDebug : {true, false}) {
            SCOPED_TRACE(std::to_string(version) + (noDebug ? " run" : " debug"));
            TCommandInfoArray list;
            int32_t nextId = 2000;
            const int count = D->GetCommands(noDebug, list, nextId, pugi::xml_node(), nullptr);
            std::vector<std::string> got;
            for (const TCommandInfo& c : list) {
                got.push_back(std::to_string(c.FileType) + ":" + c.ShortCaption + ":" + std::to_string(c.Id));
                EXPECT_TRUE(c.NoCheck);
                EXPECT_EQ(c.Owner, D);
            }
            std::vector<std::string> want = {"6:HTA:0", "10:cscript:0", "7:cscript:0", "10:wscript:1", "7:wscript:1"};
            // The Edge command belongs to the run list alone and needs Windows 10.0 or later, so
            // 6.3 must not show it. It comes first in the list.
            if (version >= 10.0 && noDebug) want.insert(want.begin(), "3:Edge:101");
            EXPECT_EQ(got, want);
            EXPECT_EQ(count, static_cast<int>(want.size()));
            // The back-end's own commands have fixed ids and take none from the counter.
            EXPECT_EQ(nextId, 2000);
        }
    }
    // Both names must lead to the one back-end object.
    for (const char* name : {"wsh", "ie"}) {
        TCustomDebugger* found = nullptr;
        EXPECT_TRUE(DebuggerManager().FindDebugger(name, found));
        EXPECT_EQ(found, D) << name;
    }

    // Pages (3) and HTML Applications (6) can be reloaded, scripts can't. The first entry has to
    // spell out std::pair: the list's element type is deduced from it, and the bare braces after
    // it can't supply one.
    for (auto [type, reload] : {std::pair{3, true}, {6, true}, {7, false}, {10, false}, {11, false}}) {
        D->Command.FileType = static_cast<uint8_t>(type);
        EXPECT_EQ(D->CanReload(), reload) << type;
    }
}

// Gives GetCommands a real XML node and a modified flag, which makes it add default run commands
// beside its own, and checks that a second call recognises them.
TEST_F(MSDebuggerTest, DefaultRunCommandsAreWrittenOnce) {
    // Puts a browser in reach, so that GetChromePath below succeeds on a machine with none
    // installed. A machine with Google Chrome may still report that one, so both captions are
    // accepted.
    Link("chromium", RealSh());
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("types");
    TCommandInfoArray list;
    // A command read from the file types that runs ".js" files under wscript.
    TCommandInfo old;
    old.FileType = 11;
    old.Exe = "/opt/wsh/wscript.exe";
    old.Caption = "old";
    list.push_back(old);
    int32_t nextId = 2000;
    bool modified = false;
    const int count = D->GetCommands(true, list, nextId, root, &modified);
    EXPECT_TRUE(modified);
    std::vector<std::string> js, pages;
    for (const TCommandInfo& c : list) {
        if (c.FileType == 11) {
            js.push_back(c.Caption + ":" + c.Params);
            // This covers the command read in as well: its owner was not set above, and
            // GetCommands claims it because its program is a script host. Electron's command has
            // no "script" in its path and is left out of the check.
            if (LowerCase(c.Exe).find("script") != std::string::npos) EXPECT_EQ(c.Owner, D) << c.Caption;
        }
        if (c.FileType == 3) {
            pages.push_back(c.Caption + ":" + c.Params);
            if (c.Caption != "electron") EXPECT_TRUE(c.RunOnServer) << c.Caption;
            EXPECT_EQ(c.Caption.find("Internet Explorer"), std::string::npos);
        }
    }
    // wscript is there already: only cscript is added for ".js".
    EXPECT_EQ(js, (std::vector<std::string>{"old:", "Console Based Script Host:", "electron:%ProjectDir%"}));
    std::string chrome;
    int version = 0;
    ASSERT_TRUE(GetChromePath(chrome, version));
    EXPECT_EQ(pages.front(), LowerCase(chrome).find("chromium") != std::string::npos ? "Chromium:" : "Google Chrome:");
    EXPECT_EQ(pages.back(), "electron:%ProjectDir%");
    // Five commands of the back-end's own, one cscript for ".js", the page commands, and electron
    // for ".js". With two page commands that makes 5 + 1 + 2 + 1 = 9. The command that was there
    // before is not counted.
    EXPECT_EQ(count, 5 + 1 + static_cast<int>(pages.size()) + 1);

    // Asked again over the same definitions, nothing is added and nothing changes.
    modified = false;
    // The list is not emptied between the calls, so the second call appends the five fixed
    // commands again. Entries beyond before + 5 are defaults added twice, and each is reported by
    // name.
    const size_t before = list.size();
    const int second = D->GetCommands(true, list, nextId, root, &modified);
    for (size_t i = before + 5; i < list.size(); ++i) ADD_FAILURE() << list[i].Caption << " " << list[i].Exe;
    EXPECT_FALSE(modified);
    EXPECT_EQ(second, 5);
}

TEST_F(MSDebuggerTest, ScriptHostCommandLines) {
    HostProgram("cscript.exe");
    HostProgram("wscript.exe");
    const std::string js = Write("a.js", "x = 1;\n");
    // Session passes id 0 in all cases, so Id shows that BuildCommandLine derives it from the
    // host's name, ignoring case: "WScript" gives 1. The file is quoted and put before the user's
    // parameters, //D is added when debugging, and //Logo for cscript. Debugging with cscript and
    // a b therefore gives the quoted file, a b //D //Logo.
    struct Case {
        const char* Exe;
        bool NoDebug;
        const char* Host;
        std::string Params;
        int32_t Id;
    } cases[] = {
        {"WScript", false, "wscript.exe", "\"" + js + "\" a b //D", 1},
        {"cscript", false, "cscript.exe", "\"" + js + "\" a b //D //Logo", 0},
        {"wscript", true, "wscript.exe", "\"" + js + "\" a b", 1},
        {"cscript", true, "cscript.exe", "\"" + js + "\" a b //Logo", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Exe) + (c.NoDebug ? " run" : " debug"));
        Session(js, 11, c.Exe, "a b", c.NoDebug);
        ASSERT_TRUE(D->BuildCommandLine());
        EXPECT_EQ(D->Exe, HostDir + "/" + c.Host);
        EXPECT_EQ(D->Params, c.Params);
        EXPECT_EQ(D->Command.Id, c.Id);
        // A host to be debugged starts suspended, so the debugger can attach before the script's
        // first statement runs. A plain run needs no such stop.
        EXPECT_EQ(D->CreationFlags, c.NoDebug ? 0 : CREATE_SUSPENDED);
        // A plain script is known to the host by its bare file name, while a ".wsf" below is known
        // by the language of its script block.
        EXPECT_EQ(D->DocumentName, u"a.js");
        EXPECT_TRUE(D->BreakpointsArmed);
        EXPECT_TRUE(BreakState().ScriptFileMode);
        EXPECT_EQ(static_cast<bool>(D->ScriptUI), true);
        EXPECT_TRUE(Messages.empty());
    }

    // ".wsf": the host's version must be 5.6 or later; other scripts are not checked.
    WshVersion = "5.5";
    Session(js, 11, "cscript", "", false);
    EXPECT_TRUE(D->BuildCommandLine());
    const std::string wsf = Write("j.wsf", "<job><script language=\"JScript\">a();</script></job>\n");
    Session(wsf, 7, "cscript", "", false);
    EXPECT_FALSE(D->BuildCommandLine());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Windows Script Host version \"5.6\" or higher is necessary");
    EXPECT_EQ(Messages[0].Buttons, dbgMbOK | dbgMbHelp);
    EXPECT_EQ(Messages[0].Help, 5002);
    // The lowest version allowed: 5.6 itself passes, where 5.5 was refused.
    WshVersion = "5.6";
    Session(wsf, 7, "cscript", "", false);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->DocumentName, u"JavaScript - script block");
    EXPECT_TRUE(BreakState().BlockMode);
    // A script element without a language counts as JavaScript; a job with no script at all, as in
    // n.wsf, falls back to the VBScript name.
    Session(Write("v.wsf", "<job><script>a()</script></job>\n"), 7, "cscript", "", false);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->DocumentName, u"JavaScript - script block");
    Session(Write("n.wsf", "<job></job>\n"), 7, "cscript", "", false);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->DocumentName, u"VBScript - script block");

    // Any other kind builds nothing.
    Session(js, 1, "x", "", false);
    EXPECT_FALSE(D->BuildCommandLine());
}

TEST_F(MSDebuggerTest, PageAndHtmlApplicationCommandLines) {
    const std::string plain = Write("p.html", "<script>a();</script>\n");
    const std::string blank = Write("p q.html", "<script>a();</script>\n");
    // With id 101 the path is quoted only if it has a blank in it. The iexplore command with id 5
    // quotes the plain path too, and its program name becomes "ie".
    Session(plain, 3, "", "", false, 101);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->Params, plain);
    EXPECT_TRUE(D->PageHasScriptBlocks);
    Session(blank, 3, "", "", false, 101);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->Params, "\"" + blank + "\"");
    Session(plain, 3, "iexplore", "", false, 5);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->Params, "\"" + plain + "\"");
    EXPECT_EQ(D->Exe, "ie");

    const std::string hta = Write("h a.hta", "<script>MsgBox 1</script>\n");
    Session(hta, 6, "", "", false);
    // No mshta.exe has been put into HostDir yet, so the build must fail and name the host. Once
    // HostProgram has written it, the same session builds.
    EXPECT_FALSE(D->BuildCommandLine());
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "HTML Application host (\"mshta.exe\") is not installed: it exists only on Windows.");
    HostProgram("mshta.exe");
    Session(hta, 6, "", "", false);
    ASSERT_TRUE(D->BuildCommandLine());
    EXPECT_EQ(D->Exe, HostDir + "/mshta.exe");
    EXPECT_EQ(D->Params, "\"" + hta + "\"");
    // The document name is a file URL, with the blank in "h a.hta" written as %20. The expected
    // value replaces the first blank of the whole path, so it relies on the test directory having
    // none.
    EXPECT_EQ(WideToUTF8(D->DocumentName), "file://" + std::string(hta).replace(hta.find(' '), 1, "%20"));
    EXPECT_EQ(D->FileUrl, D->DocumentName);
    EXPECT_TRUE(D->RunInJob);
    ASSERT_EQ(D->ScriptBlocks.size(), 1u);
    // The block names no language and counts as VBScript here, unlike the unmarked script in a
    // ".wsf" above.
    EXPECT_EQ(D->ScriptBlocks[0].Language, u"VBScript");
}

TEST_F(MSDebuggerTest, AMissingHostIsNamedAndNothingStarts) {
    InstallCommands();
    const std::string vbs = Write("m.vbs", "WScript.Echo 1\n");
    const std::string wsf = Write("m.wsf", "<job><script>a()</script></job>\n");
    // No host program is written in this test and the version is empty too, as on a system without
    // Windows Script Host.
    WshVersion = "";
    for (auto [file, id, host] : {std::tuple{vbs, 0, "cscript.exe"}, {vbs, 1, "wscript.exe"}, {wsf, 0, "cscript.exe"}}) {
        Messages.clear();
        States.clear();
        // The true after the id asks for a run without debugging. That keeps the debug manager
        // check out of the way, so the one message must be about the host.
        EXPECT_FALSE(D->Run(file, false, false, "", id, true, "", true, true, ""));
        ASSERT_EQ(Messages.size(), 1u) << file;
        EXPECT_EQ(Messages[0].Text, std::string("Windows Script Host (\"") + host +
                                        "\") is not installed: it exists only on Windows.");
        EXPECT_EQ(Messages[0].Buttons, dbgMbOK | dbgMbHelp);
        EXPECT_EQ(Messages[0].Help, 5002);
        // Either no launcher was made or it holds no process: the failure must come before
        // anything is started.
        EXPECT_TRUE(!D->Launcher || D->Launcher->ProcessId == 0);
        EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    }
}

TEST_F(MSDebuggerTest, PrerequisitesWithoutAProcessDebugManager) {
    InstallCommands();
    const std::string log = Dir + "/regsvr32.log";
    // This regsvr32 writes each argument on a line of its own, so the log shows whether a path
    // with a blank arrived in one piece.
    TIsolatedUser::WriteFile(User.Bin + "/regsvr32", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >>'" + log + "'; done\n",
                             0755);
    HostProgram("cscript.exe");
    const std::string vbs = Write("d.vbs", "WScript.Echo 1\n");
    // Nothing is registered when no pdm.dll is found, so the log must be missing, and the host
    // must not have started. The help number is the debug manager's.
    EXPECT_FALSE(D->Run(vbs, false, false, "", 0, false, "", true, true, ""));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kNoPdm);
    EXPECT_EQ(Messages[0].Help, 5001);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(Dir + "/cscript.exe.pid"));
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    // The stopped event is posted, not raised directly, so it needs the pump to reach Events.
    PumpFor(50);
    EXPECT_NE(std::find(Events.begin(), Events.end(), deStopped), Events.end());

    // pdm.dll where the machine's "IE Setup" path (with a variable in it) says: registered again.
    const std::string ie = User.Tmp.Path() + "/ie folder";
    TIsolatedUser::WriteFile(ie + "/pdm.dll", "");
    TEnvScope env;
    env.Set("IE_ROOT", User.Tmp.Path());
    // The path is stored with a variable in it: %IE_ROOT%/ie folder must be expanded before
    // pdm.dll can be found there.
    TIsolatedUser::WriteFile(User.Tmp.Path() + "/machine.reg",
                             "[SOFTWARE\\Microsoft\\IE Setup\\Setup]\n\"Path\"=\"%IE_ROOT%/ie folder\"\n");
    Messages.clear();
    EXPECT_FALSE(D->Run(vbs, false, false, "", 0, false, "", true, true, ""));
    // One /s and one path line: the blank in "ie folder" did not split the argument. Registering
    // does not make a debug manager appear here, so the run still ends with the same message.
    EXPECT_EQ(Trim(TIsolatedUser::ReadFile(log)), "/s\n" + ie + "/pdm.dll");
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, kNoPdm);

    // A run without debugging does not ask for one.
    Messages.clear();
    // The log of the previous run has to go, or the check that regsvr32 was left alone would find
    // the old one.
    std::filesystem::remove(log);
    EXPECT_TRUE(D->Run(vbs, false, false, "", 0, true, "", true, true, ""));
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(Dir + "/cscript.exe.args"); }));
    EXPECT_EQ(HostArgs("cscript.exe"), vbs + " //Logo");
    D->Stop(0);
}

TEST_F(MSDebuggerTest, PrerequisitesWithTheStandIn) {
    TActiveScriptHost host;
    host.Start();
    // Set on purpose, to see CheckPrerequisites switch it off again when debugging.
    D->RunInJob = true;
    D->NoDebug = false;
    Messages.clear();
    EXPECT_TRUE(D->CheckPrerequisites());
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(D->RunInJob);
    EXPECT_NE(dynamic_cast<TMSPathManager*>(D->PathsManager), nullptr);
    host.Stop();
}

class AttachTest : public MSDebuggerTest {
protected:
    // Debugs File with the host stand-in answering for the launched process.
    bool Debug(const std::string& file, bool addApplication) {
        MSDebuggerHooks().HostLaunched = [this, addApplication](int pid) {
            Pid = pid;
            if (!addApplication) return;
            App = Host.AddApplication(static_cast<std::uint32_t>(pid), u"host");
            Node = Host.AddDocument(*App, UTF8ToWide(GetFileNameOf(FileOf)), u"WScript.Echo 1", {0});
        };
        // Must be set before Run, because the hook above reads it during the launch.
        FileOf = file;
        if (!D->Run(file, false, false, "", 0, false, "", true, true, "")) return false;
        // The attach goes on after Run returned: the window's thread runs meanwhile.
        EXPECT_TRUE(PumpUntil([this] { return D->ConnectOutcome() >= 0; }, 15000));
        // ConnectOutcome is negative while the attach is still going on and 1 when it succeeded;
        // other values mean that it ended without an application.
        return D->ConnectOutcome() == 1;
    }
    static std::string GetFileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    TActiveScriptHost Host;
    std::shared_ptr<TStandInApplication> App;
    std::shared_ptr<TStandInNode> Node;
    std::string FileOf;
    int Pid = 0;
};

TEST_F(AttachTest, TheProviderPathAttachesToTheStoppedHost) {
    InstallCommands();
    HostProgram("cscript.exe");
    Host.Start();
    const std::string vbs = Write("s.vbs", "WScript.Echo 1\n");
    ASSERT_TRUE(Debug(vbs, true));
    ASSERT_TRUE(App);
    EXPECT_GT(Pid, 0);
    EXPECT_TRUE(App->HasDebugger());
    EXPECT_TRUE(Host.Log->Has("Provider.GetProviderProcessData(" + std::to_string(Pid) + ")"));
    EXPECT_TRUE(Host.Log->Has("App.CauseBreak"));
    EXPECT_EQ(App->Root->SinkCount(), 1);
    EXPECT_EQ(Node->SinkCount(), 1);
    EXPECT_EQ(D->Application, App);
    // The host runs on: it wrote its arguments.
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(Dir + "/cscript.exe.args"); }));
    EXPECT_EQ(HostArgs("cscript.exe"), vbs + " //D //Logo");

    // The end of the process leaves the host no debugger and no node subscription.
    D->AfterProcessEnd();
    EXPECT_FALSE(App->HasDebugger());
    EXPECT_EQ(App->Root->SinkCount(), 0);
    EXPECT_EQ(Node->SinkCount(), 0);
    EXPECT_FALSE(D->Application);
    D->Stop(0);
    Host.Stop();
}

TEST_F(AttachTest, TheManagerPathPicksTheNewApplication) {
    InstallCommands();
    HostProgram("cscript.exe");
    Host.Start(true, false);
    // Already there before the launch, so picking any application found would not do: the debugger
    // must end up with the one added for the new process.
    Host.AddApplication(0, u"older");
    const std::string vbs = Write("m.vbs", "WScript.Echo 1\n");
    ASSERT_TRUE(Debug(vbs, true));
    EXPECT_EQ(D->Application, App);
    EXPECT_TRUE(App->HasDebugger());
    EXPECT_TRUE(Host.Log->Has("App.CauseBreak"));

    // The main window closing lets go of everything as well.
    FireAppEvent(AppEventWindowClosing);
    EXPECT_FALSE(App->HasDebugger());
    EXPECT_EQ(Node->SinkCount(), 0);
    D->Stop(0);
    Host.Stop();
}

TEST_F(AttachTest, NoApplicationOrAHostThatEnds) {
    InstallCommands();
    HostProgram("cscript.exe");
    Host.Start();
    // Short, since no application will turn up and the wait has to run out.
    MSDebuggerHooks().ConnectLimitMs = 300;
    const std::string vbs = Write("n.vbs", "WScript.Echo 1\n");
    EXPECT_FALSE(Debug(vbs, false));
    EXPECT_GT(Pid, 0);
    // The host would sleep for 30 seconds, so its end within 5 shows that giving up the attach
    // also ends the process.
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(Pid); }, 5000));
    EXPECT_FALSE(D->Application);
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);

    // A host that ends at once ends the wait at once (the limit is far away).
    MSDebuggerHooks().ConnectLimitMs = 600000;
    HostProgram("cscript.exe", true);
    EXPECT_FALSE(Debug(vbs, false));
    Host.Stop();
}

// A desktop whose one window belongs to the host; the foreground window is chosen by the test.
class TReloadDesktop : public IDesktopWindows {
public:
    // The count is the sign that a page reload went looking for the browser's window; the desktop
    // offers no shell windows to refresh.
    int ShellWindowsCount() override {
        ++ShellCalls;
        return 0;
    }
    std::shared_ptr<IComObject> ShellWindowsItem(int) override { return nullptr; }
    std::vector<TWinHandle> TopLevelWindows() override { return {7, 8}; }
    std::vector<TWinHandle> ChildWindows(TWinHandle) override { return {}; }
    std::string WindowClassName(TWinHandle) override { return ""; }
    // Window 8 belongs to the process in Pid and window 7 to process 1, so choosing the foreground
    // window chooses whether the host has the focus.
    std::uint32_t WindowProcessId(TWinHandle w) override { return w == 8 ? Pid : 1; }
    void RestoreWindow(TWinHandle) override {}
    void SetForegroundWindow(TWinHandle) override {}
    std::shared_ptr<IComObject> DocumentFromWindow(TWinHandle) override { return nullptr; }
    std::shared_ptr<IComObject> CreateComObject(const std::string&) override { return nullptr; }
    bool FindPackagesByPackageFamily(const std::u16string&, std::uint32_t, long&, std::vector<std::u16string>&) override {
        return false;
    }
    TWinHandle ForegroundWindow() override { return Foreground; }
    void SendKeyPress(TWinHandle window, int key, bool down) override {
        Keys.push_back(std::to_string(window) + ":" + std::to_string(key) + (down ? " down" : " up"));
    }
    std::uint32_t Pid = 0;
    TWinHandle Foreground = 0;
    std::vector<std::string> Keys;
    // Atomic, so that it can be raised on another thread while the test polls it.
    std::atomic<int> ShellCalls{0};
};

// Puts a session together by hand, with no process behind it: application, broken thread,
// breakpoints and launcher are set directly, then Disconnect, SetState and Reload are called on
// them.
TEST_F(MSDebuggerTest, EndOfASessionAndReloads) {
    TActiveScriptHost host;
    host.Start();
    auto app = host.AddApplication(99, u"page");
    auto thread = app->AddThread();
    const std::string page = Write("e.html", "<script>\na();\nb();\n</script>\n");
    auto node = host.AddDocument(*app, UTF8ToWide("file://" + page), u"<script>\na();\nb();\n</script>\n", {1, 2});
    D->MainFile = page;
    D->MainFileW = UTF8ToWide(page);
    D->Application = app;
    BreakState().BreakThread = thread;
    const int index = D->GetDebugFileIndex(page, true);
    for (int line : {2, 3}) {
        ASSERT_TRUE(D->AddLineInfo(index, line, 0));
        D->DebugFiles->FindByIndex(index)->Lines.back().Active = true;
    }
    D->Running.store(true);
    D->PlantAllBreakpoints();
    ASSERT_EQ(node->Document->Breakpoints.size(), 2u);

    // Stopping a paused session deletes what was planted and resumes the host.
    D->Paused.store(true);
    EXPECT_TRUE(D->Disconnect());
    EXPECT_TRUE(BreakState().IgnoreBreaks);
    EXPECT_EQ(node->Document->Breakpoints,
              (std::map<std::uint32_t, BREAKPOINT_STATE>{{1, BREAKPOINT_DELETED}, {2, BREAKPOINT_DELETED}}));
    EXPECT_TRUE(host.Log->Has("App.ResumeFromBreakPoint(1,2)"));
    D->Paused.store(false);

    // States 5 and 9 put Internet Explorer's script-debugger values back.
    RegWriteStr(IEMainKey, "DisableScriptDebuggerIE", "mine", HKEY_CURRENT_USER);
    SwitchIEScriptDebugger(true);
    EXPECT_EQ(RegReadStr(IEMainKey, "DisableScriptDebuggerIE", "", HKEY_CURRENT_USER), "no");
    D->SetState(TDebuggerState::Connected);
    EXPECT_EQ(RegReadStr(IEMainKey, "DisableScriptDebuggerIE", "", HKEY_CURRENT_USER), "mine");
    SwitchIEScriptDebugger(true);
    D->SetState(TDebuggerState::Stopped);
    EXPECT_EQ(RegReadStr(IEMainKey, "DisableScriptDebuggerIE", "", HKEY_CURRENT_USER), "mine");

    // A page reload resumes the host and has the browser window refreshed.
    auto desktop = std::make_shared<TReloadDesktop>();
    desktop->Pid = 4321;
    SetDesktopWindows(desktop);
    D->Launcher = std::make_unique<TMSSysCommand>(D);
    // The same id as the desktop's Pid, which is how window 8 is known as the host's.
    D->Launcher->ProcessId = 4321;
    D->Command.FileType = 3;
    host.Log->Clear();
    D->Reload();
    EXPECT_TRUE(host.Log->Has("App.ResumeFromBreakPoint(1,2)"));
    EXPECT_TRUE(PumpUntil([&] { return desktop->ShellCalls.load() > 0; }, 5000));
    EXPECT_TRUE(desktop->Keys.empty());

    // An HTML Application gets F5 in its window, only while that window has the focus.
    // The pause before the keys runs off the window's thread.
    D->Command.FileType = 6;
    // Window 7 belongs to another process, so no key may be sent, even after the pause.
    desktop->Foreground = 7;
    D->Reload();
    PumpFor(100);
    EXPECT_TRUE(desktop->Keys.empty());
    desktop->Foreground = 8;
    // With a pause of 400 ms, Reload must return in under 200, which shows that it does not sit
    // the pause out. The keys may come no earlier than 390, leaving 10 ms for the coarseness of
    // the tick count.
    MSDebuggerHooks().ReloadKeyPauseMs = 400;
    const uint64_t asked = GetTickCount64Safe();
    D->Reload();
    EXPECT_LT(GetTickCount64Safe() - asked, 200u);
    EXPECT_TRUE(desktop->Keys.empty());
    EXPECT_TRUE(PumpUntil([&] { return desktop->Keys.size() == 2; }, 5000));
    EXPECT_GE(GetTickCount64Safe() - asked, 390u);
    // 116 is the key code of F5, pressed and released in window 8.
    EXPECT_EQ(desktop->Keys, (std::vector<std::string>{"8:116 down", "8:116 up"}));

    D->Launcher.reset();
    D->Running.store(false);
    D->Application.reset();
    BreakState().BreakThread.reset();
    host.Stop();
}

}  // namespace
}  // namespace orvik::test
