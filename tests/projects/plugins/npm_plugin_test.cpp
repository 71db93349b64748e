// The shell-command plug-in base and the npm plug-in without a window: menus on the recording
// host, the timer's rules, scripts, yarn mode, the "Init" entries, the package dialog's marking and
// command lines, the debugger states and the definitions check.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "documents/services/services_state.h"
#include "foundation/core/time_compare.h"
#include "foundation/system/runner.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/plugins/package_managers.h"

namespace orvik {

namespace {

// Checks the npm plug-in by what it leaves behind: the menu on a recording host, the entries under
// "Init", the command lines it builds and the messages it prints. A test usually writes
// package.json, opens the project or calls Tick(), and then compares the recorded captions. The
// subclass counts calls and forwards rebuilds and builds to the real plug-in, so the counters do
// not change what those do. Package dialogs are replaced by a hook that returns chosen entries,
// and the Shift key by a flag. TearDown closes the project while the plug-in still exists and
// destroys the plug-in afterwards.
class TCountingNpm : public TNPMPlugin {
public:
    using TNPMPlugin::TNPMPlugin;
    void RebuildMenu() override {
        ++Rebuilds;
        TNPMPlugin::RebuildMenu();
    }
    // Counts without calling the base class, so the step that would run before the definitions
    // check is left out here.
    void BeforeDefinitionsCheck(void*) override { ++Checks; }
    bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) override {
        ++Builds;
        return TNPMPlugin::BuildCommands(command, tag, lines, redirect);
    }
    int Rebuilds = 0;
    int Checks = 0;
    int Builds = 0;
};

// A plug-in class that stands for the Cordova plug-in in the registry.
class TStandInCordova : public TCustomProjectPlugin {
public:
    using TCustomProjectPlugin::TCustomProjectPlugin;
};

// The menu's entries below the scripts, in order; "-" is a separator line.
const std::vector<std::string> kFixed = {"Install...", "Uninstall...", "Update...", "-", "Install", "Update", "-",
                                         "Favourites", "Search", "Documentation"};

// Builds the expected menu for a readable package.json: {"a"} gives "a", "-", "Install..." and so
// on. With no scripts the leading separator still stands.
std::vector<std::string> WithScripts(std::vector<std::string> scripts) {
    scripts.push_back("-");
    scripts.insert(scripts.end(), kFixed.begin(), kFixed.end());
    return scripts;
}

}  // namespace

class NpmPluginTest : public PluginFixture {
protected:
    std::unique_ptr<TCountingNpm> Npm;
    void SetUp() override {
        PluginFixture::SetUp();
        Npm = std::make_unique<TCountingNpm>("Npm", nullptr, false, true);
    }
    void TearDown() override {
        FreeActiveProject();
        Npm.reset();
        PluginFixture::TearDown();
    }
    // Null while the plug-in shows no menu, so tests assert it before they use it.
    TRecordedMenuItem* Root() { return Host.Root(); }
    TRecordedMenuItem* InitItem(const std::string& caption) { return Host.Init.ByCaption(caption); }
};

TEST_F(NpmPluginTest, ScriptsStandInFileOrderAbovePreAndPostLeftOut) {
    // The prefixes count in any letter case and need no matching script: "PREtest" and
    // "PostInstall" go although there is no "test" or "install". The remaining three keep their
    // order in the file.
    Write("package.json", R"({"name":"x","scripts":{"prebuild":"a","build":"b","postbuild":"c","Start":"d",
        "PREtest":"e","PostInstall":"f","lint":"g"}})");
    OpenProject();
    ASSERT_TRUE(Npm->Active);
    ASSERT_TRUE(Root());
    EXPECT_EQ(Root()->Caption(), "Npm");
    EXPECT_EQ(Root()->Captions(), WithScripts({"build", "Start", "lint"}));
    TRecordedMenuItem* build = Root()->ByCaption("build");
    EXPECT_EQ(build->Tag(), DynamicMenuTag);
    EXPECT_TRUE(build->Dynamic());
    EXPECT_EQ(build->Hint(), "Keep SHIFT pressed to redirect output");
    EXPECT_EQ(Root()->ByTag(pmInstallAll)->Hint(), "Install packages according to package.json");
    EXPECT_EQ(Root()->ByTag(pmUpdateAll)->Hint(),
              "Update installed packages to their newest version according to package.json");
}

