// Who the program is: short name, company, version, year, description, title and the further
// identity texts, filled before any folder is computed or settings file read.
#pragma once

#include <string>

namespace orvik {

inline constexpr char OrvikVersionText[] = "6.9.5";
inline constexpr double OrvikVersionNumber = 6.9;

// Fills the identity (AppShortName, VendorName, version, year, description, title and the further
// texts) and installs the About-box text callback. Safe to call again.
void InitOrvikIdentity();

// The About box's own line, deciphered on each call.
std::string OrvikAboutText();

}  // namespace orvik
