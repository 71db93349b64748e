// The breakpoint stores and their value format.
#include "debug/breakpoints/breakpoint_store.h"

#include <charconv>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_type_tables.h"
#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "foundation/core/app_events.h"
#include "foundation/files/encodings.h"
#include "foundation/files/files.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "debug/framework/custom_debugger.h"

namespace orvik {

namespace {

// The whole text has to be a number: "12x" is refused, although value then already holds 12. Zero
// and negative numbers are accepted, so a caller that needs a range checks it itself.
bool ParsePositive(const std::string& text, int& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto r = std::from_chars(b, e, value);
    return r.ec == std::errc() && r.ptr == e && !text.empty();
}

// Comma text: a field with a comma, a double quote or a blank at either end is quoted.
std::string QuoteField(const std::string& s) {
    // front and back need at least one character; BreakpointValue calls this only for a condition
    // that is not empty.
    const bool quote = s.find_first_of(",\"") != std::string::npos || s.front() == ' ' || s.back() == ' ';
    if (!quote) return s;
    std::string q = "\"";
    for (char c : s) {
        // A quote inside the field is doubled, so s == "a" is stored as "s == ""a""".
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

}  // namespace

TBreakpointStore::TBreakpointStore() : TBreakpointStore(SessionBreakpointStoreName()) {}

// The constructor locks the cached file and the destructor unlocks it, so a store object should
// live no longer than its group of changes.
TBreakpointStore::TBreakpointStore(const std::string& fileName) : FFile(GetCachedIniFile(fileName)) {
    FIni = FFile->LockIni();
}

TBreakpointStore::~TBreakpointStore() {
    // The pointer is valid only under the lock, so it is dropped before the lock is given back.
    FIni = nullptr;
    FFile->UnlockIni();
}

// The reference must not be used after the store object is gone.
IFPIniFileUTF8& TBreakpointStore::Ini() { return *FIni; }

// Builds up to three fields: "1" for a plain breakpoint, "1,3" with a pass count of 3, "1,3,x>1"
// with a condition as well. An inactive entry gives an empty text, which ReadBreakpointValue
// refuses.
std::string BreakpointValue(const TDebugDocLineInfoRec& entry) {
    if (!entry.Active) return std::string();
    std::string value = "1";
    if (entry.PassCount > 0) value += "," + std::to_string(entry.PassCount);
    if (!entry.Condition.empty()) {
        // Holds the place of the missing pass count, so the condition stays the third field:
        // 1,"",x>1.
        if (entry.PassCount <= 0) value += ",\"\"";
        value += "," + QuoteField(entry.Condition);
    }
    return value;
}

// The counterpart of BreakpointValue, with the line number taken from the key. The entry is reset
// first, so after a false answer it holds defaults and nothing of its former contents.
bool ReadBreakpointValue(const std::string& key, const std::string& value, TDebugDocLineInfoRec& entry) {
    entry = TDebugDocLineInfoRec{};
    int line = 0;
    if (!ParsePositive(key, line) || line <= 0) return false;
    std::vector<std::string> fields = SplitCommaText(value, true);
    if (value.empty() || fields.empty()) return false;
    entry.Line = line;
    // The first field is not examined: a value that is there at all makes the breakpoint active.
    entry.Active = true;
    int pass = 0;
    // An empty or unreadable pass count is no error; the entry keeps its default and the condition
    // is still read.
    if (fields.size() > 1 && ParsePositive(fields[1], pass)) entry.PassCount = pass;
    if (fields.size() > 2) entry.Condition = fields[2];
    return true;
}

int FirstNonBlankColumn(const std::string& text, int line) {
    if (line < 1) return 0;
    size_t pos = 0;
    for (int l = 1; l < line; ++l) {
        pos = text.find('\n', pos);
        if (pos == std::string::npos) return 0;
        ++pos;
    }
    if (pos >= text.size() && line > 1) return 0;
    size_t c = pos;
    while (c < text.size() && (text[c] == ' ' || text[c] == '\t')) ++c;
    if (c >= text.size() || text[c] == '\n' || text[c] == '\r') return 0;
    return int(c - pos);
}

void LoadBreakpointsFromStore(TDebugDocLineInfoRecArray& lines, const std::string& fileName) {
    lines.clear();
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(SessionBreakpointStoreName());
    if (!ini || !ini->SectionExists(fileName)) return;
    std::string text;
    bool haveText = false;
    // Gets the text when the first valid entry asks for it, and only once; the flag is set before
    // the attempt, so an empty or missing file is not read again for each entry. Text held by the
    // parsed model is preferred to the file on disk.
    auto textOf = [&]() -> const std::string& {
        if (!haveText) {
            haveText = true;
            IPtr<ILangsFile> model;
            if (TLangsFilesList* files = GetLangsFilesList(); files && files->FindFile(fileName, model) && model) {
                IPtr<ILangsFileItems> items;
                model->GetItems(items);
                if (items) text = items->GetSourceText();
            }
            if (text.empty()) text = LoadTextFile(fileName);
        }
        return text;
    };
    IPtr<IFPStringListUTF8> values = ini->ReadSectionValues(fileName);
    for (int i = 0; values && i < values->GetCount(); ++i) {
        const std::string item = values->Get(i);
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        TDebugDocLineInfoRec entry;
        if (!ReadBreakpointValue(item.substr(0, eq), item.substr(eq + 1), entry)) continue;
        // The column is not part of the stored value; it is worked out anew from the current text
        // at each load.
        entry.Column = FirstNonBlankColumn(textOf(), entry.Line);
        lines.push_back(std::move(entry));
    }
}

void WriteBreakpointsToIni(const std::string& fileName, IFPIniFileUTF8& ini, const TDebugDocLineInfoRecArray& lines) {
    // Erasing comes first, so an empty list, or one with inactive entries only, leaves the file
    // without a section. Of two active entries for one line, the later one stays.
    ini.EraseSection(fileName);
    for (const TDebugDocLineInfoRec& e : lines)
        if (e.Active) ini.WriteString(fileName, std::to_string(e.Line), BreakpointValue(e));
}

void SaveBreakpointsToStore(const std::string& fileName, const TDebugDocLineInfoRecArray& lines) {
    // One lock covers the erasing and the rewriting, so nobody else who locks the store sees the
    // section half written.
    TBreakpointStore store;
    WriteBreakpointsToIni(fileName, store.Ini(), lines);
}

std::vector<std::string> BreakpointStoreFiles() {
    std::vector<std::string> files;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(SessionBreakpointStoreName());
    IPtr<IFPStringListUTF8> sections = ini ? ini->ReadSections() : nullptr;
    for (int i = 0; sections && i < sections->GetCount(); ++i) files.push_back(sections->Get(i));
    return files;
}

std::vector<std::string> LinkedPageScripts(const std::string& pageFile) {
    std::vector<std::string> names;
    IPtr<ILangsFile> model;
    TLangsFilesList* files = GetLangsFilesList();
    if (!files || !files->FindFile(pageFile, model) || !model || !IsHtmlFileType(model->GetFileType())) return names;
    IPtr<ILangsFileItems> items;
    model->GetItems(items);
    if (!items) return names;
    // Library files are still collected here and left out only in the second loop. The entry
    // skipped there is thus the first JavaScript or TypeScript file linked, whether it is a
    // library or not.
    std::vector<IPtr<ILangsFile>> scripts;
    for (const TLangsLinkedFileRec& rec : items->GetLinkedFiles())
        if (rec.File && (rec.File->GetFileType() == ftJs || rec.File->GetFileType() == ftTs)) scripts.push_back(rec.File);
    // From the second entry on.
    for (size_t i = 1; i < scripts.size(); ++i)
        if (!scripts[i]->GetLibraryDefinition()) names.push_back(scripts[i]->GetFileName());
    return names;
}

int BreakpointsChangedEvent() {
    // The number is handed out on the first call and kept from then on; it can differ between
    // runs, so compare with this function and do not store it.
    static const int id = AllocAppEventIds(1);
    return id;
}

void FireBreakpointsChanged(const std::string& fileName) {
    // Handlers get a pointer to this local string, so they must copy the name if they need it
    // after the call.
    std::string name = fileName;
    FireAppEvent(BreakpointsChangedEvent(), &name);
}

int BreakpointMovedEvent() {
    static const int id = AllocAppEventIds(1);
    return id;
}

void StoreBreakpointState(const std::string& fileName, int line, bool active) {
    if (fileName.empty() || line < 1) return;
    TBreakpointStore store;
    const std::string key = std::to_string(line);
    // Switching on a breakpoint that is already stored changes nothing, which preserves its pass
    // count and condition; a plain "1" is written only for a new line.
    if (!active) store.Ini().DeleteKey(fileName, key);
    else if (!store.Ini().ValueExists(fileName, key)) store.Ini().WriteString(fileName, key, "1");
}

void MoveStoredBreakpoint(const std::string& fileName, int fromLine, int toLine) {
    if (fileName.empty() || fromLine < 1 || toLine < 1 || fromLine == toLine) return;
    TBreakpointStore store;
    const std::string from = std::to_string(fromLine), to = std::to_string(toLine);
    std::string value = store.Ini().ReadString(fileName, from, "");
    if (value.empty()) value = "1";
    store.Ini().DeleteKey(fileName, from);
    // A breakpoint already at the target line wins; the moved one is then simply gone.
    if (!store.Ini().ValueExists(fileName, to)) store.Ini().WriteString(fileName, to, value);
}

}  // namespace orvik
