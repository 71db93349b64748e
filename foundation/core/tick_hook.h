// A clock of the tests' own behind GetTickCount64Safe, so that every tick count the program
// compares (requests, text stamps) follows it.
#pragma once

#include <cstdint>

namespace orvik {

// Null restores the system's clock.
void SetTickCountTestHook(uint64_t (*hook)());

}  // namespace orvik
