// Helpers for the tests that start the test child program.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/process.h"

namespace orvik {

inline std::string TestChild() { return ORVIK_TEST_CHILD; }

inline std::string FolderOfChild() {
    std::string p = TestChild();
    return p.substr(0, p.find_last_of('/'));
}

inline std::string ReadFile(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The arguments the test child wrote with its "args" step.
inline std::vector<std::string> ReadArgs(const std::string& name) {
    std::vector<std::string> args;
    std::string all = ReadFile(name), cur;
    for (char c : all) {
        if (c == '\0') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return args;
}

// Polls Pred every 10 ms for up to TimeoutMs (generous: slow machines).
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline pid_t ReadPid(const std::string& name) {
    std::string s = ReadFile(name);
    return s.empty() ? 0 : static_cast<pid_t>(std::stol(s));
}

inline pid_t WaitPidFile(const std::string& name) {
    pid_t pid = 0;
    WaitFor([&] { return (pid = ReadPid(name)) > 0; });
    return pid;
}

inline char ProcState(pid_t pid) {
    for (const TProcessEntry& e : ListProcesses())
        if (e.Pid == pid) return e.State;
    return 0;
}

// Gone or a zombie: the process runs no more.
inline bool IsGone(pid_t pid) {
    char s = ProcState(pid);
    return s == 0 || s == 'Z' || s == 'X';
}

inline bool WaitGone(pid_t pid) { return pid > 0 && WaitFor([&] { return IsGone(pid); }); }

inline bool WaitZombie(pid_t pid) { return WaitFor([&] { return ProcState(pid) == 'Z'; }); }

}  // namespace orvik
