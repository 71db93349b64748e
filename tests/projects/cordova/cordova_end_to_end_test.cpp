// Cordova end to end with the real tool (cordova 12 and cordova-browser 7 from build/npm-tools,
// offline from its npm cache): the wizard creates the project, opening it shows the menu and the
// page, "Add Platform..." adds the browser platform through the run-only back-end while the menu
// is disabled, and "Serve..." starts the real server with its output in the Output window (Shift)
// or in a terminal, the wait ending when the port answers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/net/http.h"
#include "foundation/system/internet_check.h"
#include "foundation/system/process.h"
#include "foundation/system/runner.h"
#include "projects/cordova/cordova_debugger.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/plugin_fixture.h"

namespace orvik {

namespace {

std::string NpmTools() { return std::string(ORVIK_BINARY_DIR) + "/npm-tools/"; }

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

}  // namespace

class CordovaEndToEndTest : public PluginFixture {
protected:
    TCommonDebugger* Common = nullptr;
    std::vector<std::string> Checked;
    std::vector<std::string> Mappings;
    std::string Port;
    pid_t TerminalPid = 0;

    void SetUp() override {
        PluginFixture::SetUp();
        ASSERT_TRUE(CheckFileExists(NpmTools() + "node_modules/.bin/cordova"))
            << "build/npm-tools is missing: run scripts/install-deps (it installs the plug-in tests' npm tools)";
        User.Env.Set("PATH", User.Bin + ":" + NpmTools() + "node_modules/.bin:/usr/bin:/bin");
        User.Env.Set("npm_config_cache", NpmTools() + "cache");
        ResetNodeEnvironment();
        InternetConnectionHook() = [] { return true; };
        RegisterCordovaProjects();
        RegisterCommonDebugger();
        Common = CommonDebugger();
        // The run commands as the file types' loading builds them: the run-only back-end's command
        // for command scripts, which the menu's scripts run with. Without it nothing would run here
        // unless an earlier test in the process had left a project open.
        TCommandsLoadData loaded;
        DebuggerManager().OnCommandsLoaded(loaded);
        bool scripts = false;
        for (const TCommandInfo& c : DebuggerManager().GetCommands(true)) scripts = scripts || c.Owner == Common;
        ASSERT_TRUE(scripts) << "the run-only back-end offers no command for command scripts";
        PluginUiHooks().CheckList = [this](const std::string&, std::vector<std::string>& items, bool,
                                           const std::string&) {
            std::vector<std::string> kept;
            for (const std::string& i : items)
                if (std::find(Checked.begin(), Checked.end(), i.substr(0, i.find(' '))) != Checked.end())
                    kept.push_back(i);
            items = kept;
            return !items.empty();
        };
        PluginUiHooks().AddServerPath = [this](const std::string& n, const std::string& o) {
            Mappings.push_back(o + " -> " + n);
        };
        PluginUiHooks().InputQuery = [this](const std::string&, const std::string&, std::string& value) {
            value = Port;
            return true;
        };
        ConfirmActionHook = [this](const std::string&, std::atomic<int32_t>* value, int32_t expected) {
            return Pump([&] { return value->load() == expected; }, 60000);
        };
    }
    void TearDown() override {
        ConfirmActionHook = nullptr;
        if (Common && (Common->Running || Common->Redirect)) Common->Stop(0);
        if (TerminalPid) TerminateProcessTree(TerminalPid, 1);
        Pump([] { return false; }, 100);
        FreeActiveProject();
        InternetConnectionHook() = nullptr;
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
        CordovaSettings() = TCordovaSettings();
        PluginFixture::TearDown();
    }
    // The main-thread queue and the run-only back-end's poll, until Done.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 120000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (Common && (Common->Launcher || Common->Redirect)) Common->PollTimerTick(nullptr);
            CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    TCordovaPlugin* Plugin() {
        auto project = Active();
        if (!project) return nullptr;
        for (const auto& p : project->Plugins)
            if (auto* c = dynamic_cast<TCordovaPlugin*>(p.get())) return c;
        return nullptr;
    }
    std::vector<std::string> RunCaptions() {
        std::vector<std::string> captions;
        for (const TCommandInfo& c : DebuggerManager().GetCommands(true))
            if (Plugin() && c.Owner == Plugin()->Debugger) captions.push_back(std::to_string(c.Id) + " " + c.Caption);
        return captions;
    }
    bool Answers(const std::string& port) {
        std::string text;
        return HttpGetText("http://127.0.0.1:" + port + "/", text);
    }
};

TEST_F(CordovaEndToEndTest, WizardCreatesServesAndAddsTheBrowserPlatform) {
    // The wizard, offering the prefix and the name without its blank.
    const std::string folder = Dir + "/MyApp";
    ForceDirs(folder);
    std::vector<TPackageDialogRow> rows;
    std::string caption;
    PluginUiHooks().EditValueList = [&](const std::string& c, const std::vector<TPackageDialogRow>& r,
                                        std::vector<std::string>& values, int flags, const std::string& section) {
        caption = c;
        rows = r;
        EXPECT_EQ(flags, 2);
        EXPECT_EQ(section, "CordovaWizardForm");
        values = {r[0].Value, "com.acme.MyApp", r[2].Value};
        return true;
    };
    TCordovaWizard wizard("Cordova", folder + "/MyApp" + GetProjectClass().GetDefaultExt(), folder);
    wizard.ProjectName = "My App";
    std::string json;
    ASSERT_TRUE(wizard.BuildProjectJson(json)) << OutputText();
    EXPECT_EQ(caption, "Cordova Project");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "version");
    EXPECT_TRUE(rows[0].Gray);
    EXPECT_EQ(rows[0].Value.rfind("12.", 0), 0u) << rows[0].Value;
    EXPECT_EQ(rows[1].Name, "Id");
    EXPECT_EQ(rows[1].Value, "com.example.MyApp");
    EXPECT_EQ(rows[2].Name, "Title");
    EXPECT_EQ(rows[2].Value, "My App");
    EXPECT_NE(json.find(R"("pluginInfo":{"Cordova":{}})"), std::string::npos) << json;
    EXPECT_TRUE(CheckFileExists(folder + "/config.xml"));
    EXPECT_NE(Read(folder + "/config.xml").find("com.acme.MyApp"), std::string::npos);
    EXPECT_TRUE(OutputHas("Creating project: OK")) << OutputText();
    EXPECT_EQ(CordovaSettings().IdPrefix, "com.acme.") << "the accepted prefix is kept";

