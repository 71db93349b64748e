// Connects a run target to the program's main window: fills the window's run-target hooks.
#pragma once

namespace orvik {

class TRunTarget;

// The window's run-target hooks then forward to Target (which must outlive them, or be removed).
void InstallRunTargetHooks(TRunTarget& target);
void RemoveRunTargetHooks();

}  // namespace orvik
