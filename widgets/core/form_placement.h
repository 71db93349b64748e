// A window's placement in a settings file ("WindowState", "Top", "Left", "Height", "Width" of a
// section): the values, and saving and restoring a window by them; every dialog uses these.
#pragma once

#include <string>

class QWidget;

namespace orvik {

class IFPIniFileUTF8;
class IFPThreadIniFileUTF8;

enum class TWindowState { Normal, Minimized, Maximized };

struct TFormPlacement {
    int Top = 0, Left = 0, Height = 0, Width = 0;
    TWindowState State = TWindowState::Normal;
};

// "WindowState" 1 normal, 2 maximized, 0 otherwise; the bounds are the normal-state ones.
void SavePlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& placement);
// Missing keys keep Current's values; top and left at least 1, height and width at least 200;
// state 0 minimized, 2 maximized, anything else normal.
TFormPlacement LoadPlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& current);


// Section defaults to the window's object name.
void SaveFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
void LoadFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
// The same on a cached ini file, under its lock.
void SaveFormPlacementTo(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
void LoadFormPlacementFrom(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());

}  // namespace orvik