TEST_F(NpmPluginTest, ConfigurationThatIsNoObjectGivesNoEntries) {
    // An array, text that does not parse and a bare string. In these cases even the separator
    // above the fixed entries is missing, unlike with an empty object.
    for (const char* text : {"[1,2]", "{broken", "\"text\""}) {
        SCOPED_TRACE(text);
        Write("package.json", text);
        OpenProject();
        ASSERT_TRUE(Root());
        EXPECT_EQ(Root()->Captions(), kFixed);
        // Uninstall normally hides a row that the manifest does not name; without a readable
        // object there is nothing to compare with, so the row stays visible.
        std::vector<TPackageDialogRow> rows = {{"a", "--save"}};
        MarkPackageDialogRows(rows, pmUninstall, text);
        EXPECT_FALSE(rows[0].Hidden) << "no dependency filter";
        FreeActiveProject();
    }
}

// A package.json broken while the project is open: the error with its line goes to the status bar
// (the messages window where there is one) once, the scripts stay until the file parses again.
TEST_F(NpmPluginTest, ABrokenPackageJsonIsReportedWithItsLineAndKeepsTheLastScripts) {
    Write("package.json", "{\"scripts\":{\"build\":\"b\",\"lint\":\"l\"}}\n");
    OpenProject();
    ASSERT_TRUE(Root());
    EXPECT_EQ(Root()->Captions(), WithScripts({"build", "lint"}));
    // The colon after "lint" is missing, on the fourth line of the text, which is the line the
    // error must name.
    Write("package.json", "{\n  \"scripts\": {\n    \"build\": \"b\",\n    \"lint\" \"l\"\n  }\n}\n");
    // Called directly, so the test depends neither on a tick nor on a changed file time.
    Npm->RebuildMenu();
    EXPECT_EQ(Root()->Captions(), WithScripts({"build", "lint"})) << "the last good list stays";
    ASSERT_FALSE(Npm->ConfigError.empty());
    EXPECT_NE(Npm->ConfigError.find("line 4"), std::string::npos) << Npm->ConfigError;
    // A file that parses replaces the kept scripts and clears the error.
    Write("package.json", "{\"scripts\":{\"test\":\"t\"}}\n");
    Npm->RebuildMenu();
    EXPECT_EQ(Root()->Captions(), WithScripts({"test"}));
    EXPECT_TRUE(Npm->ConfigError.empty());
}

TEST_F(NpmPluginTest, CordovaNamesAddTheCordovaPluginNotPersisted) {
    // Without the class registered nothing is added.
    Write("package.json", R"({"cordovaPlatforms":["browser"]})");
    OpenProject();
    EXPECT_EQ(Active()->PluginCount(), 0);
    FreeActiveProject();
    // Registered only now, since the part above needs the class to be unknown.
    RegisterProjectPlugin("Cordova", ProjectPluginClass<TStandInCordova>());
    // Three spellings lead to the plug-in: either top-level key, even with an empty array, or
    // "platforms" inside a "cordova" object.
    for (const char* text : {R"({"cordovaPlatforms":["browser"]})", R"({"cordovaPlugins":[]})",
                             R"({"cordova":{"platforms":["browser"]}})"}) {
        SCOPED_TRACE(text);
        Write("package.json", text);
        OpenProject();
        ASSERT_EQ(Active()->PluginCount(), 1);
        EXPECT_TRUE(Active()->HasPlugin(typeid(TStandInCordova)));
        EXPECT_FALSE(Active()->GetPlugin(0)->Persist);
        // A second rebuild finds the plug-in already in the project and must not add another.
        Npm->RebuildMenu();
        EXPECT_EQ(Active()->PluginCount(), 1) << "added once";
        FreeActiveProject();
    }
    // A "cordova" object without platforms is not enough.
    Write("package.json", R"({"cordova":{"name":"x"}})");
    OpenProject();
    EXPECT_EQ(Active()->PluginCount(), 0);
}

