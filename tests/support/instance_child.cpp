// A process for the single-instance tests. Runs the instance component with the parameters it is
// given ("--newwin" first for an extra window) and prints one line per event on standard output:
//   start primary | start extra <id> | start handedover
//   other <count>[\t<param>]...      a later start's parameters
//   msg <type> <text, lines joined with ",">   a message to this process's server, before it is handled
// Commands on standard input, one per line: "windows" prints "windows <ids joined with ,>",
// "state" prints "state primary|extra|none", "quit" destroys the component and ends.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/identity.h"
#include "foundation/net/simple_ipc.h"
#include "foundation/threads/thread.h"
#include "shell/instance/multi_instance.h"

using namespace orvik;

namespace {

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Joined(const std::vector<std::string>& items, const char* sep) {
    std::string r;
    for (size_t i = 0; i < items.size(); ++i) r += (i ? sep : "") + items[i];
    return r;
}

// Puts a printing step in front of the server's handler (again whenever the server changed).
void WrapServer(std::pair<TSimpleIPCServer*, std::string>& wrapped) {
    TSimpleIPCServer* server = GetInstanceServer();
    if (!server || (server == wrapped.first && server->ServerID == wrapped.second)) return;
    wrapped = {server, server->ServerID};
    auto inner = server->OnMessage;
    server->OnMessage = [inner](TSimpleIPCServer& s) {
        std::string text = s.StringMessage();
        for (char& c : text)
            if (c == '\n') c = ',';
        Print("msg " + std::to_string(s.MsgType()) + " " + text);
        if (inner) inner(s);
    };
}

}  // namespace

int main(int argc, char** argv) {
    AppShortName = "orvik";
    std::vector<std::string> params(argv + 1, argv + argc);
    bool newWin = !params.empty() && params[0] == "--newwin";
    if (newWin) params.erase(params.begin());

    auto instance = std::make_unique<TMultiInstance>();
    instance->Parameters = params;
    instance->NewWindow = newWin;
    instance->Enabled = true;
    instance->OnOtherInstance = [](TUniqueInstance*, int count, const std::vector<std::string>& p) {
        Print("other " + std::to_string(count) + (p.empty() ? "" : "\t" + Joined(p, "\t")));
    };
    switch (instance->Start()) {
        case TUniqueInstance::TStartResult::HandedOver:
            Print("start handedover");
            return 0;
        case TUniqueInstance::TStartResult::ExtraWindow:
            Print("start extra " + instance->WindowServerId);
            break;
        case TUniqueInstance::TStartResult::Primary:
            Print("start primary");
            break;
    }
    std::pair<TSimpleIPCServer*, std::string> wrapped{nullptr, ""};
    std::string input;
    for (;;) {
        WrapServer(wrapped);
        CheckSynchronize(10);
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(0, buf, sizeof(buf));
        if (n <= 0) break;
        input.append(buf, size_t(n));
        size_t nl;
        while ((nl = input.find('\n')) != std::string::npos) {
            std::string command = input.substr(0, nl);
            input.erase(0, nl + 1);
            // Messages that arrived before the command was written are handled first.
            WrapServer(wrapped);
            CheckSynchronize(0);
            if (command == "windows") {
                Print("windows " + Joined(instance->Windows, ","));
            } else if (command == "state") {
                TSimpleIPCServer* s = GetInstanceServer();
                Print(std::string("state ") + (!s ? "none" : s->ServerID == instance->GetServerId() ? "primary" : "extra"));
            } else if (command == "quit") {
                instance.reset();
                Print("bye");
                return 0;
            }
        }
    }
    return 0;
}
