// The help the document frames show for F1: a topic of a help reference (the name and topic the
// code model gives for the word at the caret, "htm4.01" or "css2.1" in the HTML and CSS frames).
// The shell installs the help system's ShowHelpTopic at start-up; unset, F1 shows nothing.
#pragma once

#include <functional>
#include <string>

namespace orvik {

using TFrameHelpHook = std::function<void(const std::string& name, const std::string& topic)>;
void SetFrameHelpHook(TFrameHelpHook hook);
// Calls the hook; False when none is installed.
bool FrameShowHelpTopic(const std::string& name, const std::string& topic);

}  // namespace orvik
