// Fill procedures of INI files, batch files and shell scripts.
#include "codemodel/scriptlangs/script_fill_procs.h"

#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/languages/lang_options.h"
#include "codemodel/scriptlangs/script_lang_opts.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/text/strings.h"

#include <string_view>
#include <unordered_set>

namespace orvik {

namespace {

// Scans the raw text of simple script formats line by line and adds an item for each section,
// label, variable or function it recognises. ForEachLine hands over each line with its byte
// offset, from which the fill procedures work out item positions, and AddAt stores the item. Batch
// and shell scans also use TKnownNames to drop repeats. The fill procedures fail only without a
// filler or item list; a text with nothing to add still counts as success.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls Line(start, text) for each line of Text, with the 0-based offset of its first byte.
template <class F>
void ForEachLine(const std::string& text, F&& line) {
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t j = i;
        while (j < n && text[j] != '\n' && text[j] != '\r') ++j;
        line(int32_t(i), std::string_view(text).substr(i, j - i));
        // CR LF counts as one break, so "a\r\nb" gives lines at offsets 0 and 3; a lone CR or LF
        // ends a line too.
        if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
}

// The names a file already has, compared as the language compares names (shell names keep
// their case, batch names do not).
class TKnownNames {
public:
    TKnownNames(ILangsFileItems* items, bool caseSensitive) : FCaseSensitive(caseSensitive) {
        // Names already in the list before the scan count as known, so the scan does not add them
        // again.
        for (int32_t i = 0, n = items->Count(); i < n; ++i)
            if (const TLangsVarInfRec* rec = items->GetItem(i)) FNames.insert(Key(rec->Name));
    }
    // False when Name is known; else it becomes known.
    bool Add(const std::string& name) { return FNames.insert(Key(name)).second; }

private:
    std::string Key(const std::string& name) const { return FCaseSensitive ? name : LowerCaseUTF8(name); }
    bool FCaseSensitive;
    std::unordered_set<std::string> FNames;
};

// Start and end are byte offsets into the filler's text, with the end exclusive. The result is
// null when the new index yields no record, so check it before use.
TLangsVarInfRec* AddAt(TLangsFillFileItems* filler, const std::string& name, int32_t parent, uint8_t kind,
                       TCustomLangOpts* opts, int32_t start, int32_t end) {
    int32_t index = filler->Items->AddItem(name, parent, opts, kind);
    TLangsVarInfRec* rec = filler->Items->GetItem(index);
    if (rec) {
        rec->StartPos = start;
        rec->EndPos = end;
    }
    return rec;
}

TCustomLangOpts* OptsOf(TLangsFillFileItems* filler, TCustomLangOpts* opts) {
    // Both sources may be null, which is why the callers test the result before reading it.
    return opts ? opts : filler->Options;
}

}  // namespace

bool FillIniSections(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler) {
    if (!filler || !filler->Items) return false;
    TCustomLangOpts* opts = filler->Options;
    ForEachLine(filler->Text, [&](int32_t start, std::string_view line) {
        std::string t = Trim(line);
        // The closing bracket is optional: "[main]" and "[main" both give "main", while a lone "["
        // is skipped.
        if (t.size() <= 1 || t[0] != '[') return;
        std::string name = t.substr(1);
        if (!name.empty() && name.back() == ']') name.pop_back();
        AddAt(filler, name, -1, 1, opts, start, start + int32_t(line.size()));
    });
    return true;
}

bool FillBatchItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler, TCustomLangOpts* opts) {
    if (!filler || !filler->Items) return false;
    opts = OptsOf(filler, opts);
    IPtr<ILangsFileItems> commands;
    filler->LinkFile(BatchCommandFileName, false, commands, std::string());
    // The parent number lies one past the keyword count: 40 keywords give -41, no options give -1.
    const int32_t labelParent = -(int32_t(opts ? opts->Keywords.size() : 0) + 1);
    TKnownNames known(filler->Items.get(), opts && opts->CaseSensitive);
    ForEachLine(filler->Text, [&](int32_t start, std::string_view line) {
        while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
        size_t lead = 0;
        while (lead < line.size() && IsBlank(line[lead])) ++lead;
        line.remove_prefix(lead);
        // Only the leading blanks shift the position; the trailing ones were cut without moving
        // the line's start.
        int32_t pos = start + int32_t(lead);
        if (line.empty()) return;
        if (line[0] == ':') {
            std::string_view rest = line.substr(1);
            // The name ends at the first blank, so ":done now" gives "done".
            std::string name(rest.substr(0, rest.find_first_of(" \t")));
            if (opts && opts->IsWordText(name)) {
                known.Add(name);  // a variable of the same name is not added after it
                // The range skips the colon and covers just the name. Labels are added even when
                // the name is known, so a repeated label gets an item each time.
                AddAt(filler, name, labelParent, ikLabel, opts, pos + 1, pos + 1 + int32_t(name.size()));
            }
            return;
        }
        // Trailing blanks are already gone, so a "set" without arguments is too short to match.
        if (line.size() < 4 || !SameText(line.substr(0, 4), "set ")) return;
        size_t i = 4;
        // Goes word by word to pass switches: in "set /a n=5" the word "/a" has no '=', then "n=5"
        // gives variable n at offset 7 of the line. The first assignment ends the scan of the
        // line, even if its name was known.
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i])) ++i;
            size_t j = i;
            while (j < line.size() && !IsBlank(line[j])) ++j;
            // set "name=value": the quote is not part of the name.
            if (i < j && line[i] == '"') ++i;
            std::string_view part = line.substr(i, j - i);
            size_t eq = part.find('=');
            // Needs at least one character before '='. A word starting with '%' is a variable's
            // expansion, not a name, so it is passed over.
            if (!part.empty() && eq != std::string_view::npos && eq > 0 && part[0] != '%') {
                std::string name = TrimRight(part.substr(0, eq));
                if (known.Add(name))
                    AddAt(filler, name, -3, ikVar, opts, pos + int32_t(i), pos + int32_t(i + name.size()));
                return;
            }
            i = j;
        }
    });
    return true;
}

