// The client of the program's Node.js tool script "asyncTool.js": starts node with the script on a
// loopback port the system chooses (the tool names it in a file), connects a WebSocket to it and
// sends one JSON request per call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/tools/external_tools.h"

namespace orvik {

class TWebSocketClient;

// What the client needs of the later parts of the program, installed by them at start-up.
struct TNodeToolHooks {
    // The Node.js library model: the path of node (empty and false when none is configured or the
    // file is missing); Ask offers the download page.
    std::function<bool(std::string& exe, bool ask)> GetNodeExe;
    // The main window: clear its main file name; open a file as a plain document in front.
    std::function<void(const std::string& fileName)> SetMainFileName;
    std::function<void(const std::string& fileName)> OpenFile;
    // The debugger manager: run Script in a debug session of the "chrome" back-end with the first
    // debug command of the "nodejs_8" debugger, with Args.
    std::function<void(const std::string& script, const std::string& args)> DebugNodeScript;
};
TNodeToolHooks& NodeToolHooks();
// The window sets and clears its two hooks here. Clearing waits for a call that runs on another
// thread, and no call starts after it: the window may go once it returns.
void SetNodeToolWindowHooks(std::function<void(const std::string&)> setMainFileName,
                            std::function<void(const std::string&)> openFile);
// Calls the window's hook when one is set, under the lock that clearing waits for.
void NodeToolSetMainFileName(const std::string& fileName);
void NodeToolOpenFile(const std::string& fileName);

// The script's name, and where the program keeps its own copy (the data folder; tests set another).
inline constexpr const char* AsyncToolScriptName = "asyncTool.js";
std::string AsyncToolScriptSource();
void SetAsyncToolScriptSource(const std::string& fileName);
// Copies the program's script to Dest when Dest is missing or differs; true when Dest holds it.
bool InstallAsyncToolScript(const std::string& dest);

// The first port the tool processes try.
inline constexpr uint16_t NodeToolFirstPort = 9305;

class TNodeWSClient : public TExternalToolClient {
public:
    TNodeWSClient();
    ~TNodeWSClient() override;

    // Opens the library copy of the script in the editor and debugs the script on a port of its own.
    void DebugHelper() override;
    bool GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env) override;
    bool Connect() override;
    bool Request(const std::string& module, const std::string& fileName, const std::string& text, std::string& answer,
                 void* data, const std::string& options, TToolAnswerStatus& status) override;

    // Under the lock: forgets the connection's handlers and closes it.
    void CloseConnection();

    uint16_t Port() const { return FPort.load(); }
    // 1 while the connection is open and the tool has proven itself, else 0.
    int32_t State();
    bool HasConnection();

    // The request text sent for these fields (Id is the request's number).
    static std::string BuildRequestText(int64_t id, const std::string& module, const std::string& fileName,
                                        const std::string& text, const std::string& options);

private:
    struct TLinkState;
    bool MakeCommandLine(uint16_t port, std::string& exe, std::string& params);
    // The port the started tool wrote into its port file; 0 while it has written none.
    uint16_t ReadToolPort();

    std::unique_ptr<TWebSocketClient> FConnection;
    std::shared_ptr<TLinkState> FLink;
    std::atomic<uint16_t> FPort{0};
    std::string FPortFile;  // where the tool names the port the system gave it
    std::string FClientKey;
    std::string FServerKey;
    int64_t FNextId = 0;
};

}  // namespace orvik
