/*
 * Lets several windows of the program run as separate processes around one primary. The primary
 * serves the common id and keeps the server ids of the extra windows in Windows; an extra window
 * serves an id of its own, registers it in Loaded and unregisters it in the destructor. When the
 * primary ends, HandOver passes the role and the remaining list to the first window that answers
 * and tells the others to reconnect. NewWindow tells which role this process has, and the message
 * handler of the instance server must change together with it.
 */
#include "shell/instance/multi_instance.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/net/simple_ipc.h"

namespace orvik {

namespace {

// The ids travel as one text, for example "a" and "b" as "a\nb"; SplitLines is the reverse.
std::string JoinLines(const std::vector<std::string>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) text += (i ? "\n" : "") + ids[i];
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> ids;
    size_t start = 0;
    // The "<=" lets the last piece through even when it is empty; empty pieces are dropped, so an
    // empty text gives an empty list.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string id = text.substr(start, end - start);
        if (!id.empty() && id.back() == '\r') id.pop_back();
        if (!id.empty()) ids.push_back(id);
        start = end + 1;
    }
    return ids;
}

}  // namespace

TMultiInstance::TMultiInstance() : FClient(std::make_unique<TSimpleIPCClient>()) {
    Identifier = "TMultiInstance_" + AppShortName;
}

// Errors are caught here because an exception leaving a destructor would end the program. An extra
// window without an id was never registered and has nothing to unregister.
TMultiInstance::~TMultiInstance() {
    try {
        if (NewWindow) {
            if (!WindowServerId.empty()) SendTo(GetServerId(), imUnregisterWindow, WindowServerId);
            FreeInstanceServer();
        } else if (GetInstanceServer() && GetInstanceServer()->ServerID == GetServerId()) {
            HandOver();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvik: %s\n", e.what());
    }
}

void TMultiInstance::ReleaseServer() { FreeInstanceServer(); }

// The id is only as fine as the millisecond clock, which is why Loaded retries with a new one.
void TMultiInstance::MakeWindowServerId(std::string& id) { id = "TMultiInstance_" + std::to_string(GetTickCount64Safe()); }

bool TMultiInstance::SendTo(const std::string& id, uint32_t type, const std::string& text) {
    // One client serves all targets, so an earlier connection has to go before the id changes.
    // Afterwards the client stays on the new target.
    FClient->Disconnect();
    FClient->ServerID = id;
    FClient->Connect();
    try {
        // A failed send is reported as false; an exception from Connect, outside this try, goes on
        // to the caller.
        FClient->SendMessage(type, text);
        return true;
    } catch (const EIPCError& e) {
        std::fprintf(stderr, "orvik: %s\n", e.what());
        return false;
    }
}

TUniqueInstance::TStartResult TMultiInstance::Loaded() {
    if (NewWindow) {
        FClient->ServerID = GetServerId();
        if (FClient->ServerRunning()) {
            // Without OnOtherInstance the window joins without a server of its own, so the primary
            // does not list it and cannot hand the role to it.
            if (!OnOtherInstance) return TStartResult::ExtraWindow;
            // Two windows started in the same millisecond must not share an id.
            bool serving = false;
            for (int attempt = 0; attempt < 100 && !serving; ++attempt) {
                if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                MakeWindowServerId(WindowServerId);
                serving = InitializeInstanceServer(WindowServerId);
            }
            if (serving) {
                // The handler is set before registering, since the primary may write to this id as
                // soon as it knows it.
                GetInstanceServer()->OnMessage = [this](TSimpleIPCServer& s) { ExtraWindowMessage(s); };
                if (SendTo(GetServerId(), imRegisterWindow, WindowServerId)) return TStartResult::ExtraWindow;
                // The primary did not take the registration, so the server and its id are dropped
                // before this process starts as an ordinary one.
                FreeInstanceServer();
            }
            WindowServerId.clear();
        }
        // No primary to join: this start becomes an ordinary one.
        NewWindow = false;
    }
    TStartResult result = TUniqueInstance::Loaded();
    if (result == TStartResult::Primary && GetInstanceServer() && GetInstanceServer()->ServerID == GetServerId()) {
        // The handler installed by the base class is kept, because PrimaryMessage passes it every
        // message that is not about windows.
        FSavedOnMessage = GetInstanceServer()->OnMessage;
        GetInstanceServer()->OnMessage = [this](TSimpleIPCServer& s) { PrimaryMessage(s); };
    }
    return result;
}

void TMultiInstance::PrimaryMessage(TSimpleIPCServer& server) {
    switch (server.MsgType()) {
        case imRegisterWindow:
            Windows.push_back(server.StringMessage());
            break;
        case imUnregisterWindow: {
            auto it = std::find(Windows.begin(), Windows.end(), server.StringMessage());
            if (it != Windows.end()) Windows.erase(it);
            break;
        }
        default:
            if (FSavedOnMessage) FSavedOnMessage(server);
    }
}

void TMultiInstance::ExtraWindowMessage(TSimpleIPCServer& server) {
    if (server.MsgType() == imBecomePrimary) {
        // The ids are copied out first, because the message belongs to the server that is freed
        // below.
        std::vector<std::string> ids = SplitLines(server.StringMessage());
        // From here on `server` is gone.
        NewWindow = false;
        FClient->Disconnect();
        FreeInstanceServer();
        WindowServerId.clear();
        if (StartPrimaryServer()) {
            Windows = std::move(ids);
            FSavedOnMessage = GetInstanceServer()->OnMessage;
            GetInstanceServer()->OnMessage = [this](TSimpleIPCServer& s) { PrimaryMessage(s); };
        } else {
            // Another start took the role meanwhile: this window joins it instead.
            NewWindow = true;
            // Loaded runs the whole joining again with a fresh id, and falls back to an ordinary
            // start if that primary is gone too.
            Loaded();
        }
    } else if (server.MsgType() == imReconnect) {
        FClient->Disconnect();
        // The common id is now served by the successor. This window need not register again, as
        // the successor received its id in the list.
        FClient->ServerID = GetServerId();
        FClient->Connect();
    }
}

void TMultiInstance::HandOver() {
    // The common id must be free before a successor is told to serve it.
    FreeInstanceServer();
    while (!Windows.empty()) {
        std::string id = Windows.front();
        Windows.erase(Windows.begin());
        // With a, b and c, where a does not answer, b is taken off the list and receives "c", then
        // the loop stops and c is told to reconnect. Removing the id first keeps a successor out
        // of its own list.
        if (IpcServerAnswers(id) && SendTo(id, imBecomePrimary, JoinLines(Windows))) break;
    }
    for (const std::string& id : Windows)
        if (IpcServerAnswers(id)) SendTo(id, imReconnect, id);
}

}  // namespace orvik
