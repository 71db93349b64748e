// Completion entries and their type references.
#include "codemodel/completion/completion_entries.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/libraries/type_library_list.h"
#include "foundation/text/strings.h"

#include <new>

namespace orvik {

// Turns the lines of a completion settings entry into two lists and answers which type a name has.
// A line reads "type=name, name". LoadEntryLines stores each name with its line's number and the
// type reference at that same index in TypeInfos; FindEntryTypeInfo follows the number back and
// tries again to resolve a reference that is still open. The remaining functions convert between
// reference texts and records, and between name lists and their quoted text.
TCodeCompletionEntryTypeInfoList::TCodeCompletionEntryTypeInfoList()
    : TIDataStringList(int(sizeof(TCodeCompletionEntryTypeInfo))) {
    SetSorted(false);
    SetCaseSensitive(false);
}

TCodeCompletionEntryTypeInfoList::~TCodeCompletionEntryTypeInfoList() {
    // The base destructor no longer reaches our record type: destroy the records here.
    for (auto& item : FItems)
        if (item.FData) static_cast<TCodeCompletionEntryTypeInfo*>(item.FData)->~TCodeCompletionEntryTypeInfo();
}

void TCodeCompletionEntryTypeInfoList::DoInitData(void* data) {
    // The list supplies raw memory, so the record is constructed in place; DoFreeData
    // correspondingly runs only the destructor and does not free the memory.
    auto* info = new (data) TCodeCompletionEntryTypeInfo();
    info->TypeLibIndex = -1;
}

void TCodeCompletionEntryTypeInfoList::DoFreeData(void* data) {
    static_cast<TCodeCompletionEntryTypeInfo*>(data)->~TCodeCompletionEntryTypeInfo();
}

IPtr<ICodeCompletionEntryTypeInfoList> NewCodeCompletionEntryTypeInfoList() {
    return IPtr<ICodeCompletionEntryTypeInfoList>(new TCodeCompletionEntryTypeInfoList());
}

void ClearEntryTypeInfo(TCodeCompletionEntryTypeInfo& info) {
    info = TCodeCompletionEntryTypeInfo();
    // Set by hand because -1 means "no type library", while FormatEntryTypeInfo accepts 0 as a
    // valid index.
    info.TypeLibIndex = -1;
}

void InitCompletionEntry(TCodeCompletionEntry& entry) {
    entry.CaseSensitive = false;
    entry.Names = NewStringListUTF8(false, false);
    entry.TypeInfos = NewCodeCompletionEntryTypeInfoList();
}

std::vector<std::string> SplitEntryNames(std::string_view text) {
    std::vector<std::string> names;
    size_t p = 0;
    // For "a,b" p takes the values 0, 2 and 4, and 4 ends the loop. Empty text or a trailing comma
    // gives one more empty part, which is dropped below.
    while (p <= text.size()) {
        // a comma inside double quotes belongs to the name
        size_t c = p;
        bool quoted = false;
        for (; c < text.size(); ++c) {
            // A doubled quote switches the state twice and so leaves it as it was.
            if (text[c] == '"') quoted = !quoted;
            else if (text[c] == ',' && !quoted) break;
        }
        std::string part = Trim(text.substr(p, c - p));
        std::string name;
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"') {
            // A quoted name is taken as it stands between its quotes, a doubled quote as one.
            for (size_t i = 1; i + 1 < part.size(); ++i) {
                name += part[i];
                // The text "a""b" in its quotes becomes a"b. The bound i + 2 keeps the closing
                // quote from being taken as the second half of a pair.
                if (part[i] == '"' && i + 2 < part.size() && part[i + 1] == '"') ++i;
            }
        } else {
            name = std::move(part);
        }
        if (!name.empty()) names.push_back(std::move(name));
        p = c + 1;
    }
    return names;
}

std::string JoinEntryNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // SplitEntryNames drops empty names, so one written here would be lost on reading.
        if (name.empty()) throw Exception("An empty name cannot be written into a completion settings line");
        for (char c : name)
            if (c == '\r' || c == '\n')
                throw Exception("The name \"" + name + "\" cannot be written into a completion settings line");
        if (!text.empty()) text += ", ";
        // Quotes are needed only where SplitEntryNames would cut, unquote or trim the name: a,b is
        // written as "a,b" and x"y as "x""y", while a plain name stays bare.
        if (name.find_first_of(",\"") == std::string::npos && name == Trim(name)) {
            text += name;
            continue;
        }
        text += '"';
        for (char c : name) {
            text += c;
            if (c == '"') text += '"';
        }
        text += '"';
    }
    return text;
}

void LoadEntryLines(TCodeCompletionEntry& entry, const IPtr<ILangsFile>& file, uint8_t hostKind, bool caseSensitive,
                    const std::vector<std::string>& lines) {
    InitCompletionEntry(entry);
    entry.CaseSensitive = caseSensitive;
    entry.Names->SetCaseSensitive(caseSensitive);
    std::vector<std::string> typeRefs;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t eq = line.find('=');
        // Without an equals sign the whole line is the type reference. It still takes its place in
        // the list, so the numbers of later lines stay right, but no name leads to it.
        typeRefs.push_back(line.substr(0, eq));
        if (eq == std::string::npos) continue;
        for (const std::string& name : SplitEntryNames(std::string_view(line).substr(eq + 1)))
            entry.Names->AddObject(name, IntToObj(intptr_t(i)));
    }
    entry.Names->SetSorted(true);
    for (const std::string& ref : typeRefs) {
        // The type list is never sorted, so the position equals the line number stored with the
        // names.
        int idx = entry.TypeInfos->Add(ref);
        std::string display;
        ParseEntryTypeInfo(ref, file, hostKind, display, *entry.TypeInfos->GetInfo(idx));
    }
}

