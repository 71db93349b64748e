// The completion options of section "scpCode" as the popup takes them.
#pragma once

#include <atomic>

namespace orvik {

class IFPIniFileUTF8;

struct TCompletionSettings {
    int SortKind = 2;
    bool MatchText = true;
    int Width = 400;
    int Lines = 8;
    bool AutoSelIfOneMatch = false;
    int LettersCount = 0;  // 0 when "AutoLaunch" is off
    int SmartKeyMode = 2;
    bool AutoOnDot = true;
    bool HtmlTagCase = false;  // "HtmlTagCase": inserted HTML tag names in upper case
    // Typed brackets and quotes close themselves (the document frames' typing aid).
    bool SmartBracket = true;
};

// The popup's global of "HtmlTagCase", applied with the completion settings.
extern std::atomic<bool> HtmlTagCase;
// The "SmartBracket" setting in force (true until the settings are read).
bool GetSmartBracket();
void SetSmartBracket(bool value);

// Reads the section; Width and Lines default to the current values of the list.
TCompletionSettings ReadCompletionSettings(IFPIniFileUTF8& ini, int currentWidth, int currentLines);
// Writes the section so that ReadCompletionSettings reads the same values back.
void WriteCompletionSettings(IFPIniFileUTF8& ini, const TCompletionSettings& s);

}  // namespace orvik
