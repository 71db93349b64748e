// The single instance with extra windows: a start with "-newWin" keeps a window of its own and
// registers with the primary process; when the primary's window goes while its server still runs,
// it hands the primary role to the first extra window that is still alive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/instance/unique_instance.h"

namespace orvik {

class TSimpleIPCClient;

// Message types between the processes.
inline constexpr uint32_t imRegisterWindow = 1000;    // extra window -> primary: its server id
inline constexpr uint32_t imUnregisterWindow = 1001;  // extra window -> primary: its server id
inline constexpr uint32_t imBecomePrimary = 1002;     // primary -> first extra window: the other ids, one per line
inline constexpr uint32_t imReconnect = 1003;         // primary -> the other extra windows: their own id

class TMultiInstance : public TUniqueInstance {
public:
    TMultiInstance();
    // An extra window unregisters; a primary that still serves hands its role over. Errors of the
    // channel are reported on standard error, never raised.
    ~TMultiInstance() override;

    bool NewWindow = false;
    // In the primary: the server ids of the extra windows, in the order they registered.
    std::vector<std::string> Windows;
    // In an extra window: the id of its own server.
    std::string WindowServerId;

    int GetWindowCount() const { return static_cast<int>(Windows.size()); }
    // Frees the process's server (the window's destroy step does this first, so no hand-over runs).
    void ReleaseServer();
    // "TMultiInstance_" + the millisecond tick count.
    static void MakeWindowServerId(std::string& id);

    TSimpleIPCClient& Client() { return *FClient; }

protected:
    TStartResult Loaded() override;

private:
    void PrimaryMessage(TSimpleIPCServer& server);
    void ExtraWindowMessage(TSimpleIPCServer& server);
    void HandOver();
    // Sends one message to Id; false (reported) when it cannot.
    bool SendTo(const std::string& id, uint32_t type, const std::string& text);

    std::unique_ptr<TSimpleIPCClient> FClient;
    std::function<void(TSimpleIPCServer&)> FSavedOnMessage;
};

}  // namespace orvik
