// Global hot keys on X11: passive key grabs on the root window of Qt's own X connection.
#pragma once

#include <memory>

namespace orvik {

class IGlobalHotKeys;

// The X11 hot keys when the program runs on the xcb platform; none elsewhere.
std::unique_ptr<IGlobalHotKeys> CreateX11HotKeys();

}  // namespace orvik
