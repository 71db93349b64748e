/*
 * Reads and updates help locations in the "Help" section of an ini file, with defaults taken from
 * a JSON data file. SetDefaultHelpPath looks up the default, then hands it to AppendHelpHistory,
 * which reads the comma list, extends it and writes it back.
 */
#include "ui/help/help_locations.h"

#include "foundation/files/encodings.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/json.h"

#include <sstream>
#include <vector>

namespace orvik {

namespace {

// Empty parts are dropped: ",a,,b" gives a and b, and an empty text gives an empty list.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

void AppendHelpHistory(const std::string& name, const std::string& location, IFPThreadIniFileUTF8& ini) {
    if (location.empty()) return;
    std::vector<std::string> list = SplitComma(ini.ReadString("Help", name + "_a", ""));
    // The match is exact and case-sensitive; a location already listed leaves the ini file
    // unwritten.
    for (const std::string& l : list)
        if (l == location) return;
    list.push_back(location);
    std::string text;
    for (const std::string& l : list) text += (text.empty() ? "" : ",") + l;
    ini.WriteString("Help", name + "_a", text);
}

std::string DefaultHelpLocation(const std::string& name) {
    std::string encoding;
    const std::string text = LoadTextFileUTF8(encoding, GetDataFolder() + "help_locations.json", false);
    IPtr<IJsonObject> obj;
    if (text.empty() || !JsonParseObject(text, obj, false) || !obj) return {};
    return obj->ReadString(name, "");
}

bool SetDefaultHelpPath(const std::string& name, IFPThreadIniFileUTF8& ini) {
    const std::string location = DefaultHelpLocation(name);
    if (location.empty()) return false;
    // A location already in use is kept, yet the default still joins the list below.
    if (ini.ReadString("Help", name, "").empty()) ini.WriteString("Help", name, location);
    AppendHelpHistory(name, location, ini);
    return true;
}

}  // namespace orvik
