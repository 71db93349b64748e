// A user of their own for the tests of the tool processes: HOME, the XDG folders and the runtime
// folder (where the message endpoints live) in a fresh temporary folder, the built program as the
// tool process, and the limits, hooks and tool processes put back or ended afterwards.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_server.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"
#include "parsers/ipc/ipc_tool_server_testing.h"

namespace orvik::test {

inline std::string ToolProgram() { return ORVIK_PROGRAM; }

class TToolProcessUser {
public:
    TToolProcessUser() {
        Home = Tmp.Path() + "/home";
        Runtime = Tmp.Path() + "/run";
        for (const std::string& d : {Home, Runtime}) std::filesystem::create_directories(d);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
        Env.Set("HOME", Home);
        Env.Set("XDG_CONFIG_HOME", Home + "/.config");
        Env.Set("XDG_DATA_HOME", Home + "/.local/share");
        Env.Set("XDG_CACHE_HOME", Home + "/.cache");
        Env.Set("XDG_RUNTIME_DIR", Runtime);
        FSavedHooks = IpcToolHooks();
        FSavedServerHooks = IpcToolServerHooks();
        IpcToolHooks().Program = ToolProgram();
        // The built program can take more than the product's start limit to come up on a loaded
        // machine or under a sanitizer; tests of the start limit set their own.
        IpcToolHooks().StartTimeoutMs = 60000;
    }
    ~TToolProcessUser() {
        for (uint8_t k = 1; k <= IpcToolKindLast; ++k) ResetIpcTool(k);
        IpcToolHooks() = FSavedHooks;
        IpcToolServerHooks() = FSavedServerHooks;
    }
    TToolProcessUser(const TToolProcessUser&) = delete;
    TToolProcessUser& operator=(const TToolProcessUser&) = delete;

    TempDir Tmp;
    TEnvScope Env;
    std::string Home;
    std::string Runtime;

private:
    TIpcToolHooks FSavedHooks;
    TIpcToolServerHooks FSavedServerHooks;
};

// Runs Work on a thread of its own while this (the main) thread runs the calls queued for it, as
// the program's loop does; returns when Work is done.
inline void RunPumping(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread t([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    while (!done) CheckSynchronize(5);
    t.join();
    CheckSynchronize(0);
    if (error) std::rethrow_exception(error);
}

// Polls Pred (without running the main-thread queue) until it holds or TimeoutMs pass.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs the main-thread queue until Pred holds or TimeoutMs pass.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 30000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        CheckSynchronize(5);
    }
    return true;
}

}  // namespace orvik::test
