// The text frame's hooks filled at start-up (the registration stage): its frame classes by name,
// the editor hints of the window, the help topic, and the ten global bookmarks.
#pragma once

namespace orvik {

void InstallTextFrameServices();

}  // namespace orvik
