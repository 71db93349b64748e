// What a project file keeps of the debugger's toolbar: the run arguments' history ("Args") and the
// web-server mappings ("WebServer" with "ServerPath", "IgnoreServerPath" and "Value").
#pragma once

#include <string>
#include <vector>

namespace orvik {

class TJSONConfig;

struct TDbgProjectSettings {
    // the run arguments' items as comma text
    std::string ArgsHistory;
    // the mappings' items as comma text, and the default items text they are compared with
    std::string ServerItems;
    std::string DefaultServerItems;
    bool IgnoreServerPath = false;
    // the mapping text is a bare URL (the run target is then the empty page)
    bool ServerUrlMode = false;
    std::string ServerText;
};

// Writes the settings: "Args" (deleted when empty); "WebServer" only when the items differ from
// the default or IgnoreServerPath is set, with "ServerPath" (items not the default),
// "IgnoreServerPath" (only True) and, in bare-URL mode, "Value" (then the root "mainFile" goes).
void SaveDbgProjectSettings(TJSONConfig& config, const TDbgProjectSettings& settings);

struct TDbgLoadedSettings {
    std::string ArgsHistory;
    // "WebServer" exists: the items (normalized; the default items when it names none), the flag
    // and the bare URL to apply
    bool HasWebServer = false;
    std::vector<std::string> ServerItems;
    bool IgnoreServerPath = false;
    std::string Value;
};

// Reads what SaveDbgProjectSettings wrote; missing keys give the defaults.
void LoadDbgProjectSettings(TJSONConfig& config, const std::string& defaultServerItems, TDbgLoadedSettings& settings);

// Comma text of the history boxes and of the project keys, both ways.
std::string ItemsToCommaText(const std::vector<std::string>& items);
std::vector<std::string> CommaTextToItems(const std::string& text);

}  // namespace orvik
