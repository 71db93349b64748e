// A window's placement as the settings file keeps it, and the toolbar state keys.
#pragma once

#include <string>

namespace orvik {

class IFPIniFileUTF8;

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

// A control of the control bar: "Visible", and its position less the bar's margins (11, 2).
struct TToolBarState {
    bool Visible = true;
    int Left = 0, Top = 0;  // positions on the bar
};
void SaveToolBarStateValues(IFPIniFileUTF8* ini, const std::string& name, const TToolBarState& state);
// The stored band position (the bar's margins off), Current's values when missing: what the bar's
// band move takes.
TToolBarState LoadToolBarStateValues(IFPIniFileUTF8* ini, const std::string& name, const TToolBarState& current);

}  // namespace orvik
