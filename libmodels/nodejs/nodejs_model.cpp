// The Node.js model.
#include "libmodels/nodejs/nodejs_model.h"

#include "codemodel/completion/completion_request.h"
#include "codemodel/items/code_items.h"
#include "codemodel/items/item_aliases.h"
#include "codemodel/lookup/item_info.h"
#include "codemodel/store/file_items_store.h"
#include "foundation/files/files.h"
#include "libmodels/nodejs/module_names.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

bool TNodeJsLibData::FillModuleNames(TCodeCompletionRec& request, const std::string& folder) {
    TCommonJsLibData::FillModuleNames(request, folder);
    std::string typings;
    GetNodeTypingsFolder(typings);
    std::vector<std::string> core;
    TypingsModuleNames(typings, core);
    for (const std::string& n : core) request.List().Add(n);
    return request.List().Count() > 0;
}

std::unique_ptr<TCustomLangLibData> TNodeJsLib::CreateLibData(ILangsFileItems* items) {
    return std::make_unique<TNodeJsLibData>(items);
}

void TNodeJsLib::AddModuleGlobals(TLangsItemInfo& itemInfo) {
    TCommonJsLib::AddModuleGlobals(itemInfo);
    auto* data = itemInfo.FileItems ? dynamic_cast<TCommonJsLibData*>(itemInfo.FileItems->GetLibData()) : nullptr;
    if (!data) return;
    ILangsFileItems* items = itemInfo.FileItems.get();
    // Module-level "this" is module.exports.
    if (TLangsVarInfRec* t = items->GetItem(data->ThisIndex))
        MakeItemAliasByIndex(items, *t, data->ModuleExportsIndex, itemInfo.FileItems);
    if (TLangsVarInfRec* m = items->GetItem(data->ModuleIndexItem)) SetItemObjectType(*m, "NodeJS.Module");
}

bool TNodeJsLib::FindTypings(const std::string& name, std::string& fileName) {
    fileName.clear();
    if (name.empty()) return false;
    std::string typings;
    GetNodeTypingsFolder(typings);
    fileName = typings + name + ".d.ts";
    return CheckFileExists(fileName);
}

TCustomLangLib* TNodeJsLib::ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>&) {
    return GetLangsLibList()->GetLib(cls);
}

void RegisterNodeJsLibs() {
    RegisterCommonJsLib();
    GetLangsLibList()->RegisterLibClass(LibClassOf<TNodeJsLib>());
}

}  // namespace orvik
