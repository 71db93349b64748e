// The text frame's place in the program: the shared editor services learn the active frame's
// editor and caret context from it, and it reaches the services' popup. Called once at start-up.
#pragma once

namespace orvik {

class TfmeChild;

void RegisterTextFrame();
// The active document when it is a text frame; null otherwise. Main thread.
TfmeChild* ActiveTextFrame();

}  // namespace orvik
