// The text frame's place in the program: its frame classes by name for the window's frame choice,
// and what the shared editor services ask of the active frame beyond what their start-up fills.
// Called once at start-up, after the services' hooks are installed.
#pragma once

namespace orvik {

class TfmeChild;

void RegisterTextFrame();
// The active document when it is a text frame; null otherwise. Main thread.
TfmeChild* ActiveTextFrame();

}  // namespace orvik