    // The next project is offered the kept prefix.
    ForceDirs(Dir + "/Other");
    TCordovaWizard other("Cordova", Dir + "/Other/o.prj", Dir + "/Other");
    other.ProjectName = "Other App";
    PluginUiHooks().EditValueList = [&](const std::string&, const std::vector<TPackageDialogRow>& r,
                                        std::vector<std::string>&, int, const std::string&) {
        rows = r;
        return false;
    };
    std::string otherJson;
    EXPECT_FALSE(other.BuildProjectJson(otherJson));
    EXPECT_EQ(rows[1].Value, "com.acme.OtherApp");

    // Opening the new project: the menu, the page, "Cordova Serve" the default debug command.
    ASSERT_TRUE(GetProjectClass().CreateProjectFile(wizard.FileName, json, true));
    TCordovaPlugin* plugin = Plugin();
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(Host.Root());
    EXPECT_EQ(Host.Root()->Caption(), "Cordova");
    EXPECT_NE(std::find(Opened.begin(), Opened.end(), folder + "/www/index.html"), Opened.end());
    TCustomDebugger* chosen = nullptr;
    int32_t id = 0;
    DebuggerManager().GetDefaultDebugger(false, 3, chosen, id);
    EXPECT_EQ(chosen, plugin->Debugger);
    EXPECT_EQ(id, CordovaServeCommandId);
    ASSERT_TRUE(Pump([&] { return !plugin->ListingPlatforms(); }));

    // No platform yet: nothing to build.
    Errors.clear();
    Host.Root()->ByTag(cdBuild)->Click();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "No available platforms");

    // The browser platform added for real; the menu is disabled while the script runs.
    Checked = {"browser"};
    bool disabledSeen = false;
    Host.Root()->ByTag(cdAddPlatform)->Click();
    ASSERT_TRUE(Pump([&] {
        if (!Host.Root()->Enabled()) disabledSeen = true;
        return disabledSeen && Host.Root()->Enabled() && !plugin->ListingPlatforms() && !RunCaptions().empty();
    }, 300000)) << OutputText() << (Errors.empty() ? "" : "error: " + Errors.back());
    EXPECT_TRUE(CheckDirExists(folder + "/platforms/browser")) << OutputText();
    EXPECT_EQ(RunCaptions(), std::vector<std::string>{"0 Cordova browser 7.0.0"});

    // Serve with Shift: the server's output in the Output window, the wait ends when it answers.
    Port = std::to_string(FreePort());
    Shift = true;
    Mappings.clear();
    Output.clear();
    ASSERT_TRUE(plugin->RunMenuCommand(cdServe, "Serve", 0)) << OutputText();
    EXPECT_TRUE(Answers(Port));
    ASSERT_TRUE(Pump([&] { return OutputHas(Port); }, 10000)) << OutputText();
    ASSERT_EQ(Mappings.size(), 1u);
    const std::string www = folder + "/www/";
    EXPECT_EQ(Mappings[0], "http://localhost:8000/browser/www/=" + www + " -> http://localhost:" + Port +
                               "/browser/www/=" + www);
    EXPECT_EQ(CordovaSettings().CordovaPort, Port);
    Common->Stop(0);
    ASSERT_TRUE(Pump([&] { return !Answers(Port); }, 20000));

    // Without Shift: in a terminal, which stays while the server runs.
    const std::string pidFile = User.Tmp.Path() + "/terminal.pid";
    TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                             "#!/bin/sh\n"
                             "[ \"$1\" = -e ] && shift\n"
                             "echo $$ > '" + pidFile + "'\n"
                             "exec /bin/sh \"$@\" > '" + User.Tmp.Path() + "/terminal.log' 2>&1 </dev/null\n",
                             0755);
    const std::string old = Port;
    Port = std::to_string(FreePort());
    Shift = false;
    Mappings.clear();
    ASSERT_TRUE(plugin->RunMenuCommand(cdServe, "Serve", 0));
    std::ifstream(pidFile) >> TerminalPid;
    EXPECT_GT(TerminalPid, 0);
    EXPECT_TRUE(Answers(Port));
    ASSERT_EQ(Mappings.size(), 1u);
    EXPECT_EQ(Mappings[0], "http://localhost:" + old + "/browser/www/=" + www + " -> http://localhost:" + Port +
                               "/browser/www/=" + www);
    EXPECT_EQ(CordovaSettings().CordovaPort, Port);
}

}  // namespace orvik
