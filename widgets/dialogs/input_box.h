// The one-line input box: a caption, a prompt and a value the user may change. Tests and scripted
// runs answer through the hook instead of a modal dialog.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// True when the user confirmed; Value then holds the answer.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// Set: answers in place of the dialog (same contract as InputQuery).
using TInputBoxHook = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
TInputBoxHook& InputBoxHook();

}  // namespace orvik
