/*
 * Stores and reads a control's visibility and position under its own ini section; saving takes the
 * bar's margins off, loading returns the stored numbers as they are.
 */
#include "shell/desktop/toolbar_state.h"

#include <algorithm>

#include "foundation/settings/ini_files.h"

namespace orvik {

namespace {
constexpr int kBarLeft = 11;
constexpr int kBarTop = 2;
}  // namespace

void SaveToolBarStateValues(IFPIniFileUTF8* ini, const std::string& name, const TToolBarState& s) {
    ini->WriteBool(name, "Visible", s.Visible);
    // A Left of 50 is written as 39. LoadToolBarStateValues gives back 39, or the unreduced
    // current value when the key is missing.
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
