// Fills the navigation history's site from the main window's interface and its text frames.
#pragma once

namespace orvik {

void InstallNavigationSite();

}  // namespace orvik