TEST_F(NpmPluginTest, TimerShowsAndHidesTheMenuAndRebuildsOncePerTimeChange) {
    // Without package.json there is no menu of the plug-in's own, while its "Init" entries are
    // offered.
    OpenProject();
    EXPECT_FALSE(Npm->Active);
    ASSERT_TRUE(InitItem("Npm"));
    EXPECT_TRUE(InitItem("Npm")->Enabled());
    EXPECT_EQ(InitItem("Npm")->Tag(), InitMenuTag);
    ASSERT_TRUE(InitItem("yarn"));
    EXPECT_EQ(InitItem("yarn")->Tag(), pmYarnInit);

    // The file appears while the project is open; the next tick activates the plug-in, shows the
    // menu and disables the "Init" entry.
    const std::string file = Write("package.json", R"({"scripts":{"a":"x"}})");
    Tick();
    ASSERT_TRUE(Npm->Active);
    ASSERT_TRUE(Root());
    EXPECT_FALSE(InitItem("Npm")->Enabled());
    EXPECT_EQ(Root()->Captions(), WithScripts({"a"}));

    const int before = Npm->Rebuilds;
    Tick();
    EXPECT_EQ(Npm->Rebuilds, before) << "unchanged time";
    Write("package.json", R"({"scripts":{"a":"x","b":"y"}})");
    // Two seconds ahead, as dates count in days. The value is kept as the base for the smaller
    // step below.
    const TDateTime base = GetFileDateTime(file) + 2.0 / 86400;
    SetFileDateTime(file, base);
    // Two ticks after one change: the first rebuilds, the second finds the time already known.
    Tick();
    Tick();
    EXPECT_EQ(Npm->Rebuilds, before + 1);
    EXPECT_EQ(Root()->Captions(), WithScripts({"a", "b"}));
    // A day has 86400000 milliseconds, so this moves the time by half a millisecond, which counts
    // as the same time.
    SetFileDateTime(file, base + 0.5 / 86400000);
    Tick();
    EXPECT_EQ(Npm->Rebuilds, before + 1) << "under a millisecond is no change";

    // Removing the file undoes the activation: the menu goes and the "Init" entry is enabled
    // again.
    ASSERT_TRUE(std::filesystem::remove(file));
    Tick();
    EXPECT_FALSE(Npm->Active);
    EXPECT_EQ(Root(), nullptr);
    EXPECT_TRUE(InitItem("Npm")->Enabled());
}

TEST_F(NpmPluginTest, YarnLockSwitchesTheMenuAndBackAtTheNextTick) {
    Write("package.json", "{}");
    // The mere presence of yarn.lock selects mode 2; its content is empty here.
    const std::string lock = Write("yarn.lock", "");
    OpenProject();
    ASSERT_TRUE(Root());
    EXPECT_EQ(Npm->Mode, 2);
    EXPECT_EQ(Root()->Caption(), "yarn");
    // The brackets mark a hidden item, which agrees with the Visible() check below. The first
    // separator is there because package.json has no scripts.
    EXPECT_EQ(Root()->Captions(), (std::vector<std::string>{"-", "Add...", "Remove...", "[Update...]", "-", "Install",
                                                             "Upgrade", "-", "Favourites", "Search", "Documentation"}));
    EXPECT_EQ(Root()->ByTag(pmInstall)->Caption(), "Add...");
    EXPECT_EQ(Root()->ByTag(pmUninstall)->Caption(), "Remove...");
    EXPECT_EQ(Root()->ByTag(pmUpdateAll)->Caption(), "Upgrade");
    EXPECT_FALSE(Root()->ByTag(pmUpdate)->Visible());

    // With the lock gone the same open project returns to mode 1, with npm's captions in place of
    // yarn's.
    ASSERT_TRUE(std::filesystem::remove(lock));
    Tick();
    ASSERT_TRUE(Root());
    EXPECT_EQ(Npm->Mode, 1);
    EXPECT_EQ(Root()->Caption(), "Npm");
    EXPECT_EQ(Root()->Captions(), WithScripts({}));
}

