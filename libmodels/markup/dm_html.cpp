// The HTML and CSS reference data module: choosing and opening the table sets.
#include "libmodels/markup/dm_html.h"

#include <algorithm>
#include <mutex>

#include "codemodel/listing/value_listing.h"
#include "codemodel/scriptlangs/help_index_map.h"
#include "editor/completion/completion_item_text.h"
#include "foundation/lists/string_lists.h"
#include "foundation/text/url_text.h"
#include "libmodels/markup/locale_list.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "parsers/markup/tag_lists.h"
#include "platform/dbf/dbf_table.h"

namespace orvik {

namespace {

// Guards the four hooks here and the sample anchor address further down. Getters hold it just long
// enough to copy a value, so a hook runs unlocked and may itself call a setter or getter without
// deadlocking.
std::mutex GHookLock;
std::function<bool()> GBusyHook;
std::function<std::vector<std::string>()> GFontsHook;
std::unique_ptr<TdmHtml> GDmHtml;
THtmlDocumentNamesHook GDocNamesHook;
TCssSelectorNamesHook GCssNamesHook;

// Packs a small item-kind number into the object slot of a string list. The result is a tag, not
// an address, and must not be dereferenced.
TObject* ItemObject(int n) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(n)); }

std::vector<std::string> Lines(const std::string& text) {
    TStringListUTF8 list;
    list.SetTextStr(text);
    return list.ToArray();
}

// Puts a newline between lines but none after the last, so an empty vector gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += '\n';
        s += lines[i];
    }
    return s;
}

// Puts Lines in front of Values, as whole lines.
void Prepend(std::vector<std::string>& values, const std::vector<std::string>& lines) {
    values.insert(values.begin(), lines.begin(), lines.end());
}

// Changes just the bytes A to Z, which leaves the multi-byte characters of UTF-8 text intact.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The result starts at 0, so a field that GetInteger does not write reads as 0, and through Bool
// as false.
int64_t Int(TDbfTable& t, const char* field) {
    int64_t v = 0;
    t.GetInteger(field, v);
    return v;
}

std::string Str(TDbfTable& t, const char* field) {
    std::string v;
    t.GetString(field, v);
    return v;
}

bool Bool(TDbfTable& t, const char* field) { return Int(t, field) != 0; }

}  // namespace

void SetHtmlDocumentNamesHook(THtmlDocumentNamesHook hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GDocNamesHook = std::move(hook);
}

void SetCssSelectorNamesHook(TCssSelectorNamesHook hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GCssNamesHook = std::move(hook);
}

// Copies the hook under the lock and calls the copy after releasing it; the other hook getters
// work the same way. With no hook set the list is empty.
std::vector<std::string> GetHtmlDocumentNames(const std::string& kind) {
    THtmlDocumentNamesHook hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GDocNamesHook;
    }
    return hook ? hook(kind) : std::vector<std::string>();
}

std::vector<std::string> GetCssSelectorNames(char prefix) {
    TCssSelectorNamesHook hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GCssNamesHook;
    }
    return hook ? hook(prefix) : std::vector<std::string>();
}

// Each position in flags switches one group of units, and a string shorter than five leaves the
// remaining groups off. "10100" gives the eight lengths from em to pc, then deg, grad and rad, one
// per line.
std::string CssUnitsOfFlags(const std::string& flags) {
    static const char* const groups[5][8] = {
        {"em", "ex", "px", "in", "cm", "mm", "pt", "pc"}, {"%"}, {"deg", "grad", "rad"}, {"ms", "s"}, {"Hz", "kHz"}};
    std::string units;
    for (size_t g = 0; g < 5 && g < flags.size(); ++g) {
        if (flags[g] != '1') continue;
        for (const char* u : groups[g]) {
            // Rows with fewer than eight units are padded with null pointers, which end the group;
            // the first row is full and ends by the array bound.
            if (!u) break;
            if (!units.empty()) units += '\n';
            units += u;
        }
    }
    return units;
}

void SetHtmlDataBusyHook(std::function<bool()> hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GBusyHook = std::move(hook);
}

void SetScreenFontNamesHook(std::function<std::vector<std::string>()> hook) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GFontsHook = std::move(hook);
}

// Without a hook the form counts as idle. LoadDocType asks this first and changes nothing while
// the answer is true.
bool IsMainFormBusy() {
    std::function<bool()> hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GBusyHook;
    }
    return hook ? hook() : false;
}

