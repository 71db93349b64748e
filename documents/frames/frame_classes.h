// The frame classes by name, so the main window's frame choice finds the class a file type asks
// for (frame classes register themselves at start-up).
#pragma once

#include <string>

namespace orvik {

struct TChildFrameClass;

void RegisterChildFrameClass(const TChildFrameClass& cls);
// Null when no class of that name is registered.
const TChildFrameClass* FindChildFrameClass(const std::string& name);

}  // namespace orvik
