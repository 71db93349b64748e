// The test seam of the main window's editing commands: the dialogs that tests answer in their place.
#pragma once

#include <functional>
#include <string>

namespace orvik {

struct TEditActionHooks {
    // The encoding dialog for FileName (current Encoding, TopLine); true with Encoding set when the
    // user confirmed. Unset: the program's encoding dialog.
    std::function<bool(std::string& encoding, const std::string& fileName, int topLine)> EncodingDialog;
};
TEditActionHooks& EditActionHooks();

}  // namespace orvik
