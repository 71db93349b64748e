// The Cordova and PhoneGap plug-ins against a stand-in tool on the PATH (a shell script that
// records its arguments and prints the listings the test wrote): platform listings, the menu's
// command lines (recorded, not run), the online rule, plug-in lines, the serve port and its
// mapping, settings, the PhoneGap family, and the debugger's commands and hand-over.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/system/internet_check.h"
#include "foundation/system/runner.h"
#include "projects/sdk/sdk_paths.h"
#include "projects/cordova/cordova_debugger.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/plugins/plugin_fixture.h"

namespace orvik {

namespace {

const std::vector<std::string> kTwoSections = {"Installed platforms:", "  browser 7.0.0", "Available platforms: ",
                                               "  android ^12.0.0", "  electron ^4.0.0", "  ios ^7.0.0"};

// Every line gets its own line end, the last one included, so the result can be written as a
// tool's output file or shown in a failure message.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Runs the main-thread queue until Done or the time-out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    // The steady clock keeps the time-out right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline and before the queue is run. If it already
    // holds, the function returns true without a single CheckSynchronize, so work still queued at
    // that moment stays queued.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Results of worker threads arrive through this queue. A bare sleep here would never let a
        // condition come true that depends on a queued call.
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

// Runs a table of listings through ParsePlatformList and compares the result, the entries and the
// error text. A failing case must leave the entries empty, and a successful one must leave the
// error empty.
TEST(CordovaListings, PlatformSections) {
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        const char* Section;
        bool Ok;
        std::vector<std::string> Entries;
        const char* Error;
    };
    // Each case fixes one rule. An entry may stand on the heading's own line, as in "Installed
    // platforms: browser 7.0.0". Lines before the first heading are skipped. A line of blanks is
    // no entry, so such a section fails with "No available platforms", even when "installed" was
    // asked for. A listing of a single line gets the other error, although its heading is the
    // right one.
    const std::vector<Case> cases = {
        {"installed of two sections", kTwoSections, "installed", true, {"browser 7.0.0"}, ""},
        {"available of two sections", kTwoSections, "available", true,
         {"android ^12.0.0", "electron ^4.0.0", "ios ^7.0.0"}, ""},
        {"one line", {"Installed platforms: browser 7.0.0", "Available platforms:", "  android 12"}, "installed", true,
         {"browser 7.0.0"}, ""},
        {"notice before the first section",
         {"A notice line", "Installed platforms:", "  android 12.0.0", "  browser 7.0.0", "Available platforms:"},
         "installed", true, {"android 12.0.0", "browser 7.0.0"}, ""},
        {"empty installed section", {"Installed platforms:", "  ", "Available platforms:", "  android 12"}, "installed",
         false, {}, "No available platforms"},
        {"under two lines", {"Installed platforms:"}, "installed", false, {}, "Cannot extract available platforms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared inside the loop, so that no entry or error of one case can satisfy the next.
        std::vector<std::string> entries;
        std::string error;
        EXPECT_EQ(ParsePlatformList(c.Lines, c.Section, entries, error), c.Ok);
        EXPECT_EQ(entries, c.Entries);
        EXPECT_EQ(error, c.Error);
    }
}

// Covers three small parsers: a plug-in line into id and description, a description into a display
// name, and typed text into a port.
TEST(CordovaListings, PluginLinesAndPorts) {
    std::string id, description;
    // The line is split at its first blank: the id is "cordova-plugin-device" and the rest, quotes
    // included, is the description.
    EXPECT_TRUE(ParsePluginLine(R"(cordova-plugin-device 1.2.0 "Device")", id, description));
    EXPECT_EQ(id, "cordova-plugin-device");
    EXPECT_EQ(description, R"(1.2.0 "Device")");
    // The quoted title goes before the version and loses its quotes, so 1.2.0 "Device" becomes
    // Device 1.2.0. A description without that form is returned as it is, as "Plain title" shows
    // below.
    EXPECT_EQ(PluginDisplayName(description), "Device 1.2.0");
    // An id alone is accepted too; its last part after the dot then serves as the description,
    // here "camera".
    EXPECT_TRUE(ParsePluginLine("com.acme.camera", id, description));
    EXPECT_EQ(description, "camera");
    EXPECT_EQ(PluginDisplayName("Plain title"), "Plain title");
    // The tool's sentence for an empty list also has words separated by blanks, and must not be
    // taken for a plug-in with the id "No".
    EXPECT_FALSE(ParsePluginLine("No plugins added. Use `cordova plugin add <plugin>`.", id, description));
    // An empty result means refused. Blanks around the number are dropped, and 1 to 65535 is the
    // accepted range with both ends tested. A sign, trailing text or leading zeros are refused, so
    // "008080" does not become 8080.
    for (const auto& [text, want] : std::vector<std::pair<std::string, std::string>>{
             {" 8000 ", "8000"}, {"1", "1"}, {"65535", "65535"}, {"0", ""}, {"65536", ""}, {"80a", ""}, {"", ""},
             {"8000; rm -rf ~", ""}, {"-1", ""}, {"008080", ""}})
        EXPECT_EQ(ValidPort(text), want) << text;
}

// Gives each test an open project, a scripted tool on the PATH and hooks in place of the dialogs
// and the command runner. A test sets what the tool lists and what the user picks, clicks a menu
// item, and then compares the recorded batches, mappings and errors.
class CordovaPluginTest : public PluginFixture {
protected:
    // One element for each batch the plug-in hands over, holding that batch's command lines in
    // order. The size therefore counts runs, not commands.
    std::vector<std::vector<std::string>> Batches;
    std::vector<int> BackupsAtRun;  // the window's backup calls when each batch ran
    // The platform names the check list dialog is to return, without versions: "android" picks the
    // row "android ^12.0.0". Left empty, the dialog acts as if nothing was chosen.
    std::vector<std::string> Checked;
    bool Online = true;
    bool Answered = true;
    // Each registered server path as "old -> new", the reverse of the hook's parameter order.
    std::vector<std::string> Mappings;
    std::string State;  // the stand-in tool's folder: its answers and its log

