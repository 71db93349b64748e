// The keyboard state at this moment, read through one routine that tests can answer.
#pragma once

#include <functional>

namespace orvik {

bool ShiftKeyHeld();
// Tests: a fixed answer; empty restores the real state.
void SetShiftKeyHook(std::function<bool()> hook);

}  // namespace orvik