std::vector<std::string> GetScreenFontNames() {
    std::function<std::vector<std::string>()> hook;
    {
        std::lock_guard<std::mutex> lock(GHookLock);
        hook = GFontsHook;
    }
    return hook ? hook() : std::vector<std::string>();
}

// Creates the module on first use. After FreeDmHtml the next call builds a new one with the
// constructor's defaults, so references must not be kept across that call.
TdmHtml& dmHtml() {
    if (!GDmHtml) GDmHtml = std::make_unique<TdmHtml>();
    return *GDmHtml;
}

void FreeDmHtml() { GDmHtml.reset(); }

TdmHtml::TdmHtml()
    : FTags(std::make_unique<TDbfTable>()),
      FParams(std::make_unique<TDbfTable>()),
      FValues(std::make_unique<TDbfTable>()),
      FProp(std::make_unique<TDbfTable>()) {
    SetCssLevel(2);
    // Marks that no document type is loaded, so the "same type" test in LoadDocType does not skip
    // the first load. If the main form is busy at this point the value stays -1, and a later
    // SetDocType still loads.
    FDocType = -1;
    SetDocType(dtHtml5);
}

TdmHtml::~TdmHtml() = default;

void TdmHtml::SetDocType(int docType) { LoadDocType(docType, false, std::string()); }

// Forces the load because the type is the same for each suffix; LoadDocType then skips it just
// when the tables of that suffix are already open.
void TdmHtml::SetDocTypeTables(const std::string& suffix) { LoadDocType(dtConfigXml, true, suffix); }

// Drops everything that holds record numbers of the three tables together with the tables
// themselves, since those numbers mean nothing in the next set. FProp stays open; just its caches
// go.
void TdmHtml::CloseDocTables() {
    FTags->Close();
    FParams->Close();
    FValues->Close();
    FTableSuffix.clear();
    FParamsByTag.clear();
    FParamRecs.clear();
    FParamsFiltered = false;
    FTagRecs.clear();
    FAttrItems.clear();
    FAttrItemsMade.clear();
    // Properties and type references are located with the document type's letter case.
    FPropRecs.clear();
    FCssValues.clear();
}

// Opens all three tables or leaves all three closed. The suffix is stored on success alone, so
// after a fallback FTableSuffix reads "Empty" and a later request for the absent set is tried
// again instead of being taken as already open.
bool TdmHtml::OpenDocTables(const std::string& suffix) {
    CloseDocTables();
    const std::string folder = GetDataFolder();
    if (!FTags->Open(folder + "Tags" + suffix + ".dbf") || !FParams->Open(folder + "Params" + suffix + ".dbf") ||
        !FValues->Open(folder + "Values" + suffix + ".dbf")) {
        // A fallback starts from closed tables.
        CloseDocTables();
        return false;
    }
    FTableSuffix = suffix;
    IndexParams();
    // One slot per tag record, indexed by the record number of FTags and filled on demand by
    // CurrentTagAttributeItems.
    FAttrItems.assign(size_t(FTags->RecordCount()), {});
    FAttrItemsMade.assign(size_t(FTags->RecordCount()), false);
    return true;
}

// Groups the attribute records by IdTag, sorted by tag id, so that FilterParamsOfTag can use a
// binary search. Records 0, 1, 2 with tags 5, 2, 5 become 2: {1} and 5: {0, 2}. If the table has
// no IdTag field the index stays empty.
void TdmHtml::IndexParams() {
    FParamsByTag.clear();
    FParamRecs.clear();
    FParamsFiltered = false;
    const int32_t field = FParams->FieldIndex("IdTag");
    if (field < 0) return;
    std::vector<std::pair<int64_t, int32_t>> all;
    for (bool ok = FParams->First(); ok; ok = FParams->Next()) all.emplace_back(FParams->AsInteger(field), FParams->RecNo());
    // Equal tags must end up adjacent for the grouping below, and a stable sort keeps their
    // records in table order.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [tag, rec] : all) {
        if (FParamsByTag.empty() || FParamsByTag.back().first != tag) FParamsByTag.emplace_back(tag, std::vector<int32_t>());
        FParamsByTag.back().second.push_back(rec);
    }
    // The scan above ran the cursor to the end of the table.
    FParams->First();
}

