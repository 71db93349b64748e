// The frame classes by name, so the main window's frame choice finds the class a file type asks
// for (frame classes register themselves at start-up).
#pragma once

#include <string>

namespace orvik {

struct TChildFrameClass;

void RegisterChildFrameClass(const TChildFrameClass& cls);
// Null when no class of that name is registered.
const TChildFrameClass* FindChildFrameClass(const std::string& name);

// The main window's frame choice: the file type (by name, the file not read) picks the class —
// HTML, ASP, PHP and HTML applications the HTML frame, CSS the CSS frame, the program's own XML
// configuration files (type 67) the configuration frame, anything else the text frame. A class
// that is not registered falls back to the text frame, then to the default class.
const TChildFrameClass& ChildFrameClassForFile(const std::string& fileName);

}  // namespace orvik
