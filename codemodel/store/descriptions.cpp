// Descriptions, parameter documentation and documentation types of a store.
#include "codemodel/store/descriptions.h"

#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/text/strings.h"

namespace orvik {

// Keeps what comments say about items, in a list whose entries carry the item index as their
// object. The description setters flag the item and write its own entry, while readers follow that
// entry to the one it shares. Parameter lines are stored raw and parsed on the first read. A
// position is good only while the list's lock is held, so the store's methods hold it from finding
// an entry to using it. Documentation types live in a separate list.
TLangsDescInfoList::TLangsDescInfoList()
    : TGThreadRecordStringList<TLangsDescInfoRec>(false, false, [](TLangsDescInfoRec& r) { r.SharedIndex = -1; }) {}

int TLangsDescInfoList::EntryOf(int32_t itemIndex, bool add) {
    std::lock_guard lock(FLock);
    TObject* key = IntToObj(itemIndex);
    // With 3 entries indexed and 5 in the list, only positions 3 and 4 are read in; with 3 indexed
    // and 2 left, the map is rebuilt.
    if (FList->Count() != FIndexed) IndexPositions(FList->Count() < FIndexed);
    auto it = FPositions.find(itemIndex);
    // Equal counts don't prove the map current, as an entry may have been replaced in place. A
    // found position whose object is another key forces one rebuild and a second search.
    if (it != FPositions.end() && FList->GetObject(it->second) != key) {
        IndexPositions(true);
        it = FPositions.find(itemIndex);
    }
    if (it != FPositions.end()) return it->second;
    if (!add) return -1;
    int pos = Inner()->AddObject("", key);
    FPositions.emplace(itemIndex, pos);
    FIndexed = FList->Count();
    return pos;
}

void TLangsDescInfoList::IndexPositions(bool rebuild) {
    if (rebuild) {
        FPositions.clear();
        FIndexed = 0;
    }
    // The first entry of an index wins, as a search from the front would find it.
    for (int n = FList->Count(); FIndexed < n; ++FIndexed)
        FPositions.emplace(int32_t(reinterpret_cast<intptr_t>(FList->GetObject(FIndexed))), FIndexed);
}

TLangsDescInfoRec* TLangsDescInfoList::EntryAt(int pos, bool follow) {
    std::lock_guard lock(FLock);
    // Also takes the -1 of a failed EntryOf, so the two calls can be chained and only the result
    // checked.
    if (pos < 0 || pos >= FList->Count()) return nullptr;
    TLangsDescInfoRec* rec = Record(pos);
    if (follow && rec->SharedIndex >= 0 && rec->SharedIndex < FList->Count()) rec = Record(rec->SharedIndex);
    return rec;
}

std::string StripDescriptionTags(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        size_t close = text.find('>', i);
        if (close == std::string::npos) break;
        i = close;
    }
    return out;
}

namespace {
// Splits off the first word (at the first blank); both parts trimmed.
void SplitWord(const std::string& s, std::string& word, std::string& rest) {
    // Trimmed first, so the blank found is not a leading one. Working on a copy also lets a caller
    // pass one string as both S and Rest.
    std::string t = Trim(s);
    size_t blank = t.find_first_of(" \t");
    if (blank == std::string::npos) {
        word = t;
        rest.clear();
    } else {
        word = Trim(std::string_view(t).substr(0, blank));
        rest = Trim(std::string_view(t).substr(blank + 1));
    }
}
}  // namespace

void ParseParamDocLines(TLangsDescInfoRec& entry) {
    if (!entry.HasParams()) return;  // no lines to parse
    TLangsDescParams& rec = entry.EditParams();
    std::vector<std::string> lines;
    // Taken out before parsing, which appends to ParamDocs: lines left here would be added again
    // by the next read.
    lines.swap(rec.DocLines);
    std::vector<std::string> names;
    {
        std::string_view params = rec.ParamsText;
        size_t p = 0;
        // Cuts at commas and drops what follows a colon: "a: number, b" gives a and b. Empty text
        // still gives one empty name.
        while (p <= params.size()) {
            size_t c = params.find(',', p);
            if (c == std::string_view::npos) c = params.size();
            std::string_view entry = params.substr(p, c - p);
            names.push_back(Trim(entry.substr(0, entry.find(':'))));
            p = c + 1;
        }
    }
    int current = -1;
    std::string text;
    auto store = [&] {
        if (current < 0 || text.empty()) return;
        if (rec.ParamDocs.size() <= size_t(current)) rec.ParamDocs.resize(size_t(current) + 1);
        std::string& doc = rec.ParamDocs[size_t(current)];
        if (!doc.empty()) doc += "\r\n";
        doc += text;
    };
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '@') {
            store();
            current = -1;
            text.clear();
            std::string word, rest;
            SplitWord(line.substr(1), word, rest);
            // After the '@' comes an optional type in braces, then the name and its text.
            if (!word.empty() && word[0] == '{') SplitWord(rest, word, rest);
            if (rest.empty()) continue;
            std::string name = word;
            if (!name.empty() && name.front() == '[') name.erase(0, 1);
            if (!name.empty() && name.back() == ']') name.pop_back();
            // A property's text goes to its parameter: "@[opts.size] Width" looks up opts and
            // stores "[opts.size] Width", on a new line if opts already has text.
            std::string base = name.substr(0, name.find('.'));
            for (size_t i = 0; i < names.size(); ++i)
                if (SameTextUTF8(names[i], base)) {
                    current = int(i);
                    text = "[" + name + "] " + rest;
                    break;
                }
        } else if (current >= 0) {
            text += "\r\n";
            text += line;
        }
    }
    // The last text has no following '@' line to store it.
    store();
}