// The three early returns come before any state is touched, so a refused or needless call leaves
// the type, the letter-case rule and the open tables as they were.
void TdmHtml::LoadDocType(int docType, bool force, const std::string& suffix) {
    if (IsMainFormBusy()) return;
    if (!force && docType == FDocType) return;
    // Compares with the suffix in use without regard to letter case, even when the load is forced.
    if (!suffix.empty() && SameText(suffix, FTableSuffix)) return;
    // Reset for each load: the HTML 4.01 and HTA cases below turn it on, while the other types and
    // tables chosen by suffix match names exactly.
    FCaseInsensitive = false;
    FDocType = docType;
    FXmlStyle = false;
    // WSF and WSC documents know their own processing instructions.
    SetHtmlDocType(docType);
    CloseDocTables();
    std::string tables;
    if (!suffix.empty()) {
        tables = suffix;
        FXmlStyle = true;
    } else {
        // A type with no case here leaves the suffix empty, so OpenDocTables looks for plain
        // Tags.dbf, Params.dbf and Values.dbf.
        switch (docType) {
            case dtHtml401Strict: tables = "St401"; FCaseInsensitive = true; break;
            case dtHtml401Transitional: tables = "Tr401"; FCaseInsensitive = true; break;
            case dtHtml401Frameset: tables = "Fr401"; FCaseInsensitive = true; break;
            case dtHtml5: tables = "Htm5"; break;
            case dtPlain: tables = "Empty"; break;
            case dtXml: tables = "Empty"; FXmlStyle = true; break;
            case dtHta: tables = "FrHta401"; FCaseInsensitive = true; break;
            case dtWsf: tables = IsScriptHelpIndexed() ? "Wsf10h1" : "Wsf10"; FXmlStyle = true; break;
            case dtWsc: tables = IsScriptHelpIndexed() ? "Wsc10h1" : "Wsc10"; FXmlStyle = true; break;
            case dtWix: tables = "Wix"; FXmlStyle = true; break;
            case dtReactJs: tables = "ReactJs"; break;
            default: break;
        }
    }
    // If the "Empty" set cannot be opened either, the tables stay closed, and the lookup and
    // listing methods return early on their Active tests.
    if (!OpenDocTables(tables)) OpenDocTables("Empty");
}

// The property caches hold record numbers and lists of the old file, so they are cleared with it.
// A level other than 0, 1 or 2 is stored but keeps the previous file name, and that file is opened
// again.
void TdmHtml::SetCssLevel(int level) {
    if (level == FCssLevel) return;
    FProp->Close();
    FPropRecs.clear();
    FCssValues.clear();
    FCssLevel = level;
    const std::string folder = GetDataFolder();
    if (level == 0) FCssFile = folder + "pcss1.dbf";
    else if (level == 1) FCssFile = folder + "pcss2.dbf";
    else if (level == 2) FCssFile = folder + "pcss21.dbf";
    if (!FCssFile.empty()) FProp->Open(FCssFile);
}

}  // namespace orvik

