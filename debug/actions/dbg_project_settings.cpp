/*
 * Stores the debugger toolbar's run arguments and web-server mappings in a project's JSON settings
 * and reads them back. Mappings are comma text in the file and a vector once loaded, and the two
 * comma-text helpers convert between these forms. Save and load both close the open key first, so
 * that Args is addressed outside WebServer.
 */
#include "debug/actions/dbg_project_settings.h"

#include "debug/actions/server_paths.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/json_settings.h"

namespace orvik {

std::string ItemsToCommaText(const std::vector<std::string>& items) {
    TStringList list;
    for (const std::string& s : items) list.Add(s);
    return list.GetCommaText();
}

std::vector<std::string> CommaTextToItems(const std::string& text) {
    TStringList list;
    list.SetCommaText(text);
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

void SaveDbgProjectSettings(TJSONConfig& config, const TDbgProjectSettings& s) {
    config.CloseKey();
    config.WriteOrDeleteString("Args", s.ArgsHistory, "");
    bool itemsDiffer = s.ServerItems != s.DefaultServerItems;
    if (!itemsDiffer && !s.IgnoreServerPath) return;
    config.OpenKey("WebServer", true);
    if (itemsDiffer) config.WriteString("ServerPath", s.ServerItems);
    if (s.IgnoreServerPath) config.WriteBoolean("IgnoreServerPath", true);
    if (s.ServerUrlMode) {
        config.WriteString("Value", s.ServerText);
        // The key is closed first because mainFile lies outside WebServer.
        config.CloseKey();
        config.DeleteValue("mainFile");
    }
    config.CloseKey();
}

void LoadDbgProjectSettings(TJSONConfig& config, const std::string& defaultServerItems, TDbgLoadedSettings& s) {
    s = TDbgLoadedSettings();
    config.CloseKey();
    s.ArgsHistory = config.ReadString("Args", "");
    if (!config.TryOpenKey("WebServer", false)) {
        // Without a WebServer key the default items are used as given, not normalized, and
        // HasWebServer stays false.
        s.ServerItems = CommaTextToItems(defaultServerItems);
        return;
    }
    s.HasWebServer = true;
    std::vector<std::string> items = CommaTextToItems(config.ReadString("ServerPath", ""));
    // An absent or empty ServerPath falls back to the defaults, which are then normalized like
    // stored items.
    if (items.empty()) items = CommaTextToItems(defaultServerItems);
    for (std::string& item : items) item = NormalizeServerPath(item);
    s.ServerItems = items;
    s.IgnoreServerPath = config.ReadBoolean("IgnoreServerPath", false);
    s.Value = config.ReadString("Value", "");
    config.CloseKey();
}

}  // namespace orvik