TEST_F(NpmPluginTest, YarnInitMakesPackageJsonAndAnEmptyLock) {
    WriteTemplate("package.json", "{\"name\":\"%ProjectName%\"}");
    OpenProject();
    ASSERT_TRUE(InitItem("yarn"));
    // One click writes both files but opens only package.json. The mode changes at the tick that
    // follows.
    InitItem("yarn")->Click();
    EXPECT_EQ(Read(Dir + "/package.json"), "{\"name\":\"" + Active()->Name + "\"}");
    EXPECT_TRUE(CheckFileExists(Dir + "/yarn.lock"));
    EXPECT_EQ(Read(Dir + "/yarn.lock"), "");
    EXPECT_EQ(Opened, std::vector<std::string>{Dir + "/package.json"});
    Tick();
    EXPECT_EQ(Npm->Mode, 2);
    EXPECT_FALSE(InitItem("yarn")->Enabled());
    EXPECT_FALSE(Npm->CommandRunning) << "the click runs no command";
}

TEST_F(NpmPluginTest, InitEntryTemplateRules) {
    OpenProject();
    ASSERT_TRUE(InitItem("Npm"));
    // No template: an error, nothing opened.
    InitItem("Npm")->Click();
    ASSERT_EQ(Errors.size(), 1u);
    // The path in the message is that of the template in the vendor folder, not of the file to be
    // made in the project.
    EXPECT_EQ(Errors[0], "File or folder \"" + GetVendorCommonFolder() + "package.json\" is not exists");
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(CheckFileExists(Dir + "/package.json"));
    // A template: saved with %ProjectName% expanded, then opened.
    WriteTemplate("package.json", "{\"name\":\"%ProjectName%\"}");
    InitItem("Npm")->Click();
    EXPECT_EQ(Read(Dir + "/package.json"), "{\"name\":\"" + Active()->Name + "\"}");
    EXPECT_EQ(Opened, std::vector<std::string>{Dir + "/package.json"});
    // An existing file only opens.
    Write("package.json", "{\"mine\":1}");
    InitItem("Npm")->Click();
    // The user's content survives although a template exists; the second entry in Opened comes
    // from this click.
    EXPECT_EQ(Read(Dir + "/package.json"), "{\"mine\":1}");
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(NpmPluginTest, InitEntryReportsAFileThatCannotBeWritten) {
    WriteTemplate("package.json", "{}");
    OpenProject();
    // A folder in the file's place: the save fails (the tests run as root, so modes would not stop it).
    ForceDirs(Dir + "/package.json");
    // The error names the target this time, and the file that could not be written is not opened.
    Npm->MenuItemClick(InitItem("Npm"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "\"" + Dir + "/package.json\" write access denied");
    EXPECT_TRUE(Opened.empty());
}

TEST_F(NpmPluginTest, DebuggerStatesOfACommandScript) {
    Write("package.json", "{}");
    OpenProject();
    ASSERT_TRUE(Root());
    TDebuggerStateData state;
    // Raises the event with one reused state record; the checks that follow each call read its
    // effect at once.
    const auto fire = [&](TDebuggerState s) {
        state.State = s;
        FireAppEvent(DebuggerStateEvent(), &state);
    };
    fire(TDebuggerState::Connected);
    EXPECT_TRUE(Root()->Enabled()) << "not while no command runs";
    EXPECT_EQ(IgnoreDepth, 0);
    // Set by hand, so that the states can be played without starting a real command.
    Npm->CommandRunning = true;
    fire(TDebuggerState::Connected);
    EXPECT_FALSE(Root()->Enabled());
    EXPECT_EQ(IgnoreDepth, 1);
    // Stopping already enables the menu and brings the ignore depth back to 0, while the running
    // mark stays until Stopped. Each Connected that raised the depth needs this step to lower it.
    fire(TDebuggerState::Stopping);
    EXPECT_TRUE(Root()->Enabled());
    EXPECT_EQ(IgnoreDepth, 0);
    EXPECT_TRUE(Npm->CommandRunning);
    fire(TDebuggerState::Stopped);
    EXPECT_FALSE(Npm->CommandRunning);
}

TEST_F(NpmPluginTest, PendingCheckRunsOnceForAnotherDocument) {
    Write("package.json", "{}");
    OpenProject();
    ASSERT_TRUE(Npm->ConfigFile);
    const int event = CheckStartedEventId();
    // Makes sure there is a usable event id before the test fires it.
    ASSERT_GT(event, 0);
    std::string config = Dir + "/package.json", other = Dir + "/a.js";
    // The event for package.json itself uses up the pending mark without running the step.
    Npm->SetCheckPending(true);
    FireAppEvent(event, &config);
    EXPECT_EQ(Npm->Checks, 0) << "the configuration file itself";
    EXPECT_FALSE(Npm->CheckPending);
    Npm->SetCheckPending(true);
    FireAppEvent(event, &other);
    // The first event cleared the mark, so this one must not count again.
    FireAppEvent(event, &other);
    EXPECT_EQ(Npm->Checks, 1);
    // Inactive: no configuration file, nothing pending.
    FreeActiveProject();
    // Without a configuration file the request is dropped, not kept for a later project.
    Npm->SetCheckPending(true);
    EXPECT_FALSE(Npm->CheckPending);
}

// A pending step asks the definitions check's next tick for its start event, which the tick
// otherwise skips when it has nothing to parse.
TEST_F(NpmPluginTest, APendingCheckAsksTheNextTickForTheChecksStart) {
    // Reading the flag also clears it. This drops a request left from before the test.
    TakeDefinitionsCheckStartWanted();
    Write("package.json", "{}");
    OpenProject();
    ASSERT_TRUE(Npm->ConfigFile);
    // Opening the project may have asked as well, so the flag is emptied again right before the
    // call under test.
    TakeDefinitionsCheckStartWanted();
    Npm->SetCheckPending(true);
    EXPECT_TRUE(TakeDefinitionsCheckStartWanted());
    EXPECT_FALSE(TakeDefinitionsCheckStartWanted()) << "asked once";
    EXPECT_TRUE(Npm->CheckPending) << "the plugin's own mark stays for the event";
    FreeActiveProject();
    TakeDefinitionsCheckStartWanted();
    Npm->SetCheckPending(true);
    EXPECT_FALSE(TakeDefinitionsCheckStartWanted()) << "nothing pending without a configuration file";
}

TEST_F(NpmPluginTest, MissingToolRunsNothing) {
    // BuildCommands would be reached only after the tool is found, so a count of zero shows that
    // the click ended at the tool lookup.
    struct TMissing : TNpmCommandPlugin {
        using TNpmCommandPlugin::TNpmCommandPlugin;
        bool BuildCommands(const std::string&, int, std::vector<std::string>&, bool&) override {
            ++Builds;
            return false;
        }
        int Builds = 0;
    } plugin("Missing", nullptr, false, true);
    plugin.ToolName = "orvik-no-such-tool";
    OpenProject();
    TRecordedMenuItem item("Run", 5, "", false);
    plugin.MenuItemClick(&item);
    EXPECT_EQ(plugin.Builds, 0);
    EXPECT_TRUE(OutputHas("ERROR")) << OutputText();
}

TEST_F(NpmPluginTest, ScriptLinesWithAndWithoutShift) {
    Write("package.json", R"({"scripts":{"my build":"x"}})");
    OpenProject();
    ASSERT_TRUE(Npm->CheckTool(false));
    std::vector<std::string> lines;
    // Starts as true, so that the false expected below proves the call wrote to it.
    bool redirect = true;
    Shift = false;
    // Without Shift the script is not redirected; with Shift the command line is the same and only
    // the flag differs. The quotes keep "my build" one word for the shell.
    ASSERT_TRUE(Npm->BuildCommands("my build", DynamicMenuTag, lines, redirect));
    EXPECT_FALSE(redirect);
    // The terminal waits for Enter after the script itself: no pause line of its own.
    EXPECT_EQ(lines, std::vector<std::string>{ShellQuote(Npm->ToolPath) + " run 'my build'"});
    lines.clear();
    Shift = true;
    ASSERT_TRUE(Npm->BuildCommands("my build", DynamicMenuTag, lines, redirect));
    EXPECT_TRUE(redirect);
    EXPECT_EQ(lines, std::vector<std::string>{ShellQuote(Npm->ToolPath) + " run 'my build'"});
    lines.clear();
    // A fixed entry passes its command straight to the tool, without the "run" that scripts get.
    ASSERT_TRUE(Npm->BuildCommands("install", pmInstallAll, lines, redirect));
    EXPECT_EQ(lines, std::vector<std::string>{ShellQuote(Npm->ToolPath) + " 'install'"});
}

TEST_F(NpmPluginTest, PackageDialogEntriesBecomeQuotedWords) {
    Write("package.json", "{}");
    OpenProject();
    ASSERT_TRUE(Npm->CheckTool(false));
    // What the dialog returns, whether a command results, and the lines expected from it.
    struct Case {
        std::vector<std::string> Entries;
        bool Result;
        std::vector<std::string> Lines;
    };
    const std::string tool = ShellQuote(Npm->ToolPath);
    // An entry is a name, the first "=", and options. "pkg=--save --tag=x" splits at the first "="
    // and then at the space, so the "=" in "--tag=x" survives. Each entry becomes a line of its
    // own. The name is never split: "x;rm -rf ~" reaches the shell as one quoted word, so its
    // semicolon ends no command. An empty list gives no lines and false.
    const std::vector<Case> cases = {
        {{"pkg=--save --tag=x"}, true, {tool + " 'install' 'pkg' '--save' '--tag=x'"}},
        {{"a=--save", "b="}, true, {tool + " 'install' 'a' '--save'", tool + " 'install' 'b'"}},
        {{"x;rm -rf ~=--save"}, true, {tool + " 'install' 'x;rm -rf ~' '--save'"}},
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        int flags = 0;
        std::string section, newValue, file;
        // Stands in for the dialog and notes what it was called with. It refers to variables of
        // this round, so it has to be replaced before it is called again, as the next round and
        // the part after the loop do.
        PluginUiHooks().EditValueListFile = [&](const std::string& caption, const std::string& fileName,
                                                std::vector<std::string>& lines, int f, const TPackageDialogMark&,
                                                const std::string& s, const std::string& v) {
            EXPECT_EQ(caption, "install");
            file = fileName;
            flags = f;
            section = s;
            newValue = v;
            lines = c.Entries;
            return !lines.empty();
        };
        std::vector<std::string> lines;
        bool redirect = true;
        EXPECT_EQ(Npm->BuildCommands("install", pmInstall, lines, redirect), c.Result);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(flags, 1018);
        EXPECT_EQ(section, "NpmPackages");
        EXPECT_EQ(newValue, "--save");
        EXPECT_EQ(file, GetVendorCommonFolder() + "NpmPackages.txt");
    }
    int flags = 0;
    // Returns false as a dialog without a result would, so BuildCommands must fail too; the flags
    // differ from those of install.
    PluginUiHooks().EditValueListFile = [&](const std::string&, const std::string&, std::vector<std::string>&, int f,
                                            const TPackageDialogMark&, const std::string&, const std::string&) {
        flags = f;
        return false;
    };
    std::vector<std::string> lines;
    bool redirect = true;
    EXPECT_FALSE(Npm->BuildCommands("uninstall", pmUninstall, lines, redirect));
    EXPECT_EQ(flags, 502);
}

// A plain test without the fixture, as the marking works on rows and manifest text alone.
TEST(PackageDialogMarks, FavouritesAgainstTheManifest) {
    struct Case {
        const char* Name;
        // The command's menu tag as a number; going by the cases, 2 is install, 3 uninstall and 5
        // update.
        int Command;
        const char* Manifest;
        // name=value, "*" pinned, "-" hidden
        std::vector<std::string> Expected;
    };
    const std::vector<TPackageDialogRow> favourites = {{"express", "--save"}, {"lodash", "--save"}, {"mocha", "--save-dev"}};
    // Install keeps the favourites visible and pins what the manifest has, adding a missing name
    // at the end. Uninstall and update hide favourites that the manifest lacks and pin nothing.
    // For "jest" in devDependencies, install therefore ends with "*jest=--save-dev" and uninstall
    // with "jest=--save-dev". "chalk" stands in both objects and yields a single row with
    // "--save".
    const std::vector<Case> cases = {
        {"install pins what the project depends on", 2, R"({"dependencies":{"lodash":"^4"}})",
         {"express=--save", "*lodash=--save", "mocha=--save-dev"}},
        {"install adds a devDependency pinned with --save-dev", 2, R"({"devDependencies":{"jest":"^29"}})",
         {"express=--save", "lodash=--save", "mocha=--save-dev", "*jest=--save-dev"}},
        {"uninstall hides the others and shows a devDependency unpinned", 3,
         R"({"dependencies":{"express":"1"},"devDependencies":{"jest":"1"}})",
         {"express=--save", "-lodash=--save", "-mocha=--save-dev", "jest=--save-dev"}},
        {"update hides the others", 5, R"({"dependencies":{"mocha":"1"}})",
         {"-express=--save", "-lodash=--save", "mocha=--save-dev"}},
        {"a name in both objects counts once as a dependency", 2,
         R"({"dependencies":{"chalk":"1"},"devDependencies":{"chalk":"1"}})",
         {"express=--save", "lodash=--save", "mocha=--save-dev", "*chalk=--save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh copy for each case, because the call changes the rows in place and may append to
        // them.
        std::vector<TPackageDialogRow> rows = favourites;
        MarkPackageDialogRows(rows, c.Command, c.Manifest);
        std::vector<std::string> got;
        // Flattens a row to text with its marks in front, so a hidden lodash reads
        // "-lodash=--save" and a mismatch shows all of the row at once.
        for (const auto& r : rows) got.push_back(std::string(r.Pinned ? "*" : "") + (r.Hidden ? "-" : "") + r.Name + "=" + r.Value);
        EXPECT_EQ(got, c.Expected);
    }
}

// Without a run command for command scripts nothing could start the command: the Output window
// says why instead of the click doing nothing.
TEST_F(NpmPluginTest, ACommandThatCannotRunSaysWhy) {
    // Takes the run commands away; the assertion after it confirms that none is left for command
    // scripts, which the rest of the test relies on.
    DebuggerManager().SetCommands(true, TCommandInfoArray());
    ASSERT_FALSE(DebuggerManager().HasRunCommands(kCommandScriptFileType));
    Write("package.json", R"({"scripts":{"build":"x"}})");
    OpenProject();
    ASSERT_TRUE(Npm->CheckTool(false));
    Shift = true;
    // Emptied here so that the message found later must come from the click.
    Output.clear();
    // Looks up the entry without touching a null root, so a missing menu fails the assertion
    // instead of crashing the test.
    TRecordedMenuItem* build = Root() ? Root()->ByCaption("build") : nullptr;
    ASSERT_TRUE(build);
    build->Click();
    EXPECT_TRUE(OutputHas(rsNoCommandScriptRunCommand)) << OutputText();
    EXPECT_FALSE(Npm->CommandRunning);
}

}  // namespace orvik