namespace orvik {

// ---- tags and attributes ---------------------------------------------------------------------

const TdmHtml::TNamedRec* TdmHtml::LocateNamed(TDbfTable& table, TNamedRecs& recs, const std::string& name) {
    // Finds a name and moves the table's cursor to its record, remembering misses as well as hits;
    // a miss is kept with a negative RecNo. Use the returned pointer before the next lookup, which
    // may empty the map or overwrite the scratch record.
    if (!table.Active()) return nullptr;
    if (auto it = recs.find(name); it != recs.end()) {
        // GoTo(-1) leaves the cursor at the end, as a failed search does.
        if (!table.GoTo(it->second.RecNo)) return nullptr;
        return &it->second;
    }
    TNamedRec rec;
    if (table.LocateName(name, FCaseInsensitive)) {
        rec.RecNo = table.RecNo();
        table.GetInteger("Id", rec.Id);
    }
    // Names come from documents and may be anything: long ones are not kept, nor too many.
    constexpr size_t longest = 64, most = 4096;
    TNamedRec* kept = &FNamedScratch;
    if (name.size() <= longest) {
        // A full map is emptied as a whole, so the 4097th distinct name starts it afresh. This
        // costs repeated searches but no wrong results.
        if (recs.size() >= most) recs.clear();
        kept = &recs.emplace(name, rec).first->second;
    } else {
        FNamedScratch = rec;
    }
    return rec.RecNo < 0 ? nullptr : kept;
}

bool TdmHtml::LocateTag(const std::string& name) { return LocateNamed(*FTags, FTagRecs, name) != nullptr; }

// Expects FTags to stand on the wanted tag. Collects that tag's own attribute records plus those
// of up to three shared groups, and FirstParam and NextParam then walk just these.
void TdmHtml::FilterParamsOfTag() {
    FParamsFiltered = false;
    CurrentTagId = int(Int(*FTags, "Id"));
    // A tag without the flag gets its own id in place of the shared group's, and the duplicate is
    // skipped below. Tag 7 with CoreParam alone gives 7, 10000, 7, 7, so the records of 7 and
    // 10000 are taken once each.
    CoreGroupId = Bool(*FTags, "CoreParam") ? 10000 : CurrentTagId;
    LangGroupId = Bool(*FTags, "InterParam") ? 10001 : CurrentTagId;
    EventGroupId = Bool(*FTags, "CommEvent") ? 10002 : CurrentTagId;
    // The admitted records, in table order.
    FParamRecs.clear();
    int64_t ids[4] = {CurrentTagId, CoreGroupId, LangGroupId, EventGroupId};
    std::sort(std::begin(ids), std::end(ids));
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0 && ids[i] == ids[i - 1]) continue;
        auto it = std::lower_bound(FParamsByTag.begin(), FParamsByTag.end(), ids[i],
                                   [](const auto& entry, int64_t id) { return entry.first < id; });
        if (it != FParamsByTag.end() && it->first == ids[i])
            FParamRecs.insert(FParamRecs.end(), it->second.begin(), it->second.end());
    }
    // The groups were appended in order of their ids; sorting by record number restores the order
    // of the table.
    std::sort(FParamRecs.begin(), FParamRecs.end());
    FParamPos = 0;
    FParamsFiltered = true;
}

// Keeps FValues on the value record of the current attribute, or on the first record if the
// ValueID is not found. FirstParam and NextParam call it after each move; code that moves FParams
// directly has to do so itself.
void TdmHtml::ParamsAfterScroll() {
    if (!FValues->Active() || FParams->Eof()) return;
    if (!FValues->LocateId(Int(*FParams, "ValueID"))) FValues->First();
}

// Walks the filtered records once FilterParamsOfTag has run, and the whole table before that.
// False means there is nothing to visit.
bool TdmHtml::FirstParam() {
    if (!FParams->Active()) return false;
    if (FParamsFiltered) {
        FParamPos = 0;
        if (FParamRecs.empty() || !FParams->GoTo(FParamRecs[0])) return false;
        ParamsAfterScroll();
        return true;
    }
    if (!FParams->First()) return false;
    ParamsAfterScroll();
    return true;
}

bool TdmHtml::NextParam() {
    if (!FParams->Active()) return false;
    if (FParamsFiltered) {
        // The position advances just when another record follows, so calls past the end keep
        // returning false. Adding 1 on the left, instead of subtracting from size(), also keeps an
        // empty list from wrapping round.
        if (FParamPos + 1 >= FParamRecs.size() || !FParams->GoTo(FParamRecs[++FParamPos])) return false;
        ParamsAfterScroll();
        return true;
    }
    if (!FParams->Next()) return false;
    ParamsAfterScroll();
    return true;
}

// Builds the completion items of the current tag once and keeps them until the tables close. The
// first call for a tag sets the attribute filter and moves FParams and FValues; later calls do
// neither, so callers must not rely on that side effect.
const std::vector<std::string>& TdmHtml::CurrentTagAttributeItems() {
    static const std::vector<std::string> none;
    const int32_t rec = FTags->RecNo();
    if (!FTags->Active() || rec < 0 || size_t(rec) >= FAttrItems.size()) return none;
    std::vector<std::string>& items = FAttrItems[size_t(rec)];
    if (FAttrItemsMade[size_t(rec)]) return items;
    // A separate flag rather than a test for an empty list, so that a tag without attributes is
    // not scanned again each time.
    FAttrItemsMade[size_t(rec)] = true;
    FilterParamsOfTag();
    for (bool ok = FirstParam(); ok; ok = NextParam()) {
        std::string hint = Str(*FParams, "Hint");
        // Hints write a percent sign as "@@". The search resumes behind the inserted sign, so
        // "@@@@" becomes "%%".
        for (size_t p = hint.find("@@"); p != std::string::npos; p = hint.find("@@", p + 1)) hint.replace(p, 2, "%");
        items.push_back(FormatCompletionItem(Str(*FParams, "Name"), hint, ""));
    }
    return items;
}