bool FindEntryTypeInfo(TCodeCompletionEntry& entry, const std::string& name, bool caseSensitive,
                       TCodeCompletionEntryTypeInfo& info, uint8_t hostKind) {
    ClearEntryTypeInfo(info);
    if (!entry.Names || !entry.TypeInfos) return false;
    if (caseSensitive != entry.CaseSensitive) {
        entry.CaseSensitive = caseSensitive;
        entry.Names->SetCaseSensitive(caseSensitive);
        // The names were ordered under the other case rule; switching sorting off and on orders
        // them anew before Find searches them.
        entry.Names->SetSorted(false);
        entry.Names->SetSorted(true);
    }
    int pos;
    if (!entry.Names->Find(name, pos)) return false;
    int line = int(ObjToInt(entry.Names->GetObject(pos)));
    // A known name whose number fits no line still returns true, with the cleared record.
    if (line >= 0 && line < entry.TypeInfos->Count()) {
        TCodeCompletionEntryTypeInfo* rec = entry.TypeInfos->GetInfo(line);
        if (rec->Unresolved) {
            std::string display;
            // Tried again at each lookup until it succeeds. No default file is needed, since a "#"
            // reference is marked resolved as soon as it is parsed.
            ParseEntryTypeInfo(entry.TypeInfos->Get(line), nullptr, hostKind, display, *rec);
        }
        info = *rec;
    }
    return true;
}

void ParseEntryTypeInfo(const std::string& text, const IPtr<ILangsFile>& defaultFile, uint8_t hostKind,
                        std::string& displayText, TCodeCompletionEntryTypeInfo& info) {
    ClearEntryTypeInfo(info);
    displayText = text;
    // Until a reference is resolved, the whole text stands as the type name, so nothing is lost
    // when the part after the colon is unknown.
    info.TypeName = text;
    // The last colon divides the text: "a:b:#" gives the type a:b in the default file.
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return;
    std::string left = Trim(std::string_view(text).substr(0, colon));
    std::string right = Trim(std::string_view(text).substr(colon + 1));
    if (right.empty()) return;
    if (right == "#") {
        displayText = info.TypeName = left;
        info.File = defaultFile;
        info.Unresolved = false;
        return;
    }
    info.Unresolved = true;
    size_t star = right.find('*');
    if (star != std::string::npos) {
        int index;
        // The part before the star must be exactly "tl". Any other text with a star stays
        // unresolved and is not tried as a file name.
        if (right.compare(0, star, "tl") == 0 && FindTypeLibInfo(right.substr(star + 1), index)) {
            info.TypeLibIndex = index;
            displayText = info.TypeName = left;
            info.Unresolved = false;
        }
        return;
    }
    IPtr<ILangsFile> file;
    // the model is made when the cache has none yet
    if (FindFileModel(right, file, 1, hostKind) && file) {
        displayText = info.TypeName = left;
        info.File = file;
        // An outdated file that nobody is parsing counts as unresolved although name and file are
        // set, so FindEntryTypeInfo will ask again.
        info.Unresolved = file->IsOutdated() && !file->GetParsing();
    }
}

void FormatEntryTypeInfo(const TCodeCompletionEntryTypeInfo& info, uint8_t mode, const IPtr<ILangsFile>& file,
                         std::string& text) {
    text.clear();
    // An unresolved reference gives an empty text, not its type name.
    if (info.Unresolved) return;
    if (info.File) {
        std::string portable;
        // The short form "#" is used only in mode 1 and for the very file passed in;
        // ParseEntryTypeInfo turns it back into its default file.
        if (info.File.get() == file.get() && mode == 1) portable = "#";
        else GetFilePortableName(info.File, portable);
        text = info.TypeName + ":" + portable;
        return;
    }
    TTypeLibInfo tl;
    // If the library is not found under its index, the bare type name below is the result.
    if (info.TypeLibIndex >= 0 && GetTypeLibInfo(info.TypeLibIndex, tl)) {
        text = info.TypeName + ":tl*" + tl.ProgID;
        return;
    }
    text = info.TypeName;
}

void ParseTypeRefText(const std::string& text, int32_t typeLibIndex, TCodeCompletionEntryTypeInfo& info, uint8_t mode,
                      const IPtr<ILangsFile>& file, std::string& out) {
    ClearEntryTypeInfo(info);
    // Set after the clearing, which would reset it to -1.
    info.TypeLibIndex = typeLibIndex;
    std::string name;
    IPtr<ILangsFile> module;
    if (text == "__NONE__") {
        info.TypeName.clear();
    } else if (DecodeModuleRef(text, name, module)) {
        info.TypeName = name;
        // If a library index was passed too, the file wins, because FormatEntryTypeInfo tests it
        // first.
        info.File = module;
    } else {
        info.TypeName = text;
    }
    FormatEntryTypeInfo(info, mode, file, out);
}

}  // namespace orvik
