// Reading the completion options.
#include "editor/completion/completion_settings.h"

#include "editor/completion/completion_item_text.h"
#include "foundation/settings/ini_files.h"

#include <algorithm>
#include <atomic>

namespace orvik {

// Serves as the fallback for a missing "HtmlTagCase" key, so reading the settings then keeps the
// value now in force.
std::atomic<bool> HtmlTagCase{false};

TCompletionSettings ReadCompletionSettings(IFPIniFileUTF8& ini, int currentWidth, int currentLines) {
    static const char* const kSection = "scpCode";
    TCompletionSettings s;
    const int sortKind = ini.ReadInteger(kSection, "SortByName", 2);
    // Kinds other than 1 and 2 are replaced: a stored 0 or 7 reads as 2.
    s.SortKind = sortKind == 1 || sortKind == 2 ? sortKind : 2;
    s.MatchText = ini.ReadBool(kSection, "MatchText", true);
    // The floor applies to the stored and the current size alike: a width of 150 becomes 200.
    // There is no upper limit.
    s.Width = std::max(200, ini.ReadInteger(kSection, "width", currentWidth));
    s.Lines = std::max(4, ini.ReadInteger(kSection, "lines", currentLines));
    s.AutoSelIfOneMatch = ini.ReadBool(kSection, "AutoSelIfOneMatch", false);
    const int letters = ini.ReadInteger(kSection, "LettersCount", 2);
    // The count doubles as the on/off state: a stored count of 3 gives 3 with "AutoLaunch" on and
    // 0 with it off.
    s.LettersCount = ini.ReadBool(kSection, "AutoLaunch", false) ? letters : 0;
    s.SmartKeyMode = CheckSmartKeyMode(ini.ReadInteger(kSection, "SmartKey", -1), 2);
    s.AutoOnDot = ini.ReadBool(kSection, "AutoOnDot", true);
    s.HtmlTagCase = ini.ReadBool(kSection, "HtmlTagCase", HtmlTagCase.load());
    s.SmartBracket = ini.ReadBool(kSection, "SmartBracket", true);
    return s;
}

namespace {
// Reading the section leaves this flag alone; it changes only through SetSmartBracket.
std::atomic<bool> gSmartBracket{true};
}  // namespace

bool GetSmartBracket() { return gSmartBracket.load(); }
void SetSmartBracket(bool value) { gSmartBracket.store(value); }

void WriteCompletionSettings(IFPIniFileUTF8& ini, const TCompletionSettings& s) {
    static const char* const kSection = "scpCode";
    ini.WriteInteger(kSection, "SortByName", s.SortKind);
    ini.WriteInteger(kSection, "width", s.Width);
    ini.WriteInteger(kSection, "lines", s.Lines);
    ini.WriteBool(kSection, "AutoLaunch", s.LettersCount > 0);
    // The letters count of a switched-off auto launch stays as stored.
    if (s.LettersCount > 0) ini.WriteInteger(kSection, "LettersCount", s.LettersCount);
    // Written unconditionally, because its default on reading is a changeable global: a left-out
    // key could read back differently.
    ini.WriteBool(kSection, "HtmlTagCase", s.HtmlTagCase);
    // These are written only when they differ from their defaults.
    ini.WriteBoolDef(kSection, "MatchText", s.MatchText, true);
    ini.WriteBoolDef(kSection, "AutoSelIfOneMatch", s.AutoSelIfOneMatch, false);
    // The defaults in this group must equal those of ReadCompletionSettings, or a value left out
    // here would come back changed.
    ini.WriteIntegerDef(kSection, "SmartKey", s.SmartKeyMode, 2);
    ini.WriteBoolDef(kSection, "AutoOnDot", s.AutoOnDot, true);
    ini.WriteBoolDef(kSection, "SmartBracket", s.SmartBracket, true);
}

}  // namespace orvik
