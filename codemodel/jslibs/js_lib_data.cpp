// The per-file data of the JavaScript library models.
#include "codemodel/jslibs/js_lib_data.h"

#include "codemodel/files/source_map.h"

namespace orvik {

TTypeItemFromNodeHook TypeItemFromNodeHook;

TCustomJsLibData::TCustomJsLibData(ILangsFileItems* items) : TCustomLangLibData(items) {}

void TCustomJsLibData::BeginFill() {}
void TCustomJsLibData::EnabledChanged() {}
bool TCustomJsLibData::GetItemOwner(const TLangsVarInfRec& item, int32_t& owner, uint32_t flags) {
    return TCustomLangLibData::GetItemOwner(item, owner, flags);
}
int32_t TCustomJsLibData::GetItemCategory(const TLangsVarInfRec& item) {
    return TCustomLangLibData::GetItemCategory(item);
}
bool TCustomJsLibData::GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) {
    return TCustomLangLibData::GetSpecialContext(itemInfo, pos, kind);
}
bool TCustomJsLibData::FillModuleNames(TCodeCompletionRec&, const std::string&) { return false; }
bool TCustomJsLibData::CreateSourceMap(std::unique_ptr<TCustomSourceMap>& map) {
    map.reset();
    return true;
}
void TCustomJsLibData::InitRootItem() {}
bool TCustomJsLibData::ItemCompleted(int32_t, TLangsVarInfRec&, bool defaultAnswer) { return defaultAnswer; }
void TCustomJsLibData::ScopeAdded(TScopeRangeRec&) {}
int32_t TCustomJsLibData::GetScopeItem(int32_t i) const {
    return i >= 0 && i < ScopeItemCount() ? ScopeItems[size_t(i)] : -1;
}
bool TCustomJsLibData::FindChildItem(const std::string&, int32_t, bool, int32_t& index) {
    index = -1;
    return false;
}
int32_t TCustomJsLibData::EnsureWindowItem() { return -1; }
int32_t TCustomJsLibData::AddOrUpdateMember(const std::string&, const std::string&, uint32_t, uint8_t, int32_t, int32_t,
                                            uint8_t) {
    return -1;
}
void TCustomJsLibData::ListModuleNames(const std::string&, const std::string&, bool, std::vector<std::string>& names) {
    names.clear();
}
void SetJsLibDataFlags(ILangsFileItems*, uint32_t) {}
void RegisterSourceMapClass(TSourceMapClass) {}

}  // namespace orvik
