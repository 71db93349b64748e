// The Node.js environment with the real node and npm: versions and the per-version folder, the
// node chosen through the debugger, PATH kept sound, programs that print nothing or never end, npm's
// prefix, tools and package installs (npm, and yarn as a recording script).
#include "libmodels/nodejs/node_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <thread>

#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/environment.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// Replaces earlier content, which lets a test rewrite a script or a configuration file in place.
void WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << text;
}
// A file that does not exist reads as an empty string, so a run log nobody has written counts as
// zero runs.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the environment against a private home, data folder and npm prefix, with scripts standing
// in for node, npm or yarn where a test needs a fixed answer. The hooks record output lines and
// count reparse requests. Tests that pick no node of their own need a real node and npm in the
// system folders on PATH.
class NodeEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Tmp.Path() + "/";
        for (const char* d : {"home", "common", "data", "prefix/bin", "proj", "bin2", "silent", "endless"})
            fs::create_directories(Root + d);
        Env.Set("HOME", Root + "home");
        Env.Set("XDG_CONFIG_HOME", Root + "home/.config");
        Env.Set("XDG_DATA_HOME", Root + "data");
        Env.Set("XDG_DATA_DIRS", Root + "common");
        // A fixed PATH keeps the caller's own node installations out, and gives the PATH checks a
        // known start without bin2 or prefix/bin.
        Env.Set("PATH", "/usr/local/bin:/usr/bin:/bin");
        Env.Set("NPM_CONFIG_PREFIX", Root + "prefix");
        // The caches are dropped only after the variables are set; otherwise folders worked out
        // for an earlier test could be used in this one.
        ResetUserDataFolderCache();
        ResetNodeEnvironment();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        NodeEnvironmentHooks().AddOutputLine = [this](const std::string& line) { Lines.push_back(line); };
        NodeEnvironmentHooks().ReparseNodeFiles = [this] { ++Reparses; };
    }
    // The hooks capture this fixture, so they have to be replaced before it is destroyed.
    void TearDown() override {
        ResetNodeEnvironment();
        NodeEnvironmentHooks() = TNodeEnvironmentHooks();
        ResetUserDataFolderCache();
    }
    // Writes an executable shell script. The permissions are set on every call, since a newly
    // written file is not executable.
    void Script(const std::string& path, const std::string& body) {
        WriteFile(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }
    // getenv gives null for an unset variable, and a string must not be built from null.
    std::string Path() { return std::getenv("PATH") ? std::getenv("PATH") : ""; }
    // Colons around both sides make the match cover a whole entry: "/bin" is not found in
    // "/usr/local/bin:/usr/bin", although both entries end in it.
    bool OnPath(const std::string& folder) { return (":" + Path() + ":").find(":" + folder + ":") != std::string::npos; }

    TempDir Tmp;
    TEnvScope Env;
    std::string Root;
    std::vector<std::string> Lines;
    int Reparses = 0;
};

TEST_F(NodeEnvironmentTest, VersionAndPerVersionFolderOfTheRealNode) {
    SetNodeExe(std::string());  // the default node, found on PATH
    std::string exe;
    ASSERT_TRUE(GetNodeExe(exe, false));
    std::string version;
    GetNodeVersionText(version);
    std::smatch m;
    // The two groups catch major and minor: "v20.11.1" gives 20 and 11, which the number getters
    // must return as well.
    ASSERT_TRUE(std::regex_match(version, m, std::regex(R"(v(\d+)\.(\d+)\.\d+)"))) << version;
    EXPECT_EQ(GetNodeMajorVersion(), std::stoi(m[1]));
    EXPECT_EQ(GetNodeMinorVersion(), std::stoi(m[2]));
    std::string data, folder;
    GetNodeDataFolder(data);
    // rfind from position 0 is a prefix test: the data folder must lie inside the test's tree.
    EXPECT_EQ(data.rfind(Root, 0), 0u) << data;
    GetNodeVersionDataFolder(folder);
    EXPECT_EQ(folder, data + version + "/");
    std::string of;
    // Asking for the folder by program path must agree with asking for the current node, as exe is
    // that node.
    GetNodeVersionDataFolderOf(exe, of);
    EXPECT_EQ(of, folder);
}

