// What the main window does for the background definitions check: the automatic code checks of a
// checked file (the tools come through hooks; unset, a tool does nothing), and the close that
// waits for a running check.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// The checks' tools as the window runs them; each gets the document's file name and text.
struct TCodeCheckToolHooks {
    std::function<void(const std::string& fileName, const std::string& text, bool async)> RunHtmlTidy;
    std::function<void(const std::string& fileName, const std::string& text)> RunJsHint;
    std::function<void(const std::string& toolName, const std::string& fileName, const std::string& text)> RunCodeTool;
};
TCodeCheckToolHooks& CodeCheckToolHooks();

}  // namespace orvik
