// The real program twice: the second start hands its files to the running window and ends
// without touching the running window's backups and scratch files.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/system/process.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

// Both starts get the same home and runtime folders, which is what lets the second find the first.
// A failed spawn is only recorded here and an empty handle returned, so callers must check it.
TProcessHandle StartProgram(const TIsolatedUser& user, const std::string& runtime, std::vector<std::string> args) {
    TSpawnOptions o;
    o.Program = ORVIK_PROGRAM;
    o.Args = std::move(args);
    // The runtime and temporary folders are the same one, so a socket made in either place is
    // found by a single scan. The offscreen platform lets Qt run without a display.
    o.Env = {"HOME=" + user.Home, "XDG_CONFIG_HOME=" + user.ConfigHome, "XDG_DATA_HOME=" + user.DataHome,
             "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + runtime};
    std::string error;
    TProcessHandle p = SpawnProcess(o, &error);
    EXPECT_TRUE(p) << error;
    return p;
}

// Uses the error-code forms of the iterator, so a missing folder or one that changes during the
// walk gives false rather than an exception.
bool AnySocketIn(const std::string& dir) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_socket(ec)) return true;
    return false;
}

TEST(SecondStartTest, HandsOverAndLeavesTheRunningWindowsFilesAlone) {
    TIsolatedUser user;
    std::string runtime = user.Tmp.Path() + "/run";
    std::filesystem::create_directories(runtime);
    // Leaves access to the owner alone, as is expected of an XDG runtime folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The first window starts with a new document: its scratch file's record tells it is up.
    std::string folder = user.ConfigHome + "/PelmoraSoft/orvik/";
    TIsolatedUser::WriteFile(folder + "orvik.ini", "[Common]\nNewOnStart=1\n");
    std::string temp = folder + "Temp/";
    TProcessHandle first = StartProgram(user, runtime, {});
    ASSERT_TRUE(first);
    // Asks for both signs, since the socket and the scratch record need not appear at the same
    // moment.
    auto up = [&] {
        return AnySocketIn(runtime) && TIsolatedUser::ReadFile(temp + "Temp.ini").find("Untitle1") != std::string::npos;
    };
    // Up to 6000 pauses of 10 ms, about a minute, but ends early if the program has died.
    for (int i = 0; i < 6000 && !up() && first->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(up()) << "the first start did not come up";

    // The running window's auto-saved document beside its scratch file.
    std::string doc = user.Tmp.Path() + "/doc.js", backup = temp + "doc1.js";
    // The two files differ in content, so a restore from the backup would show.
    TIsolatedUser::WriteFile(doc, "auto-saved");
    TIsolatedUser::WriteFile(backup, "saved");
    // Appended to the record the running window wrote, and kept whole for the comparison at the
    // end.
    std::string tempIni = TIsolatedUser::ReadFile(temp + "Temp.ini") + "\n[TempBackup]\n" + doc + "=" + backup + "\n";
    TIsolatedUser::WriteFile(temp + "Temp.ini", tempIni);
    std::string scratch;
    // Only the start of the scratch file's name is known here, so it is found by prefix.
    for (auto& e : std::filesystem::directory_iterator(temp))
        if (e.path().filename().string().rfind("Untitle1", 0) == 0) scratch = e.path().string();
    ASSERT_FALSE(scratch.empty());

    std::string a = user.Tmp.Path() + "/a.js", b = user.Tmp.Path() + "/b.js";
    TIsolatedUser::WriteFile(a, "a");
    TIsolatedUser::WriteFile(b, "b");
    TProcessHandle second = StartProgram(user, runtime, {a, b});
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->Wait(60000));
    EXPECT_EQ(second->ExitCode(), 0);
    EXPECT_EQ(TIsolatedUser::ReadFile(temp + "Temp.ini"), tempIni);
    EXPECT_EQ(TIsolatedUser::ReadFile(doc), "auto-saved");
    EXPECT_EQ(TIsolatedUser::ReadFile(backup), "saved");
    EXPECT_TRUE(std::filesystem::exists(scratch));

    ::kill(first->Pid(), SIGTERM);
    ASSERT_TRUE(first->Wait(60000));
    // Code 0 shows that the program ended in order: an unhandled SIGTERM would have killed it.
    EXPECT_EQ(first->ExitCode(), 0);
}

}  // namespace
}  // namespace orvik::test