bool FillShellItems(TLangsFillFileItemsRec& request, TLangsFillFileItems* filler, TCustomLangOpts* opts) {
    if (!filler || !filler->Items) return false;
    opts = OptsOf(filler, opts);
    TKnownNames known(filler->Items.get(), opts && opts->CaseSensitive);
    ForEachLine(filler->Text, [&](int32_t start, std::string_view line) {
        size_t lead = 0;
        while (lead < line.size() && IsBlank(line[lead])) ++lead;
        int32_t pos = start + int32_t(lead);
        size_t eq = line.find('=');
        size_t open = line.find('(');
        // An '=' anywhere on the line rules out a function, so "dir=$(pwd)" is read as variable
        // dir despite its parenthesis.
        if (eq == std::string_view::npos && open != std::string_view::npos) {
            std::string name = Trim(line.substr(0, open));
            // Add comes last in the test, so only valid words are recorded. Functions and
            // variables share the set: the first use of a name wins.
            if (!opts || !opts->IsWordText(name) || !known.Add(name)) return;
            size_t close = line.find(')', open + 1);
            std::string params =
                close == std::string_view::npos ? std::string() : std::string(line.substr(open + 1, close - open - 1));
            // "run() {" has nothing between the parentheses and an unclosed one yields nothing, so
            // both show "()". Other parameters are stored without parentheses.
            if (params.empty()) params = "()";
            if (TLangsVarInfRec* rec = AddAt(filler, name, -4, ikFunction, opts, pos, pos + int32_t(name.size())))
                rec->Params = params;
        } else if (eq != std::string_view::npos) {
            std::string name = Trim(line.substr(0, eq));
            if (!opts || !opts->IsWordText(name) || !known.Add(name)) return;
            AddAt(filler, name, -3, ikVar, opts, pos, pos + int32_t(name.size()));
        }
    });
    return true;
}

}  // namespace orvik