TEST_F(NodeEnvironmentTest, WithoutNodeOnPathNothingIsConfigured) {
    // With an empty PATH the default search has nowhere to find node. The calls below must then
    // give empty strings and zero instead of an older answer.
    Env.Set("PATH", "");
    SetNodeExe(std::string());
    std::string exe, folder;
    EXPECT_FALSE(GetNodeExe(exe, false));
    EXPECT_EQ(exe, "");
    GetNodeVersionDataFolder(folder);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(GetNodeMajorVersion(), 0);
}

TEST_F(NodeEnvironmentTest, NodeChosenThroughTheDebuggerKeepsPathSound) {
    SetNodeExe("/usr/bin/node");
    std::string version;
    GetNodeVersionText(version);
    ASSERT_FALSE(version.empty());
    // The link runs the same program from another folder, so the first switch below changes the
    // path and PATH but not the version.
    fs::create_symlink("/usr/bin/node", Root + "bin2/node");
    const int before = Reparses;
    // Run-only choices and other debuggers change nothing.
    NodeFromDebuggerChoice("nodejs_8", true, 11, Root + "bin2/node");
    // The right path with the wrong debugger. Together with the call before it, which differs from
    // the accepted one only in the flag, it shows that both conditions count.
    NodeFromDebuggerChoice("python", false, 11, Root + "bin2/node");
    std::string exe;
    GetNodeExe(exe, false);
    EXPECT_EQ(exe, "/usr/bin/node");
    NodeFromDebuggerChoice("nodejs_8", false, 11, Root + "bin2/node");
    GetNodeExe(exe, false);
    EXPECT_EQ(exe, Root + "bin2/node");
    EXPECT_TRUE(OnPath(Root + "bin2"));
    EXPECT_TRUE(OnPath("/usr/bin")) << "the old node's folder was not put there by the environment";
    // Compared with the count taken before the switch, because setting the first node may already
    // have asked for a reparse.
    EXPECT_GT(Reparses, before);
    // Choosing the system node again takes away only the folder the environment added.
    NodeFromDebuggerChoice("nodejs_1", false, 11, "/usr/bin/node");
    EXPECT_FALSE(OnPath(Root + "bin2"));
    // /usr/bin was on PATH from the start. Removing it along with the old choice would take the
    // system's programs away from everything started later.
    EXPECT_TRUE(OnPath("/usr/bin"));
    // A node of another version: the cached version and its folder are read anew.
    Script(Root + "bin3/node", "echo v9.8.7\n");
    // This script prints v9.8.7 whatever its arguments, so a version left over from the previous
    // node would show up below.
    NodeFromDebuggerChoice("nodejs_1", false, 11, Root + "bin3/node");
    GetNodeVersionText(version);
    EXPECT_EQ(version, "v9.8.7");
    EXPECT_EQ(GetNodeMajorVersion(), 9);
    std::string data, folder;
    GetNodeDataFolder(data);
    GetNodeVersionDataFolder(folder);
    EXPECT_EQ(folder, data + "v9.8.7/");
}

TEST_F(NodeEnvironmentTest, ProgramsThatPrintNothingOrNeverEnd) {
    Script(Root + "silent/node", "exit 0\n");
    std::string version;
    // Starting from 7 proves that the call writes the zero itself; with 0 a call that left the
    // variable alone would pass.
    int major = 7, minor = 7;
    GetNodeVersionOf(Root + "silent/node", version, major, minor);
    EXPECT_EQ(version, "");
    EXPECT_EQ(major, 0);
    // The same silent program, now as the configured node: the cached getters must cope with an
    // empty answer too.
    SetNodeExe(Root + "silent/node");
    GetNodeVersionText(version);
    EXPECT_EQ(version, "");
    EXPECT_EQ(GetNodeMajorVersion(), 0);
    // A configured program that never ends is given up (and killed) instead of hanging the caller.
    Script(Root + "endless/node", "exec sleep 60\n");
    // exec turns the shell into sleep itself, so ending the started process leaves no child
    // behind. Without a time limit this call would wait the full 60 seconds.
    SetNodeExe(Root + "endless/node");
    GetNodeVersionText(version);
    EXPECT_EQ(version, "");
}

