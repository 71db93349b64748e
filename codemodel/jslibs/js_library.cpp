// The JavaScript library model base.
#include "codemodel/jslibs/js_library.h"

#include "codemodel/jslibs/js_lib_data.h"

namespace orvik {

TCustomJsLib::TCustomJsLib() { LangKind = 6; }

bool TCustomJsLib::SelectCompletionEntry(TLangsItemInfo&, const TCodeCompletionListData*) { return false; }

std::unique_ptr<TCustomLangLibData> TCustomJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TCustomJsLibData>(items);
}

void TCustomJsLib::LinkedFileAdded(ILangsFileItems*, TCustomLangLib*, const IPtr<ILangsFile>&) {}

void TCustomJsLib::FillMembers(TLangsItemInfo&, TCodeCompletionRec&) {}

bool TCustomJsLib::ResolveWellKnownGlobal(TLangsVarInfRec&, TLangsItemInfo&) { return false; }

bool TCustomJsLib::IsClassName(bool, const std::string&) { return false; }

int32_t TCustomJsLib::MapItemType(ILangsFileItems*, int32_t, int32_t typeIndex) { return typeIndex; }

TCustomLangLib* TCustomJsLib::ClassGetLibForFile(TLangLibClass, const IPtr<ILangsFile>&) { return GetSharedJsLib(); }

void TCustomJsLib::AddSelectorGroups(TCodeCompletionRec&, bool) {}

TCustomJsLib* GetSharedJsLib() { return GetLangsLibList()->GetLib<TCustomJsLib>(); }

bool IsJsLib(const TCustomLangLib* lib) { return dynamic_cast<const TCustomJsLib*>(lib) != nullptr; }

TCustomJsLib* GetJsLibForFile(const IPtr<ILangsFile>&) { return GetSharedJsLib(); }

bool DetectJsLibClassByFileName(const std::string&, const std::string&, TCustomJsLib*& lib, ILangsFileItems*) {
    lib = GetSharedJsLib();
    return false;
}

void RegisterJsLibBase() {}

}  // namespace orvik
