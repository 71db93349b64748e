// The base library model, its per-file data and the library registry.
#include "codemodel/libraries/lang_library.h"

#include "codemodel/files/parsed_file.h"
#include "codemodel/files/source_map.h"
#include "codemodel/store/file_items_store.h"

namespace orvik {

TCustomLangLib::TCustomLangLib() = default;
TCustomLangLib::~TCustomLangLib() = default;

void TCustomLangLib::PrepareNewItem(ILangsFileItems* items, int32_t& parent, uint8_t kind, uint32_t& flags) {
    if (kind == 30 || kind == 100 || (flags & 0x4)) return;
    TCustomLangLibData* data = items ? items->GetLibData() : nullptr;
    if (data && data->Enabled && parent < -1) {
        parent = data->ModuleIndex;
        flags |= 0x808000;
    }
}

std::unique_ptr<TCustomLangLibData> TCustomLangLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TCustomLangLibData>(items);
}

int32_t TCustomLangLib::CompareItemOrder(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? -1 : 1); }

int32_t TCustomLangLib::GetCachedItemCount(ILangsFileItems*) { return 0; }

TCustomLangLibData::TCustomLangLibData(ILangsFileItems* items) {
    if (!items) return;
    // Counted as internal before the reference is taken, so the count never looks "internal only".
    items->GetObject()->AddInternalRef();
    FItems = items;
    InitData();
}

TCustomLangLibData::~TCustomLangLibData() { DropStore(); }

void TCustomLangLibData::DropStore() {
    if (!FItems) return;
    FItems->GetObject()->ReleaseInternalRef();
    FItems.reset();
}

bool TCustomLangLibData::CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) {
    map.reset();
    return false;
}

void TCustomLangLibData::InitData() {
    Enabled = false;
}

void TCustomLangLibData::SetEnabled(bool value) {
    IPtr<ILangsFile> file = FItems ? FItems->GetFile() : nullptr;
    if (file && file->HasFlag(16)) {
        Enabled = false;
        return;
    }
    Enabled = value;
}

TLangsLibList* GetLangsLibList() {
    static TLangsLibList list;
    return &list;
}

}  // namespace orvik
