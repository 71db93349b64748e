// Where the search and encoding dialogs keep their place on the screen: the shell's placement
// helpers, installed at start-up; unset, the dialogs read and write the same keys by the same
// rules themselves.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace orvik {

class IFPIniFileUTF8;

struct TFormPlacementHooks {
    // (Ini, Form, Section): Section empty means the form's object name.
    std::function<void(IFPIniFileUTF8&, QWidget&, const std::string&)> Load;
    std::function<void(IFPIniFileUTF8&, QWidget&, const std::string&)> Save;
};
TFormPlacementHooks& FormPlacementHooks();

// Through the hooks, else "WindowState", "Top", "Left", "Height" and "Width" of the section.
void LoadDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section = std::string());
void SaveDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section = std::string());

}  // namespace orvik
