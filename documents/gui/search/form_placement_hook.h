// Where the search and encoding dialogs keep their place on the screen: the shared placement
// routines of widgets/core.
#pragma once

#include <string>

class QWidget;

namespace orvik {

class IFPIniFileUTF8;

// "WindowState", "Top", "Left", "Height" and "Width" of the section (empty: the form's object name).
void LoadDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section = std::string());
void SaveDialogPlacement(IFPIniFileUTF8& ini, QWidget& form, const std::string& section = std::string());

}  // namespace orvik
