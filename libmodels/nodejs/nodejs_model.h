// The Node.js model: the CommonJS model whose bare module names first name the core modules'
// declaration files of the typings folder, whose module-level "this" is module.exports, and whose
// module-name listing leaves "node_modules" out and adds the core modules.
#pragma once

#include "libmodels/nodejs/commonjs_model.h"

namespace orvik {

class TNodeJsLibData : public TCommonJsLibData {
public:
    using TCommonJsLibData::TCommonJsLibData;
    void AddExcludedFolders(std::vector<std::string>& excluded) override { excluded.push_back("node_modules"); }
    bool FillModuleNames(TCodeCompletionRec& request, const std::string& folder) override;
};

class TNodeJsLib : public TCommonJsLib {
public:
    std::unique_ptr<TCustomLangLibData> CreateLibData(ILangsFileItems* items) override;
    void AddModuleGlobals(TLangsItemInfo& itemInfo) override;
    bool FindTypings(const std::string& name, std::string& fileName) override;
    static TCustomLangLib* ClassGetLibForFile(TLangLibClass cls, const IPtr<ILangsFile>& file);
};

// Registers the CommonJS and Node.js models with the library registry.
void RegisterNodeJsLibs();

}  // namespace orvik
