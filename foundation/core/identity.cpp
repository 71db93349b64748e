/*
 * Holds the program's identity in global variables and fills the blank ones during static
 * initialisation. What is already set is taken as given; the short name comes from the running
 * executable. The order of the steps matters, as the title needs the short name and the first year
 * needs the build year. The remaining functions format these values or rotate text.
 */
#include "foundation/core/identity.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "foundation/files/files.h"
#include "foundation/text/strings.h"

namespace orvik {

std::string AppShortName;
std::string AppTitle;
std::string VendorName;
std::string BuildYear;
std::string FirstYear;
std::string AppVersionText;
double AppVersionNumber = 0;
std::string AppDescription;
std::array<std::string, 4> AppIdentityTexts;
std::string AppWebAddress;
std::string AppMailAddress;
std::function<std::string()> AboutTextCallback;

namespace {
std::string ProgramFileName() {
    std::error_code ec;
    // An unreadable link gives an empty name, not an exception.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}
}  // namespace

std::string BuildDateText() {
    // __DATE__ is "Mmm dd yyyy".
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* date = __DATE__;
    int month = 1;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, months[i], 3) == 0) month = i + 1;
    // A one-digit day is padded with a blank: "Mar  7 2024" becomes "2024/03/07".
    std::string day(date + 4, 2);
    if (day[0] == ' ') day[0] = '0';
    std::string text = std::string(date + 7, 4) + "/" + (month < 10 ? "0" : "") + std::to_string(month) + "/" + day;
    return text;
}

void InitAppIdentity() {
    if (AppShortName.empty()) AppShortName = ExtractFileNameOnly(ProgramFileName());
    if (AppTitle.empty()) AppTitle = AppShortName;
    if (VendorName.empty()) VendorName = "MyCompany";
    std::string date = BuildDateText();
    // Overwritten on each call, unlike the other fields here, which keep a value already set.
    BuildYear = Trim(date.substr(0, date.find('/')));
    if (FirstYear.empty()) FirstYear = BuildYear;
}

void ClearAppIdentity() {
    AppShortName.clear();
    AppTitle.clear();
    VendorName.clear();
    BuildYear.clear();
    FirstYear.clear();
    AppVersionText.clear();
    AppVersionNumber = 0;
    AppDescription.clear();
    for (auto& t : AppIdentityTexts) t.clear();
    AppWebAddress.clear();
    AppMailAddress.clear();
    AboutTextCallback = nullptr;
}

std::string GetYearSpanText() { return FirstYear == BuildYear ? BuildYear : FirstYear + "-" + BuildYear; }

std::string VendorNameHook() { return VendorName; }

std::string ApplicationNameHook() { return RemoveWhiteSpace(AppTitle); }

std::string ScrambleStr(const std::string& text, bool forward, int offset) {
    constexpr int first = 32, range = 95;  // space .. '~'
    // Brings the offset into 0..94: 3 places back is -3, then 92, and 3 + 92 = 95 is a full turn,
    // so the opposite direction undoes the first.
    int shift = ((forward ? offset : -offset) % range + range) % range;
    std::string out = text;
    for (char& c : out) {
        int v = static_cast<unsigned char>(c);
        if (v >= first && v < first + range) c = static_cast<char>(first + (v - first + shift) % range);
    }
    return out;
}

namespace {
struct AppIdentityInit {
    // Has to stay below the variables: within one source file they are constructed in order of
    // definition, and filling them earlier would use unconstructed strings.
    AppIdentityInit() { InitAppIdentity(); }
} GAppIdentityInit;
}  // namespace

}  // namespace orvik
