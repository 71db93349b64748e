// One process per user: the first start serves a named endpoint; a later start hands its
// parameters to it and ends. The process's endpoint is one server kept here for the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

class TSimpleIPCServer;

// The process's single-instance server, or null.
TSimpleIPCServer* GetInstanceServer();
// Creates the process's server under Id unless it has one; false when another process serves Id
// (nothing is created then). Raises EIPCError when the endpoint cannot be made.
bool InitializeInstanceServer(const std::string& id);
// Stops and frees the process's server.
void FreeInstanceServer();

// Messages the parameters travel in: each one followed by "|"; a "|" or "\" inside one gets a "\"
// before it.
std::string EncodeInstanceParams(const std::vector<std::string>& params);
std::vector<std::string> DecodeInstanceParams(const std::string& text);

class TUniqueInstance {
public:
    enum class TStartResult {
        Primary,      // this process serves the program's id (or goes on alone)
        ExtraWindow,  // this process keeps a window of its own beside the primary
        HandedOver    // the running process got the parameters: the caller ends this one
    };
    using TOtherInstanceEvent =
        std::function<void(TUniqueInstance* sender, int paramCount, const std::vector<std::string>& params)>;

    TUniqueInstance();
    TUniqueInstance(const TUniqueInstance&) = delete;
    TUniqueInstance& operator=(const TUniqueInstance&) = delete;
    virtual ~TUniqueInstance();

    std::string Identifier;
    bool Enabled = false;
    uint32_t UpdateInterval = 1000;  // messages arrive as they come; kept for the callers that set it
    // Called on the main thread with the parameters of a later start.
    TOtherInstanceEvent OnOtherInstance;
    // This process's parameters (the program's own by default).
    std::vector<std::string> Parameters;

    // "tuniqueinstance_" + Identifier.
    std::string GetServerId() const;
    // The start-up step.
    TStartResult Start();

protected:
    virtual TStartResult Loaded();
    // Serves the program's id with the hand-off handler; false when another process serves it.
    bool StartPrimaryServer();

private:
    void ReceiveParams(TSimpleIPCServer& server);
};

}  // namespace orvik