// Two asking at once (the start's look-ahead and the timer's first tick): npm runs once.
TEST_F(NodeEnvironmentTest, NpmPrefixAskedTwiceAtOnceRunsNpmOnce) {
    // The final exit 0 is needed: for arguments other than -v the test in brackets fails, and its
    // status would otherwise become the script's.
    Script(Root + "bin2/node", "[ \"$1\" = -v ] && echo v20.0.0\nexit 0\n");
    // The run is logged before the sleep, and the sleep keeps the first run open long enough for
    // the other thread to ask meanwhile.
    Script(Root + "bin2/npm", "echo run >> '" + Root + "npm-runs.txt'\nsleep 0.3\necho '" + Root + "prefix'\n");
    SetNodeExe(Root + "bin2/node");
    std::string first, second;
    std::thread other([&] { GetNpmPrefix(second); });
    GetNpmPrefix(first);
    // second is written by the other thread and may be read only after the join.
    other.join();
    EXPECT_EQ(first, Root + "prefix/");
    EXPECT_EQ(second, Root + "prefix/");
    // Two runs would have left "run\nrun\n".
    EXPECT_EQ(ReadFile(Root + "npm-runs.txt"), "run\n");
}

// npm's answer for its prefix is kept in the cache folder: a later run (here the environment
// reset) takes it without running npm until npm, its configuration or the prefix changes; a
// damaged entry is asked again.
TEST_F(NodeEnvironmentTest, NpmsPrefixIsKeptBetweenRunsUntilWhatItDependsOnChanges) {
    // Puts the kept answers inside the tree, where they start out absent and can be damaged on
    // purpose below.
    Env.Set("XDG_CACHE_HOME", Root + "cache");
    fs::create_directories(Root + "prefix2");
    Script(Root + "bin2/node", "[ \"$1\" = -v ] && echo v20.0.0\nexit 0\n");
    // Rewrites the script with another answer; the log is appended to, so it goes on counting over
    // the rewrites.
    const auto npm = [&](const std::string& prefix) {
        Script(Root + "bin2/npm", "echo run >> '" + Root + "npm-runs.txt'\necho '" + Root + prefix + "'\n");
    };
    npm("prefix");
    int runs = 0;
    // Plays one program start: what is held in memory is dropped, the same node is set and the
    // prefix asked for. runs then holds the total since the test began, one log line for each run
    // of npm.
    const auto start = [&](const std::string& want) {
        ResetNodeEnvironment();
        SetNodeExe(Root + "bin2/node");
        std::string prefix;
        EXPECT_TRUE(GetNpmPrefix(prefix));
        EXPECT_EQ(prefix, Root + want + "/");
        const std::string log = ReadFile(Root + "npm-runs.txt");
        runs = int(std::count(log.begin(), log.end(), '\n'));
    };
    start("prefix");
    EXPECT_EQ(runs, 1);
    start("prefix");
    EXPECT_EQ(runs, 1) << "the kept answer was not taken";

    // The changes build on one another, so their order matters: once npm answers prefix2, the
    // later rows expect that. The first row still expects "prefix", because the script does not
    // read .npmrc; there only the renewed asking is checked.
    struct Change {
        const char* Name;
        std::function<void()> Make;
        const char* Prefix;
    } changes[] = {
        {"the user's .npmrc", [&] { WriteFile(Root + "home/.npmrc", "prefix=" + Root + "prefix2\n"); }, "prefix"},
        {"npm itself", [&] { npm("prefix2"); }, "prefix2"},
        {"the global npmrc under the prefix", [&] { WriteFile(Root + "prefix2/etc/npmrc", "\n"); }, "prefix2"},
        {"the prefix variable", [&] { Env.Set("NPM_CONFIG_PREFIX", Root + "prefix2"); }, "prefix2"},
        {"a damaged entry", [&] { WriteFile(Root + "cache/orvik/npm-prefix", "12\ngarbage"); }, "prefix2"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        const int before = runs;
        c.Make();
        start(c.Prefix);
        // One more run after the change, then none at the second start: an entry that is never
        // accepted again would fail the second check, one that is never doubted the first.
        EXPECT_EQ(runs, before + 1) << "npm was not asked again";
        start(c.Prefix);
        EXPECT_EQ(runs, before + 1) << "the new answer was not kept";
    }
}

// node's answer for its version is kept in the cache folder beside npm's prefix: a later run takes
// it without running node until the program file, or the file a link to it leads to, changes; a
// damaged entry is asked again.
TEST_F(NodeEnvironmentTest, NodesVersionIsKeptBetweenRunsUntilTheProgramChanges) {
    Env.Set("XDG_CACHE_HOME", Root + "cache");
    // Logs each start of the script, with or without -v, so a run of node for another purpose
    // would be counted as well.
    const auto node = [&](const std::string& path, const std::string& version) {
        Script(path, "echo run >> '" + Root + "node-runs.txt'\n[ \"$1\" = -v ] && echo " + version + "\nexit 0\n");
    };
    node(Root + "bin2/node-real", "v20.1.2");
    // The configured path is a link, so the kept answer has to depend on the file behind it as
    // well as on the link.
    fs::create_symlink(Root + "bin2/node-real", Root + "bin2/node");
    int runs = 0;
    // Plays one program start, as in the npm test, and leaves the total number of node runs in
    // runs.
    const auto start = [&](const std::string& want) {
        ResetNodeEnvironment();
        SetNodeExe(Root + "bin2/node");
        std::string version;
        GetNodeVersionText(version);
        EXPECT_EQ(version, want);
        const std::string log = ReadFile(Root + "node-runs.txt");
        runs = int(std::count(log.begin(), log.end(), '\n'));
    };
    start("v20.1.2");
    EXPECT_EQ(runs, 1);
    start("v20.1.2");
    EXPECT_EQ(runs, 1) << "the kept answer was not taken";
    // The numbers must also come out right when the version was taken from the cache: v20.1.2
    // gives 20 and 1.
    EXPECT_EQ(GetNodeMajorVersion(), 20);
    EXPECT_EQ(GetNodeMinorVersion(), 1);

    // Each row starts from the state the row before left behind. The damaged entry therefore
    // expects v22.3.4, the version of the program the link leads to by then.
    struct Change {
        const char* Name;
        std::function<void()> Make;
        const char* Version;
    } changes[] = {
        {"the program the link leads to", [&] { node(Root + "bin2/node-real", "v21.10.0"); }, "v21.10.0"},
        {"the link, to another program",
         [&] {
             node(Root + "bin2/node-other", "v22.3.4");
             // The old link has to go first, as creating a link fails when the name is taken.
             fs::remove(Root + "bin2/node");
             fs::create_symlink(Root + "bin2/node-other", Root + "bin2/node");
         },
         "v22.3.4"},
        {"a damaged entry", [&] { WriteFile(Root + "cache/orvik/node-version", "40\ngarbage"); }, "v22.3.4"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        const int before = runs;
        c.Make();
        start(c.Version);
        EXPECT_EQ(runs, before + 1) << "node was not asked again";
        start(c.Version);
        EXPECT_EQ(runs, before + 1) << "the new answer was not kept";
    }
}

TEST_F(NodeEnvironmentTest, NpmPrefixToolsAndMessages) {
    // Sets the stored value through the settings call, not through Env; the timer checks below
    // change and watch this value.
    ASSERT_TRUE(SetRegistryEnvVar("NPM_CONFIG_PREFIX", Root + "prefix", false, false));
    SetNodeExe(std::string());
    std::string prefix;
    ASSERT_TRUE(GetNpmPrefix(prefix));
    EXPECT_EQ(prefix, Root + "prefix/");
    // The stored value changes: npm runs again once the countdown has passed.
    fs::create_directories(Root + "prefix2");
    ASSERT_TRUE(SetRegistryEnvVar("NPM_CONFIG_PREFIX", Root + "prefix2", false, false));
    // The first tick after the reset checks at once and starts the countdown.
    NodeEnvironmentTimerTick(100);
    GetNpmPrefix(prefix);
    EXPECT_EQ(prefix, Root + "prefix2/");
    NodeEnvironmentTimerTick(100);  // within the 5000 ms: nothing checked
    ASSERT_TRUE(SetRegistryEnvVar("NPM_CONFIG_PREFIX", Root + "prefix", false, false));
    // Only 200 of the 5000 ms have passed since the check, so the prefix stays prefix2 although
    // the stored value is already back to the old one.
    NodeEnvironmentTimerTick(100);
    GetNpmPrefix(prefix);
    EXPECT_EQ(prefix, Root + "prefix2/");
    // This single tick covers the rest of the countdown, and the change made earlier is noticed
    // now.
    NodeEnvironmentTimerTick(5000);
    GetNpmPrefix(prefix);
    EXPECT_EQ(prefix, Root + "prefix/");

    std::string tool;
    EXPECT_FALSE(FindOrInstallNpmTool("orvik-no-such-tool", tool, false));
    // SetUp's PATH lacks this folder, so the environment has added it, even though the tool was
    // not found.
    EXPECT_TRUE(OnPath(Root + "prefix/bin"));
    // A tool in the project's own node_modules/.bin is enough; nothing of that name is in the
    // global prefix.
    Script(Root + "proj/node_modules/.bin/mytool", "exit 0\n");
    EXPECT_TRUE(FindLocalOrGlobalNpmTool(Root + "proj", "mytool", tool, false));
    EXPECT_EQ(tool, Root + "proj/node_modules/.bin/mytool");
    std::string error;
    EXPECT_TRUE(CheckNpmTool(Root + "proj", "mytool", error));
    EXPECT_FALSE(CheckNpmTool(Root + "proj", "othertool", error));
    EXPECT_EQ(error, "NodeJs package \"othertool\" is not installed");
    ResetNodeEnvironment();
    Env.Set("PATH", "");
    SetNodeExe(std::string());
    // mytool still lies in the project, so the changed message comes from the missing node, which
    // is reported ahead of the tool.
    EXPECT_FALSE(CheckNpmTool(Root + "proj", "mytool", error));
    EXPECT_EQ(error, "NodeJs is not installed");
}

TEST_F(NodeEnvironmentTest, InstallingPackagesIntoAProject) {
    SetNodeExe(std::string());
    // A package folder of the test, installed with the real npm (no network needed).
    fs::create_directories(Root + "pkgsrc");
    WriteFile(Root + "pkgsrc/package.json", "{\"name\":\"localpkg\",\"version\":\"1.0.0\"}\n");
    WriteFile(Root + "proj/package.json", "{\"name\":\"proj\",\"version\":\"1.0.0\"}\n");
    // The first argument is the package's name, the second what to install, here a folder; the
    // messages show the second.
    EXPECT_TRUE(InstallNpmPackage("localpkg", Root + "pkgsrc", Root + "proj"));
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.front(), "Installing " + Root + "pkgsrc (need internet connection) ...");
    // The assertion above guards back(). The line also has to be at least four characters long, or
    // the subtraction would wrap round and substr throw.
    EXPECT_EQ(Lines.back().substr(Lines.back().size() - 4), ": OK") << Lines.back();
    // A failing install ends "ERROR".
    Lines.clear();
    EXPECT_FALSE(InstallNpmPackage("missingpkg", Root + "no-such-folder", Root + "proj"));
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(Lines.back().substr(Lines.back().size() - 7), ": ERROR") << Lines.back();
    // With yarn.lock and yarn in the prefix, yarn gets "add" and the package as one argument.
    Script(Root + "prefix/bin/yarn", "for a in \"$@\"; do echo \"$a\" >> \"" + Root + "yarn-args.txt\"; done\nmkdir -p node_modules/ypkg\n");
    // The arguments are logged one to a line. node_modules is made relative to the working folder,
    // which therefore has to be the project for the package to turn up there.
    WriteFile(Root + "proj/yarn.lock", "");
    // The space, the semicolon and the $( ) would each take effect if the command passed through a
    // shell unquoted: the text would split, and touch would create the file pwned.
    EXPECT_TRUE(InstallNpmPackage("ypkg", "y pkg;$(touch " + Root + "pwned)", Root + "proj"));
    // Exactly two lines: "add", and the package text unchanged. The script prints its argument
    // without expanding it again, so the log shows what was really passed.
    EXPECT_EQ(ReadFile(Root + "yarn-args.txt"), "add\ny pkg;$(touch " + Root + "pwned)\n");
    EXPECT_FALSE(fs::exists(Root + "pwned"));
}

}  // namespace
}  // namespace orvik
