// The program's identity: short name, title, vendor and build year. These names make the
// program's folder and settings-file names.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace orvik {

// Settled at start-up (InitAppIdentity); the start-up code may set them before or change them
// before the folders are first computed.
extern std::string AppShortName;  // the program file's name without folder and extension
extern std::string AppTitle;      // display name; defaults to AppShortName
extern std::string VendorName;    // defaults to "MyCompany"
extern std::string BuildYear;     // the year of the build date
extern std::string FirstYear;     // first year shown in the About box; defaults to BuildYear
// Set by the program's start-up; empty (0) until then.
extern std::string AppVersionText;    // "major.minor.release"
extern double AppVersionNumber;       // major.minor, which settings code compares against
extern std::string AppDescription;    // one line saying what the program is
extern std::array<std::string, 4> AppIdentityTexts;  // further texts (copyright and the like)
extern std::string AppWebAddress;   // the makers' web page for the program
extern std::string AppMailAddress;  // the makers' mail address
// The text the About box asks for on each showing; empty when unset.
extern std::function<std::string()> AboutTextCallback;

// The build date, "YYYY/MM/DD".
std::string BuildDateText();

// Fills the identity variables that are still empty. Runs once when the program starts; may be
// called again after the start-up code has cleared or set some of them.
void InitAppIdentity();
// Clears the identity variables (at the program's end, or in tests).
void ClearAppIdentity();

// BuildYear, or FirstYear + "-" + BuildYear when they differ.
std::string GetYearSpanText();

// The names the user-interface library is given for the organisation and the application.
std::string VendorNameHook();
std::string ApplicationNameHook();  // AppTitle without characters at or below space

// A reversible transformation of stored texts: printable ASCII characters (space to "~") are
// rotated by Offset places within that range, forward or back; other bytes stay as they are.
std::string ScrambleStr(const std::string& text, bool forward, int offset);

}  // namespace orvik
