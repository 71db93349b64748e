// The program-wide search settings that every editor's Find and Replace share: the last texts,
// their histories, the options, the search-in-progress flag and how a failed search is told.
// Kept in memory on the main thread; read from and written to the "SearchRep" section of the
// settings file when the program loads and saves its settings (application events 10 and 13).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "documents/search/search_engine.h"

namespace orvik {

class IFPIniFileUTF8;

inline constexpr int kSearchHistoryMax = 50;

struct TSearchSettings {
    std::string SearchText;
    std::vector<std::string> SearchHistory;  // most recent first
    std::string ReplaceText;
    std::vector<std::string> ReplaceHistory;
    bool Continue = false;  // false: the next search covers the entire scope
    bool Backwards = false;
    bool MatchCase = false;
    bool FromCursor = true;
    bool SelectedOnly = false;  // serves one search, then reset
    bool WholeWord = false;
    bool ReplaceMode = false;
    bool RegExpr = false;
    bool PromptOnReplace = true;
};

TSearchSettings& SearchSettings();
// Back to the defaults (tests, and the end of the program).
void ResetSearchSettings();

// True while a search runs (the frames test it).
bool IsSearchInProgress();
void SetSearchInProgress(bool value);

// How a failed search is told: 0 message box, 1 tray notice, 2 hint at the caret, 3 beep only.
uint8_t GetNotFoundNoticeMode();
void SetNotFoundNoticeMode(uint8_t mode);

// The editor options of the current settings: entire scope when not continuing, match case, whole
// word, selected only and regular expression.
TSynSearchOptions BuildSearchOptions();

// Cuts List to at most Max entries, from its end.
void SetStringsLength(std::vector<std::string>& list, size_t max);
// Moves Text to the top of List (removed where it was); an empty text changes nothing.
void AddToHistory(std::vector<std::string>& list, const std::string& text, size_t max = kSearchHistoryMax);

// The "SearchRep" section. Loading also sets Continue. The histories are stored as comma text.
void LoadSearchSettings(IFPIniFileUTF8& ini);
void SaveSearchSettings(IFPIniFileUTF8& ini);

// Start-up and end of the search settings: registers (unregisters) the handlers of the settings
// events; the end also clears the texts.
void InitSearchSettings();
void DoneSearchSettings();

}  // namespace orvik
