// The toolbar state keys of the control bar (window placements: widgets/core/form_placement.h).
#pragma once

#include <string>

namespace orvik {

class IFPIniFileUTF8;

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
