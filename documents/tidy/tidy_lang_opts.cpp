/*
 * Serves the code-insight requests made while editing tidy's configuration file, from a table of
 * options read out of an XML file. The table is loaded on first need and then stays fixed;
 * completion and declaration lookup both go through it. PrepareLine cuts the caret's line out of
 * the source and stores it in the item info, and the other requests read that stored line, so it
 * has to be filled before them. The name before the colon then selects the option, and the
 * option's type selects the values offered.
 */
#include "documents/tidy/tidy_lang_opts.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/startup/shared_paths.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"

#include <pugixml.hpp>

#include <atomic>
#include <sstream>

namespace orvik {

namespace {

// Strips every byte up to and including the space, so tabs and line ends go too. The cast to
// unsigned char keeps UTF-8 bytes from 0x80 up from counting as negative and being stripped.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::atomic<bool>& HelpWritten() {
    static std::atomic<bool> written{false};
    return written;
}

// The text of the caret's line and the caret's column in it.
void CaretLine(TLangsItemInfo& itemInfo, std::string& line, std::size_t& caretCol) {
    line = itemInfo.LineText;
    // The caret may lie before or behind the text; it is pulled into 0..line.size().
    caretCol = std::size_t(std::max(itemInfo.CaretCol, 0));
    if (caretCol > line.size()) caretCol = line.size();
}

}  // namespace

THtmlTidyOpts::THtmlTidyOpts() {
    LangKind = HtmlTidyLangKind;
    DefaultExt = ".htmltidyrc";
    CaseSensitive = false;
}

const std::vector<THtmlTidyOption>& THtmlTidyOpts::Options() {
    // Loading runs once per object. A file that fails to load also counts as loaded, so the table
    // stays empty from then on. As the vector no longer grows afterwards, pointers handed out by
    // FindOption stay good as long as this object lives.
    std::call_once(FLoaded, [this] {
        pugi::xml_document doc;
        const std::string file = GetDataFolder() + "tidy_config.xml";
        if (!doc.load_file(file.c_str())) return;
        for (pugi::xml_node option : doc.document_element().children("option")) {
            THtmlTidyOption o;
            o.Name = Trim(option.child("name").text().get());
            if (o.Name.empty()) continue;
            o.Type = Trim(option.child("type").text().get());
            o.Description = Trim(option.child("description").text().get());
            o.Default = Trim(option.child("default").text().get());
            // The size before push_back is the index the new option is about to get. emplace keeps
            // the first entry of a repeated name, so FindOption finds that one while the option
            // list shows both.
            FIndex.emplace(o.Name, FOptions.size());
            FOptions.push_back(std::move(o));
        }
    });
    return FOptions;
}

const THtmlTidyOption* THtmlTidyOpts::FindOption(const std::string& name) {
    // Called for its loading effect: FIndex is empty until the table has been read.
    Options();
    auto it = FIndex.find(name);
    return it == FIndex.end() ? nullptr : &FOptions[it->second];
}

std::vector<std::string> THtmlTidyOpts::ValuesOfType(const std::string& type) {
    std::string list;
    if (type == "Boolean") list = "yes,no";
    else if (type == "AutoBool") list = "auto,yes,no";
    else if (type == "DocType") list = "omit,auto,strict,transitional,user";
    else if (type == "Encoding")
        list = "raw,ascii,latin0,latin1,utf8,iso2022,mac,win1252,ibm858,utf16le,utf16be,utf16,big5,shiftjis";
    std::vector<std::string> values;
    // An unknown type leaves the list empty; getline then fails at once and no values come back.
    std::istringstream in(list);
    std::string v;
    while (std::getline(in, v, ',')) values.push_back(v);
    return values;
}

std::string THtmlTidyOpts::OptionNameOfLine(const std::string& line) {
    const std::size_t colon = line.find(':');
    // Without a colon the whole line counts as the name, so a name still being typed is found as
    // well.
    return Trim(colon == std::string::npos ? line : line.substr(0, colon));
}

bool THtmlTidyOpts::PrepareLine(TLangsItemInfo& itemInfo) {
    std::string text = itemInfo.FileItems ? itemInfo.FileItems->GetSourceText() : std::string();
    // A position outside the text is clamped, which keeps the scans below in range; without a
    // source the text is empty and the line comes out empty.
    const std::size_t pos = std::min(std::size_t(std::max(itemInfo.CaretPos, 0)), text.size());
    std::size_t begin = pos;
    while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
    const std::size_t end = text.find_first_of("\r\n", pos);
    // With the text "a: 1\nwrap: 0" and CaretPos 8, begin stops at 5 and no line end follows,
    // giving LineText "wrap: 0", LineStart 5 and CaretCol 3.
    itemInfo.LineText = text.substr(begin, (end == std::string::npos ? text.size() : end) - begin);
    itemInfo.LineStart = int32_t(begin);
    itemInfo.CaretCol = int32_t(pos - begin);
    return true;
}

void THtmlTidyOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    std::string line;
    std::size_t caretCol = 0;
    CaretLine(itemInfo, line, caretCol);
    const std::size_t colon = line.find(':');
    TStringListUTF8& list = request.List();
    list.Clear();
    request.Handled = true;
    // A caret directly before the colon still belongs to the name: in "wrap: 0" columns 0 to 4
    // list names, and 5 onwards lists values.
    if (colon == std::string::npos || caretCol <= colon) {
        // On the option name: every option.
        ListColumnWidth = HtmlTidyNameColumnWidth;
        for (const THtmlTidyOption& o : Options()) list.Add(o.Name);
        return;
    }
    ListColumnWidth = 0;
    const THtmlTidyOption* option = FindOption(OptionNameOfLine(line));
    if (!option) return;
    for (const std::string& v : ValuesOfType(option->Type)) list.Add(v);
}

bool THtmlTidyOpts::FindDeclaration(TLangsItemInfo& itemInfo) {
    itemInfo.Flags = 16;
    // For an unknown option the hint is left as it was.
    if (const THtmlTidyOption* option = FindOption(OptionNameOfLine(itemInfo.LineText)))
        itemInfo.HintDescription = option->Description;
    return true;
}

void THtmlTidyOpts::GetHelpTopic(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    EnsureTidyHelpSetting();
    topic = "#" + OptionNameOfLine(itemInfo.LineText);
    helpFile = "HtmlTidy";
}

void EnsureTidyHelpSetting() {
    // exchange tests and sets the flag in one step, so of several simultaneous callers one writes
    // the setting.
    if (HelpWritten().exchange(true)) return;
    WriteHelpSetting("HtmlTidy", "file://" + GetHelpFolder() + "HtmlTidy/HtmlTidy-QuickRef.html");
}

void ResetTidyHelpSetting() { HelpWritten() = false; }

void RegisterTidyLangOpts() { GetLangsOptsList()->Add(std::make_unique<THtmlTidyOpts>()); }

}  // namespace orvik
