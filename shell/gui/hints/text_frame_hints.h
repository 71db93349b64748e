// The editor hints of the main window answered by the active text frame: the code-model context
// at the position under the mouse and the declaration found for it.
#pragma once

namespace orvik {

void InstallTextFrameHintHooks();

}  // namespace orvik
