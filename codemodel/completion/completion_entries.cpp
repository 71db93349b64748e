// Completion entries and their type references.
#include "codemodel/completion/completion_entries.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/encoded_texts.h"
#include "codemodel/libraries/type_library_list.h"
#include "foundation/text/strings.h"

#include <new>

namespace orvik {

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
    info.TypeLibIndex = -1;
}

void InitCompletionEntry(TCodeCompletionEntry& entry) {
    entry.CaseSensitive = false;
    entry.Names = NewStringListUTF8(false, false);
    entry.TypeInfos = NewCodeCompletionEntryTypeInfoList();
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
        typeRefs.push_back(line.substr(0, eq));
        if (eq == std::string::npos) continue;
        std::string_view names = std::string_view(line).substr(eq + 1);
        size_t p = 0;
        while (p <= names.size()) {
            size_t c = names.find(',', p);
            if (c == std::string_view::npos) c = names.size();
            std::string name = Trim(names.substr(p, c - p));
            if (!name.empty()) entry.Names->AddObject(name, IntToObj(intptr_t(i)));
            p = c + 1;
        }
    }
    entry.Names->SetSorted(true);
    for (const std::string& ref : typeRefs) {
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
        entry.Names->SetSorted(false);
        entry.Names->SetSorted(true);
    }
    int pos;
    if (!entry.Names->Find(name, pos)) return false;
    int line = int(ObjToInt(entry.Names->GetObject(pos)));
    if (line >= 0 && line < entry.TypeInfos->Count()) {
        TCodeCompletionEntryTypeInfo* rec = entry.TypeInfos->GetInfo(line);
        if (rec->Unresolved) {
            std::string display;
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
    info.TypeName = text;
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
        if (right.compare(0, star, "tl") == 0 && FindTypeLibInfo(right.substr(star + 1), index)) {
            info.TypeLibIndex = index;
            displayText = info.TypeName = left;
            info.Unresolved = false;
        }
        return;
    }
    IPtr<ILangsFile> file;
    if (FindFileModel(right, file, 0, hostKind) && file) {
        displayText = info.TypeName = left;
        info.File = file;
        info.Unresolved = file->IsOutdated() && !file->GetParsing();
    }
}

void FormatEntryTypeInfo(const TCodeCompletionEntryTypeInfo& info, uint8_t mode, const IPtr<ILangsFile>& file,
                         std::string& text) {
    text.clear();
    if (info.Unresolved) return;
    if (info.File) {
        std::string portable;
        if (info.File.get() == file.get() && mode == 1) portable = "#";
        else GetFilePortableName(info.File, portable);
        text = info.TypeName + ":" + portable;
        return;
    }
    TTypeLibInfo tl;
    if (info.TypeLibIndex >= 0 && GetTypeLibInfo(info.TypeLibIndex, tl)) {
        text = info.TypeName + ":tl*" + tl.ProgID;
        return;
    }
    text = info.TypeName;
}

void ParseTypeRefText(const std::string& text, int32_t typeLibIndex, TCodeCompletionEntryTypeInfo& info, uint8_t mode,
                      const IPtr<ILangsFile>& file, std::string& out) {
    ClearEntryTypeInfo(info);
    info.TypeLibIndex = typeLibIndex;
    std::string name;
    IPtr<ILangsFile> module;
    if (text == "__NONE__") {
        info.TypeName.clear();
    } else if (DecodeModuleRef(text, name, module)) {
        info.TypeName = name;
        info.File = module;
    } else {
        info.TypeName = text;
    }
    FormatEntryTypeInfo(info, mode, file, out);
}

}  // namespace orvik
