// The loopback ports that the program has taken for its tool processes (the Node.js tool script,
// language servers), so that two of them never pick the same one.
#pragma once

#include <cstdint>

namespace orvik {

// The first port from Start upward (up to 65535) that the registry does not hold and that the
// system does not report in use on 127.0.0.1; false with Port = 0 when there is none.
bool FindFreePort(uint16_t start, uint16_t& port);
// Adds Port to the registry when absent.
void ReservePort(uint16_t port);
void ReleasePort(uint16_t port);
bool IsPortReserved(uint16_t port);

}  // namespace orvik
