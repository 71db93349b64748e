// Completion entries of a store, loaded from text lines "type reference=name,name", with their
// type references: a type in this file ("T:#"), in a type library ("T:tl*ProgId"), in another file
// ("T:portable name") or none ("__NONE__").
#pragma once

#include "foundation/lists/string_lists.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvik {

class ILangsFile;

struct TCodeCompletionEntryTypeInfo {
    std::string TypeName;
    IPtr<ILangsFile> File;
    bool Unresolved = false;
    int32_t TypeLibIndex = -1;
};

// One string and one type-information record per source line.
class ICodeCompletionEntryTypeInfoList : public virtual IFPDataStringList {
public:
    TCodeCompletionEntryTypeInfo* GetInfo(int index) const {
        return static_cast<TCodeCompletionEntryTypeInfo*>(GetData(index));
    }
};

class TCodeCompletionEntryTypeInfoList : public TIDataStringList, public virtual ICodeCompletionEntryTypeInfoList {
public:
    TCodeCompletionEntryTypeInfoList();
    ~TCodeCompletionEntryTypeInfoList() override;

protected:
    void DoInitData(void* data) override;
    void DoFreeData(void* data) override;
};

IPtr<ICodeCompletionEntryTypeInfoList> NewCodeCompletionEntryTypeInfoList();

struct TCodeCompletionEntry {
    bool CaseSensitive = false;
    IPtr<IFPStringListUTF8> Names;  // entry names, the object the source line's number
    IPtr<ICodeCompletionEntryTypeInfoList> TypeInfos;
};

void ClearEntryTypeInfo(TCodeCompletionEntryTypeInfo& info);
void InitCompletionEntry(TCodeCompletionEntry& entry);

// The names of an entry line's value: split at commas outside double quotes and trimmed; a name
// in quotes is taken as it stands between them, with a doubled quote read as one; empty names are
// skipped.
std::vector<std::string> SplitEntryNames(std::string_view text);
// The value text of Names, joined with ", ", that SplitEntryNames reads back unchanged: a name
// holding a comma or a quote, or blanks at its ends, is written in quotes with its quotes doubled.
// Raises Exception for a name no line can hold (empty, or with a line break).
std::string JoinEntryNames(const std::vector<std::string>& names);

void LoadEntryLines(TCodeCompletionEntry& entry, const IPtr<ILangsFile>& file, uint8_t hostKind, bool caseSensitive,
                    const std::vector<std::string>& lines);
bool FindEntryTypeInfo(TCodeCompletionEntry& entry, const std::string& name, bool caseSensitive,
                       TCodeCompletionEntryTypeInfo& info, uint8_t hostKind);
void ParseEntryTypeInfo(const std::string& text, const IPtr<ILangsFile>& defaultFile, uint8_t hostKind,
                        std::string& displayText, TCodeCompletionEntryTypeInfo& info);
void FormatEntryTypeInfo(const TCodeCompletionEntryTypeInfo& info, uint8_t mode, const IPtr<ILangsFile>& file,
                         std::string& text);
void ParseTypeRefText(const std::string& text, int32_t typeLibIndex, TCodeCompletionEntryTypeInfo& info, uint8_t mode,
                      const IPtr<ILangsFile>& file, std::string& out);

}  // namespace orvik
