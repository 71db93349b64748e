// Windows of later subsystems that the main window's commands open: the find-in-files dialog and
// the code templates dialog. Each is installed by its subsystem; unset, the command that opens it
// stays disabled.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TSourceEditor;

struct TWindowCommandHooks {
    // Opens the find-in-files dialog with Text, in replace mode when asked.
    std::function<void(const std::string& text, bool replace)> FindInFiles;
    // The code templates dialog for Editor, modal.
    std::function<void(TSourceEditor* editor)> ShowCodeTemplates;
};
TWindowCommandHooks& WindowCommandHooks();

}  // namespace orvik
