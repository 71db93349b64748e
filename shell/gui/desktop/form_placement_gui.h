// Saving and restoring a window's placement in a settings file; many dialogs use these.
#pragma once

#include <string>

class QWidget;

namespace orvik {

class IFPIniFileUTF8;
class IFPThreadIniFileUTF8;

// Section defaults to the window's object name.
void SaveFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
void LoadFormPlacement(IFPIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
// The same on a cached ini file, under its lock.
void SaveFormPlacementTo(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());
void LoadFormPlacementFrom(IFPThreadIniFileUTF8* ini, QWidget* form, const std::string& section = std::string());

}  // namespace orvik