// Searches within the current filter, so call FilterParamsOfTag first to limit it to one tag. On
// success FParams and FValues stand on the attribute found.
bool TdmHtml::LocateParam(const std::string& name) {
    for (bool ok = FirstParam(); ok; ok = NextParam()) {
        const std::string n = Str(*FParams, "Name");
        if (FCaseInsensitive ? SameText(n, name) : n == name) return true;
    }
    return false;
}

void TdmHtml::ListTags(TStringListUTF8& list, bool lowerCase) {
    if (!FTags->Active() || !FTags->First()) return;
    // The first record is never listed.
    while (FTags->Next()) {
        // Records with an Id of 500 or more are left out of the general list, though LocateTag
        // still finds them by name.
        if (Int(*FTags, "Id") >= 500) continue;
        std::string name = Str(*FTags, "Name");
        if (lowerCase) name = LowerAscii(name);
        list.AddObject(FormatCompletionItem(name, Str(*FTags, "Hint"), ""), ItemObject(htmlTagItemObject));
    }
}

void TdmHtml::ListChildTags(const std::string& parent, TStringListUTF8& list, bool withIncludeTags) {
    if (parent == "__always") {
        list.AddObject(FormatCompletionItem("!--", "Comment", ""), ItemObject(htmlTagItemObject));
        return;
    }
    if (!FTags->Active()) return;
    // If the cursor already stands on the parent, that record is used as it is. Otherwise the
    // parent is looked up, and an unknown one is treated as body.
    const bool current = !FTags->Eof() && SameText(Str(*FTags, "Name"), parent);
    if (!current && !LocateTag(parent) && !LocateTag("body")) return;
    // The parent's fields must be read before the loop below, which moves the cursor off its
    // record.
    const bool inlineChild = Bool(*FTags, "InlineChild");
    const bool blockChild = Bool(*FTags, "BlockChild");
    const std::vector<std::string> inChild = Lines(Str(*FTags, "InChild"));
    const std::vector<std::string> outChild = Lines(Str(*FTags, "OutChild"));
    std::vector<std::string> names;
    for (bool ok = FTags->First(); ok; ok = FTags->Next()) {
        const std::string name = Str(*FTags, "Name");
        bool excluded = false;
        for (const std::string& o : outChild)
            if (SameText(o, name)) excluded = true;
        if (excluded) continue;
        if ((Bool(*FTags, "Inline") && inlineChild) || (Bool(*FTags, "Block") && blockChild)) names.push_back(name);
    }
    if (withIncludeTags && SameText(parent, "html")) {
        names.push_back("qx-inc-file");
        names.push_back("qx-inc-content");
        names.push_back("qx-content");
    }
    // Added after the OutChild test, so a name listed in InChild is offered even if OutChild names
    // it too.
    names.insert(names.end(), inChild.begin(), inChild.end());
    for (const std::string& name : names) {
        // The scan kept names alone, so each is located again for its hint. A name without a
        // record goes in as plain text with no item kind.
        if (LocateTag(name))
            list.AddObject(FormatCompletionItem(Str(*FTags, "Name"), Str(*FTags, "Hint"), ""),
                           ItemObject(htmlTagItemObject));
        else
            list.Add(name);
    }
}

