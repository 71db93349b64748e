// The text frame's place in the program: its frame classes by name for the window's frame choice
// (registered once at start-up), and the active text frame the shared editor services work on.
#pragma once

namespace orvik {

class TfmeChild;

void RegisterTextFrame();
// The active document when it is a text frame; null otherwise. Main thread.
TfmeChild* ActiveTextFrame();

}  // namespace orvik
