// The real program with its main window: a start with a document and "-close" ends cleanly and
// leaves the document in the main settings file's "OpenFiles"; a closing primary hands nothing to
// an extra window, so a later start becomes the primary.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/system/process.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

TProcessHandle Start(const TIsolatedUser& user, const std::string& runtime, std::vector<std::string> args) {
    TSpawnOptions o;
    o.Program = ORVIK_PROGRAM;
    o.Args = std::move(args);
    o.Env = {"HOME=" + user.Home, "XDG_CONFIG_HOME=" + user.ConfigHome, "XDG_DATA_HOME=" + user.DataHome,
             "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + runtime};
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    EXPECT_TRUE(p) << error;
    return p;
}

// A socket whose name starts with Prefix: the primary's "tuniqueinstance_..." server, an extra
// window's own "TMultiInstance_<tick>" one (the tool processes have sockets of their own).
bool HasSocket(const std::string& dir, const std::string& prefix) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_socket(ec) && it->path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

// Ends a process still running when the test leaves.
struct TEndAtExit {
    std::vector<TProcessHandle*> Processes;
    ~TEndAtExit() {
        for (TProcessHandle* p : Processes)
            if (*p && (*p)->IsRunning()) {
                ::kill((*p)->Pid(), SIGKILL);
                (*p)->Wait(10000);
            }
    }
};

template <class F>
bool WaitUntil(F done, int ms) {
    for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(ProgramCloseTest, ADocumentAndCloseExitCleanlyAndListTheFile) {
    TIsolatedUser user;
    const std::string runtime = user.Tmp.Path() + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string doc = user.Tmp.Path() + "/a.js";
    TIsolatedUser::WriteFile(doc, "function f() { return 1; }\n");
    TSpawnOptions o;
    o.Program = ORVIK_PROGRAM;
    o.Args = {doc, "-close"};
    o.Env = {"HOME=" + user.Home, "XDG_CONFIG_HOME=" + user.ConfigHome, "XDG_DATA_HOME=" + user.DataHome,
             "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + runtime};
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    ASSERT_TRUE(p) << error;
    ASSERT_TRUE(p->Wait(120000)) << "the program did not end";
    EXPECT_EQ(p->ExitCode(), 0);
    const std::string ini = TIsolatedUser::ReadFile(user.ConfigHome + "/PelmoraSoft/orvik/orvik.ini");
    const size_t section = ini.find("[OpenFiles]");
    ASSERT_NE(section, std::string::npos) << ini;
    EXPECT_NE(ini.find(doc, section), std::string::npos) << ini;
}

TEST(ProgramCloseTest, AClosingPrimaryLeavesTheExtraWindowAndALaterStartBecomesPrimary) {
    TIsolatedUser user;
    const std::string runtime = user.Tmp.Path() + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    TProcessHandle primary, extra, later;
    TEndAtExit guard{{&primary, &extra, &later}};
    primary = Start(user, runtime, {});
    ASSERT_TRUE(primary);
    ASSERT_TRUE(WaitUntil([&] { return HasSocket(runtime, "tuniqueinstance_"); }, 60000)) << "the primary did not come up";
    extra = Start(user, runtime, {"-newWin"});
    ASSERT_TRUE(extra);
    ASSERT_TRUE(WaitUntil([&] { return HasSocket(runtime, "TMultiInstance_"); }, 60000))
        << "the extra window did not come up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ::kill(primary->Pid(), SIGTERM);
    ASSERT_TRUE(primary->Wait(60000));
    EXPECT_EQ(primary->ExitCode(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(extra->IsRunning()) << "the extra window keeps running";

    // A later start finds no primary to hand its file to: it becomes the primary and stays.
    const std::string doc = user.Tmp.Path() + "/b.js";
    TIsolatedUser::WriteFile(doc, "var b;\n");
    later = Start(user, runtime, {doc});
    ASSERT_TRUE(later);
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    ASSERT_TRUE(later->IsRunning()) << "a start that handed over would have ended; exit code "
                                    << (later->Wait(0) ? later->ExitCode() : -1);
    // It serves later starts once it is up; a slow (sanitized) start may take longer than the wait above.
    ASSERT_TRUE(WaitUntil([&] { return HasSocket(runtime, "tuniqueinstance_"); }, 60000))
        << "the later start did not become the primary";
    EXPECT_TRUE(extra->IsRunning());

    for (TProcessHandle* p : {&later, &extra}) {
        ::kill((*p)->Pid(), SIGTERM);
        ASSERT_TRUE((*p)->Wait(60000));
        EXPECT_EQ((*p)->ExitCode(), 0);
    }
}

}  // namespace
}  // namespace orvik::test