void TdmHtml::GetValueList(int valueId, std::string& valuesText, std::string& units, int& kind,
                           bool forCompletion) {
    // The Values memo starts with directive lines marked "?", followed by literal values.
    // Directives set the kind and units or add generated names; when several set the kind, the
    // last one wins. "?len" followed by "auto" gives kind 4, units "%" and the single value
    // "auto".
    valuesText.clear();
    units.clear();
    kind = 0;
    if (!FValues->Active() || !FValues->LocateId(valueId)) return;
    std::vector<std::string> lines = Lines(Str(*FValues, "Values"));
    std::vector<std::string> values;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& d = lines[i];
        if (d.empty() || d[0] != '?') break;
        if (d == "?font") {
            Prepend(values, GetScreenFontNames());
        } else if (d == "?col") {
            kind = 1;
        } else if (d == "?len") {
            kind = 4;
            units = "%";
        } else if (d == "?uri") {
            kind = 2;
        } else if (d == "?exe") {
            kind = 16;
        } else if (d == "?dir") {
            kind = 17;
        } else if (d == "?text") {
            kind = 7;
        } else if (d == "?img") {
            kind = 8;
        } else if (d == "?style") {
            kind = 9;
        } else if (d == "?#a" || d == "?#id") {
            std::vector<std::string> names = GetHtmlDocumentNames(d == "?#a" ? "name" : "id");
            // These two directives offer references to places within the document, hence the "#";
            // "?id" below lists the bare ids.
            for (std::string& n : names) n = "#" + n;
            Prepend(values, names);
        } else if (d == "?id") {
            Prepend(values, GetHtmlDocumentNames("id"));
        } else if (d == "?progid") {
            TStringListUTF8 ids;
            LoadActiveXList(ids, forCompletion);
            // Replaces what earlier directives collected, as "?lang", "?cssc" and "?cssi" do too;
            // the font and document-name directives prepend instead.
            values = ids.ToArray();
            if (!forCompletion) kind = 11;
        } else if (d == "?lang") {
            TStringListUTF8 langs;
            FillLocaleList(langs, std::string(), false);
            values.clear();
            for (int k = 0; k < langs.Count(); ++k) {
                const std::string& entry = langs[k];
                if (!forCompletion) {
                    values.push_back(entry);
                    continue;
                }
                // An entry is a code, a gap of at least three spaces and a name. The first gap
                // splits it, and the name part keeps its leading spaces; an entry without a gap is
                // all code.
                const size_t gap = entry.find("   ");
                const std::string code = entry.substr(0, gap);
                const std::string name = gap == std::string::npos ? std::string() : entry.substr(gap);
                values.push_back(FormatCompletionItem(code, name, ""));
            }
        } else if (d == "?cssc" || d == "?cssi") {
            values = GetCssSelectorNames(d == "?cssc" ? '.' : '#');
        } else {
            break;  // an unknown directive stays a line
        }
    }
    // The literal lines, beginning with the first one not taken as a directive, go ahead of the
    // generated names. A known directive after that point is therefore kept as text.
    Prepend(values, std::vector<std::string>(lines.begin() + std::ptrdiff_t(i), lines.end()));
    valuesText = Join(values);
}

void TdmHtml::GetTagHelpTopic(const std::string& tagName, std::string& topic) {
    topic.clear();
    std::string name = tagName;
    // Lets a closing tag such as "/table" find the topic of "table"; just one slash is removed.
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (LocateTag(name)) topic = Str(*FTags, "HelpFile");
}

bool TdmHtml::HasTagHelp(const std::string& tagName) {
    std::string topic;
    GetTagHelpTopic(tagName, topic);
    return !topic.empty();
}

// ---- CSS properties -------------------------------------------------------------------------

void TdmHtml::GetCssPropertyValues(int propId, std::string& valuesText, bool noInherit, bool expandTypes,
                                   int& kind, std::string& units) {
    // The reference may point to the scratch result, which the next query overwrites, so the
    // fields are copied out.
    const TCssPropertyValues& v = CssPropertyValuesOfId(propId, noInherit, expandTypes);
    valuesText = v.Values;
    units = v.Units;
    kind = v.Kind;
}

bool TdmHtml::LocateCssProperty(const std::string& name) { return LocateNamed(*FProp, FPropRecs, name) != nullptr; }

const TdmHtml::TCssPropertyValues& TdmHtml::CssPropertyValues(const std::string& name, bool noInherit,
                                                              bool expandTypes) {
    const TNamedRec* rec = LocateNamed(*FProp, FPropRecs, name);
    if (!rec) {
        FCssScratch = TCssPropertyValues();
        return FCssScratch;
    }
    return CssPropertyValuesOfId(int(rec->Id), noInherit, expandTypes);
}

