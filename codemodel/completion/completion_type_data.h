// The per-line data of the completion popup: the file each line's item comes from and, for a
// member of a type library, its index in the type-library list.
#pragma once

#include "foundation/lists/string_lists.h"

#include <cstdint>

namespace orvik {

class ILangsFile;

struct TCodeCompletionTypeData {
    uint8_t Kind = 0;  // 1: TypeLibIndex names a type library
    IPtr<ILangsFile> File;
    int32_t TypeLibIndex = 0;
};

// Unsorted, case-insensitive; each line carries one record, and freeing a line releases its File.
class TCodeCompletionTypeDataList : public TDataStringList {
public:
    TCodeCompletionTypeDataList();
    ~TCodeCompletionTypeDataList() override;
    TCodeCompletionTypeData* TypeData(int index) const { return static_cast<TCodeCompletionTypeData*>(GetData(index)); }

protected:
    void DoInitData(void* data) override;
    void DoFreeData(void* data) override;
};

void ClearCodeCompletionTypeData(TCodeCompletionTypeData& data);

}  // namespace orvik
