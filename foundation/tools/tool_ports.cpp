#include "foundation/tools/tool_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvik {

namespace {

std::mutex gPortsLock;
std::vector<uint16_t> gPorts;

// Another program may hold a port that our registry knows nothing of: ask the system by binding.
bool PortBindable(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // cannot ask: let the tool's own bind decide
    // As a server binds: closed connections still waiting out their time do not hold the port.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool FindFreePort(uint16_t start, uint16_t& port) {
    port = 0;
    for (uint32_t p = start == 0 ? 1 : start; p <= 65535; ++p) {
        {
            std::lock_guard lock(gPortsLock);
            if (std::find(gPorts.begin(), gPorts.end(), uint16_t(p)) != gPorts.end()) continue;
        }
        if (!PortBindable(uint16_t(p))) continue;
        port = uint16_t(p);
        return true;
    }
    return false;
}

void ReservePort(uint16_t port) {
    std::lock_guard lock(gPortsLock);
    if (std::find(gPorts.begin(), gPorts.end(), port) == gPorts.end()) gPorts.push_back(port);
}

void ReleasePort(uint16_t port) {
    std::lock_guard lock(gPortsLock);
    gPorts.erase(std::remove(gPorts.begin(), gPorts.end(), port), gPorts.end());
}

bool IsPortReserved(uint16_t port) {
    std::lock_guard lock(gPortsLock);
    return std::find(gPorts.begin(), gPorts.end(), port) != gPorts.end();
}

}  // namespace orvik
