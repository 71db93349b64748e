// The program's end: every running thread started through TThread is asked to stop and waited for,
// by name, before the objects they use go.
#pragma once

#include <string>
#include <vector>

namespace orvik {

// Terminates every running TThread but the caller's and waits up to TimeoutMs for them to end (on
// the main thread the wait runs queued calls). The names (class and thread id) of those still
// running at the end.
std::vector<std::string> StopAndJoinThreads(int timeoutMs);

// The names of the running TThreads (class and thread id).
std::vector<std::string> RunningThreadNames();

}  // namespace orvik