// Results are kept per property and per pair of flags. An uncached result lives in FCssScratch and
// lasts until the next query that misses the cache, so callers must copy what they need to keep.
const TdmHtml::TCssPropertyValues& TdmHtml::CssPropertyValuesOfId(int propId, bool noInherit, bool expandTypes) {
    // The two low bits hold the flags, so variants of one property cannot collide: id 12 with
    // noInherit alone gives 12 * 4 + 2 = 50.
    const int64_t key = int64_t(propId) * 4 + (noInherit ? 2 : 0) + (expandTypes ? 1 : 0);
    if (auto hit = FCssValues.find(key); hit != FCssValues.end() && FProp->Active()) {
        // Puts the cursor where the original computation left it, which may be a referenced type's
        // record and not the property's own, so a cached answer has the same side effect as a
        // computed one.
        FProp->GoTo(hit->second.RecNo);
        return hit->second;
    }
    FCssScratch = TCssPropertyValues();
    std::string& valuesText = FCssScratch.Values;
    std::string& units = FCssScratch.Units;
    int& kind = FCssScratch.Kind;
    if (!FProp->Active() || !FProp->LocateId(propId)) return FCssScratch;
    bool fonts = false;
    const std::string memo = Str(*FProp, "Values");
    if (memo == "??") {
        kind = int(Int(*FProp, "Id")) - 10000;
        FCssScratch.RecNo = FProp->RecNo();
        return FCssScratch;
    }
    std::vector<std::string> lines = Lines(memo);
    if (!lines.empty() && lines[0].rfind("?clpn", 0) == 0) {
        kind = 4;
        // The five characters after "?clpn" are the unit flags: "?clpn11000" allows the lengths
        // and the percent sign.
        units = CssUnitsOfFlags(lines[0].substr(5, 5));
        lines.erase(lines.begin());
    }
    std::vector<std::string> collected;
    // Runs backwards so that erasing a line does not shift those still to be visited. As a result,
    // the values of the last reference come first among the collected ones.
    for (size_t i = lines.size(); i-- > 0;) {
        const std::string line = lines[i];
        if (line.empty() || line[0] != '<') continue;
        if (line.rfind("<family-name", 0) == 0) {
            // The screen's fonts may change: such lists are not kept.
            fonts = true;
            const auto names = GetScreenFontNames();
            collected.insert(collected.end(), names.begin(), names.end());
        } else if (FProp->LocateName(line, FCaseInsensitive)) {
            const auto sub = Lines(Str(*FProp, "Values"));
            collected.insert(collected.end(), sub.begin(), sub.end());
        } else if (!expandTypes) {
            // Without expandTypes an unresolved reference stays in the list as text; with it, the
            // line is removed and at most sets the kind.
            continue;
        } else {
            // Strips "<" or "</", so "<abc" and "</abc" both look up "abc". The length test covers
            // a line that is just "<".
            std::string type = line.substr(line.size() > 1 && line[1] == '/' ? 2 : 1);
            if (FProp->LocateName(type, FCaseInsensitive) && Str(*FProp, "Values") == "??")
                kind = int(Int(*FProp, "Id")) - 10000;
        }
        lines.erase(lines.begin() + std::ptrdiff_t(i));
        if (lines.empty()) break;
    }
    lines.insert(lines.end(), collected.begin(), collected.end());
    valuesText = Join(lines);
    // Added for levels 1 and 2 alone; lists of level 0 go out without it.
    if (!noInherit && (FCssLevel == 1 || FCssLevel == 2)) valuesText = "inherit\n" + valuesText;
    FCssScratch.RecNo = FProp->RecNo();
    if (fonts) return FCssScratch;
    return FCssValues[key] = FCssScratch;
}

void TdmHtml::ListCssProperties(TStringListUTF8& list) {
    if (!FProp->Active()) return;
    // Value types share this table with the properties, as the lookups above show; records with an
    // Id of 1000 or more are not offered as properties.
    for (bool ok = FProp->First(); ok; ok = FProp->Next())
        if (Int(*FProp, "Id") < 1000) list.AddObject(Str(*FProp, "Name"), ItemObject(cssPropertyItemObject));
}

bool TdmHtml::IsCssMultiValue(const std::string& name) {
    // The order matters: the flag is read from the record on which the lookup has just placed the
    // cursor.
    return LocateCssProperty(name) && Bool(*FProp, "MultiVal");
}

void TdmHtml::GetCssPropertyHelp(const std::string& name, int id, std::string& topic) {
    topic.clear();
    if (!FProp->Active()) return;
    // An id of -1 selects the search by name; with any other id the name is ignored.
    const bool found = id == -1 ? LocateCssProperty(name) : FProp->LocateId(id);
    if (found) topic = Str(*FProp, "Help");
}

bool TdmHtml::HasCssPropertyHelp(const std::string& name) {
    std::string topic;
    GetCssPropertyHelp(name, -1, topic);
    return !topic.empty();
}

}  // namespace orvik

