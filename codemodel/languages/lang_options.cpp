// Language options: keywords, names, lines at the caret, completion lines, one fill; the registry.
#include "codemodel/languages/lang_options.h"
#include "foundation/core/caught.h"

#include "codemodel/completion/completion_formatters.h"
#include "codemodel/completion/completion_request.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/fill/file_items_filler.h"
#include "codemodel/items/code_items.h"
#include "codemodel/libraries/lang_library.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/registries/lazy_object.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/helpers.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/text/strings.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>
#include <typeinfo>

namespace orvik {

namespace {

// Takes "\n", "\r" and "\r\n" each as one break. Empty lines in the middle are kept, while a break
// at the very end adds no empty line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0, n = text.size();
    while (i < n) {
        size_t j = i;
        while (j < n && text[j] != '\n' && text[j] != '\r') ++j;
        lines.push_back(text.substr(i, j - i));
        if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return lines;
}

// The keyword part of a line (before "=", trimmed) and whether a non-empty value follows.
void SplitKeywordLine(const std::string& line, std::string& key, std::string& value) {
    // Only the first "=" splits, so a value may hold more of them. A line without "=" is all key,
    // and "=x" gives an empty key, which LoadKeywords passes over.
    size_t eq = line.find('=');
    key = Trim(line.substr(0, eq));
    value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
}
}  // namespace

// ---- TCustomLangOpts ----

TCustomLangOpts::TCustomLangOpts()
    : Lib(GetLangsLibList()->GetLib<TCustomLangLib>()), Delimiters(BaseLangDelimiters), QuoteChars("\"") {}

TCustomLangOpts::~TCustomLangOpts() {
    // Without AfterConstruction the stored choice was never read, and writing now would replace it
    // with the member's initial value.
    if (!FConstructed) return;
    // A command-line run (a background "-ns" beside a window) keeps out of the user's settings file: a
    // window reads its desktop back from it, and this process's copy is stale.
    if (AppState.load() & asCommandLineMode) return;
    std::string section = SettingsSection();
    if (section.empty()) return;
    try {
        IniWriteBool(GetUserIniFileName(), section, "UppercaseKeys", UppercaseKeys);
    } catch (const std::exception&) {
        // a settings file that cannot be written loses the choice, not the program
    }
}

std::string TCustomLangOpts::SettingsSection() const { return LanguageKindName(LangKind); }

// Second phase of construction, run by TLangsOptsList::Add before the object joins the list.
// FConstructed makes a repeated call do nothing and also lets the destructor save the setting.
void TCustomLangOpts::AfterConstruction() {
    if (FConstructed) return;
    FConstructed = true;
    std::string fileName;
    GetKeywordsFileName(fileName);
    if (!fileName.empty() && CheckFileExists(fileName)) LoadKeywords(fileName);
    std::string section = SettingsSection();
    bool stored = false;
    if (!section.empty()) {
        try {
            stored = IniReadBool(GetUserIniFileName(), section, "UppercaseKeys", false);
        } catch (const std::exception&) {
            LogCaught("Reading UppercaseKeys of [" + section + "]");
            stored = false;
        }
    }
    // Comes after LoadKeywords because the setter rewrites the words already in Keywords. On an
    // empty list it would only set the flag, and the words loaded later would stay in lower case.
    SetUppercaseKeys(stored);
}

// Rebuilds Keywords as a sorted list, as FindKeyword's binary search needs, and notes which words
// carry a value. The values themselves are not kept; GetKeywordHelp reads them from the file
// again.
void TCustomLangOpts::LoadKeywords(const std::string& fileName) {
    std::vector<std::string> lines = SplitLines(LoadTextFile(fileName));
    ExtendKeywords(lines);
    struct TEntry {
        std::string Key;
        bool Valued;
    };
    std::vector<TEntry> entries;
    // The backward walk and the stable sort together put the last of several equal keys first, and
    // FindKeyword lands on that one. With "if" on one line and "if=topic" further down, the valued
    // entry is found. The duplicates stay in the list.
    for (size_t i = lines.size(); i-- > 0;) {
        std::string line = CaseSensitive ? lines[i] : LowerCaseUTF8(lines[i]);
        std::string key, value;
        SplitKeywordLine(line, key, value);
        if (key.empty()) continue;
        entries.push_back({key, !value.empty()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    Keywords.clear();
    TIntArray valued, plain;
    for (size_t i = 0; i < entries.size(); ++i) {
        Keywords.push_back(entries[i].Key);
        (entries[i].Valued ? valued : plain).push_back(int32_t(i));
    }
    // Only the shorter index list is kept, and the flag tells which one it is. With 3 valued words
    // out of 100, ValueIndexes holds those 3 and the flag is true; with 90 valued, it holds the 10
    // plain ones and the flag is false. A tie keeps the valued ones.
    IndexesAreValued = plain.size() >= valued.size();
    ValueIndexes = IndexesAreValued ? valued : plain;
}

// Changes the words in place without sorting again, so the positions in ValueIndexes stay right. A
// case-sensitive language ignores the call, since there a change of case would make different
// words.
void TCustomLangOpts::SetUppercaseKeys(bool value) {
    if (CaseSensitive || value == UppercaseKeys) return;
    UppercaseKeys = value;
    for (std::string& k : Keywords) k = value ? UpperCaseUTF8(k) : LowerCaseUTF8(k);
}

std::string TCustomLangOpts::SearchKey(const std::string& name) const {
    return CaseSensitive ? name : LowerCaseUTF8(name);
}

bool TCustomLangOpts::FindKeyword(const std::string& name, int32_t& index) {
    // The list keeps the order of its lower-case form also while it is shown in upper case, so the
    // search compares in that form.
    std::string key = SearchKey(name);
    auto it = std::lower_bound(Keywords.begin(), Keywords.end(), key,
                               [this](const std::string& k, const std::string& v) { return SearchKey(k) < v; });
    // On a miss this is the place where the word would be inserted, which can equal
    // Keywords.size(). Callers must test the result before using it as an index.
    index = int32_t(it - Keywords.begin());
    return it != Keywords.end() && SearchKey(*it) == key;
}

bool TCustomLangOpts::IsKeyword(const std::string& name) {
    int32_t i;
    return FindKeyword(name, i);
}

bool TCustomLangOpts::KeywordHasValue(const std::string& name) {
    int32_t i;
    if (!FindKeyword(name, i)) return false;
    bool listed = std::find(ValueIndexes.begin(), ValueIndexes.end(), i) != ValueIndexes.end();
    // Being listed means "has a value" or "has none" depending on the flag. When the plain words
    // are stored (flag false), a word that is not listed compares false == false and so counts as
    // valued.
    return listed == IndexesAreValued;
}

bool TCustomLangOpts::GetKeywordHelp(const std::string& name, std::string& topic, std::string& helpFile) {
    topic.clear();
    helpFile.clear();
    // Plain and unknown words leave here, before the keywords file is read from disk.
    if (!KeywordHasValue(name)) return false;
    std::string fileName;
    GetKeywordsFileName(fileName);
    if (fileName.empty() || !CheckFileExists(fileName)) return false;
    std::string wanted = SearchKey(name);
    for (const std::string& line : SplitLines(LoadTextFile(fileName))) {
        std::string key, value;
        SplitKeywordLine(line, key, value);
        // The first line with a non-empty value wins, so an earlier plain line of the same word
        // does not end the search. If the file has lost the value since it was loaded, topic stays
        // empty and the call fails.
        if (SearchKey(key) == wanted && !value.empty()) {
            topic = value;
            break;
        }
    }
    if (topic.empty()) return false;
    helpFile = HelpFile;
    return true;
}

bool TCustomLangOpts::SameName(const std::string& a, const std::string& b) const {
    return CaseSensitive ? a == b : SameTextUTF8(a, b);
}

bool TCustomLangOpts::IsWordText(const std::string& s) const {
    return !s.empty() && s.find_first_of(Delimiters) == std::string::npos;
}

// Appends one item for each name of a comma text. StartPos holds a running number here, not a text
// position: "a,b,c" with startIndex 10 gives 10, 11 and 12. A negative parentIndex leaves
// ParentIndex as AppendVarInfRec set it.
void TCustomLangOpts::AddLinesAsItems(const std::string& text, TLangsVarInfArray& items, int32_t startIndex,
                                      int32_t parentIndex) {
    std::vector<std::string> parts = SplitCommaText(text);
    for (size_t i = 0; i < parts.size(); ++i) {
        int32_t at = AppendVarInfRec(items);
        TLangsVarInfRec& rec = items[size_t(at)];
        rec.Name = parts[i];
        rec.StartPos = startIndex + int32_t(i);
        rec.EndPos = -100;
        if (parentIndex >= 0) rec.ParentIndex = parentIndex;
    }
}

void TCustomLangOpts::AddBuiltinItems(TLangsVarInfArray& items, int32_t parentIndex) {
    std::string names;
    GetBuiltinNames(names);
    AddLinesAsItems(names, items, 0, parentIndex);
}

// Makes the built-in items on first use, under the lock so that two threads do not both build
// them. The list is filled in a local and stored only when complete; if filling throws, the next
// call starts afresh.
TLangsVarInfArray& TCustomLangOpts::GetBuiltinItems() {
    std::lock_guard lock(FBuiltinLock);
    if (!FBuiltinItems) {
        auto items = std::make_unique<TLangsVarInfArray>();
        AddBuiltinItems(*items, -1);
        FBuiltinItems = std::move(items);
        BuiltinItemsReady = true;
    }
    return *FBuiltinItems;
}

void TCustomLangOpts::AddKeywordsToList(std::vector<std::string>& list, const TKeywordFilter& filter) {
    for (const std::string& k : Keywords) {
        // The filter is handed a copy, so whatever it does to the text changes this one line and
        // not the shared Keywords.
        std::string keyword = k;
        bool skip = false;
        if (filter) filter(keyword, skip);
        if (!skip) list.push_back(FormatCompletionItemExProc("keyword", keyword, std::string(), std::string()));
    }
}

void TCustomLangOpts::FillCompletionList(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    if (LangsOptsListExists() && this == GetLangsOptsList()->Default) return;
    AddKeywordsToList(request.ItemList, nullptr);
    for (const IPtr<ILangsFileItems>& store : itemInfo.GetLinkedFiles()) {
        if (!store) continue;
        TLangsVarInfArray items;
        store->GetItems(items);
        for (const TLangsVarInfRec& item : items) {
            // Mode 2 lines go through the formatter with the name of the item's kind. Other modes
            // get a line built by hand, and mode 3 adds the alias text to it.
            if (request.Mode == 2) {
                std::string kindName;
                GetItemKindName(item.Kind, kindName);
                request.ItemList.push_back(FormatCompletionItemExProc(kindName, item.Name, std::string(), std::string()));
                continue;
            }
            std::string line = "\x04i\x03" "B" + item.Name + " \x04i\x03" "b" "\x04" "C";
            if (request.Mode == 3) line += item.Alias().AliasText;
            request.ItemList.push_back(line);
        }
    }
}

// Drops the lines of an earlier request and sets Mode to 3 whatever the caller had put there, so
// lists made through here show alias texts.
void TCustomLangOpts::FillCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) {
    request.ItemList.clear();
    request.InsertList.clear();
    request.Mode = 3;
    FillCompletionList(itemInfo, request);
}

bool TCustomLangOpts::CreateFileItemsFiller(const TLangsFillFileItemsRec& request,
                                            std::unique_ptr<TLangsFillFileItems>& filler) {
    filler = std::make_unique<TLangsFillFileItems>(request);
    return true;
}

bool TCustomLangOpts::TakeCaretWord(TLangsItemInfo& itemInfo) {
    itemInfo.FilterText = itemInfo.ContextName;
    return !itemInfo.FilterText.empty();
}

bool TCustomLangOpts::PrepareLine(TLangsItemInfo& itemInfo) {
    itemInfo.LineText = itemInfo.CaretLineText;
    return !itemInfo.LineText.empty();
}

bool TCustomLangOpts::GetDefinitionInfo(TLangsItemInfo& itemInfo) {
    // Cleared first so that a scan that finds nothing does not leave the details of an earlier
    // lookup behind.
    ResetDefInfoRec(itemInfo.DefInfo);
    return ScanCallAtCaret(itemInfo);
}

void TCustomLangOpts::GetHelpTopicAt(TLangsItemInfo& itemInfo, std::string& topic, std::string& helpFile) {
    topic.clear();
    GetHelpTopic(itemInfo, topic, helpFile);
}

// Gives the caret's line together with the lines joined to it by continuationChar, looking upwards
// first and then downwards. For "a _\nb" with '_' and the caret at offset 4, the line starts at 0,
// LineText is "a   b" and CaretCol is 4.
bool TCustomLangOpts::GetJoinedLineText(TLangsItemInfo& itemInfo, char continuationChar) {
    std::string text = itemInfo.FileItems ? itemInfo.FileItems->GetSourceText() : std::string();
    size_t len = text.size();
    size_t pos = std::min(size_t(std::max(itemInfo.CaretPos, 0)), len);
    auto isBreak = [&](size_t p) { return text[p] == '\n' || text[p] == '\r'; };
    auto lineBegin = [&](size_t p) {
        while (p > 0 && !isBreak(p - 1)) --p;
        return p;
    };
    auto lineEnd = [&](size_t p) {
        while (p < len && !isBreak(p)) ++p;
        return p;
    };
    size_t begin = lineBegin(pos);
    while (begin > 0) {
        size_t e = begin - 1;  // the break before this line; e becomes the end of the line above
        if (text[e] == '\n' && e > 0 && text[e - 1] == '\r') --e;
        // The character must stand directly before the break; a blank after it ends the joining.
        // The downward loop below applies the same test.
        if (e > 0 && text[e - 1] == continuationChar) begin = lineBegin(e);
        else break;
    }
    size_t end = lineEnd(pos);
    while (end < len && end > 0 && text[end - 1] == continuationChar) {
        // Steps over the whole break, two characters for "\r\n". Stopping between them would make
        // lineEnd return at once on the "\n".
        size_t next = end + ((text[end] == '\r' && end + 1 < len && text[end + 1] == '\n') ? 2 : 1);
        end = lineEnd(next);
    }
    std::string line = text.substr(begin, end - begin);
    // Each character is replaced by exactly one blank and none is removed, so offsets in LineText
    // still match the source text counted from LineStart.
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == continuationChar) c = ' ';
    itemInfo.LineText = line;
    itemInfo.LineStart = int32_t(begin);
    itemInfo.CaretCol = itemInfo.CaretPos - itemInfo.LineStart;  // an offset in LineText, as the statement readers give
    // With the caret past the end of the text, the column moves on by one and two blanks keep it
    // inside the line: "ab" with the caret at 2 becomes "ab  " with column 3.
    if (itemInfo.BeyondLineEnd > 0 && pos == end) {
        ++itemInfo.CaretCol;
        itemInfo.LineText += "  ";
    }
    return true;
}

// Runs one fill of request.Items, with its file marked as parsing and the items set as the file's
// active ones for that time. Items without a file are filled too, just without this marking.
bool TCustomLangOpts::ParseFile(TLangsFillFileItemsRec& request) {
    if (!request.Items) return false;
    IPtr<ILangsFile> file = request.Items->GetFile();
    TILangsFile* fileObj = file ? file->GetObject() : nullptr;
    if (file) file->SetParsing(true);
    if (fileObj) fileObj->SetActiveItems(request.Items);
    std::unique_ptr<TLangsFillFileItems> filler;
    auto after = [&] {
        if (!file) return;
        file->SetParsing(false);
        if (file->HasFlag(15)) {
            // Modified is still set from the edit during the fill, so a plain SetModified(true)
            // would change nothing: clear it first, so the file is marked for a new parse.
            file->SetModified(false);
            file->SetModified(true);
        }
        if (fileObj) fileObj->SetActiveItems(nullptr);
    };
    // Declared after filler, so it is destroyed first: the file's state is put back while the
    // filler still exists, and also when the fill throws.
    TScopeGuard afterFill(after);
    // Called for its effect alone: the built-in items are complete and BuiltinItemsReady is set
    // before the filler starts.
    GetBuiltinItems();
    return CreateFileItemsFiller(request, filler) && filler && filler->RunFill();
}

// ---- TInterLangOpts ----

TInterLangOpts::TInterLangOpts() {
    LangKind = 24;
    CaseSensitive = true;
}

// ---- TLangsOptsList ----

TLangsOptsList::TLangsOptsList() { Default = Add(std::make_unique<TInterLangOpts>()); }

TLangsOptsList::~TLangsOptsList() {
    // later registrations first, the default last
    while (!FItems.empty()) FItems.pop_back();
}

// Takes ownership and returns the registered object. There is one per exact class: when that class
// is already present, the given object is destroyed and the earlier one returned, so callers must
// go on with the result.
TCustomLangOpts* TLangsOptsList::Add(std::unique_ptr<TCustomLangOpts> opts) {
    if (!opts) return nullptr;
    // Reads FItems, so it may be called only with FLock held.
    auto registered = [&]() -> TCustomLangOpts* {
        for (auto& o : FItems)
            if (typeid(*o) == typeid(*opts)) return o.get();
        return nullptr;
    };
    {
        std::lock_guard lock(FLock);
        if (TCustomLangOpts* o = registered()) return o;
    }
    // The settings are read outside the list's lock: a file lookup takes this lock, and the
    // settings file's lock is held while files are looked up (the desktop's loading).
    opts->AfterConstruction();
    std::lock_guard lock(FLock);
    // Checked again because another thread may have added the same class while the lock was
    // released for AfterConstruction.
    if (TCustomLangOpts* o = registered()) return o;
    if (opts->LangKind < FCaseByKind.size()) FCaseByKind[opts->LangKind] = opts->CaseSensitive;
    FItems.push_back(std::move(opts));
    // The pointer outlives growth of FItems, which moves the owning pointers and not the objects.
    return FItems.back().get();
}

// Kind 0 and kinds nobody registered get Default. When several classes share a kind, the earliest
// registered one is returned.
TCustomLangOpts* TLangsOptsList::GetOpts(uint8_t langKind) {
    std::lock_guard lock(FLock);
    if (langKind != 0)
        for (auto& o : FItems)
            if (o->LangKind == langKind) return o.get();
    return Default;
}

// Answers from the table that Add fills, without a walk through the options. A kind beyond the
// table counts as not case sensitive.
bool TLangsOptsList::IsCaseSensitiveKind(uint8_t langKind) {
    std::lock_guard lock(FLock);
    return langKind < FCaseByKind.size() && FCaseByKind[langKind];
}

TCustomLangLib* TLangsOptsList::GetLibOfKind(uint8_t langKind) { return GetOpts(langKind)->Lib; }

namespace {
TLazyObject<TLangsOptsList> OptsList;
}

TLangsOptsList* GetLangsOptsList() { return OptsList.Get(); }
// The list owns its options, so pointers got from Add, GetOpts or Default must not be used after
// this.
void FreeLangsOptsList() { OptsList.Free(); }
bool LangsOptsListExists() { return OptsList.Exists(); }

}  // namespace orvik
