// The real program offscreen on a cache of definition files that an earlier start filled: a start
// without a script never starts the parser's tool process (none in its process tree until it has
// settled), a start with a script does. Each start has a HOME of its own; the cache is shared.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/process.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processes started from Pid and from theirs.
void Descendants(const std::string& pid, std::vector<std::string>& out) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + pid + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (std::string child; children >> child;) {
            out.push_back(child);
            Descendants(child, out);
        }
    }
}

// Whether Pid's command line holds the tool process's switch.
bool IsToolProcess(const std::string& pid) {
    std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(f, arg, '\0'))
        if (arg == "-ipc") return true;
    return false;
}

// Whether Pid runs npm (its script under node, or npm itself).
bool IsNpmProcess(const std::string& pid) {
    std::ifstream f("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(f, arg, '\0'))
        if (arg == "npm" || arg.rfind("npm ", 0) == 0 ||  // npm names itself by its command
            (arg.size() > 4 && arg.compare(arg.size() - 4, 4, "/npm") == 0))
            return true;
    return false;
}

// The CPU time of Pid and of the children it has waited for, in clock ticks; -1 once it is gone.
long long CpuTicks(const std::string& pid) {
    std::ifstream f("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long sum = 0;
    // Fields from the state (3rd) on: utime is the 14th, stime, cutime, cstime follow.
    for (int i = 3; i <= 17 && rest >> field; ++i)
        if (i >= 14) sum += std::stoll(field);
    return sum;
}

class ParserToolProcessTreeTest : public ::testing::Test {
protected:
    // One start of the program with Args, its HOME of its own (Name) and the shared cache.
    TProcessHandle Start(const std::string& name, std::vector<std::string> args) {
        const std::string home = User.Tmp.Path() + "/" + name;
        const std::string runtime = home + "/run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        TSpawnOptions o;
        o.Program = ORVIK_PROGRAM;
        o.Args = std::move(args);
        o.Env = {"HOME=" + home,          "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                 "XDG_RUNTIME_DIR=" + runtime, "XDG_CACHE_HOME=" + Cache(),     "TMPDIR=" + runtime,
                 "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
        std::string error;
        TProcessHandle p = SpawnProcess(o, &error);
        EXPECT_TRUE(p) << error;
        if (p) Started.push_back(p);
        return p;
    }
    void TearDown() override {
        for (const TProcessHandle& p : Started)
            if (p->IsRunning()) {
                ::kill(p->Pid(), SIGKILL);
                p->Wait(10000);
            }
    }
    std::string Cache() const { return User.Tmp.Path() + "/cache"; }
    // Watches P's process tree until the tree has been quiet (under a tenth of a core) for two
    // seconds, at least four seconds after P's start, or until Until says so; false when neither
    // came within the limit. Tool is set when a tool process was seen in the tree.
    bool Watch(const TProcessHandle& p, bool& tool, const std::function<bool()>& until = nullptr) {
        const std::string pid = std::to_string(p->Pid());
        const auto start = Clock::now(), deadline = start + std::chrono::seconds(180);
        auto quietSince = start, lastSample = start;
        long long lastCpu = 0;
        tool = false;
        Npm = false;
        while (Clock::now() < deadline && p->IsRunning()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::vector<std::string> tree;
            Descendants(pid, tree);
            long long cpu = CpuTicks(pid);
            for (const std::string& child : tree) {
                tool = tool || IsToolProcess(child);
                Npm = Npm || IsNpmProcess(child);
                cpu += std::max(0LL, CpuTicks(child));
            }
            if (until && until()) return true;
            const auto now = Clock::now();
            if (now - lastSample < std::chrono::milliseconds(500)) continue;
            // Ticks are hundredths of a second: over 5 in half a second is over a tenth of a core.
            if (cpu - lastCpu > 5) quietSince = now;
            lastCpu = cpu;
            lastSample = now;
            if (!until && now - start >= std::chrono::seconds(4) && now - quietSince >= std::chrono::seconds(2))
                return true;
        }
        return false;
    }
    // Ends P as a log-off does.
    static void End(const TProcessHandle& p) {
        ::kill(p->Pid(), SIGTERM);
        if (!p->Wait(60000)) {
            ::kill(p->Pid(), SIGKILL);
            p->Wait(10000);
        }
    }
    std::set<std::string> CacheEntries() const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Cache() + "/orvik", ec)) names.insert(e.path().filename().string());
        return names;
    }

    TIsolatedUser User;
    std::vector<TProcessHandle> Started;
    bool Npm = false;  // an npm run was seen in the tree by the last Watch
};

