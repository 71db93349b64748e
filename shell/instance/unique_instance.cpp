/*
 * Settles at start-up whether this process serves the endpoint for its Identifier or passes its
 * parameters to the process that already does. Start runs the virtual Loaded, which tries to serve
 * first and otherwise sends the encoded parameters through a client; on the serving side
 * ReceiveParams decodes them and raises OnOtherInstance. The server sits in one process-wide
 * pointer, while its handler captures the object that installed it, so that object must outlive
 * the server.
 */
#include "shell/instance/unique_instance.h"

#include <cstdio>

#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/net/simple_ipc.h"

namespace orvik {

namespace {

std::unique_ptr<TSimpleIPCServer> GServer;

constexpr uint32_t kInstanceMessageLimit = 1u << 20;
constexpr int kStartAttempts = 3;

// A file named by a later start is opened by a process that runs elsewhere.
std::string AbsoluteParam(const std::string& p) {
    if (p.empty() || p[0] == '-' || IsAbsolutePath(p) || p.find("://") != std::string::npos) return p;
    return GetFullPath(p);
}

}  // namespace

TSimpleIPCServer* GetInstanceServer() { return GServer.get(); }

bool InitializeInstanceServer(const std::string& id) {
    if (GServer) return true;
    auto server = std::make_unique<TSimpleIPCServer>();
    server->ServerID = id;
    server->MaxMessageSize = kInstanceMessageLimit;
    // GServer is set only after a successful start, so a refused or throwing attempt destroys the
    // local server and a later call can try again.
    if (!server->TryStartServer()) return false;
    GServer = std::move(server);
    return true;
}

void FreeInstanceServer() {
    // Moved out first: the server may be freed from inside its own handler.
    std::unique_ptr<TSimpleIPCServer> server = std::move(GServer);
    server.reset();
}

// The parameters "a|b" and "" become "a\|b||". Ending each one with "|", the last included, keeps
// a single empty parameter distinct from an empty list.
std::string EncodeInstanceParams(const std::vector<std::string>& params) {
    std::string text;
    for (const std::string& p : params) {
        for (char c : p) {
            if (c == '|' || c == '\\') text += '\\';
            text += c;
        }
        text += '|';
    }
    return text;
}

std::vector<std::string> DecodeInstanceParams(const std::string& text) {
    std::vector<std::string> params;
    std::string cur;
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that is the last character has nothing to escape, so it drops to the final
        // branch and is kept as text.
        if (c == '\\' && i + 1 < text.size()) {
            cur += text[++i];
            pending = true;
        } else if (c == '|') {
            params.push_back(std::move(cur));
            cur.clear();
            pending = false;
        } else {
            cur += c;
            pending = true;
        }
    }
    // Text without its closing "|" still yields its last parameter; after a closed one pending is
    // false, so no extra empty entry appears.
    if (pending) params.push_back(std::move(cur));
    return params;
}

TUniqueInstance::TUniqueInstance() : Parameters(GetCmdLineParams()) {}

// The server's handler points at this object: the server goes with it.
TUniqueInstance::~TUniqueInstance() { FreeInstanceServer(); }

std::string TUniqueInstance::GetServerId() const { return "tuniqueinstance_" + Identifier; }

TUniqueInstance::TStartResult TUniqueInstance::Start() { return Loaded(); }

bool TUniqueInstance::StartPrimaryServer() {
    if (!InitializeInstanceServer(GetServerId())) return false;
    GetInstanceServer()->OnMessage = [this](TSimpleIPCServer& server) { ReceiveParams(server); };
    return true;
}

TUniqueInstance::TStartResult TUniqueInstance::Loaded() {
    if (!Enabled) return TStartResult::Primary;
    if (GetInstanceServer()) return TStartResult::Primary;
    std::vector<std::string> params;
    for (const std::string& p : Parameters) params.push_back(AbsoluteParam(p));
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        try {
            if (StartPrimaryServer()) return TStartResult::Primary;
            if (!OnOtherInstance) return TStartResult::HandedOver;
            TSimpleIPCClient client;
            client.ServerID = GetServerId();
            client.Connect();
            // The message type carries the parameter count, which ReceiveParams passes on as
            // paramCount.
            client.SendMessage(static_cast<uint32_t>(params.size()), EncodeInstanceParams(params));
            return TStartResult::HandedOver;
        } catch (const EIPCError& e) {
            // The running process ended meanwhile: try to take its place.
            std::fprintf(stderr, "orvik: %s\n", e.what());
        }
    }
    // No way to reach a primary nor to become one: this process goes on alone, its files open.
    return TStartResult::Primary;
}

void TUniqueInstance::ReceiveParams(TSimpleIPCServer& server) {
    std::vector<std::string> params = DecodeInstanceParams(server.StringMessage());
    if (OnOtherInstance) OnOtherInstance(this, static_cast<int>(server.MsgType()), params);
}

}  // namespace orvik