// ---- the store's operations ----

void TILangsFileItems::SetItemDescription(const std::string& text, TLangsVarInfRec& item) {
    if (text.empty()) return;
    item.Flags |= ifDescription;
    std::lock_guard lock(FDescriptions->ListLock());
    // The entry was just found or added under the lock, so it is not nil. Not following a share
    // keeps the write from changing another item's text.
    FDescriptions->EntryAt(FDescriptions->EntryOf(item.Index, true), false)->Text = StripDescriptionTags(text);
}

void TILangsFileItems::SetItemDescriptionByIndex(int32_t itemIndex, const std::string& text) {
    TLangsVarInfRec* rec;
    if (!text.empty() && TryGetItem(itemIndex, rec)) SetItemDescription(text, *rec);
}

void TILangsFileItems::ShareItemDescription(TLangsVarInfRec& item, const TLangsVarInfRec& source) {
    item.Flags |= ifDescription;
    std::lock_guard lock(FDescriptions->ListLock());
    int from = FDescriptions->EntryOf(source.Index, false);
    if (from < 0) return;
    FDescriptions->EntryAt(FDescriptions->EntryOf(item.Index, true), false)->SharedIndex = from;
}

bool TILangsFileItems::GetItemDescription(const TLangsVarInfRec& item, std::string& text) {
    text.clear();
    if (!(item.Flags & ifDescription)) return false;
    // An alias gives its target's description. This comes before the lock below, so this method
    // does not hold its own list's lock while asking another store. Without a usable target the
    // alias's own entry is read.
    if (item.Kind == ikAlias) {
        TLangsVarInfRec* target;
        IPtr<ILangsFileItems> targetItems;
        if (GetAliasTarget(item, target, targetItems) && targetItems && target != &item)
            return targetItems->GetItemDescription(*target, text);
    }
    std::lock_guard lock(FDescriptions->ListLock());
    TLangsDescInfoRec* rec = FDescriptions->EntryAt(FDescriptions->EntryOf(item.Index, false), true);
    if (!rec) return false;
    text = rec->Text;
    return !text.empty();
}

bool TILangsFileItems::GetFileDescription(std::string& text) {
    text.clear();
    TCustomLangLibData* data = GetLibData();
    TLangsVarInfRec* rec;
    return data && TryGetItem(data->ModuleIndex, rec) && GetItemDescription(*rec, text);
}

void TILangsFileItems::SetItemParamList(int32_t itemIndex, const std::string& paramsText,
                                        const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string params = paramsText;
    // Takes off one parenthesis at each end, as the parser splits the bare list: "(a, b)" becomes
    // "a, b".
    if (!params.empty() && params.front() == '(') params.erase(0, 1);
    if (!params.empty() && params.back() == ')') params.pop_back();
    std::lock_guard lock(FDescriptions->ListLock());
    TLangsDescInfoRec* rec = FDescriptions->EntryAt(FDescriptions->EntryOf(itemIndex, true), false);
    TLangsDescParams& side = rec->EditParams();
    side.ParamsText = params;
    side.DocLines = lines;
}

bool TILangsFileItems::GetParamDocs(int32_t itemIndex, std::vector<std::string>& texts) {
    std::lock_guard lock(FDescriptions->ListLock());
    texts.clear();
    TLangsDescInfoRec* rec = FDescriptions->EntryAt(FDescriptions->EntryOf(itemIndex, false), true);
    if (!rec) return false;
    if (!rec->Params().DocLines.empty()) ParseParamDocLines(*rec);
    texts = rec->Params().ParamDocs;
    return !texts.empty();
}

bool TILangsFileItems::GetParamDoc(int32_t itemIndex, int32_t paramIndex, std::string& text) {
    std::vector<std::string> texts;
    text.clear();
    // The list ends at the last documented parameter, so a real parameter may lie past its end.
    if (!GetParamDocs(itemIndex, texts) || paramIndex < 0 || size_t(paramIndex) >= texts.size()) return false;
    text = texts[size_t(paramIndex)];
    return !text.empty();
}

void TILangsFileItems::SetItemDocTypeText(const std::string& text, TLangsVarInfRec& item) {
    if (text.empty()) return;
    item.Flags |= ifDocType;
    auto locked = dynamic_cast<TThreadStringListUTF8&>(*FDocTypeTexts).Locked();
    // A later text replaces the earlier one. The handle is kept over search and write so that the
    // position stays good.
    int pos = locked->IndexOfObject(IntToObj(item.Index));
    if (pos < 0) locked->AddObject(text, IntToObj(item.Index));
    else locked->Put(pos, text);
}

bool TILangsFileItems::GetDocTypeText(int32_t itemIndex, std::string& text) {
    auto locked = dynamic_cast<TThreadStringListUTF8&>(*FDocTypeTexts).Locked();
    int pos = locked->IndexOfObject(IntToObj(itemIndex));
    text = pos >= 0 ? locked->Get(pos) : std::string();
    // Checked before the prefix is put on, so an item without a type does not return the bare
    // prefix.
    if (text.empty()) return false;
    if (!FDocTypePrefix.empty()) text = FDocTypePrefix + text;
    return true;
}

}  // namespace orvik