namespace orvik {

namespace {

std::string GAnchorAddress = "https://example.com/";

// Replaces one occurrence per call, so two calls in a row fill the two "%Text%" marks of a sample
// from left to right. Text without the mark stays unchanged.
void ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
    const size_t at = s.find(what);
    if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

void SetSampleAnchorAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(GHookLock);
    GAnchorAddress = address;
}

std::string GetSampleAnchorAddress() {
    std::lock_guard<std::mutex> lock(GHookLock);
    return GAnchorAddress;
}

void TdmHtml::BuildTagSampleHtml(const std::string& tag, const std::string& style, const std::string& text,
                                 int& sampleKind, std::string& html) {
    // Samples can be nested by passing one result as the text of the next call. On entry
    // sampleKind tells what the text already is: 2 a table built for a table part, 4 a list built
    // for an item, 6 a definition list built for one of its parts. On return it describes the new
    // sample.
    html.clear();
    if (tag.empty()) return;
    const std::string name = LowerAscii(tag);
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const std::string element = text.empty() ? "Element " + upper : text;
    const auto textOr = [&text](const char* fallback) { return text.empty() ? std::string(fallback) : text; };
    if (name == "body" || !LocateTag(name)) {
        html = "Element BODY";
        return;
    }
    const int id = int(Int(*FTags, "Id"));
    html = "<" + name;
    switch (id) {
        case 16: case 20: case 21: case 82: case 83: case 84: case 86: case 87: case 88: case 90: {
            if (sampleKind != 2) {
                html = "<table><tr><th>%Text%</th><th>Cell 1.2</th></tr><tr><td>%Text%</td><td>Cell 2.2</td></tr></table>";
                const bool th = name == "th";
                ReplaceFirst(html, "%Text%", th ? textOr("Cell 1.1") : "Cell 1.1");
                ReplaceFirst(html, "%Text%", th ? "Cell 2.1" : textOr("Cell 2.1"));
            } else {
                // The text is already a whole table made for an inner part such as a cell, so it
                // is passed on and not wrapped in a second table.
                html = text;
            }
            sampleKind = name == "table" ? 1 : 2;
            break;
        }
        case 22: case 27: case 28: {
            if (sampleKind != 6) {
                html = "<dl><dt>%Text%<dd>%Text%<dt>Element DT 2<dd>Element DD 2</dl>";
                const bool dt = name == "dt";
                ReplaceFirst(html, "%Text%", dt ? textOr("Element DT 1") : "Element DT 1");
                ReplaceFirst(html, "%Text%", dt ? "Element DD 1" : textOr("Element DD 1"));
            } else {
                html = text;
            }
            sampleKind = name == "dl" ? 5 : 6;
            break;
        }
        case 25: case 54: case 57: case 62: case 93: {
            if (sampleKind == 4) {
                // An item's sample is wrapped in "<ol>" and "</ol>", 4 and 5 characters. Cutting
                // these 9 leaves the items, which then go into the requested list tag; a text of 9
                // characters or fewer leaves nothing.
                const std::string inner = text.size() > 9 ? text.substr(4, text.size() - 9) : std::string();
                html = "<" + name + ">" + inner + "</" + name + ">";
            } else {
                // Each string includes its ">", so it can finish both the opening and the closing
                // tag.
                const char* x = id == 25 ? "dir>" : id == 57 ? "menu>" : id == 93 ? "ul>" : "ol>";
                html = std::string("<") + x + "<li>" + textOr("Item 1") + "</li><li>Item 2</li></" + x;
            }
            sampleKind = id == 54 ? 4 : 3;
            break;
        }
        case 47:
            html = "<img src=\"" + FileNameToURL(GetDataFolder() + "Image/rozoru.gif") + "\" alt=\"Element IMG\">";
            break;
        case 48:
            html = "<input value=\"Element " + name + "\">";
            break;
        default:
            if (id == 1) html += " href=\"" + GetSampleAnchorAddress() + "\"";
            sampleKind = 0;
            html += ">" + element;
            if (Int(*FTags, "Closed") > 0) html += "</" + name + ">";
            break;
    }
    // Inserts the attribute text right behind the first opening of the requested tag: "<td>"
    // becomes "<td", a space, the style and ">". If the sample has no such tag, as when a table
    // sample stands in for a part it does not contain, the style is dropped.
    if (!style.empty()) ReplaceFirst(html, "<" + name, "<" + name + " " + style);
}

void TdmHtml::GetTagSampleHtml(const std::string& tag, const std::string& style, const std::string& text,
                               std::string& html) {
    // Kind 0 makes the text count as plain content, not as a sample from an earlier call; the
    // resulting kind is discarded.
    int kind = 0;
    BuildTagSampleHtml(tag, style, text, kind, html);
}

}  // namespace orvik
