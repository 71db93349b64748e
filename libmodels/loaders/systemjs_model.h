// The SystemJS loader model: files named like the loader get the loader's definitions
// ("SystemJs.js" in the data folder); System.import loads and links the imported file,
// System.config's "map" and "baseURL" are read, module names are completed in the import's quotes,
// and files of the active project answer the code model's module-name and module-file events.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "codemodel/jslibs/js_lib_data.h"
#include "codemodel/jslibs/js_library.h"

namespace orvik {

class TSystemJsLibData : public TCustomJsLibData {
public:
    explicit TSystemJsLibData(ILangsFileItems* items);
    ~TSystemJsLibData() override;

    // The items of System.import and System.config (in these items or in the linked definitions).
    int32_t ImportIndex = -1, ConfigIndex = -1;
    IPtr<ILangsFileItems> DefinitionItems;

    void BeginFill() override;
    void LocateSpecialItems() override;
    bool GetSpecialContext(TLangsItemInfo& itemInfo, int32_t pos, uint8_t& kind) override;
    // A call of System.import or System.config in this file (also when System is not resolved).
    bool HandleStatement(TStatementInfo* statement) override;
    void HandleStringArg(TLangsItemInfo& itemInfo) override;
    bool FillSpecialCompletion(TLangsItemInfo& itemInfo, TCodeCompletionRec& request) override;
    bool FindModuleFile(const std::string& moduleName, const std::string& baseDir, void* reserved,
                        std::string& fileName) override;

    // Map rows (key, target with "/") in key order; the base URL ("" when unset).
    std::vector<std::pair<std::string, std::string>> GetMap();
    std::string GetBaseUrl();
    // Binds the two code-model events while the data's file lies in the active project's working
    // folder; unbinds them otherwise. True when bound.
    bool BindProject();
    bool IsBound() const { return FBound; }

private:
    // Which of the loader's members the lookup's current item is: 1 import, 2 config, 0 neither.
    int CurrentMember(const TLangsItemInfo& itemInfo) const;
    void ReadConfig(class TAcornFillFileItems* filler, TJsonValue* object);
    void HandleCall(class TAcornFillFileItems* filler, int member, TJsonValue* call);
    void ModuleNames(void* data);
    void ResolveModule(void* data, bool& stop, int& result);

    std::mutex FLock;
    std::vector<std::pair<std::string, std::string>> FMap;
    std::string FBaseUrl;
    bool FBound = false;
};

class TSystemJsLib : public TCustomJsLib {
public:
    bool GetSharedDefinitions(ILangsFileItems* items, uint8_t& kind, std::string& name) override;
    void AddLibDefinitions(TLangsItemInfo& itemInfo) override;
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
};

// The definitions file of the loader in the data folder.
std::string SystemJsDefinitionsFile();
void RegisterSystemJsModel();

}  // namespace orvik
