// What the watchdog of a debug session sees of the debuggee besides the poll ticks: the bytes a
// back-end received, and whether bytes wait unread (the program is busy then, not the debuggee).
#pragma once

#include <cstdint>
#include <functional>

namespace orvik {

class TCustomDebugger;

// Any thread: Debugger received bytes from its peer.
void NotePeerData(const TCustomDebugger* debugger);
// How often NotePeerData was called for Debugger.
uint64_t PeerDataCount(const TCustomDebugger* debugger);
// Probe answers, on the watchdog's thread, whether the peer's bytes wait unread; null removes it.
void SetPeerDataProbe(const TCustomDebugger* debugger, std::function<bool()> probe);
bool PeerDataWaiting(const TCustomDebugger* debugger);

}  // namespace orvik
