#include "parsers/ipc/ipc_tool_mode.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

#include "codemodel/startup/code_model_startup.h"
#include "foundation/core/app_events.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/ipc/ipc_tool_server.h"
#include "parsers/sourcemaps/moz_source_map.h"
#include "parsers/startup/parser_tools_startup.h"

namespace orvik {

std::atomic<bool> IpcToolMode{false};

namespace {
std::atomic<bool> gServerEnded{false};
}

namespace {
const std::string kToolSuffix = "-tool";
}

std::string IpcToolExecutable(const std::string& program) {
    if (program.empty()) return program;
    const std::string tool = program + kToolSuffix;
    return ::access(tool.c_str(), X_OK) == 0 ? tool : program;
}

std::string IpcToolProgramName(const std::string& toolName) {
    if (toolName.size() > kToolSuffix.size() &&
        toolName.compare(toolName.size() - kToolSuffix.size(), kToolSuffix.size(), kToolSuffix) == 0)
        return toolName.substr(0, toolName.size() - kToolSuffix.size());
    return toolName;
}

bool PrestartIpcTool(uint8_t kind) {
    TSimpleIPCClient client;
    client.ServerID = IpcToolServerId(kind);
    return EnsureIpcToolServer(client, true);
}

bool StartIpcToolServer(const std::string& id, uint32_t idleSeconds, TIpcToolServerStopProc onStop) {
    if (id.empty()) return false;
    if (IpcServerRunning(id)) return true;
    auto* server = new TIPCToolServer();
    server->ServerID = id;
    server->MaxMessageSize = IpcToolMaxMessageSize;
    try {
        if (!server->TryStartServer()) {
            delete server;
            return true;  // another process serves the id meanwhile
        }
    } catch (...) {
        LogCaught("Starting the code tool server " + id);
        delete server;
        return false;
    }
    RegisterIpcToolServer(id, server);
    server->SetIdleTimeout(idleSeconds);
    server->OnDestroy = std::move(onStop);
    return server->Active();
}

void EndOfIpcToolServer(TSimpleIPCServer*) {
    gServerEnded = true;
    FireAppEvent(AppEventWindowClosing);
    FireAppEvent(AppEventTerminating);
    AppState |= asTerminating;
}

std::vector<std::pair<std::string, std::string>> IpcToolEngineSettings(const std::string& id) {
    // The script engine's own allocator keeps tens of megabytes of freed pages for reuse; the
    // system's allocator gives them back, and the tool process rests far smaller at the same speed.
    // The engine's top compiler keeps its code and the compiler threads' pages after a large parse,
    // and runs the tools no faster for it.
    std::vector<std::pair<std::string, std::string>> settings{{"Malloc", "1"}, {"JSC_useFTLJIT", "0"}};
    // The engine lets its heap grow to up to four times what survived the last collection while the
    // heap is small beside the machine's memory; a large parse would hold that much garbage. JSHint
    // keeps its tokens alive to the end instead: there a smaller growth only adds collections (it
    // doubled its time on a 10,000-line script) and saves little.
    const size_t sep = id.rfind('_');
    const uint8_t kind = sep == std::string::npos ? 0 : IpcToolKindFromText(std::string_view(id).substr(sep + 1));
    if (kind != IpcToolKindJsHint) settings.emplace_back("JSC_heapGrowthMaxIncrease", "0.25");
    return settings;
}

int RunIpcToolProcess(const std::string& id) {
    if (id.empty()) return 1;
    // The engine reads these when it first allocates, which is after this.
    for (const auto& [name, value] : IpcToolEngineSettings(id)) ::setenv(name.c_str(), value.c_str(), 0);
    // The engine's helper threads would each get an allocation arena of their own, and pages of
    // theirs that keep a few live blocks stay with the process after a large parse.
    ::mallopt(M_ARENA_MAX, 1);
    IpcToolMode = true;
    CodeModelStartUp();
    RegisterIpcToolProcs();
    int code = 0;
    if (!StartIpcToolServer(id, 60, &EndOfIpcToolServer)) code = 1;
    // Another process may serve the id already: then there is nothing to run here.
    else if (FindIpcToolServer(id))
        while (!gServerEnded.load()) CheckSynchronize(1000);
    FreeIpcToolServers();
    FreeMozSourceMaps();
    CodeModelShutDown();
    return code;
}

}  // namespace orvik
