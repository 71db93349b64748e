// A user of their own for the launcher tests (HOME, XDG folders, PATH = a private bin folder),
// the real python3 found before PATH changes, small python programs, fake desktop programs
// ("xdg-open", "x-terminal-emulator") in the bin folder, and a pump of the main-thread queue.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {

// Debian's python3 (a version manager's shim in PATH would need its own folders).
inline const std::string& RealPython() {
    static const std::string path = [] {
        if (::access("/usr/bin/python3", X_OK) == 0) return std::string("/usr/bin/python3");
        return ResolveProgramPath("python3");
    }();
    return path;
}
inline const std::string& RealSh() {
    static const std::string path = "/bin/sh";
    return path;
}
inline const bool PythonLookedUp = !RealPython().empty();

// Runs the main-thread queue until Pred holds or TimeoutMs passed.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(10);
    }
    return true;
}
inline void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) CheckSynchronize(10);
}

inline bool ProcessAlive(pid_t pid) {
    if (pid <= 0) return false;
    for (const TProcessEntry& e : ListProcesses())
        if (e.Pid == pid) return e.State != 'Z';
    return false;
}

class LauncherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(RealPython().empty()) << "python3 is not installed (Debian python3)";
        Dir = User.Tmp.Path() + "/work";
        std::filesystem::create_directories(Dir);
        // python3 reachable by its bare name on the private PATH
        Link("python3", RealPython());
    }
    void Link(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, User.Bin + "/" + name);
    }
    // A file in the work folder.
    std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        std::string path = Dir + "/" + name;
        TIsolatedUser::WriteFile(path, text, mode);
        return path;
    }
    // A python program printing its arguments, one per line as "arg=<value>".
    std::string ArgsPrinter(const std::string& name = "args.py") {
        return Write(name, "import sys\nfor a in sys.argv[1:]:\n    print('arg=' + a)\n");
    }
    // A fake terminal: runs its command detached and returns at once; the command's output and
    // error go to Log (the terminal's window).
    std::string FakeTerminal(const std::string& log) {
        std::string path = User.Bin + "/x-terminal-emulator";
        TIsolatedUser::WriteFile(path,
                                 "#!/bin/sh\n"
                                 "[ \"$1\" = -e ] && shift\n"
                                 "echo \"$@\" >>'" + log + ".cmd'\n"
                                 "/bin/sh \"$@\" >'" + log + "' 2>&1 </dev/null &\n"
                                 "exit 0\n",
                                 0755);
        return path;
    }
    // A fake desktop opener recording its arguments.
    std::string FakeOpener(const std::string& log) {
        std::string path = User.Bin + "/xdg-open";
        TIsolatedUser::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >>'" + log + "'; done\n", 0755);
        return path;
    }

    TIsolatedUser User;
    TScopedTestUser Names;
    std::string Dir;
};

}  // namespace orvik::test
