/*
 * Translates window placements and toolbar states to and from ini keys. Each load function takes
 * the current state as the fallback for missing keys, and placements are also held to minimum
 * bounds.
 */
#include "shell/desktop/form_placement.h"

#include <algorithm>

#include "foundation/settings/ini_files.h"

namespace orvik {

namespace {
// Subtracted when a toolbar position is saved; loading does not add them back.
constexpr int kBarLeft = 11;
constexpr int kBarTop = 2;
}  // namespace

void SavePlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& p) {
    int state = p.State == TWindowState::Normal ? 1 : p.State == TWindowState::Maximized ? 2 : 0;
    ini->WriteInteger(section, "WindowState", state);
    ini->WriteInteger(section, "Top", p.Top);
    ini->WriteInteger(section, "Left", p.Left);
    ini->WriteInteger(section, "Height", p.Height);
    ini->WriteInteger(section, "Width", p.Width);
}

TFormPlacement LoadPlacementValues(IFPIniFileUTF8* ini, const std::string& section, const TFormPlacement& current) {
    TFormPlacement p;
    // The minimum applies to the fallback as well: a stored or current top of -20 becomes 1, and a
    // height of 150 becomes 200.
    p.Top = std::max(ini->ReadInteger(section, "Top", current.Top), 1);
    p.Left = std::max(ini->ReadInteger(section, "Left", current.Left), 1);
    p.Height = std::max(ini->ReadInteger(section, "Height", current.Height), 200);
    p.Width = std::max(ini->ReadInteger(section, "Width", current.Width), 200);
    // A missing state reads as normal; unlike the bounds, it is not taken from current.
    int state = ini->ReadInteger(section, "WindowState", 1);
    p.State = state == 0 ? TWindowState::Minimized : state == 2 ? TWindowState::Maximized : TWindowState::Normal;
    return p;
}

void SaveToolBarStateValues(IFPIniFileUTF8* ini, const std::string& name, const TToolBarState& s) {
    ini->WriteBool(name, "Visible", s.Visible);
    // A control at 50, 10 on the bar is stored as 39, 8 and loaded as 39, 8. Saving a loaded state
    // directly would therefore shift it by the margins again.
    ini->WriteInteger(name, "Left", s.Left - kBarLeft);
    ini->WriteInteger(name, "Top", s.Top - kBarTop);
}

TToolBarState LoadToolBarStateValues(IFPIniFileUTF8* ini, const std::string& name, const TToolBarState& current) {
    TToolBarState s;
    s.Visible = ini->ReadBool(name, "Visible", current.Visible);
    s.Left = ini->ReadInteger(name, "Left", current.Left);
    s.Top = ini->ReadInteger(name, "Top", current.Top);
    return s;
}

}  // namespace orvik
