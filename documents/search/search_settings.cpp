// The program-wide search settings and their section of the settings file.
#include "documents/search/search_settings.h"

#include <algorithm>

#include "foundation/core/app_events.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"

namespace orvik {

namespace {

// Holds the one set of search settings, turns it into option bits for the search engine, and
// carries it to and from the settings file. The accessors hand out the same static object, so a
// change made through one reference is seen by every other user. Loading and saving are driven by
// two application events, whose handlers are registered at start-up and removed at the end. The
// in-progress flag and the notice mode live outside that object and are not stored.
const char* const kSection = "SearchRep";

TSearchSettings& State() {
    static TSearchSettings s;
    return s;
}
bool gInProgress = false;
uint8_t gNoticeMode = 0;
// Only its address matters: it identifies both handlers, so one call can unregister them together.
const int kSettingsOwner = 0;  // the handlers' owner on the event hub

std::vector<std::string> FromCommaText(const std::string& text) {
    TStringListUTF8 list;
    list.SetCommaText(text);
    std::vector<std::string> out;
    out.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
}

std::string ToCommaText(const std::vector<std::string>& items) {
    TStringListUTF8 list;
    // An entry with a line break cannot stand in an ini value.
    for (const auto& s : items)
        if (s.find_first_of("\r\n") == std::string::npos) list.Add(s);
    return list.GetCommaText();
}

}  // namespace

TSearchSettings& SearchSettings() { return State(); }
// Assigns into the existing object, so references handed out earlier stay valid. The in-progress
// flag and the notice mode are left alone.
void ResetSearchSettings() { State() = TSearchSettings(); }

bool IsSearchInProgress() { return gInProgress; }
void SetSearchInProgress(bool value) { gInProgress = value; }

uint8_t GetNotFoundNoticeMode() { return gNoticeMode; }
void SetNotFoundNoticeMode(uint8_t mode) { gNoticeMode = mode; }

// Direction, FromCursor, replace and prompt are not translated here. With Continue, MatchCase and
// RegExpr set the result is 0x201; with the defaults it is 0x8, the entire scope.
TSynSearchOptions BuildSearchOptions() {
    const TSearchSettings& s = State();
    TSynSearchOptions o = 0;
    if (!s.Continue) o |= ssoEntireScope;
    if (s.MatchCase) o |= ssoMatchCase;
    if (s.WholeWord) o |= ssoWholeWord;
    if (s.SelectedOnly) o |= ssoSelectedOnly;
    if (s.RegExpr) o |= ssoRegExpr;
    return o;
}

void SetStringsLength(std::vector<std::string>& list, size_t max) {
    // The size test is needed because resize would pad a shorter list with empty strings.
    if (list.size() > max) list.resize(max);
}

void AddToHistory(std::vector<std::string>& list, const std::string& text, size_t max) {
    if (text.empty()) return;
    // Removing the old entry before inserting keeps the list free of repeats: adding "b" to a, b,
    // c gives b, a, c, and a maximum of 2 then leaves b, a.
    list.erase(std::remove(list.begin(), list.end(), text), list.end());
    list.insert(list.begin(), text);
    SetStringsLength(list, max);
}

// A missing key gets the default given here, not the value in memory. SelectedOnly and ReplaceMode
// are not read and keep their current values.
void LoadSearchSettings(IFPIniFileUTF8& ini) {
    TSearchSettings& s = State();
    s.MatchCase = ini.ReadBool(kSection, "Case", false);
    s.WholeWord = ini.ReadBool(kSection, "WholeWord", false);
    s.FromCursor = ini.ReadBool(kSection, "FromCursor", true);
    s.Backwards = ini.ReadBool(kSection, "Backwards", false);
    s.RegExpr = ini.ReadBool(kSection, "RegExpr", false);
    s.PromptOnReplace = ini.ReadBool(kSection, "PromptOnRep", true);
    s.SearchHistory = FromCommaText(ini.ReadString(kSection, "SearchText", ""));
    s.ReplaceHistory = FromCommaText(ini.ReadString(kSection, "RepText", ""));
    s.ReplaceText = ini.ReadString(kSection, "RepTextLast", "");
    s.SearchText = ini.ReadString(kSection, "SearchTextLast", "");
    s.Continue = true;
}

void SaveSearchSettings(IFPIniFileUTF8& ini) {
    const TSearchSettings& s = State();
    ini.WriteBool(kSection, "Case", s.MatchCase);
    ini.WriteBool(kSection, "WholeWord", s.WholeWord);
    ini.WriteBool(kSection, "FromCursor", s.FromCursor);
    ini.WriteBool(kSection, "Backwards", s.Backwards);
    ini.WriteBool(kSection, "RegExpr", s.RegExpr);
    ini.WriteBool(kSection, "PromptOnRep", s.PromptOnReplace);
    // The comma text goes in one more pair of quotes: the reader takes an outer pair off, and a
    // comma text may itself start and end with one (older files, written without it, read as before).
    ini.WriteString(kSection, "SearchText", '"' + ToCommaText(s.SearchHistory) + '"');
    // Wrapped in an extra pair of quotes for the same reason as the search history; both lines
    // must keep the same form.
    ini.WriteString(kSection, "RepText", '"' + ToCommaText(s.ReplaceHistory) + '"');
    // A line break cannot stand in an ini value: such a last text is not kept.
    auto oneLine = [](const std::string& t) { return t.find_first_of("\r\n") == std::string::npos ? t : std::string(); };
    ini.WriteString(kSection, "RepTextLast", oneLine(s.ReplaceText));
    ini.WriteString(kSection, "SearchTextLast", oneLine(s.SearchText));
}

void InitSearchSettings() {
    // The event's data pointer must be an IFPIniFileUTF8 pointer, as the cast from void* cannot
    // check it; a null one is ignored.
    RegisterAppEvent(AppEventSettingsLoaded, AppEventProc(&kSettingsOwner, "LoadSearchSettings", [](void* d, bool&, int&) {
                         if (d) LoadSearchSettings(*static_cast<IFPIniFileUTF8*>(d));
                     }));
    RegisterAppEvent(AppEventSettingsSaved, AppEventProc(&kSettingsOwner, "SaveSearchSettings", [](void* d, bool&, int&) {
                         if (d) SaveSearchSettings(*static_cast<IFPIniFileUTF8*>(d));
                     }));
}

void DoneSearchSettings() {
    // With the handlers gone, a later save event cannot write the emptied texts over the stored
    // ones. The option flags keep their values.
    UnregisterAppEventObject(&kSettingsOwner);
    TSearchSettings& s = State();
    s.SearchText.clear();
    s.ReplaceText.clear();
    s.SearchHistory.clear();
    s.ReplaceHistory.clear();
}

}  // namespace orvik
