// Reading the completion options.
#include "editor/completion/completion_settings.h"

#include "editor/completion/completion_item_text.h"
#include "foundation/settings/ini_files.h"

#include <algorithm>
#include <atomic>

namespace orvik {

std::atomic<bool> HtmlTagCase{false};

TCompletionSettings ReadCompletionSettings(IFPIniFileUTF8& ini, int currentWidth, int currentLines) {
    static const char* const kSection = "scpCode";
    TCompletionSettings s;
    const int sortKind = ini.ReadInteger(kSection, "SortByName", 2);
    s.SortKind = sortKind == 1 || sortKind == 2 ? sortKind : 2;
    s.MatchText = ini.ReadBool(kSection, "MatchText", true);
    s.Width = std::max(200, ini.ReadInteger(kSection, "width", currentWidth));
    s.Lines = std::max(4, ini.ReadInteger(kSection, "lines", currentLines));
    s.AutoSelIfOneMatch = ini.ReadBool(kSection, "AutoSelIfOneMatch", false);
    const int letters = ini.ReadInteger(kSection, "LettersCount", 2);
    s.LettersCount = ini.ReadBool(kSection, "AutoLaunch", false) ? letters : 0;
    s.SmartKeyMode = CheckSmartKeyMode(ini.ReadInteger(kSection, "SmartKey", -1), 2);
    s.AutoOnDot = ini.ReadBool(kSection, "AutoOnDot", true);
    s.HtmlTagCase = ini.ReadBool(kSection, "HtmlTagCase", false);
    s.SmartBracket = ini.ReadBool(kSection, "SmartBracket", true);
    return s;
}

namespace {
std::atomic<bool> gSmartBracket{true};
}  // namespace

bool GetSmartBracket() { return gSmartBracket.load(); }
void SetSmartBracket(bool value) { gSmartBracket.store(value); }

void WriteCompletionSettings(IFPIniFileUTF8& ini, const TCompletionSettings& s) {
    static const char* const kSection = "scpCode";
    ini.WriteInteger(kSection, "SortByName", s.SortKind);
    ini.WriteBool(kSection, "MatchText", s.MatchText);
    ini.WriteInteger(kSection, "width", s.Width);
    ini.WriteInteger(kSection, "lines", s.Lines);
    ini.WriteBool(kSection, "AutoSelIfOneMatch", s.AutoSelIfOneMatch);
    ini.WriteBool(kSection, "AutoLaunch", s.LettersCount > 0);
    if (s.LettersCount > 0) ini.WriteInteger(kSection, "LettersCount", s.LettersCount);
    ini.WriteInteger(kSection, "SmartKey", s.SmartKeyMode);
    ini.WriteBool(kSection, "AutoOnDot", s.AutoOnDot);
    ini.WriteBool(kSection, "HtmlTagCase", s.HtmlTagCase);
    // Written only when it differs from the default.
    ini.WriteBoolDef(kSection, "SmartBracket", s.SmartBracket, true);
}

}  // namespace orvik