TEST_F(ParserToolProcessTreeTest, AStartWithoutAScriptLeavesTheToolUnstartedAndAScriptStartsIt) {
    const std::string script = User.Tmp.Path() + "/docs/page.js";
    const std::string text = User.Tmp.Path() + "/docs/notes.txt";
    TIsolatedUser::WriteFile(script, "var n = document.body;\n");
    TIsolatedUser::WriteFile(text, "nothing to parse\n");

    // The first start parses the script and the definition files it needs, and keeps them.
    TProcessHandle first = Start("first", {script});
    ASSERT_TRUE(first);
    bool tool = false;
    ASSERT_TRUE(Watch(first, tool)) << "the first start did not settle";
    EXPECT_TRUE(tool) << "the script was parsed by the tool process";
    End(first);
    const std::set<std::string> kept = CacheEntries();
    ASSERT_GE(kept.size(), 3u) << "the definition files are kept";

    struct Case {
        const char* Name;
        std::vector<std::string> Args;
    };
    for (const Case& c : {Case{"no document", {}}, Case{"a text document", {text}}}) {
        SCOPED_TRACE(c.Name);
        TProcessHandle p = Start(std::string("plain") + std::to_string(c.Args.size()), c.Args);
        ASSERT_TRUE(p);
        ASSERT_TRUE(Watch(p, tool)) << "the start did not settle";
        EXPECT_FALSE(tool) << "no parse needed the tool process";
        EXPECT_TRUE(p->IsRunning());
        End(p);
    }

    // A script's parse starts it, on the same cache.
    TProcessHandle withScript = Start("script", {script});
    ASSERT_TRUE(withScript);
    EXPECT_TRUE(Watch(withScript, tool, [&] { return tool; })) << "no tool process for the script";
    EXPECT_TRUE(tool);
    End(withScript);
    EXPECT_EQ(CacheEntries(), kept) << "every definition file came from the cache";
}

// An empty script, started twice by the same user, who gets the same document back: its parse is
// answered in the window and loads no definition file (nothing asked for them), so the tool
// process runs at neither start; at the second, npm's prefix is the kept one, so npm does not run
// either until the window is idle and has settled.
TEST_F(ParserToolProcessTreeTest, AnEmptyScriptOnAWarmStartRunsNeitherTheToolNorNpm) {
    const std::string empty = User.Tmp.Path() + "/docs/empty.js";
    TIsolatedUser::WriteFile(empty, "");

    TProcessHandle first = Start("user", {empty});
    ASSERT_TRUE(first);
    bool tool = false;
    ASSERT_TRUE(Watch(first, tool)) << "the first start did not settle";
    EXPECT_FALSE(tool) << "the empty script's start loaded the definition files";
    const bool npmAtFirst = Npm;
    End(first);

    TProcessHandle warm = Start("user", {empty});
    ASSERT_TRUE(warm);
    ASSERT_TRUE(Watch(warm, tool)) << "the start did not settle";
    EXPECT_FALSE(tool) << "the empty script started the tool process";
    EXPECT_FALSE(Npm) << "npm ran again (it ran at the first start: " << npmAtFirst << ")";
    EXPECT_TRUE(warm->IsRunning());
    End(warm);
}

}  // namespace
}  // namespace orvik::test