    // The base fixture comes first because the folders used here belong to it. The tool, its
    // listing and the hooks are all in place before the project is opened, so nothing that starts
    // with the project can meet a missing tool or a real dialog.
    void SetUp() override {
        PluginFixture::SetUp();
        State = User.Tmp.Path() + "/tool";
        ForceDirs(State);
        // The tool: records each call, answers the listings from files.
        TIsolatedUser::WriteFile(User.Bin + "/cordova",
                                 "#!/bin/sh\n"
                                 "echo \"$*\" >> '" + State + "/calls.log'\n"
                                 "case \"$1 $2\" in\n"
                                 "  'platform ls') cat '" + State + "/platform-ls.txt' ;;\n"
                                 "  'plugin list') cat '" + State + "/plugin-list.txt' ;;\n"
                                 "  '-v ') echo 'A notice line'; echo; echo '12.0.0' ;;\n"
                                 "esac\n",
                                 0755);
        SetPlatformLs(kTwoSections);
        TCordovaPlugin::RunBatchHook() = [this](const std::vector<std::string>& lines, bool, const std::string&, bool,
                                                bool) {
            Batches.push_back(lines);
            // The count is taken inside the hook, at the moment of the run. Read after the click,
            // it could not tell a backup made before the command from one made after it.
            BackupsAtRun.push_back(Form.Backups);
        };
        InternetConnectionHook() = [this] { return Online; };
        PluginUiHooks().CheckList = [this](const std::string&, std::vector<std::string>& items, bool,
                                           const std::string& placement) {
            EXPECT_EQ(placement, "cordova");
            std::vector<std::string> kept;
            for (const std::string& i : items)
                if (std::find(Checked.begin(), Checked.end(), i.substr(0, i.find(' '))) != Checked.end())
                    kept.push_back(i);
            // The dialog's answer goes back through the same list that offered the rows. False for
            // an empty list stands for a dialog closed with no choice.
            items = kept;
            return !items.empty();
        };
        PluginUiHooks().AddServerPath = [this](const std::string& n, const std::string& o) {
            Mappings.push_back(o + " -> " + n);
        };
        ConfirmActionHook = [this](const std::string&, std::atomic<int32_t>* value, int32_t expected) {
            if (!Answered) return false;
            // The wait pumps the main-thread queue while it watches the value, and gives up after
            // PumpUntil's 20 seconds. It returns whether the expected value was reached.
            return PumpUntil([&] { return value->load() == expected; });
        };
        OpenProject();
    }
    // The project is freed while the hooks are still set. The hooks live outside the fixture and
    // several capture it, so they must be cleared before it goes. The settings are shared by the
    // whole process, and without the reset a port or prefix kept by one test would change the
    // defaults the next one expects.
    void TearDown() override {
        FreeActiveProject();
        ConfirmActionHook = nullptr;
        TCordovaPlugin::RunBatchHook() = nullptr;
        InternetConnectionHook() = nullptr;
        CordovaSettings() = TCordovaSettings();
        PluginFixture::TearDown();
    }
    // Only changes what the tool prints from now on. A plug-in already made keeps the platforms it
    // has read until it lists again.
    void SetPlatformLs(const std::vector<std::string>& lines) {
        TIsolatedUser::WriteFile(State + "/platform-ls.txt", Lines(lines));
    }
    // Splits the log at line ends, one element for each call with its arguments joined by blanks.
    // The blanks within an argument cannot be told from those between arguments here.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        const std::string text = TIsolatedUser::ReadFile(State + "/calls.log");
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            calls.push_back(text.substr(start, end - start));
        return calls;
    }
    // The quoted full path that the expected command lines start with. The tests compare whole
    // lines, so quoting is checked along with the words.
    std::string Tool() { return ShellQuote(User.Bin + "/cordova"); }
    // The plug-in once its first listing is done.
    std::unique_ptr<TCordovaPlugin> Make(bool phonegap = false) {
        // The test owns this plug-in, not the project. It refers to the open project, so it must
        // be destroyed before FreeActiveProject is called.
        std::unique_ptr<TCordovaPlugin> plugin =
            phonegap ? std::make_unique<TPhonegapPlugin>("Phonegap", Active().get(), false, true)
                     : std::make_unique<TCordovaPlugin>("Cordova", Active().get(), false, true);
        EXPECT_TRUE(PumpUntil([&] { return !plugin->ListingPlatforms(); }));
        // The wait above ends as soon as the listing flag falls, which can be before the queue has
        // been run a last time. This call delivers what is still queued, so the run commands are
        // up to date when the test looks at them.
        CheckSynchronize();
        return plugin;
    }
    // The manager's run commands as "id caption", limited to those owned by this plug-in's
    // debugger, since other back-ends may offer commands of their own.
    std::vector<std::string> RunCaptions(TCordovaPlugin& plugin) {
        std::vector<std::string> captions;
        for (const TCommandInfo& c : DebuggerManager().GetCommands(true))
            if (c.Owner == plugin.Debugger) captions.push_back(std::to_string(c.Id) + " " + c.Caption);
        return captions;
    }
};

// Walks the menu from a project without platforms to one with two, and checks the exact command
// lines for each step and the debugger commands that follow from the listing.
TEST_F(CordovaPluginTest, MenuPlatformsAndCommandLines) {
    SetPlatformLs({"Installed platforms:", "  ", "Available platforms:", "  browser ^7.0.0"});
    auto plugin = Make();
    ASSERT_TRUE(Host.Root());
    EXPECT_EQ(Host.Root()->Caption(), "Cordova");
    EXPECT_EQ(Host.Root()->Captions(),
              (std::vector<std::string>{"Add Platform...", "Remove Platform...", "Update", "-", "Build...", "Run...",
                                        "Emulate...", "Serve...", "-", "Add Plugins...", "Remove Plugins...",
                                        "Favourite Plugins...", "-", "Project Info", "Requirements", "-",
                                        "Documentation"}));
    EXPECT_EQ(Host.Root()->ByTag(cdServe)->Hint(), "Keep SHIFT pressed to redirect output");
    // The installed section holds only a line of blanks, so there is no platform to make a run
    // command for.
    EXPECT_TRUE(RunCaptions(*plugin).empty());
    // No installed platform: nothing to build.
    Host.Root()->ByTag(cdBuild)->Click();
    EXPECT_TRUE(Batches.empty());
    ASSERT_FALSE(Errors.empty());
    EXPECT_EQ(Errors.back(), "No available platforms");

    Checked = {"browser"};
    const int backups = Form.Backups;
    Host.Root()->ByTag(cdAddPlatform)->Click();
    ASSERT_EQ(Batches.size(), 1u);
    // Only the name is passed on: the chosen row was "browser ^7.0.0", and its version is cut off
    // before quoting.
    EXPECT_EQ(Batches[0], std::vector<std::string>{Tool() + " -d 'platform' 'add' 'browser' --save"});
    EXPECT_EQ(BackupsAtRun, std::vector<int>{backups + 1}) << "modified documents are backed up before the command";

    // Update: npm's line, then each installed platform without a dialog; android without its
    // SDKs is skipped.
    SetPlatformLs({"Installed platforms:", "  android 12.0.0", "  browser 7.0.0", "Available platforms:"});
    Batches.clear();
    // With nothing checked, the check list hook would return false. Update producing its lines all
    // the same shows that it takes the installed platforms without asking.
    Checked.clear();
    Host.Root()->ByTag(cdUpdate)->Click();
    ASSERT_EQ(Batches.size(), 1u);
    // Two lines for two installed platforms: npm's own and the one for browser. Android has no
    // kits in this test and gives no line, but it does not stop the rest.
    ASSERT_EQ(Batches[0].size(), 2u) << Lines(Batches[0]);
    EXPECT_EQ(Batches[0][0], ShellQuote(plugin->NpmPath) + " update -g 'cordova'");
    EXPECT_EQ(Batches[0][1], Tool() + " -d 'platform' 'update' 'browser'");
    // After a listing, the run commands: one per installed platform, ids in order; the serve
    // command to debug.
    plugin->ListPlatformsAsync(true);
    EXPECT_TRUE(PumpUntil([&] { return !plugin->ListingPlatforms(); }));
    CheckSynchronize();
    // The ids count from 0 in the order of the listing. Android is offered here although its kits
    // are missing, so the run commands follow the listing alone.
    EXPECT_EQ(RunCaptions(*plugin), (std::vector<std::string>{"0 Cordova android 12.0.0", "1 Cordova browser 7.0.0"}));
    bool serve = false;
    // False asks for the debug commands, where the serve command must appear once for file type 3
    // with its fixed id, apart from the numbered platform commands.
    for (const TCommandInfo& c : DebuggerManager().GetCommands(false))
        if (c.Owner == plugin->Debugger && c.Id == 101 && c.Caption == "Cordova Serve" && c.FileType == 3) serve = true;
    EXPECT_TRUE(serve);

    // Info and requirements: one line each, no "-d".
    Batches.clear();
    Host.Root()->ByTag(cdInfo)->Click();
    Host.Root()->ByTag(cdRequirements)->Click();
    ASSERT_EQ(Batches.size(), 2u);
    EXPECT_EQ(Batches[0], std::vector<std::string>{Tool() + " 'info'"});
    EXPECT_EQ(Batches[1], std::vector<std::string>{Tool() + " 'requirements'"});
    Host.Root()->ByTag(cdDocs)->Click();
    ASSERT_EQ(ShellOpened.size(), 1u);
    // Only the scheme is compared, so the page may move without breaking the test.
    EXPECT_EQ(ShellOpened[0].rfind("https://", 0), 0u);
}

// Builds with android and browser both chosen, first without the kits and then with them, to show
// that a missing kit drops only the platform that needs it.
TEST_F(CordovaPluginTest, RequirementsOfAndroidWithAndWithoutTheKits) {
    SetPlatformLs({"Installed platforms:", "  android 12.0.0", "  browser 7.0.0", "Available platforms:"});
    auto plugin = Make();
    // Fake kits: an executable bin/java and platform-tools/adb.
    const std::string jdk = User.Tmp.Path() + "/jdk", sdk = User.Tmp.Path() + "/sdk";
    // The files are written with execute permission, as a real kit's programs have it; their
    // content does not matter because no batch is run.
    TIsolatedUser::WriteFile(jdk + "/bin/java", "#!/bin/sh\n", 0755);
    TIsolatedUser::WriteFile(sdk + "/platform-tools/adb", "#!/bin/sh\n", 0755);
    int dialogs = 0;
    SdkPathDialogHook() = [&](const TSdkPathRequest&, std::string&) {
        ++dialogs;
        return false;  // cancelled
    };
    Checked = {"android", "browser"};
    Host.Root()->ByTag(cdBuild)->Click();
    ASSERT_EQ(Batches.size(), 1u);
    // Cancelling the kit dialog leaves android out, and the browser is still built. Build adds
    // '--release', which Run below does not.
    EXPECT_EQ(Batches[0], (std::vector<std::string>{Tool() + " -d 'build' '--release' 'browser'"}));
    EXPECT_GE(dialogs, 1) << "the kit was asked for";

    // With both variables pointing at the fake kits no dialog is needed. Android then comes back,
    // and each platform gets its own command line.
    User.Env.Set("JAVA_HOME", jdk);
    User.Env.Set("ANDROID_HOME", sdk);
    Batches.clear();
    dialogs = 0;
    Host.Root()->ByTag(cdRun)->Click();
    ASSERT_EQ(Batches.size(), 1u);
    EXPECT_EQ(Batches[0], (std::vector<std::string>{Tool() + " -d 'run' 'android'", Tool() + " -d 'run' 'browser'"}));
    EXPECT_EQ(dialogs, 0);
    // The hook captures this test's local counter by reference, so it must not outlive the test.
    SdkPathDialogHook() = nullptr;
}

TEST_F(CordovaPluginTest, OfflineTagsShowTheBoxAndRunNothing) {
    auto plugin = Make();
    // Counted after Make, because the first listing has already called the tool. Only calls beyond
    // this number would break the offline rule.
    const size_t calls = Calls().size();
    const int backups = Form.Backups;
    Online = false;
    // The three commands that need the network. Errors is cleared for each, so every click must
    // show exactly one box.
    for (int tag : {cdAddPlatform, cdUpdate, cdAddPlugins}) {
        Errors.clear();
        Host.Root()->ByTag(tag)->Click();
        ASSERT_EQ(Errors.size(), 1u) << tag;
        EXPECT_EQ(Errors[0], "No Internet Connection");
    }
    EXPECT_TRUE(Batches.empty());
    EXPECT_EQ(Calls().size(), calls) << "the tool was not run";
    EXPECT_EQ(Form.Backups, backups) << "nothing backed up";
}

// Follows the plug-in dialogs in both directions: the favourites file and the tool's listing are
// merged into marked rows, and the chosen ids become an add or a remove command.
TEST_F(CordovaPluginTest, PluginsListedAddedAndRemoved) {
    auto plugin = Make();
    TIsolatedUser::WriteFile(State + "/plugin-list.txt",
                             "cordova-plugin-device 1.2.0 \"Device\"\nA notice line\ncordova-plugin-file 8.0.0 \"File\"\n");
    WriteTemplate("CordovaPlugins.txt", "Device=cordova-plugin-device@1\nCamera 2.0.1=cordova-plugin-camera\n");
    std::vector<TPackageDialogRow> marked;
    std::vector<std::string> answer = {"cordova-plugin-camera"};
    int flags = 0;
    std::string file;
    PluginUiHooks().EditValueListFile = [&](const std::string&, const std::string& fileName,
                                            std::vector<std::string>& lines, int f, const TPackageDialogMark& mark,
                                            const std::string& section, const std::string&) {
        EXPECT_EQ(section, "CordovaPluginsForm");
        flags = f;
        file = fileName;
        marked.clear();
        // Plays the dialog's part: it offers the two favourites as rows and lets the plug-in mark
        // them. The callback may rename rows, pin them and append new ones, which is why the
        // result is kept for the checks below.
        if (mark) {
            marked = {{"Device", "cordova-plugin-device@1"}, {"Camera 2.0.1", "cordova-plugin-camera"}};
            mark(marked);
        }
        lines = answer;
        return !lines.empty();
    };
    Host.Root()->ByTag(cdAddPlugins)->Click();
    EXPECT_EQ(flags, 986);
    // Two favourites plus one: cordova-plugin-file is installed but no favourite, so it is
    // appended as a pinned row. Device matches although its favourite carries "@1", and takes the
    // installed version into its name.
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_TRUE(marked[0].Pinned) << "the installed favourite, compared before \"@\"";
    EXPECT_EQ(marked[0].Name, "Device 1.2.0");
    EXPECT_FALSE(marked[1].Pinned);
    EXPECT_EQ(marked[2].Name, "File 8.0.0");
    EXPECT_EQ(marked[2].Value, "cordova-plugin-file");
    EXPECT_TRUE(marked[2].Pinned);
    ASSERT_EQ(Batches.size(), 1u);
    EXPECT_EQ(Batches[0], std::vector<std::string>{Tool() + " plugin add 'cordova-plugin-camera' --save"});
    // A line of the listing that is not a plug-in is not lost but shown in the Output window.
    EXPECT_TRUE(OutputHas("A notice line"));
    // A version at the end of a favourite's name is dropped from the file, so "Camera 2.0.1"
    // becomes "Camera". The "@1" belongs to the id and stays.
    EXPECT_EQ(Read(GetVendorCommonFolder() + "CordovaPlugins.txt"),
              "Device=cordova-plugin-device@1\nCamera=cordova-plugin-camera\n");

    answer = {"cordova-plugin-file"};
    Host.Root()->ByTag(cdRemovePlugins)->Click();
    EXPECT_EQ(flags, 470);
    // Removing edits a separate list ending in ".d", not the favourites file.
    EXPECT_EQ(file.substr(file.size() - 2), ".d");
    ASSERT_EQ(Batches.size(), 2u);
    EXPECT_EQ(Batches[1], std::vector<std::string>{Tool() + " plugin remove 'cordova-plugin-file' --save"});
    answer.clear();
    Host.Root()->ByTag(cdRemovePlugins)->Click();
    EXPECT_EQ(Batches.size(), 2u) << "none chosen, nothing runs";
}

// One valid port goes through the prompt, the mapping, the settings and the command line. Then
// four invalid ones must leave all of these as the valid one set them.
TEST_F(CordovaPluginTest, ServePortIsAWholeNumberAndMovesTheMapping) {
    auto plugin = Make();
    Mappings.clear();
    // The wait is answered at once here (the server's answer is checked end to end).
    ConfirmActionHook = [](const std::string& text, std::atomic<int32_t>*, int32_t) {
        EXPECT_EQ(text, "Starting Cordova Serve");
        return true;
    };
    const std::string typed = "9123";
    std::string answer = typed;
    PluginUiHooks().InputQuery = [&](const std::string&, const std::string& prompt, std::string& value) {
        EXPECT_EQ(prompt, "Port");
        // The prompt must start with the plug-in's present port: 8000 on the first call and 9123
        // on the later ones.
        EXPECT_EQ(value, plugin->ServePort) << "prefilled";
        value = answer;
        return true;
    };
    Shift = true;
    EXPECT_TRUE(plugin->RunMenuCommand(cdServe, "Serve", 0));
    const std::string www = Dir + "/www/";
    ASSERT_EQ(Mappings.size(), 1u);
    // The old mapping for 8000 is handed over with the new one for 9123, so the entry can be
    // replaced. Both point to the same www folder; only the port differs.
    EXPECT_EQ(Mappings[0], "http://localhost:8000/browser/www/=" + www + " -> http://localhost:" + typed +
                               "/browser/www/=" + www);
    EXPECT_EQ(plugin->ServePort, typed);
    EXPECT_EQ(CordovaSettings().CordovaPort, typed);
    ASSERT_EQ(Batches.size(), 1u);
    ASSERT_EQ(Batches[0].size(), 2u);
    EXPECT_EQ(Batches[0][0], "echo 'Use Run-Refresh(Shift+F9) to rebuild platform and reload browser'");
    EXPECT_EQ(Batches[0][1], Tool() + " 'serve' '" + typed + "'");

    // Trailing text, a number below the range, one above it, and a blank inside. Each is refused
    // with a message quoting the text as typed.
    for (const std::string& bad : {"91x", "0", "70000", "80 80"}) {
        answer = bad;
        Errors.clear();
        EXPECT_FALSE(plugin->RunMenuCommand(cdServe, "Serve", 0)) << bad;
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_EQ(Errors[0], "\"" + bad + "\" is not a valid port");
    }
    // The counts are still those of the valid run, which shows that the port is checked before a
    // mapping is registered or a batch is started.
    EXPECT_EQ(Mappings.size(), 1u) << "nothing registered";
    EXPECT_EQ(plugin->ServePort, typed);
    EXPECT_EQ(CordovaSettings().CordovaPort, typed);
    EXPECT_EQ(Batches.size(), 1u) << "nothing run";
}

// Checks what the plug-in writes to and reads from the project's settings, then the values in
// which the PhoneGap variant differs. The inner block ends the first plug-in before its project is
// freed.
TEST_F(CordovaPluginTest, SettingsAndThePhonegapFamily) {
    {
        auto plugin = Make();
        plugin->ServePort = "8000";
        plugin->SetPlatforms({});
        TJSONConfig config;
        plugin->SaveToConfig(config);
        // "none" is the fallback for a missing entry, so getting it back proves that nothing was
        // written. The same goes for the platforms array, which must not even exist when the list
        // is empty.
        EXPECT_EQ(config.ReadString("ServerPort", "none"), "none") << "the default port is not written";
        EXPECT_FALSE(config.OpenArray("platforms", false));
        plugin->ServePort = "8100";
        plugin->SetPlatforms({"browser 7.0.0"});
        plugin->SaveToConfig(config);
        EXPECT_EQ(config.ReadString("ServerPort", ""), "8100");
        std::vector<std::string> platforms;
        ASSERT_TRUE(config.OpenArray("platforms", false));
        ASSERT_TRUE(config.ReadArrayStrings(platforms));
        EXPECT_EQ(platforms, std::vector<std::string>{"browser 7.0.0"});
        // Loading rewrites the debugger's run commands.
        TJSONConfig loaded;
        loaded.WriteString("ServerPort", "8200");
        loaded.OpenArray("platforms", true);
        loaded.AddArrayStrings({"android 12.0.0", "browser 7.0.0"});
        plugin->LoadFromConfig(loaded);
        EXPECT_EQ(plugin->ServePort, "8200");
        // No listing is run here: the captions come straight from the loaded platforms, so the run
        // commands are available before the tool has answered.
        EXPECT_EQ(RunCaptions(*plugin),
                  (std::vector<std::string>{"0 Cordova android 12.0.0", "1 Cordova browser 7.0.0"}));
    }
    FreeActiveProject();
    OpenProject();
    TIsolatedUser::WriteFile(User.Bin + "/phonegap", "#!/bin/sh\necho \"$*\" >> '" + State + "/phonegap.log'\n", 0755);
    auto phonegap = Make(true);
    ASSERT_TRUE(Host.Root());
    EXPECT_EQ(Host.Root()->Caption(), "Phonegap");
    EXPECT_EQ(phonegap->GetDefaultServePort(), "3000");
    EXPECT_EQ(phonegap->ServePort, "3000");
    EXPECT_EQ(phonegap->ServeFormat(0), "serve --port %s");
    EXPECT_EQ(phonegap->ServeFormat(1), "serve --port %s --no-autoreload");
    // Unlike Cordova's mapping, this one has no "browser/www" part: the server's root itself
    // stands for the www folder.
    EXPECT_EQ(phonegap->ServerMapping("3000"), "http://localhost:3000/=" + Dir + "/www/");
    const std::vector<std::string> captions = Host.Root()->Captions();
    EXPECT_EQ(captions[captions.size() - 2], "Cordova Documentation");
    EXPECT_EQ(captions.back(), "PhoneGap Documentation");
    EXPECT_TRUE(phonegap->CheckTool(true));
    EXPECT_EQ(phonegap->ToolPath, User.Bin + "/phonegap");
}

TEST_F(CordovaPluginTest, PhonegapWizardRunsItsOwnToolAsTheGenerator) {
    // The stand-in generator: each argument in brackets, its version, and a project made by "create".
    TIsolatedUser::WriteFile(User.Bin + "/phonegap",
                             "#!/bin/sh\n"
                             "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + State + "/phonegap.log'\n"
                             "echo >> '" + State + "/phonegap.log'\n"
                             "case \"$1 $2\" in\n"
                             "  '-v ') echo 'A notice line'; echo '9.0.0+cordova.9.0.0' ;;\n"
                             "  '-d create') mkdir -p \"$3/www\" && echo \"<widget id='$4'/>\" > \"$3/config.xml\"\n"
                             "     echo 'Creating a new phonegap project.' ;;\n"
                             "esac\n",
                             0755);
    const std::string folder = Dir + "/Gap";
    ForceDirs(folder);
    std::vector<TPackageDialogRow> rows;
    std::string caption;
    PluginUiHooks().EditValueList = [&](const std::string& c, const std::vector<TPackageDialogRow>& r,
                                        std::vector<std::string>& values, int, const std::string&) {
        caption = c;
        rows = r;
        // Accepts the offered rows unchanged, so the arguments recorded by the generator are the
        // wizard's own defaults.
        for (const TPackageDialogRow& row : r) values.push_back(row.Value);
        return true;
    };
    TPhoneGapWizard wizard("Phonegap", folder + "/Gap.prj", folder);
    wizard.ProjectName = "My Gap";
    std::string json;
    ASSERT_TRUE(wizard.BuildProjectJson(json)) << OutputText();
    EXPECT_EQ(wizard.ToolPath, User.Bin + "/phonegap");
    EXPECT_EQ(caption, "Phonegap Project");
    ASSERT_EQ(rows.size(), 3u);
    // The notice printed before the version is skipped, and the whole version text is kept, with
    // the part after "+".
    EXPECT_EQ(rows[0].Value, "9.0.0+cordova.9.0.0") << "the generator's version";
    EXPECT_EQ(rows[1].Value, "com.example.MyGap");
    // The brackets show where each argument begins and ends: "My Gap" arrives as one argument, and
    // its blank is dropped only in the id. The folder is passed by name alone, so the generator
    // has to run in the parent folder for config.xml to land where it is looked for below.
    EXPECT_EQ(TIsolatedUser::ReadFile(State + "/phonegap.log"),
              "[-v]\n[-d][create][Gap][com.example.MyGap][My Gap]\n");
    // The cordova tool may be called for other things, but no call of it may create the project.
    for (const std::string& call : Calls()) EXPECT_EQ(call.find("create"), std::string::npos) << call;
    EXPECT_NE(TIsolatedUser::ReadFile(folder + "/config.xml").find("com.example.MyGap"), std::string::npos);
    EXPECT_TRUE(OutputHas("Creating a new phonegap project.")) << OutputText();
    EXPECT_TRUE(OutputHas("Creating project: OK")) << OutputText();
    EXPECT_NE(json.find(R"("pluginInfo":{"Phonegap":{}})"), std::string::npos) << json;
}

// Sends the settings through the application's load and save events with a real ini file,
// including a prefix without its dot and a port that is no number.
TEST_F(CordovaPluginTest, FamilySettingsReadAndWritten) {
    TIniFileUTF8 ini(User.Tmp.Path() + "/settings.ini");
    ini.WriteString("Cordova", "Id", "org.sample");
    ini.WriteString("Cordova", "ServePort", "8123");
    ini.WriteString("Phonegap", "ServePort", "oops");
    RegisterCordovaProjects();
    FireAppEvent(AppEventSettingsLoaded, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(CordovaSettings().IdPrefix, "org.sample.") << "a \".\" is appended";
    EXPECT_EQ(CordovaSettings().CordovaPort, "8123");
    EXPECT_EQ(CordovaSettings().PhonegapPort, "3000") << "a setting that is no port is not taken";
    // Changed between the two events, so that the value found in the file can only come from the
    // save.
    CordovaSettings().PhonegapPort = "3100";
    FireAppEvent(AppEventSettingsSaved, static_cast<IFPIniFileUTF8*>(&ini));
    EXPECT_EQ(ini.ReadString("Phonegap", "ServePort", ""), "3100");
    EXPECT_EQ(ini.ReadString("Cordova", "Id", ""), "org.sample.");
}

// A process that has ended, a zombie waiting for its parent's wait included.
static bool ProcessGone(pid_t pid) {
    // Signal 0 is not delivered; the call only tells whether the process can be signalled. It
    // still succeeds for a zombie, hence the look at its state below.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold blanks or parentheses, so the search is for the last
    // one. In "123 (sh) Z 1" the state letter stands two places after it. A file that can no
    // longer be read gives an empty line, which counts as gone.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || line.substr(paren + 2, 1) == "Z";
}

// Closes the plug-in while its listing hangs, and checks that closing is quick and that neither
// the tool nor the process it started is left behind.
TEST_F(CordovaPluginTest, ClosingDuringAListingThatNeverEndsEndsTheToolAndItsChild) {
    // The tool's listing never answers; it waits on a child of its own.
    TIsolatedUser::WriteFile(User.Bin + "/cordova",
                             "#!/bin/sh\n"
                             "case \"$1 $2\" in\n"
                             "  'platform ls') echo $$ > '" + State + "/tool.pid'; sleep 600 & "
                             "echo $! > '" + State + "/child.pid'; wait ;;\n"
                             "esac\n",
                             0755);
    // Made directly and not through Make, which would wait for this listing to end.
    auto plugin = std::make_unique<TCordovaPlugin>("Cordova", Active().get(), false, true);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(State + "/child.pid"); }, 20000));
    EXPECT_TRUE(plugin->ListingPlatforms());
    const pid_t tool = std::stoi(TIsolatedUser::ReadFile(State + "/tool.pid"));
    const pid_t child = std::stoi(TIsolatedUser::ReadFile(State + "/child.pid"));
    const auto start = std::chrono::steady_clock::now();
    // The plug-in goes before the project it refers to. Its end must stop the listing, not wait
    // for it: the child sleeps for 600 seconds, while the limit below is two.
    plugin.reset();
    FreeActiveProject();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Both processes are checked because ending only the shell would leave its sleeping child
    // running. The wait allows for the moment between the signal and the end of a process.
    EXPECT_TRUE(PumpUntil([&] { return ProcessGone(tool) && ProcessGone(child); }, 2000))
        << "the listing's process group is left running";
}

// A debugger cannot exist without its plug-in: the constructor itself must throw, and FAIL is
// reached only when it does not.
TEST_F(CordovaPluginTest, DebuggerNeedsItsPlugin) {
    try {
        TCordovaDebugger debugger(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TCordovaDebugger.Create(): Plugin = nil");
    }
}

}  // namespace orvik
