// The locations offered for the help databases, kept in section "Help" of the vendor's common ini
// file: Name + "_a" is a comma list of locations, Name itself the one in use.
#pragma once

#include <string>

namespace orvik {

class IFPThreadIniFileUTF8;

// Adds Location to Name + "_a" (no duplicates).
void AppendHelpHistory(const std::string& name, const std::string& location, IFPThreadIniFileUTF8& ini);
// For "htm4.01", "css2.1", "extjs", "jquery" and "jqueryui": the built-in on-line address becomes
// the location when none is set, and joins the "_a" list. False for other names.
bool SetDefaultHelpPath(const std::string& name, IFPThreadIniFileUTF8& ini);
// The built-in address of a help database (data/help_locations.json); empty when unknown.
std::string DefaultHelpLocation(const std::string& name);

}  // namespace orvik
