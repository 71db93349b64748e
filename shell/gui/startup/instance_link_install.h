// The program's single-instance link for the main window: TMultiInstance behind the window base's
// link interface. Installed by the program only (tests of windows stay alone).
#pragma once

namespace orvik {

void InstallMultiInstanceLink();

}  // namespace orvik
